// The game object's clock and frame step: frame time clamping, the frame rate, the time of
// day and the day/night switch, the frame limiter, the delayed save and load and the frame
// meter's message. The clock and the limiter's pause are injected.
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests move this value by hand, so frame gaps are exact and no real time passes.
uint32_t g_ms = 0;
uint32_t Fake_Ms() {
    return g_ms;
}
// Pauses are recorded in call order rather than waited for, so a test can check both their number
// and their lengths.
std::vector<uint32_t> g_sleeps;
void Fake_Sleep(uint32_t ms) {
    g_sleeps.push_back(ms);
}
// Videos, saves and loads share one list, so a single comparison also shows that nothing else was
// triggered.
std::vector<std::string> g_events;
void Record_Video(ExecuteObject* player, const char* path) {
    g_events.push_back(std::string(player->Name().Text()) + " plays " + path);
}
void Record_Save(const char* name, bool) {
    g_events.push_back(std::string("save ") + name);
}
void Record_Load(const char* name, bool) {
    g_events.push_back(std::string("load ") + name);
}

// Counts its day/night notices; may wake itself or fall asleep on the notice.
class Day_Listener : public ExecuteObject {
  public:
    Day_Listener(const char* name, uint16_t flags, bool toggle_on_notice)
        : ExecuteObject(10, name, flags), toggle(toggle_on_notice) {}
    // Toggling moves the object between the awake and the sleeping list while the notices are
    // still going out, which is when an object could be missed or told twice.
    void OnDayNightChange() override {
        ++notices;
        if (!toggle)
            return;
        if (Has_Flags(EXEC_SLEEPING))
            Wake();
        else
            Sleep();
    }
    int notices = 0;
    bool toggle;
};

// Keeps the last message it got.
class Message_Catcher : public ExecuteObject {
  public:
    Message_Catcher() : ExecuteObject(10, "FPS meter") {}
    // The payload must be one byte followed by one real. At_End also rejects a payload with
    // something left over.
    bool Message(uint32_t code, uint32_t sender_, uint32_t, const uint8_t* payload) override {
        ++count;
        last_code = code;
        sender = sender_;
        Message_Reader reader(payload);
        kind = reader.Read_Byte();
        fps = reader.Read_Real();
        ok = reader.Ok() && reader.At_End();
        return true;
    }
    int count = 0;
    uint32_t last_code = 0, sender = 0;
    int kind = 0;
    // No measured rate is negative, so a meter that never got a message can't pass a check on the
    // rate.
    float fps = -1.0f;
    bool ok = false;
};

class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Game_Services& services = Game_Service_Hooks();
        // The hooks are global. They are emptied before the fakes go in, so none set by an earlier
        // test stays behind.
        services = Game_Services{};
        services.milliseconds = Fake_Ms;
        services.sleep = Fake_Sleep;
        services.play_video = Record_Video;
        services.save_world = Record_Save;
        services.load_world = Record_Load;
        GameSettings& s = Settings();
        // Times of day are seconds since midnight: 23400 is 6:30, 71100 is 19:45 and 43200 is
        // noon.
        s.SunRise = 23400.0f;
        s.SunSet = 71100.0f;
        s.StartTime = 43200.0f;
        s.IsDay = 1;
        // Game seconds per second of frame time: a 50 ms frame moves the time of day by 5 s.
        s.TimeVelocity = 100.0f;
        s.FPSLimit = 0;
        s.ForcedSleep = 0;
        g_ms = 5000;
        g_sleeps.clear();
        g_events.clear();
        Frame_Extra_Sleep = 0;
        Excluded_Frame_Time_Ms = 0.0f;
        Console_Time_Hours = -1.0f;
        Main_Menu_Open = false;
        game = new GameApplication(nullptr, false);
    }
    // The game goes first, while the fakes are still in place. The log is detached from its file
    // here because root, which holds that file, is destroyed only after TearDown.
    void TearDown() override {
        delete game;
        Game_Service_Hooks() = Game_Services{};
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    // Advances the fake clock, then runs the clock step.
    void Clock_After(uint32_t ms) {
        g_ms += ms;
        game->Update_Clock();
    }
    void Frame_After(uint32_t ms) {
        g_ms += ms;
        game->Execute_Frame();
    }

    test::Temp_Data_Root root;
    GameApplication* game = nullptr;
};

