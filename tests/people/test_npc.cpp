// The NPC human over the writers' jointed human on a flat test floor: a brain made for the test
// walks it from A to B, draws, aims and fires; a shot kills it with the death its hit asks for;
// pushed, it rolls, brakes and rises after a pause; without a floor for a second it flies; a
// moving floor carries it by its velocity times the frame time and hurts it when its velocity
// jumps; detail levels follow the camera distance with their hysteresis; hurt, it screams once
// a frame; dead, it leaves its loot but not its weapon; a saved game gives back its state and the
// same bytes, and a saved rise record loads only with one of the two rise names.
#include "people_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "entity/save_fixture.h"
#include "model/body_desc.h"
#include "people/npc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace peoplefix;
using savefix::Bytes;

namespace {

// All frame counts rest on this step: 30 frames make one second, and a loop capped at 300 frames
// gives up after ten.
constexpr float DT = 1.0f / 30.0f;

// The test floor: flat at z = 0, under everything, moving with `velocity`; `present` false
// takes it away.
struct Test_Floor {
    // The floor hook gets no floor object, so the floor's state sits in function statics shared by
    // all persons. SetUp resets both, or one test's moving or missing floor would reach the next.
    static Vector3D& Velocity() {
        static Vector3D v;
        return v;
    }
    static bool& Present() {
        static bool p = true;
        return p;
    }
    // With a floor, the move always succeeds: x and y come from the target and z is forced to 0.
    // Without one, the person stays at `from`, so its fall shows in its speed and fall time, not
    // in its height.
    static void Move(HumanEntity&, const Vector3D& from, const Vector3D& target, float,
                     Npc_Floor_Move& out) {
        out.floor = Present();
        out.result = Present() ? Vector3D(target.x, target.y, 0) : from;
        out.floor_velocity = Present() ? Velocity() : Vector3D();
        out.floor_material = 1;
    }
};

// A weapon of the game's item type 3.
class Typed_Weapon : public Test_Weapon {
  public:
    using Test_Weapon::Test_Weapon;
    uint32_t GetItemType() override { return 3; }
};

// Walks to the goal, stops, draws the pistol, aims at the target and fires once.
class Walk_And_Fire : public HumanController {
  public:
    Walk_And_Fire(Vector3D goal_, Model_Entity_class* target_) : goal(goal_), target(target_) {}
    // Runs one phase per call: 0 turns to the goal and starts walking, 1 waits for arrival, 2
    // waits for the weapon and fires, 3 does nothing. The height difference is dropped so that
    // only the distance along the floor counts.
    void Execute(HumanEntity& npc, float) override {
        Vector3D to = goal - npc.fields.position;
        to.z = 0;
        HumanActionRequest r;
        switch (phase) {
        case 0:
            npc.fields.orientation = Matrix3D::Rotation_Z(std::atan2(to.y, to.x));
            npc.Go(npc.walk_speed);
            phase = 1;
            break;
        case 1:
            // Arrival is a circle, because a frame's step can jump over the exact point. The test
            // allows the same 0.3 when it checks where the walk ended.
            if (to.Length() < 0.3f) {
                r.type = 1;
                npc.RequestAction(r);
                r.type = HUMAN_REQUEST_DRAW_WEAPON;
                r.name = writers::HUMAN_FIXTURE_WEAPON;
                npc.RequestAction(r);
                arrived = npc.fields.position;
                phase = 2;
            }
            break;
        case 2:
            // A weapon in the hand is not enough: while `weapon_action` is set the draw is still
            // running, so the brain tries again next frame.
            if (npc.weapon && !npc.weapon_action) {
                npc.AimAt(target->fields.position, true, false, true);
                fired = npc.FireOnce();
                // The phase moves on even when FireOnce refuses, so there is exactly one attempt
                // and `fired` keeps its answer for the test.
                phase = 3;
            }
            break;
        default:
            break;
        }
    }
    void Notify(HumanEntity&, Npc_Notice notice) override { notices.push_back(notice); }
    Vector3D goal;
    Model_Entity_class* target;
    int phase = 0;
    Vector3D arrived;
    bool fired = false;
    std::vector<Npc_Notice> notices;
};

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Reads the points from the body description of the model, so the person needs a model that has
// one. A new fixture person starts with 100.
int32_t Hit_Points(const HumanEntity& n) {
    return n.Model()->Body_Desc()->current_hit_points;
}

} // namespace

