// The car's engine, gearbox and drive: the gear table and torque curve, the engine's health
// from its "engine" part, and the gear letter of the speedometer.
#include "vehicles/car_entity.h"

#include "core/settings.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_services.h"
#include "platform/input_action_table.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float KMH = 0.2777778f; // m/s per km/h

} // namespace

// Fills the gear table from the body descriptor. Chassis mass, wheel_turn_distance and
// driven_wheel_count must be set before this runs, because the ratios and force_constant are
// worked out from them.
void CarEntity::Build_Gear_Table() {
    // The descriptor's values: gear top speeds (km/h), gear count, engine response R (rev
    // rate 100 / R) and the time to 100 km/h.
    const auto& desc = static_cast<const CCarBodyDesc&>(*Model()->Body_Desc());
    // At least one gear is kept, so forward_gear_count - 1 further down is a valid index into the
    // speeds.
    forward_gear_count = uint8_t(std::clamp<int32_t>(desc.value_i5, 1, CAR_FORWARD_GEARS));
    const float response = desc.values_a[3] > 0 ? desc.values_a[3] : 2.0f;
    const float time_to_100 = desc.value_5 > 0 ? desc.value_5 : 5.0f;
    for (int g = 0; g < CAR_GEAR_ROWS; ++g) {
        Car_Gear& row = gears[g];
        row = Car_Gear{};
        row.rev_rate = 100.0f / response;
        // The neutral and reverse rows borrow the first gear's speed here only to get a valid
        // index; their ratios are replaced after the loop.
        const int speed_index = (g >= 1 && g <= CAR_FORWARD_GEARS) ? g - 1 : 0;
        const float top = std::max(desc.speeds[speed_index] * KMH, 0.01f);
        // The ratio turns wheel speed into engine speed so that a gear's top speed comes out at
        // 100. With 36 km/h (10 m/s) and 2 m per wheel turn the ratio is 20; at 10 m/s the wheels
        // make 5 turns a second, and 5 * 20 = 100.
        row.ratio = 100.0f * wheel_turn_distance / top;
    }
    gears[CAR_GEAR_NEUTRAL].ratio = 0;
    // Reverse takes the mean of the first two ratios with the sign turned, so rolling backward
    // gives a positive engine speed. Ratios 20 and 10 give -15.
    gears[CAR_GEAR_REVERSE].ratio = -(gears[1].ratio + gears[2].ratio) * 0.5f;
    const Car_Gear& first = gears[1];
    const float denominator = wheel_turn_distance * first.torque_at_second_knee * first.ratio;
    // Chosen so that at the second knee in first gear each driven wheel gets mass times the mean
    // acceleration to 100 km/h (27.78 m/s). A mass of 1000 and a time of 10 s give about 2778 per
    // wheel. The wheel count is multiplied in because Drive_Wheel divides by it again.
    force_constant = denominator > 0 ? Chassis().mass * 27.77777f / time_to_100 *
                                           float(driven_wheel_count) / denominator
                                     : 0;
    top_speed = std::max(desc.speeds[forward_gear_count - 1] * KMH, 0.01f);
}

// The buffer needs room for two characters, the letter and the closing zero.
void CarEntity::Gear_Letter(char* text) const {
    if (gear == CAR_GEAR_NEUTRAL)
        text[0] = 'N';
    else if (gear >= 1 && gear <= CAR_FORWARD_GEARS)
        text[0] = char('0' + gear);
    else if (gear == CAR_GEAR_REVERSE)
        text[0] = 'R';
    else
        text[0] = 'X';
    text[1] = 0;
}

// Drops the engine index once the model has no such node or the node carries another index. From
// then on Engine_Health is 0 and Start_Engine refuses.
void CarEntity::Refresh_Engine_Node() {
    if (engine_node == CAR_NO_ENGINE)
        return;
    const CModelNode* node = Model()->Node(engine_node);
    if (!node || node->index != engine_node)
        engine_node = CAR_NO_ENGINE;
}

// Hit points as a share of the maximum: 30 of 40 give 0.75. A missing engine, node or hull counts
// as 0, so callers need no separate test for a car without an engine.
float CarEntity::Engine_Health() const {
    if (engine_node == CAR_NO_ENGINE)
        return 0;
    const CModelNode* node = Model()->Node(engine_node);
    if (!node || node->index != engine_node || !node->hull)
        return 0;
    return float(node->hull->current_hit_points) / engine_max_hit_points;
}

bool CarEntity::Engine_Alive() const {
    return Engine_Health() > 0;
}

