// The tyre model's rules as tables: load, deflection, saturation, drift and the friction of a
// wheel by its state (rolling, braking, handbrake, held brake, spinning).
#include "vehicles/tyre.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Tyre_Curves, load_factor_deflection_and_saturation) {
    struct Row {
        float raw, load;
    };
    // The load factor is twice the missing part of the raw fraction, capped at 0.15: raw 0.95
    // gives (1 - 0.95) x 2 = 0.1, raw 0.925 just reaches the cap, and 0.5 would give 1.0 but stays
    // at 0.15.
    for (const Row& r : std::vector<Row>{
             {1.0f, 0.0f}, {0.95f, 0.1f}, {0.925f, 0.15f}, {0.875f, 0.15f}, {0.5f, 0.15f}}) {
        SCOPED_TRACE(r.raw);
        EXPECT_NEAR(Tyre_Load_Factor(r.raw), r.load, 1e-6f);
    }
    struct Deflect {
        float d, change, out;
    };
    // The change is added first and the sum then clamped to -1..1, so 0.9 + 0.3 = 1.2 comes out as
    // 1. The clamp has to land on exactly 1 or -1, since Tyre_Saturated halves just those two
    // values. The last row shows that a full deflection holds nothing back: an opposite change
    // lowers it at once.
    for (const Deflect& r : std::vector<Deflect>{{0, 0.3f, 0.3f},
                                                 {0.9f, 0.3f, 1.0f},
                                                 {-0.9f, -0.3f, -1.0f},
                                                 {0.5f, -2.0f, -1.0f},
                                                 {1.0f, -0.25f, 0.75f}}) {
        SCOPED_TRACE(r.d);
        EXPECT_FLOAT_EQ(Tyre_Deflect(r.d, r.change), r.out);
    }
    // Only an exactly saturated tyre slides at half its deflection.
    struct Saturation {
        float d, out;
    };
    for (const Saturation& r : std::vector<Saturation>{
             {1.0f, 0.5f}, {-1.0f, -0.5f}, {0.999f, 0.999f}, {0.0f, 0.0f}, {-0.4f, -0.4f}}) {
        SCOPED_TRACE(r.d);
        EXPECT_FLOAT_EQ(Tyre_Saturated(r.d), r.out);
    }
}

TEST(Tyre_Curves, drift_of_a_braked_steered_car) {
    struct Row {
        bool brakes;
        float speed, steering, limit, drift;
    };
    // The steering angle goes in as radians but the limit column is in degrees, so this is the
    // angle at which a 7 degree limit is fully used.
    const float lock = 7.0f * 0.017453292f; // the top-speed limit in radians
    // Speed counts twice, once as s and once within t, which is s times the used share of the
    // limit. At full lock a speed of 10 gives 0.514 x 0.514 = 0.264, while at 30 s is clamped to 1
    // and half the lock gives 1 x 0.5.
    for (const Row& r :
         std::vector<Row>{{false, 30.0f, lock, 7.0f, 0.0f}, // no handbrake: no drift
                          {true, 0.0f, lock, 7.0f, 0.0f},   // standing
                          {true, 10.0f, 0.0f, 7.0f, 0.0f},  // straight
                          {true, 10.0f, lock, 7.0f, 0.5142857f * 0.5142857f}, // s x t with t = s
                          {true, 30.0f, lock, 7.0f, 1.0f},                    // s clamped to 1
                          {true, 30.0f, lock * 0.5f, 7.0f, 0.5f},             // half the lock
                          {true, 30.0f, lock * 3.0f, 7.0f, 1.0f},             // t clamped to 1
                          {true, -30.0f, lock, 7.0f, 0.0f}}) {                // s clamped to 0
        SCOPED_TRACE(testing::Message() << r.brakes << " " << r.speed << " " << r.steering);
        EXPECT_NEAR(Tyre_Drift(r.brakes, r.speed, r.steering, r.limit), r.drift, 1e-5f);
    }
}

TEST(Tyre_Curves, friction_by_wheel_state) {
    struct Row {
        const char* what;
        Tyre_Wheel_State wheel;
        Tyre_Car_State car;
        float mu, lateral_k;
        bool locked;
    };
    // Chosen far apart so that each friction rule shows in mu: 0.1 coasting, 0.26 at half pedal,
    // 0.52 at full pedal, 2.5 when locked or spinning.
    const float coast = 0.1f, brake = 2.5f, grip = 0.5f;
    // After the two frictions come the lateral deflection, then the rear flag and the steered
    // flag.
    const Tyre_Wheel_State front{coast, brake, 0.4f, false, true};
    const Tyre_Wheel_State rear{coast, brake, 0.4f, true, false};
    const Tyre_Wheel_State rear_saturated{coast, brake, 1.0f, true, false};
    const Tyre_Wheel_State front_saturated{coast, brake, -1.0f, false, true};
    // The car state reads pedal, handbrake, hold time, spinning, grip. The handbrake locks a rear
    // wheel but brakes a front one like a full pedal. The hold time must exceed 1 to lock, so
    // exactly 1.0 still rolls at 0.52. A locked rear wheel loses its lateral part, a locked front
    // one keeps 0.4, and spinning scales it by the grip instead, 0.4 x 0.5 = 0.2, even on a locked
    // rear wheel.
    const std::vector<Row> rows = {
        {"rolling", front, {0, false, 0, false, grip}, coast, 0.4f, false},
        {"half pedal",
         front,
         {0.5f, false, 0, false, grip},
         0.2f * (coast + brake) * 0.5f,
         0.4f,
         false},
        {"full pedal, rear",
         rear,
         {1.0f, false, 0, false, grip},
         0.2f * (coast + brake),
         0.4f,
         false},
        {"handbrake, front brakes",
         front,
         {0, true, 0, false, grip},
         0.2f * (coast + brake),
         0.4f,
         false},
        {"handbrake, rear locks and loses its grip",
         rear,
         {0, true, 0, false, grip},
         brake,
         0.0f,
         true},
        {"handbrake, rear spinning slides",
         rear,
         {0, true, 0, true, grip},
         brake,
         0.4f * grip,
         true},
        {"held brake locks a front wheel",
         front,
         {1.0f, false, 1.5f, false, grip},
         brake,
         0.4f,
         true},
        {"held brake, rear", rear, {1.0f, false, 1.5f, false, grip}, brake, 0.0f, true},
        {"brake held just 1 s",
         rear,
         {1.0f, false, 1.0f, false, grip},
         0.2f * (coast + brake),
         0.4f,
         false},
        {"spinning front", front, {0, false, 0, true, grip}, brake, 0.4f * grip, false},
        {"saturated rear slides on its grip",
         rear_saturated,
         {0, false, 0, false, grip},
         coast,
         grip,
         false},
        {"saturated steered wheel keeps its deflection",
         front_saturated,
         {0, false, 0, false, grip},
         coast,
         -1.0f,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Tyre_Friction f = Tyre_Friction_Of(r.wheel, r.car);
        EXPECT_NEAR(f.mu, r.mu, 1e-6f);
        EXPECT_NEAR(f.lateral_k, r.lateral_k, 1e-6f);
        EXPECT_EQ(f.locked, r.locked);
    }
}

} // namespace
