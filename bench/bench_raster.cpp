// Speed of the software drawing device at 640 x 480: a fixed set of 2000 screen triangles
// (random but seeded, perspective texture coordinates) drawn per iteration after a clear.
// Reports triangles/s and pixels/s (pixels that passed the tests and were written).
//
// Same_Scene_Software and Same_Scene_OpenGL draw the very same textured, alpha-blended
// triangles (XRGB8888 colour, 24-bit depth, 256 x 256 ARGB4444 mipmapped texture, bilinear with
// the nearest mip level, modulate, source alpha / inverse source alpha) through our rasteriser
// on 1, 2, 4, 8 and all threads (argument 0: one per core; `stage_loops`: the same on one thread
// with the fused span loops off) and through OpenGL on Mesa's llvmpipe in an offscreen SDL
// window (SDL_VIDEODRIVER=offscreen) with LP_NUM_THREADS 1 and one per core. The OpenGL runs
// wait for each frame (glFinish) and count written samples with an occlusion query.
// Same_Scene_Ratios then prints the frame times side by side (ms) and the ratios
// `llvmpipe_1_over_ours_1` and `llvmpipe_all_over_ours_all` (above 1: ours is faster).
// OpenGL functions are fetched through SDL, so the benchmark needs no OpenGL library at link
// time; without a context it reports an error and the software numbers stand alone.
//
// Render_Device_Triangles draws the same screen triangles through D3DRenderDevice::Draw_Polygon
// (vertex rings projected by the device, one fan each, or queued into batches): the cost of the
// render device's path over the bare rasteriser. Its vertices carry no perspective (reciprocal
// depth 1) and one depth, so more pixels pass than in Same_Scene.
#include "bench_render_link.h"
#include "core/settings.h"
#include "render/d3d_render_device.h"
#include "sys/data_path.h"
#include "sys/gpu/gpu.h"
#include "sys/gpu/raster.h"
#include "sys/random.h"

#include "bench_gl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Texel of level l at (x, y) of the benchmark texture, ARGB4444.
uint16_t Bench_Texel(int l, int x, int y) {
    return uint16_t(((x ^ y) & 15) << 12 | (x & 15) << 8 | (y & 15) << 4 | l);
}

enum Kind { TEXTURED_BLENDED, TEXTURED_OPAQUE_POINT, FLAT_OPAQUE };

struct Scene {
    std::unique_ptr<gpu::Device> device;
    std::vector<gpu::Vertex_TL1> vertices;
};

