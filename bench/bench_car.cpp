// One car's physics step (four ray-cast wheels, suspension and tyres inside the rigid-body step)
// against a plain crate's step, in the same run over the same floor: a car rolling along the
// cells at 20 m/s and a crate dropped again and again. Then the car entity's whole frame at
// each physics level, and fleets of 25, 50 and 100 cars at level 3 (the far traffic): the
// time per car and its ratio to the 25-car fleet's, which stays near 1 when the cost of a far
// car does not grow with their number.
#include "bench_grid_cells.h"
#include "core/log.h"
#include "core/settings.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"
#include "vehicles/car_entity.h"
#include "vehicles/physical_car.h"
#include "writers/car_writer.h"
#include "writers/model_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// The car entities' camera stands still; the levels are set and frozen.
bool Bench_Camera(Vector3D& out) {
    out = Vector3D(0, 0, 0);
    return true;
}

struct Car_Fleet {
    std::unique_ptr<CModel> model = Load(writers::Car_Fixture_Bytes());
    std::vector<CarEntity*> cars;

    // `count` cars on the floor of the track's cells, rolling along x at `level`.
    Car_Fleet(int count, int level) {
        Test_Track& track = Track();
        Car_Services().camera_position = Bench_Camera;
        Settings().FreezeCarPhysicsLevel = 1;
        for (int i = 0; i < count; ++i) {
            const Vector3D at(10.0f + 6.0f * float(i % 25), 4.0f + 14.0f * float(i / 25), 0.45f);
            auto* car = new CarEntity(nullptr, "car", track.world.get(), 0, &at, nullptr,
                                      model.get(), 10, 0, false);
            car->Physics_Level() = PHYSICS_LEVEL_FULL;
            car->SetPhysicsLevel(level);
            cars.push_back(car);
            Restart(*car);
        }
    }
    ~Car_Fleet() {
        for (CarEntity* car : cars)
            delete car;
    }
    static void Restart(CarEntity& car) {
        car.Return_To_Start();
        car.Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
        car.Velocity() = Vector3D(10, 0, 0);
    }
    // far: the cars are not drawn (the renderer sets ENTITY_DRAWN on what it draws; nothing
    // clears it here, and a drawn car at level 3 is kept on the floor).
    void Frame(bool far) {
        for (CarEntity* car : cars) {
            if (car->fields.position.x > car->start_position.x + 20)
                Restart(*car);
            if (far)
                car->fields.flags &= ~ENTITY_DRAWN;
            car->Execute(DT);
        }
    }
};

void BM_Car_Entity_Frame(benchmark::State& state) {
    Car_Fleet fleet(1, int(state.range(0)));
    for (auto _ : state)
        fleet.Frame(false);
}
BENCHMARK(BM_Car_Entity_Frame)->Arg(1)->Arg(2)->Arg(3);

// Far cars: the time per car of one frame, and its ratio to the 25-car fleet's.
void BM_Far_Car_Fleet(benchmark::State& state) {
    static double per_car_25 = 0;
    const int count = int(state.range(0));
    Car_Fleet fleet(count, PHYSICS_LEVEL_MINIMAL);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fleet.Frame(true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double per_car = seconds * 1e9 / double(state.iterations()) / double(count);
    if (count == 25)
        per_car_25 = per_car;
    state.counters["ns_per_car"] = per_car;
    state.counters["ratio_to_25"] = per_car_25 > 0 ? per_car / per_car_25 : 0;
}
BENCHMARK(BM_Far_Car_Fleet)->Arg(25)->Arg(50)->Arg(100);

} // namespace
