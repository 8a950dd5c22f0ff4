// The rigid-body step of falling crates. Three cells of the world grid, each a floor of 32 x 32
// squares of 2 units with a wall square on every 7th (about 1,200 polygons), hold 50, 100 and
// 200 crates (the writers' 1 m crate of 20 kg) dropped from random heights of 2 to 8 units; a
// crate that comes to rest is lifted to a new height and set falling again, so every step is a
// full step of falling and landing bodies.
//
// BM_Falling_Crates: one frame (1/60 s) of every crate of each cell, the three populations
// measured in turn in the same run. Prints ns per crate and step at 50, 100 and 200 and the
// ratios of 100 and 200 to the baseline of 50 (about 1 when the cost per body stays flat as
// the cell fills).
#include "core/file.h"
#include "core/log.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"
#include "space/aatree.h"
#include "space/geometry_storage.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "writers/geometry_writer.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr int POPULATIONS[3] = {50, 100, 200};

uint32_t seed = 2027;
float Random01() {
    seed = seed * 214013 + 2531011;
    return float((seed >> 16) & 0x7FFF) / 32767.0f;
}

int Square(int column, int row) {
    return row * 256 + column;
}

class Storage : public Geometry_Storage_class {
  public:
    Space_class* Get_Location_Space(uint32_t id, uint32_t) override {
        return id == 0 ? world : nullptr;
    }
    SubLocation_Space_class* Get_Cell(int index, uint32_t) override {
        if (index < 0 || index >= 65536)
            return nullptr;
        SubLocation_Space_class* c = Cell_Table()[index];
        return Is_Loaded_Cell(c) ? c : nullptr;
    }
    SubLocation_Space_class* Request_Cell(int index, bool) override { return Get_Cell(index, 0); }
    void Release_Cell(int) override {}
    Location_Geometry* Get_Location_Geometry(int, uint32_t) override { return nullptr; }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override {}
    World_Space_class* world = nullptr;
};

struct Cell_Block {
    writers::Geometry_Fixture polygons;
    AATree tree;
    std::vector<WorldPolygon*> pointers;
    Plane_Tree plane_tree;
    Cell_Geometry geometry;
};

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
        for (int c = 0; c < 3; ++c) {
            auto b = std::make_unique<Cell_Block>();
            const float x0 = 64.0f * c, y0 = 0;
            writers::Add_Floor_Grid(b->polygons, 32, 2.0f, x0, y0, 0, 7);
            const writers::AATree_Description d = writers::Build_AATree_Description(b->polygons, 8);
            const std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(d);
            FileClass file("tree", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                           int(bytes.size()));
            b->tree.Load(file, d.Internal_Count(), d.Leaf_Count(), d.Reference_Count(),
                         b->polygons.polygons.data(), int(b->polygons.polygons.size()));
            for (WorldPolygon& p : b->polygons.polygons)
                b->pointers.push_back(&p);
            Plane_Tree_Leaf leaf;
            leaf.bounds = Box3D{{x0, y0, -100}, {x0 + 64, y0 + 64, 100}};
            leaf.number = 1;
            b->plane_tree.leaves.push_back(leaf);
            b->geometry.polygons = b->pointers.data();
            b->geometry.polygon_count = int(b->pointers.size());
            b->geometry.tree = &b->tree;
            b->geometry.plane_tree = &b->plane_tree;
            b->polygons.Set_Owner(&b->geometry);
            auto* cell = new SubLocation_Space_class(Square(128 + c, 128), world.get());
            cell->geometry = &b->geometry;
            storage.Cell_Table()[Square(128 + c, 128)] = cell;
            world->Cell_Loaded(cell);
            cells.push_back(cell);
            blocks.push_back(std::move(b));
        }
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
    for (auto _ : state)
        for (int c = 0; c < 3; ++c) {
            const auto t0 = std::chrono::steady_clock::now();
            yard.Step(c);
            seconds[c] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    double per_body[3];
    for (int c = 0; c < 3; ++c)
        per_body[c] = seconds[c] * 1e9 / (double(POPULATIONS[c]) * double(state.iterations()));
    state.counters["ns_per_body_50"] = per_body[0];
    state.counters["ns_per_body_100"] = per_body[1];
    state.counters["ns_per_body_200"] = per_body[2];
    state.counters["ratio_100_to_50"] = per_body[1] / per_body[0];
    state.counters["ratio_200_to_50"] = per_body[2] / per_body[0];
}
BENCHMARK(BM_Falling_Crates)->Unit(benchmark::kMillisecond);

} // namespace
