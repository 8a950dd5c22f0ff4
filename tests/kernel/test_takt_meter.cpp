// The tick meter: calibration, the enabled test, per-frame and averaged counters, the table's
// text and the load sign's per-frame restart. The meter reads an injected clock.
#include "core/load_sign.h"
#include "core/settings.h"
#include "kernel/shell.h"
#include "kernel/takt_meter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The injected clock: every reading adds `step`, then returns the time.
uint64_t g_now = 0;
uint64_t g_step = 0;
uint64_t Fake_Clock() {
    g_now += g_step;
    return g_now;
}

// The table's lines by their screen y.
std::map<int, std::string> g_lines;
void Capture_Line(int x, int y, const char* text) {
    EXPECT_EQ(x, 2);
    g_lines[y] = text;
}

class TaktMeterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GameSettings& s = Settings();
        s.DebugInfo = 1;
        s.DisplayCounters = 0;
        for (auto& flag : s.CounterEnabled)
            flag = 0;
        g_now = 1000;
        g_step = 0;
        g_lines.clear();
        Execute_Ticks = Draw_Ticks = 0;
        previous_drawer = Set_Takt_Text_Drawer(Capture_Line);
    }
    void TearDown() override {
        Set_Takt_Text_Drawer(previous_drawer);
        Settings().DebugInfo = 0;
        for (auto& flag : Settings().CounterEnabled)
            flag = 0;
        Takt_Meter = nullptr;
    }
    // A meter whose calibration measured `overhead` ticks per empty pair.
    Takt_Meter_class* Make_Meter(uint64_t overhead) {
        g_step = overhead;
        auto* meter = new Takt_Meter_class(TAKT_METER_COUNTERS, Fake_Clock);
        g_step = 0;
        Takt_Meter = meter;
        return meter;
    }
    // One measured stretch of `ticks` on counter n.
    static void Measure(int n, uint64_t ticks, int limit = TAKT_PER_FRAME) {
        Takt_Start(n, limit);
        g_now += ticks;
        Takt_Stop(n);
    }

    Takt_Text_Drawer previous_drawer = nullptr;
};

TEST_F(TaktMeterTest, CalibrationMeasuresTheEmptyPairAndClearsCounterZero) {
    Takt_Meter_class* meter = Make_Meter(3);
    EXPECT_EQ(meter->Overhead(), 3u);
    EXPECT_EQ(meter->Ticks(0), 0u);
    EXPECT_EQ(meter->Calls(0), 0u);
    EXPECT_STREQ(meter->Name().Text(), "Takt Meter");
    EXPECT_EQ(meter->Priority(), 0);
    delete meter;
    EXPECT_EQ(Takt_Meter, nullptr);
}

TEST_F(TaktMeterTest, WithOverheadOnlyEnabledCountersMeasure) {
    Takt_Meter_class* meter = Make_Meter(3);
    Settings().CounterEnabled[7] = 1;
    for (int n : {5, 7}) {
        Takt_Start(n);
        g_now += 250;
        Takt_Stop(n);
    }
    EXPECT_EQ(meter->Ticks(5), 0u);
    EXPECT_EQ(meter->Calls(5), 0u);
    EXPECT_EQ(meter->Ticks(7), 247u); // 250 less the overhead
    EXPECT_EQ(meter->Calls(7), 1u);
    delete meter;
}

TEST_F(TaktMeterTest, WithoutOverheadEveryCounterMeasuresAndBadNumbersAreIgnored) {
    Takt_Meter_class* meter = Make_Meter(0);
    Measure(12, 40);
    EXPECT_EQ(meter->Ticks(12), 40u);
    Takt_Start(TAKT_METER_COUNTERS);
    Takt_Stop(TAKT_METER_COUNTERS);
    Takt_Start(-1);
    Takt_Stop(-1);
    Takt_Stop(12, 1); // no-count: ticks only
    EXPECT_EQ(meter->Calls(12), 1u);
    delete meter;
    // No meter: nothing happens at all.
    Takt_Start(12);
    Takt_Stop(12);
}