class Npc_Test : public People_Test {
  protected:
    // The global services are copied before this fixture changes them, and the test floor is
    // hooked in after the installs so that it is the one in force.
    void SetUp() override {
        People_Test::SetUp();
        saved_npc = Npc_Services();
        saved_replication = Replication_Services();
        Install_Physical_Entities();
        // Registering a null maker serves to get the previous maker back. It has to come before
        // Install_Npc_Class, or TearDown would restore the wrong one.
        saved_maker = Register_Entity_Class(CLASS_NPC_HUMAN, ENTITY_ANY_ITEM_TYPE, nullptr);
        Install_Npc_Class();
        Test_Floor::Velocity() = Vector3D();
        Test_Floor::Present() = true;
        Npc_Services().move = Test_Floor::Move;
    }
    // The base class tears down first, so whatever it destroys still runs with the test's
    // services. Only then do the saved maker and services return.
    void TearDown() override {
        People_Test::TearDown();
        Register_Entity_Class(CLASS_NPC_HUMAN, ENTITY_ANY_ITEM_TYPE, saved_maker);
        Replication_Services() = saved_replication;
        Npc_Services() = saved_npc;
    }
    // The constructor gets the address of the by-value parameter `at`, which is gone once this
    // function returns. The tests do not delete the persons made here.
    HumanEntity* Npc(const char* name = "Passer", Vector3D at = Vector3D(0, 0, 0),
                     HumanController* brain = nullptr) {
        return new HumanEntity("human.tkm", name, world.get(), 0, &at, nullptr, 0, false, true,
                               brain);
    }
    Model_Entity_class* Prop(const char* name, Vector3D at) {
        return new Model_Entity_class("box.tkm", name, world.get(), 0, &at, nullptr, nullptr, 10,
                                      0);
    }
    // Gives a fresh world to load into. Expected texts and bytes must be taken before this call,
    // and the person is afterwards looked up again by name, not through the old pointer.
    void Restart() {
        CHumanActionTable::Reset_All();
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }
    Npc_Services_Hooks saved_npc;
    Entity_Replication_Services saved_replication;
    Entity_Class_Maker saved_maker = nullptr;
};

// Goal (3, 4) and target (6, 8) lie on one line from the start, 5 and 10 units away. The walker
// therefore already faces its target when it stops, and the aim needs no turn of the body.
TEST_F(Npc_Test, Walks_From_A_To_B_Draws_Aims_Fires_And_Dies_As_Its_Hit_Asks) {
    Model_Entity_class* target = Prop("Target", Vector3D(6, 8, 0));
    auto* brain = new Walk_And_Fire(Vector3D(3, 4, 0), target);
    HumanEntity* n = Npc("Walker", Vector3D(0, 0, 0), brain);
    Test_Weapon* pistol = Give_Weapon(*n);
    EXPECT_TRUE(n->Type_Bits() & CLASS_NPC_HUMAN);
    // The cap of 300 frames keeps a stuck walker from hanging the test; the phase check that
    // follows then fails.
    for (int i = 0; i < 300 && brain->phase < 3; ++i)
        n->Execute(DT);
    ASSERT_EQ(brain->phase, 3);
    // Reached B (5 units at walking speed) on the floor, stopped there.
    EXPECT_NEAR(brain->arrived.x, 3.0f, 0.3f);
    EXPECT_NEAR(brain->arrived.y, 4.0f, 0.3f);
    EXPECT_FLOAT_EQ(n->fields.position.z, 0.0f);
    EXPECT_FALSE(n->state & HUMAN_MOVING);
    EXPECT_EQ(n->weapon, pistol);
    EXPECT_TRUE(brain->fired);
    EXPECT_TRUE(Has(Running(*n), "shoot_pistol")) << Running(*n);

    // Shot from the target's side: the hit runs against the body's forward axis.
    const Vector3D forward = n->fields.orientation.Column(0);
    // The walk has turned the body to about (0.6, 0.8), so this hit is about (-0.6, -0.8) in the
    // world but (-1, 0, 0) along the body's own axes. The expected death is the one for that body
    // direction.
    const Vector3D hit = forward * -1.0f;
    auto* shooter = new Typed_Weapon(world.get(), "Rifle");
    n->Damage(150, &hit, shooter, shooter, nullptr, false, 0);
    EXPECT_TRUE(n->state & HUMAN_DEAD);
    EXPECT_TRUE(Has(Running(*n), "death_run_backward")) << Running(*n);
    EXPECT_NE(std::find(brain->notices.begin(), brain->notices.end(), Npc_Notice::DIED),
              brain->notices.end());
    // The brain rests with the body.
    const int phase = brain->phase;
    Frames(*n, 5);
    EXPECT_EQ(brain->phase, phase);
}

