// The player character under a recorded input script: scripted SDL keys and mouse motion go
// through the real input manager to the player standing in a fixture room (a floor 40 x 20 at
// z = 0 with one wall), which walks, runs, strafes, turns and looks with the mouse, jumps and
// crouches. The trajectory and the states per frame are compared with committed text; the
// checks along them hold the rules of the movement (ramps, the run bonus, landing, the crouched
// eye). Also the ramp as a table of cases.
#include "people_fixture.h"

#include "../space/cast_fixture.h"
#include "core/settings.h"
#include "items/inventory.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "people/player.h"
#include "platform/input_action.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "render/scene_view.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// SDL scan codes of the keys the script presses.
enum : int {
    HID_UP = 82,
    HID_DOWN = 81,
    HID_LEFT = 80,
    HID_RIGHT = 79,
    HID_HOME = 74,
    HID_END = 77,
    HID_LSHIFT = 225,
};
constexpr float DT = 1.0f / 30.0f;
const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

float Yaw(const Matrix3D& m) {
    return std::atan2(m.m[1][0], m.m[0][0]);
}

class Player_Test : public peoplefix::People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        // The holder's end frees its inventories.
        Install_Inventories();
        GameSettings& s = Settings();
        saved = {s.HandMouse,     s.MouseExclusive,   s.KeyboardExclusive, s.EnableJoysticks,
                 s.AlwaysRun,     s.CrouchToggle,     s.HandNoCollision,   s.MouseSensitivity,
                 s.MaxFloorAngle, s.HandSpeedToInjure};
        s.HandMouse = 1;
        s.MouseExclusive = 1;
        s.KeyboardExclusive = 0;
        s.EnableJoysticks = 1;
        s.MouseSensitivity = 1.0f;
        s.AlwaysRun = 0;
        s.CrouchToggle = 1;
        s.HandNoCollision = 0;
        s.MaxFloorAngle = 1.42f;
        // The floor, and a wall across the room at x = 30.
        room.polygons.Add_Polygon({{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}});
        room.polygons.Add_Polygon({{30, 0, 0}, {30, 20, 0}, {30, 20, 4}, {30, 0, 4}});
        room.Finish(EVERYWHERE);
        ASSERT_TRUE(room.loaded);
        area = cast_test::Make_Area(storage, 1, room, {});
        sys::Use_Scripted_Input(true);
        sys::Script_Reset();
        sys::Script_Focus(true);
        joystick = sys::Script_Add_Joystick();
        input = Create_Input_Manager();
        ASSERT_NE(input, nullptr);
        input->Execute(0.0f); // acquires the devices
    }
    void TearDown() override {
        delete player;
        player = nullptr;
        delete input;
        sys::Script_Reset();
        sys::Use_Scripted_Input(false);
        GameSettings& s = Settings();
        s.HandMouse = saved.mouse, s.MouseExclusive = saved.mouse_exclusive;
        s.KeyboardExclusive = saved.keyboard_exclusive, s.EnableJoysticks = saved.joysticks;
        s.AlwaysRun = saved.always_run, s.CrouchToggle = saved.crouch_toggle;
        s.HandNoCollision = saved.no_collision, s.MouseSensitivity = saved.sensitivity;
        s.MaxFloorAngle = saved.floor_angle, s.HandSpeedToInjure = saved.speed_to_injure;
        People_Test::TearDown();
        // After the kernel's end, which takes the player's items out of the area.
        delete area;
    }
    CHand* Make_Player(Vector3D at = Vector3D(5, 10, 0.85f)) {
        player = new CHand("human.tkm", PLAYER_NAME, area, 0, &at, nullptr, nullptr, 10, 0, true);
        return player;
    }
    // One frame: the input, then the player.
    void Frame() {
        input->Execute(DT);
        player->Execute(DT);
    }
    std::string Line(int frame) const {
        const CHand& p = *player;
        std::string flags;
        if (p.on_floor)
            flags += " floor";
        if (p.crouched)
            flags += " crouched";
        if (p.state & HUMAN_JUMPING)
            flags += " jumping";
        if (p.state & HUMAN_BORED)
            flags += " bored";
        for (int i = 0; i < PLAYER_DIRECTIONS; ++i)
            if (p.directions[i].applied)
                flags += " d" + std::to_string(i);
        return test::Format("%3d pos %.3f %.3f %.3f yaw %.3f pitch %.3f eye %.3f vz %.3f%s\n",
                            frame, p.fields.position.x, p.fields.position.y, p.fields.position.z,
                            Yaw(p.fields.orientation), p.look_pitch, p.eye_height, p.vertical_speed,
                            flags.c_str());
    }

    // The settings the tests change, restored afterwards.
    struct Kept {
        uint8_t mouse, mouse_exclusive, keyboard_exclusive, joysticks, always_run, crouch_toggle,
            no_collision;
        float sensitivity, floor_angle, speed_to_injure;
    } saved{};
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block room;
    Area_Space_class* area = nullptr;
    CDirectInput* input = nullptr;
    CHand* player = nullptr;
    int joystick = 0;
};

