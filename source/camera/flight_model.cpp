// The flight model: see flight_model.h.
#include "camera/flight_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Both tables hold spare entries past the end of their range because the lookups read entry i and
// i + 1. At the upper end the ramp lookup uses i = 100 and reads entry 101, and the arctangent
// lookup uses i = 850 and reads entry 851. Shrinking a count means changing the index cap in its
// lookup.
constexpr int RAMP_CURVE_ENTRIES = 102;
constexpr int ATAN_STEPS = 850;
constexpr int ATAN_ENTRIES = 852;
// Soft bounds and approach: braking covers twice the remaining distance per release time.
constexpr double COSMETIC_LIMIT = FLIGHT_PI / 4;
// Largest heading error, 22.5 degrees, at which an automatically steered orbit starts to strafe.
constexpr double ORBIT_FACING = FLIGHT_PI / 8;
constexpr double APPROACH_END_SPEED = 1e-10;
constexpr double DEGENERATE_DX = 1e-6;
// The yaw steering's stopping angle: the angle a rate turns through while the eased approach
// brings it to rest over the ramp-up time, per unit rate and second (1 - 2 / pi).
constexpr double YAW_STOP_FACTOR = 0.36338025;

bool tables_built = false;
double ramp_curve[RAMP_CURVE_ENTRIES];
double arctangent[ATAN_ENTRIES];

int Sign(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Clamped to +-limit and to at most max_change away from previous.
double Limit_Cosmetic(double value, double previous, double max_change) {
    value = Clamp(value, -COSMETIC_LIMIT, COSMETIC_LIMIT);
    return Clamp(value, previous - max_change, previous + max_change);
}

} // namespace

void Init_Flight_Tables() {
    if (tables_built)
        return;
    for (int i = 0; i < RAMP_CURVE_ENTRIES; ++i) {
        const double x = 0.01 * i;
        // The curve starts and ends with slope zero and is steepest, slope 2, in the middle. Its
        // mean over 0 to 1 is one half, which the braking distances in Configure and Step rely on.
        ramp_curve[i] = x - std::sin(2 * FLIGHT_PI * x) / (2 * FLIGHT_PI);
    }
    for (int i = 0; i < ATAN_ENTRIES; ++i)
        arctangent[i] = std::atan(i * FLIGHT_TAN_88 / ATAN_STEPS);
    tables_built = true;
}

double Ramp_Curve(double x) {
    Init_Flight_Tables();
    x = Clamp(x, 0.0, 1.0);
    const double scaled = 100 * x;
    // The cap holds x = 1 at entry 100 with f = 0, so the read of i + 1 stays inside the table.
    const int i = std::min(int(std::floor(scaled)), RAMP_CURVE_ENTRIES - 2);
    const double f = scaled - i;
    return ramp_curve[i] + (ramp_curve[i + 1] - ramp_curve[i]) * f;
}

double Fast_Atan(double x) {
    // Arguments steeper than 88 degrees lie outside the table and take the library call. NaN needs
    // its own test because it compares false with the limit and would otherwise reach the
    // conversion to int.
    if (std::fabs(x) > FLIGHT_TAN_88 || std::isnan(x))
        return std::atan2(x, 1.0);
    Init_Flight_Tables();
    const double scaled = std::fabs(x) / FLIGHT_TAN_88 * ATAN_STEPS;
    const int i = std::min(int(std::floor(scaled)), ATAN_ENTRIES - 2);
    const double f = scaled - i;
    const double a = arctangent[i] + (arctangent[i + 1] - arctangent[i]) * f;
    return x < 0 ? -a : a;
}

double Ease_Out(double x) {
    // Written as a negated comparison so that NaN also gives 0, as does any progress at or past
    // the goal. For the rest the result equals sqrt(1 - x * x).
    if (!(std::fabs(x) < 1.0))
        return 0.0;
    return std::cos(std::asin(x));
}

// Takes off or adds one turn at most, so the input must lie within three half turns of zero. The
// difference of two wrapped angles always does: 3.5 becomes about -2.783. Exactly plus or minus pi
// is left as it is.
double Flight_Wrap(double angle) {
    if (angle > FLIGHT_PI)
        return angle - 2 * FLIGHT_PI;
    if (angle < -FLIGHT_PI)
        return angle + 2 * FLIGHT_PI;
    return angle;
}

