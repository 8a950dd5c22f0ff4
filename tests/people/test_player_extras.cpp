// The player's movement beyond the plain floor and its remaining commands, in a fixture room:
// a floor at z = 0 with a high ledge (2.2) and a low one (1.0) ahead, and a pool whose water
// surface lies at z = 0 over a floor at z = -3. The pull onto a ledge against a jump, water
// (entering, swimming under the surface, air, leaving), the player's sounds through a recording
// sound device, the binoculars, night vision, medikits, dropping, the developer's keys, remote
// players made by a creation message, and the final mission's countdown.
#include "people_fixture.h"
#include "room_fixture.h"
#include "recording_sounds.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model_services.h"
#include "people/human_cars.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "render/scene_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Thirty frames make one second, so Frames(60) runs the player for two.
constexpr float DT = 1.0f / 30.0f;
const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

using peoplefix::Name_Sound;
using peoplefix::Recording_Sounds;

// The tests drive one local player through input messages and single frames, then read its public
// state. The room, the global settings and the recorded sounds are set up anew for each test.
class Player_Extras_Test : public peoplefix::People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        Install_Inventories();
        GameSettings& s = Settings();
        // The values are listed in the order of the fields of Kept, so a new setting has to be
        // inserted at the same place in both.
        kept = {s.AlwaysRun, s.CrouchToggle,    s.HandNoCollision, s.Fly,
                s.DebugKeys, s.FinalMissionINI, s.MaxFloorAngle};
        s.AlwaysRun = 0;
        s.CrouchToggle = 1;
        s.HandNoCollision = 0;
        s.MaxFloorAngle = 1.42f;
        s.Fly = 0;
        s.DebugKeys = 0;
        // The room: floor, a high ledge (y 0..10) and a low one (y 10..20) from x = 20.
        world_room.Add_Top(0, 20, 0, 20, 0);
        // Add_Top makes only the horizontal surface. The upright polygon at x = 20 closes the
        // front of the ledge, so the player meets a wall there and not an open gap under the top.
        world_room.Add_Top(20, 30, 0, 10, 2.2f);
        room.polygons.Add_Polygon({{20, 0, 0}, {20, 10, 0}, {20, 10, 2.2f}, {20, 0, 2.2f}});
        world_room.Add_Top(20, 30, 10, 20, 1.0f);
        room.polygons.Add_Polygon({{20, 10, 0}, {20, 20, 0}, {20, 20, 1.0f}, {20, 10, 1.0f}});
        // The pool: a floor at -3 from x = 40 to 80 under water at 0 up to x = 60.
        world_room.Add_Top(40, 80, 0, 20, -3.0f);
        // Add_Top returns the index of its polygon. The flag is all that sets the water top apart
        // from the floors, and it is set before Build takes the polygons in.
        const int water = world_room.Add_Top(40, 60, 0, 20, 0.0f);
        room.polygons.polygons[size_t(water)].flags |= WPOLY_SECONDARY;
        ASSERT_TRUE(world_room.Build());
        area = world_room.area;
    }
    void TearDown() override {
        // The player goes first, while the hooks, the settings and the room it lives in are still
        // there.
        delete player;
        player = nullptr;
        Player_Services() = Player_Hooks();
        // GoogleTest runs TearDown even after a failed ASSERT has left the test body, so the
        // global settings are restored here and not at the end of each test.
        GameSettings& s = Settings();
        s.AlwaysRun = kept.always_run, s.CrouchToggle = kept.crouch_toggle;
        s.HandNoCollision = kept.no_collision, s.Fly = kept.fly, s.DebugKeys = kept.debug_keys;
        s.FinalMissionINI = kept.final_mission, s.MaxFloorAngle = kept.floor_angle;
        People_Test::TearDown();
    }
    // Deletes the previous player first, so a loop over cases never has two local players at once.
    // The last argument makes the player the local one. The given point is the body's centre, 0.85
    // above the feet.
    CHand* Make_Player(Vector3D at) {
        delete player;
        player = new CHand("human.tkm", PLAYER_NAME, area, 0, &at, nullptr, nullptr, 10, 0, true);
        return player;
    }
    // Sends a key through the player's message handler as a packed id and a float. A release is
    // the same id with INPUT_RELEASE_BIT added, so pressing and letting go differ in that bit
    // alone.
    void Action(uint32_t id, bool press) {
        uint8_t payload[16];
        const Message_Arg args[] = {Message_Arg(id | (press ? 0u : INPUT_RELEASE_BIT)),
                                    Message_Arg(1.0f)};
        ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
        player->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, player->Id(), payload);
    }
    // No frame runs between press and release, so this suits commands that act on the message
    // itself. Movement that must last over frames uses Action and holds the key.
    void Press(uint32_t id) {
        Action(id, true);
        Action(id, false);
    }
    // Only the player is stepped. Other entities stay where the test puts them unless the player
    // itself moves them.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            player->Execute(DT);
    }
    // An item of the box model carried by the player.
    Dynamic_Entity_class* Give(const char* name) {
        auto* item = new Dynamic_Entity_class("box.tkm", name, area, 0, &player->fields.position,
                                              nullptr, nullptr, 10, 0);
        EXPECT_TRUE(player->AddItem(item, true, true));
        return item;
    }
    CBodyDesc& Root() { return *player->Model()->GetBodyDesc(); }

    // The settings the tests change, restored afterwards.
    struct Kept {
        uint8_t always_run, crouch_toggle, no_collision, fly, debug_keys, final_mission;
        float floor_angle;
    } kept{};
    // The order of these members matters: room refers into world_room, as sounds does into
    // recording, so each owner has to be declared before its reference.
    peoplefix::Test_Room world_room;
    cast_test::Geometry_Block& room = world_room.room;
    Area_Space_class* area = nullptr;
    CHand* player = nullptr;
    peoplefix::Sound_Recording_Scope recording;
    peoplefix::Recording_Sounds& sounds = recording.sounds;
};

