// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. The game object makes the player at the start point; once the console has
// closed after "GO!" the script takes a screenshot, then holds the forward key (UP) and moves
// the mouse to the right through SDL's own event queue, the path real input takes through the
// window layer and the input manager, releases the key after 1.5 s of game time, takes a second
// screenshot and closes the window with F10. The player must have walked forward, turned to the
// right with the mouse, be the view of the frame, and the two pictures must differ.
#include "Main/main_window.h"
#include "main_window_run.h"

#include "console/console.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "render/d3d_render_device.h"
#include "render/scene_view.h"
#include "support/test_support.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 20000; // the script gives up (and quits) after so many frames
constexpr int SCANCODE_UP = 82;
constexpr float WALK_SECONDS = 1.5f; // game time with the forward key held
constexpr int TURN_FRAMES = 10;      // frames with a mouse motion to the right
constexpr int MOUSE_STEP = 20;       // pixels per frame

struct Player_Result {
    bool player = false;
    bool first_shot = false, second_shot = false;
    Vector3D start, end;
    float start_yaw = 0, end_yaw = 0;
    bool view_is_eye = false;
    int frames = 0;
};
Player_Result Result;
std::string Screens_Folder;

float Yaw(const Matrix3D& m) {
    return std::atan2(m.m[1][0], m.m[0][0]);
}

class Player_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Player_Script() : ExecuteObject(50, "player script") {}
    void Execute(float dt) override {
        ++Result.frames;
        CConsole* console = Console_Instance;
        CHand* player = CHand::Local();
        if (!console || Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        Result.player = player != nullptr;
        if (!player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                Result.start = player->fields.position;
                Result.start_yaw = Yaw(player->fields.orientation);
                Press_Key(test::SCANCODE_PRINTSCREEN);
                step = 1;
            }
            break;
        case 1:
            if (test::Screenshot_Count(Screens_Folder) == 1) {
                Result.first_shot = true;
                sys::Script_Push_SDL_Key(SCANCODE_UP, true);
                step = 2;
            }
            break;
        case 2:
            if (walked < TURN_FRAMES)
                sys::Script_Push_SDL_Mouse_Motion(MOUSE_STEP, 0);
            ++walked;
            walk_time += dt;
            if (walk_time >= WALK_SECONDS) {
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                step = 3;
            }
            break;
        case 3:
            if (++waited > 20) {
                Result.end = player->fields.position;
                Result.end_yaw = Yaw(player->fields.orientation);
                Result.view_is_eye = Render_Camera_Position == player->Eye_Point();
                Press_Key(test::SCANCODE_PRINTSCREEN);
                step = 4;
            }
            break;
        case 4:
            if (test::Screenshot_Count(Screens_Folder) == 2) {
                Result.second_shot = true;
                Press_Key(test::SCANCODE_F10);
                step = 5;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, settled = 0, walked = 0, waited = 0;
    float walk_time = 0;
};

void Build_Script(GameApplication&, bool) {
    new Player_Script;
}

TEST(PlayerRun, TheKeyboardWalksThePlayerTheMouseTurnsItAndTheViewFollows) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    Screens_Folder = root.Host(SCREENSHOT_FOLDER);
    // Frames of a steady length, so the walk's game time passes within the frame limit.
    std::ofstream(root.Host("zentrapo.ini"), std::ios::app) << "FPSLimit = 60\n";
    Result = Player_Result();
    std::string log;
    const int code = test::Run_Demo_Program(root, WIDTH, HEIGHT, Build_Script, log);
    EXPECT_EQ(code, 0) << log;
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.first_shot) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.second_shot) << "frames: " << Result.frames;
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // Standing at the start point of the settings, on the street.
    const GameSettings& s = Settings();
    EXPECT_NEAR(Result.start.x, s.PlayerX, 1e-3f);
    EXPECT_NEAR(Result.start.y, s.PlayerY, 1e-3f);
    // Walked more than a metre and turned to the right (the yaw falls).
    const Vector3D moved = Result.end - Result.start;
    EXPECT_GT(std::sqrt(moved.x * moved.x + moved.y * moved.y), 1.0f);
    float turn = Result.end_yaw - Result.start_yaw;
    if (turn > 3.14159265f)
        turn -= 6.2831853f;
    if (turn < -3.14159265f)
        turn += 6.2831853f;
    EXPECT_LT(turn, -0.05f);
    EXPECT_TRUE(Result.view_is_eye);

    test::Expect_Screenshots_Differ(root, WIDTH, HEIGHT, 20);
}

} // namespace
