// The HUD's tick meter lines: the head line, the values shortened by size, per-frame counters
// cleared once read, disabled counters left out, and the line of an empty table.
#include "hud/takt_display.h"

#include "kernel/base_server.h"
#include "kernel/takt_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

uint64_t Clock_Now = 0;
uint64_t Fixture_Clock() {
    return Clock_Now;
}

// Adds `ticks` to counter n over `calls` start/stop pairs.
void Count(Takt_Meter_class& meter, int n, uint32_t ticks, int calls, int limit) {
    for (int i = 0; i < calls; ++i) {
        meter.Start(n, limit);
        Clock_Now += ticks / uint32_t(calls) + meter.Overhead();
        meter.Stop(n, 0);
    }
}

} // namespace

TEST(Takt_Display, HeadLine) {
    EXPECT_EQ(Takt_Head_Line(12345678, 999), "exe:12345e3 draw:   0e3");
}

TEST(Takt_Display, CounterLinesBySize) {
    Base_server kernel{"kernel"};
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    {
        Takt_Meter_class meter(8, Fixture_Clock);
        uint8_t enabled[8] = {1, 1, 1, 1, 1, 0, 1, 0};
        Count(meter, 1, 500, 5, 1000);               // 100 a call
        Count(meter, 2, 2500000, 1, TAKT_PER_FRAME); // per frame, millions
        Count(meter, 3, 300000, 12000, 100000);      // thousands of calls
        Count(meter, 5, 700, 1, 1000);               // disabled
        const std::vector<std::string> lines = Takt_Counter_Lines(meter, enabled, 8);
        const std::vector<std::string> expected = {
            " 0. 0",
            " 1.    100.   5.   100",
            " 2.    2-6.   1.   2-6",
            " 3.     25.12-3.    25",
            " 4. 0",
            " 6. 0",
        };
        EXPECT_EQ(lines, expected);
        // The per-frame counter was cleared once read.
        EXPECT_EQ(meter.Calls(2), 0u);
        EXPECT_EQ(meter.Calls(1), 5u);
        const uint8_t none[8] = {};
        EXPECT_EQ(Takt_Counter_Lines(meter, none, 8), std::vector<std::string>{"--. ----- ---"});
    }
    Set_Current_Kernel(previous);
}
