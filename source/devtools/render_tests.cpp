// The rendering test layers (see render_tests.h).
#include "devtools/render_tests.h"

#include "core/log.h"
#include "devtools/debug_draw.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "render/d3d_render_device.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "sys/gpu/gpu.h"
#include "sys/system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// Probes depth values, polygon drawing cost and texture operation cost on the running renderer,
// and reports them as text or log lines. The layers share one path: Execute only queues the object
// with its kernel, and the measuring happens later in Draw, which returns early when the device or
// manager it needs is absent. Small helpers carry the common work: a scoped depth lock, a fan
// drawer and a line fit for the timing series. The polygon benchmark keeps its graph scales in
// this global table, which its constructor fills, its key handler changes and its Draw reads.
float Benchmark_Scale_Table[BENCH_TEST_COUNT][2];

namespace {

// Keeping the low 32 bits is enough for differences: unsigned subtraction survives one wrap, so
// 0x00000010 - 0xFFFFFFF0 gives 0x20. A span of 2^32 ticks or more would come out too short.
uint32_t Ticks() {
    return uint32_t(sys::Read_Tick_Counter());
}

// Formats into a string (the formats are the layers' own texts).
template <class... Args> std::string Formatted(const char* format, Args... values) {
    // Longer results are cut to 999 characters plus the terminator, since snprintf is bounded by
    // the buffer size.
    char buffer[1000];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// An object without a kernel is left out silently, so its Draw is not queued from here.
void Put_On_Draw_List(ExecuteObject* object) {
    if (Base_server* kernel = object->Kernel())
        kernel->Add_To_Draw_List(object);
}

// Fields not set here keep the defaults of Render_State_Record. The texture pointer is only
// borrowed by the record.
Render_State_Record State(int depth, int fog, int blend, int alpha_blend, Texture_class* texture) {
    Render_State_Record r;
    r.depth_mode = depth;
    r.fog_mode = fog;
    r.texture_blend = blend;
    r.alpha_blend = alpha_blend;
    r.alpha = 1.0f;
    r.texture0 = texture;
    return r;
}

// A depth buffer lock of the render device, released with the object.
struct Depth_Lock {
    explicit Depth_Lock(RenderDevice& device_) : device(device_) {
        // A null result marks a failed lock. The destructor and both readers test it, so a failed
        // lock is not unlocked and reads as 0.
        pixels = device.Lock_Z_Buffer(pitch, false, bits);
    }
    ~Depth_Lock() {
        if (pixels)
            device.Unlock_Z_Buffer();
    }
    // The 16-bit word in column x of row y (x counts 16-bit words), 0 outside the buffer.
    uint16_t Word16(int x, int y) const {
        // The column is bounded by the pitch, not by the screen width, because x counts 16-bit
        // words whatever the pixel size. With a pitch of 2560 bytes the last valid x is 1279, as 2
        // * (1279 + 1) = 2560.
        if (!pixels || x < 0 || y < 0 || 2 * (x + 1) > pitch || y >= device.Get_Screen_Height())
            return 0;
        const uint8_t* at = pixels + size_t(y) * size_t(pitch) + 2 * size_t(x);
        // The bytes are joined low byte first, which also avoids an unaligned 16-bit read.
        return uint16_t(at[0] | at[1] << 8);
    }
    // The raw value of the pixel (16-bit values sign-extended), 0 outside the screen.
    int32_t Value(int x, int y) const {
        if (!pixels || x < 0 || y < 0 || x >= device.Get_Screen_Width() ||
            y >= device.Get_Screen_Height())
            return 0;
        const uint8_t* row = pixels + size_t(y) * size_t(pitch);
        // Sign extension means a stored 0x8000 returns as 0xFFFF8000, so a caller that wants the
        // depth must cast back to uint16_t first. Any other bit count is read as a four-byte
        // pixel.
        if (bits == 16)
            return int16_t(uint16_t(row[2 * x] | row[2 * x + 1] << 8));
        return int32_t(uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 |
                       uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 3]) << 24);
    }
    RenderDevice& device;
    uint8_t* pixels = nullptr;
    int pitch = 0, bits = 0;
};