TEST_F(TaktMeterTest, LimitClearsPerFrameModeAndResetsACounterPastIt) {
    Takt_Meter_class* meter = Make_Meter(0);
    Measure(3, 10);
    EXPECT_TRUE(meter->Per_Frame(3));
    Measure(3, 10, 2);
    Measure(3, 10, 2);
    EXPECT_FALSE(meter->Per_Frame(3));
    EXPECT_EQ(meter->Calls(3), 3u);
    Measure(3, 10, 2); // 3 calls exceed the limit 2: reset first
    EXPECT_EQ(meter->Calls(3), 1u);
    EXPECT_EQ(meter->Ticks(3), 10u);
    delete meter;
}

TEST_F(TaktMeterTest, PerFrameCounterShowsItsSumAndStartsAgain) {
    Takt_Meter_class* meter = Make_Meter(5);
    Settings().CounterEnabled[5] = 1;
    for (int i = 0; i < 4; ++i)
        Measure(5, 255); // 250 after the overhead
    meter->Draw();
    // Counter 5 opens the second row (counters 5 .. 9).
    EXPECT_EQ(g_lines[333 + 13].substr(0, 16), " 5:  1000(   4)|");
    EXPECT_NE(g_lines[320].find("FPS:5:350000.0|"), std::string::npos) << g_lines[320];
    EXPECT_EQ(meter->Ticks(5), 0u);
    EXPECT_EQ(meter->Calls(5), 0u);
    g_lines.clear();
    meter->Draw();
    EXPECT_EQ(g_lines[333 + 13], std::string(80, ' '));
    delete meter;
}

TEST_F(TaktMeterTest, AveragedCounterKeepsAccumulatingAndLargeValuesUseThousands) {
    Takt_Meter_class* meter = Make_Meter(0);
    Measure(12, 123456, 1000);
    Measure(12, 123456, 1000);
    meter->Draw();
    // Counter 12 is the third of the third row (counters 10 .. 14).
    EXPECT_EQ(g_lines[333 + 2 * 13].substr(2 * 16, 16), "12: 123e3(   2)|");
    EXPECT_EQ(meter->Calls(12), 2u); // not cleared
    // Only counters below 10 are in the head line.
    EXPECT_EQ(g_lines[320].find("12:"), std::string::npos);
    delete meter;
}

TEST_F(TaktMeterTest, HeadLineAndPeaksShowTheFrameTicks) {
    Takt_Meter_class* meter = Make_Meter(0);
    Execute_Ticks = 5000;
    Draw_Ticks = 2000;
    Measure(31, 7000, 100);
    meter->Draw();
    EXPECT_EQ(g_lines[320].substr(0, 35), "exe:   5e3 draw:   2e3 info:   0e3 ");
    EXPECT_EQ(g_lines[437], "1:   5e3| 2:   0e3| 3:   7e3| 4:   0e3| 5:   0e3");
    Execute_Ticks = 1000; // peaks hold the maximum
    meter->Draw();
    EXPECT_EQ(g_lines[437].substr(0, 8), "1:   5e3");
    // Ten table rows of five counters, the head line and the peaks, which are drawn last, at
    // the place of the ninth row (y 437).
    EXPECT_EQ(g_lines.size(), 11u);
    delete meter;
}

TEST_F(TaktMeterTest, DrawRestartsTheLoadSignEvenWhenTheTableIsHidden) {
    Takt_Meter_class* meter = Make_Meter(0);
    Settings().DisplayCounters = 1;
    Show_Load_Sign(5000);
    EXPECT_LT(Load_Sign_Budget(), 0);
    meter->Draw();
    EXPECT_EQ(Load_Sign_Budget(), LOAD_SIGN_FRAME_BUDGET);
    EXPECT_TRUE(g_lines.empty());
    Settings().DisplayCounters = 0;
    Settings().DebugInfo = 0;
    meter->Draw();
    EXPECT_TRUE(g_lines.empty());
    delete meter;
}

} // namespace
