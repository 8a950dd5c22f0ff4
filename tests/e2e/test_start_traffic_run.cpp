// End to end: the game played on the demo folder that make_demo builds, with the demo's start
// traffic (data/ai/traffic.ini names DEMO_START_CARS cars), by day with the clock standing.
// The start cars appear in the first frames around the player without a word typed; once the
// console has closed after "GO!" the script types "airandomcreatecar 5 0 0" (the count, then
// two reals that are not read) and closes the console. Two screenshots some seconds apart
// differ, most cars have moved between them (a car may wait out a red light), and the log has
// no error.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "support/test_support.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"
#include "writers/demo_ai_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
constexpr int TYPED_CARS = 5;
// Game seconds after the console closed: the first shot, and the second so much later.
constexpr float FIRST_SHOT = 2, SHOT_APART = 5;

struct Start_Traffic_Result {
    bool player = false, typed = false, shot = false;
    // The cars before anything was typed, and after the command.
    int start_cars = 0, cars = 0;
    std::vector<Vector3D> at[2];
    int frames = 0;
    std::string scrollback;
};
Start_Traffic_Result Result;

std::vector<CarEntity*> AI_Cars() {
    return test::Objects_Named_Ending<CarEntity>(AI_CONSOLE_CAR.name);
}

class Start_Traffic_Script : public ExecuteObject {
  public:
    Start_Traffic_Script() : ExecuteObject(50, "start traffic script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console) {
            Result.scrollback = test::Scrollback(Console_Instance);
            return;
        }
        Result.player = CHand::Local() != nullptr;
        if (!Result.player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                Result.start_cars = int(AI_Cars().size());
                typist.Open();
                step = 1;
            }
            break;
        case 1:
            if (typist.Typed(*console)) {
                Result.typed = true;
                test::Press_Key(test::SCANCODE_GRAVE);
                step = 2;
            }
            break;
        case 2:
            if (console->State() == CONSOLE_CLOSED)
                time += dt;
            if (taken < 2 && time >= FIRST_SHOT + SHOT_APART * float(taken)) {
                for (CarEntity* car : AI_Cars())
                    Result.at[taken].push_back(car->fields.position);
                shots.Take();
                ++taken;
            } else if (taken == 2) {
                Result.cars = int(AI_Cars().size());
                Result.scrollback = test::Scrollback(console);
                Result.shot = shots.Close_Once_Written();
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, settled = 0, taken = 0;
    float time = 0;
    test::Console_Typist typist{"airandomcreatecar 5 0 0"};
    test::Screenshots shots;
};

} // namespace

TEST(StartTrafficRun, TheDemoStartsWithAiCarsAndTheConsoleAddsMoreThatDrive) {
    test::Demo_Run run("StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    run.start_traffic = true;
    Result = Start_Traffic_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Start_Traffic_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.shot) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // The start traffic came from the demo's file, the console's cars on top of it.
    EXPECT_EQ(Result.start_cars, writers::DEMO_START_CARS) << Result.scrollback;
    EXPECT_NE(Result.scrollback.find("Created 5 cars"), std::string::npos) << Result.scrollback;
    EXPECT_GT(Result.cars, Result.start_cars) << Result.scrollback;

    ASSERT_EQ(Result.at[0].size(), size_t(Result.cars));
    ASSERT_EQ(Result.at[1].size(), size_t(Result.cars));
    int moved = 0;
    for (int i = 0; i < Result.cars; ++i) {
        const Vector3D d = Result.at[1][i] - Result.at[0][i];
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        moved += distance > 2.0f;
        EXPECT_LT(distance, 50.0f * SHOT_APART) << "car " << i;
    }
    EXPECT_GE(2 * moved, Result.cars) << moved << " of " << Result.cars << " moved";
    test::Expect_First_Screenshots_Differ(run.Screens(), WIDTH, HEIGHT, WIDTH * HEIGHT);
}
