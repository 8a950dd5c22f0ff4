// The tyre model of the physical car (PhysicalCarEntity::Tyre_Forces, tyre.cpp). Each wheel
// carries a longitudinal and a lateral deflection in -1..1 that follow how far its contact
// moved over the ground; spring and damping terms on them, scaled by the wheel's load and by
// the friction of its state (rolling, braking, locked, sliding), give the tyre forces. Wheels
// of one axle share their deflections. A car that stands still is brought to rest here.
//
// The pieces below are the model's rules, each a plain function of its inputs.
#pragma once

#include <cstdint>

// Deflection per metre of contact travel.
constexpr float TYRE_DEFLECTION_RATE = 6.2499995f;

// The tyre's load factor from the wheel's raw contact fraction: min(2 - 2 raw, 0.15).
float Tyre_Load_Factor(float raw_fraction);
// A deflection after adding a change, kept in -1..1.
float Tyre_Deflect(float deflection, float change);
// A saturated deflection (exactly 1 or -1) counts half: the tyre slides.
float Tyre_Saturated(float deflection);
// The drift of a braked, steered car: 0 unless the brakes are engaged; else s x t with
// s = speed x 0.05142857 and t = s x |steering| / (limit in degrees in radians), each kept in
// 0..1.
float Tyre_Drift(bool brakes, float speed, float steering_angle, float steer_limit_degrees);

// The friction state of one wheel.
struct Tyre_Friction {
    float mu = 0;        // friction factor of the longitudinal and lateral forces
    bool locked = false; // the wheel stopped turning (its longitudinal deflection halves)
    float lateral_k = 0; // lateral spring factor (the lateral deflection, scaled)
};
struct Tyre_Wheel_State {
    float coasting = 0, braking = 0; // the wheel's frictions
    float lateral_deflection = 0;
    bool rear = false, steered = false;
};
struct Tyre_Car_State {
    float brake_pedal = 0; // 0..1
    bool brakes = false;   // Brakes_Engaged (the handbrake)
    float brake_hold_time = 0;
    bool spin = false; // a driven wheel spins
    float sliding_grip = 0.5f;
};
Tyre_Friction Tyre_Friction_Of(const Tyre_Wheel_State& wheel, const Tyre_Car_State& car);
