// End to end: the game with all its wiring (Install_Engine_Services: render device, input
// manager, console drawing) in the main window, headless, with the console open at start. The
// start-up labels must reach the console's scrollback; then keys pushed onto SDL's event queue
// (the path a real key takes) close and open the console, type a line and enter it, and the
// interpreter's answer must appear in the scrollback; a screenshot of that frame must show the
// console drawn with the font from the font writer.
#include "Main/engine_services.h"
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "render/render_device.h"
#include "support/test_support.h"
#include "support/test_world.h"
#include "sys/input_devices.h"
#include "sys/window.h"
#include "writers/font_writer.h"
#include "writers/model_writer.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test::Scrollback;

constexpr int FRAME_LIMIT = 600; // the script gives up (and fails) after so many frames

// What the script saw.
struct Script_Result {
    std::string startup_scrollback;
    std::string final_scrollback;
    bool reopened = false;
    bool answered = false;
    int frames = 0;
};
Script_Result Result;

// What the script types (lower case letters only) and how it knows the game answered.
struct Script_Line {
    std::string typed;
    bool (*answered)(const CConsole& console);
};
Script_Line Line;

// Runs the script one step per frame: wait for the console to finish closing after "GO!",
// open it with the console key, type the line and Enter, wait for the answer, take a
// screenshot, quit.
class Console_Script : public ExecuteObject {
  public:
    Console_Script() : ExecuteObject(10, "console script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console) {
            if (Console_Instance)
                Result.final_scrollback = Scrollback(Console_Instance) +
                                          "[input: " + Console_Instance->Input().Text() + "]";
            return;
        }
        switch (step) {
        case 0: // the first frame: the labels of the start-up
            Result.startup_scrollback = Scrollback(console);
            step = 1;
            break;
        case 1: // closing after "GO!"
            if (console->State() == CONSOLE_CLOSED) {
                typist.Open();
                step = 2;
            }
            break;
        case 2: // one key a frame, as a typist would (the device buffers a few keys a frame)
            if (typist.Typed(*console) && Line.answered(*console)) {
                Result.answered = true;
                if (Render_Device)
                    Render_Device->screenshot_request = 1;
                step = 3;
            }
            Result.reopened = typist.Opened();
            break;
        case 3: // the screenshot is written at the end of the frame that asked for it
            Result.final_scrollback = Scrollback(console);
            Quit_Requested = true;
            break;
        default:
            break;
        }
    }

  private:
    int step = 0;
    test::Console_Typist typist{Line.typed};
};

// Green of a 24-bit uncompressed TGA's pixels (the screenshot writer's format).
int64_t Green_Sum(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 18)
        return -1;
    width = b[12] | b[13] << 8;
    height = b[14] | b[15] << 8;
    const size_t start = 18 + b[0];
    if (b[2] != 2 || b[16] != 24 || b.size() < start + size_t(width) * size_t(height) * 3)
        return -1;
    int64_t sum = 0;
    for (size_t i = start; i + 2 < b.size(); i += 3)
        sum += b[i + 1];
    return sum;
}

// Writes the console's font and background and the test world into the data root.
void Write_Console_Data(test::Temp_Data_Root& root) {
    std::vector<uint8_t> font;
    std::string error;
    ASSERT_TRUE(writers::Console_Font_Bytes(writers::CONSOLE_FONT_FACE, font, error)) << error;
    root.Write_File("data/textures/ConsoleFont.mt", font);
    root.Write_File("data/textures/console1.mt",
                    writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                        8, 8, 1, 2, [](int, int, int) -> uint16_t { return 0xA000; })));
    ASSERT_TRUE(test::Write_Test_World(root.Path(), error)) << error;
}

// Plays the game in the main window with the console script typing `line`; returns the text
// of an engine error that ended it, empty when it ended by the script's quit.
std::string Run_Console_Script(test::Temp_Data_Root& root, Script_Line line) {
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    GameSettings& s = Settings();
    s.World.Assign_Text(test::TEST_WORLD);
    s.FullScreen = 0;
    s.Logo = 0;
    s.Sound = 0;
    s.ScreenWidth = 320;
    s.ScreenHeight = 240;
    s.TrueColor = 1;
    s.InitialConsole = 1;
    s.ConsoleOpenTime = 0.1f;
    Install_Engine_Services();
    sys::Script_Focus(true);
    Result = Script_Result();
    Line = std::move(line);
    return test::Play_In_Main_Window("console run", 320, 240, test::Build_Script<Console_Script>);
}

