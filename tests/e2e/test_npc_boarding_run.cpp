// End to end: the game played on the demo folder that make_demo builds (the executable's own
// run, in-process), by day with the clock standing. The script makes an AI car on Lantern
// Avenue from the console ("aicreatecarat 70 -20 0") and lets it stand, and gives it to the
// person walking at random nearest to it, as a car that person got out of: its behaviour
// starts over and walks to the car's door (activity 10), makes the use gesture of the demo
// human (whose script raises no "used"), opens the door, sits at the wheel by itself and drives
// the car off through the car AI; the log has no error.
#include "Main/main_window.h"
#include "npc_run_steps.h"
#include "run_steps.h"

#include "behaviour/car_ai_adapter.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "behaviour/walking.h"
#include "console/console.h"
#include "kernel/base_server.h"
#include "support/test_support.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 9000;
// Game seconds the walk to the car may take; game seconds the car is watched once taken.
constexpr float WALK_TIME = 90, DRIVE_TIME = 6;

struct Boarding_Result {
    bool typed = false, car = false, chosen = false, walked_to_car = false, seated = false;
    float walk_seconds = 0, driven_distance = 0;
    int activity = -1, frames = 0;
    std::string last; // where the boarder stood when the walk ran out
    std::string scrollback;
};
Boarding_Result Result;

using test::Brain_Of;
using test::Horizontal;

class Boarding_Script : public ExecuteObject {
  public:
    Boarding_Script() : ExecuteObject(50, "NPC boarding script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console || !CHand::Local())
            return;
        switch (step) {
        case 0: {
            const auto stage =
                start.Step(*console, Result.typed, car, [this] { return Choose_Boarder(); });
            Result.car = car != nullptr;
            if (stage == test::Console_Car_Start::READY) {
                car_id = car->Id();
                boarder_id = boarder->Id();
                step = 3;
            } else if (stage == test::Console_Car_Start::GAVE_UP)
                Finish();
            break;
        }
        case 3:
        case 4:
            // A crash may end the car: the run stops with what it saw, on no freed memory.
            if (!(car = Live<CarEntity>(car_id)) || !(boarder = Live<HumanEntity>(boarder_id))) {
                Result.last += car ? " [the boarder is gone]" : " [the car is gone]";
                Finish();
                break;
            }
            if (step == 4) {
                Watch_Drive(dt);
                break;
            }
            time += dt;
            if (BehaviourState* b = Brain_Of(boarder)->Behaviour(); b && b->activity != seen) {
                // Each change of the boarder's activity, for a walk that runs out.
                Result.last += " [" + std::to_string(time) + "s: " + std::to_string(seen) + "->" +
                               std::to_string(b->activity) + " at " +
                               std::to_string(boarder->fields.position.x) + "," +
                               std::to_string(boarder->fields.position.y) + " car " +
                               std::to_string(car->fields.position.x) + "," +
                               std::to_string(car->fields.position.y) + " mode " +
                               std::to_string(car->AI() ? car->AI()->mode : -1) + " driver " +
                               (car->driver ? car->driver->Name().c_str() : "none") + "]";
                seen = b->activity;
            }
            if (BehaviourState* b = Brain_Of(boarder)->Behaviour(); b && b->activity == 10) {
                if (!Result.walked_to_car) {
                    if (const MovementProgram* p = Brain_Of(boarder)->Walking().executor.Program())
                        for (const Waypoint& w : p->waypoints)
                            Result.last += "(" + std::to_string(w.point.x) + "," +
                                           std::to_string(w.point.y) + ")";
                }
                Result.walked_to_car = true;
            }
            if ((boarder->state & HUMAN_IN_CAR) &&
                dynamic_cast<CarEntity*>(static_cast<Model_Entity_class*>(boarder->car)) &&
                dynamic_cast<CarEntity*>(static_cast<Model_Entity_class*>(boarder->car))->driver ==
                    boarder) {
                car = dynamic_cast<CarEntity*>(static_cast<Model_Entity_class*>(boarder->car));
                car_id = car->Id();
                Result.seated = true;
                Result.walk_seconds = time;
                car_start = car->fields.position;
                time = 0;
                step = 4;
            } else if (time > WALK_TIME) {
                BehaviourState* b = Brain_Of(boarder)->Behaviour();
                Result.last +=
                    std::to_string(boarder->fields.position.x) + "," +
                    std::to_string(boarder->fields.position.y) + " activity " +
                    std::to_string(b ? b->activity : -1) + " distance " +
                    std::to_string(Horizontal(boarder->fields.position, car->fields.position)) +
                    " operation " + std::to_string(boarder->car_operation) + " armed " +
                    std::to_string(boarder->car_operation_armed) + " awaited " +
                    boarder->awaited_car_state.Text() + " gesture " +
                    std::to_string(boarder->gesture_action != nullptr) + " requests " +
                    std::to_string(boarder->requests.size());
                Finish();
            }
            break;
        default:
            break;
        }
    }

