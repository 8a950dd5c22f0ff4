// The volume query and the NPC mover in dense cells of the world grid. Each cell is a floor of
// 32 x 32 squares of 2 units with a wall square on every 7th (about 1,200 polygons) and 100 NPC
// walkers (model entities with a box hull).
//
// BM_Query_Volume_Dense_Cell: the mover's box query (flags 0x1000003, a 2 x 2 x 2 box at random
// points of the cell), against a baseline measured in the same run over the same boxes: the
// cell's polygon collection alone. Prints ns per query and the ratio query / collection.
// BM_Move_Direct_Walkers: one step of every walker (Move_Direct with walls, then vertical-only,
// then the entity's move), for 100 walkers in one cell and for 300 in three cells of the same
// density. Prints ns per walker at both sizes and their ratio (about 1 when the cost per walker
// does not grow with the population).
#include "bench_grid_cells.h"
#include "core/file.h"
#include "model/model.h"
#include "space/aatree.h"
#include "space/body_mover.h"
#include "space/geometry_storage.h"
#include "space/space_entity.h"
#include "space/volume_query.h"
#include "space/world_space.h"
#include "writers/geometry_writer.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int WALKERS_PER_CELL = 100;
constexpr int CELLS = 3;
constexpr float DT = 0.05f;

using namespace bench_cells;

uint32_t seed = 2024;
float Random01() {
    return bench_cells::Random01(seed);
}

class Walker : public Executable_Entity_class {
  public:
    Walker(CModel* model, Space_class* space, const Vector3D& at)
        : Executable_Entity_class("walker", space, 0) {
        class_bits = CLASS_MODEL_ENTITY | CLASS_HUMAN | CLASS_NPC_HUMAN;
        fields.model = model;
        fields.position = at;
        Move_To(Sphere3D(at, 1.0f), space);
        const float a = Random01() * 6.2831853f;
        heading = Vector3D(std::cos(a), std::sin(a), 0);
    }
    Model_Entity_Fields* Model_Fields() override { return &fields; }
    Model_Entity_Fields fields;
    Vector3D heading;
    float vertical_speed = 0;
};

struct City {
    Storage storage;
    std::unique_ptr<World_Space_class> world;
    std::vector<std::unique_ptr<Cell_Block>> blocks;
    std::vector<SubLocation_Space_class*> cells;
    std::unique_ptr<CModel> body;
    std::vector<std::unique_ptr<Walker>> walkers; // cell by cell
    BodyMover mover;

    City() {
        Set_Geometry_Storage(&storage);
        world = std::make_unique<World_Space_class>("bench", &storage);
        storage.world = world.get();
        for (int c = 0; c < CELLS; ++c)
            cells.push_back(Load_Floor_Grid_Cell(storage, world.get(), c, blocks));
        writers::Tkm_Model m;
        writers::Tkm_Node n;
        n.name = "body";
        n.mesh = writers::Box_Mesh(1.0f);
        for (auto& p : n.mesh.points)
            p = {p[0] * 0.25f, p[1] * 0.25f, p[2] * 0.85f};
        n.hull = true;
        m.nodes.push_back(n);
        m.textures = {"body.mt"};
        const std::vector<uint8_t> bytes = writers::Tkm_Bytes(m);
        FileClass file("body.tkm", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                       int(bytes.size()));
        body = std::make_unique<CModel>();
        body->Load(file, false);
        for (int c = 0; c < CELLS; ++c)
            for (int i = 0; i < WALKERS_PER_CELL; ++i) {
                const Vector3D at(64.0f * c + 2 + Random01() * 60, 2 + Random01() * 60, 0.85f);
                walkers.push_back(std::make_unique<Walker>(body.get(), world.get(), at));
            }
    }
    ~City() {
        walkers.clear();
        for (SubLocation_Space_class* c : cells) {
            c->geometry = nullptr;
            storage.Cell_Table()[c->Square()] = nullptr;
            delete c;
        }
        world.reset();
        Set_Geometry_Storage(nullptr);
    }

