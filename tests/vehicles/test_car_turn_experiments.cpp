// The turn experiments of the calibration on a demo car: the turn time and the turn speed of
// grid cells as the whole run measures them, and the lane driver's turn speed read from a
// record's grid.
#include "test_car_models_fixture.h"

#include "console/console_text.h"
#include "physics/contacts.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_char.h"
#include "vehicles/car_experiments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cartest;

constexpr float KMH_10 = 2.7777779f;
constexpr float KMH_95 = 26.388891f;

class CarTurnExperiments : public Car_Models_World {
  protected:
    CarTurnExperiments() : Car_Models_World({"ago.tkm"}) {}
    void SetUp() override {
        Car_Models_World::SetUp();
        car = std::make_unique<CarEntity>("Data\\Models\\Cars\\ago.tkm", "Experimental car",
                                          world.get(), 0, nullptr, nullptr, nullptr, 0, 0, false);
        car->Set_Physics_Level(PHYSICS_LEVEL_FULL);
    }
    void TearDown() override {
        car.reset();
        Car_Models_World::TearDown();
    }
    std::unique_ptr<CarEntity> car;
    CarCharRecord record;
};

TEST_F(CarTurnExperiments, CellsGetTheTimeAndTheHighestSpeedThatReachTheirTarget) {
    struct Cell {
        int i, j, k;
    } cells[] = {
        {0, 0, 0},   // 10 m behind: already past
        {4, 0, 0},   // 1.7 m behind: already past
        {14, 0, 0},  // 19 m straight ahead
        {24, 0, 0},  // 40 m straight ahead
        {24, 4, 0},  // 40 m ahead, 8 m left, heading on
        {24, 4, 1},  // the same, turned 22.5 degrees left
        {14, 8, 4},  // a left turn into a road 19 m ahead, 17 m left
        {24, 12, 4}, // a wider left turn: 40 m ahead, 25 m left
        {10, 2, 4},  // a sharp left turn: 10.8 m ahead, 4.2 m left
        {10, 2, 8},  // 4.2 m left, heading back: a U-turn
        {12, 0, 12}, // ahead, heading right against the way left
    };
    std::string text;
    float speeds[std::size(cells)] = {};
    for (const Cell& c : cells) {
        SCOPED_TRACE(test::Format("cell %d %d %d", c.i, c.j, c.k));
        float time = -1;
        ASSERT_TRUE(Measure_Turn_Cell(*car, record, c.i, c.j, c.k, &time));
        const float speed = record.turnSpeed[Char_Grid_Index(c.i, c.j, c.k)];
        speeds[&c - cells] = speed;
        text += test::Format("%2d %2d %2d time %6.2f speed %+8.4f\n", c.i, c.j, c.k, time, speed);
        // Only the speeds tried, 0 or -1.
        if (speed > 0) {
            EXPECT_GE(speed, KMH_10 - 1e-4f);
            EXPECT_LE(speed, KMH_95 + 1e-4f);
            EXPECT_GT(time, 0.0f) << "a speed only where the slowest run reached the target";
        } else {
            EXPECT_TRUE(speed == 0 || speed == -1) << speed;
        }
    }
    EXPECT_EQ(Car_Experiment_In_Progress(), 0);
    EXPECT_FALSE(Rigid_Step().experiment);
    // Behind the front axle at the start: no time, no speed.
    for (int n : {0, 1}) {
        EXPECT_EQ(speeds[n], 0.0f);
    }
    // Straight on the car keeps every speed; a turn costs speed, a sharper one more.
    EXPECT_FLOAT_EQ(speeds[2], KMH_95);
    EXPECT_FLOAT_EQ(speeds[3], KMH_95);
    EXPECT_GT(speeds[4], 0.0f);
    EXPECT_LT(speeds[6], speeds[3]);
    EXPECT_GT(speeds[6], 0.0f);
    EXPECT_LE(speeds[6], speeds[7]) << "the wider turn is at least as fast";
    EXPECT_LE(speeds[8], speeds[6]) << "the sharper turn is no faster";
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "car_turn_cells.txt"), text);

    // The car is back at its own start, at rest.
    EXPECT_EQ(car->Velocity(), Vector3D());
}

// The whole calibration of one demo car with the turn runs.
class CarTurnCalibration : public Car_Models_World {
  protected:
    CarTurnCalibration() : Car_Models_World({"ago.tkm"}) {}
};

// The grid's values in km/h for one heading, a row per forward index, a column per sideways one.
std::string Grid_Plane(const CarCharRecord& r, int k) {
    std::string text = test::Format("heading %d\n", k);
    for (int i = 0; i < CHAR_GRID_SIZE_A; ++i) {
        for (int j = 0; j < CHAR_GRID_SIZE_B; ++j)
            text += test::Format("%4.0f", r.turnSpeed[Char_Grid_Index(i, j, k)] * 3.6f);
        text += "\n";
    }
    return text;
}

