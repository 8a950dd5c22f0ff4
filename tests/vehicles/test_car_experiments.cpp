// The calibration run over the demo's car models written at run time: what it measures, what
// it prints, what it writes, and how it treats models that are up to date, edited, broken or a
// table that cannot be written.
#include "test_car_models_fixture.h"

#include "console/console_text.h"
#include "physics/contacts.h"
#include "sys/data_path.h"
#include "vehicles/car_experiments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace cartest;

constexpr const char* TABLE = "Data\\CarChar.dat";
constexpr float KMH_150 = 41.666668f;

// The console's lines, oldest first.
std::vector<std::string> Lines(const ConsoleText& console) {
    return Console_Lines(console);
}

bool Has_Line(const ConsoleText& console, const std::string& wanted) {
    for (const std::string& line : Lines(console))
        if (line == wanted)
            return true;
    return false;
}

std::string All_Lines(const ConsoleText& console) {
    std::string all;
    for (const std::string& line : Lines(console))
        all += line + "\n";
    return all;
}

class CarExperiments : public Car_Models_World {
  protected:
    CarExperiments() : Car_Models_World({"ago.tkm", "minicar.tkm"}) {}
    void SetUp() override {
        Car_Models_World::SetUp();
        // Room for the acceleration runs: ground from the origin's cells up to x 1024.
        if (with_ground)
            Ground(-64, -64, 1024, 64);
        table.Load(TABLE); // no file yet: the default record alone
    }
    int Run() {
        console = std::make_unique<ConsoleText>(400);
        return Run_Car_Experiments(table, *console, world.get(), nullptr, TABLE, with_turns);
    }
    std::string File_Bytes() { return root.Read_File("data/CarChar.dat"); }

    bool with_ground = true;
    // The turn runs take minutes per car: the runs here measure the rest (the turn cells are
    // measured in test_car_turn_experiments.cpp).
    bool with_turns = false;
    CarCharacteristics table;
    std::unique_ptr<ConsoleText> console;
};

// No world ground under the start point, or only the first road cell: the runs drive on the
// physics step's own flat test ground, whatever the space's geometry holds.
class CarExperimentsWithoutGround : public CarExperiments {
  protected:
    CarExperimentsWithoutGround() { with_ground = false; }
};

TEST_F(CarExperimentsWithoutGround, TheCarsAreMeasuredOnTheTestGroundWhateverTheWorldHolds) {
    std::string first;
    for (const bool short_ground : {false, true}) {
        SCOPED_TRACE(short_ground ? "ground of one cell" : "no ground");
        if (short_ground) {
            Ground(-64, -64, 64, 64); // ends 64 m ahead of the start: too short for any run
            table.Clear();
            table.Load("Data\\Missing.dat");
        }
        ASSERT_EQ(Run(), 2) << All_Lines(*console);
        EXPECT_EQ(All_Lines(*console).find("Experiment failed"), std::string::npos);
        EXPECT_EQ(Car_Experiment_In_Progress(), 0);
        EXPECT_FALSE(Rigid_Step().experiment);
        for (const char* name : {"ago.tkm", "minicar.tkm"}) {
            SCOPED_TRACE(name);
            const CarCharRecord* r = table.Record(table.Find(name));
            ASSERT_NE(r, nullptr);
            EXPECT_GT(r->timeTo100, 2.0f);
            EXPECT_LT(r->timeTo100, 60.0f);
            ASSERT_GE(r->brakeDistance.Count(), 5);
            const float stop = r->brakeDistance.Value_At(r->brakeDistance.X(0));
            EXPECT_GT(stop, 40.0f);
            EXPECT_LT(stop, 400.0f);
        }
        // The world's own ground changes nothing: the same measurements, byte for byte.
        if (short_ground)
            EXPECT_TRUE(File_Bytes() == first);
        else
            first = File_Bytes();
    }
}

