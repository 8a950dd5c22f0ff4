// End to end: the game with all its wiring in the main window, headless, on the demo folder
// that make_demo builds (its settings file read as the game reads it). Keys pushed onto SDL's
// event queue open the console, type "camerafree" and Enter, close the console and press
// numpad 7 three times; the free camera must have been made by the command and the view it
// publishes must have moved 2 units along its view (+x from the player start) per press.
#include "Main/engine_services.h"
#include "Main/main_window.h"

#include "camera/camera_free.h"
#include "console/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "render/scene_view.h"
#include "run_steps.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test::Press_Key;
using test::SCANCODE_KP_7;

constexpr int FRAME_LIMIT = 900; // the script gives up (and fails) after so many frames
constexpr int MOVE_PRESSES = 3;

struct Script_Result {
    bool camera_made = false;
    bool console_closed = false;
    Vector3D start, end;
    int frames = 0;
};
Script_Result Result;

// One step per frame: wait for the console to close after "GO!", open it, type the command one
// key a frame, wait for the camera, close the console, note the published position, press
// numpad 7, let the camera step, note the position again, quit.
class Camera_Script : public ExecuteObject {
  public:
    Camera_Script() : ExecuteObject(10, "camera script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        switch (step) {
        case 0: // the camera has stepped meanwhile: its view is published
            if (typist.Step(*console)) {
                Result.console_closed = true;
                Result.start = Render_Camera_Position;
                step = 1;
            }
            Result.camera_made = typist.Camera_Made();
            break;
        case 1:
            if (presses < MOVE_PRESSES) {
                Press_Key(SCANCODE_KP_7);
                ++presses;
            } else if (++waited > 3) {
                Result.end = Render_Camera_Position;
                Quit_Requested = true;
            }
            break;
        default:
            break;
        }
    }

  private:
    test::Free_Camera_Typist typist;
    int step = 0, presses = 0, waited = 0;
};

TEST(FreeCameraRun, TheConsoleCommandMakesTheCameraAndKeypadKeysMoveTheView) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    GameSettings& s = Settings();
    s.Read_Settings("zentrapo.ini");
    s.ScreenWidth = 320;
    s.ScreenHeight = 240;
    s.ConsoleOpenTime = 0.1f;
    s.InitialMenu = 0; // the run starts in the city
    ASSERT_EQ(s.InitialConsole, 1);
    Install_Engine_Services();
    sys::Script_Focus(true);
    Result = Script_Result();
    const std::string failure =
        test::Play_In_Main_Window("free camera run", 320, 240, test::Build_Script<Camera_Script>);

    const std::string log = root.Read_File("engine.log");
    ASSERT_EQ(failure, "") << log;
    ASSERT_TRUE(Result.camera_made) << "frames: " << Result.frames << "\n" << log;
    ASSERT_TRUE(Result.console_closed) << "frames: " << Result.frames;
    test::Expect_Flown_Forward(Result.start, Result.end, MOVE_PRESSES, s);
}

} // namespace