// Turns the engine's place in the model by the car's orientation and adds the car's position.
// Without an engine node the car's own position stands in.
Vector3D CarEntity::Engine_Position() const {
    if (engine_node == CAR_NO_ENGINE || !Model()->Node(engine_node))
        return fields.position;
    Vector3D p = Model()->Transform(engine_node).position;
    p.Rotate(fields.orientation);
    return p + fields.position;
}

// ---- torque, brakes and the drive of one sub-step ----

float CarEntity::Engine_Torque(float x) const {
    // Neutral passes no torque, and the range test keeps the table lookup below in bounds.
    if (gear == CAR_GEAR_NEUTRAL || gear >= CAR_GEAR_ROWS)
        return 0;
    const Car_Gear& g = gears[gear];
    const float a = x / g.top_engine_speed;
    // The ratio's sign carries over into s, so in reverse the scaled part of the curve pushes the
    // car backward.
    const float s = g.ratio * wheel_turn_distance * force_constant;
    float torque;
    // The curve runs in straight lines between rest, first knee and second knee. With 0.4 at rest,
    // 0.9 at a first knee of 0.3 and a = 0.15, the value is 0.4 + 0.15 * 0.5 / 0.3 = 0.65, then
    // scaled by s.
    if (a <= 0)
        torque = s * g.torque_at_rest;
    else if (a <= g.first_knee)
        torque =
            s * (g.torque_at_rest + a * (g.torque_at_first_knee - g.torque_at_rest) / g.first_knee);
    else if (a <= g.second_knee)
        torque =
            s * (g.torque_at_first_knee + (g.torque_at_second_knee - g.torque_at_first_knee) *
                                              (a - g.first_knee) / (g.second_knee - g.first_knee));
    else if (a <= 1)
        // Past the second knee the curve is not scaled by s: the torque drops to a small
        // fraction there, and a gear's engine speed hardly gets past the knee.
        torque = g.torque_at_second_knee * (1 - (a - g.second_knee) / (1 - g.second_knee));
    else
        torque = 0;
    if (Wheel_Brakes_On())
        return 0;
    return torque * Engine_Health();
}

// True with the handbrake on, or in a fast turn when the pedal against the current gear is pressed
// harder than the other. While true, Engine_Torque returns 0 and the pedals no longer change the
// engine speed in Drive_Update.
bool CarEntity::Wheel_Brakes_On() const {
    if (handbrake)
        return true;
    if (!(state & CAR_FAST_TURN))
        return false;
    if (gear >= 1 && gear <= CAR_FORWARD_GEARS)
        return reverse_pedal > accelerator;
    return gear == CAR_GEAR_REVERSE && accelerator > reverse_pedal;
}

void CarEntity::Engine_Stops() {
    gear = CAR_GEAR_NEUTRAL;
    state &= ~CAR_ENGINE_RUNNING;
    // The rate lets the engine run down from neutral's top speed to zero in 1.5 seconds: a top
    // speed of 90 gives 60 per second. Drive_Update does the lowering.
    spin_down_rate = gears[CAR_GEAR_NEUTRAL].top_engine_speed / 1.5f;
}

void CarEntity::Refresh_Wheel_Speed() {
    const Matrix3D& M = fields.orientation;
    // Velocity along the car's forward axis, taken from the x and y parts only; it is negative
    // when the car rolls backward.
    forward_speed = Velocity().x * M.m[0][0] + Velocity().y * M.m[1][0];
    wheel_speed = wheel_turn_distance > 0 ? forward_speed / wheel_turn_distance : 0;
}

