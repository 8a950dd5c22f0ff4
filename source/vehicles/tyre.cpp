// The tyre model: the rules of tyre.h and PhysicalCarEntity::Tyre_Forces.
#include "vehicles/tyre.h"

#include "physics/dynamic_entity.h"
#include "vehicles/physical_car.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float DEGREE = 0.017453292f;
// Below these the car counts as standing (m/s, rad/s).
constexpr float MOVING_SPEED = 0.1f;
constexpr float SETTLED_SPEED = 0.02f;
} // namespace

// The cap holds for raw fractions up to 0.925; above that the factor falls linearly, so 0.95 gives
// 0.1 and 1 gives 0.
float Tyre_Load_Factor(float raw_fraction) {
    return std::min(2.0f - 2.0f * raw_fraction, 0.15f);
}

float Tyre_Deflect(float deflection, float change) {
    // The clamp yields exactly 1 or -1 at the ends, which the equality tests in Tyre_Saturated and
    // Tyre_Friction_Of rely on.
    return std::clamp(deflection + change, -1.0f, 1.0f);
}

float Tyre_Saturated(float deflection) {
    if (deflection == 1.0f)
        return 0.5f;
    if (deflection == -1.0f)
        return -0.5f;
    return deflection;
}

float Tyre_Drift(bool brakes, float speed, float steering_angle, float steer_limit_degrees) {
    if (!brakes)
        return 0;
    // Reaches 1 at about 19.4 m/s.
    const float s = std::clamp(speed * 0.05142857f, 0.0f, 1.0f);
    const float limit = steer_limit_degrees * DEGREE;
    // Speed enters here a second time, so drift grows with its square until a clamp bites: at 10
    // m/s and half the steering limit, s is 0.514, t is 0.257 and the drift 0.132. A limit of zero
    // or less skips the division and leaves the drift at s.
    const float t =
        limit > 0 ? std::clamp(s * std::fabs(steering_angle) / limit, 0.0f, 1.0f) : 1.0f;
    return s * t;
}

Tyre_Friction Tyre_Friction_Of(const Tyre_Wheel_State& wheel, const Tyre_Car_State& car) {
    Tyre_Friction f;
    f.mu = wheel.coasting;
    // The pedal scales the friction of any wheel, while the handbrake alone gives a front wheel
    // the unscaled value. With frictions 0.1 and 0.9, half pedal gives 0.2 * 1.0 * 0.5 = 0.1.
    if (car.brake_pedal != 0 || (car.brakes && !wheel.rear)) {
        f.mu = 0.2f * (wheel.coasting + wheel.braking);
        if (car.brake_pedal != 0)
            f.mu *= car.brake_pedal;
    }
    const bool held = car.brake_hold_time > 1.0f;
    // Overrides the pedal's value above. The handbrake locks just the rear wheels; a brake held
    // for more than one second locks front and rear alike.
    if ((car.brakes && wheel.rear) || held) {
        f.mu = std::max(wheel.coasting, wheel.braking);
        f.locked = true;
    }
    f.lateral_k = wheel.lateral_deflection;
    // A locked rear wheel gives no sideways spring force unless the car spins, which lets the tail
    // slide out.
    if (wheel.rear && (car.brakes || held)) {
        f.lateral_k = car.spin ? f.lateral_k * car.sliding_grip : 0;
        f.mu = std::max(wheel.coasting, wheel.braking);
    } else if (car.spin) {
        f.lateral_k *= car.sliding_grip;
        f.mu = std::max(wheel.coasting, wheel.braking);
    }
    // Compares the value after the scaling above, so a deflection already reduced by sliding_grip
    // is not normally replaced a second time.
    if (!wheel.steered && (f.lateral_k == 1.0f || f.lateral_k == -1.0f))
        f.lateral_k = f.lateral_k > 0 ? car.sliding_grip : -car.sliding_grip;
    return f;
}

