// The car AI at the full physics level: the steering controller works the car's own controls
// (pedals and steering angle) and the wheeled car stays on its roads.
#include "car_ai_wheels.h"

#include "console/console_text.h"
#include "core/settings.h"
#include "sys/random.h"
#include "vehicles/car_char.h"
#include "vehicles/car_experiments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace car_ai_test;
using namespace cartest;

class CarAIWheels : public Car_Models_World {
  protected:
    CarAIWheels() : Car_Models_World({"ago.tkm"}) {}
    void SetUp() override {
        Car_Models_World::SetUp();
        Ground(0, 0, 320, 320);
        frozen = Settings().FreezeCarPhysicsLevel;
        Settings().FreezeCarPhysicsLevel = 1;
        Test_Camera() = Vector3D(150, 150, 0);
        Random_Seed(5);
        city = std::make_unique<ai_test::City>(Ring_World(), std::vector<int32_t>{0},
                                               std::vector<writers::Ai_Program_Desc>{});
        Write_Demo_Car(city->root);
    }
    void TearDown() override {
        traffic.cars.clear();
        city.reset();
        Settings().FreezeCarPhysicsLevel = frozen;
        Car_Models_World::TearDown();
    }
    std::unique_ptr<ai_test::City> city;
    Ring_Traffic traffic{nullptr};
    uint8_t frozen = 0;
};

// One wanderer at level 1: it starts its engine, the pedal becomes the throttle and then the
// brake, the steering angle follows the controller, and the car's physics (not the AI) moves
// it round the corner.
TEST_F(CarAIWheels, TheControllerWorksTheCarsPedalsAndSteering) {
    ASSERT_EQ(city->failure, "");
    traffic = Ring_Traffic(world.get());
    traffic.Make(*city, 1, PHYSICS_LEVEL_FULL);
    CarEntity& car = *traffic.cars[0];
    ASSERT_EQ(car.Physics_Level(), PHYSICS_LEVEL_FULL);
    const DPoint2 start = Ring_Traffic::Where(car);
    bool throttle = false, braked = false, steered_left = false, wheeled = true;
    float top_speed = 0;
    for (int frame = 0; frame < 30 * 40; ++frame) {
        traffic.Step(*city, 1.0f / 30);
        const CCarAI& ai = *car.AI();
        wheeled = wheeled && ai.lamer.wheeled;
        throttle = throttle || car.accelerator > 0;
        braked = braked || (throttle && car.brake_pedal > 0 && car.accelerator == 0);
        steered_left = steered_left || car.steering_angle > 0.1f;
        top_speed = std::max(top_speed, car.forward_speed);
        // The controller reads the car's pose: it never moves the car itself.
        EXPECT_NEAR(ai.lamer.position.x, car.fields.position.x, 0.5f) << frame;
        EXPECT_NEAR(ai.lamer.position.y, car.fields.position.y, 0.5f) << frame;
    }
    EXPECT_TRUE(wheeled);
    EXPECT_TRUE(car.state & CAR_ENGINE_RUNNING);
    EXPECT_TRUE(throttle);
    // Before the corner, down to its turn speed.
    EXPECT_TRUE(braked);
    // R0 eastbound into the left turn at C1 onto R1 northbound.
    EXPECT_TRUE(steered_left);
    EXPECT_GT(top_speed, 8.0f);
    const DPoint2 end = Ring_Traffic::Where(car);
    EXPECT_GT(end.y, start.y + 20.0f) << end.x << " " << end.y;
    EXPECT_LT(Distance_To_Ring(end), RING_HALF_WIDTH);
}

