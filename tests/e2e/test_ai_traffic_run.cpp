// End to end: the game played on the demo folder that make_demo builds (the executable's own
// run, in-process), by day with the clock standing. The player stands at its start on Lantern
// Avenue facing east along it. Once the console has closed after "GO!" the script opens the
// console with its key and types, a line at a time, "aicreatecarat x y 0" for five points of the
// streets around the player (names are matched without regard to case; the entry is a vector of
// three reals), then closes the console. The five AI cars wander the district: screenshots
// taken some seconds apart differ, every car has moved between them, every car's centre stays
// on ground that cars drive on in every frame, and the log has no error.
//
// The cars are made square by square: AiRandomCreateCar picks its squares around the player's
// square of the AI universe, which the universe's per-frame step follows through the HUD. A
// second run keeps the demo's start traffic and types "airandomcreatecar" instead.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "support/test_support.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
constexpr int CARS = 5;
// Game seconds after the console closed: the first shot, and the second so much later.
constexpr float FIRST_SHOT = 2, SHOT_APART = 5;

struct Traffic_Result {
    bool player = false, typed = false, shot = false;
    // The cars before the script typed (the start traffic's), and at the end.
    int start_cars = 0, cars = 0;
    // The cars' positions at the two shots, by the car's kernel id.
    std::map<uint32_t, Vector3D> at[2];
    // Frames in which a car's centre stood on ground that is not road level, with the first.
    int off_road = 0;
    Vector3D first_off_road;
    int frames = 0;
    std::string scrollback;
};
Traffic_Result Result;
// The lines the script types into the console, one after the other.
std::vector<std::string> Typed_Lines;

std::vector<CarEntity*> AI_Cars() {
    return test::Objects_Named_Ending<CarEntity>(AI_CONSOLE_CAR.name);
}

class Traffic_Script : public ExecuteObject {
  public:
    // After the player (priority 10) and before the camera.
    Traffic_Script() : ExecuteObject(50, "AI traffic script") {
        for (const std::string& l : Typed_Lines)
            typists.emplace_back(l);
    }
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT, Result.scrollback);
        if (!console)
            return;
        Result.player = CHand::Local() != nullptr;
        if (!Result.player)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                Result.start_cars = int(AI_Cars().size());
                typists[0].Open();
                step = 1;
            }
            break;
        case 1: // the lines one after the other, the console staying open
            if (typists[size_t(line)].Typed(*console) && ++line == int(typists.size())) {
                Result.typed = true;
                test::Press_Key(test::SCANCODE_GRAVE);
                step = 2;
            }
            break;
        case 2:
            if (console->State() == CONSOLE_CLOSED)
                time += dt;
            Check_Roads();
            if (taken < 2 && time >= FIRST_SHOT + SHOT_APART * float(taken)) {
                for (CarEntity* car : AI_Cars())
                    Result.at[taken][car->Id()] = car->fields.position;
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
    void Check_Roads() {
        for (CarEntity* car : AI_Cars()) {
            const Vector3D& p = car->fields.position;
            if (writers::District_Surface_Is_Road_Level(writers::District_Surface_At(p.x, p.y)))
                continue;
            if (Result.off_road++ == 0)
                Result.first_off_road = p;
        }
    }

    int step = 0, settled = 0, taken = 0, line = 0;
    float time = 0;
    std::vector<test::Console_Typist> typists;
    test::Screenshots shots;
};

} // namespace

TEST(AiTrafficRun, AiCarsMadeFromTheConsoleDriveAlongTheDemoStreets) {
    // Noon with the clock standing, the player at its start facing east along the avenue; no
    // passers-by of the living city crossing in front of the cars that are watched.
    test::Demo_Run run(
        "StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = 60\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Traffic_Result();
    // Points of the avenue east and west of the player and of Chapel Street north and south of
    // the avenue, each in a square of its own.
    Typed_Lines = {"aicreatecarat -10 -20 0", "aicreatecarat 30 -20 0", "aicreatecarat 70 -20 0",
                   "aicreatecarat 16 40 0", "aicreatecarat 16 -60 0"};
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Traffic_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.shot) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(Result.scrollback.find("Failed to create"), std::string::npos) << Result.scrollback;
    EXPECT_EQ(Result.cars, CARS) << Result.scrollback;

    // Every car moved between the shots, at a pace of a car in town.
    ASSERT_EQ(Result.at[0].size(), size_t(CARS));
    ASSERT_EQ(Result.at[1].size(), size_t(CARS));
    for (const auto& [id, first] : Result.at[0]) {
        ASSERT_EQ(Result.at[1].count(id), 1u) << "car " << id;
        const Vector3D d = Result.at[1][id] - first;
        const float moved = std::sqrt(d.x * d.x + d.y * d.y);
        EXPECT_GT(moved, 2.0f) << "car " << id << " at " << first.x << " " << first.y;
        // No jump: under a loaded machine's long frames a car may cover somewhat more than
        // a town pace between the shots, never a teleport's distance.
        EXPECT_LT(moved, 50.0f * SHOT_APART) << "car " << id;
    }
    EXPECT_EQ(Result.off_road, 0) << "first at " << Result.first_off_road.x << " "
                                  << Result.first_off_road.y;

    // The cars moved in the picture too (the rest of the street stands still).
    test::Expect_First_Screenshots_Differ(run.Screens(), WIDTH, HEIGHT, WIDTH * HEIGHT);
}

// The demo's start traffic (data/ai/traffic.ini names DEMO_START_CARS cars) is there in the
// first frames without a word typed; "airandomcreatecar 5 0 0" (the count, then two reals that
// are not read) adds cars in random squares around the player. Most cars move between the
// shots (a car may wait out a red light) and the log has no error. Without the living city's
// population, whose life zone deletes a car that drives out of it between the two shots (the
// shots compare the same cars).
TEST(AiTrafficRun, TheDemoStartsWithAiCarsAndTheConsoleAddsMoreThatDrive) {
    test::Demo_Run run(
        "StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = 60\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    run.start_traffic = true;
    Result = Traffic_Result();
    Typed_Lines = {"airandomcreatecar 5 0 0"};
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Traffic_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.shot) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(Result.start_cars, writers::DEMO_START_CARS) << Result.scrollback;
    EXPECT_NE(Result.scrollback.find("Created 5 cars"), std::string::npos) << Result.scrollback;
    EXPECT_GT(Result.cars, Result.start_cars) << Result.scrollback;

    // The traffic itself may retire a car that wanders far from the player between the shots:
    // the cars compared are those in both shots, most of the first shot's.
    ASSERT_EQ(Result.at[1].size(), size_t(Result.cars));
    int moved = 0, both = 0;
    for (const auto& [id, first] : Result.at[0]) {
        const auto second = Result.at[1].find(id);
        if (second == Result.at[1].end())
            continue;
        ++both;
        const Vector3D d = second->second - first;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        moved += distance > 2.0f;
        EXPECT_LT(distance, 50.0f * SHOT_APART) << "car " << id;
    }
    EXPECT_GE(2 * both, int(Result.at[0].size())) << both << " of " << Result.at[0].size();
    EXPECT_GE(2 * moved, both) << moved << " of " << both << " moved";
    test::Expect_First_Screenshots_Differ(run.Screens(), WIDTH, HEIGHT, WIDTH * HEIGHT);
}
