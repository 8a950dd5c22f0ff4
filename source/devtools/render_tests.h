// The rendering test layers: developer kernel objects (priority 1000, flags 0) that probe and
// measure the render device and its texture manager. Nothing in a normal run makes them. Each
// puts itself on the draw list every frame and works in its Draw; their texts go through the
// render device's debug text, shown while the setting DebugInfo is on. Times are processor
// ticks (sys::Read_Tick_Counter, differences of the low 32 bits).
//
//   Texture_Tester_class "Texture Tester" (draw order 0): holds the textures "tex0.mt" ..
//     "tex18.mt", "tree.mt", "test1.mt", "test2.mt" and "test3.mt" for its life; every frame it
//     locks the depth buffer and logs "Normal Lock %x %d %x" (the buffer's address, its pitch in
//     16-bit units, the 16-bit value at row 100, column 100).
//   Test_ZBuffer_class "Test ZBuffer" (draw order 0): reads the depth at the screen point
//     (320, 200) and its three neighbours, prints them at (2, 140) as "Normal Lock %x %x
//     (%x,%x,%x,%x)" ("Bad Lock" without a depth buffer) and draws a cross of half size 0.2 in
//     (255, 55, 255) at the 3D point that depth stands for.
//   Test_DrawPolygone_class "Test DrawPolygone" (draw order 3): the polygon benchmark. Eight
//     tests time the drawing of screen fans handed to the drawing device without the render
//     device's clipping, fit a line to the series and plot it; see render_tests.cpp. Keys (the
//     window's key messages, while Shift is held): I / O next / previous test, U WAIT, B BLEND,
//     L LOCK, K POINT, N TIME, F FOG, T texture mode (none, 1, 2), Z / X halve / double the
//     test's x scale, C / V its y scale. It never consumes a message.
//   Test_Texture_Work_class "Test Texture Work" (draw order 0): times one pass of the texture
//     operations on "bark" and logs and shows the line at (2, 400) in the fixed font.
//
// The polygon benchmark's primitive flags (28, 29 with WAIT) belong to the original drawing
// interface; our drawing device takes the fan as it is, so WAIT changes only the status line.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <cstdint>
#include <string>

class Texture_class;

constexpr int32_t RENDER_TEST_PRIORITY = 1000;

class Texture_Tester_class : public ExecuteObject {
  public:
    Texture_Tester_class();
    ~Texture_Tester_class() override;
    void Execute(float frame_time) override;
    void Draw() override;

    static constexpr int TEXTURE_COUNT = 23;
    Texture_class* textures[TEXTURE_COUNT] = {};
};

class Test_ZBuffer_class : public ExecuteObject {
  public:
    Test_ZBuffer_class();
    void Execute(float frame_time) override;
    void Draw() override;
    // The text of the last draw.
    const std::string& Text() const { return text; }

  private:
    std::string text;
};

// Option bits of the polygon benchmark.
enum : int32_t {
    BENCH_WAIT = 0x100,
    BENCH_TEXTURE_1 = 0x200,
    BENCH_TEXTURE_2 = 0x400,
    BENCH_BLEND = 0x800,
    BENCH_LOCK = 0x1000,
    BENCH_POINT = 0x2000,
    BENCH_TIME = 0x4000,
    BENCH_FOG = 0x8000,
};
constexpr int BENCH_TEST_COUNT = 8;
// Per test, the graph's x and y scales; the benchmark's constructor sets them, they outlive it.
extern float Benchmark_Scale_Table[BENCH_TEST_COUNT][2];

class Test_DrawPolygone_class : public ExecuteObject {
  public:
    // Measures the nanoseconds of a tick against the millisecond clock over a second.
    Test_DrawPolygone_class();
    ~Test_DrawPolygone_class() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    double ns_per_tick = 1.0;
    int32_t test = 0;
    int32_t options = 1;
    int32_t shift_held = 0;
    // The texts of the last frame: the result line ("" for tests without one), the status
    // line and the scale line.
    std::string result, status, scales;
    // The frames drawn.
    int frames = 0;

  private:
    Texture_class* triangle_texture = nullptr;
    Texture_class* sprite_texture = nullptr;
};

class Test_Texture_Work_class : public ExecuteObject {
  public:
    Test_Texture_Work_class();
    void Execute(float frame_time) override;
    void Draw() override;
    const std::string& Text() const { return text; }

  private:
    std::string text;
};

// One series' analysis: the mean of the times, their variance (mean squared deviation), the
// smallest and largest, and the least-squares line time = f x + c (f 0, c the mean for fewer
// than two distinct x).
struct Timing_Fit {
    double mean = 0, variance = 0, minimum = 1e20, maximum = -1e20, f = 0, c = 0;
};
Timing_Fit Fit_Timing_Series(const double* x, const double* t, int count);
