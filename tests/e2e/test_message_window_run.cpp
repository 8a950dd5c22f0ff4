// End to end: the message window opened from the console in the running game on the demo
// folder. Once the console has closed after "GO!" the script opens it, types "iconwindow"
// with a text and Enter (one key a frame), closes the console, takes a screenshot with the
// window over the city, types a second line and quits with F10. The window must hold the
// typed text without an icon and draw at the top right of the screen; the second line's
// window must replace the first.
#include "Main/main_window.h"
#include "run_steps.h"
#include "screenshot_tga.h"

#include "console/console.h"
#include "hud/message_window.h"
#include "kernel/base_server.h"
#include "render/render_device.h"
#include "support/test_support.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 3000;

struct Window_Result {
    bool typed = false, opened = false, no_icon = false;
    int windows = 0;         // message windows after the second line
    std::string second_text; // the first line of the window then
    std::string text;        // the window's lines without their blanks
    float panel[4] = {};     // left, top, right, bottom (640 x 480 units)
    std::string scrollback;
    int shots = 0, frames = 0;
};
Window_Result Result;

CMessageWindow* Message_Window() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CMessageWindow*>(kernel->Find_Execute_By_Name(MESSAGE_WINDOW_NAME))
                  : nullptr;
}

int Count_Windows() {
    int n = 0;
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* c) {
                if (o->Name().Equals_Text(MESSAGE_WINDOW_NAME) && !o->Has_Flags(EXEC_DELETED))
                    ++*static_cast<int*>(c);
            },
            &n);
    return n;
}

class Message_Window_Script : public ExecuteObject {
  public:
    Message_Window_Script() : ExecuteObject(50, "message window script") {}
    static void Screenshot() { test::Request_Screenshot(Result.shots); }
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                Screenshot();
                typist.Open();
                step = 1;
            }
            break;
        case 1:
            if (!typist.Typed(*console))
                break;
            Result.typed = true;
            Result.scrollback = test::Scrollback(console);
            // The line runs once the game has taken the Enter key.
            if (Result.scrollback.find(">IconWindow") == std::string::npos && ++waited < 30)
                break;
            if (CMessageWindow* w = Message_Window()) {
                Result.opened = true;
                Result.no_icon = w->icon == nullptr;
                for (const std::string& line : w->text->Lines())
                    for (char c : line)
                        if (c != ' ')
                            Result.text += c;
                Result.panel[0] = w->left, Result.panel[1] = w->top;
                Result.panel[2] = w->left + w->width, Result.panel[3] = w->top + w->height;
            }
            Press_Key(test::SCANCODE_GRAVE);
            waited = 0;
            step = 2;
            break;
        case 2:
            if (console->State() == CONSOLE_CLOSED && ++waited > 5) {
                Screenshot();
                waited = 0;
                step = 3;
            }
            break;
        case 3: // a second line: its window replaces the first
            second.Open();
            step = 4;
            break;
        case 4:
            if (!second.Typed(*console))
                break;
            if (test::Scrollback(console).find(">IconWindow second") == std::string::npos &&
                ++waited < 30)
                break;
            Result.windows = Count_Windows();
            if (CMessageWindow* w = Message_Window())
                Result.second_text = w->text->Lines().empty() ? "" : w->text->Lines()[0];
            Press_Key(test::SCANCODE_F10);
            step = 5;
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, waited = 0;
    test::Console_Typist typist{"iconwindow meet me at the pier."};
    test::Console_Typist second{"iconwindow second."};
};

TEST(MessageWindowRun, TheConsoleOpensTheWindowOverTheCityAndASecondReplacesIt) {
    // Without the story, whose opening call would show its own message window.
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Window_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Message_Window_Script>);
    ASSERT_TRUE(Result.typed) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.opened) << Result.scrollback;
    EXPECT_TRUE(Result.no_icon);
    EXPECT_EQ(Result.text, "meetmeatthepier.");
    // The panel ends 10 units from the screen's right edge, 10 below its top.
    EXPECT_FLOAT_EQ(Result.panel[2], 630);
    EXPECT_FLOAT_EQ(Result.panel[1], 10);
    EXPECT_EQ(Result.windows, 1);
    EXPECT_EQ(Result.second_text, "second.");
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(run.Screens()))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    ASSERT_EQ(files.size(), 2u);
    test::Screenshot_Tga before, with_window;
    ASSERT_TRUE(before.Read(files[0]));
    ASSERT_TRUE(with_window.Read(files[1]));
    // Most of the panel's pixels changed: the background picture covers the city there.
    const int x0 = int(Result.panel[0]) + 2, x1 = int(Result.panel[2]) - 2;
    const int y0 = int(Result.panel[1]) + 2, y1 = int(Result.panel[3]) - 2;
    const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
    EXPECT_GT(with_window.Differing(before, x0, y0, x1, y1), area / 2);
}

} // namespace
