// Shared set-up of the physical car tests: a flat road at height 0 over a strip of world cells
// (x 0..256, y 0..64) and cars made from the car writer's fixture model at run time.
#pragma once

#include "core/file.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/test_rigid_step_fixture.h"
#include "vehicles/physical_car.h"
#include "writers/car_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cartest {

using steptest::FRAME;
constexpr int ROAD_CELLS = 4; // squares 128..131 of row 128
constexpr float ROAD_Y = 32;  // the middle of the road

// The model of a fixture car, loaded from the writer's bytes; empty error on success.
inline std::unique_ptr<CModel> Load_Car_Model(const writers::Car_Fixture& car,
                                              std::string* error = nullptr) {
    const std::vector<uint8_t> bytes = writers::Car_Fixture_Bytes(car);
    FileClass file("car.tkm", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                   int(bytes.size()));
    auto model = std::make_unique<CModel>();
    const bool loaded = model->Load(file, false);
    if (error)
        *error = loaded ? "" : model->Load_Error().Text();
    return loaded ? std::move(model) : nullptr;
}

// The rigid-step tests' world (its floor cell over x, y in 0..64, kernel, materials, gravity
// 9.8) with the road continued over the next cells of the row.
class Car_World : public steptest::Step_World {
  protected:
    void SetUp() override {
        steptest::Step_World::SetUp();
        for (int i = 1; i < ROAD_CELLS; ++i) {
            auto road = std::make_unique<cast_test::Geometry_Block>();
            const float x0 = 64.0f * float(i), x1 = x0 + 64.0f;
            road->polygons.Add_Polygon({{x0, 0, 0}, {x1, 0, 0}, {x1, 64, 0}, {x0, 64, 0}});
            road->Finish(Box3D{{x0, 0, -10}, {x1, 64, 10}});
            const int square = steptest::FLOOR_SQUARE + i;
            auto* cell = new SubLocation_Space_class(square, world.get());
            cell->geometry = &road->cell;
            storage.Cell_Table()[square] = cell;
            world->Cell_Loaded(cell);
            roads.push_back(std::move(road));
        }
    }

    // The materials table becomes the one of this "MATERIALS" text.
    void Use_Materials(const char* text) {
        root.Write_File("data/materials.std", text);
        Game_Model_Library() = nullptr;
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
    }
    // Every polygon of the road becomes of this material index.
    void Pave(uint8_t material) {
        for (WorldPolygon& p : block.polygons.polygons)
            p.unnamed = material;
        for (auto& road : roads)
            for (WorldPolygon& p : road->polygons.polygons)
                p.unnamed = material;
    }

    CModel* Model(const writers::Car_Fixture& car = {}) {
        std::string error;
        auto model = Load_Car_Model(car, &error);
        EXPECT_TRUE(model) << error;
        if (!model)
            return nullptr;
        models.push_back(std::move(model));
        return models.back().get();
    }
    // A car at `at` heading along +x, at full physics and going. The kernel owns it.
    PhysicalCarEntity* Car(CModel* model, const Vector3D& at) {
        auto* car =
            new PhysicalCarEntity(nullptr, "car", world.get(), 0, &at, nullptr, model, 10, 0);
        car->Physics_Level() = PHYSICS_LEVEL_FULL;
        car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
        return car;
    }
    // Runs the car's Execute frame by frame until done() or the time runs out; the seconds run.
    template <class Done> float Run(PhysicalCarEntity& car, float seconds, Done done) {
        float t = 0;
        while (t < seconds && !done()) {
            car.Execute(FRAME);
            t += FRAME;
        }
        return t;
    }

    // The road's cells after the first (they outlive the world, which TearDown drops first).
    std::vector<std::unique_ptr<cast_test::Geometry_Block>> roads;
};

} // namespace cartest
