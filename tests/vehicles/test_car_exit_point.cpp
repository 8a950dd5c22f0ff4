// The point beside a car where a human gets out or in (GetCarExitPoint): a standing car on a
// road gives its own place, a car rolling along a road the place 7 units across the road (to
// one side heading with the road, to the other against it), a car off the roads 7 units ahead.
#include "test_car_entity_fixture.h"

#include "ai/ai_fixture.h"
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "vehicles/car_ai_traffic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace cartest;

class Car_Exit_Point : public Car_Entity_World {};

TEST_F(Car_Exit_Point, BesideARollingCarAcrossItsRoadAheadOfACarOffTheRoads) {
    ai_test::City city(ai_test::Fixture_City(), {int32_t(world->id)});
    ASSERT_EQ(city.failure, "");
    AIUniverse universe(3);
    AI_Universe = &universe;
    universe.worlds.push_back(&city.World());
    // The fixture's road from (110, 100) to (180, 100), and a lawn-side point off every road.
    ASSERT_NE(FindSectionAt(140, 101, 0, 1, city.World()), nullptr);
    ASSERT_EQ(FindSectionAt(60, 60, 0, 1, city.World()), nullptr);
    struct Case {
        const char* name;
        Vector3D at;
        float yaw, speed;
        float dx, dy; // expected offset of the exit point from the car (dy: sign only when 7)
    };
    const Case cases[] = {
        {"standing on the road", {140, 101, 0.45f}, 0, 0, 0, 0},
        {"rolling slowly", {140, 101, 0.45f}, 0, 1.2f, 0, 0},
        {"rolling with the road", {140, 101, 0.45f}, 0, 8, 0, 7},
        {"rolling against the road", {140, 101, 0.45f}, 3.1415927f, 8, 0, 7},
        {"off the roads", {60, 60, 0.45f}, 1.5707964f, 0, 0, 7},
    };
    float with_side = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarEntity* car = New_Car(c.at, c.yaw);
        ASSERT_NE(car, nullptr);
        const Vector3D forward = car->fields.orientation.Column(0);
        car->Velocity() = forward * c.speed;
        const Vector3D p = GetCarExitPoint(*car);
        EXPECT_NEAR(p.z, car->fields.position.z, 1e-4f);
        EXPECT_NEAR(std::fabs(p.x - car->fields.position.x), c.dx, 1e-3f);
        EXPECT_NEAR(std::fabs(p.y - car->fields.position.y), c.dy, 1e-3f);
        if (c.speed > CAR_EXIT_ROLLING_SPEED) {
            const float side = p.y - car->fields.position.y;
            if (with_side == 0)
                with_side = side;
            else
                EXPECT_LT(side * with_side, 0) << "against the road: the other side";
        }
        Delete_Execute(car);
    }
    AI_Universe = nullptr;
}

} // namespace