std::string Format_Gauge(double value, double minimum, double maximum, int length, bool two_sided,
                         Gauge_Marks& marks) {
    // The history moves on before the length test, so a call with no room for a gauge still shifts
    // the marks while the current one keeps its value.
    marks.before_previous = marks.previous;
    marks.previous = marks.current;
    if (length < 1)
        return std::string();
    // An empty range makes this quotient infinite or NaN, which the next test turns into 0. In a
    // two-sided gauge the centre stands for minimum, not for the middle of the range, and values
    // below minimum go to the left half.
    double f = (value - minimum) / (maximum - minimum);
    if (!std::isfinite(f))
        f = 0;
    // Limiting to length while still a double keeps huge values out of the int conversion.
    // One-sided with value 5, range 0 to 10 and length 10, the mark is 5 and the text is
    // "|----O---->".
    int mark = int(std::min(std::floor(std::fabs(f) * length), double(length)));
    if (two_sided)
        mark = f > 0 ? mark + length : (f == 0 ? length : length - mark);
    else if (f <= 0)
        mark = 0;
    marks.current = mark;
    const int size = length * (two_sided ? 2 : 1) + 1;
    std::string text(size_t(size), '-');
    text.front() = two_sided ? '<' : '|';
    text.back() = '>';
    if (two_sided)
        text[size_t(length)] = '|';
    // Old marks can come from a call with another length or sidedness, so each position is checked
    // against the present text.
    const auto put = [&](int at, char c) {
        if (at >= 0 && at < size)
            text[size_t(at)] = c;
    };
    // Drawn oldest first, so that where marks coincide the newest one stays visible. A mark may
    // also replace an end or centre character.
    put(marks.before_previous, '.');
    put(marks.previous, 'o');
    put(marks.current, 'O');
    return text;
}

// Moves value along a quarter sine from start to goal. Progress p grows by sqrt(1 - p * p) *
// increment * pi / 2, so the whole way takes about 1 / increment steps. From 0 to 1 with increment
// 0.1 the values run 0.157, 0.312 and so on, slowing near the goal.
void Eased_Approach::Step(double& value, double goal, double increment) {
    // A new start is taken only when value changes sides of the goal. A goal that shifts on the
    // same side keeps the old start, so the easing goes on instead of beginning again at full
    // pace.
    const int s = Sign(value - goal);
    if (s != sign)
        start = value;
    sign = s;
    // With start and goal equal there is no distance to measure progress against, so value is put
    // on the goal and the division below is skipped.
    if (goal == start) {
        value = start;
        return;
    }
    value +=
        (goal - start) * Ease_Out((value - start) / (goal - start)) * increment * (FLIGHT_PI / 2);
}

FlightModel::FlightModel() {
    Init_Flight_Tables();
    Reset();
}

// Turns a linear ramp into a smooth speed: ramp 0.25 gives about 9 percent of the limit, 0.5 gives
// half and 0.75 about 91 percent.
double FlightModel::Ramp_Speed(double ramp, double limit) {
    if (ramp <= 0)
        return 0;
    if (ramp >= 1)
        return limit;
    return Ramp_Curve(ramp) * limit;
}

// The size of value sets how fast the ramp rises, not where it ends: 0.5 takes twice the ramp-up
// time but still reaches 1. With value zero the ramp falls over the release time, except the glide
// ramp, which falls at its ramp-up rate.
void FlightModel::Run_Ramp(int ramp, double value, int axis) {
    double& r = ramps[ramp];
    if (value != 0)
        r += increment[axis] * value;
    else
        r -= ramp == RAMP_GLIDE ? increment[axis] : decrement[axis];
    r = Clamp(r, 0.0, 1.0);
    if (r < FLIGHT_RAMP_SNAP)
        r = 0;
    else if (r > 1 - FLIGHT_RAMP_SNAP)
        r = 1;
}