TEST(PlayerRamp, FollowsTheInertiaTimer) {
    struct Case {
        uint8_t applied;
        float timer, inertia, ramp;
    };
    const Case cases[] = {
        {1, 0.0f, 0.5f, 0.0f},  {1, 0.25f, 0.5f, 0.5f}, {1, 0.5f, 0.5f, 1.0f},
        {1, 2.0f, 0.5f, 1.0f},  {0, 0.0f, 0.5f, 1.0f},  {0, 0.25f, 0.5f, 0.5f},
        {0, 0.75f, 0.5f, 0.0f}, {0, 3.0f, 0.0f, 1.0f},  {1, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Player_Direction d;
        d.applied = c.applied;
        d.timer = c.timer;
        EXPECT_FLOAT_EQ(Player_Ramp(d, c.inertia), c.ramp)
            << "applied " << int(c.applied) << " timer " << c.timer << " inertia " << c.inertia;
    }
}

TEST_F(Player_Test, AScriptedWalkRunJumpCrouchAndMouseLookFollowTheGolden) {
    Make_Player();
    ASSERT_TRUE(player->Type_Bits() & CLASS_PLAYER);
    ASSERT_EQ(CHand::Local(), player);
    // What each frame of the script does before the input manager reads it.
    std::map<int, std::function<void()>> script = {
        {5, [] { sys::Script_Key(HID_UP, true); }},
        {35, [] { sys::Script_Key(HID_LSHIFT, true); }},
        {60, [] { sys::Script_Key(HID_LSHIFT, false); }},
        {70, [] { sys::Script_Key(HID_UP, false); }},
        {80, [] { sys::Script_Mouse_Motion(200, 0); }},
        {81, [] { sys::Script_Mouse_Motion(200, -100); }},
        {90, [] { sys::Script_Key(HID_LEFT, true); }},
        {110, [] { sys::Script_Key(HID_LEFT, false); }},
        {120, [] { sys::Script_Key(HID_HOME, true); }},
        {121, [] { sys::Script_Key(HID_HOME, false); }},
        {160, [] { sys::Script_Key(HID_END, true); }},
        {161, [] { sys::Script_Key(HID_END, false); }},
        {175, [] { sys::Script_Key(HID_DOWN, true); }},
        {190, [] { sys::Script_Key(HID_DOWN, false); }},
        {200, [] { sys::Script_Key(HID_END, true); }},
        {201, [] { sys::Script_Key(HID_END, false); }},
    };
    std::string trace;
    float top = 0, walk_top_speed = 0, run_top_speed = 0;
    Vector3D last = player->fields.position;
    bool landed_after_jump = false;
    const CBodyDesc* body = player->Model() ? player->Model()->GetBodyDesc() : nullptr;
    ASSERT_NE(body, nullptr);
    const int32_t hit_points = body->current_hit_points;
    for (int frame = 0; frame < 230; ++frame) {
        if (auto it = script.find(frame); it != script.end())
            it->second();
        Frame();
        const Vector3D now = player->fields.position;
        const float speed = (now - last).Length() / DT;
        last = now;
        if (frame > 5 && frame < 35)
            walk_top_speed = std::max(walk_top_speed, speed);
        if (frame > 35 && frame < 60)
            run_top_speed = std::max(run_top_speed, speed);
        if (frame >= 120 && frame < 160)
            top = std::max(top, now.z);
        if (frame > 125 && frame < 160 && player->on_floor)
            landed_after_jump = true;
        if (frame == 180) {
            EXPECT_TRUE(player->crouched);
            EXPECT_NEAR(player->eye_height, player->crouch_eye, 1e-4f);
        }
        trace += Line(frame);
    }
    const GameSettings& s = Settings();
    // The ramps reach the walking speed, the run bonus its multiple (no mass carried: 4 x).
    EXPECT_NEAR(walk_top_speed, s.HandGoSpeed, 0.05f);
    EXPECT_NEAR(run_top_speed, s.HandGoSpeed * s.HandRunMultiplier, 0.2f);
    // The jump rose and came down onto the floor.
    EXPECT_GT(top, 0.85f + 0.5f);
    EXPECT_TRUE(landed_after_jump);
    EXPECT_EQ(body->current_hit_points, hit_points) << "a jump from level ground does not hurt";
    // The mouse turned the body to the right and raised the look.
    EXPECT_LT(Yaw(player->fields.orientation), -0.1f);
    EXPECT_NE(player->look_pitch, 0.0f);
    EXPECT_FALSE(player->crouched);
    // The view is the player's eye.
    EXPECT_EQ(Render_Camera_Position, player->Eye_Point());
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "player_moves.txt"), trace);
}

