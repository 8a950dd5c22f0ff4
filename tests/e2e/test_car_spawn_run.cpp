// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. Once the console has closed after "GO!" the script tilts the player's view
// down to the street with the mouse (SDL's own event queue, the path real input takes), opens
// the console with its key, types "car" and Enter, closes the console and waits for the car to
// settle, then closes the window with F10. A summoned car of the demo's model "ago.tkm" must
// stand on the street a few metres ahead of the player and stay there.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/model.h"
#include "people/player.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cmath>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;   // the script gives up (and quits) after so many frames
constexpr int MOUSE_STEP = 4;       // pixels per frame of the tilt
constexpr float LOOK_DOWN = -0.2f;  // the view's z at which the street lies some metres ahead
constexpr float SETTLE_SECONDS = 8; // game time after the console closed with the car summoned

struct Spawn_Result {
    bool player = false, tilted = false, typed = false;
    int cars_before = 0, cars_after = 0;
    std::string car_name, car_model;
    Vector3D player_at, player_direction, car_at;
    float car_earlier_z = -100; // the car's height half a second before the end
    float car_floor_offset = 0;
    int frames = 0;
    std::string scrollback; // the console's text when the script gave up
};
Spawn_Result Result;

// The summoned car, when there is one.
CarEntity* Summoned_Car() {
    return test::Last_Named_Ending<CarEntity>(" (summoned)");
}

class Spawn_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Spawn_Script() : ExecuteObject(50, "car spawn script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT, Result.scrollback);
        if (!console)
            return;
        CHand* player = test::Script_Player(Result.player);
        if (!player)
            return;
        Vector3D eye, direction;
        player->GetPointAhead(eye, direction);
        switch (step) {
        case 0: // tilt down
            // The walking people stay off the car's place while it settles.
            if (look.Settling())
                test::Still_The_People();
            if (look.There(*console, *player)) {
                Result.tilted = true;
                Result.cars_before = Car_Stats().live;
                typist.Open();
                step = 2;
            }
            break;
        case 2: // one key a frame, as a typist would
            if (typist.Typed(*console) && Summoned_Car()) {
                Result.typed = true;
                Press_Key(test::SCANCODE_GRAVE);
                step = 3;
            }
            break;
        case 3:
            if (console->State() == CONSOLE_CLOSED)
                waited += dt;
            if (waited > SETTLE_SECONDS - 0.5f && Result.car_earlier_z == -100)
                if (CarEntity* car = Summoned_Car())
                    Result.car_earlier_z = car->fields.position.z;
            if (waited > SETTLE_SECONDS) {
                Result.cars_after = Car_Stats().live;
                Result.player_at = player->fields.position;
                Result.player_direction = direction;
                if (CarEntity* car = Summoned_Car()) {
                    Result.car_name = car->Name().Text();
                    Result.car_model = car->Model()->name.Text();
                    Result.car_at = car->fields.position;
                    Result.car_floor_offset = car->floor_offset;
                }
                Press_Key(test::SCANCODE_F10);
                step = 4;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0;
    test::Settled_Tilt look{LOOK_DOWN, MOUSE_STEP};
    float waited = 0;
    test::Console_Typist typist{"car"};
};

TEST(CarSpawnRun, TheConsoleSummonsACarThatSettlesOnTheStreetAheadOfThePlayer) {
    // Frames of a steady length, so the settling time passes within the frame limit however
    // fast the machine draws.
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Spawn_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Spawn_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.tilted) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_LE(Result.frames, FRAME_LIMIT);
    EXPECT_EQ(Result.cars_after, Result.cars_before + 1);
    EXPECT_EQ(Result.car_model, "ago.tkm");

    // Ahead of the player within the spawn reach, on the street, at rest.
    const Vector3D to_car = Result.car_at - Result.player_at;
    const float horizontal = std::sqrt(to_car.x * to_car.x + to_car.y * to_car.y);
    EXPECT_GT(horizontal, 2.0f);
    EXPECT_LT(horizontal, 20.0f);
    const float along = to_car.x * Result.player_direction.x + to_car.y * Result.player_direction.y;
    EXPECT_GT(along, 0.8f * horizontal);
    // The street lies at height 0: the car's floor-offset point stands on it.
    EXPECT_NEAR(Result.car_at.z + Result.car_floor_offset, 0.0f, 0.25f);
    // It stays there: half a second before the end it stood at about the same height (slow
    // frames of an instrumented build leave it rocking on its springs by a few centimetres).
    EXPECT_NEAR(Result.car_earlier_z, Result.car_at.z, 0.15f);
}

} // namespace