// Derives everything that depends on the tuning values. Step refreshes only the part that depends
// on the time step, so a changed limit, ramp time or gain takes full effect after another call
// here. The limits and ramp times are divisors and must not be zero.
void FlightModel::Configure(double step) {
    for (int i = 0; i < FLIGHT_AXIS_COUNT; ++i)
        release[i] = ramp_up[i] * release_factor;
    // Circling at this radius with full sideways speed needs a yaw rate of speed / radius, which
    // is the yaw limit / 1.2. That leaves about a sixth of the yaw rate for corrections.
    turn_radius = sideways_limit * 1.2 / yaw_rate_limit;
    turn_radius_tenth = turn_radius / 10;
    // Distance covered while full forward speed ramps down, since the ramp curve averages one
    // half: a limit of 10 with a release of 2 seconds gives 10 units. The soft bounds lie that far
    // inside the hard ones.
    const double margin = release[FLIGHT_FORWARD] * forward_limit * 0.5;
    soft_x_max = x_max - margin, soft_x_min = x_min + margin;
    soft_y_max = y_max - margin, soft_y_min = y_min + margin;
    inverse_forward_limit = 1 / forward_limit, inverse_backward_limit = 1 / backward_limit;
    inverse_sideways_limit = 1 / sideways_limit;
    inverse_climb_limit = 1 / climb_limit, inverse_descent_limit = 1 / descent_limit;
    inverse_forward_release = 1 / release[FLIGHT_FORWARD];
    max_tilt_rate = tilt_gain * 8 / (release[FLIGHT_FORWARD] + release[FLIGHT_BACKWARD]);
    max_bank_rate =
        bank_gain / release[FLIGHT_SIDEWAYS] + 2 * yaw_bank_damping / release[FLIGHT_YAW];
    yaw_bank_factor = yaw_bank_damping / yaw_rate_limit;
    wobble_tilt_amplitude = Fast_Atan(wobble_vertical / wobble_sideways) * wobble_tilt;
    wobble_pulsation = 2 * FLIGHT_PI / wobble_period;
    wobble_pulsation2 = 2 * wobble_pulsation;
    // Must come last, because it uses the release times and the tilt and bank rates computed
    // above.
    Set_Time_Step(step);
}

// The step must be above zero: several factors are divided by it.
void FlightModel::Set_Time_Step(double step) {
    for (int i = 0; i < FLIGHT_AXIS_COUNT; ++i) {
        increment[i] = step / ramp_up[i];
        decrement[i] = step / release[i];
    }
    // Step multiplies this by a speed change per step. Dividing by the step turns that change into
    // an acceleration, so the angle does not depend on the frame rate.
    tilt_per_speed = ((ramp_up[FLIGHT_FORWARD] + ramp_up[FLIGHT_BACKWARD]) / 2 * tilt_gain / 2) /
                     ((forward_limit + backward_limit) / 2) / step;
    bank_per_speed = (bank_gain * ramp_up[FLIGHT_SIDEWAYS] / 2 / sideways_limit) / step;
    max_tilt_change = step * max_tilt_rate;
    max_bank_change = step * max_bank_rate;
    // Step multiplies this by the change of a sine over one step, which gives a speed. Once
    // integrated, the sideways offset swings by wobble_sideways whatever the step length.
    wobble_sideways_step = wobble_sideways / step;
    wobble_vertical_step = wobble_vertical / step;
}

// Clears speeds, ramps, commands and position, and places the model at the hover altitude.
// Heading, pitch, time and the target position keep their values.
void FlightModel::Reset() {
    forward_speed = sideways_speed = vertical_speed = 0;
    yaw_rate = pitch_rate = 0;
    std::fill(std::begin(ramps), std::end(ramps), 0.0);
    forward_thrust = backward_thrust = 0;
    strafe_left = strafe_right = up = down = 0;
    yaw_left = yaw_right = pitch_up = pitch_down = 0;
    orbit_left = orbit_right = follow = glide_on = auto_level = 0;
    aim_pitch = auto_heading = heading_steering = hover = approach = 0;
    commanded_sideways = 0;
    tilt = bank = previous_tilt = previous_bank = 0;
    sideways_approach = Eased_Approach();
    yaw_approach = Eased_Approach();
    yaw_sign = previous_yaw_sign = pitch_sign = previous_pitch_sign = 0;
    target_speed = glide_speed = 0;
    target_direction[0] = target_direction[1] = target_direction[2] = 0;
    glide_active = reset_glide = 0;
    previous_forward = previous_sideways = previous_yaw_rate = 0;
    bearing = previous_bearing = bearing_rate = pitch_to_target = 0;
    x = y = 0;
    z = previous_z = hover_altitude;
    previous_x = previous_y = 0;
    target_distance = 1.0;
    current_forward_limit = forward_limit;
    current_climb_limit = climb_limit;
    Configure(FLIGHT_DEFAULT_STEP);
}

