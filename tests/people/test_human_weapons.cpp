// A human draws, readies, fires, reloads and puts away a test weapon through its script and the
// script's events: the weapon hangs on its link of the hand, the "check_angle" event of the
// ready animation aims it, raising fires at once when aimed and asks for fire otherwise, a shot
// spreads by the missing accuracy and is heard around, drawing a second weapon puts the first
// away and queues the draw, and hiding detaches the weapon at the "hide_weapon" event.
#include "people_fixture.h"

#include "entity/entity_replication.h"
#include "items/weapon.h"

#include <cmath>

using namespace peoplefix;

namespace {

// An entity that counts the one-byte notices it hears.
class Listener : public Model_Entity_class {
  public:
    Listener(Space_class* space, Vector3D at)
        : Model_Entity_class("box.tkm", "Listener", space, 0, &at, nullptr, nullptr, 10, 0) {}
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        if (payload && (code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME)
            heard.push_back(payload[4]);
        return Model_Entity_class::Message(code, sender, target, payload);
    }
    std::vector<uint8_t> heard;
};

bool Has(const std::string& list, const char* name) {
    return list.find(name) != std::string::npos;
}

bool Called(const Test_Weapon& w, const char* call) {
    return std::find(w.calls.begin(), w.calls.end(), call) != w.calls.end();
}

} // namespace

class Human_Weapons : public People_Test {};

TEST_F(Human_Weapons, Draw_Ready_Fire_Reload_And_Hide) {
    CHuman* h = Human();
    auto* near = new Listener(world.get(), Vector3D(5, 0, 0));
    auto* far = new Listener(world.get(), Vector3D(500, 0, 0));
    Test_Weapon* w = Give_Weapon(*h);

    h->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    EXPECT_EQ(h->weapon, w);
    EXPECT_EQ(Running(*h), "draw_pistol");
    ASSERT_EQ(w->Parent(), h);
    EXPECT_EQ(h->Model()->FindNode("Pistol link", false)->index, w->Link_Index());
    EXPECT_TRUE(w->fields.flags & ENTITY_NO_REATTACH);
    EXPECT_EQ(near->heard, std::vector<uint8_t>{MESSAGE_WEAPON_DRAWN});
    EXPECT_TRUE(far->heard.empty());
    Frames(*h, 12);
    EXPECT_EQ(Running(*h), "");

    // Raising before the weapon is aimed asks for fire; the ready animation's "check_angle"
    // aims it.
    h->RaiseWeapon(0);
    EXPECT_TRUE(h->state & HUMAN_FIRE_REQUESTED);
    EXPECT_FALSE(Called(*w, "start 0"));
    EXPECT_EQ(Running(*h), "ready_pistol");
    Frames(*h, 8);
    EXPECT_TRUE(h->state & HUMAN_AIMED);
    h->RaiseWeapon(0);
    EXPECT_TRUE(Called(*w, "start 0"));

    // A shot: spread by the missing accuracy, heard around, the shot animation plays.
    h->accuracy = 100;
    h->look_direction = Vector3D(0, 1, 0);
    near->heard.clear();
    h->FireShot();
    EXPECT_TRUE(Called(*w, "shot"));
    EXPECT_NEAR(w->shot_direction.y, 1.0f, 1e-6f);
    EXPECT_TRUE(Has(Running(*h), "shoot_pistol")) << Running(*h);
    EXPECT_EQ(near->heard, std::vector<uint8_t>{MESSAGE_SHOT_HEARD});
    Frames(*h, 6);
    h->accuracy = 0; // up to 0.52 rad off
    h->FireShot();
    const float off = std::acos(std::min(1.0f, w->shot_direction.Normalized().y));
    EXPECT_LE(off, 100 * 0.00523598f + 1e-4f);
    Frames(*h, 6);

    // Reload: not aimed until "reload_pistol" has ended and FinishReload runs.
    h->Reload();
    EXPECT_TRUE(Called(*w, "reload"));
    EXPECT_FALSE(h->state & HUMAN_AIMED);
    h->FinishReload();
    EXPECT_FALSE(h->state & HUMAN_AIMED);
    Frames(*h, 25);
    h->FinishReload();
    EXPECT_TRUE(h->state & HUMAN_AIMED);

    // Hide: both modes lowered, the weapon leaves the hand at "hide_weapon".
    w->calls.clear();
    h->HideWeapon();
    EXPECT_TRUE(Called(*w, "stop 1") && Called(*w, "stop 0"));
    EXPECT_FALSE(h->state & (HUMAN_AIMED | HUMAN_FIRE_REQUESTED));
    EXPECT_TRUE(Has(Running(*h), "hide_pistol")) << Running(*h);
    Frames(*h, 12);
    EXPECT_EQ(h->weapon, nullptr);
    EXPECT_EQ(w->Parent(), nullptr);
    EXPECT_TRUE(h->Actions()->GetState("gun_hidden"));
}