TEST_F(Player_Extras_Test, JumpNextToAHighLedgePullsUpOntoItAndElseJumps) {
    struct Case {
        const char* what;
        Vector3D at;
        bool armed; // a weapon other than the empty hand is held
        bool pulls;
    };
    // At x = 19.6 the centre is 0.4 before the ledge face at x = 20. The y value picks the ledge:
    // 5 faces the high one, 15 the low one.
    const Case cases[] = {
        {"before the high ledge", {19.6f, 5, 0.85f}, false, true},
        {"before the high ledge, armed", {19.6f, 5, 0.85f}, true, false},
        {"before the low ledge", {19.6f, 15, 0.85f}, false, false},
        {"far from any ledge", {10, 5, 0.85f}, false, false},
    };
    for (const Case& c : cases) {
        Make_Player(c.at);
        // The first frames let the player find the floor, which the jump starts from.
        Frames(2);
        ASSERT_TRUE(player->on_floor) << c.what;
        if (c.armed)
            player->held = player->View_Weapon("Knife");
        Press(input_action::JUMP);
        // A jump key press has one of two results: a pull, or an upward speed. The two checks
        // together rule out both at once and neither.
        EXPECT_EQ(player->pulling != 0, c.pulls) << c.what;
        EXPECT_EQ(player->vertical_speed > 0, !c.pulls) << c.what;
        if (!c.pulls)
            continue;
        // A weapon cannot be chosen while the pull runs.
        player->SelectWeaponByName("Knife", false);
        EXPECT_EQ(player->held, player->empty_hand) << c.what;
        Frames(10);
        EXPECT_EQ(player->pulling, 0) << c.what;
        EXPECT_TRUE(player->on_floor) << c.what;
        // Standing on the ledge puts the centre at 2.2 + 0.85 = 3.05.
        EXPECT_NEAR(player->fields.position.z, 2.2f + 0.85f, 0.05f) << c.what;
        EXPECT_GT(player->fields.position.x, 19.85f) << c.what;
        // It stays up there.
        Frames(15);
        EXPECT_NEAR(player->fields.position.z, 2.2f + 0.85f, 0.05f) << c.what;
    }
}

TEST_F(Player_Extras_Test, WalkingIntoALadderClimbsIt) {
    // A climbable block 3 x 3 x 3 standing on the floor ahead.
    writers::Tkm_Model block = writers::Box_Prop();
    // The argument is half the edge, so the block centred at x = 13.5 and z = 1.5 spans x 12 to 15
    // and stands on the floor. The player starts 1.2 before its face.
    block.nodes[0].mesh = writers::Box_Mesh(1.5f);
    // The model file has to exist before the entity that loads it is constructed.
    root.Write_File("data/models/ladder.tkm", writers::Tkm_Bytes(block));
    const Vector3D at(13.5f, 15, 1.5f);
    auto* ladder =
        new Dynamic_Entity_class("ladder.tkm", "Ladder", area, 0, &at, nullptr, nullptr, 10, 0);
    ladder->fields.flags |= ENTITY_LADDER;
    // Without an items table nothing tells the ladder from an item: the automatic pick-up
    // would take it.
    const float kept_radius = Settings().HandTakeRadius;
    Settings().HandTakeRadius = 0;
    Make_Player({10.8f, 15, 0.85f});
    Frames(2);
    EXPECT_FALSE(player->on_ladder);
    Action(input_action::MOVE_FORWARD, true);
    // The player may have left the ladder again by the last frame, so both the hold and the
    // greatest height are gathered over all 45 frames.
    bool held_on = false;
    float top = 0;
    for (int i = 0; i < 45; ++i) {
        Frames(1);
        held_on = held_on || player->on_ladder;
        top = std::max(top, player->fields.position.z);
    }
    Action(input_action::MOVE_FORWARD, false);
    Settings().HandTakeRadius = kept_radius;
    EXPECT_TRUE(held_on);
    // The centre has to rise more than 0.5 above its standing height, to beyond 1.35.
    EXPECT_GT(top, 0.85f + 0.5f);
    // Clearing the pointer keeps TearDown from deleting the same player a second time.
    delete player;
    player = nullptr;
    delete ladder;
}

