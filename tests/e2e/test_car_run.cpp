// End to end: the executable's own run (Run_Program) in-process on the demo folder. Once the
// console has closed after "GO!", the script puts the player beside the left door of the
// first car parked in the street, facing it, and through SDL's own event queue presses the use
// key
// (Enter), holds the forward key (UP) for 3 s of game time, holds the handbrake (SPACE) until
// the car stands, presses QUIT_FROM_CAR (Q) and closes the window with F10. The player must
// have sat in the car as its driver, the car must have moved forward, and the player must be
// on foot beside it again.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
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
constexpr int SCANCODE_UP = 82, SCANCODE_SPACE = 44, SCANCODE_Q = 20;
constexpr float DRIVE_SECONDS = 3.0f;
constexpr float BRAKE_SECONDS = 4.0f;
// The demo's first parked car.
const Vector3D PARKED_CAR(-40, -11.5f, 0);

struct Car_Result {
    bool car_found = false, seated = false, drove = false, on_foot_again = false;
    Vector3D car_start, car_end, player_end;
    float top_speed = 0, end_speed = 0;
    int frames = 0;
};
Car_Result Result;

class Car_Script : public ExecuteObject {
  public:
    Car_Script() : ExecuteObject(50, "car script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                car = dynamic_cast<CarEntity*>(test::Placed_Entity_At(PARKED_CAR, 2.0f, 3.0f));
                Result.car_found = car != nullptr;
                if (!car) {
                    Press_Key(test::SCANCODE_F10);
                    step = 9;
                    break;
                }
                // Beside the left door, on the road.
                const Vector3D left = car->fields.orientation.Column(1);
                Vector3D at = car->fields.position + left * 1.8f;
                at.z = car->fields.position.z + 1.0f;
                player->fields.position = at;
                // Facing the door.
                player->fields.orientation = Matrix3D::Rotation_Z(-1.5707963f);
                static_cast<Space_Entity_class*>(player)->Set_Position(
                    at, player->Sphere().radius, Space_Entity_class::Get_Space(car));
                waited = 0;
                step = 1;
            }
            break;
        case 1:
            if (++waited > 30) {
                Press_Key(test::SCANCODE_RETURN);
                waited = 0;
                step = 2;
            }
            break;
        case 2:
            if (player->Parent() == car && car->Player_Drives()) {
                Result.seated = true;
                Result.car_start = car->fields.position;
                sys::Script_Push_SDL_Key(SCANCODE_UP, true);
                time = 0;
                step = 3;
            } else if (++waited > 300) {
                Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        case 3:
            time += dt;
            Result.top_speed = std::max(Result.top_speed, car->fields.velocity.Length());
            if (time >= DRIVE_SECONDS) {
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
                Press_Key(test::SCANCODE_F10);
                step = 9;
            } else if (++waited > 300) {
                Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, waited = 0;
    float time = 0;
    CarEntity* car = nullptr;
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
}

} // namespace