// The persons stand unrotated, so world and body axes agree: +x is forward and +y is left. A hit
// along +y gives the death to the left; with no direction the standing death plays in place of a
// running one.
TEST_F(Npc_Test, The_Death_Follows_The_Hit) {
    struct Case {
        Vector3D hit; // null vector: no hit direction
        bool given;
        const char* death;
    } cases[] = {
        {{1, 0, 0}, true, "death_run_forward"},    {{0, 1, 0}, true, "death_run_left"},
        {{-1, 0, 0}, true, "death_run_backward"},  {{0, -1, 0}, true, "death_run_right"},
        {{0, 0, 0}, false, "death_stay_backward"},
    };
    // Each case needs a new person, since the damage of 200 against 100 points kills it.
    for (const Case& c : cases) {
        HumanEntity* n = Npc(c.death);
        n->Execute(DT);
        // The null vector of the last row is only a filler: `given` is false there, so Damage gets
        // a null pointer and not a zero direction.
        n->Damage(200, c.given ? &c.hit : nullptr, nullptr, nullptr, nullptr, false, 0);
        EXPECT_TRUE(n->state & HUMAN_DEAD) << c.death;
        EXPECT_TRUE(Has(Running(*n), c.death)) << c.death << ": " << Running(*n);
        EXPECT_TRUE(n->Physics_Flags() & PHYSICS_RESTING);
    }
    // Hurt without running out of hit points: alive.
    HumanEntity* n = Npc("Hurt");
    n->Execute(DT);
    n->Damage(40, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_FALSE(n->state & HUMAN_DEAD);
    EXPECT_EQ(Hit_Points(*n), 60);
    // No-apply and extra damage do nothing at all.
    n->Damage(100, nullptr, nullptr, nullptr, nullptr, true, 0);
    n->Damage(100, nullptr, nullptr, nullptr, nullptr, false, 1);
    // Either of the two blows of 100 would have killed from 60 points, so an applied one could not
    // go unnoticed.
    EXPECT_EQ(Hit_Points(*n), 60);
    EXPECT_FALSE(n->state & HUMAN_DEAD);
}

TEST_F(Npc_Test, A_Pushed_Body_Rolls_Brakes_And_Rises_After_A_Pause) {
    HumanEntity* n = Npc();
    n->Execute(DT);
    n->fields.velocity = Vector3D(4, 0, 0);
    // The contact's own vectors are null, so the body's velocity decides: at 4 it starts to roll
    // and leaves its rest, at 1 the next touch lets it settle.
    n->OnTouch(Vector3D(), Vector3D(), 0);
    EXPECT_TRUE(n->state & HUMAN_ROLLING);
    EXPECT_TRUE(n->state & HUMAN_AIRBORNE);
    EXPECT_FALSE(n->Physics_Flags() & PHYSICS_RESTING);
    EXPECT_FLOAT_EQ(n->roll_timer, 1.0f);
    // It lands slower than the steady speed: resting, braking, then the rise.
    n->fields.velocity = Vector3D(1.0f, 0, 0);
    n->OnTouch(Vector3D(), Vector3D(), 0);
    EXPECT_TRUE(n->Physics_Flags() & PHYSICS_RESTING);
    n->Execute(DT);
    ASSERT_NE(n->rise, nullptr);
    // The roll timer starts at 1 and runs down at 2.5 per second. One braking frame takes 0.083
    // off, and the remaining 0.917 at the same rate gives a rise of about 0.367 s.
    const float duration = (1.0f - DT * 2.5f) / 2.5f;
    EXPECT_NEAR(n->rise->duration, duration, 1e-5f);
    EXPECT_STREQ(n->rise->action, "rise_left");
    // Starts at 1 because the frame that created the rise counts too. The expected total is 0.367
    // + 0.2 + 0.033 = 0.6 s, or 18 frames, with two and a half frames of tolerance.
    int frames = 1;
    while (n->rise && frames < 100) {
        n->Execute(DT);
        ++frames;
    }
    // The blend over the duration, the frame that starts the pause, then 0.2 s.
    EXPECT_NEAR(frames * DT, duration + 0.2f + DT, 2.5f * DT);
    EXPECT_TRUE(Has(Running(*n), "rise_left")) << Running(*n);
    EXPECT_FALSE(n->state & (HUMAN_ROLLING | HUMAN_AIRBORNE));
    // The body's up axis is vertical again: the blend has ended upright, not merely stopped.
    EXPECT_NEAR(n->fields.orientation.Column(2).z, 1.0f, 1e-5f);
}

TEST_F(Npc_Test, A_Second_Without_Floor_Makes_It_Fly_Until_It_Touches) {
    HumanEntity* n = Npc();
    n->Execute(DT);
    Test_Floor::Present() = false;
    // The fall speed is set by hand so that the check on `velocity.z` can show it being handed
    // over unchanged when flight begins.
    n->vertical_speed = -3.0f;
    int frames = 0;
    while (!(n->state & HUMAN_AIRBORNE) && frames < 100) {
        n->Execute(DT);
        ++frames;
    }
    // One second is 30 frames, but thirty float additions of 1/30 may end just short of 1, so a
    // frame more or less is accepted.
    EXPECT_NEAR(frames * DT, 1.0f, 1.5f * DT);
    EXPECT_GE(n->fall_time, 1.0f);
    EXPECT_FALSE(n->Physics_Flags() & PHYSICS_RESTING);
    EXPECT_FLOAT_EQ(n->fields.velocity.z, -3.0f);
    const Vector3D spin = n->fields.angular_velocity;
    EXPECT_GT(spin.Length(), 0.0f);
    n->Execute(DT); // renewed every frame
    EXPECT_NE(n->fields.angular_velocity.x, spin.x);
    n->fields.velocity = Vector3D(0.5f, 0, 0);
    n->OnTouch(Vector3D(), Vector3D(), 0);
    EXPECT_FLOAT_EQ(n->fall_time, 0.0f);
}

TEST_F(Npc_Test, A_Moving_Floor_Carries_By_Its_Velocity_Times_The_Frame_Time) {
    HumanEntity* n = Npc();
    n->detail_level = NPC_DETAIL_NEAR;
    Test_Floor::Velocity() = Vector3D(2, 0, 0);
    // The floor's speed is entered as already known. Otherwise the first frame would see a jump
    // from 0 to 2, which at 100 points per unit of speed would kill the person before it is
    // carried anywhere.
    n->last_floor_velocity = Vector3D(2, 0, 0);
    for (int i = 0; i < 30; ++i)
        n->Execute(DT);
    // One second on a floor moving at 2 units per second.
    EXPECT_NEAR(n->fields.position.x, 2.0f, 1e-3f);
    EXPECT_EQ(Hit_Points(*n), 100);
}

// The damage is the change of velocity times 100, with the fraction dropped: 0.0099 gives 0.99 and
// so nothing, 0.02 gives 2 points and 0.5 gives 50.
TEST_F(Npc_Test, A_Jump_Of_The_Floor_Velocity_Hurts_From_One_Hit_Point) {
    struct Case {
        float change; // units per second
        int32_t hit_points;
    } cases[] = {{0.005f, 100}, {0.0099f, 100}, {0.02f, 98}, {0.5f, 50}};
    for (const Case& c : cases) {
        HumanEntity* n = Npc(test::Format("change %g", c.change).c_str());
        // The floor is shared and still moves as the previous case left it. The new person needs a
        // frame on a still floor first, so that its remembered velocity is zero before the jump.
        Test_Floor::Velocity() = Vector3D();
        n->Execute(DT);
        Test_Floor::Velocity() = Vector3D(0, c.change, 0);
        n->Execute(DT);
        EXPECT_EQ(Hit_Points(*n), c.hit_points) << c.change;
        n->Execute(DT); // the same velocity again: nothing more
        EXPECT_EQ(Hit_Points(*n), c.hit_points) << c.change;
    }
}

// The inputs are squared distances, and each row starts from the level the previous one left, so
// the order of rows matters. The same 1300 would keep a far person far, while a middle one stays
// middle up to 1600 and turns far at 1601. Likewise 783 makes a middle person near, but 790 does
// not.
TEST_F(Npc_Test, Detail_Levels_Follow_The_Camera_With_Hysteresis) {
    HumanEntity* n = Npc();
    EXPECT_EQ(n->detail_level, NPC_DETAIL_FAR);
    struct Step {
        float d2;
        uint8_t level;
    } steps[] = {{1300, 3}, {1200, 2}, {800, 2}, {700, 1},  {1000, 2}, {790, 2},
                 {1600, 2}, {783, 1},  {950, 2}, {1601, 3}, {1300, 3}, {1224, 2}};
    for (const Step& s : steps) {
        n->UpdateDetailLevel(s.d2);
        EXPECT_EQ(n->detail_level, s.level) << s.d2;
    }
}

// Every frame of an NPC counts at the detail level it runs at (the frame statistics).
TEST_F(Npc_Test, Each_Frame_Counts_At_Its_Detail_Level) {
    HumanEntity* n = Npc();
    for (uint8_t level : {NPC_DETAIL_NEAR, NPC_DETAIL_FAR, NPC_DETAIL_MIDDLE}) {
        n->detail_level = level;
        // The statistics are running totals, so a copy is taken and compared after a single frame.
        // Levels count from 1 and the array from 0: a far frame, level 3, adds one to entry 2 and
        // leaves the others alone.
        const Npc_Statistics before = Npc_Stats();
        n->Execute(DT);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Npc_Stats().frames_at_level[i],
                      before.frames_at_level[i] + (i == level - 1 ? 1 : 0))
                << int(level) << " " << i;
    }
}

