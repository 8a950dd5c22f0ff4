// The flight model: a hovering craft simulated in double precision, the only means by which
// the game camera (camera/camera.h) moves. It has a position, a heading and a pitch, driven by
// control commands (thrust forward or back, strafe left or right, climb or descend, yaw and
// pitch) through smooth control ramps, with automatic behaviours (follow a target point,
// orbit it while facing it, aim the pitch at it, level the pitch, settle at a hover altitude)
// and optional cosmetic motion (tilt from acceleration, bank, a hover wobble).
//
// Coordinates: x, y horizontal, z up (world units, metres); heading is the angle of the
// forward direction (cos h, sin h) in the x-y plane; pitch turns the view up from the
// horizontal. Angles are radians, kept in [-pi, pi] by adding or subtracting 2 pi. Speeds are
// units per second, rates radians per second, times seconds. The outside convention has y up:
// outside (X, Y, Z) = (-y, z, x).
//
// Control ramps: each of the nine controls (forward, backward, strafe left, strafe right, up,
// down, glide, pitch up, pitch down) keeps a ramp in 0..1. While the control is on the ramp
// grows by step / ramp-up time times the control's value (thrust 0..1, flags 1), else it falls
// by step / release time; the controlled speed is 0 at ramp 0, the limit at ramp 1, and
// Ramp_Curve(ramp) x limit between, so a control switched on from rest reaches its full speed
// after exactly its ramp-up time. A ramp that the sum of its steps brings within
// FLIGHT_RAMP_SNAP of 0 or 1 is that end (the rounding of the sum of, say, sixty steps of
// 1/60 s would otherwise hold the speed a hair below its limit for one frame more).
//
// The sideways speed toward a commanded value and the yaw rate toward a wanted rate follow
// the eased approach: a quarter-circle profile, fastest at first and slowing to a zero rate as
// it arrives; a reversal of direction restarts the profile from the current value.
//
// Where the model's arithmetic is single precision (the new y and z of a step, the heading and
// pitch integration) it goes through float on purpose: the rounding is part of the motion.
//
// Main thread only; the lookup tables (Init_Flight_Tables) are process-wide, built once.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <string>

constexpr double FLIGHT_PI = 3.14159265358979323846;
// tan(88 degrees): above it Fast_Atan is exact, below it table-interpolated.
constexpr double FLIGHT_TAN_88 = 28.636253282915604;
// A ramp within this of 0 or 1 after its step is that end.
constexpr double FLIGHT_RAMP_SNAP = 1e-9;
// The time step that Reset configures for.
constexpr double FLIGHT_DEFAULT_STEP = 0.05;

// Builds the ramp curve and arctangent tables; later calls do nothing. The lookups below call
// it themselves, so they are right even before the first flight model is made.
void Init_Flight_Tables();
// x - sin(2 pi x) / (2 pi) for x in 0..1, interpolated linearly between entries 0.01 apart.
double Ramp_Curve(double x);
// atan(x): exact beyond tan 88 degrees, else interpolated from an 851-step table.
double Fast_Atan(double x);
// sqrt(1 - x^2) as cos(asin x); 0 when |x| >= 1.
double Ease_Out(double x);
// The angle brought into [-pi, pi] by adding or subtracting 2 pi (once).
double Flight_Wrap(double angle);

// The three marks of a text gauge: the current one and the two before it (character positions).
struct Gauge_Marks {
    int current = 0, previous = 0, before_previous = 0;
};
// A text gauge of a value between minimum and maximum (the car's status texts use it). The
// marks move on first (the one before the previous takes the previous, the previous takes the
// old current); then f = (value - minimum) / (maximum - minimum) and the current mark =
// floor(|f| x length) within 0..length; two-sided, length is added for f > 0, the mark is
// length for f = 0 and length - mark for f < 0; one-sided, the mark is 0 for f <= 0.
// The text has length x (two-sided + 1) + 1 characters: "-" everywhere, "<" (two-sided) or
// "|" first, ">" last, "|" at position length when two-sided, then "." at the mark before the
// previous one, "o" at the previous mark and "O" at the current mark, each later one written
// over an earlier one. An empty range or a value that is no number counts as f = 0; a length
// below 1 gives an empty text.
std::string Format_Gauge(double value, double minimum, double maximum, int length, bool two_sided,
                         Gauge_Marks& marks);

// Indices of the seven ramp-up times.
enum Flight_Axis : int {
    FLIGHT_FORWARD = 0,
    FLIGHT_BACKWARD,
    FLIGHT_SIDEWAYS,
    FLIGHT_CLIMB,
    FLIGHT_DESCENT,
    FLIGHT_YAW,
    FLIGHT_PITCH,
    FLIGHT_AXIS_COUNT
};

// Indices of the nine control ramps.
enum Flight_Ramp : int {
    RAMP_FORWARD = 0,
    RAMP_BACKWARD,
    RAMP_STRAFE_LEFT,
    RAMP_STRAFE_RIGHT,
    RAMP_UP,
    RAMP_DOWN,
    RAMP_GLIDE,
    RAMP_PITCH_UP,
    RAMP_PITCH_DOWN,
    RAMP_COUNT
};

