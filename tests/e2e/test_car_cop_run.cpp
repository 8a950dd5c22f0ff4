// End to end: "CarCop" typed into the console of the executable's own run on the demo folder.
// Once the console has closed after "GO!" the script tilts the player's view down to the street,
// opens the console, types "carcop" and Enter, and in the frame the summoned car exists notes
// it and the cop; then it closes the window with F10. One car of the model "ago.tkm" and one cop
// 5 m further along x must have been made.
#include "Main/main_window.h"
#include "main_window_run.h"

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

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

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

bool Ends_With(const std::string& text, const char* tail) {
    const std::string t = tail;
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

CarEntity* Summoned_Car() {
    CarEntity* found = nullptr;
    Current_Kernel()->For_Each_Object(
        [](ExecuteObject* object, void* context) {
            auto* car = dynamic_cast<CarEntity*>(object);
            if (car && Ends_With(car->Name().Text(), " (summoned)"))
                *static_cast<CarEntity**>(context) = car;
        },
        &found);
    return found;
}

// The cops the spawners made (named "... the cop") and the last of them.
int Cops(HumanEntity** last) {
    struct Search {
        int count = 0;
        HumanEntity* last = nullptr;
    } search;
    Current_Kernel()->For_Each_Object(
        [](ExecuteObject* object, void* context) {
            auto* human = dynamic_cast<HumanEntity*>(object);
            auto* s = static_cast<Search*>(context);
            if (human && Ends_With(human->Name().Text(), " the cop")) {
                ++s->count;
                s->last = human;
            }
        },
        &search);
    if (last)
        *last = search.last;
    return search.count;
}

class Cop_Script : public ExecuteObject {
  public:
    Cop_Script() : ExecuteObject(50, "car cop script") {}
    void Execute(float) override {
        ++Result.frames;
        CConsole* console = Console_Instance;
        CHand* player = CHand::Local();
        if (!console || Result.frames > FRAME_LIMIT) {
            for (int i = console ? console->Line_Count() - 1 : -1; i >= 0; --i)
                Result.scrollback += console->Line(i).Text();
            Quit_Requested = true;
            return;
        }
        if (!player)
            return;
        Vector3D eye, direction;
        player->GetPointAhead(eye, direction);
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10)
                step = 1;
            break;
        case 1:
            if (tilt.Step(direction.z, LOOK_DOWN, MOUSE_STEP)) {
                Result.tilted = true;
                Result.cars_before = Car_Stats().live;
                Result.cops_before = Cops(nullptr);
                Press_Key(test::SCANCODE_GRAVE);
                step = 2;
            }
            break;
        case 2:
            if (console->State() == CONSOLE_OPEN) {
                keys = test::Console_Line_Keys("carcop");
                step = 3;
            }
            break;
        case 3:
            if (!keys.empty()) {
                Press_Key(keys.front());
                keys.erase(keys.begin());
            } else if (CarEntity* car = Summoned_Car()) {
                Result.typed = true;
                Result.cars_after = Car_Stats().live;
                Result.car_model = car->Model()->name.Text();
                Result.car_at = car->fields.position;
                HumanEntity* cop = nullptr;
                Result.cops_after = Cops(&cop);
                if (cop)
                    Result.cop_at = cop->fields.position;
                Press_Key(test::SCANCODE_F10);
                step = 4;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, settled = 0;
    test::View_Tilt tilt;
    std::vector<int> keys;
};

void Build_Script(GameApplication&, bool) {
    new Cop_Script;
}

TEST(CarCopRun, TheConsoleSummonsACarAndACopBesideIt) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    Result = Cop_Result();
    std::string log;
    const int code = test::Run_Demo_Program(root, WIDTH, HEIGHT, Build_Script, log);
    EXPECT_EQ(code, 0) << log;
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