TEST_F(Human_Weapons, A_Second_Weapon_Is_Drawn_After_The_First_Is_Hidden) {
    CHuman* h = Human();
    Test_Weapon* first = Give_Weapon(*h);
    Give_Weapon(*h, "Shotgun");
    h->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    Frames(*h, 12);
    h->DrawWeapon("Shotgun");
    EXPECT_EQ(h->weapon, first);
    EXPECT_TRUE(Has(Running(*h), "hide_pistol")) << Running(*h);
    ASSERT_EQ(h->Requests().size(), 1u);
    EXPECT_EQ(h->Requests()[0].type, HUMAN_REQUEST_DRAW_WEAPON);
    EXPECT_EQ(h->Requests()[0].channel, HUMAN_CHANNEL_WEAPON);
    EXPECT_EQ(h->Requests()[0].name, "Shotgun");
}

TEST_F(Human_Weapons, Nothing_To_Draw_Or_Fire) {
    CHuman* h = Human();
    h->DrawWeapon("Pistol");
    EXPECT_EQ(h->weapon, nullptr);
    EXPECT_EQ(Running(*h), "");
    h->FireShot();
    h->Reload();
    h->RaiseWeapon(0);
    h->LowerWeapon(0);
    EXPECT_FALSE(h->PlayFireAnimation(false));
    EXPECT_FALSE(h->DropWeapon());
    EXPECT_EQ(h->state & (HUMAN_AIMED | HUMAN_FIRE_REQUESTED), 0u);
    // The dead draw nothing.
    Give_Weapon(*h);
    h->Die(Vector3D(1, 0, 0), false, nullptr);
    h->DrawWeapon("Pistol");
    EXPECT_EQ(h->weapon, nullptr);
}

TEST_F(Human_Weapons, Alternate_Fire_Lowers_The_Other_Mode) {
    CHuman* h = Human();
    Test_Weapon* w = Give_Weapon(*h);
    h->DrawWeapon("Pistol");
    w->calls.clear();
    h->SetAlternateFire(true);
    EXPECT_TRUE(h->state & HUMAN_ALTERNATE_FIRE);
    EXPECT_EQ(w->calls, std::vector<std::string>{"stop 0"});
    w->calls.clear();
    h->SetAlternateFire(false);
    EXPECT_FALSE(h->state & HUMAN_ALTERNATE_FIRE);
    EXPECT_EQ(w->calls, std::vector<std::string>{"stop 1"});
}