// Automatic heading ends with a manual turn unless an orbit is running, which needs it to keep
// facing the target.
void FlightModel::Yaw_Off(int& flag) {
    flag = 0, idle_time = 0;
    if (!orbit_left && !orbit_right)
        auto_heading = heading_steering = 0;
}

void FlightModel::Orbit_On(int& flag) {
    idle_time = 0;
    if (flag)
        return;
    // Zero differs from the sign of any real heading error, so if Step_Yaw reaches its braking
    // case in the next step it restarts the eased yaw approach from the current rate.
    previous_yaw_sign = 0;
    flag = auto_heading = auto_level = 1;
}

// Leaves approach and auto_heading alone: a running approach keeps facing the target until the
// sideways speed has died away, and Step then clears both.
void FlightModel::Orbit_Off(int& flag) {
    idle_time = 0;
    strafe_left = strafe_right = flag = auto_level = 0;
}

void FlightModel::Follow_On() {
    idle_time = 0;
    aim_pitch = aim_on_follow;
    follow = auto_heading = 1;
}

// The yaw flags are cleared too, because heading steering sets them itself and the model would
// otherwise go on turning. The glide is not cut off but runs down its ramp in Track_Target.
void FlightModel::Follow_Off() {
    idle_time = 0;
    glide_on = follow = aim_pitch = 0;
    if (!orbit_left && !orbit_right)
        auto_heading = heading_steering = yaw_left = yaw_right = 0;
}

// Carries the model along with a moving target. The motion is measured from the target position
// stored by the last Step, so this has to run after the target moves and before the next Step
// overwrites that position.
void FlightModel::Track_Target(double dt) {
    glide_active = follow || glide_speed != 0;
    double motion[3] = {target_x - previous_target_x, target_y - previous_target_y,
                        target_z - previous_target_z};
    if (glide_active) {
        const double length =
            std::sqrt(motion[0] * motion[0] + motion[1] * motion[1] + motion[2] * motion[2]);
        // The direction is updated only when the target moved, so a glide that is running down
        // continues along the last known one.
        target_speed = dt > 0 ? length / dt : 0;
        if (length > 0)
            for (int i = 0; i < 3; ++i)
                target_direction[i] = motion[i] / length;
    } else {
        target_speed = 0;
    }
    // Acts once: it discards the speed measured in this call, so that a target jump of 100 units
    // in 0.1 seconds does not count as a speed of 1000.
    if (reset_glide) {
        target_speed = 0;
        reset_glide = 0;
    }
    if (follow) {
        // The product is negative while the target moves away from the model, and only then does
        // following glide. With the model at 0 and the target going from 10 to 11, away is -11 and
        // motion 1, so the glide is on.
        const double away[3] = {x - target_x, y - target_y, z - target_z};
        const double distance =
            std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
        const double along = away[0] * motion[0] + away[1] * motion[1] + away[2] * motion[2];
        glide_on = distance > 0 && along / distance < 0;
    }
    if (always_glide)
        glide_on = 1;
    Run_Ramp(RAMP_GLIDE, glide_on, FLIGHT_FORWARD);
    glide_speed =
        Ramp_Speed(ramps[RAMP_GLIDE], glide_at_target_speed ? target_speed : current_forward_limit);
    if (no_vertical_glide)
        target_direction[2] = 0;
    x += dt * target_direction[0] * glide_speed;
    y += dt * target_direction[1] * glide_speed;
    z += dt * target_direction[2] * glide_speed;
}

