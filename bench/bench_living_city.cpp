// The living city's own work per frame.
//
// BM_Zone_Crossing (side, UseHumans): a street grid of 24 x 24 squares of 20 (the demo's square
// size), every square of one district with a road of 1 + 1 lanes and a walkway of 1 + 1 ways;
// the life zone of that side is placed at column 4 and the player then crosses ten squares to
// the right, one a frame. Each crossing empties the old column (the made entities deleted,
// each leaving its square) and populates the new one with 10 x UseHumans people a square (the
// density factor scales the district's people). "worst_ms" is the slowest crossing frame,
// "mean_ms" the mean crossing, "of_60hz" the worst against the 16.7 ms of a 60 Hz frame, "ratio" it
// against side 3 at UseHumans 1 of the same run. The makers are plain kernel objects: the figure is
// the zone's and the population's own work (spot searches, placements, registration), not the
// people's models.
//
// BM_Removals (count): count entries scheduled in one frame, half humans and half the cars they
// belong to (each car listed after its driver and once more), processed and really deleted.
// "us_per_removal" should stay flat from 20 to 200 ("ratio" against 20 of the same run).
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "living/life_zone.h"
#include "living/population.h"
#include "mission/human_characteristics.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "world/geometry_storage.h"
#include "writers/ai_world_writer.h"

#include "bench_street_grid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr float SIDE = 20;
constexpr int GRID = 24;
constexpr double FRAME_60HZ_MS = 1000.0 / 60.0;

ExecuteObject* Make(const char* what) {
    return new ExecuteObject(0, what);
}

// The street grid as the main AI world, with plain kernel objects as people and cars.
struct Bench_City {
    test::Temp_Data_Root root;
    AIWorldData data{"grid"};
    Base_server kernel{"kernel"};
    Base_server* kept_kernel = Current_Kernel();
    AIWorldSmall* kept_world = Main_AI_World;
    float kept_humans = Settings().UseHumans;
    int space = 0;

    Bench_City() {
        root.Write_File("data/ai/grid.aiw", writers::Ai_World_Text(Street_Grid(GRID, SIDE, 6, 9)));
        const int32_t ids[] = {3}, nums[] = {0};
        data.CreateInstances("grid", ids, nums, 1);
        data.LoadWorldFile("Data\\AI\\grid.aiw", AI_Universe_Properties());
        Set_Current_Kernel(&kernel);
        Location_Registry()[3] = {reinterpret_cast<Space_class*>(&space), nullptr};
        Main_AI_World = &World();
        Install_Plain_Makers<Make>();
    }
    ~Bench_City() {
        Empty_All();
        Population_Reset();
        Location_Registry().erase(3);
        Main_AI_World = kept_world;
        Settings().UseHumans = kept_humans;
        Set_Current_Kernel(kept_kernel);
    }
    AIWorldSmall& World() { return *data.instances[0]; }

    // Deletes what is registered in the square (each leaving it).
    void Empty(int32_t square) {
        DSquare* s = World().GetSquareByIndex(0, square);
        if (!s)
            return;
        std::vector<uint32_t> ids = s->humans;
        ids.insert(ids.end(), s->cars.begin(), s->cars.end());
        for (uint32_t id : ids)
            if (ExecuteObject* e = kernel.Find_Execute_By_ID(id)) {
                Population_Forget(e);
                delete e;
            }
    }
    void Empty_All() {
        for (int32_t s = 0; s < GRID * GRID; ++s)
            Empty(s);
    }
};

struct Crossing_Context {
    Bench_City* city;
    std::vector<CHumanCharacteristics>* people;
};

double baseline_worst_ms = 0;

