// The console entries bound to the engine's own storage: the time of day, the program and
// screen commands, the tick counter flags and the glare angles. Typed lines against the exact
// scrollback, and what they leave in the storage.
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/settings.h"
#include "kernel/game_application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Scrollback(const ConsoleText& c) {
    std::string all;
    for (int i = c.Line_Count() - 1; i >= 0; --i)
        all += c.Line(i).Text();
    return all;
}

std::vector<float> g_glare_calls;
void Record_Glare(float previous_maximum) {
    g_glare_calls.push_back(previous_maximum);
}

class Built_Entries : public ::testing::Test {
  protected:
    void SetUp() override {
        GameSettings& s = Settings();
        saved_full_screen = s.FullScreen;
        saved_glare = s.GlareMaxAngle;
        saved_spot = s.GlareSpotMaxAngle;
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i) {
            saved_names[i] = s.CounterName[i];
            saved_flags[i] = s.CounterEnabled[i];
            s.CounterEnabled[i] = 0;
        }
        s.FullScreen = 1;
        s.GlareMaxAngle = 20.0f;
        s.GlareSpotMaxAngle = 10.0f;
        Console_Time_Hours = -1.0f;
        console.immediate_redraw = false;
        Register_Console_Entries(&console);
        g_glare_calls.clear();
        Console_Recompute_Glare = Record_Glare;
    }
    void TearDown() override {
        GameSettings& s = Settings();
        s.FullScreen = saved_full_screen;
        s.GlareMaxAngle = saved_glare;
        s.GlareSpotMaxAngle = saved_spot;
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i) {
            s.CounterName[i] = saved_names[i];
            s.CounterEnabled[i] = saved_flags[i];
        }
        Console_Time_Hours = -1.0f;
        Console_Recompute_Glare = nullptr;
    }
    std::string Run(const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            ConsoleInterpreter(&console, String_class(l.c_str()));
        return Scrollback(console);
    }
    int Enabled_Counters() const {
        int n = 0;
        for (int i = 0; i < TICK_COUNTER_COUNT; ++i)
            n += Settings().CounterEnabled[i] != 0;
        return n;
    }

    ConsoleText console{300, CONSOLE_OPEN};
    uint8_t saved_full_screen = 0;
    float saved_glare = 0, saved_spot = 0;
    String_class saved_names[TICK_COUNTER_COUNT];
    uint8_t saved_flags[TICK_COUNTER_COUNT] = {};
};

struct Line_Case {
    std::vector<std::string> lines;
    std::string printed;
};

TEST_F(Built_Entries, TypedLinesPrintExactly) {
    const std::vector<Line_Case> cases = {
        {{"Time"}, "Time is -1.000000\n"},
        {{"Time 6.5", "time"}, "Time is 6.500000\n"},
        {{"Time x"}, "x: bad value, number expected\n"},
        {{"FullScreen 0", "FullScreen"}, "FullScreen is 0\n"},
        {{"FullScreen 0.5"}, "0.5: bad value, 0 or 1 expected\n"},
        {{"GlareMaxAngle 30", "GlareMaxAngle"}, "GlareMaxAngle is 30.000000\n"},
        {{"GlareSpotMaxAngle 5", "GlareSpotMaxAngle"}, "GlareSpotMaxAngle is 5.000000\n"},
        // The memory-log commands and the memory check have nothing to report.
        {{"DumpMemLog", "ClearMemLogTotals", "SevereMemoryCheck"}, ""},
        {{"CounterOn 50"}, "Invalid counter number\n"},
        {{"CounterOff 1000"}, "Invalid counter number\n"},
        {{"CounterOn 49", "CounterOff -1", "CounterOn 0"}, ""},
    };
    for (const Line_Case& c : cases) {
        ConsoleText fresh{300, CONSOLE_OPEN};
        fresh.immediate_redraw = false;
        Register_Console_Entries(&fresh);
        for (const std::string& l : c.lines)
            ConsoleInterpreter(&fresh, String_class(l.c_str()));
        EXPECT_EQ(Scrollback(fresh), c.printed) << c.lines.front();
        Console_Time_Hours = -1.0f;
    }
}

TEST_F(Built_Entries, TimeWritesTheGameClockRequest) {
    Run({"Time 6.5"});
    EXPECT_FLOAT_EQ(Console_Time_Hours, 6.5f);
    Run({"Time 0"});
    EXPECT_FLOAT_EQ(Console_Time_Hours, 0.0f);
}

