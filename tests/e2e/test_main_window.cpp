// The main window with the real game object in it, headless: the loop runs frames only while
// the window is active, key and mouse messages reach the game, F10 and the close message shut
// the game down before the window, a restart replaces the game between frames, and the three
// phases of App_Main report failures and return 0.
#include "Main/main_window.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "platform/cd_audio.h"
#include "support/test_support.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_seen;
int g_frames = 0;
int g_quit_after = 0;  // > 0: the frame counter sets the quit flag at that frame
int g_close_after = 0; // > 0: the frame counter closes the main window at that frame

// Counts the game's frames (one object per game object, made by the first creation step).
class Frame_Counter : public ExecuteObject {
  public:
    Frame_Counter() : ExecuteObject(10, "frame counter") {}
    ~Frame_Counter() override { g_seen.push_back("counter destroyed"); }
    void Execute(float) override {
        ++g_frames;
        if (g_quit_after && g_frames == g_quit_after)
            Quit_Requested = true;
        if (g_close_after && g_frames == g_close_after)
            sys::Post_Message(Main_Window_Handle, sys::WINDOW_CLOSE, 0, 0);
    }
};

// Takes the input focus and keeps the input messages it gets as text.
class Input_Catcher : public ExecuteObject {
  public:
    Input_Catcher() : ExecuteObject(10, "catcher") { Kernel()->Add_Input_Focus(this); }
    bool Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) override {
        Message_Reader reader(payload);
        std::string text = std::to_string(code) + "/" + std::to_string(sender);
        while (reader.Ok() && !reader.At_End())
            text += " " + std::to_string(reader.Read_Dword());
        g_seen.push_back(text);
        return true;
    }
};

void Build_Counter(GameApplication&, bool restarting) {
    new Frame_Counter;
    g_seen.push_back(restarting ? "game rebuilt" : "game built");
}
void Build_Failure(GameApplication&, bool) {
    Throw_Text("kaput");
}
void Capture_Log(const char* text, void*) {
    g_seen.push_back(std::string("log: ") + text);
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Log_Set_Sink(Capture_Log, nullptr);
        GameSettings& s = Settings();
        s.FullScreen = 0;
        s.Logo = 0;
        s.ScreenWidth = 320;
        s.ScreenHeight = 200;
        previous_builder = Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, Build_Counter);
        g_seen.clear();
        g_frames = g_quit_after = g_close_after = 0;
        Quit_Requested = false;
    }
    void TearDown() override {
        delete window;
        window = nullptr;
        Main_Window = nullptr;
        Quit_Requested = false;
        Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, previous_builder);
        sys::Window_System_Shutdown(); // drops queued messages and a pending quit
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    void Open() {
        window = new MainWindow("test window", 320, 200, 0, false);
        Main_Window = window;
    }
    bool Seen(const std::string& what) const {
        for (const std::string& s : g_seen)
            if (s == what)
                return true;
        return false;
    }
    intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam = 0) {
        return sys::Send_Message(window->Window_Handle(), message, wparam, lparam);
    }

    test::Temp_Data_Root root;
    MainWindow* window = nullptr;
    Entity_Step_Builder previous_builder = nullptr;
};

TEST_F(MainWindowTest, WithoutIntroTheLoopBuildsTheGameAndRunsFramesUntilQuit) {
    Open();
    EXPECT_FALSE(window->Intro_Running());
    EXPECT_EQ(window->Game(), nullptr);
    EXPECT_EQ(Main_Window_Handle, window->Window_Handle());
    g_quit_after = 3;
    window->Run();
    EXPECT_EQ(g_frames, 3);
    ASSERT_NE(window->Game(), nullptr);
    EXPECT_EQ(window->Game()->Frames_Counted(), 3u);
    delete window;
    window = nullptr;
    EXPECT_TRUE(Seen("counter destroyed"));
    EXPECT_EQ(Current_Kernel(), nullptr);
    EXPECT_EQ(Main_Window_Handle, nullptr);
}

TEST_F(MainWindowTest, MinimisedWindowRunsNoFramesAndStillClosesNormally) {
    Open();
    sys::Window* handle = window->Window_Handle();
    sys::Post_Message(handle, sys::WINDOW_SIZE, sys::WINDOW_SIZE_MINIMIZED, 0);
    sys::Post_Message(handle, sys::WINDOW_CLOSE, 0, 0);
    window->Run();
    EXPECT_EQ(g_frames, 0);
    EXPECT_FALSE(window->Active());
    EXPECT_EQ(window->Game(), nullptr); // the close deleted the game before the window
    EXPECT_TRUE(Seen("counter destroyed"));
    EXPECT_FALSE(sys::Is_Window(handle));
}

TEST_F(MainWindowTest, SizeMessagesSetActivity) {
    Open();
    struct Case {
        uint32_t kind;
        bool active;
    } cases[] = {{sys::WINDOW_SIZE_MINIMIZED, false},
                 {sys::WINDOW_SIZE_RESTORED, true},
                 {sys::WINDOW_SIZE_MAXHIDE, false},
                 {sys::WINDOW_SIZE_MAXIMIZED, true},
                 {sys::WINDOW_SIZE_MAXSHOW, true}};
    for (const Case& c : cases) {
        Send(sys::WINDOW_SIZE, c.kind);
        EXPECT_EQ(window->Active(), c.active) << c.kind;
    }
}

