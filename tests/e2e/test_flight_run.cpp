// End to end: the executable's own run (Run_Program, the body of main) in-process on the demo
// folder that make_demo builds, its settings file chosen and read as the executable does, with
// three lines appended (a small window, a quick console). Keys pushed onto SDL's event queue,
// the path a real key takes through the window layer and the input manager, fly the free
// camera: the console opens, "camerafree" and Enter make the camera, the console closes, the
// screenshot key takes a picture, numpad 7 moves the camera three steps along its view, the
// screenshot key takes another picture and F10 closes the window, so the program ends through
// its destroy phase. The camera must have moved by the three steps, the two pictures in the
// device's screenshot folder must differ and the run must end with exit code 0.
//
// The executable itself is not started as a child process: with the offscreen video driver its
// window never gets the keyboard focus and no key can reach it from outside, so the test runs
// the same code in its own process and stands in for the focus (sys::Script_Focus).
#include "Main/main_window.h"
#include "run_steps.h"

#include "camera/camera_free.h"
#include "console/console.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "render/d3d_render_device.h"
#include "support/test_support.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 1500; // the script gives up (and quits) after so many frames
constexpr int MOVE_PRESSES = 3;

struct Flight_Result {
    bool camera_made = false;
    bool first_shot = false;
    bool second_shot = false;
    Vector3D start, end;
    int frames = 0;
};
Flight_Result Result;

// One step per frame: open the console once it has closed after "GO!", type the command one
// key a frame, close the console once the camera exists, note its position and press the
// screenshot key; once the picture is written press numpad 7, let the camera step, note the
// position, press the screenshot key, and once that picture is written press F10.
class Flight_Script : public ExecuteObject {
  public:
    Flight_Script() : ExecuteObject(10, "flight script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CameraFree* camera = test::Free_Camera();
        switch (step) {
        case 0:
            if (typist.Step(*console) && camera) {
                Result.start = camera->position;
                shots.Take();
                step = 1;
            }
            Result.camera_made = typist.Camera_Made();
            break;
        case 1:
            if (shots.Written()) {
                Result.first_shot = true;
                step = 2;
            }
            break;
        case 2:
            if (presses < MOVE_PRESSES) {
                Press_Key(test::SCANCODE_KP_7);
                ++presses;
            } else if (++waited > 3 && camera) {
                Result.end = camera->position;
                shots.Take();
                step = 3;
            }
            break;
        case 3:
            Result.second_shot = shots.Close_Once_Written();
            break;
        default:
            break;
        }
    }

  private:
    test::Free_Camera_Typist typist;
    test::Screenshots shots;
    int step = 0, presses = 0, waited = 0;
};

TEST(FlightRun, TheFreeCameraFliesUnderKeysAndTheScreenshotKeyTakesTwoDifferentPictures) {
    test::Demo_Run run;
    if (HasFatalFailure())
        return;
    Result = Flight_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Flight_Script>);
    ASSERT_TRUE(Result.camera_made) << "frames: " << Result.frames << "\n" << log;
    ASSERT_TRUE(Result.first_shot) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.second_shot) << "frames: " << Result.frames;
    // F10 ended the run, not the frame limit.
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(Main_Window, nullptr);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    test::Expect_Flown_Forward(Result.start, Result.end, MOVE_PRESSES, Settings());

    test::Expect_Screenshots_Differ(run.root, WIDTH, HEIGHT, 10);
}

} // namespace
