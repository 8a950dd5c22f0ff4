// Speed of the visual effects in a frame of the demo street (the scene renderer's golden street
// pose by day, 640 x 480, drawn on the calling thread), in the thread's CPU time. Each case
// measures whole frames with its effect (the effect's step, the scene renderer's frame, which
// draws the effects that stand in the world, and the device's end of frame) against the frames
// of the very same street before the effect was made, in the same run; the difference is the
// effect's cost in a frame. A second pass draws nothing (the device takes the polygons and
// drops them): its difference is the effects' own work, without the rasterising.
// - Effects_Fires: a burning car (a fire on every part of the fixture car that has a hull) and
//   10 fire triangles on the road, stepped (1/30 s) each frame, with the flame centres kept
//   apart (the fire type's FlameCenterMinimumDistance 0.05, whose check is quadratic in the
//   centres) and without;
// - Effects_Explosion: one explosion of power 6 on the road, shown at 0.15 s (layers 1 and 2,
//   the spot on the road and the sprite);
// - Effects_Decals: 1,000 bullet holes on the road, drawn by the world pass's decal hook;
// - Effects_Trails: 8 trails for each of 20 cars (150 points each, along the street), stepped
//   and drawn;
// - Effects_Headlight_Cone: a car's headlight cone moving along the street, rebuilt every frame
//   (its patches on the road and the kerbs).
// Effects_Ratio prints, per case, the street frame, the effect's cost with and without the
// rasterising, and the frame with the effect over the street frame; the goal is under 1 ms of
// a frame for each.
#include "../tests/effects/effects_textures.h"
#include "../tests/scene/scene_city.h"

#include "effects/breach.h"
#include "effects/explosion.h"
#include "effects/fire_system.h"
#include "effects/fire_type.h"
#include "effects/light_cone.h"
#include "effects/trail.h"
#include "physics/dynamic_entity.h"
#include "space/world_space.h"
#include "sys/data_path.h"
#include "sys/random.h"
#include "writers/car_writer.h"
#include "writers/demo_effects.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr float FRAME_TIME = 1.0f / 30.0f;

double Thread_Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The device with a switch that drops every polygon instead of drawing it.
class Bench_Device : public D3DRenderDevice {
  public:
    Bench_Device() : D3DRenderDevice(nullptr) {}
    void Draw_World_Polygon(Mesh_Polygon_Node* polygon, const Planar_Generator* const* generators,
                            const World_Layer* layers, uint32_t flags) override {
        if (raster)
            D3DRenderDevice::Draw_World_Polygon(polygon, generators, layers, flags);
    }
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format,
                     uint32_t address) override {
        return raster ? D3DRenderDevice::Draw_Polygon(ring, format, address) : 0;
    }
    void Draw_Polygon_2D(const Screen_Vertex_2D* vertices, int count) override {
        if (raster)
            D3DRenderDevice::Draw_Polygon_2D(vertices, count);
    }
    bool raster = true;
};

constexpr int BASELINE_FRAMES = 60;