TEST_F(Human_Weapons, Aim_Angles_Split_Between_Upper_Body_And_Turn) {
    // Without a human body descriptor the body takes up to a quarter turn itself.
    struct Case {
        float angle; // of the point, from the body's forward axis toward its left
        float yaw, remainder;
    } cases[] = {
        {0.003f, 0.0f, 0.0f}, // below 0.005 rad the body stays straight
        {0.4f, 0.4f, 0.0f},
        {-1.2f, -1.2f, 0.0f},
        {2.0f, 1.5707964f, 2.0f - 1.5707964f},
        {-2.5f, -1.5707964f, -2.5f + 1.5707964f},
    };
    for (const Case& c : cases) {
        CHuman* h = Human(test::Format("aim %.3f", c.angle).c_str(), Vector3D(1, 1, 0));
        const Vector3D point =
            h->fields.position + Vector3D(std::cos(c.angle), std::sin(c.angle), 0) * 10.0f;
        float yaw = 0, remainder = 0, pitch = 0;
        h->GetAimAngles(point, yaw, remainder, pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f) << c.angle;
        EXPECT_NEAR(remainder, c.remainder, 1e-4f) << c.angle;
        EXPECT_NEAR(pitch, 0.0f, 1e-5f) << c.angle;
        // AimAt without turning the body reports what is left; with turning it turns by it.
        EXPECT_EQ(h->AimAt(point, false, false, false), std::fabs(c.remainder) > 0.001f);
        EXPECT_FALSE(h->AimAt(point, true, false, false));
        const Vector3D f = h->fields.orientation.Column(0);
        EXPECT_NEAR(std::atan2(f.y, f.x), c.remainder, 1e-4f) << c.angle;
    }
}

TEST_F(Human_Weapons, Aiming_Raises_The_Weapon_In_Range_And_Lowers_It_Out_Of_Range) {
    CHuman* h = Human();
    Test_Weapon* w = Give_Weapon(*h);
    h->DrawWeapon("Pistol");
    Frames(*h, 12);
    w->calls.clear();
    // Within the 50 units of its range, not yet aimed: raised, fire asked for.
    h->AimAt(Vector3D(20, 0, 1), false, false, true);
    EXPECT_TRUE(h->state & HUMAN_FIRE_REQUESTED);
    EXPECT_TRUE(Has(Running(*h), "ready_pistol"));
    EXPECT_TRUE(w->calls.empty());
    // Aimed and held: it fires already, nothing more to do.
    h->state |= HUMAN_AIMED;
    h->AimAt(Vector3D(20, 0, 1), false, false, true);
    EXPECT_TRUE(w->calls.empty());
    h->AimAt(Vector3D(200, 0, 1), false, false, true);
    EXPECT_EQ(w->calls, std::vector<std::string>{"stop 0"}); // out of range: lowered
    w->calls.clear();
    h->AimAt(Vector3D(20, 0, 1), false, false, false);
    EXPECT_EQ(w->calls, std::vector<std::string>{"stop 0"}); // not aiming the weapon: lowered
    // The look direction follows the point.
    EXPECT_NEAR(h->look_direction.x, 20.0f / std::sqrt(400.0f + 1.0f), 1e-4f);
}

TEST_F(Human_Weapons, The_Upper_Body_Bends_To_The_Aim_Without_Adding_Up) {
    CHuman* h = Human();
    const uint16_t torso = h->Model()->FindNode("torso", false)->index;
    h->aim_body_yaw = 0.3f;
    h->ApplyAimAngles(0.3f, 0.2f);
    const Matrix3D once = h->Model()->Transform(torso).local_rotation;
    h->ApplyAimAngles(0.3f, 0.2f);
    const Matrix3D twice = h->Model()->Transform(torso).local_rotation;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((once.Row(i) - twice.Row(i)).Length(), 0.0f, 1e-6f) << i;
    // The torso's forward axis turns by the aim body yaw.
    const Vector3D f = once.Column(0);
    EXPECT_NEAR(std::atan2(f.y, f.x), 0.3f, 1e-3f);
}

