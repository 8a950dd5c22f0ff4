// Shared set-up of the calibration and spawner tests: the demo's car models written at run time
// into "Data\Models\Cars\" (found by the model library through a "cars\" search path), and
// flat ground at height 0 over whole cells wherever a test asks for it.
#pragma once

#include "console/console_text.h"
#include "test_car_entity_fixture.h"
#include "vehicles/car_char.h"
#include "writers/car_writer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace cartest {

// The cell that covers the point (x, y).
inline int Cell_Of(float x, float y) {
    const int column = 128 + int(std::floor(x / 64.0f));
    const int row = 128 + int(std::floor(y / 64.0f));
    return row * 256 + column;
}

class Car_Models_World : public Car_Entity_World {
  protected:
    // The demo models the test writes (file names of writers::Demo_Car_Models).
    explicit Car_Models_World(std::vector<std::string> models) : car_files(std::move(models)) {}

    void SetUp() override {
        // Before the kernel is made, which lists the model search paths once.
        root.Write_File("data/models/models.dat", std::string("MODEL_PATHS\nPath = \"") +
                                                      writers::DEMO_CARS_MODEL_PATH + "\"\n");
        for (const writers::Demo_Car_Model& car : writers::Demo_Car_Models())
            for (const std::string& wanted : car_files)
                if (car.file_name == wanted)
                    Write_Model(car.file_name, writers::Car_Fixture_Bytes(car.car));
        Car_Entity_World::SetUp();
        Car_Characteristics().Clear();
    }
    void TearDown() override {
        Car_Entity_World::TearDown();
        Car_Characteristics().Clear();
    }
    void Write_Model(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.Write_File(std::string(writers::DEMO_CARS_FOLDER) + "/" + name, bytes);
    }
    // Flat ground at height 0 over the cells from (x0, y0) to (x1, y1); cells that exist stay.
    void Ground(float x0, float y0, float x1, float y1) {
        for (float y = y0; y < y1; y += 64.0f)
            for (float x = x0; x < x1; x += 64.0f) {
                const int square = Cell_Of(x, y);
                if (storage.Cell_Table()[square])
                    continue;
                const float cx = 64.0f * std::floor(x / 64.0f), cy = 64.0f * std::floor(y / 64.0f);
                auto block = std::make_unique<cast_test::Geometry_Block>();
                block->polygons.Add_Polygon(
                    {{cx, cy, 0}, {cx + 64, cy, 0}, {cx + 64, cy + 64, 0}, {cx, cy + 64, 0}});
                block->Finish(Box3D{{cx, cy, -10}, {cx + 64, cy + 64, 10}});
                auto* cell = new SubLocation_Space_class(square, world.get());
                cell->geometry = &block->cell;
                storage.Cell_Table()[square] = cell;
                world->Cell_Loaded(cell);
                roads.push_back(std::move(block));
            }
    }

    std::vector<std::string> car_files;
};

// The console's lines, oldest first, without their line ends.
inline std::vector<std::string> Console_Lines(const ConsoleText& console) {
    std::vector<std::string> lines;
    for (int i = console.Line_Count() - 1; i >= 0; --i) {
        std::string line = console.Line(i).Text();
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace cartest
