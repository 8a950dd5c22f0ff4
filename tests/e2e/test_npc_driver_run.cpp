// End to end: the game played on the demo folder that make_demo builds (the executable's own
// run, in-process), by day with the clock standing. The script makes an AI car on Lantern
// Avenue from the console ("aicreatecarat 70 -20 0") and, once it stands, seats the person of
// the pavement nearest to it at its wheel as a person arriving at the door is seated (activity
// 11, "entering car"). The driver's behaviour then drives the car through the car AI: the car
// AI reports to the driver's behaviour, the driver is driving (activity 20) and the car moved
// under it; meanwhile the other people of the pavement walked on; the log has no error.
#include "Main/main_window.h"
#include "npc_run_steps.h"
#include "run_steps.h"

#include "behaviour/car_ai_adapter.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "console/console.h"
#include "support/test_support.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;
// Game seconds the driver is watched, after a first second at the wheel.
constexpr float DRIVE_TIME = 6;

struct Driver_Result {
    bool typed = false, car = false, seated = false, driven = false, adapter = false;
    float driven_distance = 0;
    int activity = -1, people = 0, walked = 0;
    int frames = 0;
    std::string scrollback;
};
Driver_Result Result;

using test::Brain_Of;
using test::Horizontal;

class Driver_Script : public ExecuteObject {
  public:
    Driver_Script() : ExecuteObject(50, "NPC driver script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console || !CHand::Local())
            return;
        switch (step) {
        case 0: {
            const auto stage =
                start.Step(*console, Result.typed, car, [this] { return Seat_Driver(); });
            Result.car = car != nullptr;
            if (stage == test::Console_Car_Start::READY)
                step = 3;
            else if (stage == test::Console_Car_Start::GAVE_UP)
                Finish();
            break;
        }
        case 3:
            if (watch.Watched(dt, *car)) {
                Result.driven_distance = watch.driven;
                Result.driven = Brain_Of(car->driver) == driver;
                Result.adapter =
                    car->AI() && car->AI()->behaviour == &Car_AI_Adapter_Of(*car->AI());
                if (BehaviourState* b = driver->Behaviour())
                    Result.activity = b->activity;
                for (auto& [person, at] : starts)
                    if (person != seated)
                        Result.walked += Horizontal(person->fields.position, at) > 1.0f;
                Result.people = int(starts.size()) - 1;
                Finish();
            }
            break;
        default:
            break;
        }
    }

  private:
    // The AI car standing idle: the nearest person with a brain takes its wheel.
    bool Seat_Driver() {
        for (auto& [key, entry] : Placed_Entity_Map())
            if (auto* npc = dynamic_cast<HumanEntity*>(entry.entity); npc && Brain_Of(npc))
                starts[npc] = npc->fields.position;
        driver = test::Seat_Nearest_Person(*car, seated);
        Result.seated = driver != nullptr;
        return Result.seated;
    }
    void Finish() {
        Result.scrollback = test::Scrollback(Console_Instance);
        Quit_Requested = true;
        step = 4;
    }

    int step = 0;
    CarEntity* car = nullptr;
    HumanEntity* seated = nullptr;
    NpcController* driver = nullptr;
    // Where every person stood when the driver took the wheel.
    std::map<const HumanEntity*, Vector3D> starts;
    test::Drive_Watch watch{1.0f, DRIVE_TIME};
    test::Console_Car_Start start;
};

} // namespace

TEST(NpcDriverRun, AnNpcAtTheWheelDrivesAnAICarWhileThePeopleWalk) {
    test::Demo_Run run("StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Driver_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Driver_Script>);
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.car) << Result.scrollback;
    ASSERT_TRUE(Result.seated) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_TRUE(Result.driven) << "the same driver at the wheel";
    EXPECT_TRUE(Result.adapter) << "the car AI reports to its driver's behaviour";
    EXPECT_EQ(Result.activity, 20) << "driving";
    EXPECT_GT(Result.driven_distance, 2.0f) << "activity " << Result.activity;
    ASSERT_GT(Result.people, 0);
    EXPECT_GT(Result.walked, 0) << "of " << Result.people << " people";
}