// One sub-step of the drive. The engine's state and the wheel speed are brought up to date first,
// then the pedals move engine_speed, the clutch draws it toward the wheels, and the remaining
// difference sets drive_torque for Drive_Wheel. The gearbox comes last, so a shift made there
// affects the torque from the next sub-step on.
void CarEntity::Drive_Update(float h) {
    const bool ai_drives = AI_Drives();
    if (reverse_pedal == 0 && !ai_drives)
        brake_pedal = 0;
    // Must come before Engine_Alive, so that an engine part that is gone stops the engine in this
    // same sub-step.
    Refresh_Engine_Node();
    const bool alive = Engine_Alive();
    if (!alive && (state & CAR_ENGINE_RUNNING))
        Engine_Stops();
    Refresh_Wheel_Speed();
    // A gear put to neutral from outside (the tyre model's rest, the neutral key, the
    // handbrake) starts the time in neutral, as the shifts into neutral do.
    if (gear == CAR_GEAR_NEUTRAL && last_drive_gear != CAR_GEAR_NEUTRAL)
        time_in_gear = 0;

    time_in_gear += h;
    if (spin_down_rate > 0) {
        engine_speed -= h * spin_down_rate;
        if (engine_speed < 0)
            engine_speed = spin_down_rate = 0;
    }
    cranking_time = std::max(cranking_time - h, 0.0f);
    const float m = (state & CAR_FAST_TURN) ? 3.0f : 1.0f;
    // The pedals change the engine speed only when the starter is done, the wheel brakes are off
    // and the engine has hit points left.
    const bool free = cranking_time <= 0 && !Wheel_Brakes_On() && alive;

    if (accelerator > 0 && free) {
        // In reverse the accelerator works against the motion: it lowers the revs and brakes. A
        // car driven by the AI keeps its own brake_pedal value.
        if (gear == CAR_GEAR_REVERSE) {
            engine_speed -= h * accelerator * gears[CAR_GEAR_REVERSE].rev_rate * m;
            if (!ai_drives)
                brake_pedal = accelerator;
        } else {
            brake_pedal = 0;
            engine_speed += h * accelerator * gears[gear].rev_rate * m;
        }
    }
    if (reverse_pedal > 0 && free) {
        // In this mode the pedal is the throttle in reverse gear and the brake in other gears, and
        // it does not change gear by itself.
        if (state & CAR_REVERSE_PEDAL_MODE) {
            if (gear == CAR_GEAR_REVERSE) {
                brake_pedal = 0;
                engine_speed += h * reverse_pedal * gears[CAR_GEAR_REVERSE].rev_rate * m;
            } else {
                engine_speed -= h * reverse_pedal * gears[gear].rev_rate * m;
                if (!ai_drives)
                    brake_pedal = reverse_pedal;
            }
        } else {
            reverse_hold_time += h;
            if (!ai_drives)
                brake_pedal = reverse_pedal;
            // Outside that mode the pedal holds the car in neutral with the brake on, and selects
            // reverse once the car rolls backward or the pedal has been held for more than a
            // second in total.
            gear = CAR_GEAR_NEUTRAL;
            if (forward_speed < 0 || reverse_hold_time > 1.0f)
                gear = CAR_GEAR_REVERSE;
        }
    } else {
        // The held time runs back at the rate it grew instead of dropping to zero: 0.6 s held and
        // 0.2 s let go leave 0.4 s.
        reverse_hold_time = std::max(reverse_hold_time - h, 0.0f);
    }

    // Taken only after the pedal code, which may have changed the gear.
    const Car_Gear& g = gears[gear];
    // The idle floor holds only for a running engine; a stopped one must be able to run down to
    // zero.
    if (state & CAR_ENGINE_RUNNING)
        engine_speed = std::max(engine_speed, g.idle_speed);
    engine_speed = std::min(engine_speed, g.top_engine_speed);

    // The clutch pulls the engine toward the wheels' speed.
    float F = engine_speed - g.ratio * wheel_speed;
    if (gear == CAR_GEAR_NEUTRAL)
        F *= 0.3f;
    // The pull is five times stronger when the engine is faster than the wheels. With h = 0.01, a
    // top speed of 100, engine at 60 and wheels at 40, F is 20 and the step is 0.01 * 0.01 * 100 *
    // 20 = 0.2.
    const float step = h * (F > 0 ? 0.01f : 0.002f) * g.top_engine_speed * F;
    // A step larger than the difference is cut to the difference, so a long sub-step cannot throw
    // the engine speed past the wheels' speed.
    engine_speed -= std::fabs(step) > std::fabs(F) ? F : step;

    const float W = wheel_speed * g.ratio;
    const float d = engine_speed - W;
    const float band = 0.1f * std::fabs(engine_speed);
    // Within 10% of the engine speed the factor grows in proportion, which avoids a jump in torque
    // around zero: engine 50 and wheels 48 give 2 / 5 = 0.4. At engine speed 0 the band is 0 too,
    // and the >= test then keeps the division from being reached.
    float factor = std::fabs(d) >= band ? (d > 0 ? 1.0f : (d < 0 ? -1.0f : 0.0f)) : d / band;
    if (factor < 0)
        factor *= 0.1f; // engine braking
    drive_torque = Engine_Torque((engine_speed + W) * 0.5f) * factor;

    Auto_Gearbox(h);
    // Stored after the gearbox, so the next sub-step sees as outside changes only those made
    // between the two calls.
    last_drive_gear = gear;
    if (accelerator > 0 || reverse_pedal > 0 || brake_pedal > 0 || gear != CAR_GEAR_NEUTRAL)
        Physics_Flags() &= ~PHYSICS_RESTING;
}

