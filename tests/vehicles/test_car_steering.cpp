// The car's steering: the largest angle and the steering rate by speed and angle, returning
// to straight, turning back and out, the cut at top speed and steering toward a target.
#include "test_car_entity_fixture.h"

#include "model/body_desc.h"
#include "model/model.h"

#include <cmath>

namespace {

using cartest::Car_Entity_World;
using cartest::ROAD_Y;

// Each test puts a standing car into a chosen state by writing its speed, angle, inputs and flags
// directly, then asks for the limit or rate, or runs single steering updates and compares the new
// angle. Angles are in radians, positive to the left, and the expected steps are built from the
// rate the car itself reports. That rate depends on the current angle, so it has to be read before
// the update that changes the angle.
constexpr float DEG = 0.017453292f;
constexpr float H = 1.0f / 300; // one sub-step of a driven car at 60 frames a second

class Steering : public Car_Entity_World {
  protected:
    CarEntity* Standing_Car() {
        CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
        // Clearing the state drops any driving or steering flags the new car came with, so each
        // test sets just the ones it is about.
        car->state = 0;
        return car;
    }
    static CCarBodyDesc& Desc(CarEntity& car) {
        // The result is a reference into the model's own descriptor, so writing through it changes
        // what the car steers by. The cast is unchecked and relies on the fixture's model being a
        // car.
        return *static_cast<CCarBodyDesc*>(car.Model()->GetBodyDesc());
    }
};

TEST_F(Steering, largest_angle_falls_linearly_with_speed_and_past_top_speed) {
    CarEntity* car = Standing_Car();
    const float top = car->top_speed;
    struct Case {
        float speed_fraction, degrees;
    };
    // The limit is 40 - 33 x |speed / top| degrees: half speed gives 40 - 16.5 = 23.5 either
    // forwards or backwards. It is not held at zero, so 1.5 times top speed gives 40 - 49.5 =
    // -9.5.
    for (const Case& c :
         {Case{0, 40}, Case{0.5f, 23.5f}, Case{-0.5f, 23.5f}, Case{1, 7}, Case{1.5f, -9.5f}}) {
        SCOPED_TRACE(c.speed_fraction);
        car->forward_speed = c.speed_fraction * top;
        EXPECT_NEAR(car->Max_Steering_Angle(), c.degrees * DEG, 1e-5f);
    }
}

TEST_F(Steering, rate_follows_the_breakpoints_and_the_speed) {
    CarEntity* car = Standing_Car();
    // Top-speed rates of their own, so that the speed's share shows.
    const float at_top[5] = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    std::copy(at_top, at_top + 5, Desc(*car).tables[2]);
    const float A = 40 * DEG, top = car->top_speed;
    struct Case {
        const char* what;
        float r, speed_fraction, expected;
    };
    // The rate is the standstill limit over 1.6, scaled by a factor blended between the standstill
    // and top-speed tables. At r = 0.35 and half speed the factor is midway between 0.85 and 0.35,
    // so 0.6, and 40 / 1.6 x 0.6 = 15 degrees a second. The speed's share stays within 0 to 1:
    // reversing uses the standstill factor, and twice top speed the top-speed one.
    const Case cases[] = {
        {"straight", 0, 0, A / 1.6f * 1.0f},
        {"between breakpoints", 0.35f, 0, A / 1.6f * 0.85f},
        {"on a breakpoint", 0.5f, 0, A / 1.6f * 0.8f},
        {"full lock", 1.0f, 0, A / 1.6f * 0.6f},
        {"half top speed", 0.35f, 0.5f, A / 1.6f * (0.85f + 0.5f * (0.35f - 0.85f))},
        {"above top speed", 0.35f, 2.0f, A / 1.6f * 0.35f},
        {"reversing", 0.35f, -1.0f, A / 1.6f * 0.85f},
        // Past the last breakpoint: the last standstill rate as it stands, unscaled.
        {"past the lock", 1.2f, 0, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The car itself stays at standstill, which keeps its largest angle at 40 degrees and r a
        // true fraction of it; the speed under test goes in only as the argument.
        car->forward_speed = 0;
        car->steering_angle = c.r * A;
        EXPECT_NEAR(car->Steering_Speed(c.speed_fraction * top), c.expected, 1e-5f);
    }
    // A model without a rate divisor steers at the default one's rate, not at an infinite one.
    Desc(*car).values_a[0] = 0;
    car->steering_angle = 0;
    EXPECT_NEAR(car->Steering_Speed(0), A / 1.6f, 1e-5f);
}

TEST_F(Steering, released_keys_return_to_exactly_straight) {
    CarEntity* car = Standing_Car();
    for (float start : {0.3f, -0.3f}) {
        SCOPED_TRACE(start);
        car->steering_angle = start;
        float last = std::fabs(start);
        int steps = 0;
        // The loop waits for exactly zero, so the step bound ends the test if the angle never gets
        // there.
        while (car->steering_angle != 0 && steps < 10000) {
            car->Steering_Update(H);
            // The product turns negative only when the angle has changed sides, which makes one
            // check serve both starting signs.
            EXPECT_GE(car->steering_angle * start, 0) << "crossed straight";
            EXPECT_LT(std::fabs(car->steering_angle), last);
            last = std::fabs(car->steering_angle);
            ++steps;
        }
        EXPECT_EQ(car->steering_angle, 0);
        // One more step from straight must not start a swing to the other side.
        car->Steering_Update(H);
        EXPECT_EQ(car->steering_angle, 0);
    }
}

TEST_F(Steering, turning_back_is_faster_than_turning_out_and_the_return) {
    CarEntity* car = Standing_Car();
    const float g = 3.0f; // the descriptor's return speed
    struct Case {
        const char* what;
        float angle, left, right, times; // the step in units of h x rate, signed
    };
    // Turning back adds the return speed to the normal turn, 3 + 1 = 4 units, against 3 for
    // released keys and 1 for turning out.
    const Case cases[] = {
        {"out to the left", 0.2f, 1, 0, 1},          {"back from the left", 0.2f, 0, 1, -(g + 1)},
        {"return from the left", 0.2f, 0, 0, -g},    {"out to the right", -0.2f, 0, 1, -1},
        {"back from the right", -0.2f, 1, 0, g + 1}, {"return from the right", -0.2f, 0, 0, g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car->state = 0;
        car->steering_angle = c.angle;
        car->steer_left = c.left;
        car->steer_right = c.right;
        const float rate = car->Steering_Speed(0);
        car->Steering_Update(H);
        EXPECT_NEAR(car->steering_angle - c.angle, c.times * H * rate, 1e-6f);
        // Three times as fast with the fast turn.
        car->state = CAR_FAST_TURN;
        // The angle is set back so that the second step starts where the rate was read; the inputs
        // still hold from the first step.
        car->steering_angle = c.angle;
        car->Steering_Update(H);
        EXPECT_NEAR(car->steering_angle - c.angle, 3 * c.times * H * rate, 1e-6f);
    }
}

TEST_F(Steering, at_top_speed_a_larger_angle_is_cut_in_the_same_step) {
    CarEntity* car = Standing_Car();
    car->forward_speed = car->top_speed;
    // 0.5 radians is about 28.6 degrees, far over the 7 allowed at top speed, and one step of
    // 1/300 second must bring it down to the limit.
    car->steering_angle = 0.5f;
    car->steer_left = 1;
    car->Steering_Update(H);
    EXPECT_NEAR(car->steering_angle, 7 * DEG, 1e-6f);
    car->steering_angle = -0.5f;
    car->steer_left = 0;
    car->steer_right = 1;
    car->Steering_Update(H);
    EXPECT_NEAR(car->steering_angle, -7 * DEG, 1e-6f);
}

TEST_F(Steering, a_target_is_reached_the_shorter_way_and_then_held) {
    struct Case {
        const char* what;
        float from, target, reached;
        bool left_first;
    };
    const float two_pi = 2 * MATH_PI;
    // In the third case the plain difference is 0.2 - 2 pi, a long way right, yet the same
    // direction lies only 0.2 to the left. The car has to take that way and end at 0.3, not at the
    // number it was given.
    const Case cases[] = {
        {"to the left", 0.0f, 0.3f, 0.3f, true},
        {"to the right", 0.1f, -0.25f, -0.25f, false},
        {"past pi, to the left", 0.1f, 0.3f - two_pi, 0.3f, true},
        {"past minus pi, to the right", 0.1f, -0.2f + two_pi, -0.2f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Standing_Car();
        car->steering_angle = c.from;
        car->target_steering_angle = c.target;
        car->state = CAR_STEER_TO_TARGET;
        car->Steering_Update(H);
        // The direction is judged after the first step, because the final angle alone would not
        // show which way the wheels set out.
        EXPECT_EQ(car->steering_angle > c.from, c.left_first);
        int steps = 1;
        while ((car->state & CAR_STEER_TO_TARGET) && steps < 10000) {
            car->Steering_Update(H);
            ++steps;
        }
        // The update clears the flag itself on arrival, so a flag still set here means that the
        // loop ran out of steps.
        EXPECT_FALSE(car->state & CAR_STEER_TO_TARGET);
        EXPECT_NEAR(car->steering_angle, c.reached, 1e-5f);
        EXPECT_EQ(car->steer_left + car->steer_right, 0);
    }
}

TEST_F(Steering, the_car_ai_only_brings_the_wheels_back_while_released) {
    CarEntity* car = Standing_Car();
    car->state = CAR_AI_DRIVES;
    car->steering_angle = 0.2f;
    // If this input were obeyed, the angle would grow from 0.2; the expected value is instead one
    // plain return step at the return speed of 3.
    car->steer_left = 1; // not the AI's way of steering: ignored
    const float rate = car->Steering_Speed(0);
    car->Steering_Update(H);
    EXPECT_NEAR(car->steering_angle, 0.2f - H * 3.0f * rate, 1e-6f);
}

} // namespace
