// End to end: "CarCop" typed into the console of the executable's own run on the demo folder.
// Once the console has closed after "GO!" the script tilts the player's view down to the street,
// opens the console, types "carcop" and Enter, and in the frame the summoned car exists notes
// it and the cop; then it closes the window with F10. One car of the model "ago.tkm" and one cop
// 5 m further along x must have been made.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/model.h"
#include "people/npc.h"
#include "people/player.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;
constexpr int MOUSE_STEP = 4;
constexpr float LOOK_DOWN = -0.2f;

struct Cop_Result {
    bool tilted = false, typed = false;
    int cars_before = 0, cars_after = 0, cops_before = 0, cops_after = 0;
    std::string car_model;
    Vector3D car_at, cop_at;
    int frames = 0;
    std::string scrollback;
};
Cop_Result Result;

CarEntity* Summoned_Car() {
    return test::Last_Named_Ending<CarEntity>(" (summoned)");
}

// The cops the spawners made (named "... the cop") and the last of them.
int Cops(HumanEntity** last) {
    const std::vector<HumanEntity*> cops = test::Objects_Named_Ending<HumanEntity>(" the cop");
    if (last)
        *last = cops.empty() ? nullptr : cops.back();
    return int(cops.size());
}

class Cop_Script : public ExecuteObject {
  public:
    Cop_Script() : ExecuteObject(50, "car cop script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT, Result.scrollback);
        if (!console)
            return;
        CHand* player = CHand::Local();
        if (!player)
            return;
        switch (step) {
        case 0:
            if (look.There(*console, *player)) {
                Result.tilted = true;
                Result.cars_before = Car_Stats().live;
                Result.cops_before = Cops(nullptr);
                typist.Open();
                step = 2;
            }
            break;
        case 2:
            if (!typist.Typed(*console))
                break;
            if (CarEntity* car = Summoned_Car()) {
                Result.typed = true;
                Result.cars_after = Car_Stats().live;
                Result.car_model = car->Model()->name.Text();
                Result.car_at = car->fields.position;
                HumanEntity* cop = nullptr;
                Result.cops_after = Cops(&cop);
                if (cop)
                    Result.cop_at = cop->fields.position;
                Press_Key(test::SCANCODE_F10);
                step = 3;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0;
    test::Settled_Tilt look{LOOK_DOWN, MOUSE_STEP};
    test::Console_Typist typist{"carcop"};
};

TEST(CarCopRun, TheConsoleSummonsACarAndACopBesideIt) {
    test::Demo_Run run;
    if (HasFatalFailure())
        return;
    Result = Cop_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Cop_Script>);
    ASSERT_TRUE(Result.tilted) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(Result.cars_after, Result.cars_before + 1);
    EXPECT_EQ(Result.car_model, "ago.tkm");
    ASSERT_EQ(Result.cops_after, Result.cops_before + 1) << log;
    // Both start from the same spawn point: the cop 5 m further along x.
    EXPECT_NEAR(Result.cop_at.x - Result.car_at.x, 5.0f, 0.1f);
    EXPECT_NEAR(Result.cop_at.y - Result.car_at.y, 0.0f, 0.1f);
}

} // namespace
