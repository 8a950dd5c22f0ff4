// Entities waiting for a location that is not loaded (parked), then leaving it one by one in the
// order they were parked, as a loaded game or a district change does. BM_Park_Only is the
// baseline measured in the same run (parking and removal from the newest); BM_Park_And_Leave
// takes the entities out oldest first. Both run at 1,000, 10,000 and 40,000 entities; the
// printed "ns_per_entity" should stay flat across the sizes (a cost that grows with the number of
// parked entities shows as a rising figure), and "ratio" is leave / baseline at each size.
#include "space/space.h"
#include "space/space_entity.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t LOCATION = 4242;

std::map<int, double> baseline_ns;

// Parks `n` entities under LOCATION; removes them oldest first or newest first. Returns the
// nanoseconds per entity.
double Park_And_Remove(int n, bool oldest_first) {
    Stub_Space()->id = LOCATION;
    std::vector<std::unique_ptr<Space_Entity_class>> entities;
    entities.reserve(n);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        entities.push_back(
            std::make_unique<Space_Entity_class>(Sphere3D({0, 0, 0}, 1), Stub_Space(), 32, 0));
    if (oldest_first) {
        for (auto& e : entities)
            e->Remove_From_Space();
    } else {
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
            (*it)->Remove_From_Space();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / n;
}

void BM_Park_Only(benchmark::State& state) {
    const int n = int(state.range(0));
    double ns = 0;
    for (auto _ : state)
        ns = Park_And_Remove(n, false);
    baseline_ns[n] = ns;
    state.counters["ns_per_entity"] = ns;
}

void BM_Park_And_Leave(benchmark::State& state) {
    const int n = int(state.range(0));
    double ns = 0;
    for (auto _ : state)
        ns = Park_And_Remove(n, true);
    state.counters["ns_per_entity"] = ns;
    if (baseline_ns.count(n))
        state.counters["ratio"] = ns / baseline_ns[n];
}

BENCHMARK(BM_Park_Only)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Park_And_Leave)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