TEST_F(Player_Extras_Test, WaterIsEnteredSwumUnderTheSurfaceAndLeftWithItsSounds) {
    // The feet start at 0.5 - 0.85 = -0.35, already below the surface, while the centre is still
    // above it.
    Make_Player({45, 10, 0.5f});
    Frames(10);
    EXPECT_TRUE(player->in_water);
    EXPECT_TRUE(player->Swimming());
    EXPECT_NEAR(player->water_surface, 0.0f, 1e-3f);
    EXPECT_EQ(sounds.Count("Jump to water.wav"), 1);
    // Falling into the water slows down: it does not sink to the floor.
    Frames(60);
    // A body standing on the pool floor has its centre at -2.15. After 70 frames the player must
    // still be above -2.05.
    EXPECT_GT(player->fields.position.z, -3.0f + 0.85f + 0.1f);
    // Swimming up stops below the surface.
    Action(input_action::JUMP, true);
    Frames(90);
    Action(input_action::JUMP, false);
    // The two bounds together say that the climb ended just under the surface: the centre stops no
    // higher than -0.3, and 90 frames were enough to bring it there from the deep.
    EXPECT_LE(player->fields.position.z, -0.3f + 1e-3f);
    EXPECT_GT(player->fields.position.z, -0.6f);
    // The eye keeps clear of the surface.
    const float eye = player->Eye_Point().z;
    // The distance is taken without its sign, since the eye may be on either side of the surface
    // as long as it stays 0.2 away.
    EXPECT_GE(std::fabs(eye - player->water_surface), 0.2f - 1e-3f);
    // Forward with the look down dives along the look.
    player->look_pitch = -0.8f;
    const float before = player->fields.position.z;
    Action(input_action::MOVE_FORWARD, true);
    Frames(20);
    EXPECT_LT(player->fields.position.z, before - 0.3f);
    EXPECT_GT(sounds.Count("swim"), 0);
    // Out onto the dry floor beyond the pool.
    player->look_pitch = 0;
    // The water ends at x = 60 but the floor at -3 goes on to 80, so at x = 65 the player stands
    // at the same depth with no water above. The forward key is still held from the dive.
    player->fields.position = Vector3D(65, 10, -3.0f + 0.85f);
    Frames(5);
    Action(input_action::MOVE_FORWARD, false);
    EXPECT_FALSE(player->in_water);
    EXPECT_EQ(sounds.Count("Jump out of water.wav"), 1);
}

using peoplefix::Recording_Car;

