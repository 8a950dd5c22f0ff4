// End to end: the executable's own run (Run_Program) in-process on the demo folder with sound
// on, on the dummy audio driver. Once the console has closed after "GO!" the script stands the
// player still for a while, then holds the forward key (UP) for 2 s of game time: the steps
// of the player's walk, queued by its ACTIONS script, must make voices on the game's sound
// device through the game's sound adapter, and at the end every sound hook must be given back.
#include "Main/main_window.h"
#include "game/game_sounds.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/actions.h"
#include "model/model_services.h"
#include "people/npc.h"
#include "people/player.h"
#include "platform/sound_device.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 20000; // the script gives up (and quits) after so many frames
constexpr int SCANCODE_UP = 82;
constexpr int STILL_FRAMES = 30;     // frames the player stands before walking
constexpr float WALK_SECONDS = 2.0f; // game time with the forward key held

struct Sounds_Result {
    bool player = false;
    bool adapter = false;
    bool step_sound_loaded = false;
    int voices_before_walk = -1;
    int voices_standing = -1; // made while the player stood still
    int voices_walking = -1;  // made while the forward key was held
    int frames = 0;
};
Sounds_Result Result;

int Voices_Made() {
    Game_Sounds* sounds = Active_Game_Sounds();
    return sounds ? sounds->Voices_Made() : -1;
}

class Sounds_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Sounds_Script() : ExecuteObject(50, "sounds script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CHand* player = CHand::Local();
        Result.player = player != nullptr;
        Result.adapter = Active_Game_Sounds() != nullptr;
        if (!player)
            return;
        test::Still_The_People();
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                if (!Result.adapter) { // no sound: nothing to wait for
                    Quit_Requested = true;
                    return;
                }
                Result.voices_before_walk = Voices_Made();
                step = 1;
            }
            break;
        case 1:
            if (++still == STILL_FRAMES) {
                Result.voices_standing = Voices_Made() - Result.voices_before_walk;
                start = Voices_Made();
                sys::Script_Push_SDL_Key(SCANCODE_UP, true);
                step = 2;
            }
            break;
        case 2:
            walk_time += dt;
            if (walk_time >= WALK_SECONDS) {
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                Result.voices_walking = Voices_Made() - start;
                Result.step_sound_loaded =
                    g_Sound_Device && g_Sound_Device->Find_Sound("step.wav") != nullptr;
                test::Press_Key(test::SCANCODE_F10);
                step = 3;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, settled = 0, still = 0, start = 0;
    float walk_time = 0;
};

TEST(SoundsRun, ThePlayersStepsMakeVoicesOnTheGamesSoundDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 0); // headless unless the run chose a driver
    // Sound on; frames of a steady length, so the walk's game time passes within the limit.
    // The city unpeopled: the cars and people of the life zone make sounds of their own.
    test::Demo_Run run("Sound = 1\nFPSLimit = 60\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Sounds_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Sounds_Script>);
    ASSERT_TRUE(Result.player) << log;
    if (!Result.adapter && log.find("No sound output device") != std::string::npos)
        GTEST_SKIP() << "no audio device";
    ASSERT_TRUE(Result.adapter) << log;
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // A step every half second of the walk; none while standing.
    EXPECT_TRUE(Result.step_sound_loaded);
    EXPECT_EQ(Result.voices_standing, 0);
    EXPECT_GE(Result.voices_walking, 2) << log;
    // The game's shutdown gave every hook back before its device went.
    EXPECT_EQ(Active_Game_Sounds(), nullptr);
    EXPECT_EQ(Get_Action_Sound_Device(), nullptr);
    EXPECT_EQ(Get_Model_Sound_Creator(), nullptr);
    EXPECT_EQ(g_Sound_Device, nullptr);
}

} // namespace