// One eased approach (sideways speed, yaw rate): the sign of the last (value - goal) and the
// value the profile started from.
struct Eased_Approach {
    int sign = 0;
    double start = 0;

    // value moves toward goal; increment = step / ramp-up time.
    void Step(double& value, double goal, double increment);
};

class FlightModel {
  public:
    // The default parameters, then Reset.
    FlightModel();

    // Derived values of the parameters (release times, turn radius, soft bounds, reciprocals,
    // cosmetic rates), then Set_Time_Step (step).
    void Configure(double step);
    // Per-step increments and cosmetic factors of the step.
    void Set_Time_Step(double step);
    // Clears speeds, rates, ramps, control and automatic flags, tilt and bank, the eased
    // approaches, the target state and x, y; z = hover altitude; then Configure (0.05).
    // Parameters stay.
    void Reset();
    // Carries the model along with its target point's motion (the glide); before Step.
    void Track_Target(double dt);
    // One step of dt seconds (dt > 0).
    void Step(double dt);

    // Control commands.
    void Forward_On() { forward_thrust = 1.0, idle_time = 0; }
    void Forward_Off() { forward_thrust = 0, idle_time = 0; }
    void Backward_On() { backward_thrust = 1.0, idle_time = 0; }
    void Backward_Off() { backward_thrust = 0, idle_time = 0; }
    // Thrust 0..1 (the camera's proportional thrust).
    void Set_Forward_Thrust(double amount) { forward_thrust = amount, idle_time = 0; }
    void Set_Backward_Thrust(double amount) { backward_thrust = amount, idle_time = 0; }
    void Strafe_Left_On() { strafe_left = 1, idle_time = 0; }
    void Strafe_Left_Off() { strafe_left = 0, idle_time = 0; }
    void Strafe_Right_On() { strafe_right = 1, idle_time = 0; }
    void Strafe_Right_Off() { strafe_right = 0, idle_time = 0; }
    void Up_On() { up = 1, idle_time = 0; }
    void Up_Off() { up = 0, idle_time = 0; }
    void Down_On() { down = 1, idle_time = 0; }
    void Down_Off() { down = 0, idle_time = 0; }
    void Yaw_Left_On() { yaw_left = 1, idle_time = 0; }
    // Also clears auto heading and heading steering when no orbit flag is set.
    void Yaw_Left_Off() { Yaw_Off(yaw_left); }
    void Yaw_Right_On() { yaw_right = 1, idle_time = 0; }
    void Yaw_Right_Off() { Yaw_Off(yaw_right); }
    void Pitch_Up_On() { pitch_up = 1, idle_time = 0; }
    void Pitch_Up_Off() { pitch_up = 0, idle_time = 0; }
    void Pitch_Down_On() { pitch_down = 1, idle_time = 0; }
    void Pitch_Down_Off() { pitch_down = 0, idle_time = 0; }
    void Level_Pitch() { auto_level = 1, idle_time = 0; }
    void Hover_On() { hover = 1, idle_time = 0; }
    // When not already on: clears the previous yaw sign, sets the orbit flag, auto heading and
    // auto level.
    void Orbit_Left_On() { Orbit_On(orbit_left); }
    // Clears both strafe flags, the orbit flag and auto level.
    void Orbit_Left_Off() { Orbit_Off(orbit_left); }
    void Orbit_Right_On() { Orbit_On(orbit_right); }
    void Orbit_Right_Off() { Orbit_Off(orbit_right); }
    // Aim pitch = aim on follow; follow on; auto heading on.
    void Follow_On();
    // Clears glide on, follow and aim pitch; without an orbit flag also auto heading, heading
    // steering and both yaw flags.
    void Follow_Off();

    // Position and angles.
    void Set_Position(const Vector3D& p) { x = p.x, y = p.y, z = p.z; }
    Vector3D Position() const { return {float(x), float(y), float(z)}; }
    void Set_Heading(double h) { heading = Flight_Wrap(h); }
    void Set_Pitch(double p) { pitch = Flight_Wrap(p); }
    void Set_Target(const Vector3D& p) { target_x = p.x, target_y = p.y, target_z = p.z; }
    // The outside convention (y up): (X, Y, Z) = (-y, z, x).
    double Outside_X() const { return -y; }
    double Outside_Y() const { return z; }
    double Outside_Z() const { return x; }
    void Set_Outside_X(double v) { y = -v; }
    void Set_Outside_Y(double v) { z = v; }
    void Set_Outside_Z(double v) { x = v; }
    // The view's pitch up (pitch + tilt) and the bank.
    double View_Pitch() const { return pitch + tilt; }
    double Bank() const { return bank; }

    // The controlled speed of a ramp for a limit: 0 at 0, the limit at 1, else the curve.
    static double Ramp_Speed(double ramp, double limit);