void FlightModel::Step(double dt) {
    // 1. Time.
    Set_Time_Step(dt);
    previous_x = x, previous_y = y, previous_z = z;
    time += dt;
    idle_time += dt;

    // 3. Limits blended by the pitch (forward and climb are the current limits).
    const double p = pitch;
    // Speeds act along the pitched axes, so each limit mixes in the one its axis leans towards.
    // Pitched up 30 degrees with forward limit 10 and climb limit 4, forward becomes 0.5 * 4 +
    // 0.866 * 10 = 10.66. Below zero sp is negative, hence the minus signs.
    const double sp = std::sin(p), cp = std::cos(p);
    double forward = current_forward_limit, backward = backward_limit;
    double climb = current_climb_limit, descent = descent_limit;
    if (p > 0) {
        forward = sp * current_climb_limit + cp * current_forward_limit;
        backward = sp * descent_limit + cp * backward_limit;
        climb = cp * current_climb_limit + sp * backward_limit;
        descent = sp * current_forward_limit + cp * descent_limit;
    } else if (p < 0) {
        forward = cp * current_forward_limit - sp * descent_limit;
        backward = cp * backward_limit - sp * current_climb_limit;
        climb = cp * current_climb_limit - sp * current_forward_limit;
        descent = cp * descent_limit - sp * backward_limit;
    }

    // 4. Forward speed.
    Run_Ramp(RAMP_FORWARD, forward_thrust, FLIGHT_FORWARD);
    Run_Ramp(RAMP_BACKWARD, backward_thrust, FLIGHT_BACKWARD);
    forward_speed =
        Ramp_Speed(ramps[RAMP_FORWARD], forward) - Ramp_Speed(ramps[RAMP_BACKWARD], backward);

    // 5. Target geometry.
    const double dx = target_x - x, dy = target_y - y;
    target_distance = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(dx) < DEGENERATE_DX)
        bearing = dy > 0 ? FLIGHT_PI / 2 : (dy < 0 ? -FLIGHT_PI / 2 : 0);
    else {
        // atan covers only the right half plane, so targets with negative dx get half a turn
        // added: dx = -1, dy = -1 gives 0.785 + 3.142 = 3.927, wrapped to -2.356.
        bearing = std::atan(dy / dx);
        if (dx < 0)
            bearing = Flight_Wrap(bearing + FLIGHT_PI);
    }
    // Wrapping the difference keeps the rate small when the bearing passes the half-turn seam:
    // from 3.1 to -3.1 is a change of 0.083, not -6.2.
    bearing_rate = Flight_Wrap(bearing - previous_bearing) / dt;
    previous_bearing = bearing;
    const double heading_error = Flight_Wrap(heading - bearing);
    if (aim_pitch && target_distance > 0)
        pitch_to_target = Flight_Wrap(Fast_Atan((target_z - z) / target_distance));

    // 6. Orbit.
    if (orbit_left || orbit_right) {
        // Approach braking joins the orbit only once levelling has ended. With hold_strafe set,
        // the strafe flags also stay untouched while levelling or automatic heading lasts.
        if (!auto_level)
            approach = 1;
        const bool held = hold_strafe && (auto_level || auto_heading);
        if (!held) {
            if (!auto_heading || std::fabs(heading_error) < ORBIT_FACING) {
                if (orbit_left)
                    strafe_left = 1, strafe_right = 0;
                else
                    strafe_right = 1, strafe_left = 0;
            } else {
                strafe_left = strafe_right = 0;
            }
        }
    }

    // 7. Approach: braking toward the target and the narrower turn inside the turn radius.
    tilt = 0;
    double side_limit = sideways_limit;
    if (approach) {
        // The highest speed from which the release ramp can still stop a tenth of the turn radius
        // short of the target: with 5 units left and a release of 2 seconds it is 5.
        const double cap = 2 * (target_distance - turn_radius_tenth) * inverse_forward_release;
        if (forward_speed > 0 && forward_speed > cap)
            forward_speed = cap;
        // Inside the turn radius the sideways limit shrinks with the distance, so the yaw rate
        // needed to keep facing the target no longer rises. The shape factor for the tilt peaks at
        // 1 on the radius and falls off on both sides.
        const bool inside = target_distance < turn_radius;
        if (inside)
            side_limit = target_distance * sideways_limit / turn_radius;
        const double shape = inside ? target_distance / turn_radius
                                    : (target_distance > 0 ? turn_radius / target_distance : 0);
        tilt = -(std::fabs(sideways_speed) / side_limit * orbit_bank_gain * shape);
    }

    // 8. Sideways speed.
    Run_Ramp(RAMP_STRAFE_LEFT, strafe_left, FLIGHT_SIDEWAYS);
    Run_Ramp(RAMP_STRAFE_RIGHT, strafe_right, FLIGHT_SIDEWAYS);
    // A commanded speed is approached directly and bypasses the strafe ramps, which still run so
    // that they are current when the command returns to zero.
    if (commanded_sideways == 0)
        sideways_speed = Ramp_Speed(ramps[RAMP_STRAFE_LEFT], side_limit) -
                         Ramp_Speed(ramps[RAMP_STRAFE_RIGHT], side_limit);
    else
        sideways_approach.Step(sideways_speed, commanded_sideways, increment[FLIGHT_SIDEWAYS]);

    // 9. Yaw.
    Step_Yaw(dt);

    // 10. Vertical speed.
    Run_Ramp(RAMP_UP, up, FLIGHT_CLIMB);
    Run_Ramp(RAMP_DOWN, down, FLIGHT_DESCENT);
    vertical_speed = 0;
    if (hover) {
        // Hover flies at the full climb or descent limit with no ramp. A single vertical key ends
        // it from the next step on; both keys together or neither keep it.
        vertical_speed = hover_altitude > z ? climb : (hover_altitude < z ? -descent : 0);
        hover = up == down;
    }
    vertical_speed += Ramp_Speed(ramps[RAMP_UP], climb) - Ramp_Speed(ramps[RAMP_DOWN], descent);

    // 11. Pitch rate.
    pitch_rate = 0;
    if (auto_level) {
        pitch_rate = -Sign(pitch) * pitch_rate_limit;
        auto_level = pitch_up == pitch_down;
    }
    // At a pitch bound the command itself is cleared, so its ramp runs down instead of pushing
    // against the bound.
    if (pitch >= pitch_max)
        pitch_up = 0;
    if (pitch <= pitch_min)
        pitch_down = 0;
    Run_Ramp(RAMP_PITCH_UP, pitch_up, FLIGHT_PITCH);
    Run_Ramp(RAMP_PITCH_DOWN, pitch_down, FLIGHT_PITCH);
    pitch_rate += Ramp_Speed(ramps[RAMP_PITCH_UP], pitch_rate_limit) -
                  Ramp_Speed(ramps[RAMP_PITCH_DOWN], pitch_rate_limit);

    // 12. Cosmetic angles.
    tilt += (previous_forward - forward_speed) * tilt_per_speed;
    // Pitch reduces tilt of its own sign and enlarges the opposite: at 30 degrees up a positive
    // tilt is halved and a negative one grows by half.
    tilt *= 1 - Sign(tilt) * sp;
    bank = (previous_sideways - sideways_speed) * bank_per_speed - yaw_bank_factor * yaw_rate;
    tilt = Limit_Cosmetic(tilt, previous_tilt, max_tilt_change);
    bank = Limit_Cosmetic(bank, previous_bank, max_bank_change);

    // 13. The approach lasts while the model still moves sideways.
    if (approach) {
        if (std::fabs(sideways_speed) < APPROACH_END_SPEED)
            approach = auto_heading = 0;
        else
            auto_heading = 1;
    }

    // 14. Previous values.
    previous_forward = forward_speed;
    previous_sideways = sideways_speed;
    previous_yaw_rate = yaw_rate;
    previous_yaw_sign = yaw_sign;
    previous_pitch_sign = pitch_sign;
    previous_tilt = tilt;
    previous_bank = bank;
    previous_target_x = target_x, previous_target_y = target_y, previous_target_z = target_z;

    // 15. Wobble.
    if (wobble_on) {
        const double forward_part =
            forward_speed >= 0 ? wobble_gain_forward * forward_speed * inverse_forward_limit
                               : wobble_gain_backward * -forward_speed * inverse_backward_limit;
        const double vertical_part =
            vertical_speed >= 0 ? wobble_gain_climb * vertical_speed * inverse_climb_limit
                                : wobble_gain_descent * -vertical_speed * inverse_descent_limit;
        const double m = 1 +
                         wobble_gain_sideways * std::fabs(sideways_speed) * inverse_sideways_limit +
                         vertical_part + forward_part;
        const double w = wobble_pulsation, w2 = wobble_pulsation2, t = time;
        // The sine's change over this step, divided by the step, is the speed that produces the
        // swing. m enlarges the swing as the model moves faster.
        sideways_speed -=
            (std::sin(w * t + wobble_phase1) - std::sin(w * (t - dt) + wobble_phase1)) *
            wobble_sideways_step * m;
        vertical_speed -=
            (std::sin(w2 * t + wobble_phase2) - std::sin(w2 * (t - dt) + wobble_phase2)) *
            wobble_vertical_step * m;
        bank += std::cos(w * t) * wobble_tilt_amplitude * m;
    }

    // 17. Integration (the new y and z in single precision, as the motion was tuned).
    const double motion_pitch = level_flight ? 0.0 : pitch;
    const double mc = std::cos(motion_pitch), ms = std::sin(motion_pitch);
    const double ch = std::cos(heading), sh = std::sin(heading);
    const double vf = forward_speed, vs = sideways_speed, vz = vertical_speed;
    // Forward points along (cos heading, sin heading) and positive sideways speed to its left.
    // Pitch turns part of the forward speed into height and part of the vertical speed backwards;
    // level_flight drops that mixing.
    x += (mc * vf * ch - sh * vs - ms * vz * ch) * dt;
    y = float(y + (ch * vs + mc * vf * sh - ms * vz * sh) * dt);
    z = float(z + (mc * vz + ms * vf) * dt);

    // 18. Hover arrival.
    if (hover && ((previous_z < hover_altitude && z >= hover_altitude) ||
                  (previous_z > hover_altitude && z <= hover_altitude))) {
        z = hover_altitude;
        hover = 0;
    }

    // 19. Hard bounds, then braking outside the soft bounds toward the near hard bound.
    x = Clamp(x, x_min, x_max);
    y = Clamp(y, y_min, y_max);
    z = Clamp(z, z_min, z_max);
    // Only motion outwards is braked; flying back in is never slowed. With the hard bound at 100,
    // the previous position at 96, a release of 2 seconds and a step of 0.1, the new position is
    // at most 96.4.
    const auto soften = [&](double& v, double previous, double soft_min, double soft_max,
                            double hard_min, double hard_max) {
        if (v > soft_max && v > previous) {
            const double most = 2 * (hard_max - previous) * inverse_forward_release * dt;
            v = std::min(v, previous + std::max(most, 0.0));
        } else if (v < soft_min && v < previous) {
            const double most = 2 * (previous - hard_min) * inverse_forward_release * dt;
            v = std::max(v, previous - std::max(most, 0.0));
        }
    };
    soften(x, previous_x, soft_x_min, soft_x_max, x_min, x_max);
    soften(y, previous_y, soft_y_min, soft_y_max, y_min, y_max);

    // 20. Wrap box.
    if (wrap_box_on) {
        // Moves by one box size per step, which brings back any overshoot smaller than the box: in
        // a box from 0 to 100, 103 becomes 3.
        double* c[3] = {&x, &y, &z};
        for (int i = 0; i < 3; ++i) {
            const double size = wrap_max[i] - wrap_min[i];
            if (*c[i] > wrap_max[i])
                *c[i] -= size;
            else if (*c[i] < wrap_min[i])
                *c[i] += size;
        }
    }

    // 21. Heading.
    heading = Flight_Wrap(float(heading + dt * yaw_rate));

    // 22. Pitch.
    Step_Pitch(dt);
}