TEST_F(Npc_Test, A_Hurt_Person_Screams_Once_A_Frame) {
    HumanEntity* n = Npc();
    n->Execute(DT);
    auto* gun = new Typed_Weapon(world.get(), "Rifle");
    Model_Entity_class* fist = Prop("Fist", Vector3D());
    n->Damage(1, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_EQ(n->last_scream, "") << "no attacker, no scream";
    // This hurt falls in the same frame as the one without an attacker and still screams, so the
    // silent one did not use up the frame's scream.
    n->Damage(1, nullptr, gun, gun, nullptr, false, 0);
    const std::string by_gun = n->last_scream;
    const int gun_index = std::atoi(by_gun.c_str() + std::strlen("scream-new"));
    // Hurt by a weapon, the person picks a scream numbered 3 to 10; hurt by an attacker without
    // one, it picks 1 or 2. The ranges do not overlap, so the number tells which case ran.
    EXPECT_GE(gun_index, 3);
    EXPECT_LE(gun_index, 10);
    // Emptied so that a second scream in this frame would show, even if it picked the same sound
    // again.
    n->last_scream.clear();
    n->Damage(1, nullptr, fist, nullptr, nullptr, false, 0);
    EXPECT_EQ(n->last_scream, "") << "a second hurt in the frame";
    n->Execute(DT);
    n->Damage(1, nullptr, fist, nullptr, nullptr, false, 0);
    EXPECT_TRUE(n->last_scream == "scream-new1.wav" || n->last_scream == "scream-new2.wav")
        << n->last_scream;
}

TEST_F(Npc_Test, The_Dead_Leave_Their_Loot_But_Not_Their_Weapon) {
    HumanEntity* n = Npc();
    n->Execute(DT);
    auto* gun = new Typed_Weapon(world.get(), "Rifle");
    auto* clip = new Dynamic_Entity_class("box.tkm", "Clip", world.get(), 0, nullptr, nullptr,
                                          nullptr, 10, 0);
    auto* stock = new Dynamic_Entity_class("box.tkm", "Stock", world.get(), 0, nullptr, nullptr,
                                           nullptr, 10, 0);
    // The stock item is built just like the clip, so this flag alone explains why one stays with
    // the dead and the other leaves.
    stock->fields.flags |= ENTITY_STOCK_ITEM;
    for (Model_Entity_class* item : std::initializer_list<Model_Entity_class*>{gun, clip, stock})
        Carry(*n, *item);
    n->Damage(500, nullptr, nullptr, nullptr, nullptr, false, 0);
    ASSERT_TRUE(n->state & HUMAN_DEAD);
    // The gun and the flagged item are still carried, in their old order. The clip is no longer
    // carried but stays linked to the body it came from.
    EXPECT_EQ(Carried_By(*n), (std::vector<Model_Entity_class*>{gun, stock}));
    EXPECT_EQ(clip->Linked_Entity(), n);
}

TEST_F(Npc_Test, A_Person_With_Queued_Requests_And_A_Rise_Round_Trips) {
    Model_Entity_class* kept = Prop("Kept", Vector3D(5, 0, 0));
    HumanEntity* n = Npc("Saved", Vector3D(1, 2, 0));
    n->Execute(DT);
    HumanActionRequest r;
    r.type = 4, r.value = 1.5f;
    n->RequestAction(r);
    // The request is reset before each reuse, or the value 1.5 of the first would travel on into
    // the draw request. No frame runs after this, so all three are still queued when the world is
    // saved.
    r = HumanActionRequest();
    r.type = HUMAN_REQUEST_DRAW_WEAPON, r.name = "Pistol";
    n->RequestAction(r);
    r = HumanActionRequest();
    r.type = 32, r.value = 3.0f;
    n->RequestAction(r);
    n->rise = std::make_unique<HumanRiseRecord>();
    n->rise->start = Matrix3D::Rotation_X(0.5f);
    n->rise->target = Matrix3D::Rotation_Z(0.25f);
    n->rise->elapsed = 0.125f, n->rise->duration = 0.5f, n->rise->pause = 0.2f;
    n->rise->paused = 1;
    // Ten letters and the terminator fill the 11 bytes of the saved name exactly, so this is the
    // longer and tighter of the two names.
    std::strcpy(n->rise->action, "rise_right");
    n->kept_entity = kept;
    kept->Set_Flags(EXEC_WATCHED);
    n->vertical_speed = -2.5f;
    n->characteristics.type_name = "Civilian";
    n->characteristics.strength = 0.75f;
    n->characteristics.hit_points = 80;

    // Flattens the state into text, because the saved and the loaded person never exist together
    // to be compared. One off-diagonal element stands for each matrix: it is zero in an unrotated
    // matrix and not in these, so a lost rotation shows.
    const auto text = [](const HumanEntity& h) {
        std::string s = test::Format(
            "state %08x vs %g kept %s char %s/%d/%s/%g/%d", h.state, h.vertical_speed,
            h.kept_entity ? h.kept_entity->Name().Text() : "-", h.characteristics.type_name.c_str(),
            h.characteristics.preference_type, h.characteristics.name.c_str(),
            h.characteristics.strength, h.characteristics.hit_points);
        for (const HumanActionRequest& q : h.Requests())
            s += test::Format(" req %u/%u %g %s", q.type, q.channel, q.value, q.name.c_str());
        if (h.rise)
            s += test::Format(" rise %s %g %g %g %u %g %g", h.rise->action, h.rise->elapsed,
                              h.rise->duration, h.rise->pause, h.rise->paused,
                              h.rise->start.m[1][2], h.rise->target.m[0][1]);
        return s;
    };
    const std::string expected = text(*n);
    const Bytes first = savefix::Save_Bytes(root, *kernel);
    Restart();
    savefix::Load_Bytes(first);
    HumanEntity* loaded = HumanEntity::From_Execute(savefix::Find_Object(*kernel, "Saved"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(text(*loaded), expected);
    // The loaded world is saved and loaded once more. The first save is compared through the text;
    // from the second on, a load followed by a save must repeat the same bytes.
    const Bytes second = savefix::Save_Bytes(root, *kernel);
    Restart();
    savefix::Load_Bytes(second);
    loaded = HumanEntity::From_Execute(savefix::Find_Object(*kernel, "Saved"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(text(*loaded), expected);
    EXPECT_EQ(savefix::Save_Bytes(root, *kernel), second);
}

// A float of the person's record that is not a number (a queued request's value in the human
// state, the vertical speed in the NPC's own) fails the load instead of reaching its frame.
TEST_F(Npc_Test, A_Saved_Float_That_Is_Not_A_Number_Fails_The_Load) {
    HumanEntity* n = Npc("Floating", Vector3D(1, 2, 0));
    HumanActionRequest r;
    r.type = 4, r.value = 1.2345f;
    n->RequestAction(r);
    n->vertical_speed = -2.71828f;
    const Bytes good = savefix::Save_Bytes(root, *kernel);
    // Both markers are unusual values, so their four bytes can be found in the save without
    // knowing its layout: the first is the queued request's value, the second the vertical speed.
    for (const float marker : {1.2345f, -2.71828f}) {
        size_t at = 0;
        for (size_t i = 0; i + 4 <= good.size(); ++i)
            if (std::memcmp(&good[i], &marker, 4) == 0)
                at = i;
        ASSERT_NE(at, 0u) << marker;
        // Each round spoils a fresh copy, so just one float is bad and the failure can only come
        // from that one.
        Bytes b = good;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(&b[at], &nan, 4);
        Restart();
        const std::string failure = savefix::Failed_Load_Text(b);
        EXPECT_TRUE(Has(failure, "not a number")) << marker << ": " << failure;
    }
}

TEST_F(Npc_Test, A_Saved_Rise_Loads_Only_With_Its_Two_Names) {
    HumanEntity* n = Npc("Riser");
    n->rise = std::make_unique<HumanRiseRecord>();
    n->rise->duration = 0.5f;
    std::strcpy(n->rise->action, "rise_left");
    const Bytes good = savefix::Save_Bytes(root, *kernel);
    // The array includes its terminator, so the search matches ten bytes, the whole name and not a
    // longer word that begins with it.
    const char name[] = "rise_left";
    size_t at = 0;
    for (size_t i = 0; i + sizeof name <= good.size(); ++i)
        if (std::memcmp(&good[i], name, sizeof name) == 0)
            at = i;
    ASSERT_NE(at, 0u);
    struct Case {
        const char bytes[11]; // the 11 bytes of the name
        const char* loads;    // null: the load fails
    } cases[] = {
        {{'r', 'i', 's', 'e', '_', 'r', 'i', 'g', 'h', 't', 0}, "rise_right"},
        {{'r', 'i', 's', 'e', '_', 'l', 'e', 'f', 't', 0, 'Z'}, "rise_left"},
        // No terminator within the 11 bytes: the last byte is taken as one.
        {{'r', 'i', 's', 'e', '_', 'r', 'i', 'g', 'h', 't', 'X'}, "rise_right"},
        {{'r', 'i', 's', 'e', '_', 'l', 'e', 'f', 't', 'X', 'X'}, nullptr},
        {{'r', 'u', 'n', 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        // Overwrites 11 bytes although the search matched ten: the field is sized for "rise_right"
        // and its terminator. In the case ending in 'Z' the last byte lies behind the terminator
        // and must not matter.
        std::memcpy(&b[at], c.bytes, 11);
        Restart();
        // For "rise_leftXX" the last byte counts as the terminator, which leaves "rise_leftX",
        // neither of the two names. Whatever a failed load leaves behind is cleared by the Restart
        // of the next case.
        if (!c.loads) {
            const std::string failure = savefix::Failed_Load_Text(b);
            EXPECT_TRUE(Has(failure, "unknown action"))
                << std::string(c.bytes, 11) << ": " << failure;
            continue;
        }
        savefix::Load_Bytes(b);
        HumanEntity* loaded = HumanEntity::From_Execute(savefix::Find_Object(*kernel, "Riser"));
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->rise, nullptr);
        EXPECT_STREQ(loaded->rise->action, c.loads);
    }
}