Scene Make_Scene(gpu::Pixel_Format color, Kind kind, int triangles, int threads = 1) {
    Scene s;
    gpu::Device_Config config;
    config.threads = threads;
    config.width = 640;
    config.height = 480;
    config.color_format = color;
    config.depth_format =
        color == gpu::Pixel_Format::RGB565 ? gpu::Depth_Format::D16 : gpu::Depth_Format::D24X8;
    s.device = gpu::Create_Software_Device(config);

    gpu::Texture* texture = s.device->Create_Texture(gpu::Pixel_Format::ARGB4444, 256, 256, 9);
    for (int l = 0; l < texture->Levels(); ++l) {
        gpu::Lock_Info lock;
        s.device->Lock_Texture(texture, l, &lock);
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x) {
                const uint16_t t = Bench_Texel(l, x, y);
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
    state.counters["triangles/s"] =
        benchmark::Counter(double(stats.triangles), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] =
        benchmark::Counter(double(stats.pixels), benchmark::Counter::kIsRate);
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

// ---- the same scene through our rasteriser and through OpenGL -----------------------------

constexpr int SAME_TRIANGLES = 2000;

// Frame seconds of the same-scene runs by name ("ours 4", "llvmpipe 1", ...), for the ratios.
std::map<std::string, double> g_frame_seconds;

int All_Threads() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Threads of a benchmark argument (0: all).
int Threads_Of(int64_t argument) {
    return argument > 0 ? int(argument) : All_Threads();
}

void Same_Scene_Software(benchmark::State& state) {
    const bool stage_loops = state.range(0) < 0;
    const int threads = stage_loops ? 1 : Threads_Of(state.range(0));
    // The switch is read when the device prepares its state, at the first draw.
    gpu::detail::Set_Fused_Spans(!stage_loops);
    Scene s = Make_Scene(gpu::Pixel_Format::XRGB8888, TEXTURED_BLENDED, SAME_TRIANGLES, threads);
    state.SetLabel(stage_loops ? "stage loops, 1 thread" : std::to_string(threads) + " threads");
    s.device->Reset_Statistics();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        s.device->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0, 1.0f);
        s.device->Draw(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, s.vertices.data(),
                       int(s.vertices.size()));
        s.device->Present(); // waits for the threads
        ++frames;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gpu::detail::Set_Fused_Spans(true);
    if (frames && !stage_loops)
        g_frame_seconds["ours " + std::to_string(threads)] = seconds / double(frames);
    const auto& stats = s.device->Statistics();
    state.counters["triangles/s"] =
        benchmark::Counter(double(stats.triangles), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] =
        benchmark::Counter(double(stats.pixels), benchmark::Counter::kIsRate);
}

// A vertex of the OpenGL scene: clip position (x w, y w, z w, w) with w = 1 / rhw, so the
// interpolation is perspective-correct as in our rasteriser; colour bytes red, green, blue,
// alpha; texture coordinates.
struct Gl_Vertex {
    float x, y, z, w;
    uint8_t r, g, b, a;
    float u, v;
};

void Same_Scene_OpenGL(benchmark::State& state) {
    const int threads = Threads_Of(state.range(0));
    bench_gl::Context context(640, 480, threads);
    if (!context.Ok()) {
        state.SkipWithError(context.Error().c_str());
        return;
    }
    const bench_gl::Gl& gl = context.gl;
    state.SetLabel(context.Renderer() + ", " + std::to_string(threads) + " threads");

    // The same triangles and texture as the software scene.
    Scene soft = Make_Scene(gpu::Pixel_Format::XRGB8888, TEXTURED_BLENDED, SAME_TRIANGLES);
    std::vector<Gl_Vertex> vertices;
    vertices.reserve(soft.vertices.size());
    for (const gpu::Vertex_TL1& t : soft.vertices) {
        const float w = 1.0f / t.rhw;
        Gl_Vertex g;
        g.x = (t.x / 320.0f - 1.0f) * w;
        g.y = (1.0f - t.y / 240.0f) * w;
        g.z = (2.0f * t.z - 1.0f) * w;
        g.w = w;
        g.r = uint8_t(t.diffuse >> 16), g.g = uint8_t(t.diffuse >> 8), g.b = uint8_t(t.diffuse);
        g.a = uint8_t(t.diffuse >> 24);
        g.u = t.u, g.v = t.v;
        vertices.push_back(g);
    }
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    for (int l = 0, size = 256; size >= 1; ++l, size /= 2) {
        std::vector<uint16_t> texels(size_t(size) * size_t(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint16_t t = Bench_Texel(l, x, y); // ARGB4444 -> RGBA4444
                texels[size_t(y) * size_t(size) + size_t(x)] =
                    uint16_t((t & 0x0FFF) << 4 | t >> 12);
            }
        gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA4, size, size, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                      texels.data());
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_CULL_FACE);
    gl.Viewport(0, 0, 640, 480);
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepth(1.0);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(4, GL_FLOAT, sizeof(Gl_Vertex), &vertices[0].x);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Gl_Vertex), &vertices[0].r);
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(Gl_Vertex), &vertices[0].u);
    GLuint query = 0;
    gl.GenQueries(1, &query);
    uint64_t pixels = 0, triangles = 0;
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.BeginQuery(GL_SAMPLES_PASSED, query);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        gl.EndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        gl.GetQueryObjectuiv(query, GL_QUERY_RESULT, &samples); // waits for the frame
        gl.Finish();
        pixels += samples;
        triangles += vertices.size() / 3;
        ++frames;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("OpenGL reported an error");
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    if (frames)
        g_frame_seconds["llvmpipe " + std::to_string(threads)] = seconds / double(frames);
}

// The frame times of the runs above in milliseconds and the ratios of llvmpipe's to ours.
void Same_Scene_Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    const std::string all = std::to_string(All_Threads());
    for (const auto& [name, seconds] : g_frame_seconds) {
        std::string key = name;
        for (char& c : key)
            if (c == ' ')
                c = '_';
        state.counters[key + "_ms"] = seconds * 1000.0;
    }
    auto ratio = [&](const std::string& key, const std::string& gl, const std::string& ours) {
        if (g_frame_seconds.count(gl) && g_frame_seconds.count(ours))
            state.counters[key] = g_frame_seconds[gl] / g_frame_seconds[ours];
    };
    ratio("llvmpipe_1_over_ours_1", "llvmpipe 1", "ours 1");
    ratio("llvmpipe_all_over_ours_all", "llvmpipe " + all, "ours " + all);
    ratio("ours_1_over_ours_all", "ours 1", "ours " + all);
}