TEST_F(CarExperiments, EveryModelIsMeasuredIntoItsOwnRecordWithinSaneBounds) {
    ASSERT_EQ(table.Count(), 1); // the default record
    EXPECT_EQ(Run(), 2) << All_Lines(*console);
    EXPECT_EQ(Car_Experiment_In_Progress(), 0);
    EXPECT_FALSE(Rigid_Step().experiment);
    // The default record made way for the measured ones.
    ASSERT_EQ(table.Count(), 2);
    float times[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "ago.tkm" : "minicar.tkm";
        SCOPED_TRACE(name);
        const CarCharRecord* r = table.Record(table.Find(name));
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name.Text(), name);
        EXPECT_NE(r->modelTime, 0u);
        times[i] = r->timeTo100;
        EXPECT_GT(r->timeTo100, 2.0f);
        EXPECT_LT(r->timeTo100, 60.0f);
        // Braking from 150 km/h: from 41.67 m/s down to a stop, the distance and time growing
        // as the speed falls.
        for (const TabulatedCurve* c :
             {&r->brakeDistance, &r->brakeTime, &r->handbrakeDistance, &r->handbrakeTime}) {
            ASSERT_GE(c->Count(), 5);
            EXPECT_FLOAT_EQ(c->X(c->Count() - 1), KMH_150);
            EXPECT_LE(c->X(0), 0.0f + 1e-3f);
            EXPECT_GT(c->Value_At(c->X(0)), c->Value_At(KMH_150 * 0.5f));
        }
        for (const TabulatedCurve* c : {&r->brakeDistance, &r->handbrakeDistance}) {
            const float stop = c->Value_At(c->X(0));
            EXPECT_GT(stop, 40.0f);
            EXPECT_LT(stop, 400.0f);
        }
        for (const TabulatedCurve* c : {&r->brakeTime, &r->handbrakeTime}) {
            const float stop = c->Value_At(c->X(0));
            EXPECT_GT(stop, 2.0f);
            EXPECT_LT(stop, 30.0f);
        }
        // Full throttle: time and distance grow with the speed reached.
        ASSERT_GE(r->accelTime.Count(), 5);
        EXPECT_LT(r->accelTime.Value_At(10.0f), r->accelTime.Value_At(25.0f));
        EXPECT_LT(r->accelDistance.Value_At(10.0f), r->accelDistance.Value_At(25.0f));
        // The time to 100 km/h agrees with the acceleration curve (points every 5 km/h).
        EXPECT_NEAR(r->accelTime.Value_At(27.777779f), r->timeTo100, 1.0f);
    }
    // The small light car and the standard one are different cars.
    EXPECT_NE(times[0], times[1]);

    // The progress lines, in order.
    const std::vector<std::string> expected = {
        "     -=-=-=-=- Car experiments -=-=-=-=-",
        "2 cars found, 2 cars to calculate:",
        "  1) ago.tkm - not calculated yet",
        "  2) minicar.tkm - not calculated yet",
        "Experiments...",
        "",
        "   *** ago.tkm (1 of 2) ***",
        "-Brake 100% ",
        "-HandBrake 100% ",
        "-Acceleration 100% ",
        "-TimeTo100 100% ",
        "Saving Data\\CarChar.dat (ago.tkm)... OK",
        "",
        "   *** minicar.tkm (2 of 2) ***",
        "-Brake 100% ",
        "-HandBrake 100% ",
        "-Acceleration 100% ",
        "-TimeTo100 100% ",
        "Saving Data\\CarChar.dat (minicar.tkm)... OK",
        "     -=-=-=- End of car experiments -=-=-=-",
    };
    std::vector<std::string> lines = Lines(*console);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    EXPECT_EQ(lines, expected);

    // The written file reads back into the same records.
    CarCharacteristics again;
    ASSERT_TRUE(again.Load(TABLE)) << again.Error_Text().Text();
    ASSERT_EQ(again.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const CarCharRecord& a = *table.Record(i);
        const CarCharRecord& b = *again.Record(again.Find(a.name.Text()));
        EXPECT_EQ(a.modelTime, b.modelTime);
        EXPECT_EQ(a.timeTo100, b.timeTo100);
        EXPECT_EQ(a.brakeDistance.Count(), b.brakeDistance.Count());
        EXPECT_EQ(a.accelTime.Value_At(20.0f), b.accelTime.Value_At(20.0f));
    }
}

