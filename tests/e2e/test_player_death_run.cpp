// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds, with resurrection on. Once the console has closed after "GO!" the script
// takes a screenshot, hands the player a lethal hit from straight ahead (as a weapon's shot
// would), waits, takes a second screenshot of the death view, then presses the use key (ENTER)
// through SDL's own event queue. A new player must stand alive at the start point under the
// keyboard: holding the forward key walks it. F10 closes the window.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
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

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 20000;
constexpr int SCANCODE_UP = 82;
constexpr int DEAD_FRAMES = 30;
constexpr float WALK_SECONDS = 1.0f;

struct Death_Result {
    bool player = false, dead = false, dead_view = false, respawned = false, alive_again = false;
    bool first_shot = false, second_shot = false;
    std::string death_actions;
    uint32_t first_id = 0, second_id = 0;
    Vector3D respawn_at, walked_to;
    int frames = 0;
};
Death_Result Result;

class Death_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Death_Script() : ExecuteObject(50, "death script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CHand* player = CHand::Local();
        Result.player = Result.player || player != nullptr;
        if (!player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                shots.Take();
                step = 1;
            }
            break;
        case 1:
            if (shots.Written()) {
                Result.first_shot = true;
                Result.first_id = player->Id();
                const Vector3D hit = player->fields.orientation.Column(0) * -1.0f;
                player->Damage(100000, &hit, nullptr, nullptr, nullptr, false, 0);
                Result.dead = (player->state & HUMAN_DEAD) != 0;
                if (player->Actions())
                    Result.death_actions = player->Actions()->GetRunningActionNames();
                waited = 0;
                step = 2;
            }
            break;
        case 2:
            if (++waited > DEAD_FRAMES) {
                // The view stands beside the body, below its centre, not at its eyes.
                Result.dead_view = (player->state & HUMAN_DEAD) &&
                                   (Render_Camera_Position - player->Eye_Point()).Length() > 0.2f;
                shots.Take();
                step = 3;
            }
            break;
        case 3:
            if (shots.Written()) {
                Result.second_shot = true;
                Press_Key(test::SCANCODE_RETURN); // the use key
                waited = 0;
                step = 4;
            }
            break;
        case 4:
            if (player->Id() != Result.first_id && ++waited > 10) {
                Result.respawned = true;
                Result.second_id = player->Id();
                Result.alive_again = !(player->state & HUMAN_DEAD);
                Result.respawn_at = player->fields.position;
                sys::Script_Push_SDL_Key(SCANCODE_UP, true);
                walk_time = 0;
                step = 5;
            }
            break;
        case 5:
            walk_time += dt;
            if (walk_time >= WALK_SECONDS) {
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                Result.walked_to = player->fields.position;
                Press_Key(test::SCANCODE_F10);
                step = 6;
            }
            break;
        default:
            break;
        }
    }

  private:
    test::Screenshots shots;
    int step = 0, waited = 0;
    float walk_time = 0;
};

TEST(PlayerDeathRun, AKilledPlayerSeesItsBodyAndTheUseKeyBringsANewPlayerThatWalks) {
    test::Demo_Run run("FPSLimit = 60\nNoResurrect = 0\n");
    if (HasFatalFailure())
        return;
    Result = Death_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Death_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.first_shot) << "frames: " << Result.frames;
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    EXPECT_TRUE(Result.dead);
    EXPECT_NE(Result.death_actions.find("death_run_backward"), std::string::npos)
        << Result.death_actions;
    EXPECT_TRUE(Result.dead_view);
    ASSERT_TRUE(Result.second_shot) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.respawned) << "frames: " << Result.frames;
    EXPECT_NE(Result.second_id, Result.first_id);
    EXPECT_TRUE(Result.alive_again);
    const GameSettings& s = Settings();
    EXPECT_NEAR(Result.respawn_at.x, s.PlayerX, 1e-3f);
    EXPECT_NEAR(Result.respawn_at.y, s.PlayerY, 1e-3f);
    const Vector3D moved = Result.walked_to - Result.respawn_at;
    EXPECT_GT(std::sqrt(moved.x * moved.x + moved.y * moved.y), 0.5f);

    test::Expect_Screenshots_Differ(run.root, WIDTH, HEIGHT, 20);
}

} // namespace