void CarEntity::Drive_Wheel(float dt, int index, float load, float grip, bool& spin,
                            Vector3D& force, Vector3D& torque) {
    CarWheel& w = wheels[index];
    load = std::clamp(load, 0.0f, 1.0f);
    Vector3D direction = w.forward;
    direction.Rotate(fields.orientation);
    direction = direction.Normalized();
    // Each driven wheel gets an equal share of the torque.
    float D = driven_wheel_count ? drive_torque / float(driven_wheel_count) : 0;
    const bool resting = Physics_Flags() & PHYSICS_TOUCHED;
    // E is the most this wheel can pass to the ground. With PHYSICS_TOUCHED set it is 0, so the
    // whole share goes into wheel spin.
    const float E = resting ? 0 : w.coasting_friction * w.spring * load * grip;
    if (D > E || resting) {
        spin = true;
        const Car_Gear& first = gears[1];
        const float r = rear_wheel_radius;
        const float scale = r * CAR_WHEEL_TURN_FACTOR * first.torque_at_second_knee *
                            force_constant * first.ratio * r;
        // What exceeds the grip speeds up the wheel, and the rest pushes the car: D = 3000 with E
        // = 2000 spins it with 1000 and pushes with 2000. The scale is 0 when force_constant is,
        // hence the test.
        if (scale != 0)
            w.angular_speed += (D - E) * 2.0f * 55.555557f / scale;
        if (!resting)
            D = E;
    }
    // Force and torque are added to the caller's sums, and only while the contact fraction lies
    // strictly between 0.5 and 1.
    if (w.contact_fraction > 0.5f && w.contact_fraction < 1.0f) {
        const Vector3D f = direction * D;
        force += f;
        Vector3D arm = w.attach_point;
        arm.Rotate(fields.orientation);
        torque += arm.Cross(f);
    }
}

// ---- the gearbox ----

int CarEntity::Highest_Gear() const {
    // Damage takes away the upper gears. With five gears, a health of 0.8 keeps five, 0.6 leaves
    // four, 0.3 three and 0.1 two. First gear remains in any case.
    int highest = forward_gear_count;
    const float health = Engine_Health();
    if (health < 1)
        highest += int(health >= 0.75f) + int(health >= 0.5f) + int(health >= 0.25f) - 3;
    return std::max(highest, 1);
}

// Goes from reverse through neutral to first and then up, one place per call. In the highest gear
// allowed it returns early and leaves the engine speed alone.
void CarEntity::Shift_Up() {
    if (!Engine_Alive())
        return;
    if (gear == CAR_GEAR_REVERSE) {
        // Restarts the wait in neutral, so Auto_Gearbox does not go straight on into first.
        time_in_gear = 0;
        gear = CAR_GEAR_NEUTRAL;
    } else if (gear == CAR_GEAR_NEUTRAL) {
        gear = 1;
    } else if (gear < Highest_Gear() && gear < CAR_FORWARD_GEARS) {
        ++gear;
    } else {
        return;
    }
    Refresh_Wheel_Speed();
    const Car_Gear& g = gears[gear];
    // Matches the revs to the wheels in the new gear, which leaves the clutch little to correct:
    // wheel speed 4.5 with a ratio of 10 gives 45. The first knee is the lower limit, to keep the
    // engine from starting the gear with weak torque.
    engine_speed = std::max(wheel_speed * g.ratio, g.first_knee * g.top_engine_speed);
}

void CarEntity::Shift_Down() {
    // Reverse is the end of the row; the way out of it is Shift_Up.
    if (!Engine_Alive() || gear == CAR_GEAR_REVERSE)
        return;
    if (gear == 1)
        time_in_gear = 0;
    gear = gear == CAR_GEAR_NEUTRAL ? CAR_GEAR_REVERSE : uint8_t(gear - 1);
    Refresh_Wheel_Speed();
    const Car_Gear& g = gears[gear];
    if (gear >= 1 && gear <= CAR_FORWARD_GEARS)
        engine_speed = wheel_speed * g.ratio;
    else
        engine_speed = g.first_knee * g.top_engine_speed;
}