// ---- the same triangles through the render device ---------------------------------------

// The Same_Scene triangles as vertex rings in the screen transform (z 1, so the screen
// position is the vertex position), projected, coloured from attributes and drawn by
// D3DRenderDevice::Draw_Polygon one fan each (range 0) or queued into batches (range 1).
void Render_Device_Triangles(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    Scene scene = Make_Scene(gpu::Pixel_Format::XRGB8888, TEXTURED_BLENDED, SAME_TRIANGLES);
    Settings().ScreenWidth = 640;
    Settings().ScreenHeight = 480;
    // The device makes its "Screens" folder under the data root: a temporary one, removed
    // after the device.
    struct Temp_Root {
        char path[32] = "/tmp/bench_raster_XXXXXX";
        bool made = mkdtemp(path) != nullptr;
        Temp_Root() { sys::Set_Data_Root(made ? path : ""); }
        ~Temp_Root() {
            sys::Set_Data_Root("");
            if (made)
                std::filesystem::remove_all(path);
        }
    } root;
    D3DRenderDevice device(nullptr);
    auto link = std::make_unique<Bench_Link>();
    Bench_Link* l = link.get();
    device.Set_Texture_Link(std::move(link));
    device.Init(0, 0, true, 640, 480, true);
    l->texture = device.Gpu()->Create_Texture(gpu::Pixel_Format::ARGB4444, 256, 256, 9);
    for (int level = 0; level < l->texture->Levels(); ++level) {
        gpu::Lock_Info lock;
        device.Gpu()->Lock_Texture(l->texture, level, &lock);
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x) {
                const uint16_t t = Bench_Texel(level, x, y);
                std::memcpy(static_cast<uint8_t*>(lock.pixels) + y * lock.pitch + 2 * x, &t, 2);
            }
        device.Gpu()->Unlock_Texture(l->texture, level);
    }
    device.Set_Viewport(0, 0, 640, 480, 320, 240, 1, 0.4636480f);
    const int n = int(scene.vertices.size());
    std::vector<Device_Vertex> vertices(static_cast<size_t>(n));
    std::vector<Vertex_Ring_Node> nodes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const gpu::Vertex_TL1& t = scene.vertices[size_t(i)];
        vertices[size_t(i)].x = t.x, vertices[size_t(i)].y = t.y, vertices[size_t(i)].z = 1;
        nodes[size_t(i)].vertex = &vertices[size_t(i)];
        nodes[size_t(i)].next = &nodes[size_t(i - i % 3 + (i + 1) % 3)];
        float* a = nodes[size_t(i)].attributes;
        a[0] = t.u, a[1] = t.v;
        a[2] = float((t.diffuse >> 16) & 255), a[3] = float((t.diffuse >> 8) & 255);
        a[4] = float(t.diffuse & 255), a[5] = float(t.diffuse >> 24);
    }
    Polygon_Format format;
    // Kind 4 (modulate, alpha blended), texture from attribute 0, colour from 2, alpha from 5.
    format.flags = 4u | 0u << 8 | 2u << 16 | 5u << 24 | (batched ? uint32_t(POLYGON_BATCH) : 0u);
    format.texture = reinterpret_cast<Texture_class*>(l);
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_TEST_WRITE;
    r.fog_mode = FOG_MODE_OFF;
    r.alpha = 1.0f;
    device.Gpu()->Reset_Statistics();
    for (auto _ : state) {
        device.Begin_Frame();
        device.Set_Screen_Transform();
        device.Set_Render_State(r);
        for (int i = 0; i < n; i += 3)
            device.Draw_Polygon(&nodes[size_t(i)], format, 0);
        device.Flush_Polygons(true);
        device.End_Frame();
    }
    const auto& stats = device.Gpu()->Statistics();
    state.counters["triangles/s"] =
        benchmark::Counter(double(stats.triangles), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] =
        benchmark::Counter(double(stats.pixels), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(Render_Device_Triangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time: llvmpipe rasterises on its own thread, so CPU time of the caller says little.
BENCHMARK(Same_Scene_Software)
    ->ArgName("threads")
    ->Arg(-1)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Same_Scene_OpenGL)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Same_Scene_Ratios)->Iterations(1);
BENCHMARK(Textured_Blended_565)->Unit(benchmark::kMillisecond);
BENCHMARK(Textured_Blended_8888)->Unit(benchmark::kMillisecond);
BENCHMARK(Textured_Opaque_Point_565)->Unit(benchmark::kMillisecond);
BENCHMARK(Flat_Opaque_565)->Unit(benchmark::kMillisecond);