TEST_F(Human_Weapons, A_Game_Weapon_Knows_Its_Holder_And_Calls_Back) {
    const Weapon_Services_Hooks kept = Weapon_Services();
    Install_Human_Weapon_Services();
    CHuman* h = Human();
    auto* pistol =
        new CWeapon("box.tkm", "Pistol", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    Carry(*h, *pistol);
    h->DrawWeapon("Pistol");
    EXPECT_EQ(h->weapon, pistol);
    EXPECT_EQ(pistol->Holder(), h);
    ASSERT_NE(h->Weapon_Ops(), nullptr);
    EXPECT_TRUE(h->Weapon_Ops()->HasHolder());
    EXPECT_EQ(h->Weapon_Ops()->Capacity(0), int(WEAPON_DEFAULT_CAPACITY));
    EXPECT_EQ(Weapon_Services().current_weapon(*h), pistol);
    // The weapon's calls reach the human: a raise asks for fire while not aimed.
    Frames(*h, 12);
    Weapon_Services().human_call(*h, WEAPON_RAISE, *pistol, false);
    EXPECT_TRUE(h->state & HUMAN_FIRE_REQUESTED);
    // Put away: the weapon has no holder any more.
    h->HideWeapon();
    Frames(*h, 12);
    EXPECT_EQ(h->weapon, nullptr);
    EXPECT_EQ(pistol->Holder(), nullptr);
    Weapon_Services() = kept;
}

TEST_F(Human_Weapons, The_Inventory_Gives_Weapons_And_Everything_Can_Be_Dropped) {
    CHuman* h = Human();
    Test_Weapon* players = Give_Weapon(*h);
    players->fields.flags |= ENTITY_LOCAL_PLAYER_WEAPON; // the player's own: never taken
    Test_Weapon* own = Give_Weapon(*h);
    h->DrawWeapon("Pistol");
    EXPECT_EQ(h->weapon, own);
    h->HideWeapon();
    Frames(*h, 12);
    ASSERT_EQ(h->weapon, nullptr);

    auto* box = new Dynamic_Entity_class("box.tkm", "Box", world.get(), 0, nullptr, nullptr,
                                         nullptr, 10, 0);
    Carry(*h, *box);
    ASSERT_EQ(Carried_By(*h).size(), 3u);
    h->DropAllItems();
    EXPECT_TRUE(Carried_By(*h).empty());
    // The hidden weapon left in the world in front of the human: the first directions are
    // taken, every item lies on a free end within reach.
    for (Model_Entity_class* item :
         {static_cast<Model_Entity_class*>(players), static_cast<Model_Entity_class*>(own),
          static_cast<Model_Entity_class*>(box)}) {
        EXPECT_EQ(item->inventory, nullptr) << item->Name().Text();
        EXPECT_FALSE(item->fields.flags & ENTITY_PASSIVE) << item->Name().Text();
        EXPECT_EQ(item->Linked_Entity(), h) << item->Name().Text();
        EXPECT_LE((item->fields.position - h->fields.position).Length(), HUMAN_DROP_DISTANCE)
            << item->Name().Text();
    }
}

TEST_F(Human_Weapons, A_Dropped_Item_Goes_To_The_Nearest_Free_Spot) {
    root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
    // Alone: at the human's feet, held by the human for 10 s.
    CHuman* alone = Human("Alone", Vector3D(0, 100, 0));
    auto* first = new Dynamic_Entity_class("box.tkm", "First", world.get(), 0, nullptr, nullptr,
                                           nullptr, 10, 0);
    Carry(*alone, *first);
    EXPECT_TRUE(alone->DropItem(first));
    EXPECT_EQ(first->fields.position, alone->fields.position);
    EXPECT_EQ(first->Linked_Entity(), alone);
    EXPECT_EQ(first->Link_Time(), 10.0f);

    // A crate ahead: not straight ahead, on the nearest free end of a turned direction.
    CHuman* h = Human("Walled");
    const Vector3D at(1.5f, 0, 0.5f);
    new Dynamic_Entity_class("crate.tkm", "Crate", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    auto* second = new Dynamic_Entity_class("box.tkm", "Second", world.get(), 0, nullptr, nullptr,
                                            nullptr, 10, 0);
    Carry(*h, *second);
    EXPECT_TRUE(h->DropItem(second));
    const Vector3D d = second->fields.position - h->fields.position;
    EXPECT_GT(d.Length(), 1.0f);
    EXPECT_LE(d.Length(), HUMAN_DROP_DISTANCE);
    EXPECT_GT(std::fabs(std::atan2(d.y, d.x)), 0.3f); // turned away from the crate
    EXPECT_FALSE(second->fields.flags & ENTITY_PASSIVE);
}