void BM_Zone_Crossing(benchmark::State& state) {
    const int side = int(state.range(0));
    const int use_humans = int(state.range(1));
    Bench_City city;
    Settings().UseHumans = float(use_humans);
    std::vector<CHumanCharacteristics> people(size_t(10 * use_humans));
    Crossing_Context context{&city, &people};
    Life_Zone::Actions actions;
    actions.context = &context;
    actions.empty = [](int32_t square, void* c) {
        static_cast<Crossing_Context*>(c)->city->Empty(square);
    };
    actions.populate = [](int32_t square, int32_t left, int32_t right, void* c) {
        auto* x = static_cast<Crossing_Context*>(c);
        Populate_People(x->city->World(), square, left, right, *x->people);
    };
    Random_Seed(1);
    double worst = 0, total = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        Life_Zone zone(side);
        zone.Shift(4, GRID / 2, GRID, GRID, actions);
        for (int step = 1; step <= 10; ++step) {
            const auto start = std::chrono::steady_clock::now();
            zone.Shift(4 + step, GRID / 2, GRID, GRID, actions);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            worst = std::max(worst, ms);
            total += ms;
            ++steps;
        }
        state.PauseTiming();
        city.Empty_All();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / double(std::max<int64_t>(steps, 1));
    state.counters["of_60hz"] = worst / FRAME_60HZ_MS;
    if (side == 3 && use_humans == 1)
        baseline_worst_ms = worst;
    else if (baseline_worst_ms > 0)
        state.counters["ratio"] = worst / baseline_worst_ms;
}

// The removals' world: which entities are humans and the car each belongs to.
struct Removal_World {
    std::unordered_set<ExecuteObject*> humans;
    std::unordered_map<ExecuteObject*, ExecuteObject*> car_of, driver_of;
    Removal_List* list = nullptr;
};
Removal_World* The_World = nullptr;

double baseline_per_removal = 0;

void BM_Removals(benchmark::State& state) {
    const int count = int(state.range(0));
    Base_server kernel("kernel");
    Base_server* kept_kernel = Current_Kernel();
    Set_Current_Kernel(&kernel);
    Removal_World world;
    The_World = &world;
    Removal_Rules rules;
    rules.persistent = [](ExecuteObject&) { return false; };
    rules.is_human = [](ExecuteObject& e) { return The_World->humans.count(&e) > 0; };
    rules.car_of = [](ExecuteObject& e) -> ExecuteObject* {
        auto it = The_World->car_of.find(&e);
        return it == The_World->car_of.end() ? nullptr : it->second;
    };
    rules.seated = [](ExecuteObject&) { return false; };
    rules.replace = [](ExecuteObject&, bool) {};
    rules.destroy = [](ExecuteObject& e) {
        The_World->list->Forget(&e);
        Removal_World& w = *The_World;
        w.humans.erase(&e);
        if (auto it = w.driver_of.find(&e); it != w.driver_of.end()) {
            w.car_of.erase(it->second);
            w.driver_of.erase(it);
        }
        if (auto it = w.car_of.find(&e); it != w.car_of.end()) {
            w.driver_of.erase(it->second);
            w.car_of.erase(it);
        }
        delete &e;
    };
    double ns = 0;
    int64_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Removal_List list;
        world.list = &list;
        for (int i = 0; i < count / 2; ++i) {
            ExecuteObject* human = Make("human");
            ExecuteObject* car = Make("car");
            world.humans.insert(human);
            world.car_of[human] = car;
            world.driver_of[car] = human;
            list.Schedule(human);
            list.Schedule(car);
            list.Schedule(car);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        removed += list.Process(rules);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                  .count();
    }
    const double per = ns / double(std::max<int64_t>(removed, 1)) / 1000.0;
    state.counters["us_per_removal"] = per;
    state.counters["removed_per_frame"] = double(removed) / double(state.iterations());
    if (count == 20)
        baseline_per_removal = per;
    else if (baseline_per_removal > 0)
        state.counters["ratio"] = per / baseline_per_removal;
    The_World = nullptr;
    Set_Current_Kernel(kept_kernel);
}

} // namespace

BENCHMARK(BM_Zone_Crossing)
    ->Args({3, 1})
    ->Args({3, 2})
    ->Args({3, 3})
    ->Args({5, 1})
    ->Args({5, 2})
    ->Args({5, 3})
    ->Args({7, 1})
    ->Args({7, 2})
    ->Args({7, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Removals)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