// Ten wanderers on their wheels for five simulated minutes: none leaves its road, none loses
// control, every one gets round.
TEST_F(CarAIWheels, TenCarsOnTheirWheelsStayOnTheirRoadsForFiveMinutes) {
    ASSERT_EQ(city->failure, "");
    traffic = Ring_Traffic(world.get());
    traffic.Make(*city, 10, PHYSICS_LEVEL_FULL);
    std::vector<float> travelled(traffic.cars.size(), 0), worst(traffic.cars.size(), 0);
    std::vector<DPoint2> last;
    for (auto& car : traffic.cars)
        last.push_back(Ring_Traffic::Where(*car));
    int flying = 0;
    for (int frame = 0; frame < 30 * 300; ++frame) {
        traffic.Step(*city, 1.0f / 30);
        for (size_t i = 0; i < traffic.cars.size(); ++i) {
            const CarEntity& car = *traffic.cars[i];
            const DPoint2 p = Ring_Traffic::Where(car);
            travelled[i] += std::sqrt(Length_Sq(p - last[i]));
            last[i] = p;
            worst[i] = std::max(worst[i], Distance_To_Ring(p));
            if (car.AI()->mode == Flying)
                ++flying;
            ASSERT_EQ(car.Physics_Level(), PHYSICS_LEVEL_FULL);
            ASSERT_GT(car.fields.position.z, -1.0f) << i << " frame " << frame << " at " << p.x
                                                    << " " << p.y << " mode " << car.AI()->mode;
        }
    }
    EXPECT_EQ(flying, 0);
    for (size_t i = 0; i < traffic.cars.size(); ++i) {
        EXPECT_LT(worst[i], RING_HALF_WIDTH) << "car " << i;
        // Round the ring (760 m) at least once.
        EXPECT_GT(travelled[i], 760.0f) << "car " << i;
    }
}

// A car the calibration measured (the turn experiments included) takes the ring's first corner
// at the turn speed its grid holds for that turn, not at the unmeasured default.
TEST_F(CarAIWheels, AMeasuredCarTakesTheCornerAtItsGridsTurnSpeed) {
    ASSERT_EQ(city->failure, "");
    {
        CarEntity calibrated("Data\\Models\\Cars\\ago.tkm", "Experimental car", world.get(), 0,
                             nullptr, nullptr, nullptr, 0, 0, false);
        calibrated.Set_Physics_Level(PHYSICS_LEVEL_FULL);
        ConsoleText console(400);
        ASSERT_TRUE(Run_Car_Experiment(calibrated, Car_Characteristics(), console, 0, true));
    }
    traffic = Ring_Traffic(world.get());
    traffic.Make(*city, 1, PHYSICS_LEVEL_FULL);
    CarEntity& car = *traffic.cars[0];
    const CCarAI& ai = *car.AI();
    const CarCharRecord* record = ai.Characteristics();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record, Car_Characteristics().Record(Car_Characteristics().Find("ago.tkm")));
    // The leaving point of R0's eastbound lane and the entry point of R1's northbound lane: the
    // turn the grid is read for (distance along, across, angle between the ways).
    traffic.Step(*city, 1.0f / 30);
    const Car_Waypoint* exit = nullptr;
    size_t at = 0;
    for (size_t i = 0; i + 1 < ai.driver.waypoints.size() && !exit; ++i)
        if (ai.driver.waypoints[i].junction_after)
            exit = &ai.driver.waypoints[i], at = i;
    ASSERT_NE(exit, nullptr);
    const DPoint2 corner = exit->point, entry = ai.driver.waypoints[at + 1].point;
    const float along = entry.x - corner.x, across = entry.y - corner.y;
    EXPECT_NEAR(along, across, 0.01f);
    const float grid =
        std::max(CarCharacteristics::Interpolate(*record, along, across, 0.5f * MATH_PI),
                 CCarDriver::SLOWEST_TURN_SPEED);
    EXPECT_NEAR(exit->speed, grid, 1e-3f);
    // The measured turn is not the default one: the test tells the two apart.
    ASSERT_GT(std::fabs(grid - CCarDriver::TURN_SPEED), 1.0f) << grid;

    // The car's speed where it passes the corner's leaving point.
    float nearest = 1e9f, speed_there = -1;
    for (int frame = 0; frame < 30 * 30; ++frame) {
        traffic.Step(*city, 1.0f / 30);
        const float d = std::sqrt(Length_Sq(ai.lamer.position - corner));
        if (d < nearest) {
            nearest = d;
            speed_there = car.forward_speed;
        }
    }
    EXPECT_LT(nearest, 3.0f);
    EXPECT_NEAR(speed_there, grid, 1.5f) << "grid " << grid << " nearest " << nearest;
}