    // ---- Parameters (defaults as constructed) ----
    int always_glide = 0;      // Track_Target glides even when ahead of the target
    int level_flight = 1;      // pitch does not tilt the direction of motion
    int no_vertical_glide = 1; // target following ignores the target's vertical motion
    int wrap_box_on = 0;
    double wrap_min[3] = {0, 0, 0}, wrap_max[3] = {1, 1, 1};
    double forward_limit = 0.6, backward_limit = 0.6, sideways_limit = 0.6;
    double climb_limit = 0.01, descent_limit = 0.01;
    double yaw_rate_limit = 0.5, pitch_rate_limit = 0.5;
    // Seconds from 0 to full control, by Flight_Axis.
    double ramp_up[FLIGHT_AXIS_COUNT] = {2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0};
    double release_factor = 0.8; // release time = ramp-up time x factor
    double tilt_gain = 0.1, bank_gain = 0.1, yaw_bank_damping = 0.1, orbit_bank_gain = 0;
    double pitch_min = -0.45, pitch_max = 1.0;
    double wobble_sideways = 0.03, wobble_vertical = 0.01, wobble_tilt = 0.2;
    double wobble_phase1 = 0, wobble_phase2 = 0.4, wobble_period = 2.0;
    double wobble_gain_forward = 5.0, wobble_gain_backward = 5.0, wobble_gain_sideways = 5.0,
           wobble_gain_climb = 5.0, wobble_gain_descent = 5.0;
    int wobble_on = 0;
    int hold_strafe = 0; // with auto level or auto heading on, orbiting leaves the strafe flags
    double x_min = -1000000, x_max = 1000000, y_min = -1000000, y_max = 1000000;
    double z_min = 0.03, z_max = 0.2;
    double hover_altitude = 0.04;
    double target_x = 0, target_y = 0, target_z = 0;
    int aim_on_follow = 0;         // Follow_On also aims the pitch
    int glide_at_target_speed = 1; // glide at the target's speed, else at the forward limit
    double pitch_offset = 0;       // added to the aimed pitch

    // ---- State ----
    double time = 0, idle_time = 0;
    double forward_speed = 0, sideways_speed = 0, vertical_speed = 0;
    double yaw_rate = 0, pitch_rate = 0;
    // Copies of the forward and climb limits that a pilot may change every step.
    double current_forward_limit = 0.6, current_climb_limit = 0.01;
    double forward_thrust = 0, backward_thrust = 0;
    int strafe_left = 0, strafe_right = 0, up = 0, down = 0;
    int yaw_left = 0, yaw_right = 0, pitch_up = 0, pitch_down = 0;
    int orbit_left = 0, orbit_right = 0, follow = 0, glide_on = 0, auto_level = 0;
    int aim_pitch = 0, auto_heading = 0, heading_steering = 0, hover = 0, approach = 0;
    double commanded_sideways = 0; // 0: none (the strafe ramps drive the sideways speed)
    double x = 0, y = 0, z = 0.04;
    double heading = 0, pitch = 0;
    double tilt = 0, bank = 0;
    double ramps[RAMP_COUNT] = {};
    double previous_x = 0, previous_y = 0, previous_z = 0.04;
    double previous_target_x = 0, previous_target_y = 0, previous_target_z = 0;
    double previous_forward = 0, previous_sideways = 0, previous_yaw_rate = 0;
    double previous_tilt = 0, previous_bank = 0;
    int yaw_sign = 0, previous_yaw_sign = 0, pitch_sign = 0, previous_pitch_sign = 0;
    double bearing = 0, previous_bearing = 0, bearing_rate = 0;
    double target_distance = 1.0; // horizontal distance to the target point
    double pitch_to_target = 0;
    double target_speed = 0;
    double target_direction[3] = {0, 0, 0};
    double glide_speed = 0;
    int glide_active = 0; // follow or glide speed non-zero in the last Track_Target
    Eased_Approach sideways_approach, yaw_approach;
    int reset_glide = 0; // the next Track_Target takes the target's speed as 0

    // ---- Derived (Configure, Set_Time_Step) ----
    double release[FLIGHT_AXIS_COUNT] = {};
    double turn_radius = 0, turn_radius_tenth = 0;
    double soft_x_min = 0, soft_x_max = 0, soft_y_min = 0, soft_y_max = 0;
    double inverse_forward_limit = 0, inverse_backward_limit = 0, inverse_sideways_limit = 0;
    double inverse_climb_limit = 0, inverse_descent_limit = 0, inverse_forward_release = 0;
    double max_tilt_rate = 0, max_bank_rate = 0, yaw_bank_factor = 0;
    double wobble_tilt_amplitude = 0, wobble_pulsation = 0, wobble_pulsation2 = 0;
    double increment[FLIGHT_AXIS_COUNT] = {}, decrement[FLIGHT_AXIS_COUNT] = {};
    double tilt_per_speed = 0, bank_per_speed = 0, max_tilt_change = 0, max_bank_change = 0;
    double wobble_sideways_step = 0, wobble_vertical_step = 0;

  private:
    // The ramp rule for one control: on by `value` (0: off) with the axis's increments.
    void Run_Ramp(int ramp, double value, int axis);
    void Yaw_Off(int& flag);
    void Orbit_On(int& flag);
    void Orbit_Off(int& flag);
    void Step_Yaw(double dt);
    void Step_Pitch(double dt);
};
