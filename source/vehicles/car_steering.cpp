// The car's steering: the largest angle and the rate of turning, both shrinking with speed
// from the car body descriptor's tables, and the sub-step that moves the steering angle by
// the driver's inputs, toward a target angle, or back to straight.
//
// Descriptor values: low-speed and top-speed limits (degrees), the return speed g, five
// breakpoints of the relative angle with a steering rate at standstill and at top speed for
// each, and the rate divisor.
#include "vehicles/car_entity.h"

#include "model/body_desc.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEGREES = 0.017453292f;
constexpr int BREAKPOINTS = 5;
constexpr float DEFAULT_RATE_DIVISOR = 1.6f;

const CCarBodyDesc& Desc(const CarEntity& car) {
    return static_cast<const CCarBodyDesc&>(*car.Model()->Body_Desc());
}

// An angle difference wrapped into -pi..pi.
float Wrapped(float a) {
    a = std::remainder(a, 2.0f * MATH_PI);
    return a;
}

} // namespace

float CarEntity::Steering_Return_Speed() const {
    return Desc(*this).value_3;
}

float CarEntity::Max_Steering_Angle() const {
    const CCarBodyDesc& d = Desc(*this);
    const float a = d.values_a[1] * DEGREES, b = d.values_a[2] * DEGREES;
    return a + (b - a) * std::fabs(forward_speed) / top_speed;
}

float CarEntity::Steering_Speed(float s) const {
    const CCarBodyDesc& d = Desc(*this);
    const float* breakpoint = d.tables[0];
    const float* standstill = d.tables[1];
    const float* at_top = d.tables[2];
    const float A = Max_Steering_Angle();
    const float r = A > 0 ? std::fabs(steering_angle) / A : 0;
    // Past the last breakpoint the rate is the last standstill rate itself, unscaled.
    if (r > breakpoint[BREAKPOINTS - 1])
        return standstill[BREAKPOINTS - 1];
    int c = 0;
    while (c < BREAKPOINTS - 2 && r > breakpoint[c + 1])
        ++c;
    const float t = std::clamp(s / top_speed, 0.0f, 1.0f);
    const auto rate = [&](int i) { return standstill[i] + t * (at_top[i] - standstill[i]); };
    const float span = breakpoint[c + 1] - breakpoint[c];
    const float along = span != 0 ? (r - breakpoint[c]) / span : 0;
    // A model's divisor that is not positive counts as the default.
    const float divisor = d.values_a[0] > 0 ? d.values_a[0] : DEFAULT_RATE_DIVISOR;
    return A / divisor * (rate(c) + along * (rate(c + 1) - rate(c)));
}

void CarEntity::Steering_Update(float h) {
    const float g = Steering_Return_Speed();
    const float speed = std::fabs(forward_speed);
    if (AI_Drives()) {
        if (ai && ai->Steering_Released()) {
            const float step = h * g * Steering_Speed(speed);
            steering_angle = steering_angle > 0 ? std::max(steering_angle - step, 0.0f)
                                                : std::min(steering_angle + step, 0.0f);
        }
        return;
    }
    const bool to_target = state & CAR_STEER_TO_TARGET;
    bool side = false;
    if (to_target) {
        side = Wrapped(steering_angle - target_steering_angle) > 0;
        steer_right = side ? 1.0f : 0.0f;
        steer_left = side ? 0.0f : 1.0f;
    }
    float c = std::max(steer_left - steer_right, 0.0f);
    float d = std::max(steer_right - steer_left, 0.0f);
    if (steering_angle > 0) {
        if (d > 0)
            d *= g + 1;
        else if (c == 0)
            d = g;
    } else if (steering_angle < 0) {
        if (c > 0)
            c *= g + 1;
        else if (d == 0)
            c = g;
    }
    float o = h * Steering_Speed(speed) * (c - d);
    if (state & CAR_FAST_TURN)
        o *= 3;
    const float next = steering_angle + o;
    if ((steering_angle > 0 && next < 0) || (steering_angle < 0 && next > 0))
        steering_angle = 0;
    else
        steering_angle = next;
    if (to_target) {
        const float left = Wrapped(steering_angle - target_steering_angle);
        if ((left > 0) != side) {
            // The target itself, taken on the turn of the angle (a target given past pi
            // counts as the same direction).
            steering_angle -= left;
            state &= ~CAR_STEER_TO_TARGET;
            steer_left = steer_right = 0;
        }
    }
    const float limit = Max_Steering_Angle();
    steering_angle = std::clamp(steering_angle, -limit, limit);
}
