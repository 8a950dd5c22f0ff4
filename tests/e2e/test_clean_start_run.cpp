// End to end: a newcomer's first start. The executable's own run (Run_Program) in-process on the
// demo folder that make_demo builds, at the demo's own window size: the city loads, the console
// closes after "GO!", a screenshot is taken with the SNAPSHOT key and F10 ends the game. The
// log of that start names no missing file and no failure, and the screenshot shows the city.
#include "Main/main_window.h"
#include "log_checks.h"
#include "run_steps.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600; // the demo's settings
constexpr int FRAME_LIMIT = 3000;
constexpr int FRAMES_AFTER_CLOSE = 10; // the view settles before the screenshot

bool Shot_Written = false;

class Start_Script : public ExecuteObject {
  public:
    Start_Script() : ExecuteObject(10, "start script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(frames, FRAME_LIMIT);
        if (!console)
            return;
        if (!taken) {
            if (console->State() == CONSOLE_CLOSED && ++closed_frames == FRAMES_AFTER_CLOSE) {
                shots.Take();
                taken = true;
            }
            return;
        }
        Shot_Written = shots.Close_Once_Written();
    }

  private:
    int frames = 0, closed_frames = 0;
    bool taken = false;
    test::Screenshots shots;
};

TEST(CleanStartRun, TheDemoStartsWithoutAMissingFileOrAFailureAndTakesAScreenshot) {
    test::Demo_Run run;
    if (HasFatalFailure())
        return;
    Shot_Written = false;
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Start_Script>);
    ASSERT_TRUE(Shot_Written) << log;
    EXPECT_NE(log.find("  World: "), std::string::npos) << log;
    EXPECT_NE(log.find("  GO!"), std::string::npos) << log;
    EXPECT_EQ(test::Failure_Lines(log), std::vector<std::string>{}) << log;

    int width = 0, height = 0;
    const std::vector<uint32_t> picture =
        test::Read_Tga(run.Screens() + "/screen1.tga", width, height);
    ASSERT_EQ(width, WIDTH);
    ASSERT_EQ(height, HEIGHT);
    // The city, not an empty frame: streets, buildings and sky make many colours.
    const std::set<uint32_t> colours(picture.begin(), picture.end());
    EXPECT_GT(colours.size(), 50u);
}

} // namespace
