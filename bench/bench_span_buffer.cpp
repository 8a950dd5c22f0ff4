// The span visibility buffer at 64, 256 and 1024 walls in a 640 x 480 view: each frame every
// wall, nearest first, is tested (Test_Polygon) and then entered (Insert_Occluder), with its
// vertices projected afresh; against a baseline over the same walls measured in the same run:
// a plain per-pixel depth buffer of the same view that tests each wall's pixels for one that is
// farther and then fills them with the nearer depth. The ratio printed is span time / baseline
// time.
#include "render/render_device.h"
#include "render/span_buffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr float FAR = 16383.0f;

struct Wall {
    int x0, y0, x1, y1; // pixels
    float depth;
    Device_Vertex vertices[4];
    Device_Vertex* ring[4];
};

// Walls facing the camera (the identity camera looks along +x, +y to the left, +z up).
std::vector<std::unique_ptr<Wall>> Make_Walls(int count) {
    std::vector<std::unique_ptr<Wall>> walls;
    uint32_t x = 2026;
    auto rnd = [&x] {
        x = x * 214013 + 2531011;
        return float((x >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Wall>();
        const int size_x = 20 + int(rnd() * 180), size_y = 20 + int(rnd() * 180);
        w->x0 = int(rnd() * float(WIDTH - size_x));
        w->y0 = int(rnd() * float(HEIGHT - size_y));
        w->x1 = w->x0 + size_x;
        w->y1 = w->y0 + size_y;
        w->depth = 100.0f + rnd() * 9900.0f;
        const float xs[4] = {float(w->x0), float(w->x1), float(w->x1), float(w->x0)};
        const float ys[4] = {float(w->y0), float(w->y0), float(w->y1), float(w->y1)};
        for (int k = 0; k < 4; ++k) {
            Device_Vertex& v = w->vertices[k];
            v.x = w->depth;
            v.y = (320.0f - xs[k]) * w->depth / 640.0f;
            v.z = (240.0f - ys[k]) * w->depth / 640.0f;
            w->ring[k] = &v;
        }
        walls.push_back(std::move(w));
    }
    std::sort(walls.begin(), walls.end(),
              [](const auto& a, const auto& b) { return a->depth < b->depth; });
    return walls;
}

void BM_Span_Buffer_Walls(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto walls = Make_Walls(count);
    RenderDevice device;
    device.Set_Viewport(0, 0, WIDTH, HEIGHT, 320, 240, 1.0f, std::atan(0.5f));
    device.Set_Camera(Vector3D(), Matrix3D::Identity());
    device.Begin_Frame();
    Span_Buffer buffer;
    std::vector<float> depth_buffer(size_t(WIDTH) * HEIGHT);
    double span_seconds = 0, baseline_seconds = 0;
    int span_visible = 0, baseline_visible = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        device.Invalidate_Vertex_Caches();
        buffer.Begin_Frame(FAR, device);
        int visible = 0;
        for (int i = 0; i < count; ++i) {
            Span_Polygon polygon;
            polygon.id = uint32_t(i);
            polygon.plane = Plane3D{Vector3D(-1, 0, 0), -walls[size_t(i)]->depth};
            polygon.vertex_count = 4;
            polygon.vertices = walls[size_t(i)]->ring;
            visible += buffer.Test_Polygon(polygon);
            buffer.Insert_Occluder(polygon);
        }
        buffer.Reset_Statistics();
        auto t1 = std::chrono::steady_clock::now();
        std::fill(depth_buffer.begin(), depth_buffer.end(), 1e30f);
        int plain_visible = 0;
        for (int i = 0; i < count; ++i) {
            const Wall& w = *walls[size_t(i)];
            bool seen = false;
            for (int y = w.y0; y < w.y1 && !seen; ++y)
                for (int x = w.x0; x < w.x1; ++x)
                    if (depth_buffer[size_t(y) * WIDTH + size_t(x)] > w.depth) {
                        seen = true;
                        break;
                    }
            plain_visible += seen;
            for (int y = w.y0; y < w.y1; ++y)
                for (int x = w.x0; x < w.x1; ++x) {
                    float& d = depth_buffer[size_t(y) * WIDTH + size_t(x)];
                    d = std::min(d, w.depth);
                }
        }
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(visible);
        benchmark::DoNotOptimize(plain_visible);
        benchmark::DoNotOptimize(depth_buffer.data());
        span_visible = visible;
        baseline_visible = plain_visible;
        span_seconds += std::chrono::duration<double>(t1 - t0).count();
        baseline_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["walls"] = count;
    state.counters["span_visible"] = span_visible;
    state.counters["pixel_visible"] = baseline_visible;
    state.counters["span_us_per_frame"] = span_seconds * 1e6 / double(state.iterations());
    state.counters["baseline_us_per_frame"] = baseline_seconds * 1e6 / double(state.iterations());
    state.counters["ratio_to_baseline"] = span_seconds / baseline_seconds;
}
BENCHMARK(BM_Span_Buffer_Walls)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace
