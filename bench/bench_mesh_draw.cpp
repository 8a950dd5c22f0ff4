// Speed of the model mesh pipeline at 640 x 480: a lit, textured sphere-like mesh of 400, 2000
// and 7200 triangles (a latitude-longitude grid, the part facing the camera drawn) seen from 4
// and from 16 units, drawn through Draw_Mesh_Element and Flush_Mesh_Batches per iteration
// (Mesh_Pipeline_Bench), and the very same pre-transformed triangles, captured once from the
// pipeline's vertex array and batches, drawn directly through the render device
// (Mesh_Raster_Only). Both report the triangles drawn and triangles/s; Mesh_Ratio prints, per
// size and distance, the pipeline's frame time over the rasterising alone
// (`pipeline_over_raster`; 1 would mean the pipeline's own work costs nothing). The device
// draws on the calling thread and the frame is cleared once, so both measure the triangles
// alone, in the thread's CPU time.
#include "bench_render_link.h"
#include "core/settings.h"
#include "mesh/mesh_draw.h"
#include "model/model.h"
#include "render/d3d_render_device.h"
#include "sys/data_path.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The device over a temporary data root (it makes its "Screens" folder there).
struct Bench_Device {
    char path[32] = "/tmp/bench_mesh_XXXXXX";
    bool made = mkdtemp(path) != nullptr;
    std::unique_ptr<D3DRenderDevice> device;
    Bench_Link* link = nullptr;
    // distance: of the camera from the mesh's centre (4: the mesh fills about a third of the
    // screen's height; 16: a sixteenth of that area).
    explicit Bench_Device(float distance) {
        sys::Set_Data_Root(made ? path : "");
        Settings().ScreenWidth = 640;
        Settings().ScreenHeight = 480;
        Settings().RenderThreads = 1; // drawn on the calling thread: one clock for both
        device = std::make_unique<D3DRenderDevice>(nullptr);
        auto l = std::make_unique<Bench_Link>();
        link = l.get();
        device->Set_Texture_Link(std::move(l));
        device->Init(0, 0, true, 640, 480, true);
        link->texture = device->Gpu()->Create_Texture(gpu::Pixel_Format::RGB565, 64, 64, 1);
        gpu::Lock_Info lock;
        device->Gpu()->Lock_Texture(link->texture, 0, &lock);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint16_t t = ((x ^ y) & 8) ? 0xFFFF : 0x8410;
                std::memcpy(static_cast<uint8_t*>(lock.pixels) + y * lock.pitch + 2 * x, &t, 2);
            }
        device->Gpu()->Unlock_Texture(link->texture, 0);
        device->Set_Viewport(0, 0, 640, 480, 320, 240, 1, 0.4636480f);
        device->Set_Camera_Look_At({0, 0, -distance}, {0, 0, 0}, {0, 1, 0});
        Render_Device = device.get();
    }
    ~Bench_Device() {
        Render_Device = nullptr;
        device.reset();
        sys::Set_Data_Root("");
        if (made)
            std::filesystem::remove_all(path);
    }
};

void Put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}

// A grid sphere of radius 1 with rings x segments quads (two triangles each), lit.
uint16_t Install_Sphere(CModel& model, int rings, int segments) {
    CModelNode* node = model.AddNode(new CModelNode(NODE_KIND_GEOMETRY), NODE_VISIBLE);
    auto* e = new CGeomObject();
    const int p = (rings + 1) * (segments + 1), t = rings * segments * 2;
    std::vector<uint8_t> block(size_t(p) * 16 + size_t(t) * 16);
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const int i = r * (segments + 1) + s;
            const float a = 3.14159265f * float(r) / float(rings);
            const float b = 6.2831853f * float(s) / float(segments);
            const float n[3] = {std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)};
            for (int k = 0; k < 3; ++k)
                Put16(block.data() + i * 6 + k * 2, uint16_t(int16_t(std::lround(n[k] * 1024))));
            uint8_t* c = block.data() + size_t(p) * 6 + size_t(i) * 10;
            Put16(c, uint16_t(i));
            Put16(c + 2, uint16_t(int16_t(s * 4096 * 4 / segments)));
            Put16(c + 4, uint16_t(int16_t(r * 4096 * 2 / rings)));
            for (int k = 0; k < 3; ++k)
                c[6 + k] = uint8_t(int8_t(std::lround(n[k] * 127)));
        }
    uint8_t* f = block.data() + size_t(p) * 16;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + 1),
                           c = uint16_t(a + segments + 1), d = uint16_t(c + 1);
            const uint16_t tris[2][3] = {{a, b, c}, {b, d, c}};
            for (const auto& tri : tris) {
                Mesh_Triangle m{};
                m.v[0] = tri[0], m.v[1] = tri[1], m.v[2] = tri[2];
                std::memcpy(f, &m, 16);
                f += 16;
            }
        }
    e->Set_Mesh_Block(std::move(block), uint16_t(p), uint16_t(p), uint16_t(t));
    e->element_flags = MESH_ELEMENT_LIT;
    e->level_start[0] = 0;
    e->level_count[0] = uint16_t(t);
    for (int k = 1; k < MESH_LEVELS; ++k)
        e->level_start[k] = uint16_t(t), e->level_count[k] = 0;
    e->levels_in_use = 1;
    model.SetNodeElement(node->index, e, false);
    for (int i = 0; i < t; ++i)
        e->MeshFaceNormal(i, &model, node->index);
    e->ComputeSphere(&model, node->index);
    return node->index;
}

struct Mesh_Scene {
    CModel model;
    Mesh_Texture_Entry texture;
    Mesh_Part_Frame frame;
    Mesh_Draw_Context context;
    Mesh_Scene(Bench_Device& d, int rings, int segments) {
        Install_Sphere(model, rings, segments);
        texture.texture = reinterpret_cast<Texture_class*>(d.link);
        frame.to_camera = d.device->Camera().view;
        frame.camera_position = d.device->Camera().position;
        frame.reflection = frame.to_camera;
        frame.light_vectors[0] = Vector3D(0.3f, 0.5f, -0.8f).Normalized();
        context.model = &model;
        context.textures = &texture;
        context.texture_count = 1;
        context.frames = &frame;
        context.frame_count = 1;
        context.lighting = true;
        context.ambient[0] = context.ambient[1] = context.ambient[2] = 60;
        context.ambient_color = 0x3C3C3C;
        context.light_count = 1;
        context.light_colors[0][0] = context.light_colors[0][1] = context.light_colors[0][2] = 180;
    }
    void Draw() {
        Mesh_Begin_Model(context);
        Draw_Mesh_Element(context, 0);
        Flush_Mesh_Batches(MESH_FLUSH_ALL);
    }
};

struct Size {
    int rings, segments;
};
const Size SIZES[] = {{10, 20}, {20, 50}, {40, 90}};

// Frame times by {size index, camera distance}.
std::map<std::pair<int, int>, double> pipeline_ms, raster_ms;

// CPU time of the calling thread, milliseconds.
double Thread_Ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void Mesh_Pipeline_Bench(benchmark::State& state) {
    Bench_Device d(float(state.range(1)));
    const Size size = SIZES[state.range(0)];
    Mesh_Scene scene(d, size.rings, size.segments);
    int triangles = 0;
    d.device->Begin_Frame();
    const double start = Thread_Ms();
    for (auto _ : state) {
        Mesh_Pipeline().stats = Mesh_Statistics();
        scene.Draw();
        triangles = Mesh_Pipeline().stats.triangles;
        d.device->Gpu()->Statistics(); // waits for every queued triangle
    }
    const double ms = Thread_Ms() - start;
    pipeline_ms[{int(state.range(0)), int(state.range(1))}] = ms / double(state.iterations());
    state.counters["triangles"] = triangles;
    state.counters["triangles/s"] = benchmark::Counter(
        double(triangles) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Mesh_Raster_Only(benchmark::State& state) {
    Bench_Device d(float(state.range(1)));
    const Size size = SIZES[state.range(0)];
    Mesh_Scene scene(d, size.rings, size.segments);
    // One pipeline draw leaves its vertices and the batch indices to capture.
    d.device->Begin_Frame();
    std::vector<uint16_t> indices;
    Mesh_Begin_Model(scene.context);
    Draw_Mesh_Element(scene.context, 0);
    const Mesh_Pipeline_State& s = Mesh_Pipeline();
    for (int b = 0; b < s.batch_count; ++b)
        indices.insert(indices.end(), s.batches[b].indices,
                       s.batches[b].indices + s.batches[b].count);
    std::vector<Mesh_Vertex> vertices(s.vertices, s.vertices + s.slot_count);
    Flush_Mesh_Batches(MESH_FLUSH_ALL);
    const double start = Thread_Ms();
    for (auto _ : state) {
        d.device->Set_Texture(reinterpret_cast<Texture_class*>(d.link), 0);
        d.device->Set_Texture_Blend(3);
        d.device->Set_Alpha_Blend(1);
        d.device->Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
        for (size_t i = 0; i < indices.size(); i += MESH_BATCH_INDICES)
            d.device->Draw_Indexed_TL5(
                vertices.data(), int(vertices.size()), indices.data() + i,
                int(std::min<size_t>(MESH_BATCH_INDICES, indices.size() - i)));
        d.device->Gpu()->Statistics();
    }
    const double ms = Thread_Ms() - start;
    raster_ms[{int(state.range(0)), int(state.range(1))}] = ms / double(state.iterations());
    state.counters["triangles"] = double(indices.size() / 3);
    state.counters["triangles/s"] = benchmark::Counter(
        double(indices.size() / 3) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Mesh_Ratio(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (const auto& [size, ms] : pipeline_ms)
        if (raster_ms.count(size) && raster_ms[size] > 0) {
            const double ratio = ms / raster_ms[size];
            std::printf("mesh size %d at distance %d: pipeline %.3f ms, raster only %.3f ms, "
                        "pipeline_over_raster %.2f\n",
                        size.first, size.second, ms, raster_ms[size], ratio);
            state.counters["pipeline_over_raster_" + std::to_string(size.first) + "_" +
                           std::to_string(size.second)] = ratio;
        }
}

} // namespace

BENCHMARK(Mesh_Pipeline_Bench)->ArgsProduct({{0, 1, 2}, {4, 16}})->Unit(benchmark::kMillisecond);
BENCHMARK(Mesh_Raster_Only)->ArgsProduct({{0, 1, 2}, {4, 16}})->Unit(benchmark::kMillisecond);
BENCHMARK(Mesh_Ratio)->Iterations(1);