TEST_F(CarTurnCalibration, TheRunFillsTheTurnSpeedGridAsTheCellsMeasureIt) {
    CarCharacteristics table;
    table.Load("Data\CarChar.dat");
    ConsoleText console(400);
    ASSERT_EQ(Run_Car_Experiments(table, console, world.get(), nullptr, "Data\\CarChar.dat"), 1);
    const CarCharRecord* r = table.Record(table.Find("ago.tkm"));
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> lines = Console_Lines(console);
    for (const char* wanted : {"-TurnTime 100% ", "-Turn 100% "})
        EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << wanted;

    int reached = 0, missed = 0;
    for (float v : r->turnSpeed) {
        reached += v > 0;
        missed += v < 0;
        EXPECT_TRUE(v > 0 || v == 0 || v == -1) << v;
        EXPECT_LE(v, KMH_95 + 1e-4f);
    }
    EXPECT_GT(reached, CHAR_GRID_CELLS / 4);
    // A target behind the car that is to be passed heading on (or across) lies behind its line
    // already; straight ahead beyond the car's start it is reached at every speed.
    for (int i = 0; i <= 4; ++i)
        for (int k : {12, 13, 14, 15, 0, 1, 2, 3, 4})
            EXPECT_EQ(r->turnSpeed[Char_Grid_Index(i, 0, k)], 0.0f) << i << " " << k;
    for (int i = 10; i < CHAR_GRID_SIZE_A; ++i)
        EXPECT_FLOAT_EQ(r->turnSpeed[Char_Grid_Index(i, 0, 0)], KMH_95) << i;
    // The grid is measured, so it is rough cell by cell; in the large it runs as expected. Heading
    // on, a target to the side costs speed, more where it comes sooner: the band just beside the
    // straight way is faster than the band far to the side, far ahead faster than near.
    const auto band = [&](int i0, int i1, int j0, int j1, int k) {
        float sum = 0;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
                sum += r->turnSpeed[Char_Grid_Index(i, j, k)];
        return sum / float((i1 - i0 + 1) * (j1 - j0 + 1));
    };
    EXPECT_GT(band(18, 24, 1, 3, 0), band(18, 24, 12, 24, 0));
    EXPECT_GT(band(18, 24, 1, 24, 0), band(9, 12, 1, 24, 0));
    // A left turn into a crossing road (heading 90 degrees) is the faster the wider it is.
    for (int j = 5; j + 5 < CHAR_GRID_SIZE_B; j += 5)
        EXPECT_LT(band(10, 24, j, j + 4, 4), band(10, 24, j + 5, j + 9 < 25 ? j + 9 : 24, 4)) << j;
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "car_turn_grid.txt"),
                             Grid_Plane(*r, 0) + Grid_Plane(*r, 4));

    // The cells measured alone give the same values as the whole run.
    auto car = std::make_unique<CarEntity>("Data\\Models\\Cars\\ago.tkm", "Experimental car",
                                           world.get(), 0, nullptr, nullptr, nullptr, 0, 0, false);
    car->Set_Physics_Level(PHYSICS_LEVEL_FULL);
    CarCharRecord alone;
    for (int cell :
         {Char_Grid_Index(24, 4, 0), Char_Grid_Index(14, 8, 4), Char_Grid_Index(10, 2, 4)}) {
        const int i = cell / (CHAR_GRID_SIZE_B * CHAR_GRID_SIZE_C);
        const int j = cell / CHAR_GRID_SIZE_C % CHAR_GRID_SIZE_B, k = cell % CHAR_GRID_SIZE_C;
        ASSERT_TRUE(Measure_Turn_Cell(*car, alone, i, j, k));
        EXPECT_EQ(alone.turnSpeed[cell], r->turnSpeed[cell]) << i << " " << j << " " << k;
    }
}

TEST(CarTurnSpeed, TheLaneDriverReadsTheRecordsGridWithItsFloorAndDefault) {
    auto record = std::make_unique<CarCharRecord>();
    const DPoint2 at(0, 0), east(1, 0), north(0, 1);
    // A left turn into a road 10 m ahead and 6 m left.
    const DPoint2 to(10, 6);
    EXPECT_FLOAT_EQ(Car_Turn_Speed(nullptr, at, east, to, north), CCarDriver::TURN_SPEED);
    EXPECT_FLOAT_EQ(Car_Turn_Speed(record.get(), at, east, to, north), CCarDriver::TURN_SPEED)
        << "a record not measured yet";
    struct Case {
        float value;
        float expected;
    } cases[] = {{8.0f, 8.0f}, {1.0f, 2.777778f}, {-1.0f, 2.777778f}, {0.0f, 2.777778f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The cells around the turn hold the value; one far cell tells that the car was
        // measured.
        for (float& v : record->turnSpeed)
            v = 20.0f;
        const float u = (10 + 10) * 0.48f, w = 6 * 0.48f, a = (3.14159265f / 2) * 8 / 3.14159265f;
        for (int i : {int(std::floor(u)), int(std::ceil(u))})
            for (int j : {int(std::floor(w)), int(std::ceil(w))})
                for (int k : {int(std::floor(a)), int(std::ceil(a))})
                    record->turnSpeed[Char_Grid_Index(i, j, k)] = c.value;
        EXPECT_NEAR(Car_Turn_Speed(record.get(), at, east, to, north), c.expected, 1e-4f);
        // The same turn to the right reads the same cells (the grid holds left turns).
        EXPECT_NEAR(Car_Turn_Speed(record.get(), at, east, DPoint2(10, -6), DPoint2(0, -1)),
                    c.expected, 1e-4f);
    }
}

} // namespace
