// The tick meter: counters, calibration and the on-screen table (see takt_meter.h).
#include "kernel/takt_meter.h"

#include "core/load_sign.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/shell.h"
#include "sys/system.h"

#include <cstdio>
#include <cstring>

// Sums processor ticks per numbered counter and turns the sums into lines of text on the screen.
// Takt_Start and Takt_Stop reach the meter through the global pointer, and its Start and Stop work
// on three parallel arrays indexed by counter. The constructor first times empty pairs to find the
// overhead that Stop subtracts from then on. Execute queues the meter for drawing; Draw then
// formats the sums, follows the peaks and clears the per-frame counters.
Takt_Meter_class* Takt_Meter = nullptr;

namespace {

Takt_Text_Drawer text_drawer = nullptr;

// Table layout, in screen pixels.
constexpr int TABLE_X = 2;
constexpr int HEAD_Y = 320;
constexpr int ROWS_Y = 333;
constexpr int ROW_STEP = 13;
constexpr int PEAKS_Y = 437;
constexpr int COUNTERS_PER_ROW = 5;
// Counters whose sums the peaks 2 to 5 follow.
constexpr int PEAK_COUNTERS[4] = {30, 31, 32, 33};
// The head line shows 350000000 / value for the first counters: the rate at which a counter
// of that cost could run on the reference processor.
constexpr double HEAD_RATE_TICKS = 350000000.0;
constexpr int HEAD_RATE_COUNTERS = 10;
constexpr uint32_t SECOND_FORMAT_ABOVE = 100000;
// Calibration: empty start/stop pairs of counter 0, with a start limit that never resets it.
constexpr int CALIBRATION_PAIRS = 1000;
constexpr int CALIBRATION_LIMIT = 10000;

void Draw_Line(int x, int y, const char* text) {
    if (text_drawer)
        text_drawer(x, y, text);
}

// Appends formatted text to a bounded line buffer (cut at its end).
template <size_t N> void Append(char (&line)[N], const char* format, auto... values) {
    // The buffer must already hold a terminated string, because the new text goes after its end. A
    // full buffer is left as it is.
    size_t used = std::strlen(line);
    if (used + 1 < N)
        std::snprintf(line + used, N - used, format, values...);
}

uint64_t Default_Clock() {
    return sys::Read_Tick_Counter();
}

} // namespace

Takt_Text_Drawer Set_Takt_Text_Drawer(Takt_Text_Drawer drawer) {
    Takt_Text_Drawer previous = text_drawer;
    text_drawer = drawer;
    return previous;
}

void Takt_Start(int counter, int limit) {
    Takt_Meter_class* meter = Takt_Meter;
    if (meter && meter->Measures(counter))
        meter->Start(counter, limit);
}

void Takt_Stop(int counter, int no_count) {
    Takt_Meter_class* meter = Takt_Meter;
    if (meter && meter->Measures(counter))
        meter->Stop(counter, no_count);
}

Takt_Meter_class::Takt_Meter_class(int counter_count_, Takt_Clock clock_)
    : ExecuteObject(0, "Takt Meter"), clock(clock_ ? clock_ : Default_Clock),
      counter_count(counter_count_ > 0 ? counter_count_ : 0) {
    int n = counter_count > 0 ? counter_count : 1;
    ticks = static_cast<uint32_t*>(Memory_New(sizeof(uint32_t) * n));
    calls = static_cast<uint32_t*>(Memory_New(sizeof(uint32_t) * n));
    per_frame = static_cast<uint8_t*>(Memory_New(n));
    std::memset(ticks, 0, sizeof(uint32_t) * n);
    std::memset(calls, 0, sizeof(uint32_t) * n);
    std::memset(per_frame, 0, n);
    if (counter_count > 0) {
        // Stop subtracts the overhead, so it must be 0 while it is being measured. The pairs call
        // Start and Stop directly, so the tests in Takt_Start and Takt_Stop are not part of the
        // result. A sum of 24500 ticks over 1000 pairs gives an overhead of 24.
        overhead = 0;
        for (int i = 0; i < CALIBRATION_PAIRS; ++i) {
            Start(0, CALIBRATION_LIMIT);
            Stop(0, 0);
        }
        if (calls[0])
            overhead = ticks[0] / calls[0];
        ticks[0] = calls[0] = 0;
    }
}

Takt_Meter_class::~Takt_Meter_class() {
    // The pointer may name another meter, which then stays in use. It is cleared before the arrays
    // are freed, so Takt_Start cannot reach them afterwards.
    if (Takt_Meter == this)
        Takt_Meter = nullptr;
    Memory_Delete(ticks);
    Memory_Delete(calls);
    Memory_Delete(per_frame);
}