// Keeps the low 32 bits so that the address fits a %x conversion. It serves for display and cannot
// be turned back into a pointer on a 64-bit build.
unsigned Address_Text(const void* p) {
    return unsigned(reinterpret_cast<uintptr_t>(p));
}

// ---- the polygon benchmark's drawing ----

constexpr int BENCH_MAX_SAMPLES = 200;
// Bounds both the vertex array in Fan and the index array in Draw_Vertices, where 102 corners give
// 100 triangles and 300 indices.
constexpr int BENCH_MAX_CORNERS = 102;
constexpr float BENCH_CENTER_X = 320, BENCH_CENTER_Y = 240;
constexpr int BENCH_GRAPH_X = 10, BENCH_GRAPH_Y = 200, BENCH_GRAPH_TOP = 10;
constexpr double PI = 3.14159265358979323846;

// Hands screen fans to the drawing device as they are (no clipping by the render device).
struct Fan_Drawer {
    D3DRenderDevice& device;
    Render_State_Record triangle;
    bool lock = false;

    // Splits the fan into triangles that share corner 0: four corners become 0,1,2 and 0,2,3. The
    // index array has no check of its own, so n must not exceed BENCH_MAX_CORNERS.
    void Draw_Vertices(gpu::Vertex_TL5* v, int n) {
        uint16_t indices[3 * (BENCH_MAX_CORNERS - 2)];
        int k = 0;
        for (int i = 1; i + 1 < n; ++i) {
            indices[k++] = 0;
            indices[k++] = uint16_t(i);
            indices[k++] = uint16_t(i + 1);
        }
        device.Draw_Indexed_TL5(v, n, indices, k);
    }
    // A fan of n corners (3..BENCH_MAX_CORNERS) of radius r around the screen's centre.
    void Fan(int n, float r) {
        gpu::Vertex_TL5 v[BENCH_MAX_CORNERS];
        // Clamping protects the fixed arrays. A count outside the range still draws, but with the
        // nearest allowed number of corners.
        n = std::clamp(n, 3, BENCH_MAX_CORNERS);
        for (int k = 0; k < n; ++k) {
            const double a = double(k) * 2.0 * PI / double(n);
            // Grey rises with the corner number and stays below 255 because k < n: three corners
            // give 0, 85 and 170. The multiplication below copies that byte into all four
            // channels, alpha included, so 85 (0x55) becomes 0x55555555.
            const uint32_t grey = uint32_t(255 * k / n) & 255;
            v[k] = gpu::Vertex_TL5{};
            v[k].x = BENCH_CENTER_X + float(r * std::sin(a));
            v[k].y = BENCH_CENTER_Y + float(r * std::cos(a));
            v[k].z = 0.5f;
            v[k].rhw = 1.0f;
            v[k].diffuse = grey * 0x01010101u;
            // The texture coordinates follow the same circle with radius 0.4 around 0.5, so they
            // stay between 0.1 and 0.9 whatever the fan's size.
            v[k].uv[0][0] = float(0.5 + 0.4 * std::sin(a));
            v[k].uv[0][1] = float(0.5 + 0.4 * std::cos(a));
        }
        Draw_Vertices(v, n);
    }
    // Three white corners on a vertical line (a triangle of no area) of height h.
    void Flat(float h) {
        gpu::Vertex_TL5 v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = gpu::Vertex_TL5{};
            v[k].x = BENCH_CENTER_X;
            // The cosines are 1, -0.5 and -0.5, so h = 100 puts the corners at y 340, 190 and 190.
            // With x fixed the triangle covers no area, which leaves mainly the cost of handing it
            // over.
            v[k].y = BENCH_CENTER_Y + float(h * std::cos(double(k) * 2.0 * PI / 3.0));
            v[k].z = 0.5f;
            v[k].rhw = 1.0f;
            v[k].diffuse = 0xFFFFFFFFu;
        }
        Draw_Vertices(v, 3);
    }
    // Nothing is read or written through the lock; the pair exists for its cost and its effect on
    // the device. The pitch is required by the call and then dropped.
    void Lock_Unlock() {
        int pitch = 0;
        device.Lock_Surface(pitch, SURFACE_BACK);
        device.Unlock_Surface(SURFACE_BACK);
    }
};

} // namespace