TEST_F(Player_Test, TurningWhileTheStrafeModifierIsHeldLeavesNoFlagBehind) {
    Make_Player();
    const auto action = [&](uint32_t id, bool press) {
        uint8_t payload[16];
        const Message_Arg args[] = {Message_Arg(id | (press ? 0u : INPUT_RELEASE_BIT)),
                                    Message_Arg(1.0f)};
        ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
        player->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, player->Id(), payload);
    };
    action(input_action::TURN_LEFT, true);
    EXPECT_TRUE(player->turn_left);
    action(input_action::STRAFE, true);
    EXPECT_FALSE(player->turn_left);
    EXPECT_TRUE(player->modifier_strafe_left);
    action(input_action::TURN_LEFT, false);
    action(input_action::STRAFE, false);
    EXPECT_FALSE(player->turn_left);
    EXPECT_FALSE(player->turn_right);
    EXPECT_FALSE(player->modifier_strafe_left);
    EXPECT_FALSE(player->modifier_strafe_right);
}

TEST_F(Player_Test, AJoystickPushedForwardWalksThePlayerAlongItsFacing) {
    Make_Player();
    ASSERT_EQ(input->Joystick_Count(), 1);
    const Vector3D start = player->fields.position;
    sys::Script_Joystick_Axis(joystick, 1, -32768); // the stick pushed away from the user
    for (int i = 0; i < 30; ++i)
        Frame();
    sys::Script_Joystick_Axis(joystick, 1, 0);
    for (int i = 0; i < 5; ++i)
        Frame();
    const Vector3D moved = player->fields.position - start;
    // The player faces +x: it went forward, not sideways, and stayed on the floor.
    EXPECT_GT(moved.x, 0.5f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-3f);
    EXPECT_TRUE(player->on_floor);
}

TEST_F(Player_Test, AHardLandingHurtsAndASoftOneDoesNot) {
    struct Case {
        float drop; // height of the feet above the floor at the start
        bool hurt, dead;
    };
    // With the default settings: a drop of 0.3 m or 1 m lands slower than a jump from level
    // ground (HandJumpSpeed 5 m/s) and does not hurt; 3 m and 5 m do, and 5 m kills the
    // fixture's body of 100 hit points.
    for (const Case c : {Case{0.3f, false, false}, Case{1.0f, false, false},
                         Case{3.0f, true, false}, Case{5.0f, true, true}}) {
        Make_Player(Vector3D(5, 10, 0.85f + c.drop));
        CBodyDesc* root = player->Model() ? player->Model()->GetBodyDesc() : nullptr;
        ASSERT_NE(root, nullptr);
        const int32_t before = root->current_hit_points;
        for (int i = 0; i < 60; ++i)
            Frame();
        EXPECT_TRUE(player->on_floor) << c.drop;
        EXPECT_EQ(root->current_hit_points < before, c.hurt) << c.drop;
        EXPECT_EQ((player->state & HUMAN_DEAD) != 0, c.dead) << c.drop;
        if (!c.dead) {
            EXPECT_NEAR(player->fields.position.z, 0.85f, 0.02f) << c.drop;
        } else {
            // The body lies on the floor, its model's bottom on it, and stays there.
            const float lying = player->fields.position.z;
            EXPECT_LT(lying, 0.85f - 0.5f);
            EXPECT_GT(lying, -0.5f);
            for (int i = 0; i < 60; ++i)
                Frame();
            EXPECT_NEAR(player->fields.position.z, lying, 0.02f);
        }
        delete player;
        player = nullptr;
    }
}

} // namespace
