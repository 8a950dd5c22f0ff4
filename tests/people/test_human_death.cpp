// A human dies with the death its hit asks for: the animation by the hit's direction from the
// body's forward axis (windows of +-0.26 rad; outside them the nearest window with a death
// turn), running or standing, under water or in a car, a given name; the death turn turns the
// body for 0.5 s; the dead body is cold, keeps its state and sends it every frame; a weapon held
// at death does not stay in the world.
#include "people_fixture.h"

#include <cmath>

using namespace peoplefix;

class Human_Death : public People_Test {};

TEST_F(Human_Death, The_Hit_Direction_Chooses_The_Death) {
    struct Case {
        float angle; // of the hit direction, from forward toward left
        bool running;
        uint32_t state;
        const char* name;
        const char* animation;
        bool turn;
    } cases[] = {
        {0.0f, false, 0, nullptr, "death_stay_forward", false},
        {0.2f, false, 0, nullptr, "death_stay_forward", false},
        {0.2f, true, 0, nullptr, "death_run_forward", false},
        {0.5f, false, 0, nullptr, "death_stay_forward", true},
        {1.0f, false, 0, nullptr, "death_stay_left", true},
        {1.5707964f, true, 0, nullptr, "death_run_left", false},
        {3.14159f, false, 0, nullptr, "death_stay_backward", false},
        {-1.5707964f, false, 0, nullptr, "death_stay_right", false},
        {-0.3f, true, 0, nullptr, "death_run_forward", true},
        {5.9f, false, 0, nullptr, "death_stay_forward", true},
        {0.0f, false, HUMAN_SWIMMING, nullptr, "death_underwater", false},
        {0.0f, false, HUMAN_IN_CAR, nullptr, "death_in_car", false},
        {1.0f, false, 0, "death_in_car", "death_in_car", true},
    };
    for (const Case& c : cases) {
        const std::string what = test::Format("angle %.2f %s", c.angle, c.animation);
        CHuman* h = Human(what.c_str());
        // A body turned by 1 rad: the angle is measured from its own forward axis.
        h->Rotate(1.0f);
        h->state |= c.state;
        const float world_angle = 1.0f + c.angle;
        h->Die(Vector3D(std::cos(world_angle), std::sin(world_angle), -0.3f), c.running, c.name);
        EXPECT_EQ(Running(*h), c.animation) << what;
        EXPECT_TRUE(h->state & HUMAN_DEAD) << what;
        EXPECT_TRUE(h->Physics_Flags() & 0x2) << what;
        EXPECT_EQ(h->death_turn_time > 0, c.turn) << what;
        EXPECT_EQ(h->death_action != nullptr, c.turn) << what;
    }
}

TEST_F(Human_Death, The_Death_Turn_Runs_For_Half_A_Second) {
    CHuman* h = Human();
    h->Die(Vector3D(std::cos(0.5f), std::sin(0.5f), 0), false, nullptr);
    const float rate = h->death_turn_rate;
    ASSERT_NE(rate, 0.0f);
    // Forward window, s = -1: (acos(-forward.x) - acos(-h.x)) x -1.
    EXPECT_NEAR(rate, -(std::acos(-1.0f) - std::acos(-std::cos(0.5f))), 1e-5f);
    for (int i = 0; i < 30; ++i)
        h->Execute(1.0f / 30.0f);
    EXPECT_EQ(h->death_turn_time, 0.0f);
    const Vector3D f = h->fields.orientation.Column(0);
    // Every frame while time is left turns by a whole frame: 0.5 s, and at most one frame more.
    const float turned = std::atan2(f.y, f.x);
    EXPECT_LE(std::fabs(turned), std::fabs(rate) * 2.0f * (0.5f + 1.0f / 30.0f) + 1e-5f);
    EXPECT_GE(std::fabs(turned), std::fabs(rate) * 2.0f * 0.5f - 1e-5f);
    EXPECT_GT(turned * rate, 0.0f); // the way the rate turns
    // The death animation ends and clears its handle.
    for (int i = 0; i < 30; ++i)
        h->Execute(1.0f / 30.0f);
    EXPECT_EQ(h->death_action, nullptr);
    EXPECT_FALSE(h->IsWarm());
    EXPECT_TRUE(h->state & HUMAN_DEAD);
}