TEST_F(Player_Extras_Test, ThePlayerThrownOutOfACarFindsTheWaterAboveItAtOnce) {
    struct Case {
        const char* what;
        Vector3D seat; // where the player sits (its body's centre)
        bool in_water;
    } cases[] = {
        {"a car sunk in the pool", {50, 10, -1.5f}, true},
        {"a car on the dry floor", {5, 10, 0.85f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make_Player(c.seat);
        auto* car = new Recording_Car(area, c.seat);
        // The seat is built by hand from both sides: the player knows its car and the car its
        // driver. Ejecting has to undo both links.
        player->car = car;
        player->state |= HUMAN_IN_CAR;
        car->driver = player;
        player->on_foot = 0;
        player->EjectFromCar(car);
        EXPECT_EQ(player->on_foot, 1);
        // No frame has run since the ejection, so the water must have been looked up by
        // EjectFromCar itself.
        EXPECT_EQ(player->in_water, c.in_water ? 1 : 0);
        if (c.in_water)
            EXPECT_NEAR(player->water_surface, 0.0f, 1e-3f);
        // The car's engine stops and the car lets go of its driver's seat.
        EXPECT_EQ(car->calls, (std::vector<std::string>{"stop engine", "release"}));
        EXPECT_EQ(car->driver, nullptr);
        delete car;
    }
}

TEST_F(Player_Extras_Test, TheEyeUnderWaterCostsHitPointsOnlyBeyondTheAirTime) {
    struct Case {
        float air_time; // seconds
        int frames;     // with the eye under water
        bool hurt;
    };
    // Sixty frames are two seconds: within an air time of 5, beyond one of 1. Ten frames are a
    // third of a second and stay within 0.5.
    for (const Case c : {Case{5.0f, 60, false}, Case{1.0f, 60, true}, Case{0.5f, 10, false}}) {
        Make_Player({50, 10, -2.0f});
        // This field of the root body is the air time in seconds. It is set before the first
        // frame, so the whole dive counts against it.
        Root().value_25 = c.air_time;
        const int32_t before = Root().current_hit_points;
        Frames(c.frames);
        EXPECT_TRUE(player->under_water) << c.air_time;
        EXPECT_EQ(Root().current_hit_points < before, c.hurt) << c.air_time << " " << c.frames;
    }
}

TEST_F(Player_Extras_Test, LandingsAndStopsPlayTheirSounds) {
    struct Case {
        float drop; // height of the feet above the floor
        bool sound;
    };
    for (const Case c : {Case{0.05f, false}, Case{1.0f, true}}) {
        Make_Player({5, 10, 0.85f + c.drop});
        // Cleared after the player is made, so that only sounds of the fall and landing are
        // counted.
        sounds.played.clear();
        Frames(40);
        EXPECT_TRUE(player->on_floor) << c.drop;
        EXPECT_EQ(sounds.Count("jump") > 0, c.sound) << c.drop;
    }
    Action(input_action::MOVE_FORWARD, true);
    Frames(10);
    // The player of the last case walks on. This sound belongs to the stop, so it must be absent
    // while the key is held and come once after the release.
    EXPECT_EQ(sounds.Count("atfstep"), 0);
    Action(input_action::MOVE_FORWARD, false);
    Frames(2);
    EXPECT_EQ(sounds.Count("atfstep"), 1);
}

TEST_F(Player_Extras_Test, BinocularsAndNightVisionNeedTheirItems) {
    Make_Player({5, 10, 0.85f});
    bool shift = false;
    // The hook lambda captures nothing and reaches the local variable through this static pointer.
    // It is set anew on each run, and TearDown drops the hook.
    static bool* shift_state = nullptr;
    shift_state = &shift;
    Player_Services().shift_held = [] { return *shift_state; };
    // The local player carries both devices from the start (when their model exists); take
    // them away first.
    for (const char* name : {PLAYER_BINOCULARS, PLAYER_INFRAVISOR})
        if (Model_Entity_class* item = player->Carried_Item(name))
            player->Carried()->Remove(item, true, true);
    Press(input_action::BINOCULARS);
    Press(input_action::INFRAVISION);
    // Without the items both keys do nothing.
    EXPECT_EQ(player->zoom_in, 0);
    Give(PLAYER_BINOCULARS);
    Model_Entity_class* visor = Give(PLAYER_INFRAVISOR);
    struct Step {
        bool shift;
        uint8_t zoom_in, zoom_out;
    };
    // The key switches the zoom in, and with shift the zoom out. Pressing again in the same
    // direction turns it off, while the other direction replaces it: in, then out, then none, then
    // in, then none. The binoculars field stays 1 throughout, even with both zooms off.
    for (const Step s : {Step{false, 1, 0}, Step{true, 0, 1}, Step{true, 0, 0}, Step{false, 1, 0},
                         Step{false, 0, 0}}) {
        shift = s.shift;
        Press(input_action::BINOCULARS);
        EXPECT_EQ(player->zoom_in, s.zoom_in) << s.shift;
        EXPECT_EQ(player->zoom_out, s.zoom_out) << s.shift;
        EXPECT_EQ(player->binoculars, 1);
    }
    // Zoomed in, the zoom reaches the binoculars' factor.
    Press(input_action::BINOCULARS);
    Frames(30);
    EXPECT_NEAR(player->zoom, Settings().BinocularsZoom, 1e-3f);
    Press(input_action::INFRAVISION);
    // The state of the night vision is read from a flag of the carried visor, which each press
    // turns over.
    EXPECT_TRUE(visor->fields.flags & 0x10000);
    Press(input_action::INFRAVISION);
    EXPECT_FALSE(visor->fields.flags & 0x10000);
}

TEST_F(Player_Extras_Test, AMedikitHealsUpToTheMaximumAndIsUsedUp) {
    struct Case {
        int32_t missing; // hit points below the maximum
        int32_t heal;    // the medikit's own hit points
        const char* name;
        int32_t lost_after;
        bool used;
    };
    // Healing is cut at the maximum: with 50 missing, a kit of 100 leaves 0 lost and is still used
    // up. At full health the kit is kept, and an item with another name does nothing.
    const Case cases[] = {
        {300, 100, "Medikit small", 200, true},
        {50, 100, "Medikit", 0, true},
        {0, 100, "Medikit", 0, false},
        {300, 100, "Bandage", 300, false},
    };
    for (const Case& c : cases) {
        Make_Player({5, 10, 0.85f});
        Root().current_hit_points = Root().hit_points - c.missing;
        // A part that lost 300 hit points as well.
        CBodyDesc* part = nullptr;
        // Takes the first node with a body of its own other than the root; the loop ends as soon
        // as one is found.
        for (uint16_t n = 0; n < player->Model()->Node_Count() && !part; ++n)
            if (CBodyDesc* hull = player->Model()->GetNodeHull(n); hull && hull != &Root())
                part = hull;
        ASSERT_NE(part, nullptr);
        part->current_hit_points = part->hit_points - 300;
        Dynamic_Entity_class* kit = Give(c.name);
        // The amount a kit heals is the current hit points of its own root body.
        kit->Model()->GetBodyDesc()->current_hit_points = c.heal;
        CInventory* inventory = player->Carried();
        // The use key works on the selected item, so the selection has to point at the kit first.
        inventory->selection = inventory->IndexOf(kit);
        Press(input_action::HAND_USE_ITEM);
        EXPECT_EQ(Root().hit_points - Root().current_hit_points, c.lost_after) << c.name;
        EXPECT_EQ(!inventory->Contains(kit), c.used) << c.name;
        // A used kit has left the inventory and is flagged as deleted, yet it can still be read
        // here.
        EXPECT_EQ(kit->Has_Flags(EXEC_DELETED), c.used) << c.name;
        // The part gets its share of the healing: what the root regained of what it had lost.
        const int32_t part_lost = c.used ? 300 - 300 * (c.missing - c.lost_after) / c.missing : 300;
        EXPECT_NEAR(part->hit_points - part->current_hit_points, part_lost, 1) << c.name;
    }
}

TEST_F(Player_Extras_Test, ADroppedItemIsThrownAlongTheLookAndNotTheOwnWeapons) {
    Make_Player({5, 10, 0.85f});
    Frames(2);
    CInventory* inventory = player->Carried();
    // The knife is one of the player's own weapons, so the drop key must leave it in the
    // inventory.
    inventory->selection = inventory->IndexOf(player->View_Weapon("Knife"));
    Press(input_action::DROP);
    EXPECT_TRUE(inventory->Contains(player->View_Weapon("Knife")));
    Dynamic_Entity_class* box = Give("Crate");
    inventory->selection = inventory->IndexOf(box);
    // No frame runs before the drop, so the pitch and the look matrix are both set by hand and
    // have to agree. A positive pitch looks up, hence the upward speed expected below.
    player->look_pitch = 0.5f;
    player->look = Matrix3D::Rotation_Y(-0.5f);
    Press(input_action::DROP);
    ASSERT_FALSE(inventory->Contains(box));
    // The selection must not keep the index of an item that is gone; -1 stands for none.
    EXPECT_EQ(inventory->selection, -1);
    const Vector3D v = box->Velocity();
    ASSERT_GT(v.Length(), 0.0f);
    EXPECT_LE(v.Length(), 5.0f + 1e-4f);
    Vector3D point, direction;
    player->GetPointAhead(point, direction);
    // Both vectors have length 1, so a dot product of 1 means the same direction.
    EXPECT_NEAR(v.Normalized().Dot(direction), 1.0f, 1e-4f);
    EXPECT_GT(v.z, 0.0f);
    EXPECT_FALSE(box->Physics_Flags() & PHYSICS_RESTING);
}

TEST_F(Player_Extras_Test, TheDebugKeysCycleTheOwnCameraAndTheFlyModeOnlyWhenAllowed) {
    Make_Player({5, 10, 0.85f});
    static int made = 0, deleted = 0;
    // Statics outlive the test, so the counts are set back in case it runs again in the same
    // process.
    made = deleted = 0;
    Player_Services().make_own_camera = [](CHand&) {
        ++made;
        return uint32_t(77);
    };
    // A wrong id adds 100, which makes any of the later counts fail.
    Player_Services().delete_own_camera = [](uint32_t id) { deleted += id == 77 ? 1 : 100; };
    Press(input_action::CAMERA);
    Press(input_action::FLY);
    EXPECT_EQ(player->mode, 1);
    EXPECT_EQ(Settings().Fly, 0);
    Settings().DebugKeys = 1;
    struct Step {
        int mode, made, deleted;
    };
    // Starting from mode 1, the key goes 2, 3, 1, 2. The camera is made on entering mode 2, kept
    // in 3 and deleted on the return to 1, so the fourth press makes a second one.
    for (const Step s : {Step{2, 1, 0}, Step{3, 1, 0}, Step{1, 1, 1}, Step{2, 2, 1}}) {
        Press(input_action::CAMERA);
        EXPECT_EQ(player->mode, s.mode);
        EXPECT_EQ(made, s.made);
        EXPECT_EQ(deleted, s.deleted);
    }
    // The loop ended in mode 2; two more presses pass through 3 back to 1 before the flying
    // starts.
    Press(input_action::CAMERA);
    Press(input_action::CAMERA);
    // Flying: up rises without gravity, the fly key turns it off again.
    Press(input_action::FLY);
    EXPECT_EQ(Settings().Fly, 1);
    Action(input_action::JUMP, true);
    Frames(30);
    Action(input_action::JUMP, false);
    Frames(20); // the ramp of the up direction runs down
    EXPECT_GT(player->fields.position.z, 2.0f);
    const float height = player->fields.position.z;
    Frames(15);
    // With no key held the height must stay the same over 15 frames, which gravity would not
    // allow.
    EXPECT_NEAR(player->fields.position.z, height, 1e-4f);
    Press(input_action::FLY);
    EXPECT_EQ(Settings().Fly, 0);
    Frames(60);
    EXPECT_TRUE(player->on_floor);
}

TEST_F(Player_Extras_Test, ACreationMessageOfThePlayersClassMakesARemotePlayer) {
    // Install_Player changes these global tables, so copies are taken before it and put back at
    // the end.
    const Entity_Replication_Services kept_replication = Replication_Services();
    const Weapon_Services_Hooks kept_weapons = Weapon_Services();
    Make_Player({5, 10, 0.85f});
    Install_Player();
    Replicated_Entity_Info info;
    info.class_mask = CLASS_PLAYER;
    info.model_file = "human.tkm";
    info.name = "Other";
    info.space = area;
    info.position = Vector3D(8, 10, 0.85f);
    ExecuteObject* made = Replication_Services().make_entity(info);
    CHand* remote = CHand::From_Execute(made);
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->Local_Player());
    // Making a remote player must not take the place of the local one.
    EXPECT_EQ(CHand::Local(), player);
    EXPECT_EQ(remote->fields.position, info.position);
    delete remote;
    // Any other class goes on to the maker before.
    info.class_mask = CLASS_MODEL_ENTITY;
    // Install_Player puts its own maker in front of the earlier one, and that one still has to be
    // reached for other classes.
    ExecuteObject* plain = Replication_Services().make_entity(info);
    EXPECT_EQ(CHand::From_Execute(plain), nullptr);
    delete plain;
    Replication_Services() = kept_replication;
    Weapon_Services() = kept_weapons;
}

TEST_F(Player_Extras_Test, TheFinalMissionCountdownStartsOnceNearTheBossAndEndsTheGame) {
    // Set before the player is made, as its constructor creates the final mission state only with
    // this setting on.
    Settings().FinalMissionINI = 1;
    Make_Player({5, 10, 0.85f});
    ASSERT_NE(player->final_mission, nullptr);
    static int messages = 0, ends = 0;
    messages = ends = 0;
    Player_Services().final_mission_message = [](const char*) { ++messages; };
    Player_Services().final_mission_end = [] { ++ends; };
    const Vector3D far_away(15, 10, 0.85f);
    // The player is given no pointer to the boss and has to find it in its space. At x = 15 the
    // boss is 10 away, later at x = 6 only 1.
    auto* boss =
        new Dynamic_Entity_class("box.tkm", "BigBoss", area, 0, &far_away, nullptr, nullptr, 10, 0);
    Frames(5);
    EXPECT_EQ(messages, 0);
    boss->fields.position = Vector3D(6, 10, 0.85f);
    Frames(5);
    EXPECT_EQ(messages, 1);
    // Away and back again: the countdown does not start a second time.
    boss->fields.position = far_away;
    Frames(5);
    boss->fields.position = Vector3D(6, 10, 0.85f);
    Frames(5);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(ends, 0);
    // About 3600 frames, two minutes of game time, on top of the few that ran since the start.
    Frames(int(120.0f / DT));
    EXPECT_TRUE(player->final_mission->game_finished);
    EXPECT_GE(ends, 1);
    delete boss;
}

TEST_F(Player_Extras_Test, TheScriptedRideCarriesThePlayerUntilItsScriptEndsAndPutsItAshore) {
    Make_Player({5, 10, 0.85f});
    static int cameras = 0;
    // Counts the cameras that exist: making one adds 1 and deleting takes 1 off, so 0 at the end
    // means that none is left.
    cameras = 0;
    Player_Services().make_own_camera = [](CHand&) {
        ++cameras;
        return uint32_t(5);
    };
    Player_Services().delete_own_camera = [](uint32_t) { --cameras; };
    const Vector3D at(8, 10, 0.5f);
    auto* boat = new Dynamic_Entity_class("box.tkm", "Boat", area, 0, &at, nullptr, nullptr, 10, 0);
    player->StartSwim(boat);
    EXPECT_EQ(player->mode, 3);
    EXPECT_EQ(player->Parent(), boat);
    EXPECT_EQ(cameras, 1);
    // The box has no script: the ride ends on the next frame.
    Frames(1);
    // The end of the ride has to undo all that StartSwim did: the carrier, the mode, the parent
    // and the camera.
    EXPECT_EQ(player->carrier, 0u);
    EXPECT_EQ(player->mode, 1);
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_EQ(cameras, 0);
    // The ride disposes of its boat, so the test does not delete it.
    EXPECT_TRUE(boat->Has_Flags(EXEC_DELETED));
    // The place ashore is a fixed point and does not depend on where the ride began.
    EXPECT_NEAR(player->fields.position.x, -19.3419f, 1e-3f);
    EXPECT_NEAR(player->fields.position.y, -884.368f, 1e-3f);
    // Ashore the player stands upright, facing the bot.
    const Matrix3D& m = player->fields.orientation;
    // Column 2 is the body's up axis and column 0 its heading. The triple product of the columns
    // is 1 only for a proper rotation, so a mirrored matrix would fail with -1.
    EXPECT_NEAR((m.Column(2) - Vector3D(0, 0, 1)).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((m.Column(0) - Vector3D(0.636504f, -0.771273f, 0)).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(m.Column(0).Cross(m.Column(1)).Dot(m.Column(2)), 1.0f, 1e-4f);
}

TEST_F(Player_Extras_Test, SwimmingUnderWaterTradesTheHeldWeaponForOneThatWorksThere) {
    struct Case {
        std::vector<const char*> carried;
        const char* held_after;
    };
    // The pistol held at the start is given up in each case. The grenade is preferred to the knife
    // when both are carried, and the empty hand remains when there is nothing else.
    const Case cases[] = {
        {{}, PLAYER_EMPTY_HAND},
        {{"Knife"}, "Knife"},
        {{"Knife", "Grenade"}, "Grenade"},
    };
    for (const Case& c : cases) {
        Make_Player({50, 10, -1.5f});
        player->held = player->View_Weapon("Pistol");
        ASSERT_NE(player->held, nullptr);
        for (const char* name : c.carried) {
            auto* w = new CWeapon("box.tkm", name, area, 0, &player->fields.position, nullptr,
                                  nullptr, 10, 0);
            // The box model says nothing about the weapon, so its kind is set by name before it
            // goes into the inventory.
            w->SetKind(name);
            ASSERT_TRUE(player->AddItem(w, true, true));
        }
        // The trade is expected while swimming, so the forward key is held during the frames.
        Action(input_action::MOVE_FORWARD, true);
        Frames(5);
        Action(input_action::MOVE_FORWARD, false);
        EXPECT_TRUE(player->under_water) << c.held_after;
        ASSERT_NE(player->held, nullptr) << c.held_after;
        EXPECT_STREQ(player->held->Name().Text(), c.held_after);
    }
}

} // namespace

namespace {

TEST_F(Player_Extras_Test, AShakeTremblesTheEyeWithinItsBoundsAndDiesAway) {
    Make_Player({5, 10, 0.85f});
    Frames(2);
    player->AddShake(1.0f);
    player->AddShake(-3.0f); // ignored
    float largest = 0;
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        const Vector3D& o = player->shake_offset;
        // The bound shrinks with the remaining shake: at a shake of 1 each axis may move by 0.15,
        // at 0.5 by 0.075. The small addition covers float rounding.
        const float bound = 0.15f * player->shake + 1e-6f;
        EXPECT_LE(std::fabs(o.x), bound);
        EXPECT_LE(std::fabs(o.y), bound);
        EXPECT_LE(std::fabs(o.z), bound);
        largest = std::max(largest, o.Length());
    }
    EXPECT_GT(largest, 0.0f);
    // The offset is added to the camera position only; Eye_Point itself stays steady.
    EXPECT_NEAR(Render_Camera_Position.z, (player->Eye_Point() + player->shake_offset).z, 1e-5f);
    Frames(10);
    // Half a second after the push the shake must be exactly 0, not merely small, so that the
    // offset vanishes as well.
    EXPECT_EQ(player->shake, 0.0f);
    EXPECT_EQ(player->shake_offset, Vector3D(0, 0, 0));
}

TEST_F(Player_Extras_Test, APushMovesTheStandingPlayerButNotASwimmer) {
    struct Case {
        Vector3D at;
        float impulse;
        bool moves;
    };
    // The second impulse is not zero but far too small to move the body. The third is as strong as
    // the first and is ignored because the player swims.
    for (const Case c : {Case{{5, 10, 0.85f}, 2000.0f, true}, Case{{5, 10, 0.85f}, 1e-8f, false},
                         Case{{50, 10, -1.5f}, 2000.0f, false}}) {
        Make_Player(c.at);
        Frames(3);
        // Measured after the player has settled, so only movement caused by the push counts.
        const Vector3D before = player->fields.position;
        player->OnTouch(Vector3D(0, 0, 0), Vector3D(c.impulse, 0, 0), 0);
        Frames(30);
        const float moved = std::fabs(player->fields.position.x - before.x);
        EXPECT_EQ(moved > 0.05f, c.moves) << c.at.x << " " << c.impulse << " moved " << moved;
        // The drift runs out: the body comes to rest again.
        Frames(60);
        EXPECT_LT(player->fields.velocity.Length(), 1e-3f) << c.at.x;
    }
}

} // namespace

namespace {

TEST_F(Player_Extras_Test, OnlyTheLocalPlayerStartsWithBinocularsAndNightVision) {
    // The devices are given while the player is constructed and only if their model exists, so the
    // file is written first.
    root.Write_File(std::string("data/models/") + PLAYER_DEVICE_MODEL,
                    writers::Tkm_Bytes(writers::Box_Prop()));
    for (const bool local : {true, false}) {
        const Vector3D at(5, 10, 0.85f);
        delete player;
        player = new CHand("human.tkm", PLAYER_NAME, area, 0, &at, nullptr, nullptr, 10, 0, local);
        for (const char* device : {PLAYER_BINOCULARS, PLAYER_INFRAVISOR})
            EXPECT_EQ(player->Carried_Item(device) != nullptr, local) << device << " " << local;
    }
}

} // namespace

namespace {

TEST_F(Player_Extras_Test, TheCaveDoorsOpenOnceWhenThePlayerReachesThemInTheWorld) {
    Settings().FinalMissionINI = 1;
    static int attacks = 0;
    attacks = 0;
    Player_Services().final_mission_attack = [](Model_Entity_class& guard, CHand&, const char*) {
        EXPECT_STREQ(guard.Name().Text(), "Goelro");
        ++attacks;
    };
    // The guard stands far from the doors and must be sent to attack all the same.
    const Vector3D far_away(100, 100, 0);
    auto* guard = new Dynamic_Entity_class("box.tkm", "Goelro", world.get(), 0, &far_away, nullptr,
                                           nullptr, 10, 0);
    struct Case {
        Space_class* space;
        Vector3D at;
        bool opens;
    };
    // The first case has the right spot in the wrong space, the second the right space but a spot
    // not yet reached at x = -10. Only both together open the doors.
    for (const Case c :
         {Case{area, {-30, -20, 0.85f}, false}, Case{world.get(), {-10, -20, 0.85f}, false},
          Case{world.get(), {-30, -20, 0.85f}, true}}) {
        attacks = 0;
        delete player;
        player =
            new CHand("human.tkm", PLAYER_NAME, c.space, 0, &c.at, nullptr, nullptr, 10, 0, true);
        Frames(1);
        player->fields.position = c.at; // held at the spot while the frames run
        Frames(1);
        EXPECT_EQ(player->final_mission->cave_doors_opened != 0, c.opens) << c.at.x;
        EXPECT_EQ(attacks, c.opens ? 1 : 0) << c.at.x;
        // The player is put back on the spot for a third frame, where the doors would open again
        // if the mission did not remember them.
        player->fields.position = c.at;
        Frames(1);
        EXPECT_EQ(attacks, c.opens ? 1 : 0) << "only once";
    }
    delete player;
    player = nullptr;
    delete guard;
}

} // namespace
