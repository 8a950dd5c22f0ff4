// AI cars on their own wheels: demo car entities at the full physics level on a ring of four
// roads over flat ground, driven by their car AI through the car's controls. Shared by the
// wheeled traffic tests and the benchmark's kinematic baseline.
#pragma once

#include "ai/ai_fixture.h"
#include "test_car_models_fixture.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace car_ai_test {

// Four crossroads at the corners of a square from (50, 50) to (250, 250) and four roads of
// two lanes each way between them, 10 m short of each corner: R0 east along y = 50, R1 north
// along x = 250, R2 west along y = 250, R3 south along x = 50. Each road's forward group goes
// on into the next road's, each backward group into the previous road's backward group: the
// traffic goes round both ways.
inline writers::Ai_World_Desc Ring_World() {
    writers::Ai_World_Desc d;
    d.x0 = 0, d.y0 = 0, d.x1 = 300, d.y1 = 300;
    d.crossroads = {4};
    const writers::Ai_Point3 starts[4] = {{60, 50, 0}, {250, 60, 0}, {240, 250, 0}, {50, 240, 0}};
    const writers::Ai_Point3 ends[4] = {{240, 50, 0}, {250, 240, 0}, {60, 250, 0}, {50, 60, 0}};
    for (int i = 0; i < 4; ++i) {
        writers::Ai_Road_Desc r;
        r.start = starts[i], r.end = ends[i];
        r.back_cross = i, r.forward_cross = (i + 1) % 4;
        r.forward = 2, r.backward = 2;
        r.forward_to = {{{(i + 1) % 4, true}, {}, false}};
        r.backward_to = {{{(i + 3) % 4, false}, {}, false}};
        d.roads.push_back(r);
    }
    return d;
}

// The demo car model "ago.tkm" under another data root (an AI city's: the current root while
// the city lives, where the cars made then look for their model).
inline void Write_Demo_Car(const test::Temp_Data_Root& root) {
    for (const writers::Demo_Car_Model& car : writers::Demo_Car_Models())
        if (car.file_name == "ago.tkm")
            root.Write_File(std::string(writers::DEMO_CARS_FOLDER) + "/ago.tkm",
                            writers::Car_Fixture_Bytes(car.car));
}

// The distance from the point to the ring's road lines (every road with its two corners).
inline float Distance_To_Ring(const DPoint2& p) {
    const DPoint2 corners[4] = {{50, 50}, {250, 50}, {250, 250}, {50, 250}};
    float best = 1e9f;
    for (int i = 0; i < 4; ++i) {
        const DPoint2 a = corners[i], b = corners[(i + 1) % 4];
        const DPoint2 ab = b - a;
        const float t = std::clamp(Dot(p - a, ab) / Length_Sq(ab), 0.0f, 1.0f);
        best = std::min(best, std::sqrt(Length_Sq(p - (a + ab * t))));
    }
    return best;
}
// Half the width of a ring road: two lanes of 4 m each way.
constexpr float RING_HALF_WIDTH = 8.0f;

// The demo car entities on the ring, each in a lane of its own spot (n at most 16).
class Ring_Traffic {
  public:
    // Writes nothing: the car models must be readable under the data root now.
    explicit Ring_Traffic(Space_class* space) : space_(space) {}

    // Makes n wandering cars at the physics level (1 wheels, 2 kinematic). The AI world comes
    // from `city`, which must outlive the cars.
    void Make(ai_test::City& city, int n, int level) {
        for (int k = 0; k < n; ++k) {
            RoadSection& road = city.Road(size_t(k % 4));
            const bool forward = (k / 4) % 2 == 0;
            const int lane = (k / 8) % 2;
            const float across = (float(lane) + 0.5f) * road.lane_width;
            const float along = road.GetLength() * (0.3f + 0.25f * float((k / 4) % 3));
            const DPoint2 at = road.World_Of(forward ? -across : across, along);
            const DPoint2 way = forward ? road.direction : DPoint2(0, 0) - road.direction;
            const Matrix3D orientation = Matrix3D::Rotation_Z(std::atan2(way.y, way.x));
            const Vector3D position(at.x, at.y, 1.0f);
            auto car =
                std::make_unique<CarEntity>("Data\\Models\\Cars\\ago.tkm", "Ring car", space_, 0,
                                            &position, &orientation, nullptr, 0, 0, false);
            car->DropToFloor(3.0f, 0.0f, true, false);
            car->Keep_Awake();
            car->Give_To_AI();
            car->Set_Physics_Level(level);
            CCarAI* ai = car->AI();
            ai->lamer.heading = way;
            ai->Place(car->fields.position, &city.World(), 0);
            ai->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
            cars.push_back(std::move(car));
        }
    }
    // One frame of the AI world and the cars.
    void Step(ai_test::City& city, float dt) {
        city.World().Execute(dt);
        for (auto& car : cars)
            car->Execute(dt);
    }
    // The car's ground point.
    static DPoint2 Where(const CarEntity& car) {
        return DPoint2(car.fields.position.x, car.fields.position.y);
    }

    std::vector<std::unique_ptr<CarEntity>> cars;

  private:
    Space_class* space_;
};

} // namespace car_ai_test