// Eases yaw_rate towards the rate asked for by the yaw flags or, under heading steering, towards
// one that meets the bearing and then follows it. Step has to compute bearing and bearing_rate
// first, and it turns the heading afterwards.
void FlightModel::Step_Yaw(double dt) {
    double wanted = (yaw_left - yaw_right) * yaw_rate_limit;
    if (auto_heading)
        heading_steering = 1;
    if (heading_steering) {
        const double e = Flight_Wrap(bearing - heading);
        const int direction = Sign(e);
        yaw_sign = direction;
        if (std::fabs(e) >= 0.01 * yaw_rate_limit) {
            yaw_left = e > 0;
            yaw_right = e < 0;
        }
        const double turn_up = ramp_up[FLIGHT_YAW];
        // Within this angle the wanted rate falls linearly to the target's own bearing rate. With
        // limit 1, lim 0.1, followed 0.2 and an error of 0.05 it is 8 * 0.05 + 0.2 = 0.6.
        const double lim = yaw_rate_limit * turn_up * 0.1;
        const double followed = std::fabs(bearing_rate);
        double turning = yaw_rate_limit;
        if (std::fabs(e) < lim)
            turning = ((yaw_rate_limit - followed) / lim) * std::fabs(e) + followed;
        // Angle the model turns through while its rate eases to the bearing rate over the ramp-up
        // time. remaining is the error plus what the target moves on meanwhile. At rate 1, a still
        // target and a ramp-up of 1 second, braking starts about 0.363 rad before the bearing.
        const double stopping =
            ((yaw_rate - bearing_rate) * YAW_STOP_FACTOR + bearing_rate) * turn_up;
        const double remaining = e + bearing_rate * turn_up;
        const bool reached = (e > 0 && remaining <= stopping) || (e < 0 && remaining >= stopping);
        if (reached || std::fabs(e) <= std::fabs(yaw_rate) * dt) {
            yaw_left = yaw_right = 0;
            heading_steering = 0;
            // Clearing the sign makes the eased approach begin anew from the present rate unless
            // that rate already equals the goal.
            if (direction != previous_yaw_sign)
                yaw_approach.sign = 0;
            wanted = bearing_rate;
        } else {
            wanted = (yaw_left - yaw_right) * turning;
        }
    }
    yaw_approach.Step(yaw_rate, wanted, increment[FLIGHT_YAW]);
}

