// End to end: single play without resurrection (the demo's setting) ends in the main menu's
// game over. The real game (Run_Program in-process on the demo folder) starts in the city; the
// player dies and lies dead; the next key press opens the main menu on its game over, which
// Escape does not leave (there is no game to go back to); the run then quits with exit code 0.
#include "Main/main_window.h"
#include "run_steps.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "ui/main_menu.h"

#include <gtest/gtest.h>

namespace {

constexpr int FRAME_LIMIT = 1500;
constexpr int SCANCODE_ESCAPE = 41;
constexpr int SCANCODE_SPACE = 44;

struct Run_Result {
    bool no_resurrection = false;
    bool died = false, lay_dead = false, menu_before_press = false;
    bool game_over_menu = false, menu_after_escape = false;
    int step = 0;
};
Run_Result Result;

class Death_Script : public ExecuteObject {
  public:
    Death_Script() : ExecuteObject(10, "game over script") {}
    void Execute(float) override {
        if (++frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        if (wait > 0) {
            --wait;
            return;
        }
        CHand* player = CHand::Local();
        switch (Result.step) {
        case 0: // in the city: the player dies
            if (player && frames > 10 && !Main_Menu()) {
                Result.no_resurrection = Settings().NoResurrect && !Settings().Multiplayer;
                player->Die(Vector3D(1, 0, 0), false, "die");
                Result.died = (player->state & HUMAN_DEAD) != 0;
                Next(30);
            }
            break;
        case 1: // lying dead, no menu yet; a key press
            Result.lay_dead = player && (player->state & HUMAN_DEAD);
            Result.menu_before_press = Main_Menu() != nullptr;
            test::Press_Key(SCANCODE_SPACE);
            Next(10);
            break;
        case 2:
            if (Main_Menu() && Menu_State().game_over) {
                Result.game_over_menu = true;
                test::Press_Key(SCANCODE_ESCAPE);
                Next(40);
            }
            break;
        case 3:
            Result.menu_after_escape = Main_Menu() != nullptr;
            Quit_Requested = true;
            Next(1000);
            break;
        default:
            break;
        }
    }

  private:
    void Next(int frames_) {
        ++Result.step;
        wait = frames_;
    }
    int frames = 0, wait = 0;
};

TEST(GameOverRun, ASinglePlayerDeathWithoutResurrectionEndsInTheMenusGameOver) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Run_Result();
    const std::string& log = run.Play(320, 240, test::Build_Script<Death_Script>);
    EXPECT_TRUE(Result.no_resurrection);
    ASSERT_TRUE(Result.died) << log;
    EXPECT_TRUE(Result.lay_dead);
    EXPECT_FALSE(Result.menu_before_press);
    EXPECT_TRUE(Result.game_over_menu) << "stopped at step " << Result.step;
    EXPECT_TRUE(Result.menu_after_escape);
}

} // namespace
