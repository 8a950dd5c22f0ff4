// Shared set-up of the physical car tests: a flat road at height 0 over a strip of world cells
// (x 0..256, y 0..64), a current kernel, a materials table, gravity 9.8, and cars made from the
// car writer's fixture model at run time.
#pragma once

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "space/cast_fixture.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "vehicles/physical_car.h"
#include "writers/car_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cartest {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int ROAD_CELLS = 4;      // squares 128..131 of row 128
constexpr float ROAD_LENGTH = 256; // metres along x
constexpr float ROAD_Y = 32;       // the middle of the road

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

class Car_World : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Random_Seed(777);
        saved_g = Settings().G;
        Settings().G = 9.8f;
        root.Write_File("data/materials.std", "MATERIALS\n"
                                              "Name = \"asphalt\"\nDensity = 2.5\n"
                                              "Name = \"rubber\"\nDensity = 1.1\n"
                                              "IgnitionTemperature = 350\n");
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        world = std::make_unique<World_Space_class>("world", &storage);
        for (int i = 0; i < ROAD_CELLS; ++i) {
            auto block = std::make_unique<cast_test::Geometry_Block>();
            const float x0 = 64.0f * float(i), x1 = x0 + 64.0f;
            block->polygons.Add_Polygon({{x0, 0, 0}, {x1, 0, 0}, {x1, 64, 0}, {x0, 64, 0}});
            block->Finish(Box3D{{x0, 0, -10}, {x1, 64, 10}});
            const int square = 128 * 256 + 128 + i;
            auto* cell = new SubLocation_Space_class(square, world.get());
            cell->geometry = &block->cell;
            storage.Cell_Table()[square] = cell;
            world->Cell_Loaded(cell);
            blocks.push_back(std::move(block));
        }
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        saved_hooks = Rigid_Step_Hooks();
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        world.reset();
        models.clear();
        Game_Model_Library() = nullptr;
        Settings().G = saved_g;
        Rigid_Step_Hooks() = saved_hooks;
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

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    cast_test::Test_Storage storage;
    std::vector<std::unique_ptr<cast_test::Geometry_Block>> blocks;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    std::vector<std::unique_ptr<CModel>> models;
    Rigid_Step_Services saved_hooks;
    float saved_g = 9.8f;
};

} // namespace cartest
