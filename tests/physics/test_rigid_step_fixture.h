// Shared set-up of the rigid-body step and physics level tests: a world whose cell (128, 128)
// holds a floor at height 0 over x, y in 0..64 (and, when asked, a wall or a water surface at
// height 2), a current kernel, a materials table of three materials and a crate model of one
// 1 m hulled box with a physical descriptor, and bodies that record the hooks the steps call.
#pragma once

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "space/cast_fixture.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace steptest {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int FLOOR_SQUARE = 128 * 256 + 128; // the cell over x, y in 0..64
// The world file's attribute word of a water surface: a secondary polygon.
constexpr uint16_t WATER_ATTRIBUTES = 0x200;

// A body that logs the hooks of the steps and the level changes in call order.
class Logging_Body : public Dynamic_Entity_class {
  public:
    Logging_Body(Space_class* space, CModel* model, const Vector3D& at)
        : Dynamic_Entity_class(nullptr, "crate", space, 0, &at, nullptr, model, 10, 0) {}
    void Substep(float h) override {
        log.push_back("Substep");
        substeps.push_back(h);
        fields.position += Velocity() * h * float(move_in_substep);
    }
    void UpdateDrive(float step) override { ++drives; }
    void AddExtraForces(Vector3D& force, Vector3D& torque) override { force += extra_force; }
    void OnFullPhysics() override { log.push_back("OnFullPhysics"); }
    void OnReducedPhysics() override { log.push_back("OnReducedPhysics"); }
    void StopContactSounds() override { log.push_back("StopContactSounds"); }
    void AfterSimpleStep() override { log.push_back("AfterSimpleStep"); }
    void PushedBack(float x, float y) override {
        log.push_back("PushedBack");
        pushed_back.push_back({x, y, 0});
    }

    std::vector<std::string> log;
    std::vector<float> substeps;
    std::vector<Vector3D> pushed_back; // the positions PushedBack reported (z unused)
    int drives = 0;                    // UpdateDrive runs once per attempt
    Vector3D extra_force;
    // Substep moves the body by velocity x h (the car's own driving does so at levels 2, 3).
    int move_in_substep = 0;
};

class Step_World : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Random_Seed(777);
        saved_g = Settings().G;
        Settings().G = 9.8f;
        root.Write_File("data/materials.std", "MATERIALS\n"
                                              "Name = \"wood\"\nDensity = 0.5\nElasticity = 0\n"
                                              "Name = \"stone\"\nDensity = 2.5\n"
                                              "Name = \"steel\"\nDensity = 7.8\n");
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        block.polygons.Add_Polygon({{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}});
        if (with_wall) // x = 40, facing -x, y 0..64, z 0..4
            block.polygons.Add_Polygon({{40, 0, 0}, {40, 0, 4}, {40, 64, 4}, {40, 64, 0}});
        if (with_water) // a water surface (a secondary polygon) at height 2 over the floor
            block.polygons.Add_Polygon({{0, 0, 2}, {64, 0, 2}, {64, 64, 2}, {0, 64, 2}},
                                       WATER_ATTRIBUTES);
        block.Finish(Box3D{{0, 0, -10}, {64, 64, 10}});
        world = std::make_unique<World_Space_class>("world", &storage);
        auto* cell = new SubLocation_Space_class(FLOOR_SQUARE, world.get());
        cell->geometry = &block.cell;
        storage.Cell_Table()[FLOOR_SQUARE] = cell;
        world->Cell_Loaded(cell);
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

    // The writers' 1 m crate (one hulled box node of material 0 with a physical descriptor of
    // 20 kg, inertia 2), of another mass when given (inertia scaled alike); the part's hull
    // takes the body's mass.
    CModel* Crate(float mass = 20.0f) {
        CModel* model = Model_Of(writers::Crate_Model());
        CBodyDesc* body = model->GetBodyDesc();
        EXPECT_NE(body, nullptr);
        if (body && mass != body->mass) {
            body->inertia *= mass / body->mass;
            body->mass = mass;
        }
        if (CBodyDesc* hull = model->GetNodeHull(0))
            hull->mass = mass;
        return model;
    }
    // The model of a writers' description, kept until the end of the test.
    CModel* Model_Of(const writers::Tkm_Model& description) {
        const std::vector<uint8_t> bytes = writers::Tkm_Bytes(description);
        FileClass file("model", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                       int(bytes.size()));
        auto model = std::make_unique<CModel>();
        EXPECT_TRUE(model->Load(file, false)) << model->Load_Error().c_str();
        models.push_back(std::move(model));
        return models.back().get();
    }
    // The crate's description with its one part a cube of half size h about `centre`.
    CModel* Cube(float h, std::array<float, 3> centre) {
        writers::Tkm_Model m = writers::Crate_Model();
        m.nodes[0].mesh = writers::Box_Mesh(h, centre);
        return Model_Of(m);
    }
    // A body at `at`, set going (neither resting nor pinned).
    Logging_Body* Body(CModel* model, const Vector3D& at) {
        auto* body = new Logging_Body(world.get(), model, at);
        body->Physics_Level() = PHYSICS_LEVEL_FULL;
        body->Physics_Flags() = 0;
        return body;
    }

    bool with_wall = false;
    bool with_water = false;
    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    std::vector<std::unique_ptr<CModel>> models;
    Rigid_Step_Services saved_hooks;
    float saved_g = 9.8f;
};

inline std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0,
                          double e = 0) {
    char line[256];
    std::snprintf(line, sizeof line, format, a, b, c, d, e);
    return line;
}

} // namespace steptest