// Gathers the sums in one pass and the variance in a second, because the variance needs the
// finished mean. For x = 0,1,2 and t = 10,12,14 the sums are sx 3, st 36, sxx 5, sxt 40, so d = 6,
// f = (120 - 108) / 6 = 2 and c = (36 - 6) / 3 = 10.
Timing_Fit Fit_Timing_Series(const double* x, const double* t, int count) {
    Timing_Fit fit;
    // An empty series returns the defaults, so the minimum stays 1e20 and the maximum -1e20.
    if (count <= 0)
        return fit;
    double sx = 0, st = 0, sxx = 0, sxt = 0;
    for (int i = 0; i < count; ++i) {
        sx += x[i], st += t[i], sxx += x[i] * x[i], sxt += x[i] * t[i];
        fit.minimum = std::min(fit.minimum, t[i]);
        fit.maximum = std::max(fit.maximum, t[i]);
    }
    const double n = double(count);
    fit.mean = st / n;
    for (int i = 0; i < count; ++i)
        fit.variance += (t[i] - fit.mean) * (t[i] - fit.mean);
    // Divides by n, not n - 1: this is the spread of the series itself, and a single sample gives
    // 0 instead of a division by zero.
    fit.variance /= n;
    const double d = n * sxx - sx * sx;
    // d is zero when the x values are all the same, a single sample included. No slope can be
    // found then, so f stays 0 and the line is flat at the mean.
    if (std::fabs(d) > 1e-12) {
        fit.f = (n * sxt - sx * st) / d;
        fit.c = (st - fit.f * sx) / n;
    } else {
        fit.c = fit.mean;
    }
    return fit;
}

// ---- Texture_Tester_class ----

Texture_Tester_class::Texture_Tester_class()
    : ExecuteObject(RENDER_TEST_PRIORITY, "Texture Tester", 0) {
    Set_Draw_Order(0);
    TextureManager* manager = Current_Texture_Manager;
    // Without a manager the texture slots keep the nulls they start with.
    if (!manager)
        return;
    for (int i = 0; i < 19; ++i)
        textures[i] = manager->Get_Texture(Formatted("tex%d.mt", i).c_str(), 0);
    const char* more[4] = {"tree.mt", "test1.mt", "test2.mt", "test3.mt"};
    // These four fill slots 19 to 22 behind the numbered ones. The two loops together must match
    // TEXTURE_COUNT, which is 23.
    for (int i = 0; i < 4; ++i)
        textures[19 + i] = manager->Get_Texture(more[i], 0);
}

Texture_Tester_class::~Texture_Tester_class() {
    // The current manager is looked up again at destruction, not remembered, so nothing is
    // released if there is none by then.
    if (TextureManager* manager = Current_Texture_Manager)
        for (Texture_class* t : textures)
            manager->Release_Texture(t);
}

void Texture_Tester_class::Execute(float) {
    Put_On_Draw_List(this);
}

void Texture_Tester_class::Draw() {
    if (!Render_Device)
        return;
    Depth_Lock lock(*Render_Device);
    if (!lock.pixels)
        return;
    // The pitch is halved to print it in 16-bit units, the same units Word16 uses for x.
    Log_Printf("Normal Lock %x %d %x", Address_Text(lock.pixels), lock.pitch / 2,
               unsigned(lock.Word16(100, 100)));
}

// ---- Test_ZBuffer_class ----

Test_ZBuffer_class::Test_ZBuffer_class() : ExecuteObject(RENDER_TEST_PRIORITY, "Test ZBuffer", 0) {
    Set_Draw_Order(0);
}

void Test_ZBuffer_class::Execute(float) {
    Put_On_Draw_List(this);
}