void CarEntity::Auto_Gearbox(float h) {
    // Runs down in manual mode too, so an old delay does not linger when the automatic box is
    // switched on.
    shift_delay = std::max(shift_delay - h, 0.0f);
    if (!(state & CAR_AUTOMATIC_GEARBOX))
        return;
    if (gear == CAR_GEAR_NEUTRAL) {
        // The box stays in neutral for more than half a second and then needs exactly one pedal
        // pressed; both together leave it there.
        if (time_in_gear <= 0.5f)
            return;
        const bool forward = accelerator > 0 && reverse_pedal == 0;
        const bool backward = reverse_pedal > 0 && accelerator == 0;
        if (!forward && !backward)
            return;
        // Pressing a pedal also starts a stopped engine. Start_Engine sets cranking_time, so the
        // shift waits for a later call, after Drive_Update has counted it down.
        if (Engine_Alive() && !(state & CAR_ENGINE_RUNNING))
            Start_Engine();
        if (cranking_time <= 0) {
            if (forward)
                Shift_Up();
            else
                Shift_Down();
        }
        return;
    }
    if (shift_delay > 0)
        return;
    const Car_Gear& g = gears[gear];
    const float W = g.ratio * wheel_speed;
    const float M = (engine_speed + W) * 0.5f;
    // Shifts up once the mean of engine speed and wheel speed passes 80% of the gear's top, so
    // above 80 for a top of 100.
    if (gear >= 1 && gear <= CAR_FORWARD_GEARS && M > 0.8f * g.top_engine_speed) {
        Shift_Up();
        return;
    }
    if (gear == 1 || gear == CAR_GEAR_REVERSE) {
        // First and reverse are left for neutral only near idle, and only when their own pedal is
        // not ahead of the other by more than 0.01.
        if (engine_speed >= 1.2f * g.idle_speed)
            return;
        if (gear == CAR_GEAR_REVERSE && !(reverse_pedal - accelerator > 0.01f))
            Shift_Up();
        else if (gear == 1 && !(accelerator - reverse_pedal > 0.01f))
            Shift_Down();
        return;
    }
    const Car_Gear& below = gears[gear - 1];
    // Works out the revs the lower gear would have at this road speed: a mean of 30 with ratios 10
    // and 20 becomes 60. Shifting down only below the 80% mark keeps the box from shifting up
    // again at once. An accelerator that leads by more than 0.01 holds the gear.
    if (0.8f * below.top_engine_speed > M / g.ratio * below.ratio &&
        !(accelerator - reverse_pedal > 0.01f))
        Shift_Down();
}

// ---- starting, stopping, fuel ----

bool CarEntity::Start_Engine() {
    // Returns true only when this call started the engine; one that is already running gives
    // false.
    if (engine_node == CAR_NO_ENGINE || (state & CAR_ENGINE_RUNNING))
        return false;
    const CModelNode* node = Model()->Node(engine_node);
    if (!node || !node->hull || node->hull->current_hit_points < 1)
        return false;
    const auto& desc = static_cast<const CCarBodyDesc&>(*Model()->Body_Desc());
    if (!(desc.fuel_amount > 0) && !Empty_Tank_Starts()) {
        // The engine stays off, but the pedals are dead until Drive_Update has counted this time
        // down.
        cranking_time = CAR_WILL_NOT_START;
        return false;
    }
    cranking_time = 0.5f;
    state |= CAR_ENGINE_RUNNING;
    // Ends the run-down left by an earlier stop, which would otherwise keep pulling the new engine
    // speed to zero.
    spin_down_rate = 0;
    return true;
}

bool CarEntity::Empty_Tank_Starts() const {
    // Only the player, without the car's key and with an alarm picklock below the car's alarm
    // level, gets an empty car going.
    if (!driver || !(driver->class_bits & CLASS_PLAYER))
        return false;
    const Car_Entity_Services& s = Car_Services();
    if (s.has_key_for && s.has_key_for(*driver, *this))
        return false;
    // Without the picklock service the levels stay 0, so the test below passes for an alarm level
    // of 1 or more.
    int mechanical = 0, electrical = 0, alarm = 0;
    if (s.picklock_levels)
        s.picklock_levels(*driver, mechanical, electrical, alarm);
    const auto& desc = static_cast<const CCarBodyDesc&>(*Model()->Body_Desc());
    return alarm < int32_t(desc.state_words[2]);
}

void CarEntity::Stop_Engine() {
    // An engine that is already off must not go through Engine_Stops again, which would throw the
    // gear into neutral and restart the run-down.
    if (state & CAR_ENGINE_RUNNING)
        Engine_Stops();
}