TEST_F(ClockTest, FrameTimeIsClampedAndTheFirstFrameLastsATenth) {
    // There is no earlier reading to subtract, so the first step takes 0.1 s for both times.
    game->Update_Clock();
    EXPECT_FLOAT_EQ(game->Game_Frame_Time(), 0.1f);
    EXPECT_FLOAT_EQ(game->Measured_Frame_Time(), 0.1f);
    EXPECT_EQ(game->Frames_Per_Second(), 0.0f);
    // The game time is held between 0.001 and 0.1 s, while the measured time keeps the true gap:
    // 2000 ms gives 0.1 and 2.0, 0 ms gives 0.001 and 0.
    struct Case {
        uint32_t gap_ms;
        float clamped, measured;
    } cases[] = {
        {50, 0.05f, 0.05f},  {2000, 0.1f, 2.0f}, {0, 0.001f, 0.0f},
        {1, 0.001f, 0.001f}, {100, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        Clock_After(c.gap_ms);
        EXPECT_NEAR(game->Game_Frame_Time(), c.clamped, 1e-6f) << c.gap_ms;
        EXPECT_NEAR(game->Measured_Frame_Time(), c.measured, 1e-6f) << c.gap_ms;
    }
    EXPECT_EQ(game->Frames_Counted(), 6u);
    // The running time adds up the clamped times, 0.352 s here. The measured ones would give 2.251
    // s because of the 2000 ms gap.
    EXPECT_NEAR(game->Running_Time(), 0.1 + 0.05 + 0.1 + 0.001 + 0.001 + 0.1, 1e-5);
}

TEST_F(ClockTest, ExcludedTimeIsSubtractedOnceAndTheClockWrapsSafely) {
    // 16 ms before the counter wraps. Adding 0x50 leaves it at 0x40, and the unsigned difference
    // is still 80 ms; less the 20 excluded ms that is 0.06 s.
    g_ms = 0xFFFFFFF0u;
    game->Execute_Frame();
    Excluded_Frame_Time_Ms = 20.0f;
    Frame_After(0x50); // across the 32-bit wrap: 80 ms
    EXPECT_NEAR(game->Game_Frame_Time(), 0.06f, 1e-6f);
    EXPECT_EQ(Excluded_Frame_Time_Ms, 0.0f);
    // The same gap now counts in full, since the excluded time was used up by the frame before.
    Frame_After(80);
    EXPECT_NEAR(game->Game_Frame_Time(), 0.08f, 1e-6f);
}

TEST_F(ClockTest, FrameRateIsMeasuredOverMoreThanASecond) {
    game->Update_Clock();
    for (int i = 0; i < 100; ++i)
        Clock_After(10);
    EXPECT_EQ(game->Frames_Per_Second(), 0.0f); // 1000 ms so far
    Clock_After(10);                            // 1010 ms, 101 frames counted before it
    // 101 frames in 1.010 s make 100. Counting the closing frame as well would give about 101.
    EXPECT_NEAR(game->Frames_Per_Second(), 100.0f, 1e-3f);
}

TEST_F(ClockTest, TimeOfDayAdvancesWrapsAndFollowsTheConsole) {
    GameSettings& s = Settings();
    game->Update_Clock(); // first frame: 0.1 s
    EXPECT_NEAR(s.StartTime, 43210.0f, 1e-2f);
    Clock_After(50);
    EXPECT_NEAR(s.StartTime, 43215.0f, 1e-2f);

    // 86398 + 5 = 86403, which wraps at 86400 to 3 s after midnight. That is before sunrise, so it
    // is night.
    s.StartTime = 86398.0f;
    Clock_After(50);
    EXPECT_NEAR(s.StartTime, 3.0f, 1e-2f);
    EXPECT_EQ(s.IsDay, 0);

    // 6.5 hours are 23400 s, and the same step still adds its 5 s. The request is then reset to
    // -1, so it is applied once.
    Console_Time_Hours = 6.5f;
    Clock_After(50);
    EXPECT_NEAR(s.StartTime, 23405.0f, 1e-2f);
    EXPECT_EQ(s.IsDay, 1);
    EXPECT_EQ(Console_Time_Hours, -1.0f);

    // The open menu and the video pause each stop the time of day, but both frames are still
    // counted.
    Main_Menu_Open = true;
    Clock_After(50);
    EXPECT_NEAR(s.StartTime, 23405.0f, 1e-2f);
    Main_Menu_Open = false;
    game->Set_Video_Pause(true);
    Clock_After(50);
    EXPECT_NEAR(s.StartTime, 23405.0f, 1e-2f);
    EXPECT_EQ(game->Frames_Counted(), 6u);
}

TEST_F(ClockTest, DayNightSwitchTellsEveryObjectOnceAndPlaysTheVideo) {
    auto* awake = new Day_Listener("awake", 0, false);
    auto* asleep = new Day_Listener("asleep", EXEC_SLEEPING, false);
    auto* waking = new Day_Listener("waking", EXEC_SLEEPING, true);
    auto* dozing = new Day_Listener("dozing", 0, true);
    auto* video = new Day_Listener(GAME_VIDEO_PLAYER_NAME, 0, false);
    GameSettings& s = Settings();
    // 71095 + 10 = 71105, just past sunset.
    s.StartTime = s.SunSet - 5.0f;
    game->Execute_Frame(); // +10 s: night
    EXPECT_EQ(s.IsDay, 0);
    for (Day_Listener* o : {awake, asleep, waking, dozing, video})
        EXPECT_EQ(o->notices, 1) << o->Name().Text();
    EXPECT_EQ(g_events, (std::vector<std::string>{"Avi player plays data\\0-sunset.avi"}));

    Frame_After(50); // still night: nothing
    EXPECT_EQ(awake->notices, 1);
    // 23399 + 5 = 23404, just past sunrise.
    s.StartTime = s.SunRise - 1.0f;
    Frame_After(50);
    EXPECT_EQ(awake->notices, 2);
    EXPECT_EQ(g_events.back(), "Avi player plays data\\town_sunrise.avi");
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(ClockTest, FrameLimiterAdaptsItsPause) {
    GameSettings& s = Settings();
    // 30 frames a second allow about 33 ms each. A 10 ms frame raises the extra pause by 10 and a
    // slow one lowers it by 10, but not below 0. Each recorded pause is the forced 3 ms plus the
    // extra: 3, 13, 23, 13.
    s.FPSLimit = 30;
    s.ForcedSleep = 3;
    game->Execute_Frame(); // 0.1 s: too slow, nothing to take back
    EXPECT_EQ(Frame_Extra_Sleep, 0);
    Frame_After(10);
    Frame_After(10);
    EXPECT_EQ(Frame_Extra_Sleep, 20);
    Frame_After(2000); // a stall
    EXPECT_EQ(Frame_Extra_Sleep, 10);
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{3, 13, 23, 13}));
    // Without a limit the extra pause drops straight to 0, and a total of 0 makes no sleep call at
    // all.
    s.FPSLimit = 0;
    s.ForcedSleep = 0;
    g_sleeps.clear();
    Frame_After(10);
    EXPECT_EQ(Frame_Extra_Sleep, 0);
    EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(ClockTest, DelayedSaveRunsAndDelayedLoadWaitsForTheEndOfThePause) {
    // The countdown drops once a frame, so 2 lets the first frame pass and saves in the second.
    game->Set_Save_Countdown(2);
    game->Execute_Frame();
    EXPECT_TRUE(g_events.empty());
    Frame_After(10);
    EXPECT_EQ(g_events, (std::vector<std::string>{"save data\\savegames\\default.sav"}));
    EXPECT_EQ(game->Save_Countdown(), 0);

    g_events.clear();
    // A count of 1 would be due in the next frame, but the pause holds the load back until the
    // first frame after Wake_All.
    game->Set_Load_Countdown(1);
    game->Sleep_All();
    Frame_After(10);
    Frame_After(10);
    EXPECT_TRUE(g_events.empty());
    game->Wake_All();
    Frame_After(10);
    EXPECT_EQ(g_events, (std::vector<std::string>{"load data\\savegames\\default.sav"}));
}

TEST_F(ClockTest, FrameMeterGetsTheFrameRateEveryFrame) {
    auto* meter = new Message_Catcher;
    game->Set_Frame_Meter(meter);
    game->Execute_Frame();
    for (int i = 0; i < 101; ++i)
        Frame_After(10);
    // The first frame plus the 101 of the loop, one message each, including those sent before a
    // rate was measured.
    EXPECT_EQ(meter->count, 102);
    EXPECT_EQ(meter->last_code, MESSAGE_CHANNEL_GAME);
    EXPECT_EQ(meter->sender, game->Id());
    EXPECT_EQ(meter->kind, 1);
    EXPECT_NEAR(meter->fps, 100.0f, 1e-3f);
    EXPECT_TRUE(meter->ok);
}

} // namespace