TEST_F(Built_Entries, FullScreenSetsTheSetting) {
    Run({"FullScreen 0"});
    EXPECT_EQ(Settings().FullScreen, 0);
    Run({"FullScreen 7"});
    EXPECT_EQ(Settings().FullScreen, 1);
}

TEST_F(Built_Entries, CounterFlags) {
    Run({"CounterOn -1"});
    EXPECT_EQ(Enabled_Counters(), TICK_COUNTER_COUNT);
    Run({"CounterOff 3"});
    EXPECT_EQ(Settings().CounterEnabled[3], 0);
    EXPECT_EQ(Enabled_Counters(), TICK_COUNTER_COUNT - 1);
    Run({"CounterOff -5"});
    EXPECT_EQ(Enabled_Counters(), 0);
    Run({"CounterOn 49", "CounterOn 50", "CounterOn 0"});
    EXPECT_EQ(Settings().CounterEnabled[49], 1);
    EXPECT_EQ(Settings().CounterEnabled[0], 1);
    EXPECT_EQ(Enabled_Counters(), 2);
}

TEST_F(Built_Entries, ListCountersShowsNamedCountersOnly) {
    GameSettings& s = Settings();
    for (int i = 0; i < TICK_COUNTER_COUNT; ++i)
        s.CounterName[i] = String_class("");
    s.CounterName[0] = String_class("Frame");
    s.CounterName[7] = String_class("Draw world");
    s.CounterName[49] = String_class("Last");
    EXPECT_EQ(Run({"ListCounters"}), "0: Frame\n7: Draw world\n49: Last\n");
}

TEST_F(Built_Entries, GlareAnglesRecomputeWithThePreviousMaximum) {
    Run({"GlareMaxAngle 30"});
    EXPECT_FLOAT_EQ(Settings().GlareMaxAngle, 30.0f);
    Run({"GlareMaxAngle 30"});
    Run({"GlareSpotMaxAngle 4"});
    EXPECT_FLOAT_EQ(Settings().GlareSpotMaxAngle, 4.0f);
    EXPECT_FLOAT_EQ(Settings().GlareMaxAngle, 30.0f);
    // Each change hands over the maximum in force before it; the spot angle the current one.
    EXPECT_EQ(g_glare_calls, (std::vector<float>{20.0f, 30.0f, 30.0f}));
    // Without the recomputation installed the settings still change.
    Console_Recompute_Glare = nullptr;
    Run({"GlareMaxAngle 12"});
    EXPECT_FLOAT_EQ(Settings().GlareMaxAngle, 12.0f);
    EXPECT_EQ(g_glare_calls.size(), 3u);
}

TEST_F(Built_Entries, QuitStopsTheLinesAfterWork) {
    console.Set_Input("Quit");
    console.Enter_Line();
    EXPECT_TRUE(console.quit_requested);
    EXPECT_STREQ(console.Input().Text(), "Quit");
    EXPECT_EQ(console.History_Count(), 1);
    EXPECT_EQ(Scrollback(console), ">Quit\n");
}

// The entries keep their places in the registration order.
TEST_F(Built_Entries, RegisteredInTheirPlaces) {
    DArray<ConsoleEntry*>& e = console.Entries();
    auto index = [&](const char* name) {
        for (int i = 0; i < e.Count(); ++i)
            if (e[i]->name.Equals_Text(name))
                return i;
        return -1;
    };
    const std::vector<const char*> order = {"ScreenHeight",
                                            "FullScreen",
                                            "Quit",
                                            "Commands",
                                            "ConModelPlateID",
                                            "SevereMemoryCheck",
                                            "GlareSpotMaxAngle",
                                            "GlareMaxAngle",
                                            "RGDistance",
                                            "Fly",
                                            "Pacifism",
                                            "AllSystemInput",
                                            "DumpMemLog",
                                            "ClearMemLogTotals",
                                            "FPS",
                                            "DisplayCounters",
                                            "CounterOn",
                                            "CounterOff",
                                            "ListCounters",
                                            "NoLighting",
                                            "WorldLightingType",
                                            "Time",
                                            "FonMinimumHeight"};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        ASSERT_GE(index(order[i]), 0) << order[i];
        EXPECT_LT(index(order[i]), index(order[i + 1])) << order[i] << " / " << order[i + 1];
    }
}

} // namespace
