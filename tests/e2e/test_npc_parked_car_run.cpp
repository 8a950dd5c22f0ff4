// End to end: the game played on the demo folder that make_demo builds (the executable's own
// run, in-process), by day with the clock standing. Once the city has settled, the person with
// a brain nearest to the lot's parked cars is seated at the wheel of the nearest of them (a car
// placed with the world, nobody's AI car) as a person arriving at the door is seated (activity
// 11, "entering car"). Its behaviour drives the car through the car AI: the driver is driving
// (activity 20) and the car moved under it; the log has no error.
#include "Main/main_window.h"
#include "npc_run_steps.h"
#include "run_steps.h"

#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "console/console.h"
#include "support/test_support.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;
// Game seconds the driver is watched, after a first second at the wheel.
constexpr float DRIVE_TIME = 6;

struct Parked_Result {
    bool car = false, seated = false;
    float driven_distance = 0;
    int activity = -1, mode = -1, frames = 0;
    std::string scrollback;
};
Parked_Result Result;

using test::Brain_Of;
using test::Horizontal;

class Parked_Car_Script : public ExecuteObject {
  public:
    Parked_Car_Script() : ExecuteObject(50, "NPC parked car script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console || !CHand::Local())
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 60)
                step = Seat_Driver() ? 1 : 2;
            break;
        case 1:
            if (watch.Watched(dt, *car)) {
                Result.driven_distance = watch.driven;
                if (BehaviourState* b = driver->Behaviour())
                    Result.activity = b->activity;
                if (car->AI())
                    Result.mode = car->AI()->mode;
                step = 2;
            }
            break;
        case 2:
            Result.scrollback = test::Scrollback(Console_Instance);
            Quit_Requested = true;
            step = 3;
            break;
        default:
            break;
        }
    }

  private:
    // The placed car nearest to the lot's entrance and the person with a brain nearest to it.
    bool Seat_Driver() {
        const Vector3D lot(44, -30, 0);
        float best = 1e30f;
        for (auto& [key, entry] : Placed_Entity_Map())
            if (auto* c = dynamic_cast<CarEntity*>(entry.entity);
                c && Horizontal(c->fields.position, lot) < best) {
                best = Horizontal(c->fields.position, lot);
                car = c;
            }
        Result.car = car != nullptr;
        if (!car)
            return false;
        HumanEntity* seated = nullptr;
        driver = test::Seat_Nearest_Person(*car, seated);
        Result.seated = driver != nullptr;
        return Result.seated;
    }

    int step = 0, settled = 0;
    CarEntity* car = nullptr;
    NpcController* driver = nullptr;
    test::Drive_Watch watch{1.0f, DRIVE_TIME};
};

} // namespace

TEST(NpcParkedCarRun, AnNpcAtTheWheelOfAParkedCarDrivesIt) {
    test::Demo_Run run("StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Parked_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Parked_Car_Script>);
    ASSERT_TRUE(Result.car) << Result.scrollback;
    ASSERT_TRUE(Result.seated) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(Result.activity, 20) << "driving; car AI mode " << Result.mode;
    EXPECT_GT(Result.driven_distance, 2.0f)
        << "activity " << Result.activity << ", car AI mode " << Result.mode;
}
