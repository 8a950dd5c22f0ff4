// End to end: the executable's own run (Run_Program) in-process on the demo folder, with the
// HUD over the city. Once the console has closed after "GO!", the script takes a screenshot on
// foot, puts the player beside the left door of the first parked car, presses the use key
// (Enter), holds the forward key (UP) and takes a screenshot shortly after the start and one
// later at a higher speed, releases it, presses the map key (TAB) and takes a screenshot of
// the map window, closes it with Escape, presses the help key (F1), takes a screenshot of the
// help picture and closes the window with F10. The HUD must show the car while
// the player drives it; every screenshot must differ from the one before, and the speed
// readout's rectangle must differ between the two taken in the car.
#include "Main/main_window.h"
#include "run_steps.h"
#include "screenshot_tga.h"

#include "console/console.h"
#include "hud/help_window.h"
#include "hud/map_window.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "render/render_device.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 20000;
constexpr int SCANCODE_UP = 82, SCANCODE_F1 = 58, SCANCODE_TAB = 43, SCANCODE_ESCAPE = 41;
const Vector3D PARKED_CAR(-40, -11.5f, 0);

struct Hud_Result {
    bool hud = false, car_found = false, seated = false;
    int shots = 0;
    bool showed_car = false, help_open = false, map_open = false, map_closed = false;
    int near_cars = 0, near_people = 0; // the map window's live lists
    float speeds[2] = {0, 0};
    int frames = 0;
};
Hud_Result Result;

class Hud_Script : public ExecuteObject {
  public:
    Hud_Script() : ExecuteObject(50, "hud script") {}
    static void Screenshot() { test::Request_Screenshot(Result.shots); }
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                Result.hud = Overhead() != nullptr;
                Screenshot();
                waited = 0;
                step = 1;
            }
            break;
        case 1:
            switch (test::Board_To_Drive(boarding, *player, Result.car_found, Result.seated)) {
            case test::Car_Boarding::SEATED:
                car = boarding.car;
                time = 0;
                step = 4;
                break;
            case test::Car_Boarding::FAILED:
                step = 9;
                break;
            default:
                break;
            }
            break;
        case 4:
        case 5:
            time += dt;
            if (time >= (step == 4 ? 0.6f : 6.0f)) {
                COverhead* hud = Overhead();
                Result.showed_car = hud && hud->show_car && hud->shown_car_id == car->Id();
                Result.speeds[step - 4] = car->fields.velocity.Length();
                Screenshot();
                if (step == 5)
                    sys::Script_Push_SDL_Key(SCANCODE_UP, false);
                waited = 0;
                ++step;
            }
            break;
        case 6: // the map window
            if (++waited > 5) {
                Press_Key(SCANCODE_TAB);
                waited = 0;
                step = 7;
            }
            break;
        case 7:
            if (++waited > 10) {
                auto* map = dynamic_cast<CMapDialogWindow*>(
                    Current_Kernel()->Find_Execute_By_Name(MAP_DIALOG_WINDOW_NAME));
                Result.map_open = map != nullptr;
                if (map) {
                    Result.near_cars = int(map->near_cars.size());
                    Result.near_people = int(map->near_people.size());
                }
                Screenshot();
                waited = 0;
                step = 8;
            }
            break;
        case 8:
            if (++waited > 5) {
                Press_Key(SCANCODE_ESCAPE);
                waited = 0;
                step = 10;
            }
            break;
        case 10: // the help window
            if (++waited > 10) {
                Result.map_closed = !Current_Kernel()->Find_Execute_By_Name(MAP_DIALOG_WINDOW_NAME);
                Press_Key(SCANCODE_F1);
                waited = 0;
                step = 11;
            }
            break;
        case 11:
            if (++waited > 10) {
                Result.help_open = Help_Window() && Help_Window()->Viewer();
                Screenshot();
                waited = 0;
                step = 12;
            }
            break;
        case 12:
            if (++waited > 5) {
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
    test::Car_Boarding boarding{PARKED_CAR};
};

TEST(HudRun, OnFootInACarWhoseSpeedReadoutChangesThenTheMapAndTheHelpWindow) {
    // No living-city population: a passer-by in front of the car or the wall would change
    // what the run measures.
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Hud_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Hud_Script>);
    EXPECT_TRUE(Result.hud);
    ASSERT_TRUE(Result.car_found) << log;
    ASSERT_TRUE(Result.seated) << "frames: " << Result.frames;
    EXPECT_TRUE(Result.showed_car);
    EXPECT_GT(Result.speeds[1], Result.speeds[0] + 1.0f) << Result.speeds[0];
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(run.Screens()))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    EXPECT_TRUE(Result.map_open);
    // The map window lists the people and the cars around the player (the player's car too).
    EXPECT_GT(Result.near_people, 0);
    EXPECT_GT(Result.near_cars, 0);
    EXPECT_TRUE(Result.map_closed);
    EXPECT_TRUE(Result.help_open);
    ASSERT_EQ(files.size(), 5u);
    test::Screenshot_Tga shots[5];
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(shots[i].Read(files[size_t(i)])) << files[size_t(i)];
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(shots[i].Differs_In(shots[i - 1], 0, 0, WIDTH - 1, HEIGHT - 1)) << i;
    // The car panel appears over the top-left corner once in the car; the speed's three large
    // digits at (79, 19) change as the car gains speed.
    EXPECT_TRUE(shots[1].Differs_In(shots[0], 3, 2, 124, 41));
    EXPECT_TRUE(shots[2].Differs_In(shots[1], 79, 19, 118, 34));
}

} // namespace
