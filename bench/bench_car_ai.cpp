// The car AI driving kinematically: N wanderers on a grid of 10 x 10 crossroads 100 apart
// (roads of 1 + 1 lanes, every way into a crossroad going on into the other roads), for
// N = 25, 50, 100 and 200; the time of one frame of all cars, per car. After N = 200 the growth
// exponent of the time per frame between N = 25 and N = 200 is printed (1 is linear). Also: 100
// cars on one long road, and the frame of 20 cars planning routes across the grid at once.
#include "ai/ai_world.h"
#include "bench_ai_grid.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "vehicles/car_ai.h"
#include "writers/ai_world_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int GRID = 10;

struct Wander_City {
    test::Temp_Data_Root root;
    AIWorldData data{"grid"};
    Wander_City() {
        writers::Ai_World_Desc d = Crossroad_Grid_Desc(GRID);
        // Every way into a crossroad goes on into every other road leaving it.
        const int n = int(d.roads.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (i == j)
                    continue;
                writers::Ai_Road_Desc& a = d.roads[size_t(i)];
                const writers::Ai_Road_Desc& b = d.roads[size_t(j)];
                if (a.forward_cross == b.back_cross)
                    a.forward_to.push_back({{j, true}, {}, false});
                if (a.forward_cross == b.forward_cross)
                    a.forward_to.push_back({{j, false}, {}, false});
                if (a.back_cross == b.back_cross)
                    a.backward_to.push_back({{j, true}, {}, false});
                if (a.back_cross == b.forward_cross)
                    a.backward_to.push_back({{j, false}, {}, false});
            }
        root.Write_File("data/ai/grid.aiw", writers::Ai_World_Text(d));
        const int32_t ids[] = {0}, nums[] = {0};
        data.CreateInstances("grid", ids, nums, 1);
        data.LoadWorldFile("Data\\AI\\grid.aiw", AI_Universe_Properties());
    }
    AIWorldSmall& World() { return *data.instances[0]; }
};

std::map<int, double>& Seconds_Per_Frame() {
    static std::map<int, double> times;
    return times;
}

void BM_Kinematic_Wanderers(benchmark::State& state) {
    static Wander_City city;
    const int n = int(state.range(0));
    Random_Seed(5);
    Box3D b;
    b.min = Vector3D(-2.2f, -0.9f, 0);
    b.max = Vector3D(2.2f, 0.9f, 1.4f);
    std::vector<std::unique_ptr<CCarAI>> cars;
    std::vector<RoadSection*> roads = city.data.All_Roads();
    for (int i = 0; i < n; ++i) {
        RoadSection* r = roads[size_t(Random_Int()) % roads.size()];
        const DPoint2 at = r->World_Of(i % 2 ? 2.0f : -2.0f, 10.0f + float(i % 6) * 10.0f);
        auto car = std::make_unique<CCarAI>(b, nullptr);
        car->Place(Vector3D(at.x, at.y, 0), &city.World(), 0);
        car->SwitchToRandomWundering(false);
        cars.push_back(std::move(car));
    }
    // Into traffic first.
    for (int f = 0; f < 100; ++f)
        for (auto& c : cars)
            c->Update(0.05f);
    for (auto _ : state)
        for (auto& c : cars)
            c->Update(0.05f);
    state.counters["per_car"] =
        benchmark::Counter(double(state.iterations()) * double(n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < 50; ++f)
        for (auto& c : cars)
            c->Update(0.05f);
    Seconds_Per_Frame()[n] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 50;
    const auto& t = Seconds_Per_Frame();
    static bool printed = false;
    if (n == 200 && !printed && t.count(25) && t.at(25) > 0 && (printed = true))
        std::printf("growth exponent of the frame time, N = 25 to 200: %.2f\n",
                    std::log(t.at(200) / t.at(25)) / std::log(8.0));
}
BENCHMARK(BM_Kinematic_Wanderers)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond);

// One long road of 2 + 2 lanes (1 km between two dead ends), N = 100 cars on it; per car.
struct Long_Road {
    test::Temp_Data_Root root;
    AIWorldData data{"long"};
    Long_Road() {
        writers::Ai_World_Desc d;
        d.x0 = d.y0 = -50, d.x1 = 1050, d.y1 = 50;
        d.square_size = 50;
        d.world_type = 0;
        d.crossroads = {2};
        writers::Ai_Road_Desc r;
        r.start = {0, 0, 0}, r.end = {1000, 0, 0};
        r.forward = r.backward = 2;
        r.back_cross = 0, r.forward_cross = 1;
        r.forward_to = {{{0, false}, {}, true}};
        r.backward_to = {{{0, true}, {}, true}};
        d.roads = {r};
        root.Write_File("data/ai/long.aiw", writers::Ai_World_Text(d));
        const int32_t ids[] = {0}, nums[] = {0};
        data.CreateInstances("long", ids, nums, 1);
        data.LoadWorldFile("Data\\AI\\long.aiw", AI_Universe_Properties());
    }
};

void BM_Dense_Long_Road(benchmark::State& state) {
    static Long_Road road;
    AIWorldSmall& world = *road.data.instances[0];
    Random_Seed(6);
    Box3D b;
    b.min = Vector3D(-2.2f, -0.9f, 0);
    b.max = Vector3D(2.2f, 0.9f, 1.4f);
    std::vector<std::unique_ptr<CCarAI>> cars;
    for (int i = 0; i < 100; ++i) {
        auto car = std::make_unique<CCarAI>(b, nullptr);
        car->Place(Vector3D(20.0f + float(i / 2) * 19.0f, i % 2 ? 2.0f : -2.0f, 0), &world, 0);
        car->SwitchToRandomWundering(false);
        cars.push_back(std::move(car));
    }
    for (auto _ : state)
        for (auto& c : cars)
            c->Update(0.05f);
    state.counters["per_car"] =
        benchmark::Counter(double(state.iterations()) * 100,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Dense_Long_Road)->Unit(benchmark::kMicrosecond);

// The planner's frame when 20 cars re-plan at once: 20 routes to points across the grid.
void BM_Twenty_Replans(benchmark::State& state) {
    static Wander_City city;
    Random_Seed(8);
    std::vector<RoadSection*> roads = city.data.All_Roads();
    std::vector<std::pair<DPoint2, DPoint2>> trips;
    for (int i = 0; i < 20; ++i) {
        RoadSection* a = roads[size_t(Random_Int()) % roads.size()];
        RoadSection* z = roads[size_t(Random_Int()) % roads.size()];
        trips.push_back({a->World_Of(-2, 30), z->World_Of(2, 50)});
    }
    DPilot pilot(nullptr, 2.2f, 2.2f, 0.9f, 0.9f);
    pilot.Attach(0, &city.World());
    for (auto _ : state)
        for (const auto& trip : trips)
            benchmark::DoNotOptimize(
                pilot.RouteToPointOnLevel(trip.first, trip.second, 0, &city.World()));
}
BENCHMARK(BM_Twenty_Replans)->Unit(benchmark::kMicrosecond);

} // namespace
