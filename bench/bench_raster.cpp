// Speed of the software drawing device at 640 x 480: a fixed set of 2000 screen triangles
// (random but seeded, perspective texture coordinates) drawn per iteration after a clear. Reports triangles/s and pixels/s (pixels that passed the tests and were written).
#include "sys/gpu/gpu.h"
#include "sys/random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum Kind { TEXTURED_BLENDED, TEXTURED_OPAQUE_POINT, FLAT_OPAQUE };

struct Scene {
    std::unique_ptr<gpu::Device> device;
    std::vector<gpu::Vertex_TL1> vertices;
};

Scene Make_Scene(gpu::Pixel_Format color, Kind kind, int triangles) {
    Scene s;
    gpu::Device_Config config;
    config.width = 640;
    config.height = 480;
    config.color_format = color;
    config.depth_format = color == gpu::Pixel_Format::RGB565 ? gpu::Depth_Format::D16
                                                             : gpu::Depth_Format::D24X8;
    s.device = gpu::Create_Software_Device(config);

    gpu::Texture* texture = s.device->Create_Texture(gpu::Pixel_Format::ARGB4444, 256, 256, 9);
    for (int l = 0; l < texture->Levels(); ++l) {
        gpu::Lock_Info lock;
        s.device->Lock_Texture(texture, l, &lock);
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x) {
                const uint16_t t = uint16_t(((x ^ y) & 15) << 12 | (x & 15) << 8 | (y & 15) << 4 | l);
                std::memcpy(static_cast<uint8_t*>(lock.pixels) + y * lock.pitch + 2 * x, &t, 2);
            }
        s.device->Unlock_Texture(texture, l);
    }

    gpu::Render_State st;
    st.texture = kind == FLAT_OPAQUE ? nullptr : texture;
    st.color_op = gpu::Texture_Op::Modulate;
    st.alpha_op = gpu::Texture_Op::Modulate;
    st.blend = kind == TEXTURED_BLENDED;
    st.filter = kind == TEXTURED_OPAQUE_POINT ? gpu::Filter::Point : gpu::Filter::Linear;
    s.device->Set_State(st);

    sys::Random15 random(12345);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * float(random.Next()) / float(sys::RANDOM_MAX);
    };
    // Roughly equilateral triangles of radius 6 to 30 pixels (about 50 to 1200 pixels each),
    // half of them turned the other way round.
    for (int i = 0; i < triangles; ++i) {
        const float cx = uniform(0, 640), cy = uniform(0, 480), radius = uniform(6, 30);
        const float turn = uniform(0, 6.2831853f);
        for (int k = 0; k < 3; ++k) {
            const float a = turn + float(i % 2 ? k : 2 - k) * 2.0943951f + uniform(-0.3f, 0.3f);
            gpu::Vertex_TL1 v;
            v.x = cx + radius * std::cos(a);
            v.y = cy + radius * std::sin(a);
            v.z = uniform(0.1f, 0.9f);
            v.rhw = uniform(0.2f, 1.0f);
            v.diffuse = uint32_t(random.Next() & 0xFF) << 24 | uint32_t(random.Next()) << 9 |
                        uint32_t(random.Next() & 0x1FF);
            v.specular = 0;
            v.u = uniform(0, 4);
            v.v = uniform(0, 4);
            s.vertices.push_back(v);
        }
    }
    return s;
}

void Draw_Scene(benchmark::State& state, gpu::Pixel_Format color, Kind kind) {
    const int triangles = 2000;
    Scene s = Make_Scene(color, kind, triangles);
    s.device->Reset_Statistics();
    for (auto _ : state) {
        s.device->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0, 1.0f);
        s.device->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, s.vertices.data(),
                       int(s.vertices.size()));
        s.device->Present();
    }
    const auto& stats = s.device->Statistics();
    state.counters["triangles/s"] = benchmark::Counter(double(stats.triangles), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(double(stats.pixels), benchmark::Counter::kIsRate);
}

void Textured_Blended_565(benchmark::State& state) {
    Draw_Scene(state, gpu::Pixel_Format::RGB565, TEXTURED_BLENDED);
}
void Textured_Blended_8888(benchmark::State& state) {
    Draw_Scene(state, gpu::Pixel_Format::XRGB8888, TEXTURED_BLENDED);
}
void Textured_Opaque_Point_565(benchmark::State& state) {
    Draw_Scene(state, gpu::Pixel_Format::RGB565, TEXTURED_OPAQUE_POINT);
}
void Flat_Opaque_565(benchmark::State& state) {
    Draw_Scene(state, gpu::Pixel_Format::RGB565, FLAT_OPAQUE);
}

} // namespace

BENCHMARK(Textured_Blended_565)->Unit(benchmark::kMillisecond);
BENCHMARK(Textured_Blended_8888)->Unit(benchmark::kMillisecond);
BENCHMARK(Textured_Opaque_Point_565)->Unit(benchmark::kMillisecond);
BENCHMARK(Flat_Opaque_565)->Unit(benchmark::kMillisecond);