TEST_F(Human_Death, A_Weapon_Held_At_Death_Does_Not_Stay) {
    CHuman* h = Human();
    Test_Weapon* w = Give_Weapon(*h);
    h->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    ASSERT_EQ(h->weapon, w);
    h->Die(Vector3D(1, 0, 0), false, nullptr);
    EXPECT_EQ(h->weapon, nullptr);
    EXPECT_TRUE(w->Has_Flags(EXEC_DELETED));
    EXPECT_NE(std::find(w->calls.begin(), w->calls.end(), "stop 1"), w->calls.end());
    // The deletion runs with the next kernel step; the human forgets nothing twice.
    kernel->Execute(1.0f / 30.0f);
    h->Execute(1.0f / 30.0f);
    EXPECT_EQ(h->weapon, nullptr);
}

TEST_F(Human_Death, A_Rocket_Launcher_Leaves_An_Empty_One) {
    CHuman* h = Human();
    Test_Weapon* w = Give_Weapon(*h, HUMAN_ROCKET_LAUNCHER);
    h->DrawWeapon(HUMAN_ROCKET_LAUNCHER);
    ASSERT_EQ(h->weapon, w);
    h->Die(Vector3D(1, 0, 0), false, nullptr);
    EXPECT_EQ(h->weapon, nullptr);
    EXPECT_TRUE(w->Has_Flags(EXEC_DELETED));
    ExecuteObject* empty = kernel->Find_Execute_By_Name(HUMAN_EMPTY_LAUNCHER_NAME);
    ASSERT_NE(empty, nullptr);
    Model_Entity_class* e = Model_Entity_class::From_Execute(empty);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Linked_Entity(), h);
    EXPECT_FALSE(e->fields.flags & ENTITY_PASSIVE);
    EXPECT_EQ(e->fields.position, w->fields.position);
}

TEST_F(Human_Death, A_Weapon_Destroyed_In_Hand_Is_Forgotten) {
    CHuman* h = Human();
    Test_Weapon* w = Give_Weapon(*h);
    h->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    ASSERT_EQ(h->weapon, w);
    delete w;
    EXPECT_EQ(h->weapon, nullptr);
    EXPECT_FALSE(h->state & HUMAN_AIMED);
    h->Execute(1.0f / 30.0f);
}

TEST_F(Human_Death, A_Weapon_Without_Room_In_Front_Is_Put_Away_And_Left) {
    root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
    // A crate right in front of the human's chest and feet blocks both tries.
    for (const Vector3D at : {Vector3D(1.0f, 0, 0.9f), Vector3D(1.0f, 0, 0)})
        new Dynamic_Entity_class("crate.tkm", "Crate", world.get(), 0, &at, nullptr, nullptr, 10,
                                 0);
    CHuman* blocked = Human("Blocked");
    Test_Weapon* w = Give_Weapon(*blocked);
    blocked->DrawWeapon("Pistol");
    EXPECT_FALSE(blocked->DropWeapon());
    EXPECT_EQ(blocked->weapon, nullptr);
    EXPECT_FALSE(w->Has_Flags(EXEC_DELETED)); // left, not deleted
    EXPECT_EQ(w->Parent(), nullptr);

    // With room in front the put-down weapon goes.
    CHuman* free = Human("Free", Vector3D(0, 50, 0));
    Test_Weapon* v = Give_Weapon(*free);
    free->DrawWeapon("Pistol");
    EXPECT_TRUE(free->DropWeapon());
    EXPECT_TRUE(v->Has_Flags(EXEC_DELETED));
}