void CarEntity::Burn_Fuel(float dt) {
    if (!(state & CAR_ENGINE_RUNNING))
        return;
    auto* desc = static_cast<CCarBodyDesc*>(Model()->GetBodyDesc());
    // The rate is per hour and dt in seconds: a rate of 7.2 over 0.5 s burns 0.001.
    desc->fuel_amount -= dt * desc->value_1000 / 3600.0f;
    if (desc->fuel_amount < 0) {
        desc->fuel_amount = 0;
        Stop_Engine();
    }
}

void CarEntity::Fill_Tank() {
    auto* desc = static_cast<CCarBodyDesc*>(Model()->GetBodyDesc());
    desc->fuel_amount = desc->fuel_capacity;
}

// Lets go of pedals and steering only; gear, handbrake and engine stay as they are.
void CarEntity::Release_Controls() {
    accelerator = reverse_pedal = steer_left = steer_right = 0;
    state &= ~CAR_STEER_TO_TARGET;
}

// Sets up a drive state that fits the car's present motion: a running engine gets a gear and revs
// matching the road speed, and a stopped one is put in neutral and held in place.
void CarEntity::On_Full_Physics() {
    Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_HOLD);
    Refresh_Wheel_Speed();
    if ((state & CAR_ENGINE_RUNNING) && forward_speed >= 0) {
        // The lowest gear that runs below 0.8 of its top engine speed while the gear below it
        // would run above.
        int chosen = 1;
        // With ratios 20 and 10, top engine speeds of 100 and wheel speed 5, first would run at
        // 100, above 80, so second is taken; it runs at 50 and the search ends. If no gear is low
        // enough, the highest one stays chosen.
        for (int g = 2; g <= forward_gear_count; ++g) {
            const bool below_over =
                wheel_speed * gears[g - 1].ratio > 0.8f * gears[g - 1].top_engine_speed;
            if (!below_over)
                break;
            chosen = g;
            if (wheel_speed * gears[g].ratio < 0.8f * gears[g].top_engine_speed)
                break;
        }
        gear = uint8_t(chosen);
        accelerator = reverse_pedal = 0;
        engine_speed = wheel_speed * gears[gear].ratio;
    } else if (state & CAR_ENGINE_RUNNING) {
        gear = CAR_GEAR_REVERSE;
        accelerator = reverse_pedal = 0;
        engine_speed = wheel_speed * gears[CAR_GEAR_REVERSE].ratio;
    } else {
        gear = CAR_GEAR_NEUTRAL;
        wheel_speed = engine_speed = 0;
        accelerator = reverse_pedal = 0;
        // Set again only for a stopped engine; the flag was cleared above for the other cases.
        Physics_Flags() |= PHYSICS_HOLD;
    }
    Reset_Wheels();
    steer_left = steer_right = brake_pedal = 0;
    handbrake = 0;
}

float CarEntity::Fuel() const {
    return static_cast<const CCarBodyDesc&>(*Model()->Body_Desc()).fuel_amount;
}

// ---- engine sounds ----

namespace {

constexpr const char* ENGINE_SOUND_NAMES[4] = {"motor1.wav", "motor2.wav", "motor3.wav",
                                               "BrokenMotor.wav"};
// These values index both ENGINE_SOUND_NAMES and the handles, so the orders must stay the same.
enum { SOUND_START, SOUND_RUNNING, SOUND_STOP, SOUND_BROKEN };
constexpr uint32_t VOICE_ONCE = 544, VOICE_LOOP = 545;
constexpr float VOICE_VALUE = 100.0f, VOICE_DISTANCE = 25.0f;

// The sounds every car shares, made once by the sound creator that made them.
struct Engine_Sounds {
    Model_Sound_Creator made_by = nullptr;
    uint32_t handles[4] = {};
};
Engine_Sounds& Sounds() {
    static Engine_Sounds sounds;
    const Model_Sound_Creator creator = Get_Model_Sound_Creator();
    // The handles belong to one creator, so a change of creator makes them anew, and a null
    // creator sets them to 0, which Play takes as no sound.
    if (creator != sounds.made_by) {
        sounds.made_by = creator;
        for (int i = 0; i < 4; ++i)
            sounds.handles[i] = creator ? creator(ENGINE_SOUND_NAMES[i]) : 0;
    }
    return sounds;
}

// Gives null without a device or a sound handle; callers treat that as silence.
void* Play(int sound, uint32_t flags) {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    const uint32_t handle = Sounds().handles[sound];
    return device && handle ? device->Create_Voice(handle, flags, VOICE_VALUE, VOICE_DISTANCE)
                            : nullptr;
}

void Release(void*& voice) {
    if (voice)
        if (Action_Sound_Device* device = Get_Action_Sound_Device())
            device->Release_Voice(voice);
    // Cleared even without a device, so no caller keeps an old voice pointer.
    voice = nullptr;
}

} // namespace

