// The tick meter: the engine's built-in profiler of numbered counters of processor ticks
// (sys::Read_Tick_Counter), and its on-screen table.
//
// Measuring sites wrap the work they measure in Takt_Start (n, limit) / Takt_Stop (n, flag).
// Both read the global meter pointer Takt_Meter and do nothing while no meter exists (before
// the game object's creation step made it, after its destruction), when n is not below the
// meter's counter count, or when counter n is not enabled in the settings (CounterOn) and the
// calibrated overhead is not 0. Sums are the low 32 bits of the tick counter and wrap.
//
// The meter is an execute object ("Takt Meter", priority 0) that puts itself on the draw list
// every frame. Its Draw restarts the load sign's frame budget (core/load_sign.h) and, in debug
// mode (DebugInfo on, DisplayCounters off), draws the table as text lines through the text
// drawer hook (Set_Takt_Text_Drawer; the render device installs its text output, and without
// a drawer the lines are built and dropped).
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <cstdint>

// Counters of the game's meter.
constexpr int TAKT_METER_COUNTERS = 50;
// Takt_Start limit that puts a counter in per-frame mode (the table shows the plain sum and
// clears the counter after showing it).
constexpr int TAKT_PER_FRAME = -1;
// Frames after which the table's peak values are cleared.
constexpr int TAKT_PEAK_FRAMES = 200;

class Takt_Meter_class;

// The one meter, set by the game object's creation step; the meter's destructor clears it.
extern Takt_Meter_class* Takt_Meter;

// Starts counter n. A limit of TAKT_PER_FRAME sets per-frame mode; any other limit clears it
// and first resets the counter when its calls exceed the limit (unsigned comparison).
void Takt_Start(int counter, int limit = TAKT_PER_FRAME);
// Stops counter n: adds the ticks since the start less the overhead; counts one call unless
// no_count is non-zero.
void Takt_Stop(int counter, int no_count = 0);

// Draws one line of the table at a screen position (pixels).
typedef void (*Takt_Text_Drawer)(int x, int y, const char* text);
// Installs the drawer (null removes it); returns the previous one.
Takt_Text_Drawer Set_Takt_Text_Drawer(Takt_Text_Drawer drawer);

// The frame's execute and draw ticks that the head line and the first peak show are the
// shell's Execute_Ticks and Draw_Ticks (kernel/shell.h), written by the main window's idle frame.

// Tick source of a meter (default sys::Read_Tick_Counter); tests inject their own.
typedef uint64_t (*Takt_Clock)();

class Takt_Meter_class : public ExecuteObject {
  public:
    // Registers "Takt Meter" at priority 0, makes counter_count zeroed counters and calibrates
    // the overhead: 1000 empty start/stop pairs of counter 0, overhead = their mean (truncated),
    // counter 0 cleared again. The load sign's picture belongs to the drawer that the render
    // device installs (core/load_sign.h), not to the meter.
    explicit Takt_Meter_class(int counter_count = TAKT_METER_COUNTERS, Takt_Clock clock = nullptr);
    // Clears Takt_Meter when it names this meter.
    ~Takt_Meter_class() override;

    // Puts the meter on the frame's draw list.
    void Execute(float frame_time) override;
    // Restarts the load sign's budget, then draws the table (see takt_meter.cpp).
    void Draw() override;

    // The table's peak values (1..5 in the bottom line, index 0..4 here).
    uint32_t Peak(int index) const { return peaks[index]; }

    int Counter_Count() const { return counter_count; }
    uint32_t Overhead() const { return overhead; }
    // Counter n (0 <= n < Counter_Count()).
    uint32_t Ticks(int n) const { return ticks[n]; }
    uint32_t Calls(int n) const { return calls[n]; }
    bool Per_Frame(int n) const { return per_frame[n] != 0; }
    void Clear_Counter(int n) { ticks[n] = calls[n] = 0; }

    // The bodies of Takt_Start / Takt_Stop, without their tests.
    void Start(int n, int limit);
    void Stop(int n, int no_count);
    // Whether Takt_Start / Takt_Stop measure counter n.
    bool Measures(int n) const;

  private:
    uint32_t Now() const { return uint32_t(clock()); }

    Takt_Clock clock;
    int counter_count = 0;
    uint32_t* ticks = nullptr;
    uint32_t* calls = nullptr;
    uint8_t* per_frame = nullptr;
    uint32_t overhead = 0;
    uint32_t peaks[5] = {};
    int peak_countdown = TAKT_PEAK_FRAMES;
    uint32_t own_draw_ticks = 0; // ticks the last Draw took (the head line's "info")
};