// Runs after the move, so the aim is taken from the new position and replaces the angle Step
// computed before it. It adds to the pitch_rate that Step has already built from the keys and
// levelling.
void FlightModel::Step_Pitch(double dt) {
    bool snap = false;
    if (aim_pitch) {
        const double dx = target_x - x, dy = target_y - y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        double toward = distance > 0 ? Fast_Atan((target_z - z) / distance)
                                     : (target_z > z ? FLIGHT_PI / 2 : -FLIGHT_PI / 2);
        if (toward > FLIGHT_PI || toward < -FLIGHT_PI)
            toward = std::fmod(toward, 2 * FLIGHT_PI);
        pitch_to_target = Flight_Wrap(toward);
        const double e = Flight_Wrap(pitch - pitch_offset - pitch_to_target);
        pitch_sign = -Sign(e);
        // A change of sign means the aim has passed over the target. That ends the aiming, except
        // while a glide is active and the target may still be moving.
        if (pitch_sign * previous_pitch_sign < 0)
            aim_pitch = glide_active;
        // The remaining error fits into one step at the rate limit, so the pitch is set exactly
        // rather than swinging around the goal. At limit 1 and a step of 0.1, that holds for
        // errors up to 0.1.
        if (std::fabs(pitch - pitch_to_target - pitch_offset) / dt <= pitch_rate_limit)
            snap = true;
        pitch_rate += pitch_sign * pitch_rate_limit;
    }
    const double before = pitch;
    pitch = float(pitch + dt * pitch_rate);
    if (snap)
        pitch = pitch_to_target + pitch_offset;
    pitch = Clamp(pitch, pitch_min, pitch_max);
    // Levelling moves at a constant rate and would step past zero, so the crossing is detected
    // from the pitch before and after, and the pitch is set to exactly zero.
    if (auto_level && ((before > 0 && pitch <= 0) || (before < 0 && pitch >= 0))) {
        pitch = 0;
        auto_level = 0;
    }
}