void PhysicalCarEntity::Tyre_Forces(float h, Vector3D p, Matrix3D M, Vector3D v, Vector3D w,
                                    Vector3D& force_out, Vector3D& torque_out, bool spin,
                                    bool drive) {
    // A reference, so the hold flag changed below lands on the body itself.
    uint32_t& flags = Physics_Flags();
    const bool brakes = Brakes_Engaged();
    const float drift =
        Tyre_Drift(brakes, v.Length(), steering_angle, chassis.top_speed_steer_limit);
    // Adds up the speeds of the ground under the wheels, so a car standing on a moving surface
    // still counts as moving.
    float ground_speed = 0;
    for (const CarWheel& wheel : wheels)
        if (wheel.present)
            ground_speed += wheel.ground_velocity.Length();
    const bool moving = v.Length() >= MOVING_SPEED || w.z >= MOVING_SPEED || accelerator != 0 ||
                        reverse_pedal != 0 || ground_speed >= MOVING_SPEED;
    const Tyre_Car_State car{brake_pedal, brakes, brake_hold_time, spin, chassis.sliding_grip};
    Vector3D force_sum, torque_sum;
    CarWheel* waiting[3] = {nullptr, nullptr, nullptr}; // by axle pair value
    float previous_long[CAR_WHEEL_COUNT], previous_lat[CAR_WHEEL_COUNT];

    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& wheel = wheels[i];
        if (!wheel.present)
            continue;
        if (!moving) {
            // The wheel that finds a gear engaged only shifts to neutral; the wheels after it in
            // the same pass see neutral and go on to the resting step.
            if (gear != CAR_GEAR_NEUTRAL) {
                gear = CAR_GEAR_NEUTRAL;
                continue;
            }
            if (flags & PHYSICS_SUPPORTED) {
                wheel.longitudinal_deflection = wheel.lateral_deflection = 0;
                v.x = v.y = w.z = 0;
                // v and w are copies, so the body's own velocities have to be cleared as well.
                Velocity().x = Velocity().y = Angular_Velocity().z = 0;
                const Vector3D& body_w = Angular_Velocity();
                if (Velocity().z < SETTLED_SPEED && body_w.x < SETTLED_SPEED &&
                    body_w.y < SETTLED_SPEED)
                    flags |= PHYSICS_HOLD;
                else
                    flags &= ~PHYSICS_HOLD;
            }
            continue;
        }
        Vector3D F = wheel.forward;
        F.Rotate(M);
        const Vector3D lateral = wheel.forward.Cross(wheel.suspension).Normalized();
        // The lateral axis has length 0.4, not 1. It scales the sideways travel here and the
        // sideways force again in the second loop, so both loops must build it alike.
        Vector3D G = lateral * -0.4f;
        G.Rotate(M);
        Vector3D attach = wheel.attach_point;
        attach.Rotate(M);
        // Travel of the attach point since the last sub-step, less the ground's own motion, in
        // world axes.
        const Vector3D D = attach + p - wheel.last_attach_point - wheel.ground_velocity * h;

        // Kept before the update and before axle sharing, because the damping terms below need the
        // change over this sub-step.
        previous_long[i] = wheel.longitudinal_deflection;
        previous_lat[i] = wheel.lateral_deflection;
        wheel.longitudinal_deflection =
            drive ? 0
                  : Tyre_Deflect(wheel.longitudinal_deflection, F.Dot(D) * TYRE_DEFLECTION_RATE);
        wheel.lateral_deflection =
            (flags & PHYSICS_SKIP_FORCES)
                ? 0
                : Tyre_Deflect(wheel.lateral_deflection, G.Dot(D) * TYRE_DEFLECTION_RATE);
        if (wheel.axle_pair < 3) {
            // The first wheel of a pair waits for its partner, then both take the mean: 0.6 and
            // 0.2 become 0.4 each. A wheel without a partner keeps its own deflection.
            if (CarWheel* first = waiting[wheel.axle_pair]) {
                const float l =
                    (first->longitudinal_deflection + wheel.longitudinal_deflection) * 0.5f;
                const float t = (first->lateral_deflection + wheel.lateral_deflection) * 0.5f;
                first->longitudinal_deflection = wheel.longitudinal_deflection = l;
                first->lateral_deflection = wheel.lateral_deflection = t;
                waiting[wheel.axle_pair] = nullptr;
            } else {
                waiting[wheel.axle_pair] = &wheel;
            }
        }
    }
    // The previous deflections were never filled in for a standing car, so the force loop must not
    // run.
    if (!moving)
        return;

    // The forces, from the shared deflections.
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& wheel = wheels[i];
        if (!wheel.present)
            continue;
        const bool steered = wheel.axle_pair == 1;
        const Tyre_Friction friction =
            Tyre_Friction_Of({wheel.coasting_friction, wheel.braking_friction,
                              wheel.lateral_deflection, wheel.rear != 0, steered},
                             car);
        float longitudinal = wheel.longitudinal_deflection;
        if (friction.locked) {
            wheel.angular_speed = 0;
            // Runs before the saturation rule: a full deflection of 1 becomes 0.5 here and is then
            // not halved again.
            if (std::fabs(longitudinal) >= 0.1f)
                longitudinal *= 0.5f;
        }
        longitudinal = Tyre_Saturated(longitudinal);
        const float N = Tyre_Load_Factor(wheel.raw_fraction) * wheel.spring * 2.5f;
        // The bound on damping grows as the sub-step shrinks: h = 0.01 gives a quarter of the
        // spring value. h must be above zero here and in the divisions below.
        const float limit = 0.01f / (h * 0.4f * 10.0f) * wheel.spring;
        // Previous minus current makes the damping oppose the change. std::clamp needs its lower
        // bound not above the upper, so mu must not be negative.
        const float long_damping = std::clamp(
            (previous_long[i] - wheel.longitudinal_deflection) * wheel.longitudinal_damping / h * N,
            -limit * friction.mu * 20.0f, limit * friction.mu * 20.0f);
        // Drift weakens only the longitudinal force, down to nothing at 1.
        float long_force = (long_damping - friction.mu * N * longitudinal) * (1.0f - drift);
        const float lat_damping =
            std::clamp((previous_lat[i] - wheel.lateral_deflection) * wheel.lateral_damping / h * N,
                       -limit * friction.mu * 1.5f, limit * friction.mu * 1.5f);
        float lat_force = lat_damping - friction.lateral_k * friction.mu * N;
        long_force *= surface_friction;
        lat_force *= surface_friction;
        Vector3D F = wheel.forward;
        F.Rotate(M);
        const Vector3D lateral = wheel.forward.Cross(wheel.suspension).Normalized();
        Vector3D G = lateral * -0.4f;
        G.Rotate(M);
        const Vector3D f = F * long_force + G * lat_force;
        force_sum += f;
        Vector3D arm = wheel.attach_point;
        arm.Rotate(M);
        torque_sum += arm.Cross(f);
    }
    force_out += force_sum;
    Vector3D turn = torque_sum;
    // Drift strengthens the yaw torque, up to four times at 1; as drift stays within 0..1, the
    // divisor never falls below 0.25.
    turn.z /= 1.0f - 0.75f * drift;
    torque_out += turn;

    // Where the body will be at the end of the sub-step: the next displacement starts there.
    const Vector3D impulse = force_sum * h, angular = torque_sum * h;
    // Works on the local v and w, which the predicted rotation and position below then read, so it
    // has to come first.
    ApplyImpulse(impulse, &angular, &v, &w);
    Matrix3D predicted;
    Matrix3D::Multiply(predicted, M, Matrix3D::From_Euler(h * w.x, h * w.y, h * w.z));
    p += v * h;
    for (CarWheel& wheel : wheels) {
        if (!wheel.present)
            continue;
        // Stored rotated and in world position, the form the displacement in the first loop
        // subtracts.
        wheel.last_attach_point = wheel.attach_point;
        wheel.last_attach_point.Rotate(predicted);
        wheel.last_attach_point += p;
    }
}
