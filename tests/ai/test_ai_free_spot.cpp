// The free spots on the lanes where the AI world places a car.
#include "ai/ai_queries.h"
#include "ai_fixture.h"
#include "sys/random.h"

#include <cmath>
#include <vector>

namespace {

struct Made {
    Vector3D point;
    float heading;
    int level;
};
std::vector<Made>& Made_Cars() {
    static std::vector<Made> made;
    return made;
}
ExecuteObject* Record_Car(const void*, Space_class*, const Vector3D& point,
                          const Matrix3D& rotation, int level) {
    Made_Cars().push_back({point, std::atan2(rotation.m[1][0], rotation.m[0][0]), level});
    return nullptr;
}

TEST(FreeSpot, CarsArePutOnALaneOfTheSquareHeadingItsWay) {
    ai_test::City c;
    ASSERT_EQ(c.failure, "");
    AI_Car_Hooks& hooks = AI_Car_Services();
    const AI_Car_Hooks kept = hooks;
    hooks.create_car_at = Record_Car;
    Made_Cars().clear();
    Random_Seed(3);
    // Square (3, 2) of 50: x 150..200, y 100..150, where R0 (east, y = 100) and R4 run.
    const int32_t square = 3 + 2 * 4;
    for (int i = 0; i < 40; ++i)
        c.World().FindFreeSpot(0, square, nullptr);
    ASSERT_FALSE(Made_Cars().empty());
    for (const Made& m : Made_Cars()) {
        EXPECT_GE(m.point.x, 151.0f);
        EXPECT_LE(m.point.x, 199.0f);
        EXPECT_GE(m.point.y, 101.0f);
        EXPECT_LE(m.point.y, 149.0f);
        // On a lane of a road found there, heading along the lane's direction.
        auto* road =
            static_cast<RoadSection*>(FindSectionAt(m.point.x, m.point.y, 0, 1, c.World()));
        ASSERT_NE(road, nullptr);
        const DPoint2 local = road->Frame_Of(m.point.x, m.point.y);
        const DPoint2 way = local.x < 0 ? road->direction : DPoint2(0, 0) - road->direction;
        EXPECT_NEAR(std::cos(m.heading), way.x, 1e-4f);
        EXPECT_NEAR(std::sin(m.heading), way.y, 1e-4f);
        EXPECT_NEAR(std::fabs(local.x), road->lane_width * 0.5f, 1e-3f);
        EXPECT_FLOAT_EQ(m.point.z, 0.5f);
    }
    // A square without roads, or a bad one: no car.
    Made_Cars().clear();
    c.World().FindFreeSpot(0, 0 + 3 * 4, nullptr);
    c.World().FindFreeSpot(0, 999, nullptr);
    EXPECT_TRUE(Made_Cars().empty());
    hooks = kept;
}

// The cars standing in the world, for the car_near hook.
std::vector<DPoint2>& Standing_Cars() {
    static std::vector<DPoint2> cars;
    return cars;
}
bool Standing_Car_Near(Space_class*, float x, float y, float radius) {
    for (const DPoint2& p : Standing_Cars())
        if (std::hypot(p.x - x, p.y - y) < radius)
            return true;
    return false;
}

// A spot is not taken where a car stands (the cars are no road users of the lanes): with one
// car standing on a lane of the square no new car is made within FREE_SPOT_CAR_CLEARANCE of
// it; with cars everywhere none is made at all.
TEST(FreeSpot, ACarStandingThereTakesTheSpot) {
    ai_test::City c;
    ASSERT_EQ(c.failure, "");
    AI_Car_Hooks& hooks = AI_Car_Services();
    const AI_Car_Hooks kept = hooks;
    hooks.create_car_at = Record_Car;
    hooks.car_near = Standing_Car_Near;
    const int32_t square = 3 + 2 * 4;
    Random_Seed(3);
    Made_Cars().clear();
    for (int i = 0; i < 40; ++i)
        c.World().FindFreeSpot(0, square, nullptr);
    ASSERT_GE(Made_Cars().size(), 2u);
    // A car where the first spot was made: every later spot keeps clear of it.
    Standing_Cars() = {DPoint2(Made_Cars()[0].point.x, Made_Cars()[0].point.y)};
    const DPoint2 taken = Standing_Cars()[0];
    Random_Seed(3);
    Made_Cars().clear();
    for (int i = 0; i < 40; ++i)
        c.World().FindFreeSpot(0, square, nullptr);
    ASSERT_FALSE(Made_Cars().empty());
    for (const Made& m : Made_Cars())
        EXPECT_GE(std::hypot(m.point.x - taken.x, m.point.y - taken.y), FREE_SPOT_CAR_CLEARANCE)
            << m.point.x << " " << m.point.y;

    hooks.car_near = [](Space_class*, float, float, float) { return true; };
    Made_Cars().clear();
    for (int i = 0; i < 40; ++i)
        c.World().FindFreeSpot(0, square, nullptr);
    EXPECT_TRUE(Made_Cars().empty());
    Standing_Cars().clear();
    hooks = kept;
}

} // namespace