    // One step of the first `count` walkers.
    void Step(int count) {
        for (int i = 0; i < count; ++i) {
            Walker& w = *walkers[size_t(i)];
            mover.Init_Move(nullptr, &w, 0.85f, 0.85f, 0.4f, 0.5f);
            const Vector3D start = w.fields.position;
            const Vector3D target = start + w.heading * (1.4f * DT);
            Vector3D flat, result;
            float turn = 0;
            uint8_t turned = 0, stuck = 0, ground = 0;
            mover.Move_Direct(start, target, flat, &turn, &turned, &stuck, &ground, false,
                              &w.vertical_speed, DT, false, false, nullptr, nullptr, nullptr);
            mover.Move_Direct(start, flat, result, &turn, &turned, &stuck, &ground, false,
                              &w.vertical_speed, DT, true, true, nullptr, nullptr, nullptr);
            if (turned) {
                const float c = std::cos(turn), s = std::sin(turn);
                w.heading = Vector3D(c * w.heading.x - s * w.heading.y,
                                     s * w.heading.x + c * w.heading.y, 0);
            }
            if (stuck)
                w.heading = -w.heading;
            // Keep to the walker's own cell.
            const float x0 = 64.0f * float(i / WALKERS_PER_CELL);
            if (result.x < x0 + 1 || result.x > x0 + 63 || result.y < 1 || result.y > 63) {
                w.heading = -w.heading;
                result = start;
            }
            w.fields.position = result;
            w.Move_To(Sphere3D(result, 1.0f), nullptr);
        }
    }
};

City& The_City() {
    static City* city = new City; // kept to the end of the run
    return *city;
}

void BM_Query_Volume_Dense_Cell(benchmark::State& state) {
    City& city = The_City();
    constexpr int QUERIES = 2000;
    std::vector<Box3D> boxes;
    for (int i = 0; i < QUERIES; ++i) {
        const Vector3D c(2 + Random01() * 60, 2 + Random01() * 60, 1);
        boxes.push_back(Box3D{c - Vector3D(1, 1, 1), c + Vector3D(1, 1, 1)});
    }
    Space_class* cell = city.cells[0];
    Polygon_Array collected{256u, 256};
    double query_seconds = 0, baseline_seconds = 0;
    long polygons = 0, bodies = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Box3D& b : boxes) {
            HitList* h = WorldCollision::Query_Volume(cell, nullptr, &b, nullptr, VQ_MOVER_FLAGS);
            polygons += h->polygon_count;
            for (const BodyRecord* r = h->bodies; r; r = r->next)
                ++bodies;
            HitList::Release(h);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const Box3D& b : boxes) {
            cell->Collect_Polygons(b, collected, 5);
            benchmark::DoNotOptimize(collected.Count());
            Clear_Hit_List(collected);
        }
        auto t2 = std::chrono::steady_clock::now();
        query_seconds += std::chrono::duration<double>(t1 - t0).count();
        baseline_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(QUERIES) * double(state.iterations());
    state.counters["polygons_per_query"] = double(polygons) / n;
    state.counters["bodies_per_query"] = double(bodies) / n;
    state.counters["query_ns"] = query_seconds * 1e9 / n;
    state.counters["collection_ns"] = baseline_seconds * 1e9 / n;
    state.counters["ratio_to_collection"] = query_seconds / baseline_seconds;
}
BENCHMARK(BM_Query_Volume_Dense_Cell)->Unit(benchmark::kMillisecond);

void BM_Move_Direct_Walkers(benchmark::State& state) {
    City& city = The_City();
    const int small = WALKERS_PER_CELL, large = WALKERS_PER_CELL * CELLS;
    double small_seconds = 0, large_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        city.Step(small);
        auto t1 = std::chrono::steady_clock::now();
        city.Step(large);
        auto t2 = std::chrono::steady_clock::now();
        small_seconds += std::chrono::duration<double>(t1 - t0).count();
        large_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double per_small = small_seconds * 1e9 / (double(small) * state.iterations());
    const double per_large = large_seconds * 1e9 / (double(large) * state.iterations());
    state.counters["ns_per_walker_100"] = per_small;
    state.counters["ns_per_walker_300"] = per_large;
    state.counters["ratio_300_to_100"] = per_large / per_small;
}
BENCHMARK(BM_Move_Direct_Walkers)->Unit(benchmark::kMillisecond);

} // namespace
