// The rigid-body step of falling crates. Three cells of the world grid, each a floor of 32 x 32
// squares of 2 units with a wall square on every 7th (about 1,200 polygons), hold 50, 100 and
// 200 crates (the writers' 1 m crate of 20 kg) dropped from random heights of 2 to 8 units; a
// crate that comes to rest is lifted to a new height and set falling again, so every step is a
// full step of falling and landing bodies.
//
// BM_Falling_Crates: one frame (1/60 s) of every crate of each cell, the three populations
// measured in turn in the same run. Prints ns per crate and step at 50, 100 and 200 and the
// ratios of 100 and 200 to the baseline of 50 (about 1 when the cost per body stays flat as
// the cell fills), and the part sweeps (hull points against polygons, boxes against bodies)
// per crate and step at each population.
#include "bench_grid_cells.h"
#include "core/log.h"
#include "model/model.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr int POPULATIONS[3] = {50, 100, 200};

using namespace bench_cells;

uint32_t seed = 2027;
float Random01() {
    return bench_cells::Random01(seed);
}

struct Crate_Yard {
    Storage storage;
    std::unique_ptr<World_Space_class> world;
    std::vector<std::unique_ptr<Cell_Block>> blocks;
    std::vector<SubLocation_Space_class*> cells;
    std::unique_ptr<CModel> crate;
    std::vector<Dynamic_Entity_class*> bodies[3]; // by population

    Crate_Yard() {
        Log_Set_Stdout(false);
        Set_Geometry_Storage(&storage);
        world = std::make_unique<World_Space_class>("bench", &storage);
        storage.world = world.get();
        for (int c = 0; c < 3; ++c)
            cells.push_back(Load_Floor_Grid_Cell(storage, world.get(), c, blocks));
        const std::vector<uint8_t> bytes = writers::Tkm_Bytes(writers::Crate_Model());
        FileClass file("crate.tkm", FILE_READ | FILE_USER_BUFFER,
                       const_cast<uint8_t*>(bytes.data()), int(bytes.size()));
        crate = std::make_unique<CModel>();
        crate->Load(file, false);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < POPULATIONS[c]; ++i) {
                const Vector3D at(64.0f * c + 2 + Random01() * 60, 2 + Random01() * 60,
                                  2 + Random01() * 6);
                auto* body = new Dynamic_Entity_class(nullptr, "crate", world.get(), 0, &at,
                                                      nullptr, crate.get(), 10, 0);
                body->Physics_Flags() = 0;
                bodies[c].push_back(body);
            }
    }

    // One frame of every crate of population c; resting crates are lifted and dropped again.
    void Step(int c) {
        for (Dynamic_Entity_class* body : bodies[c]) {
            if (body->Physics_Flags() & PHYSICS_RESTING) {
                body->fields.position.z = 2 + Random01() * 6;
                body->Physics_Flags() &= ~PHYSICS_RESTING;
            }
            body->PhysicsStep(DT);
        }
    }
};

Crate_Yard& The_Yard() {
    static Crate_Yard* yard = new Crate_Yard; // kept to the end of the run
    return *yard;
}

void BM_Falling_Crates(benchmark::State& state) {
    Crate_Yard& yard = The_Yard();
    double seconds[3] = {0, 0, 0};
    uint64_t sweeps[3] = {0, 0, 0};
    for (auto _ : state)
        for (int c = 0; c < 3; ++c) {
            const uint64_t before = Rigid_Step().sweeps;
            const auto t0 = std::chrono::steady_clock::now();
            yard.Step(c);
            seconds[c] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            sweeps[c] += Rigid_Step().sweeps - before;
        }
    double per_body[3];
    for (int c = 0; c < 3; ++c)
        per_body[c] = seconds[c] * 1e9 / (double(POPULATIONS[c]) * double(state.iterations()));
    state.counters["ns_per_body_50"] = per_body[0];
    state.counters["ns_per_body_100"] = per_body[1];
    state.counters["ns_per_body_200"] = per_body[2];
    state.counters["ratio_100_to_50"] = per_body[1] / per_body[0];
    state.counters["ratio_200_to_50"] = per_body[2] / per_body[0];
    for (int c = 0; c < 3; ++c)
        state.counters["sweeps_per_body_" + std::to_string(POPULATIONS[c])] =
            double(sweeps[c]) / (double(POPULATIONS[c]) * double(state.iterations()));
}
BENCHMARK(BM_Falling_Crates)->Unit(benchmark::kMillisecond);

} // namespace
