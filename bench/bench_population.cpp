// The population of the life zone's squares: a city of n x n squares of 50 (n = 4, 8, 16), each
// with a road of 1 + 1 lanes and a walkway of 1 + 1 ways along it, every square of one district.
// BM_Populate_And_Empty fills every square with ten people (3 drivers with their cars and 7
// walkers by the default settings) and empties it again (the made entities deleted, each leaving
// its square). The makers are plain kernel objects, so the figure is the population's own work:
// the spot searches, the placements and the square registration. "us_per_square" should stay
// flat as the city grows ("made_per_square": the people and cars made); "ratio" is it against the
// smallest city of the same run.
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "living/population.h"
#include "mission/human_characteristics.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "world/geometry_storage.h"
#include "writers/ai_world_writer.h"

#include "bench_street_grid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr float SIDE = 50;

std::vector<ExecuteObject*>* made = nullptr;
ExecuteObject* Make(const char* what) {
    made->push_back(new ExecuteObject(0, what));
    return made->back();
}

double smallest_per_square = 0;

void BM_Populate_And_Empty(benchmark::State& state) {
    const int n = int(state.range(0));
    test::Temp_Data_Root root;
    root.Write_File("data/ai/grid.aiw", writers::Ai_World_Text(Street_Grid(n, SIDE, 20, 12)));
    AIWorldData data("grid");
    const int32_t ids[] = {3}, nums[] = {0};
    data.CreateInstances("grid", ids, nums, 1);
    data.LoadWorldFile("Data\\AI\\grid.aiw", AI_Universe_Properties());
    AIWorldSmall& world = *data.instances[0];
    Base_server kernel("kernel");
    Base_server* kept_kernel = Current_Kernel();
    Set_Current_Kernel(&kernel);
    int space = 0;
    Location_Registry()[3] = {reinterpret_cast<Space_class*>(&space), nullptr};
    AIWorldSmall* kept_world = Main_AI_World;
    Main_AI_World = &world;
    Install_Plain_Makers<Make>();
    std::vector<CHumanCharacteristics> people(10);
    std::vector<ExecuteObject*> entities;
    made = &entities;
    Random_Seed(1);
    double ns = 0;
    int64_t squares = 0, count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t s = 0; s < n * n; ++s)
            Populate_People(world, s, -1, -1, people);
        count += int64_t(entities.size());
        for (ExecuteObject* e : entities) {
            Population_Forget(e);
            delete e;
        }
        entities.clear();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                  .count();
        squares += n * n;
    }
    const double per_square = ns / double(squares) / 1000.0;
    state.counters["us_per_square"] = per_square;
    state.counters["made_per_square"] = double(count) / double(squares);
    if (n == 4)
        smallest_per_square = per_square;
    else if (smallest_per_square > 0)
        state.counters["ratio"] = per_square / smallest_per_square;
    made = nullptr;
    Population_Reset();
    Location_Registry().erase(3);
    Main_AI_World = kept_world;
    Set_Current_Kernel(kept_kernel);
}

} // namespace

BENCHMARK(BM_Populate_And_Empty)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