// The street over its own data root with the demo effects' data, the fire types, the light
// cones' spot texture and the decals' hook of the world pass.
struct Bench_Street {
    char path[32] = "/tmp/bench_effects_XXXXXX";
    bool made = mkdtemp(path) != nullptr;
    Bench_Device* device = nullptr;
    std::unique_ptr<scene_test::Scene_City> city;
    std::unique_ptr<scene_test::Model_Services_Scope> models;
    CFieryTrianglesSystem* fires = nullptr; // the kernel's
    std::unique_ptr<CFireTypeList> types;
    double street_ms[2] = {0, 0}; // the street alone: drawn, dropped
    Bench_Street() {
        sys::Set_Data_Root(made ? path : "");
        Settings().RenderThreads = 1;
        city = std::make_unique<scene_test::Scene_City>(
            path, WIDTH, HEIGHT, 1,
            [this] {
                auto d = std::make_unique<Bench_Device>();
                device = d.get();
                return std::unique_ptr<D3DRenderDevice>(std::move(d));
            },
            [](const std::string& root) {
                std::string error;
                writers::Write_Demo_Effects(root, error);
                effects_test::Write_Spot_Texture(root);
                const std::vector<uint8_t> car = writers::Car_Fixture_Bytes();
                std::ofstream(root + "/data/models/bench_car.tkm", std::ios::binary)
                    .write(reinterpret_cast<const char*>(car.data()), std::streamsize(car.size()));
            });
        models = std::make_unique<scene_test::Model_Services_Scope>();
        fires = new CFieryTrianglesSystem();
        types = std::make_unique<CFireTypeList>(fires);
        Set_Fire_Type_List(types.get());
        saved_decals = Scene_Space_Decals;
        Scene_Space_Decals = [](Space_class* space) {
            if (CBreach* breach = Breach_Manager())
                breach->Draw_Space_Decals(space);
        };
        Random_Seed(2024);
        // Two frames first: the first after creation is not drawn, the second loads the cells.
        for (int i = 0; i < 2; ++i)
            Frame({});
        for (int r = 0; r < 2; ++r) {
            device->raster = r == 0;
            double spent = 0;
            for (int i = 0; i < BASELINE_FRAMES; ++i)
                spent += Frame({});
            street_ms[r] = spent * 1e3 / BASELINE_FRAMES;
        }
        device->raster = true;
    }
    ~Bench_Street() {
        Scene_Space_Decals = saved_decals;
        Set_Fire_Type_List(nullptr);
        models.reset();
        city.reset(); // its kernel deletes the effects still registered
        types.reset();
        sys::Set_Data_Root("");
        if (made)
            std::filesystem::remove_all(path);
    }
    World_Space_class* Space() { return city->storage->Root_Space(); }
    // One whole frame with the effect's step before the scene and its own drawing after it;
    // its time.
    double Frame(const std::function<void()>& step, const std::function<void()>& draw = {}) {
        const double t0 = Thread_Seconds();
        if (step)
            step();
        city->Frame(scene_test::STREET_DAY);
        if (draw)
            draw();
        city->End_Frame();
        return Thread_Seconds() - t0;
    }
    void (*saved_decals)(Space_class*) = nullptr;
};

struct Figures {
    double street_ms = 0, street_dropped_ms = 0, frame_ms = 0, frame_dropped_ms = 0;
};
std::map<std::string, Figures> figures;

// The state's iterations of one case, drawn; then as many with the polygons dropped.
void Measure(benchmark::State& state, const std::string& name, Bench_Street& street,
             const std::function<void()>& step, const std::function<void()>& draw = {}) {
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        seconds += street.Frame(step, draw);
        ++frames;
    }
    street.device->raster = false;
    double dropped = 0;
    for (int64_t i = 0; i < frames; ++i)
        dropped += street.Frame(step, draw);
    street.device->raster = true;
    Figures& f = figures[name];
    f.street_ms = street.street_ms[0];
    f.street_dropped_ms = street.street_ms[1];
    f.frame_ms = seconds * 1e3 / double(frames);
    f.frame_dropped_ms = dropped * 1e3 / double(frames);
    state.counters["effect_ms"] = f.frame_ms - f.street_ms;
    state.counters["effect_work_ms"] = f.frame_dropped_ms - f.street_dropped_ms;
    state.counters["street_frame_ms"] = f.street_ms;
}

void Step_Fires(CFieryTrianglesSystem& fires) {
    for (CFireGeomObject* f = fires.Part_Fires(); f; f = f->Next())
        f->Execute(FRAME_TIME);
    for (CFireTriangle* t = fires.Triangles(); t; t = t->Next())
        t->Execute(FRAME_TIME);
}

void Effects_Fires(benchmark::State& state) {
    const bool apart = state.range(0) != 0;
    Bench_Street street;
    if (CFireType* type = Fire_Type_List() ? Fire_Type_List()->Get(2) : nullptr)
        type->FlameCenterMinimumDistance = apart ? 0.05f : 0.0f;
    const Vector3D at = scene_test::Street_Point(14, 2);
    auto* car = new Dynamic_Entity_class("bench_car.tkm", "burning car", street.Space(), 0, &at,
                                         nullptr, nullptr, 10, 0);
    CModel* model = car->fields.model;
    int part_fires = 0;
    for (int p = 0; model && p < model->Node_Count(); ++p)
        if (CFireGeomObject* fire =
                street.fires->StartFireOnPart(*car, uint16_t(p), 1, true, true, 2)) {
            model->AttachFire(uint16_t(p), fire);
            ++part_fires;
        }
    for (int i = 0; i < 10; ++i) {
        const Vector3D p = scene_test::Street_Point(8 + float(i), float(i % 3) - 1);
        street.fires->StartFireAt({p.x, p.y, 0.02f}, street.Space(), float(i), 0.5f, true, true, 2);
    }
    // The flames grow for 2 s first.
    for (int i = 0; i < 60; ++i)
        Step_Fires(*street.fires);
    Measure(state, apart ? "fires, centres kept apart" : "fires", street,
            [&] { Step_Fires(*street.fires); });
    state.counters["part_fires"] = part_fires;
}

