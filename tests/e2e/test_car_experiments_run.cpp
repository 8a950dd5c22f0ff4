// End to end: the calibration command in the running game on the demo folder that make_demo
// builds. Once the console has closed after "GO!" the script opens it with its key, types
// "carexperiments" and Enter (one key a frame), then closes the window with F10. Every demo
// car model must be measured on the physics step's test ground, none failing although the
// demo city has no kilometre of flat road, and "Data\CarChar.dat" must hold their records.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "support/test_support.h"
#include "sys/data_path.h"
#include "vehicles/car_char.h"
#include "vehicles/car_experiments.h"
#include "writers/car_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000; // the script gives up (and quits) after so many frames

struct Experiments_Result {
    bool typed = false, finished = false;
    int frames = 0;
    std::string scrollback; // the console's text, oldest line first
};
Experiments_Result Result;

class Experiments_Script : public ExecuteObject {
  public:
    Experiments_Script() : ExecuteObject(50, "car experiments script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console) {
            if (Console_Instance)
                Result.scrollback = test::Scrollback(Console_Instance);
            return;
        }
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++settled > 10) {
                typist.Open();
                step = 1;
            }
            break;
        case 1: // one key a frame; the command runs within the frame that takes Enter
            if (!typist.Typed(*console))
                break;
            Result.typed = true;
            Result.scrollback = test::Scrollback(console);
            if (Result.scrollback.find("End of car experiments") != std::string::npos) {
                Result.finished = true;
                Press_Key(test::SCANCODE_F10);
                step = 2;
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, settled = 0;
    test::Console_Typist typist{"carexperiments"};
};

TEST(CarExperimentsRun, TheCommandMeasuresEveryDemoCarOnTheTestGroundAndWritesTheTable) {
    test::Demo_Run run;
    if (HasFatalFailure())
        return;
    test::Temp_Data_Root& root = run.root;
    const std::string written_by_demo = root.Read_File("data/CarChar.dat");
    ASSERT_FALSE(written_by_demo.empty());
    Result = Experiments_Result();
    run.Play(WIDTH, HEIGHT, test::Build_Script<Experiments_Script>);
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames << "\n" << Result.scrollback;
    EXPECT_EQ(Result.scrollback.find("Experiment failed"), std::string::npos) << Result.scrollback;
    for (const char* error : {"Car execute error", "Save error"})
        EXPECT_EQ(Result.scrollback.find(error), std::string::npos) << Result.scrollback;

    // The table on disk holds a measured record of every demo car.
    EXPECT_NE(root.Read_File("data/CarChar.dat"), written_by_demo);
    CarCharacteristics table;
    sys::Set_Data_Root(root.Path());
    ASSERT_TRUE(table.Load("Data\\CarChar.dat")) << table.Error_Text().Text();
    for (const writers::Demo_Car_Model& car : writers::Demo_Car_Models()) {
        SCOPED_TRACE(car.file_name);
        EXPECT_NE(Result.scrollback.find(std::string("*** ") + car.file_name), std::string::npos);
        const CarCharRecord* record = table.Record(table.Find(car.file_name.c_str()));
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->modelTime, 0u);
        EXPECT_GT(record->timeTo100, 1.0f);
        EXPECT_LT(record->timeTo100, 100.0f);
        ASSERT_GE(record->brakeDistance.Count(), 5);
        EXPECT_GT(record->brakeDistance.Value_At(record->brakeDistance.X(0)), 10.0f);
        // The turn runs filled the grid: straight ahead 40 m at 95 km/h, turns reached.
        EXPECT_NEAR(record->turnSpeed[Char_Grid_Index(24, 0, 0)], 26.388891f, 1e-3f);
        EXPECT_GT(std::count_if(std::begin(record->turnSpeed), std::end(record->turnSpeed),
                                [](float v) { return v > 0; }),
                  CHAR_GRID_CELLS / 10);
    }
}

} // namespace