void Test_ZBuffer_class::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    constexpr int X = 320, Y = 200;
    {
        Depth_Lock lock(*device);
        if (!lock.pixels) {
            text = "Bad Lock";
        } else {
            const int32_t v[4] = {lock.Value(X, Y), lock.Value(X + 1, Y), lock.Value(X, Y + 1),
                                  lock.Value(X + 1, Y + 1)};
            // The stored value becomes a fraction of the full range by dividing by 2^bits. The
            // result stays below 1, so the 1.0 - d used further down cannot reach zero. An unknown
            // bit count keeps -100, which puts the point at 1/101 of the near distance.
            double d = -100.0;
            if (lock.bits == 16)
                d = double(uint16_t(v[0])) / 65536.0;
            else if (lock.bits == 24)
                d = double(uint32_t(v[0]) >> 8) / 16777216.0;
            else if (lock.bits == 32)
                d = double(uint32_t(v[0])) / 4294967296.0;
            text = Formatted("Normal Lock %x %x (%x,%x,%x,%x)", Address_Text(lock.pixels),
                             unsigned(lock.bits), unsigned(v[0]), unsigned(v[1]), unsigned(v[2]),
                             unsigned(v[3]));
            device->Reset_Object_Transform();
            Vector3D direction;
            device->Screen_To_World_Direction(float(X), float(Y), direction);
            // Turns depth back into distance by near / (1 - d): a depth of 0 gives the near
            // distance, 0.5 gives twice that and 0.9 ten times. The direction is normalized first
            // so that this factor alone sets the length.
            const Vector3D point =
                device->Camera().position +
                direction.Normalized() * float(device->Camera().near_distance / (1.0 - d));
            device->Set_Render_State(Wire_Render_State);
            static const float CROSS_COLOR[4] = {255, 55, 255, 0};
            Draw_Wire_Cross(point, 0.2f, CROSS_COLOR);
        }
    }
    // Reached after a failed lock too, so the screen shows "Bad Lock" in place of numbers.
    device->Draw_Text(2, 140, text.c_str(), false, nullptr);
}

// ---- Test_DrawPolygone_class ----

Test_DrawPolygone_class::Test_DrawPolygone_class()
    : ExecuteObject(RENDER_TEST_PRIORITY, "Test DrawPolygone", 0) {
    Set_Draw_Order(3);
    const float scales[BENCH_TEST_COUNT][2] = {{1, 1},      {1, 0.001f},   {0.01f, 0.001f},
                                               {1, 0.001f}, {1, 0.001f},   {1, 0.001f},
                                               {1, 0.001f}, {1, 0.000001f}};
    // The table is global, so making a new benchmark also resets scales that keys had changed.
    std::copy(&scales[0][0], &scales[0][0] + 2 * BENCH_TEST_COUNT, &Benchmark_Scale_Table[0][0]);
    const uint32_t start_ms = sys::Milliseconds();
    // The full 64-bit counter is used here, since more than a second of a fast counter can pass
    // 2^32 ticks. The loop holds up the constructor, and so the thread, for just over 1000 ms.
    const uint64_t start_ticks = sys::Read_Tick_Counter();
    uint32_t elapsed = 0;
    while ((elapsed = sys::Milliseconds() - start_ms) <= 1000)
        sys::Sleep_Milliseconds(1);
    const uint64_t ticks = sys::Read_Tick_Counter() - start_ticks;
    // Milliseconds times 1,000,000 are nanoseconds: 1001 ms over 2,002,000,000 ticks gives 0.5 ns
    // per tick. A counter that did not advance falls back to 1.0, which also keeps later divisions
    // valid.
    ns_per_tick = ticks > 0 ? double(elapsed) * 1000000.0 / double(ticks) : 1.0;
    if (TextureManager* manager = Current_Texture_Manager) {
        triangle_texture = manager->Get_Texture("sky-evn.mt", 0);
        sprite_texture = manager->Get_Texture("test3.mt", 0);
    }
}

Test_DrawPolygone_class::~Test_DrawPolygone_class() {
    if (TextureManager* manager = Current_Texture_Manager) {
        manager->Release_Texture(triangle_texture);
        manager->Release_Texture(sprite_texture);
    }
}

void Test_DrawPolygone_class::Execute(float) {
    Put_On_Draw_List(this);
}