void Effects_Explosion(benchmark::State& state) {
    Bench_Street street;
    CExplosionPattern pattern;
    const Vector3D at = scene_test::Street_Point(10, 0);
    CExplosion* explosion = Explode_At({at.x, at.y, 0.8f}, 6, nullptr, nullptr, street.Space());
    for (int i = 0; explosion && i < 3; ++i)
        explosion->Execute(0.05f);
    Measure(state, "explosion", street, {});
}

void Effects_Decals(benchmark::State& state) {
    Bench_Street street;
    CBreach breach;
    for (int i = 0; i < 1000; ++i) {
        const Vector3D p =
            scene_test::Street_Point(4 + float(i % 40) * 0.5f, float(i / 40) * 0.25f - 3.0f);
        breach.AddDecal(1 + i % 8, i % 6, {p.x, p.y, 0.0f}, {0, 0, 1}, nullptr, -1, -1, nullptr, 0,
                        0, 255, 1, street.Space());
    }
    Measure(state, "1000 decals", street, {});
    state.counters["decals"] = breach.Count();
}

void Effects_Trails(benchmark::State& state) {
    Bench_Street street;
    CTrail trails;
    const Matrix3D o = scene_test::Pose_Orientation(scene_test::STREET_DAY.heading, 0);
    const Vector3D along = o.Column(0), across = o.Column(1);
    for (int car = 0; car < 20; ++car)
        for (int wheel = 0; wheel < 8; ++wheel) {
            const int32_t handle = trails.AddTrail(wheel % 2, 0.25f, 0.8f, 0.2f);
            trails.StartStrip(handle);
            const Vector3D start = scene_test::Street_Point(2, float(car % 5) - 2) +
                                   across * (float(wheel) * 0.3f) - along * float(car / 5);
            for (int i = 0; i < TRAIL_POINTS; ++i) {
                Vector3D p = start + along * (2.05f * float(i)) +
                             across * (0.5f * std::sin(float(i) * 0.2f));
                p.z = 0.02f;
                trails.AddPoint(handle, p, 1.0f);
            }
        }
    Measure(
        state, "160 trails", street, [&] { trails.Execute(FRAME_TIME); }, [&] { trails.Draw(); });
    state.counters["trails"] = trails.Record_Count();
}

void Effects_Headlight_Cone(benchmark::State& state) {
    Bench_Street street;
    const Matrix3D o = scene_test::Pose_Orientation(scene_test::STREET_DAY.heading, 0);
    const Vector3D direction = (o.Column(0) + Vector3D(0, 0, -0.25f)).Normalized();
    auto* cone = new LightCone(street.Space(), scene_test::Street_Point(3, 0), direction, 0.8f,
                               1.0f, 255, 240, 200);
    int frame = 0, patches = 0;
    Measure(state, "headlight cone", street, [&] {
        // Back and forth along 10 m of the street at 5 m/s.
        const float s = std::fabs(float(frame++ % 120) - 60.0f) * (5.0f * FRAME_TIME);
        Vector3D apex = scene_test::Street_Point(3 + s, 0);
        apex.z = 0.7f;
        cone->Set(apex, direction, 0.8f, 1.0f, 255, 240, 200);
        cone->Rebuild(street.Space());
        patches = cone->Patch_Count();
    });
    state.counters["patches"] = patches;
}

void Effects_Ratio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(figures.size());
    for (const auto& [name, f] : figures)
        std::printf("%-26s street %6.3f ms  effect %6.3f ms (own work %6.3f ms)  "
                    "frame_over_street %.3f\n",
                    name.c_str(), f.street_ms, f.frame_ms - f.street_ms,
                    f.frame_dropped_ms - f.street_dropped_ms,
                    f.street_ms > 0 ? f.frame_ms / f.street_ms : 0.0);
    if (figures.count("fires") && figures.count("fires, centres kept apart")) {
        const Figures &a = figures["fires, centres kept apart"], &b = figures["fires"];
        const double wa = a.frame_dropped_ms - a.street_dropped_ms;
        const double wb = b.frame_dropped_ms - b.street_dropped_ms;
        if (wb > 0)
            std::printf("fires: own work with the centres kept apart over without: %.2f\n",
                        wa / wb);
    }
}

} // namespace

BENCHMARK(Effects_Fires)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Effects_Explosion)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Effects_Decals)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Effects_Trails)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Effects_Headlight_Cone)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Effects_Ratio)->Iterations(1);
