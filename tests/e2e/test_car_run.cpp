// End to end: the executable's own run (Run_Program) in-process on the demo folder. Once the
// console has closed after "GO!", the script puts the player beside the left door of the
// first car parked in the street, facing it, and through SDL's own event queue presses the use
// key (Enter), holds the forward key (UP) for 3 s of game time (pressing the camera key C
// half-way), holds the handbrake (SPACE) until the car stands, presses QUIT_FROM_CAR (Q) and
// closes the window with F10. The player must have sat in the car as its driver, the car must
// have moved forward, and the player must be on foot beside it again. The game camera follows
// the car from the moment the player takes the wheel: active, targeting the car and publishing
// the view of every frame from behind it, in the next mode after C; once the player is out the
// camera is inactive and the view is the player's own again.
#include "Main/main_window.h"
#include "run_steps.h"

#include "camera/camera.h"
#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "render/scene_view.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 20000;
constexpr int SCANCODE_UP = 82, SCANCODE_SPACE = 44, SCANCODE_Q = 20, SCANCODE_C = 6;
constexpr float DRIVE_SECONDS = 3.0f;
constexpr float BRAKE_SECONDS = 4.0f;
// The demo's first parked car.
const Vector3D PARKED_CAR(-40, -11.5f, 0);

struct Car_Result {
    bool car_found = false, seated = false, drove = false, on_foot_again = false;
    Vector3D car_start, car_end, player_end;
    float top_speed = 0, end_speed = 0;
    int frames = 0;
    // The game camera while the car drives: frames it followed the car (active, the car its
    // target, the view behind the car within reach), of all driven frames; its sub-mode at the
    // end of the drive; and after the exit whether it was let go, with the view the player's.
    int driven_frames = 0, followed_frames = 0;
    int sub_mode_after_c = -1;
    bool camera_let_go = false, own_view_again = false;
};
Car_Result Result;

class Car_Script : public ExecuteObject {
  public:
    Car_Script() : ExecuteObject(50, "car script") {}
    // Whether the game camera follows the car in this frame: it targets the car and the view
    // published last stands behind the car (against its heading) within the modes' reach.
    static bool Camera_Follows(const CarEntity& car) {
        Base_server* kernel = Current_Kernel();
        auto* camera =
            kernel ? dynamic_cast<CCamera*>(kernel->Find_Execute_By_Name(CAMERA_NAME)) : nullptr;
        if (!camera || !camera->active || camera->Target() != &car)
            return false;
        const Vector3D off = Render_Camera_Position - car.fields.position;
        const float d = std::sqrt(off.x * off.x + off.y * off.y);
        return d < 30.0f && off.Dot(car.fields.orientation.Column(0)) < 0.5f;
    }
    static CCamera* Camera() {
        Base_server* kernel = Current_Kernel();
        return kernel ? dynamic_cast<CCamera*>(kernel->Find_Execute_By_Name(CAMERA_NAME)) : nullptr;
    }
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10)
                step = 1;
            break;
        case 1:
            switch (test::Board_To_Drive(boarding, *player, Result.car_found, Result.seated)) {
            case test::Car_Boarding::SEATED:
                car = boarding.car;
                Result.car_start = car->fields.position;
                time = 0;
                step = 3;
                break;
            case test::Car_Boarding::FAILED:
                step = 9;
                break;
            default:
                break;
            }
            break;
        case 3:
            time += dt;
            Result.top_speed = std::max(Result.top_speed, car->fields.velocity.Length());
            // The view of this frame is published by the camera later in the frame: the
            // frame before's is measured, from the second driven frame on.
            if (time > dt * 1.5f) {
                ++Result.driven_frames;
                Result.followed_frames += Camera_Follows(*car);
            }
            if (!pressed_c && time >= DRIVE_SECONDS / 2) {
                Press_Key(SCANCODE_C);
                pressed_c = true;
            }
            if (time >= DRIVE_SECONDS) {
                if (CCamera* camera = Camera())
                    Result.sub_mode_after_c = camera->sub_mode;
                sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                sys::Script_Push_SDL_Key(SCANCODE_SPACE, true);
                time = 0;
                step = 4;
            }
            break;
        case 4:
            time += dt;
            if (time >= BRAKE_SECONDS) {
                Result.end_speed = car->fields.velocity.Length();
                Result.car_end = car->fields.position;
                sys::Script_Push_SDL_Key(SCANCODE_SPACE, false);
                Press_Key(SCANCODE_Q);
                waited = 0;
                step = 5;
            }
            break;
        case 5:
            if (!player->Parent() && player->on_foot) {
                Result.on_foot_again = true;
                Result.player_end = player->fields.position;
                CCamera* camera = Camera();
                Result.camera_let_go = camera && !camera->active;
                waited = 0;
                step = 6;
            } else if (++waited > 300) {
                Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        case 6:
            // A few frames on foot: the view is the player's eye again.
            if (++waited > 5) {
                Result.own_view_again =
                    (Render_Camera_Position - player->Eye_Point()).Length() < 0.5f;
                Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        default:
            break;
        }
    }

  private:
    bool pressed_c = false;
    int step = 0, waited = 0;
    float time = 0;
    CarEntity* car = nullptr;
    test::Car_Boarding boarding{PARKED_CAR};
};

TEST(CarRun, ThePlayerGetsIntoAParkedCarDrivesItBrakesAndGetsOutOnFoot) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Car_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Car_Script>);
    ASSERT_TRUE(Result.car_found) << log;
    ASSERT_TRUE(Result.seated) << "frames: " << Result.frames;
    EXPECT_TRUE(Result.on_foot_again);
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // The car went forward (+x, its heading) and stood again.
    const Vector3D moved = Result.car_end - Result.car_start;
    EXPECT_GT(moved.x, 1.0f);
    EXPECT_LT(std::fabs(moved.y), 0.5f * moved.x);
    EXPECT_GT(Result.top_speed, 0.5f);
    EXPECT_LT(Result.end_speed, 0.5f);
    // The player stands beside the car, not in it.
    const Vector3D off = Result.player_end - Result.car_end;
    EXPECT_GT(std::sqrt(off.x * off.x + off.y * off.y), 2.0f);
    // The game camera followed the car the whole drive, in its next mode after C, and let it
    // go with the player out.
    EXPECT_GT(Result.driven_frames, 60);
    EXPECT_EQ(Result.followed_frames, Result.driven_frames);
    EXPECT_GT(Result.sub_mode_after_c, 0);
    EXPECT_TRUE(Result.camera_let_go);
    EXPECT_TRUE(Result.own_view_again);
}

} // namespace