TEST(ConsoleRun, StartupLabelsReachTheConsoleAndATypedLineIsAnswered) {
    test::Temp_Data_Root root;
    Write_Console_Data(root);
    EXPECT_EQ(Run_Console_Script(root, {"debug",
                                        [](const CConsole& console) {
                                            return Scrollback(&console).find("Debug is ") !=
                                                   std::string::npos;
                                        }}),
              "")
        << "log:\n"
        << root.Read_File("engine.log");

    // The start-up labels, in order, in the console's own scrollback.
    size_t at = 0;
    for (const char* label : {"Velmarck Engine", "Creating entities...", "  GO!"}) {
        const size_t found = Result.startup_scrollback.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << " in:\n" << Result.startup_scrollback;
        at = found;
    }
    EXPECT_TRUE(Result.reopened) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.answered) << Result.final_scrollback;
    // The echo of the line in its registered spelling, then the variable's value.
    EXPECT_NE(Result.final_scrollback.find(">Debug\nDebug is 0\n"), std::string::npos)
        << Result.final_scrollback;

    // The frame of the answer: the console drawn (green text) into the screenshot.
    const std::string shot = root.Host("Screens/screen1.tga");
    ASSERT_TRUE(std::filesystem::exists(shot));
    int w = 0, h = 0;
    const int64_t green = Green_Sum(shot, w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_GT(green, 100 * 140); // more than a hundred texels of text green
}

} // namespace

namespace {

// The console's "Reload": at the next frame the world storage is built anew and the cells
// around the start point load at once.
TEST(ConsoleRun, ReloadTypedInTheConsoleBuildsTheWorldAgainWithTheCellsAroundTheStart) {
    test::Temp_Data_Root root;
    Write_Console_Data(root);
    static std::string log_path;
    log_path = root.Host("engine.log");
    EXPECT_EQ(Run_Console_Script(root, {"reload",
                                        [](const CConsole&) {
                                            std::ifstream in(log_path);
                                            std::string log((std::istreambuf_iterator<char>(in)),
                                                            std::istreambuf_iterator<char>());
                                            return log.find(") loaded") != std::string::npos;
                                        }}),
              "");
    const std::string log = root.Read_File("engine.log");
    ASSERT_TRUE(Result.answered) << log;
    // The first load, then the reload's: the header read again, then a cell loaded at once.
    const size_t first = log.find("Load World Header...");
    ASSERT_NE(first, std::string::npos) << log;
    const size_t again = log.find("Load World Header...", first + 1);
    ASSERT_NE(again, std::string::npos) << log;
    EXPECT_NE(log.find(") loaded", again), std::string::npos) << log;
    EXPECT_EQ(log.find("World reload failed"), std::string::npos) << log;
}

} // namespace

namespace {

// Shift pressed and released around "(" and ")" within one frame, faster than the game handles
// keys: each key types by the Shift state of its own event.
TEST(ConsoleRun, ShiftedKeysTypedWithinAFrameKeepTheirShift) {
    test::Temp_Data_Root root;
    Write_Console_Data(root);
    EXPECT_EQ(Run_Console_Script(root, {"sun (1)",
                                        [](const CConsole& console) {
                                            return Scrollback(&console).find("bad value") !=
                                                   std::string::npos;
                                        }}),
              "");
    ASSERT_TRUE(Result.answered) << Result.final_scrollback;
    EXPECT_NE(Result.final_scrollback.find(">Sun (1)\n(: bad value, 0 or 1 expected\n"),
              std::string::npos)
        << Result.final_scrollback;
}

// A model placed by typing its file's name, then painted by its ConModel ID.
TEST(ConsoleRun, AModelPlacedFromTheConsoleIsPaintedByItsConModelId) {
    test::Temp_Data_Root root;
    Write_Console_Data(root);
    root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    static int tint[3];
    tint[0] = tint[1] = tint[2] = -1;
    EXPECT_EQ(Run_Console_Script(
                  root, {"box\npaintconmodel 0 300 -1 7",
                         [](const CConsole& console) {
                             if (Scrollback(&console).find("painted into") == std::string::npos ||
                                 console.console_models.Count() != 1)
                                 return false;
                             uint8_t rgb[3];
                             Model_Entity_class::From_Execute(console.console_models[0])
                                 ->GetColor(rgb[0], rgb[1], rgb[2]);
                             for (int i = 0; i < 3; ++i)
                                 tint[i] = rgb[i];
                             return true;
                         }}),
              "");
    ASSERT_TRUE(Result.answered) << Result.final_scrollback;
    EXPECT_NE(Result.final_scrollback.find(
                  "Loading model data\\models\\box.tkm at (232.00, 110.00, -4.50)\n"),
              std::string::npos)
        << Result.final_scrollback;
    EXPECT_NE(Result.final_scrollback.find(
                  ">PaintConModel 0 300 -1 7\nConModel box.tkm painted into ( 44f, 255f,   7f)\n"),
              std::string::npos)
        << Result.final_scrollback;
    EXPECT_EQ(tint[0], 44);
    EXPECT_EQ(tint[1], 255);
    EXPECT_EQ(tint[2], 7);
}

} // namespace
