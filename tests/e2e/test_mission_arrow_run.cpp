// End to end: the executable's own run on the demo folder. Once the console has closed, the
// script stills the street and takes a screenshot without a HUD target, sets a target to the
// player's side, takes a screenshot with the 3D pointer shown, then clears the target and takes
// a third. The player's mission arrow must point at the target while it is set, and the pointer
// must be hidden before and after; the red arrow shows in the pointer's rectangle only in the
// second screenshot.
#include "Main/main_window.h"
#include "run_steps.h"
#include "screenshot_tga.h"

#include "console/console.h"
#include "hud/overhead.h"
#include "people/player.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 5000;

struct Arrow_Result {
    bool arrow = false, shown_with_target = false, hidden_without = true;
    float heading_error = 10; // radians
    int frames = 0;
};
Arrow_Result Result;

class Arrow_Script : public ExecuteObject {
  public:
    Arrow_Script() : ExecuteObject(50, "arrow script") {}
    static void Screenshot() { test::Request_Screenshot(); }
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        COverhead* hud = Overhead();
        if (!console || !player || !hud)
            return;
        ++waited;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && waited > 10) {
                test::Still_The_People();
                hud->ClearTarget();
                next(1);
            }
            break;
        case 1:
            if (waited > 5) {
                Result.hidden_without = !hud->pointer_shown;
                // The screenshot is taken as this frame is drawn: the target comes later.
                Screenshot();
                next(6);
            }
            break;
        case 6:
            if (waited > 2) {
                // 30 m to the player's left, on the ground.
                const Vector3D at = player->GetPosition() +
                                    player->fields.orientation.Column(1) * 30.0f -
                                    Vector3D(0, 0, 1);
                target = at;
                hud->SetTarget(at, 0);
                next(2);
            }
            break;
        case 2:
            if (waited > 5) {
                Result.shown_with_target = hud->pointer_shown;
                if (Model_Entity_class* arrow = player->Mission_Arrow()) {
                    Result.arrow = true;
                    const Vector3D d = target - player->GetPosition();
                    const Vector3D a = arrow->fields.orientation.Column(0);
                    Result.heading_error = std::fabs(
                        std::remainder(std::atan2(a.y, a.x) - std::atan2(d.y, d.x), 6.2831853f));
                }
                Screenshot();
                next(7);
            }
            break;
        case 7:
            if (waited > 2) {
                hud->ClearTarget();
                next(3);
            }
            break;
        case 3:
            if (waited > 5) {
                Result.hidden_without = Result.hidden_without && !hud->pointer_shown;
                Screenshot();
                next(4);
            }
            break;
        case 4:
            if (waited > 5) {
                test::Press_Key(test::SCANCODE_F10);
                next(5);
            }
            break;
        default:
            break;
        }
    }

  private:
    void next(int s) { step = s, waited = 0; }
    int step = 0, waited = 0;
    Vector3D target;
};

TEST(MissionArrowRun, PointsAtTheTargetOnlyWhileOneIsSet) {
    // Without the story, whose opening event would set a target of its own.
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Arrow_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Arrow_Script>);
    ASSERT_TRUE(Result.arrow) << log;
    EXPECT_TRUE(Result.shown_with_target);
    EXPECT_TRUE(Result.hidden_without);
    EXPECT_LT(Result.heading_error, 3.14159265f / 180.0f);
    // Three screenshots were asked for (the run drew every frame with the pointer's state).
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(run.Screens()))
        ++files;
    EXPECT_EQ(files, 3u);
    // The red arrow is drawn in the pointer's rectangle (SW/2 - 40, 10)-(SW/2 + 40, 90) only
    // while the target is set.
    int reds[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        test::Screenshot_Tga shot;
        ASSERT_TRUE(shot.Read(run.Screens() + "/screen" + std::to_string(i + 1) + ".tga")) << i;
        reds[i] = shot.Red_Pixels(WIDTH / 2 - 40, 10, WIDTH / 2 + 40, 90);
    }
    // (The developer line at the top crosses the rectangle in every screenshot.)
    EXPECT_GT(reds[1], reds[0] + 200) << reds[0] << " " << reds[1] << " " << reds[2];
    EXPECT_LT(reds[0], reds[1] / 4);
    EXPECT_LT(reds[2], reds[1] / 4);
}

} // namespace