// A kinematic wanderer (level 2 or 3) handed back to its wheels at about 10 m/s rolls on at
// that speed, in gear with its engine running, every value of its motion a number.
TEST_F(CarAIWheels, AKinematicCarBackOnItsWheelsKeepsRollingAtItsSpeed) {
    ASSERT_EQ(city->failure, "");
    for (const uint8_t level : {PHYSICS_LEVEL_SIMPLE, PHYSICS_LEVEL_MINIMAL}) {
        SCOPED_TRACE(int(level));
        traffic.cars.clear();
        traffic = Ring_Traffic(world.get());
        traffic.Make(*city, 1, level);
        CarEntity& car = *traffic.cars[0];
        const CCarAI& ai = *car.AI();
        for (int frame = 0; frame < 30 * 10 && ai.lamer.speed < 10.0f; ++frame)
            traffic.Step(*city, 1.0f / 30);
        ASSERT_EQ(car.Physics_Level(), level);
        const float handed = ai.lamer.speed;
        ASSERT_NEAR(handed, 10.0f, 0.5f);
        car.Set_Physics_Level(PHYSICS_LEVEL_FULL);
        ASSERT_EQ(car.Physics_Level(), PHYSICS_LEVEL_FULL);
        EXPECT_NEAR(car.Velocity().Length(), handed, 1e-3f);
        EXPECT_TRUE(car.state & CAR_ENGINE_RUNNING);
        EXPECT_NE(car.gear, CAR_GEAR_NEUTRAL);
        float slowest = 1e9f;
        for (int frame = 0; frame < 15; ++frame) {
            traffic.Step(*city, 1.0f / 30);
            const Vector3D& v = car.Velocity();
            const Vector3D& w = car.Angular_Velocity();
            const Vector3D& p = car.fields.position;
            for (const float x : {v.x, v.y, v.z, w.x, w.y, w.z, p.x, p.y, p.z})
                ASSERT_TRUE(std::isfinite(x)) << frame;
            slowest = std::min(slowest, car.forward_speed);
        }
        EXPECT_GT(slowest, handed - 2.0f);
        EXPECT_NEAR(car.forward_speed, handed, 2.0f);
        EXPECT_NE(ai.mode, Flying);
    }
}

// Under its wheels a car flung off its course by more than 0.7 m in a step loses control
// (Flying) and stands idle once it has come to rest; a smaller jolt leaves it wandering.
TEST_F(CarAIWheels, ACarFlungOffItsCourseLosesControlUntilItStands) {
    ASSERT_EQ(city->failure, "");
    struct Case {
        float kick; // m/s across the car's heading, for one frame of 1/30 s
        bool flies;
    };
    for (const Case c : {Case{30.0f, true}, Case{8.0f, false}}) {
        SCOPED_TRACE(c.kick);
        traffic.cars.clear();
        traffic = Ring_Traffic(world.get());
        traffic.Make(*city, 1, PHYSICS_LEVEL_FULL);
        CarEntity& car = *traffic.cars[0];
        const CCarAI& ai = *car.AI();
        for (int frame = 0; frame < 30 * 4; ++frame)
            traffic.Step(*city, 1.0f / 30);
        ASSERT_EQ(ai.mode, Wandering);
        ASSERT_GT(car.forward_speed, 5.0f);
        const Matrix3D& m = car.fields.orientation;
        car.Velocity() += Vector3D(-m.m[1][0], m.m[0][0], 0) * c.kick;
        traffic.Step(*city, 1.0f / 30);
        EXPECT_EQ(ai.mode == Flying, c.flies);
        if (!c.flies) {
            for (int frame = 0; frame < 30 * 3; ++frame)
                traffic.Step(*city, 1.0f / 30);
            EXPECT_EQ(ai.mode, Wandering);
            continue;
        }
        bool stood = false;
        for (int frame = 0; frame < 30 * 20 && !stood; ++frame) {
            traffic.Step(*city, 1.0f / 30);
            stood = ai.mode == StandingIdle;
        }
        EXPECT_TRUE(stood);
        EXPECT_LT(car.Velocity().Length(), 0.5f);
    }
}

} // namespace
