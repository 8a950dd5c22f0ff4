// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. The game object makes the player at the start point; once the console has
// closed after "GO!" the script takes a screenshot, then holds the forward key (UP) and moves
// the mouse to the right through SDL's own event queue, the path real input takes through the
// window layer and the input manager, releases the key after 1.5 s of game time, takes a second
// screenshot and closes the window with F10. The player must have walked forward, turned to the
// right with the mouse, be the view of the frame, and the two pictures must differ. All the
// while its feet stand on the street: a cast straight down from the body finds the floor where
// the feet are.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "render/d3d_render_device.h"
#include "render/scene_view.h"
#include "space/segment_cast.h"
#include "support/test_support.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    // The feet against the floor under them, over the frames from the first picture to the
    // second: the largest distance, and the frames without a floor found below.
    int floor_frames = 0, floor_missing = 0;
    float floor_gap = 0;
};
Player_Result Result;

float Yaw(const Matrix3D& m) {
    return std::atan2(m.m[1][0], m.m[0][0]);
}

// The reach of the floor probe below the feet.
constexpr float FLOOR_PROBE_DEPTH = 3.0f;

// The height of the feet above the floor under the player (world polygons only), from a cast
// straight down from the centre of the body; false when no floor lies within the probe.
bool Feet_Above_Floor(CHand& player, float& gap) {
    const Vector3D from = player.fields.position;
    const float feet = from.z + player.foot_height;
    const Vector3D to(from.x, from.y, feet - FLOOR_PROBE_DEPTH);
    const CastResult* hit = WorldCollision::Cast_Segment(&player, nullptr, from, to, CAST_POLYGONS);
    if (!hit || !(hit->fraction <= 1.0f))
        return false;
    gap = feet - (from.z + (to.z - from.z) * hit->fraction);
    return true;
}

void Probe_Floor(CHand& player) {
    ++Result.floor_frames;
    float gap = 0;
    if (!Feet_Above_Floor(player, gap))
        ++Result.floor_missing;
    else
        Result.floor_gap = std::max(Result.floor_gap, std::fabs(gap));
}

class Player_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Player_Script() : ExecuteObject(50, "player script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CHand* player = test::Script_Player(Result.player);
        if (!player)
            return;
        if (step >= 1 && step <= 3)
            Probe_Floor(*player);
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                Result.start = player->fields.position;
                Result.start_yaw = Yaw(player->fields.orientation);
                shots.Take();
                step = 1;
            }
            break;
        case 1:
            if (shots.Written()) {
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
                shots.Take();
                step = 4;
            }
            break;
        case 4:
            Result.second_shot = shots.Close_Once_Written();
            break;
        default:
            break;
        }
    }

  private:
    test::Screenshots shots;
    int step = 0, settled = 0, walked = 0, waited = 0;
    float walk_time = 0;
};

TEST(PlayerRun, TheKeyboardWalksThePlayerTheMouseTurnsItAndTheViewFollows) {
    // Frames of a steady length, so the walk's game time passes within the frame limit.
    // The living city's passers-by and the story's opening stay out: a passer-by bumping the
    // player moves it after the walk, away from the eye point the view took.
    test::Demo_Run run("FPSLimit = 60\nUseHumans = 0\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Player_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Player_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.first_shot) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.second_shot) << "frames: " << Result.frames;
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // Standing at the start point of the settings, on the street.
    const GameSettings& s = Settings();
    EXPECT_NEAR(Result.start.x, s.PlayerX, 1e-3f);
    EXPECT_NEAR(Result.start.y, s.PlayerY, 1e-3f);
    // Its feet on the street from the start and while it walks.
    EXPECT_NEAR(Result.start.z, s.PlayerZ, 0.02f);
    // (Probed in every frame from the first picture on: the walk and the 20 frames after it.)
    EXPECT_GT(Result.floor_frames, 20);
    EXPECT_EQ(Result.floor_missing, 0) << "of " << Result.floor_frames << " frames";
    EXPECT_LT(Result.floor_gap, 0.03f);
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

    test::Expect_Screenshots_Differ(run.root, WIDTH, HEIGHT, 20);
}

} // namespace