bool Test_DrawPolygone_class::Message(uint32_t code, uint32_t sender, uint32_t,
                                      const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    if (!Read_Window_Key(code, sender, payload, key, press))
        return false;
    // Handled before the press test below, because the release of this key must also be seen to
    // clear shift_held.
    if (key == 16) {
        shift_held = press ? 1 : 0;
        return false;
    }
    if (!press || !shift_held)
        return false;
    // Points at the row of the test selected before this key, so the scale keys change the current
    // test only.
    float* scale = Benchmark_Scale_Table[test];
    switch (key) {
    case 'I':
        test = (test + 1) % BENCH_TEST_COUNT;
        break;
    case 'O':
        // Adding the count first keeps the remainder from going negative: from test 0 it gives (0
        // + 8 - 1) % 8 = 7.
        test = (test + BENCH_TEST_COUNT - 1) % BENCH_TEST_COUNT;
        break;
    case 'U':
        options ^= BENCH_WAIT;
        break;
    case 'B':
        options ^= BENCH_BLEND;
        break;
    case 'L':
        options ^= BENCH_LOCK;
        break;
    case 'K':
        options ^= BENCH_POINT;
        break;
    case 'N':
        options ^= BENCH_TIME;
        break;
    case 'F':
        options ^= BENCH_FOG;
        break;
    case 'T':
        // Cycles none, 1, 2 and back to none. At most one of the two bits is set after any step,
        // which Draw relies on to derive a single texture mode.
        if (options & BENCH_TEXTURE_1)
            options = (options & ~BENCH_TEXTURE_1) | BENCH_TEXTURE_2;
        else if (options & BENCH_TEXTURE_2)
            options &= ~BENCH_TEXTURE_2;
        else
            options |= BENCH_TEXTURE_1;
        break;
    case 'Z':
        scale[0] *= 0.5f;
        break;
    case 'X':
        scale[0] *= 2.0f;
        break;
    case 'C':
        scale[1] *= 0.5f;
        break;
    case 'V':
        scale[1] *= 2.0f;
        break;
    default:
        break;
    }
    return false;
}