void CarEntity::Start_Sound_Ended(void* data) {
    // A voice played once goes by itself when its sound ends (the device frees it); after the
    // start sound the running sound follows while the engine runs.
    auto* car = static_cast<CarEntity*>(data);
    // Cleared before anything else, so the freed voice is not kept when the engine has stopped
    // meanwhile.
    car->engine_voice = nullptr;
    if (car->state & CAR_ENGINE_RUNNING)
        car->engine_voice = Play(SOUND_RUNNING, VOICE_LOOP);
}

void CarEntity::Stop_Sound_Ended(void* data) {
    static_cast<CarEntity*>(data)->engine_voice = nullptr;
}

void CarEntity::Release_Engine_Voices() {
    Release(engine_voice);
    Release(damaged_engine_voice);
}

void CarEntity::Update_Engine_Sounds() {
    // At the minimal physics level, or without an engine part, the car is silent and gives its
    // voices back.
    if (Physics_Level() == PHYSICS_LEVEL_MINIMAL || engine_node == CAR_NO_ENGINE) {
        Release_Engine_Voices();
        return;
    }
    const Car_Entity_Services& s = Car_Services();
    // Finished voices are dropped first, so the code below sees an empty field and can start the
    // next sound.
    for (void** voice : {&engine_voice, &damaged_engine_voice})
        if (*voice && s.voice_finished && s.voice_finished(*voice))
            Release(*voice);
    const bool running = state & CAR_ENGINE_RUNNING;
    const bool was_running = state & CAR_ENGINE_WAS_RUNNING;
    // Comparing the running bit with the was-running bit finds the moment of starting or stopping.
    // The second bit is only read here.
    if (running && !was_running) {
        Release(engine_voice);
        engine_voice = Play(SOUND_START, VOICE_ONCE);
        if (engine_voice)
            if (Action_Sound_Device* device = Get_Action_Sound_Device())
                device->Set_End_Callback(engine_voice, -1.0f, Start_Sound_Ended, this);
    } else if (!running && was_running) {
        Release_Engine_Voices();
        engine_voice = Play(SOUND_STOP, VOICE_ONCE);
        if (engine_voice)
            if (Action_Sound_Device* device = Get_Action_Sound_Device())
                device->Set_End_Callback(engine_voice, -1.0f, Stop_Sound_Ended, this);
    } else if (running && !engine_voice) {
        // Brings the running sound back when the engine runs without a voice, for instance after
        // the voices were released at the minimal physics level.
        engine_voice = Play(SOUND_RUNNING, VOICE_LOOP);
    }

    const float health = Engine_Health();
    const float hit_points = health * engine_max_hit_points;
    // Down to 90% health there is no damage sound; below that its volume is the lost share, so a
    // health of 0.6 gives 0.4.
    const float damage =
        0.9f * engine_max_hit_points > hit_points ? std::min(1.0f - health, 1.0f) : 0.0f;
    if (running && damage > 0) {
        if (!damaged_engine_voice)
            damaged_engine_voice = Play(SOUND_BROKEN, VOICE_LOOP);
        if (damaged_engine_voice && s.set_voice_volume)
            s.set_voice_volume(damaged_engine_voice, damage);
    } else if (damage <= 0) {
        Release(damaged_engine_voice);
    }

    const GameSettings& settings = Settings();
    const float top = gears[gear < CAR_GEAR_ROWS ? gear : 0].top_engine_speed;
    const float normal = settings.NormalRPM * top;
    // RPMSoundRealism scales how far the pitch follows the revs: with a normal speed of 50, engine
    // at 75 and realism 0.5, it is (1.5 - 1) * 0.5 + 1 = 1.25. Speeds below normal are held at 1
    // by the next line.
    sound_pitch =
        normal > 0 ? (engine_speed / normal - 1.0f) * settings.RPMSoundRealism + 1.0f : 1.0f;
    sound_pitch = std::max(sound_pitch, 1.0f);
    Action_Sound_Device* device = Get_Action_Sound_Device();
    const Vector3D at = Engine_Position();
    for (void* voice : {engine_voice, damaged_engine_voice}) {
        if (!voice)
            continue;
        if (s.set_voice_pitch)
            s.set_voice_pitch(voice, sound_pitch);
        if (device)
            device->Set_Position(voice, at, Velocity(), Space_Entity_class::Get_Space(this));
    }
}