  private:
    void Watch_Drive(float dt) {
        time += dt;
        if (time >= DRIVE_TIME) {
            Result.driven_distance = Horizontal(car->fields.position, car_start);
            if (BehaviourState* b = Brain_Of(boarder)->Behaviour())
                Result.activity = b->activity;
            Finish();
        }
    }
    // The car or the boarder while it exists, by its kernel id.
    template <class T> static T* Live(uint32_t id) {
        Base_server* kernel = Current_Kernel();
        return kernel ? dynamic_cast<T*>(kernel->Find_Execute_By_ID(id)) : nullptr;
    }
    // The AI car standing idle: the nearest person walking at random ends its walk. A person
    // of the city already walking to the standing car (it claimed it) is the boarder instead:
    // it would get in before anyone the script sent.
    bool Choose_Boarder() {
        float best = 1e30f;
        Behaviour_Target_Info claim;
        Describe_Car(car, claim);
        if (claim.claimant && (claim.claimant->Type_Bits() & CLASS_NPC_HUMAN))
            boarder = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(claim.claimant));
        for (auto& [key, entry] : Placed_Entity_Map())
            if (auto* npc = dynamic_cast<HumanEntity*>(entry.entity); npc && Brain_Of(npc)) {
                BehaviourState* b = Brain_Of(npc)->Behaviour();
                const float d = Horizontal(npc->fields.position, car->fields.position);
                if (b && b->activity == 6 && !(npc->state & HUMAN_IN_CAR) && d < best &&
                    !claim.claimant) {
                    best = d;
                    boarder = npc;
                }
            }
        if (!boarder)
            return false;
        // The person's own car, as one it got out of: its neutral state starts over and walks
        // back to it.
        BehaviourState* b = Brain_Of(boarder)->Behaviour();
        Claim_Car(car, *boarder, true);
        b->second_entity = car;
        b->activity = 0;
        Result.chosen = true;
        Result.last = "start " + std::to_string(best) + " at " +
                      std::to_string(boarder->fields.position.x) + "," +
                      std::to_string(boarder->fields.position.y) + " car " +
                      std::to_string(car->fields.position.x) + "," +
                      std::to_string(car->fields.position.y) + "; ";
        return true;
    }
    void Finish() {
        Result.scrollback = test::Scrollback(Console_Instance);
        Quit_Requested = true;
        step = 5;
    }

    int step = 0, seen = -1;
    uint32_t car_id = 0, boarder_id = 0;
    float time = 0;
    CarEntity* car = nullptr;
    HumanEntity* boarder = nullptr;
    Vector3D car_start;
    test::Console_Car_Start start;
};

} // namespace

TEST(NpcBoardingRun, AnNpcWalksToAStandingCarGetsInAndDrivesOff) {
    // Without the story, whose start shifts the people's random walks.
    test::Demo_Run run("StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = "
                       "60\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Boarding_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Boarding_Script>);
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.car) << Result.scrollback;
    ASSERT_TRUE(Result.chosen) << "a person walking at random";
    EXPECT_TRUE(Result.walked_to_car) << "it walks to the car's door";
    ASSERT_TRUE(Result.seated) << "it sits at the wheel by itself: " << Result.last;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(Result.activity, 20) << "driving";
    EXPECT_GT(Result.driven_distance, 2.0f) << "activity " << Result.activity;
}