void Test_DrawPolygone_class::Draw() {
    // The fans go through Draw_Indexed_TL5 of this device class, so with any other device the
    // layer draws nothing and does not count the frame.
    auto* device = dynamic_cast<D3DRenderDevice*>(Render_Device);
    if (!device)
        return;
    ++frames;
    const int texture_mode = (options & BENCH_TEXTURE_1) ? 1 : (options & BENCH_TEXTURE_2) ? 2 : 0;
    // Kept in a variable because test 1 switches to a sprite state and must put this one back
    // before sampling.
    const Render_State_Record triangle_state =
        State(DEPTH_MODE_NONE, (options & BENCH_FOG) ? FOG_MODE_VERTEX : FOG_MODE_OFF,
              texture_mode == 1   ? 1
              : texture_mode == 2 ? 3
                                  : 2,
              (options & BENCH_BLEND) ? 4 : 1, triangle_texture);
    Fan_Drawer fan{*device, triangle_state, (options & BENCH_LOCK) != 0};
    fan.Lock_Unlock();
    device->Set_Render_State(triangle_state);

    // The lock's own time, taken out of the samples drawn with LOCK.
    uint32_t in_draws = 0;
    const uint32_t loop_start = Ticks();
    for (int i = 0; i < 100; ++i) {
        const uint32_t t0 = Ticks();
        fan.Fan(3, 1);
        // Time spent drawing is summed apart, so that subtracting it from the loop's total leaves
        // the lock pairs plus a little loop overhead. A total of 600,000 ticks with 100,000 in
        // draws gives 5000 per pair.
        in_draws += Ticks() - t0;
        fan.Lock_Unlock();
    }
    const double lock_time = double(Ticks() - loop_start - in_draws) / 100.0;
    // A sample: ten draws, their mean in whole ticks.
    auto sample = [&](const std::function<void()>& draw) {
        const uint32_t t0 = Ticks();
        for (int i = 0; i < 10; ++i) {
            draw();
            if (fan.lock)
                fan.Lock_Unlock();
        }
        // The division is between integers and drops the remainder: 57,009 ticks become 5700. With
        // a lock time of 5000 that leaves 700 ticks, or 350 ns at 0.5 ns per tick.
        double t = double((Ticks() - t0) / 10);
        // lock_time is in ticks, so it must come off before the conversion to nanoseconds. Timing
        // noise can push a very short draw below zero.
        if (fan.lock)
            t -= lock_time;
        if (options & BENCH_TIME)
            t *= ns_per_tick;
        return t;
    };

    // Tests 1 and 2 fill all 200 entries. A longer series needs a larger BENCH_MAX_SAMPLES, as the
    // loops do not check the bound.
    double x[BENCH_MAX_SAMPLES], t[BENCH_MAX_SAMPLES];
    int count = 0;
    // Stays null for tests that produce no series, which skips the fit and the graph.
    // with_fit_terms must agree with the chosen format: six numbers with the line's terms, four
    // without.
    const char* line_format = nullptr;
    bool with_fit_terms = true;
    float graph_x_scale = Benchmark_Scale_Table[test][0];
    int graph_end = 0;
    result.clear();
    switch (test) {
    case 1:
    case 2: {
        if (test == 1) {
            device->Set_Render_State(State(DEPTH_MODE_NONE, FOG_MODE_OFF, 1, 1, sprite_texture));
            Screen_Vertex_2D at;
            at.x = 600, at.y = 240;
            device->Draw_Point_2D(at, 20, 0, nullptr);
            device->Set_Render_State(triangle_state);
        }
        fan.Fan(3, 1);
        const double sin120 = std::sin(120.0 * PI / 180.0);
        for (int r = 1; r <= 200; ++r, ++count) {
            // Test 1 plots against the sample number, test 2 against the triangle's area, r * r *
            // 1.299 for three corners on a circle. At r = 200 that is about 51,962, which the
            // default scale of 0.01 turns into 520 pixels.
            x[count] = test == 1 ? double(count) : double(r) * (double(r) * sin120) * 1.5;
            t[count] = sample([&] { fan.Fan(3, float(r)); });
        }
        line_format = "Driver Time = %.0f(%.0f) min=%.0f,max=%.0f f=%.0f*area+%.0f";
        graph_end = 210;
        break;
    }
    case 3:
        for (int n = 3; n <= 102; ++n, ++count) {
            // Starts x at 0 for a single triangle, so c estimates the cost of one triangle and f
            // the cost of every further corner.
            x[count] = double(n - 3);
            t[count] = sample([&] { fan.Fan(n, 50); });
        }
        line_format = "Driver Time = %.0f(%.0f) min=%.0f,max=%.0f f=%.0f*sides+%.0f";
        graph_end = 110;
        break;
    case 4:
        for (int h = 1; h <= 100; ++h, ++count) {
            x[count] = double(count);
            t[count] = sample([&] { fan.Flat(float(h)); });
        }
        line_format = "Driver Time = %.0f(%.0f) min=%.0f,max=%.0f f=%.0f*area+%.0f";
        graph_end = 110;
        break;
    case 5: {
        // This test uses its x scale as a repeat count: a scale of 0.25 draws 4 fans per timed
        // call, and a scale above 1 still draws one. The sample is divided by m to stay a time per
        // fan, and the graph keeps a scale of 1.
        const int m = std::max(1, int(std::floor(1.0f / Benchmark_Scale_Table[5][0])));
        for (; count < 100; ++count) {
            x[count] = double(count);
            t[count] = sample([&] {
                           for (int i = 0; i < m; ++i)
                               fan.Fan(3, 10);
                       }) /
                       double(m);
        }
        line_format = "Driver Time = %.0f(%.0f) min=%.0f,max=%.0f";
        with_fit_terms = false;
        graph_x_scale = 1;
        graph_end = 110;
        break;
    }
    case 6: {
        // Buffer probe: the draws that take longer than the average are the ones that flush
        // the driver's buffer; their spacing is its size.
        auto timed = [&] {
            const uint32_t t0 = Ticks();
            fan.Fan(3, 10);
            return double(Ticks() - t0);
        };
        fan.Fan(3, 10);
        const uint32_t t0 = Ticks();
        for (int i = 0; i < 1000; ++i)
            fan.Fan(3, 10);
        const double average = double((Ticks() - t0) / 1000);
        int first_peak = -1, buffer_size = -1, peaks = 0, lows = 0;
        double peak_sum = 0, low_sum = 0;
        for (int i = 0; i < 1000; ++i) {
            const double d = timed();
            // The first slow draw fixes the start and the second the spacing: peaks at 40 and 100
            // give a size of 60. Only later peaks enter the peak mean, and fast draws count only
            // once the spacing is known.
            if (d > average) {
                if (first_peak < 0)
                    first_peak = i;
                else if (buffer_size < 0)
                    buffer_size = i - first_peak;
                else
                    peak_sum += d, ++peaks;
            } else if (buffer_size >= 0) {
                low_sum += d, ++lows;
            }
        }
        const double low_time = lows ? low_sum / lows : 0.0;
        const double peak_time = peaks ? peak_sum / peaks : 0.0;
        // Halfway between the two means: 200 and 5000 ticks give 2600. The second pass uses it to
        // split slow draws from fast ones.
        const double threshold = (low_time + peak_time) / 2.0;
        int expected = -1, counted_peaks = 0, aligned = 0, counted = 0;
        double opt_sum = 0;
        for (int i = 0; i < 1000; ++i) {
            // From the first slow draw on, the expected position moves on in steps of nine. With a
            // first peak at 12 it is 12, 21, 30, so a slow draw at 21 counts as aligned and one at
            // 25 only as a peak.
            if (expected >= 0 && i - expected >= 9)
                expected = i;
            const double d = timed();
            if (expected < 0) {
                if (d <= threshold)
                    continue;
                expected = i;
            }
            opt_sum += d, ++counted;
            if (d > threshold) {
                ++counted_peaks;
                if (i == expected)
                    ++aligned;
            }
        }
        result = Formatted("Low Time = %.0f Pik Time = %.0f Tri_Buffer_Size = %d Opt Time= %g "
                           "Piks = %d(%d)",
                           low_time, peak_time, buffer_size, counted ? opt_sum / counted : 0.0,
                           counted_peaks, aligned);
        break;
    }
    case 7: {
        TextureManager* manager = Current_Texture_Manager;
        for (; manager && count < 50; ++count) {
            Texture_class* texture = manager->Create_Texture(0x50000000u, 2, 0, 8, 1);
            // An untimed lock and unlock comes first, so one-off work on a new texture stays out
            // of the timed lock below. Creation and release are outside the timing as well.
            manager->Lock_Texture(texture, 0);
            manager->Unlock_Texture(texture, false, false);
            const uint32_t t0 = Ticks();
            manager->Lock_Texture(texture, 0);
            double d = double(Ticks() - t0);
            manager->Unlock_Texture(texture, false, false);
            manager->Release_Texture(texture);
            if (options & BENCH_TIME)
                d *= ns_per_tick;
            x[count] = double(count);
            t[count] = d;
        }
        line_format = "Driver Time = %12.0f(%12.0f) min=%12.0f,max=%12.0f";
        with_fit_terms = false;
        graph_x_scale = 1;
        graph_end = 60;
        break;
    }
    default:
        break;
    }

    if (line_format) {
        const Timing_Fit fit = Fit_Timing_Series(x, t, count);
        result = with_fit_terms
                     ? Formatted(line_format, fit.mean, fit.variance, fit.minimum, fit.maximum,
                                 fit.f, fit.c)
                     : Formatted(line_format, fit.mean, fit.variance, fit.minimum, fit.maximum);
        // The graph: the samples joined by lines (or one-pixel marks), the axes, the fit.
        device->Set_Render_State(State(DEPTH_MODE_NONE, FOG_MODE_OFF, 2, 1, nullptr));
        const float ys = Benchmark_Scale_Table[test][1];
        // Screen y grows downwards, so the time is subtracted from the baseline. With scales 1 and
        // 0.001, x = 99 and t = 50,000 land at (109, 150).
        auto point = [&](double px, double pt) {
            Screen_Vertex_2D v;
            v.x = float(BENCH_GRAPH_X + px * graph_x_scale);
            v.y = float(BENCH_GRAPH_Y - pt * ys);
            return v;
        };
        for (int i = 0; i < count; ++i) {
            const Screen_Vertex_2D p = point(x[i], t[i]);
            if (options & BENCH_POINT) {
                Screen_Vertex_2D below = p;
                below.y += 1;
                device->Draw_Line_2D(p, below, 1, 1, nullptr);
            } else if (i > 0) {
                device->Draw_Line_2D(point(x[i - 1], t[i - 1]), p, 1, 1, nullptr);
            }
        }
        static const float YELLOW[4] = {255, 255, 0, 255};
        static const float GREEN[4] = {0, 255, 0, 255};
        Screen_Vertex_2D origin, right, top;
        origin.x = BENCH_GRAPH_X, origin.y = BENCH_GRAPH_Y;
        right.x = float(graph_end), right.y = BENCH_GRAPH_Y;
        top.x = BENCH_GRAPH_X, top.y = BENCH_GRAPH_TOP;
        device->Draw_Line_2D(origin, right, 1, 1, YELLOW);
        device->Draw_Line_2D(top, origin, 1, 1, YELLOW);
        // The fitted line needs only its two end points, as the series have ascending x. An empty
        // series has neither.
        if (count > 0) {
            const double x0 = x[0], x1 = x[count - 1];
            device->Draw_Line_2D(point(x0, fit.f * x0 + fit.c), point(x1, fit.f * x1 + fit.c), 1, 1,
                                 GREEN);
        }
    }
    if (!result.empty())
        device->Draw_Text(2, 320, result.c_str(), false, nullptr);
    device->Draw_Text(2, 340,
                      "I,O=+/-  U=WAIT,B=BLEND,L=LOCK,K=POINT,N=TIME,T=TEXTURE,Z,X,C,V - SCALE",
                      false, nullptr);
    status = Formatted("Test %d WAIT %d TEXTURE %d BLEND %d LOCK %d TIME %d FOG %d", test,
                       (options & BENCH_WAIT) ? 1 : 0, texture_mode,
                       (options & BENCH_BLEND) ? 1 : 0, (options & BENCH_LOCK) ? 1 : 0,
                       (options & BENCH_TIME) ? 1 : 0, (options & BENCH_FOG) ? 1 : 0);
    device->Draw_Text(2, 280, status.c_str(), false, nullptr);
    // The last value is ticks per second: 0.5 ns per tick prints 2e+09.
    scales = Formatted("Scale (%g,%g) Takt=%g ns Tps=%g", double(Benchmark_Scale_Table[test][0]),
                       double(Benchmark_Scale_Table[test][1]), ns_per_tick, 1e9 / ns_per_tick);
    device->Draw_Text(2, 300, scales.c_str(), false, nullptr);
}

