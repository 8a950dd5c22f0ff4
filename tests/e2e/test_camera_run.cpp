// End to end: the executable's own body, headless and in-process, on the demo folder that
// make_demo builds. The game object's creation steps make the one game camera ("Camera",
// priority 100) and leave it inactive until a car or the robot walker is taken: for a hundred
// frames it must exist, stay inactive without a target, and publish no view: the view of the
// frame is the player's own, its eye above the player start.
#include "Main/main_window.h"

#include "camera/camera.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "render/scene_view.h"
#include "run_steps.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int FRAMES = 100;

struct Script_Result {
    int frames = 0;
    int frames_with_camera = 0;
    int frames_active = 0;
    int frames_with_target = 0;
    int32_t priority = 0;
    Vector3D view;
    Vector3D eye{0, 0, -1000};
};
Script_Result Result;

class Camera_Watch : public ExecuteObject {
  public:
    // After the camera (priority 100) in every frame.
    Camera_Watch() : ExecuteObject(200, "camera watch") {}
    void Execute(float) override {
        ++Result.frames;
        Base_server* kernel = Current_Kernel();
        if (auto* camera = kernel
                               ? dynamic_cast<CCamera*>(kernel->Find_Execute_By_Name(CAMERA_NAME))
                               : nullptr) {
            ++Result.frames_with_camera;
            Result.frames_active += camera->active != 0;
            Result.frames_with_target += camera->Target() != nullptr;
            Result.priority = camera->Priority();
        }
        Result.view = Render_Camera_Position;
        if (CHand* player = CHand::Local())
            Result.eye = player->Eye_Point();
        if (Result.frames >= FRAMES)
            Quit_Requested = true;
    }
};

TEST(CameraRun, TheStartUpCameraExistsInactiveAndPublishesNoView) {
    // Without the living city's passers-by: one bumping the player moves the eye away from
    // the start point that the view is compared with.
    test::Demo_Run run("UseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Script_Result();
    const std::string& log = run.Play(320, 240, test::Build_Script<Camera_Watch>);
    const GameSettings& s = Settings();
    ASSERT_EQ(Result.frames, FRAMES) << log;
    EXPECT_EQ(Result.frames_with_camera, FRAMES);
    EXPECT_EQ(Result.frames_active, 0);
    EXPECT_EQ(Result.frames_with_target, 0);
    EXPECT_EQ(Result.priority, CAMERA_PRIORITY);
    EXPECT_NEAR(Result.view.x, s.PlayerX, 1e-4f);
    EXPECT_NEAR(Result.view.y, s.PlayerY, 1e-4f);
    EXPECT_EQ(Result.view, Result.eye);
}

} // namespace
