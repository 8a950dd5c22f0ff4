// One car's physics step (four ray-cast wheels, suspension and tyres inside the rigid-body step)
// against a plain crate's step, in the same run over the same floor: a car rolling along the
// cells at 20 m/s and a crate dropped again and again.
#include "bench_grid_cells.h"
#include "core/log.h"
#include "core/settings.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"
#include "vehicles/physical_car.h"
#include "writers/car_writer.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float DT = 1.0f / 60.0f;
using namespace bench_cells;

std::unique_ptr<CModel> Load(const std::vector<uint8_t>& bytes) {
    FileClass file("bench.tkm", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                   int(bytes.size()));
    auto model = std::make_unique<CModel>();
    model->Load(file, false);
    return model;
}

struct Test_Track {
    Storage storage;
    std::unique_ptr<World_Space_class> world;
    std::vector<std::unique_ptr<Cell_Block>> blocks;
    std::unique_ptr<CModel> car_model, crate_model;
    PhysicalCarEntity* car = nullptr;
    Dynamic_Entity_class* crate = nullptr;

    Test_Track() {
        Log_Set_Stdout(false);
        Settings().G = 9.8f;
        Set_Geometry_Storage(&storage);
        world = std::make_unique<World_Space_class>("bench", &storage);
        storage.world = world.get();
        for (int c = 0; c < 3; ++c)
            Load_Floor_Grid_Cell(storage, world.get(), c, blocks, 0);
        car_model = Load(writers::Car_Fixture_Bytes());
        crate_model = Load(writers::Tkm_Bytes(writers::Crate_Model()));
        const Vector3D car_at(10, 32, 0.45f), crate_at(96, 32, 3);
        car = new PhysicalCarEntity(nullptr, "car", world.get(), 0, &car_at, nullptr,
                                    car_model.get(), 10, 0);
        crate = new Dynamic_Entity_class(nullptr, "crate", world.get(), 0, &crate_at, nullptr,
                                         crate_model.get(), 10, 0);
        car->Physics_Level() = crate->Physics_Level() = PHYSICS_LEVEL_FULL;
        crate->Physics_Flags() = 0;
        Restart_Car();
    }
    // Back to the start of the cells, rolling at 20 m/s.
    void Restart_Car() {
        car->StopMotion();
        car->fields.position = Vector3D(10, 32, 0.45f);
        car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
        car->Velocity() = Vector3D(20, 0, 0);
    }
    void Step_Car() {
        if (car->fields.position.x > 170 || (car->Physics_Flags() & PHYSICS_RESTING))
            Restart_Car();
        car->PhysicsStep(DT);
    }
    void Step_Crate() {
        if (crate->Physics_Flags() & PHYSICS_RESTING) {
            crate->fields.position.z = 3;
            crate->Physics_Flags() &= ~PHYSICS_RESTING;
        }
        crate->PhysicsStep(DT);
    }
};

Test_Track& Track() {
    static Test_Track* track = new Test_Track; // kept to the end of the run
    return *track;
}

void BM_Car_Step(benchmark::State& state) {
    Test_Track& track = Track();
    for (auto _ : state)
        track.Step_Car();
}
BENCHMARK(BM_Car_Step);

void BM_Crate_Step(benchmark::State& state) {
    Test_Track& track = Track();
    for (auto _ : state)
        track.Step_Crate();
}
BENCHMARK(BM_Crate_Step);

} // namespace
