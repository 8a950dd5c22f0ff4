// End to end: the game played by night (the executable's own run, in-process, on the demo folder
// that make_demo builds, the clock at 23:00 and standing still). Once the console has closed
// the player walks east along the avenue for 1.5 s of game time with the forward key held through
// SDL's own event queue, then a screenshot is taken looking north at the facades across the
// avenue. By then the world storage has made the lit windows of the loaded cells (the window
// manager holds them, some lit), the street lamps shine (the world's lights), the player has
// walked on the street, and the picture is a night's: dark on the whole, with the warm light of
// the windows in it.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "world/geometry_storage.h"
#include "world/window_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 5000;
constexpr int SCANCODE_UP = 82;
constexpr float WALK_SECONDS = 1.5f;

struct Night_Result {
    bool player = false, night = false, shot = false;
    Vector3D start, end;
    int windows = 0, lit_windows = 0;
    size_t lamps = 0;
    int frames = 0;
};
Night_Result Result;

class Night_Script : public ExecuteObject {
  public:
    Night_Script() : ExecuteObject(50, "night script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CHand* player = test::Script_Player(Result.player);
        if (!player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                Result.start = player->fields.position;
                sys::Script_Push_SDL_Key(SCANCODE_UP, true);
                step = 1;
            }
            break;
        case 1:
            walk_time += dt;
            if (walk_time >= WALK_SECONDS) {
                Result.end = player->fields.position;
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                // A quarter turn to the left: north, at the far side of the avenue.
                sys::Script_Push_SDL_Mouse_Motion(-1571, 0);
                step = 2;
            }
            break;
        case 2:
            if (++waited > 20) {
                Result.night = Settings().IsDay == 0;
                if (CWindowManager* windows = Window_Manager())
                    for (CWindowInstance* w : windows->Instances()) {
                        ++Result.windows;
                        Result.lit_windows += w->Strength() > 0;
                    }
                if (World_Geometry_Storage* storage = global_geometry_storage)
                    Result.lamps = storage->World_Lights().size();
                shots.Take();
                step = 3;
            }
            break;
        case 3:
            Result.shot = shots.Close_Once_Written();
            break;
        default:
            break;
        }
    }

  private:
    test::Screenshots shots;
    int step = 0, settled = 0, waited = 0;
    float walk_time = 0;
};

} // namespace

TEST(NightRun, ByNightTheWindowsAreLitTheLampsShineAndThePlayerWalks) {
    // On the avenue facing east, at night with the clock standing.
    test::Demo_Run run("StartTime = 23\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = 60\n"
                       "MouseSensitivity = 1\n");
    if (HasFatalFailure())
        return;
    Result = Night_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Night_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.shot) << "frames: " << Result.frames;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_TRUE(Result.night);
    // The lit windows of the loaded cells, half of them lit or more; the lamps and the moon.
    EXPECT_GT(Result.windows, 100);
    EXPECT_GE(2 * Result.lit_windows, Result.windows);
    EXPECT_GT(Result.lamps, 50u);
    // Walked east along the avenue (where the forward key was let go).
    EXPECT_GT(Result.end.x - Result.start.x, 1.0f);
    EXPECT_LT(std::fabs(Result.end.y - Result.start.y), 0.5f);
    // Dark on the whole, with some warm bright light (red over blue) of the windows.
    int width = 0, height = 0;
    const std::vector<uint32_t> picture =
        test::Read_Tga(run.Screens() + "/screen1.tga", width, height);
    ASSERT_EQ(width, WIDTH);
    ASSERT_EQ(height, HEIGHT);
    double sum = 0;
    int warm = 0;
    for (uint32_t p : picture) {
        const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        sum += (r + g + b) / 3.0;
        warm += r > 200 && g > 140 && b < r - 40;
    }
    EXPECT_LT(sum / double(picture.size()), 80.0);
    EXPECT_GT(warm, WIDTH * HEIGHT / 200);
}