TEST_F(CarExperiments, TwoRunsFromTheSameStartWriteTheSameBytes) {
    ASSERT_EQ(Run(), 2);
    const std::string first = File_Bytes();
    table.Clear();
    table.Load("Data\\Missing.dat");
    ASSERT_EQ(Run(), 2);
    EXPECT_EQ(File_Bytes().size(), first.size());
    EXPECT_TRUE(File_Bytes() == first);
}

TEST_F(CarExperiments, UpToDateModelsAreListedReadyAndOnlyEditedOnesAreMeasuredAgain) {
    ASSERT_EQ(Run(), 2);
    // Nothing to do: the plural for zero cars, only the write test saves.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Has_Line(*console, "2 cars found, 0 cars to calculate:")) << All_Lines(*console);
    EXPECT_TRUE(Has_Line(*console, "  1) ago.tkm + ready"));
    EXPECT_TRUE(Has_Line(*console, "  2) minicar.tkm + ready"));
    EXPECT_EQ(All_Lines(*console).find("Saving"), std::string::npos);

    // A model measured before its file was last written is measured again, into its record.
    const int index = table.Find("ago.tkm");
    table.Record(index)->modelTime = 0;
    table.Record(index)->timeTo100 = -1;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Has_Line(*console, "2 cars found, 1 car to calculate:")) << All_Lines(*console);
    EXPECT_TRUE(Has_Line(*console, "  1) ago.tkm - not calculated yet"));
    EXPECT_TRUE(Has_Line(*console, "  2) minicar.tkm + ready"));
    EXPECT_TRUE(Has_Line(*console, "   *** ago.tkm (1 of 1) ***"));
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Find("ago.tkm"), index);
    EXPECT_GT(table.Record(index)->timeTo100, 0.0f);
    EXPECT_NE(table.Record(index)->modelTime, 0u);
}

TEST_F(CarExperiments, AModelThatIsNoCarIsReportedAndTheOthersAreStillMeasured) {
    writers::Car_Fixture broken;
    broken.car_descriptor = false;
    Write_Model("Broken.TKM", writers::Car_Fixture_Bytes(broken));
    sys::Flush_Directory_Cache();
    ASSERT_EQ(Run(), 2) << All_Lines(*console);
    EXPECT_TRUE(Has_Line(*console, "3 cars found, 3 cars to calculate:")) << All_Lines(*console);
    // Names are listed lower case and sorted by byte value.
    EXPECT_TRUE(Has_Line(*console, "  2) broken.tkm - not calculated yet"));
    EXPECT_TRUE(Has_Line(*console, "Car execute error: Cant create car."));
    EXPECT_TRUE(Has_Line(*console, "Saving Data\\CarChar.dat (broken.tkm)... OK"));
    EXPECT_EQ(table.Find("broken.tkm"), -1);
    EXPECT_EQ(table.Count(), 2);
}

TEST_F(CarExperiments, ATableThatCannotBeWrittenStopsTheRunBeforeAnyCar) {
    std::filesystem::create_directories(root.Host("data/CarChar.dat")); // a folder in its way
    EXPECT_EQ(Run(), 0);
    const std::vector<std::string> lines = Lines(*console);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Save error: ", 0), 0u) << All_Lines(*console);
    // The message wraps at the console's width.
    std::string message;
    for (size_t i = 1; i < lines.size(); ++i)
        message += lines[i];
    EXPECT_NE(message.find(" (Data\\CarChar.dat)."), std::string::npos) << message;
    EXPECT_EQ(All_Lines(*console).find("Experiments..."), std::string::npos);
    EXPECT_EQ(table.Count(), 1);
}

} // namespace
