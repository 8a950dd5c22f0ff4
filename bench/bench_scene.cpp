// Speed of the scene renderer's frame on the demo city from the fixed poses of the district's
// table (data/poses.txt of the demo folder): the street by day and at night, the house's door
// with the interior behind it, the avenue by day, a crossroads at night, the park and the three
// interiors, at 640 x 480, the first three also at 1280 x 960 and in the city of scale 4 (the
// district repeated 4 x 4 times): Scene_Frame draws the whole engine frame (clock step, cell walk
// and streaming, sky, portals, lighting, clipping and the device's drawing); Scene_Raster_Only
// draws the very same polygons, recorded once from the frame as the device received them
// (clipped, lit and with their screen positions), straight through the device. Scene_Ratio
// prints, per case, the frame's time over the rasterising alone (`frame_over_raster`) and the
// share of the frame that is the engine's own work (`engine_share`). The device draws on the
// calling thread, so both are measured in the thread's CPU time.
#include "../tests/scene/scene_city.h"

#include "sys/data_path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

double Thread_Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Case {
    const char* pose_name;
    scene_test::Pose pose;
    int width, height, scale;
};
Case Of(const char* name, int width, int height, int scale) {
    return {name, scene_test::District_Pose(name), width, height, scale};
}
const Case CASES[] = {
    Of("street_day", 640, 480, 1),      Of("street_night", 640, 480, 1),
    Of("house_door", 640, 480, 1),      Of("avenue_day", 640, 480, 1),
    Of("crossroad_night", 640, 480, 1), Of("park", 640, 480, 1),
    Of("house_interior", 640, 480, 1),  Of("shop_interior", 640, 480, 1),
    Of("office_interior", 640, 480, 1), Of("street_day", 1280, 960, 1),
    Of("street_night", 1280, 960, 1),   Of("house_door", 1280, 960, 1),
    Of("street_day", 640, 480, 4),      Of("house_door", 640, 480, 4),
    Of("street_day", 1280, 960, 4),
};
constexpr int CASE_COUNT = int(sizeof CASES / sizeof CASES[0]);

// The city of one case over its own data root, with the recording device.
struct Bench_City {
    char path[32] = "/tmp/bench_scene_XXXXXX";
    bool made = mkdtemp(path) != nullptr;
    scene_test::Recording_Device* device = nullptr;
    std::unique_ptr<scene_test::Scene_City> city;
    explicit Bench_City(const Case& c) {
        sys::Set_Data_Root(made ? path : "");
        Settings().RenderThreads = 1;
        city = std::make_unique<scene_test::Scene_City>(path, c.width, c.height, c.scale, [&] {
            auto d = std::make_unique<scene_test::Recording_Device>();
            device = d.get();
            return std::unique_ptr<D3DRenderDevice>(std::move(d));
        });
        // Two frames first: the first after creation is not drawn, the second loads the cells.
        city->Frame(c.pose);
        city->End_Frame();
        city->Frame(c.pose);
        city->End_Frame();
    }
    ~Bench_City() {
        city.reset();
        sys::Set_Data_Root("");
        if (made)
            std::filesystem::remove_all(path);
    }
};

std::map<int, double> frame_seconds, raster_seconds;

std::string Label(const Case& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %dx%d scale %d", c.pose_name, c.width, c.height, c.scale);
    return text;
}

void Scene_Frame(benchmark::State& state) {
    const Case& c = CASES[state.range(0)];
    Bench_City b(c);
    double spent = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double t0 = Thread_Seconds();
        b.city->Frame(c.pose);
        b.city->End_Frame();
        spent += Thread_Seconds() - t0;
        ++frames;
    }
    frame_seconds[int(state.range(0))] = spent / double(frames);
    state.SetLabel(Label(c));
}

void Scene_Raster_Only(benchmark::State& state) {
    const Case& c = CASES[state.range(0)];
    Bench_City b(c);
    b.device->recording = true;
    b.city->Frame(c.pose);
    b.city->End_Frame();
    b.device->recording = false;
    double spent = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double t0 = Thread_Seconds();
        b.device->Begin_Frame();
        b.device->Replay();
        b.device->End_Frame();
        spent += Thread_Seconds() - t0;
        ++frames;
    }
    raster_seconds[int(state.range(0))] = spent / double(frames);
    state.counters["polygons"] = double(b.device->world.size() + b.device->rings.size());
    state.SetLabel(Label(c));
}

void Scene_Ratio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(frame_seconds.size());
    for (int i = 0; i < CASE_COUNT; ++i)
        if (frame_seconds.count(i) && raster_seconds.count(i) && raster_seconds[i] > 0) {
            const double ratio = frame_seconds[i] / raster_seconds[i];
            std::printf("%-36s frame %8.3f ms  raster %8.3f ms  frame_over_raster %.2f  "
                        "engine_share %.0f %%\n",
                        Label(CASES[i]).c_str(), frame_seconds[i] * 1e3, raster_seconds[i] * 1e3,
                        ratio, 100.0 * (1.0 - 1.0 / ratio));
        }
}

} // namespace

BENCHMARK(Scene_Frame)->DenseRange(0, CASE_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene_Raster_Only)->DenseRange(0, CASE_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene_Ratio)->Iterations(1);