TEST_F(MainWindowTest, KeyAndMouseMessagesReachTheGame) {
    Open();
    // Before the game exists nothing is forwarded and nothing fails.
    EXPECT_EQ(Send(sys::WINDOW_KEY_DOWN, 'A'), 0);
    window->Start_Game();
    ASSERT_NE(window->Game(), nullptr);
    new Input_Catcher;
    g_seen.clear();
    Send(sys::WINDOW_KEY_DOWN, 'A');
    Send(sys::WINDOW_KEY_UP, 'A', sys::KEY_FLAG_SHIFT); // a key's modifiers go along with it
    Send(sys::WINDOW_SYS_KEY_DOWN, sys::VKEY_MENU, sys::KEY_FLAG_CONTROL);
    Send(sys::WINDOW_KEY_DOWN, sys::VKEY_ESCAPE); // no intro: Escape is a key like any other
    Send(sys::WINDOW_MOUSE_MOVE, sys::MOUSE_FLAG_SHIFT, sys::Mouse_Position_Param(3, 4));
    Send(sys::WINDOW_LBUTTON_DOUBLE, sys::MOUSE_FLAG_LBUTTON, 5);
    Send(sys::WINDOW_RBUTTON_DOWN, sys::MOUSE_FLAG_RBUTTON, 6);
    Send(sys::WINDOW_RBUTTON_DOUBLE, sys::MOUSE_FLAG_RBUTTON, 7);
    Send(sys::WINDOW_MBUTTON_DOWN, sys::MOUSE_FLAG_MBUTTON, 8); // not forwarded
    Send(sys::WINDOW_VIDEO_NOTIFY, 0);                          // a video ended
    EXPECT_EQ(g_seen, (std::vector<std::string>{"1/1 65 0", "1/1 65601 4", "1/1 18 8", "1/1 27 0",
                                                "1/2 512 4 262147", "1/2 513 1 5", "1/2 516 2 6",
                                                "1/2 516 2 7", "1/6"}));
}

TEST_F(MainWindowTest, F10ClosesTheGameAndTheWindow) {
    Open();
    window->Start_Game();
    sys::Window* handle = window->Window_Handle();
    EXPECT_EQ(Send(sys::WINDOW_KEY_DOWN, sys::VKEY_F10), 0);
    EXPECT_EQ(window->Game(), nullptr);
    EXPECT_FALSE(sys::Is_Window(handle));
    // The loop then ends on the quit message.
    window->Run();
    EXPECT_EQ(g_frames, 0);
}

// The window's destruction closes the CD audio device, whoever opened it, with or without a
// game object (whose CD player may already have closed it).
TEST_F(MainWindowTest, DestroyingTheWindowClosesTheCdAudioDevice) {
    for (bool with_game : {false, true}) {
        Open();
        if (with_game)
            window->Start_Game();
        ASSERT_EQ(Cd_Send_String("open cdaudio", nullptr, 0, nullptr), CD_OK);
        ASSERT_TRUE(Cd_Audio_Is_Open());
        delete window;
        window = nullptr;
        Main_Window = nullptr;
        EXPECT_FALSE(Cd_Audio_Is_Open()) << (with_game ? "with a game" : "without a game");
        Cd_Audio_Reset();
    }
}

TEST_F(MainWindowTest, RestartReplacesTheGameBetweenFrames) {
    Open();
    window->Start_Game();
    GameApplication* first = window->Game();
    window->Idle_Frame();
    EXPECT_EQ(g_frames, 1);
    first->Request_Restart();
    window->Idle_Frame();
    ASSERT_NE(window->Game(), nullptr);
    EXPECT_FALSE(window->Game()->Restart_Requested());
    EXPECT_EQ(Current_Kernel(), window->Game());
    EXPECT_TRUE(Seen("game rebuilt"));
    EXPECT_EQ(g_frames, 2); // the new game ran the frame
    EXPECT_EQ(window->Game()->Frames_Counted(), 1u);
}

TEST_F(MainWindowTest, AppMainRunsThePhasesAndReturnsZero) {
    g_close_after = 2;
    EXPECT_EQ(App_Main(20972), 0);
    EXPECT_FALSE(App_Main_Failed());
    EXPECT_EQ(g_frames, 2);
    EXPECT_EQ(Main_Window, nullptr); // the destroy phase deleted the window
    EXPECT_TRUE(Seen("counter destroyed"));
    EXPECT_EQ(Current_Kernel(), nullptr);
}

TEST_F(MainWindowTest, FailureWhileBuildingTheGameIsAWorkError) {
    Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, Build_Failure);
    EXPECT_EQ(App_Main(0), 0);
    EXPECT_TRUE(App_Main_Failed()); // the executable exits with 1
    EXPECT_TRUE(Seen("log: Error Create Entities kaput\n"));
    EXPECT_TRUE(Seen("log: Work Error: kaput"));
    // The window is left to the process's end; the test cleans it up.
    ASSERT_NE(Main_Window, nullptr);
    EXPECT_EQ(Main_Window->Game(), nullptr);
    window = Main_Window;
}

} // namespace
