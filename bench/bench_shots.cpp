// Shots across cells of the world grid. Three cells, each a floor of 32 x 32 squares of 2 units
// with a wall square on every 7th, hold 0, 50 and 200 crates (the writers' 1 m crate) standing
// at random places; the materials table gives the floor and the crates a resistance that lets
// an 8-pellet shot of full energy go through a few walls and crates before it stops.
//
// BM_Shot_Casts: one 8-pellet shot across each cell (from random points at 1 unit height, in
// random horizontal directions, 60 units of range), the three cells measured in turn in the
// same run, against a baseline of one plain segment cast per pellet along the same lines.
// Prints per cell: casts per shot, ns per shot, ns per baseline cast and ns per cast of the
// shot over ns per baseline cast (about 1 when a shot costs its casts and no more).
#include "bench_grid_cells.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "physics/shots.h"
#include "space/segment_cast.h"
#include "sys/data_path.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int CRATES[3] = {0, 50, 200};
constexpr int PELLETS = 8;
constexpr float RANGE = 60.0f;

using namespace bench_cells;

uint32_t seed = 4049;
float Random01() {
    return bench_cells::Random01(seed);
}

// The casts of a shot: one per pellet, and one more after every hit that leaves the pellet
// going.
int casts_of_shot = 0;
void Count_Hit(const Shot_Hit& hit) {
    if (hit.energy > 0)
        ++casts_of_shot;
}

struct Shooting_Range {
    Storage storage;
    std::unique_ptr<World_Space_class> world;
    std::vector<std::unique_ptr<Cell_Block>> blocks;
    std::unique_ptr<CModel> crate;
    std::unique_ptr<CGameModelLibrary> library;
    Dynamic_Entity_class* guns[3] = {nullptr, nullptr, nullptr};

    Shooting_Range() {
        Log_Set_Stdout(false);
        // A data folder of its own for the materials table.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-shots-XXXXXX");
        if (mkdtemp(pattern.data())) {
            std::filesystem::create_directories(pattern + "/data");
            if (FILE* f = std::fopen((pattern + "/data/materials.std").c_str(), "w")) {
                std::fputs("MATERIALS\nName = \"plaster\"\nRigidity = 10\n"
                           "Name = \"steel\"\nRigidity = 100\n",
                           f);
                std::fclose(f);
            }
            sys::Set_Data_Root(pattern);
        }
        library = std::make_unique<CGameModelLibrary>();
        library->maximum_weapon_value = 100;
        Game_Model_Library() = library.get();
        Set_Geometry_Storage(&storage);
        world = std::make_unique<World_Space_class>("bench", &storage);
        storage.world = world.get();
        for (int c = 0; c < 3; ++c)
            Load_Floor_Grid_Cell(storage, world.get(), c, blocks);
        const std::vector<uint8_t> bytes = writers::Tkm_Bytes(writers::Crate_Model());
        FileClass file("crate.tkm", FILE_READ | FILE_USER_BUFFER,
                       const_cast<uint8_t*>(bytes.data()), int(bytes.size()));
        crate = std::make_unique<CModel>();
        crate->Load(file, false);
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < CRATES[c]; ++i) {
                const Vector3D at(64.0f * c + 2 + Random01() * 60, 2 + Random01() * 60, 0.5f);
                auto* body = new Dynamic_Entity_class(nullptr, "crate", world.get(), 0, &at,
                                                      nullptr, crate.get(), 10, 0);
                body->fields.flags &= ~ENTITY_OWNED_HERE; // takes no impulse
            }
            const Vector3D at(64.0f * c + 32, 32, 10);
            guns[c] = new Dynamic_Entity_class(nullptr, "gun", world.get(), 0, &at, nullptr,
                                               crate.get(), 10, 0);
        }
        Shot_Hooks().global_hit = Count_Hit;
    }

    // A random line across cell c: origin and unit direction.
    void Line(int c, Vector3D& origin, Vector3D& direction) {
        origin = Vector3D(64.0f * c + 4 + Random01() * 56, 4 + Random01() * 56, 1);
        const float a = Random01() * 6.2831853f;
        direction = Vector3D(std::cos(a), std::sin(a), 0);
    }
};

Shooting_Range& The_Range() {
    static Shooting_Range* range = new Shooting_Range; // kept to the end of the run
    return *range;
}

void BM_Shot_Casts(benchmark::State& state) {
    Shooting_Range& range = The_Range();
    double shot_seconds[3] = {0, 0, 0}, cast_seconds[3] = {0, 0, 0};
    long casts[3] = {0, 0, 0};
    for (auto _ : state)
        for (int c = 0; c < 3; ++c) {
            Vector3D origin, direction;
            range.Line(c, origin, direction);
            casts_of_shot = PELLETS;
            auto t0 = std::chrono::steady_clock::now();
            range.guns[c]->FireProjectiles(PELLETS, origin, direction, true, RANGE, range.guns[c],
                                           100, 0, 0, 0, false);
            shot_seconds[c] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            casts[c] += casts_of_shot;
            t0 = std::chrono::steady_clock::now();
            for (int p = 0; p < PELLETS; ++p)
                benchmark::DoNotOptimize(WorldCollision::Cast_Segment(
                    range.guns[c], nullptr, origin, origin + direction * RANGE, SHOT_CAST_FLAGS));
            cast_seconds[c] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    const double n = double(state.iterations());
    for (int c = 0; c < 3; ++c) {
        const std::string suffix = "_" + std::to_string(CRATES[c]);
        const double per_shot = double(casts[c]) / n;
        const double ns_shot = shot_seconds[c] * 1e9 / n;
        const double ns_cast = cast_seconds[c] * 1e9 / (n * PELLETS);
        state.counters["casts_per_shot" + suffix] = per_shot;
        state.counters["ns_per_shot" + suffix] = ns_shot;
        state.counters["ns_per_baseline_cast" + suffix] = ns_cast;
        state.counters["shot_cast_to_baseline" + suffix] =
            per_shot > 0 ? ns_shot / per_shot / ns_cast : 0;
    }
}
BENCHMARK(BM_Shot_Casts)->Unit(benchmark::kMicrosecond);

} // namespace