bool Takt_Meter_class::Measures(int n) const {
    if (n < 0 || n >= counter_count)
        return false;
    if (overhead == 0)
        return true;
    return n < TICK_COUNTER_COUNT && Settings().CounterEnabled[n] != 0;
}

void Takt_Meter_class::Start(int n, int limit) {
    if (limit == TAKT_PER_FRAME) {
        per_frame[n] = 1;
    } else {
        per_frame[n] = 0;
        // With a limit of 100, the start that finds 101 calls clears both fields, so the average
        // follows recent work. The check comes before the start time is subtracted, or the reset
        // would wipe it.
        if (calls[n] > uint32_t(limit))
            ticks[n] = calls[n] = 0;
    }
    // The sum holds the negative start time until Stop adds the end time: start 100, stop 160 and
    // overhead 8 add -100 + 152 = 52. Unsigned wrap-around keeps the difference right, provided
    // each start gets exactly one stop.
    ticks[n] -= Now();
}

void Takt_Meter_class::Stop(int n, int no_count) {
    ticks[n] += Now() - overhead;
    // Ticks added with no_count raise the sum but not the divisor of the average, so work timed in
    // pieces can count as one call.
    if (!no_count)
        calls[n] += 1;
}

void Takt_Meter_class::Execute(float) {
    if (Base_server* k = Kernel())
        k->Add_To_Draw_List(this);
}

void Takt_Meter_class::Draw() {
    // Stands before the early return because the restart is needed even when the table is hidden.
    Restart_Load_Sign();
    const GameSettings& settings = Settings();
    if (settings.DisplayCounters || !settings.DebugInfo)
        return;
    uint32_t start = Now();

    if (--peak_countdown <= 0) {
        peak_countdown = TAKT_PEAK_FRAMES;
        std::memset(peaks, 0, sizeof peaks);
    }
    uint32_t execute_ticks = uint32_t(Execute_Ticks);
    uint32_t draw_ticks = uint32_t(Draw_Ticks);
    if (execute_ticks > peaks[0])
        peaks[0] = execute_ticks;
    // Must run before the table loop, which zeroes the per-frame sums.
    for (int p = 0; p < 4; ++p) {
        int c = PEAK_COUNTERS[p];
        if (c < counter_count && ticks[c] > peaks[p + 1])
            peaks[p + 1] = ticks[c];
    }

    char head[512] = "";
    Append(head, "exe:%4ue3 draw:%4ue3 info:%4ue3 FPS:", execute_ticks / 1000, draw_ticks / 1000,
           own_draw_ticks / 1000);
    char row[256] = "";
    for (int i = 0; i < counter_count; ++i) {
        if (i % COUNTERS_PER_ROW == 0)
            row[0] = 0;
        uint32_t value = 0;
        uint32_t count = calls[i];
        if (count)
            value = per_frame[i] ? ticks[i] : ticks[i] / count;
        if (per_frame[i])
            ticks[i] = calls[i] = 0;
        // The blank cell and both formats take 16 characters while the numbers fit their fields,
        // which keeps the columns aligned. A value of 100000 prints in full, 100001 as 100e3.
        if (value < 1) {
            Append(row, "%s", "                ");
        } else {
            if (value <= SECOND_FORMAT_ABOVE)
                Append(row, "%2d:%6u(%4u)|", i, value, count);
            else
                Append(row, "%2d:%4ue3(%4u)|", i, value / 1000, count);
            if (i < HEAD_RATE_COUNTERS)
                Append(head, "%d:%8.1f|", i, HEAD_RATE_TICKS / value);
        }
        if (i % COUNTERS_PER_ROW == COUNTERS_PER_ROW - 1)
            Draw_Line(TABLE_X, ROWS_Y + ROW_STEP * (i / COUNTERS_PER_ROW), row);
    }
    Draw_Line(TABLE_X, HEAD_Y, head);

    char peak_line[128] = "";
    Append(peak_line, "1:%4ue3| 2:%4ue3| 3:%4ue3| 4:%4ue3| 5:%4ue3", peaks[0] / 1000,
           peaks[1] / 1000, peaks[2] / 1000, peaks[3] / 1000, peaks[4] / 1000);
    Draw_Line(TABLE_X, PEAKS_Y, peak_line);

    // The head line is already drawn by now, so this time appears in the next table.
    own_draw_ticks = Now() - start;
}