// ---- the driving controls ----

namespace {

constexpr uint32_t KEY_SHIFT_UP = 'A', KEY_SHIFT_DOWN = 'Z', KEY_NEUTRAL = 'N', KEY_IGNITION = 'I',
                   KEY_FILL_TANK = 'F';
constexpr uint32_t KEY_GEARBOX_MODE = 186; // ';'
constexpr uint32_t KEY_PEDAL_MODE = 222;   // '\''
constexpr float MANUAL_SHIFT_DELAY = 1.0f; // seconds the automatic box waits

} // namespace

// Handles one input action and returns true if it was a driving one. The low 16 bits of word name
// the action, and a digital action also carries the release bit.
bool CarEntity::Driving_Action(uint32_t kind, uint32_t word, float amount) {
    const uint32_t action = word & 0xFFFFu;
    if (kind == INPUT_KIND_ANALOG_ACTION) {
        switch (action) {
        case input_action::ANALOG_STEERING:
            // Analog amounts add up from call to call, and the sum is split into two non-negative
            // sides: 0.3 followed by -0.5 gives -0.2, which is 0.2 to the left.
            analog_steering = std::clamp(analog_steering + amount, -1.0f, 1.0f);
            if (analog_steering >= 0) {
                steer_right = analog_steering;
                steer_left = 0;
            } else {
                steer_left = -analog_steering;
                steer_right = 0;
            }
            break;
        case input_action::ANALOG_BRAKE:
            reverse_pedal = std::clamp(reverse_pedal + amount, 0.0f, 1.0f);
            break;
        case input_action::ANALOG_ACCELERATE:
            accelerator = std::clamp(accelerator + amount, 0.0f, 1.0f);
            break;
        default:
            return false;
        }
        Physics_Flags() &= ~PHYSICS_RESTING;
        return true;
    }
    if (kind != INPUT_KIND_DIGITAL_ACTION)
        return false;
    const float held = (word & INPUT_RELEASE_BIT) ? 0.0f : 1.0f;
    switch (action) {
    case input_action::CAR_FORWARD:
        accelerator = held;
        break;
    case input_action::CAR_BACK:
        reverse_pedal = held;
        break;
    case input_action::CAR_TURN_LEFT:
        steer_left = held;
        break;
    case input_action::CAR_TURN_RIGHT:
        steer_right = held;
        break;
    case input_action::CAR_FAST_TURN:
        state = held > 0 ? state | CAR_FAST_TURN : state & ~CAR_FAST_TURN;
        break;
    case input_action::CAR_HANDBRAKE:
        // Pulling the handbrake with both pedals up also takes the car out of gear; with a pedal
        // down the gear stays.
        if (held > 0 && accelerator == 0 && reverse_pedal == 0)
            Set_Neutral();
        handbrake = held > 0 ? 1 : 0;
        break;
    default:
        return false;
    }
    Physics_Flags() &= ~PHYSICS_RESTING;
    return true;
}

bool CarEntity::Driving_Key(uint32_t key) {
    if (key & INPUT_RELEASE_BIT)
        return false;
    switch (key) {
    case KEY_SHIFT_UP:
        Shift_Up();
        // Keeps the automatic box from undoing the driver's shift for a while. Its neutral branch
        // does not look at this delay.
        shift_delay = MANUAL_SHIFT_DELAY;
        break;
    case KEY_SHIFT_DOWN:
        Shift_Down();
        shift_delay = MANUAL_SHIFT_DELAY;
        break;
    case KEY_NEUTRAL:
        Set_Neutral();
        break;
    case KEY_IGNITION:
        if (state & CAR_ENGINE_RUNNING)
            Stop_Engine();
        else
            Start_Engine();
        break;
    case KEY_GEARBOX_MODE:
        state ^= CAR_AUTOMATIC_GEARBOX;
        break;
    case KEY_PEDAL_MODE:
        state ^= CAR_REVERSE_PEDAL_MODE;
        break;
    case KEY_FILL_TANK:
        // Without debug keys the key counts as not handled, and the car's resting flag is left
        // alone.
        if (!Settings().DebugKeys)
            return false;
        Fill_Tank();
        break;
    default:
        return false;
    }
    Physics_Flags() &= ~PHYSICS_RESTING;
    return true;
}