// ---- Test_Texture_Work_class ----

Test_Texture_Work_class::Test_Texture_Work_class()
    : ExecuteObject(RENDER_TEST_PRIORITY, "Test Texture Work", 0) {
    Set_Draw_Order(0);
}

void Test_Texture_Work_class::Execute(float) {
    Put_On_Draw_List(this);
}

void Test_Texture_Work_class::Draw() {
    TextureManager* manager = Current_Texture_Manager;
    if (!manager)
        return;
    // Clearing the shared timers first makes the loadvid and loadfile figures cover this pass
    // only.
    Texture_Timers = Texture_Load_Timers();
    uint32_t t0 = Ticks();
    Texture_class* texture = manager->Get_Texture("bark", 0);
    const uint32_t add = Ticks() - t0;
    t0 = Ticks();
    manager->Ensure_Loaded(texture);
    const uint32_t load = Ticks() - t0;
    t0 = Ticks();
    void** locked = manager->Lock_Texture(texture, 0);
    const uint32_t lock = Ticks() - t0;
    t0 = Ticks();
    // Only a successful lock is undone. After a failed one the unlock figure is just the cost of
    // reading the counter.
    if (locked)
        manager->Unlock_Texture(texture, false, false);
    const uint32_t unlock = Ticks() - t0;
    t0 = Ticks();
    manager->Release_Texture(texture);
    const uint32_t release = Ticks() - t0;
    const Texture_Load_Timers& timers = Texture_Timers;
    // The release time is printed in brackets next to the add time, although it is measured last.
    text =
        Formatted("add %d(%d), load %d lock %d unlock %d loadvid %d(%d) loadfile %d(%d)", int(add),
                  int(release), int(load), int(lock), int(unlock), int(timers.video_total),
                  int(timers.video_upload), int(timers.file_total), int(timers.file_read));
    Log_Printf("%s\n", text.c_str());
    if (Render_Device)
        Render_Device->Draw_Text(2, 400, text.c_str(), true, nullptr);
}
