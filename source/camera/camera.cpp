// The game camera: see camera.h.
#include "camera/camera.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "model/model.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "space/space.h"
#include "space/world_polygon.h"
#include "sys/window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

constexpr float PI = MATH_PI;
constexpr float DEG = PI / 180.0f;

// The flight model as the camera flies it.
constexpr double FLIGHT_SIDEWAYS_LIMIT = 50.0;
constexpr double FLIGHT_CLIMB_LIMIT = 6.0;
constexpr double FLIGHT_YAW_LIMIT = 4.0;
constexpr double FLIGHT_RAMP_UP[FLIGHT_AXIS_COUNT] = {1.0, 1.0, 0.25, 1.0, 1.0, 1.0, 2.0};
constexpr double FLIGHT_RELEASE_FACTOR = 0.5;
constexpr double FLIGHT_PITCH_BOUND = 1.4;
constexpr double FLIGHT_Z_BOUND = 35000;

// Per group: pitch rate limit (rad/s) and orbit speed (m/s).
constexpr float GROUP_PITCH_RATE[2] = {0.7f, 1.5f};
// These are peak values. Execute halves them in speed state 0 and caps the orbit plus the heading
// term at the sideways limit of 50, so the second group's 100 stays capped until the falloff
// brings it below 50, at about 14 degrees of heading error.
constexpr float GROUP_ORBIT_SPEED[2] = {50.0f, 100.0f};
constexpr float SCALE_MIN = 0.1f, SCALE_MAX = 100.0f;
constexpr float SCALE_STEP = 1.1f;
// Horizontal distance from which the far speed limit applies.
constexpr float FAR_DISTANCE = 50.0f;
constexpr float YAW_OFFSET_SPEED = 1.5f;
// Orbit speed falls off quadratically inside this heading error and stops inside 1/64 of it.
constexpr float ORBIT_FALLOFF = 20.0f * DEG;
// 20 / 64 gives about 0.31 degrees. Inside it the orbit is exactly zero, so the camera does not
// hunt around the wanted heading.
constexpr float ORBIT_DEAD = ORBIT_FALLOFF / 64;
constexpr float SLOPE_LIMIT = PI / 8;
// How far short of the first probe hit the wanted position stays (fraction of the segment).
constexpr float PROBE_SHORT = 0.99999f;
constexpr float THRUST_DISTANCE = 2.0f; // distance error of full thrust
constexpr float CLIMB_DEAD = 0.3f;
constexpr float EYE_REACH = 4.0f;
constexpr float BLOCKED_HIT_MAX = 1.01f;
constexpr float SIGHT_PATIENCE = 1.0f; // seconds of obstructed sight before pulling in
// A roll under 11.25 degrees is ignored as noise, one of 90 degrees or more counts as none, and
// what remains is held to 22.5 degrees.
constexpr float ROLL_MIN = PI / 16, ROLL_MAX = PI / 2, ROLL_CLAMP = PI / 8;
// At this rate the largest roll of 22.5 degrees takes 4 s to build up.
constexpr float ROLL_RATE = PI / 32; // rad/s
constexpr float GROUND_CLEARANCE = 0.01f;
constexpr float GROUND_REACH = 1000.0f;
constexpr float WATER_PROBE_ABOVE = 100.0f;
constexpr float WATER_CLEARANCE = 0.2f;
constexpr float LEAVE_BEHIND = 3.0f;
// The debug line's place on the screen.
constexpr int DEBUG_X = 180, DEBUG_Y = 75;

// The centre and six points 0.5 out along the world axes. Both ends of a probe are shifted by the
// same offset, so the seven parallel segments stand in for sweeping a body with some thickness.
const Vector3D PROBE_OFFSETS[CAMERA_PROBE_COUNT] = {{0, 0, 0},    {0.5f, 0, 0},  {-0.5f, 0, 0},
                                                    {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.5f},
                                                    {0, 0, -0.5f}};

float Wrap(float a) {
    return float(Flight_Wrap(a));
}

// One state for the module, not one per camera. The speed state and the smoothed roll live here,
// and neither SetTarget nor ResetToTarget clears them, so they carry over to the next target.
Camera_Shared shared;

// The target's orientation as the camera reads it: a robot's aim rotation after its body's.
Matrix3D Target_Orientation(Executable_Entity_class* target, const Model_Entity_Fields& f) {
    Matrix3D m = f.orientation;
    if (target->class_bits & CLASS_ROBOT)
        if (auto* extra = dynamic_cast<Camera_Target*>(target))
            Matrix3D::Multiply(m, f.orientation, extra->Camera_Aim_Rotation());
    return m;
}

Vector3D Rotated(const Matrix3D& m, Vector3D v) {
    v.Rotate(m);
    return v;
}

// The first polygon on the segment in the space: its fraction (1 without a hit).
float First_Hit(Space_class* space, const Vector3D& from, const Vector3D& to, uint32_t mask,
                WorldPolygon** polygon = nullptr) {
    // Starting above 1 makes a fraction that was not filled in count as no hit. The negated
    // comparison below rejects a NaN as well.
    float fraction = 2.0f;
    WorldPolygon* hit = nullptr;
    if (space) {
        ++Camera_Statics().casts;
        hit = space->Find_First_Hit(from, to, fraction, mask);
    }
    if (hit && !(fraction <= 1.0f))
        hit = nullptr;
    // The polygon is written on a miss too, as null. Callers need it to tell a hit at exactly 1
    // from a free segment, since both return 1.
    if (polygon)
        *polygon = hit;
    return hit ? fraction : 1.0f;
}

} // namespace

// The distances and heights are unscaled; Execute and ResetToTarget multiply them by the user's
// scales. UpdateDistanceScale and the height keys divide by the distance and height of an entry,
// so neither may be zero.
const CameraMode CAMERA_MODES[6] = {
    {12, 3, 12, 5, PI / 16, 0, 0, 0, "Normal Cam"},
    {16, 16, 12, 16, -14 * DEG, 0, 0, 0, "Heli Cam"},
    {0.5f, 0.56f, 0.5f, 0.56f, 0, 0, 1, 1, "In Car"},
    {2, 0.3f, 2, 1, 5 * DEG, 0, 0, 0, "Normal Cam"},
    {7, 1, 7, 2, 5 * DEG, 0, 0, 0, "Follow Cam"},
    {0.5f, 0.56f, 0.5f, 0.56f, 0, 0, 1, 1, "Eyes"},
};

// When set, it is called on each executed frame with the strength to reach and the seconds to fade
// in or out; above water the strength is 0. Null means there is no overlay.
void (*Camera_Water_Overlay)(float level, float seconds) = nullptr;

Camera_Shared& Camera_Statics() {
    return shared;
}

CCamera::CCamera() : Executable_Entity_class(CAMERA_NAME, nullptr, CAMERA_PRIORITY) {
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    // The value for "no water surface here", the same one Execute stores when its water probe
    // finds nothing.
    water_level = -FLT_MAX;
    FlightModel& f = flight;
    f.Reset();
    f.Set_Position(position);
    f.always_glide = 1;
    f.level_flight = 1;
    f.no_vertical_glide = 0;
    // Starting values: Execute picks the near or far limit again on each frame before it steps the
    // model.
    f.forward_limit = f.backward_limit = near_speed_limit;
    f.sideways_limit = FLIGHT_SIDEWAYS_LIMIT;
    f.climb_limit = f.descent_limit = FLIGHT_CLIMB_LIMIT;
    f.yaw_rate_limit = FLIGHT_YAW_LIMIT;
    f.pitch_rate_limit = GROUP_PITCH_RATE[0];
    std::copy(std::begin(FLIGHT_RAMP_UP), std::end(FLIGHT_RAMP_UP), f.ramp_up);
    f.tilt_gain = f.bank_gain = f.yaw_bank_damping = f.orbit_bank_gain = 0;
    f.pitch_min = -FLIGHT_PITCH_BOUND, f.pitch_max = FLIGHT_PITCH_BOUND;
    f.z_min = -FLIGHT_Z_BOUND, f.z_max = FLIGHT_Z_BOUND;
    f.aim_on_follow = 1;
    f.glide_at_target_speed = 1;
    f.current_forward_limit = f.forward_limit;
    f.current_climb_limit = f.climb_limit;
    f.Follow_On();
    f.release_factor = FLIGHT_RELEASE_FACTOR;
    f.Configure(FLIGHT_DEFAULT_STEP);
    Set_Position(Vector3D(), CAMERA_RADIUS, nullptr);
    // The input manager and the kernel may both be absent. The camera is still built, but is then
    // not registered with the missing one.
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(this);
    if (Base_server* kernel = Kernel())
        kernel->Add_Input_Focus(this);
    // Lets OnObjectDestroyed hear of a dying target, so the raw target pointer is cleared before
    // it can dangle.
    Add_Destroy_Listener(this);
}

CCamera::~CCamera() {
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(this);
}

// An entity without model fields is treated as null, because the other methods dereference
// Model_Fields() without a check. A null target leaves group, anchor and scales as they were;
// Execute, Draw and the input handling then do nothing.
void CCamera::SetTarget(Executable_Entity_class* entity) {
    if (entity && !entity->Model_Fields())
        entity = nullptr;
    target = entity;
    if (!entity)
        return;
    entity->Set_Flags(EXEC_WATCHED);
    // Players and human NPCs use the human group; every other class gets the vehicle values.
    group = entity->class_bits & (CLASS_PLAYER | CLASS_NPC_HUMAN) ? CAMERA_GROUP_HUMAN
                                                                  : CAMERA_GROUP_VEHICLE;
    flight.reset_glide = 1;
    flight.pitch_rate_limit = GROUP_PITCH_RATE[group];
    target_location = entity->Location_Id();
    // The last view point belongs to the old target. Without this the first frame would report the
    // jump between targets as camera velocity.
    has_view_point = false;
    // Defaults go in first, so an entity that is not a dynamic one does not keep the anchor of the
    // target before it.
    anchor = CameraAnchor();
    if (auto* dynamic = dynamic_cast<Dynamic_Entity_class*>(entity))
        dynamic->GetCameraAnchor(anchor);
}

// The offset is given in the target's own axes and turns with its body; a robot's aim rotation is
// not applied. Requires a target.
Vector3D CCamera::Look_Point() const {
    const Model_Entity_Fields& f = *target->Model_Fields();
    return f.position + Rotated(f.orientation, anchor.look_offset);
}

// Places the flight model straight behind the target without flying there. With heading 0,
// distance 12 and height 3 it lands at 12 back along x and 3 above the look point. No walls are
// probed here; the sight test of the next Execute deals with them.
void CCamera::ResetToTarget(bool turn_by_offset) {
    if (!target)
        return;
    const Model_Entity_Fields& f = *target->Model_Fields();
    const float distance = Mode().distance * distance_scale;
    const float up = Mode().height * height_scale;
    Matrix3D m = Target_Orientation(target, f);
    float heading = m.Get_Euler().z;
    if (turn_by_offset)
        heading += yaw_offset;
    look_point = Look_Point();
    position =
        look_point + Vector3D(-distance * std::cos(heading), -distance * std::sin(heading), up);
    flight.Set_Position(position);
    // Facing the new look point: the model's target point still names the old one until the
    // next step sets it, and a heading toward that would start the orbit off by the jump.
    flight.Set_Heading(std::atan2(look_point.y - flight.y, look_point.x - flight.x));
    yaw_offset_rate = 0;
}

// Turns back on the glass nodes this camera switched off, and no others: a pane that was already
// off when the eye view began has no mark and stays off. The marks are cleared even when the model
// or node is gone.
void CCamera::Show_Glass() {
    if (!target || !(target->class_bits & CLASS_CAR))
        return;
    CModel* model = target->Model_Fields()->model;
    for (int i = 0; i < 3; ++i) {
        if (!glass_hidden_by_camera[i])
            continue;
        glass_hidden_by_camera[i] = 0;
        if (CModelNode* node = model ? model->FindNode(CAMERA_GLASS_NODES[i], true) : nullptr)
            model->Set_Node_Flags(node->index, model->Node_Flags(node->index) & ~NODE_OFF);
    }
}

void CCamera::NextMode() {
    if (!target)
        return;
    distance_scale = height_scale = 1.0f;
    yaw_offset = 0;
    // Tested before sub_mode changes, so the flag is that of the mode being left. The offset from
    // the target loses its sideways part and moves 3 back: 0.2 forward, 0.4 aside and 1 up becomes
    // 2.8 behind, 0 aside and 1 up.
    if (Mode().leave_behind) {
        const Model_Entity_Fields& f = *target->Model_Fields();
        const Vector3D side = f.orientation.Column(1), forward = f.orientation.Column(0);
        Vector3D p = flight.Position() - f.position;
        p -= side * p.Dot(side);
        p -= forward * LEAVE_BEHIND;
        flight.Set_Position(f.position + p);
    }
    sub_mode = (sub_mode + 1) % CAMERA_SUB_MODES;
    // The eye view has to be reached afresh in the new mode, and clearing glass_hidden lets
    // Execute hide the panes again.
    eye_reached = glass_hidden = 0;
    // Makes Execute skip the heading rate once, since the previous wanted heading was computed
    // with the old yaw offset.
    first_frame = 1;
    Show_Glass();
    yaw_offset_rate = 0;
}

// Derives the scale from where the camera really is, so the zoom settles at the distance reached
// when the key is let go. At 18 from the look point in a mode of distance 12 the scale becomes
// 1.5.
void CCamera::UpdateDistanceScale() {
    if (!target)
        return;
    look_point = Look_Point();
    const float dx = float(flight.x) - look_point.x, dy = float(flight.y) - look_point.y;
    horizontal_distance = std::sqrt(dx * dx + dy * dy);
    distance_scale = horizontal_distance / Mode().distance;
}

// Game messages are handled even while the camera is inactive, as they are what wakes it; input
// needs both a target and an active camera. Returns whether the message was consumed.
bool CCamera::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    const uint32_t channel = code & MESSAGE_CHANNEL_MASK;
    if (channel == MESSAGE_CHANNEL_GAME) {
        Message_Reader reader(payload);
        const uint8_t number = reader.Read_Byte();
        if (!reader.Ok())
            return false;
        if (number == CAMERA_MESSAGE_LEAVE) {
            // The target is kept; clearing the flag is enough to stop Execute, Draw and the input
            // handling.
            active = 0;
            return true;
        }
        if (number != CAMERA_MESSAGE_CAR_TAKEN && number != CAMERA_MESSAGE_ROBOT_TAKEN)
            return false;
        const uint32_t id = reader.Read_Dword();
        Base_server* kernel = Kernel();
        // A cut message or an unknown id gives a null object. The camera is then active without a
        // target and idles until another message names one.
        ExecuteObject* object = reader.Ok() && kernel ? kernel->Find_Execute_By_ID(id) : nullptr;
        active = 1;
        SetTarget(dynamic_cast<Executable_Entity_class*>(object));
        flight.reset_glide = 1;
        ResetToTarget(false);
        return true;
    }
    // Action and Key rely on this test: Key calls Look_Point, which dereferences the target.
    if (channel != MESSAGE_CHANNEL_INPUT || !target || !active)
        return false;
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    const bool press = !(word & INPUT_RELEASE_BIT);
    if (sender == INPUT_KIND_DIGITAL_ACTION)
        return Action(word & 0xFFu, press);
    if (sender == INPUT_KIND_WINDOW_KEY)
        return Key(word & 0xFFFFu, press);
    return false;
}

bool CCamera::Action(uint32_t action, bool press) {
    switch (action) {
    case input_action::CAMERA:
        if (press)
            NextMode();
        // The mode has changed, yet the press is reported as not consumed, unlike the turn and
        // centre actions below.
        return false;
    case input_action::COMMON_CAMERA_LEFT:
        // The key sets a rate and not an angle; Execute adds rate times dt on each frame until the
        // release puts it back to zero.
        yaw_offset_rate = press ? YAW_OFFSET_SPEED : 0.0f;
        return true;
    case input_action::COMMON_CAMERA_RIGHT:
        yaw_offset_rate = press ? -YAW_OFFSET_SPEED : 0.0f;
        return true;
    case input_action::COMMON_CAMERA_CENTER:
        if (press)
            yaw_offset = yaw_offset_rate = 0;
        return true;
    default:
        return false;
    }
}

bool CCamera::Key(uint32_t key, bool press) {
    // Zoom keys have no effect once the eye view is reached, where the camera is pinned to the eye
    // point. Elsewhere each press multiplies by 1.1 or its inverse, so one step in and one step
    // out cancel within the clamp.
    const auto scale = [&](float& value, float factor) {
        if (!eye_reached)
            value = std::clamp(value * factor, SCALE_MIN, SCALE_MAX);
    };
    switch (key) {
    case sys::VKEY_A + ('C' - 'A'):
        if (press)
            NextMode();
        return true;
    case sys::VKEY_NUMPAD0 + 1:
    case sys::VKEY_NUMPAD0 + 3:
        return true; // the sideways shift is undone by the next step
    case sys::VKEY_NUMPAD0 + 7:
    case sys::VKEY_NUMPAD0 + 9:
        if (press)
            scale(distance_scale, key == sys::VKEY_NUMPAD0 + 7 ? 1 / SCALE_STEP : SCALE_STEP);
        else
            UpdateDistanceScale();
        return true;
    case sys::VKEY_NUMPAD0 + 2:
    case sys::VKEY_NUMPAD0 + 8:
        if (press) {
            scale(height_scale, key == sys::VKEY_NUMPAD0 + 2 ? 1 / SCALE_STEP : SCALE_STEP);
        } else {
            // On release the height scale is read back from the model's real height above the look
            // point, as UpdateDistanceScale does for the distance.
            look_point = Look_Point();
            height_scale =
                std::clamp((float(flight.z) - look_point.z) / Mode().height, SCALE_MIN, SCALE_MAX);
        }
        return true;
    case sys::VKEY_OEM_PERIOD:
        if (press)
            ground_mode = !ground_mode;
        return true;
    default:
        return false;
    }
}

void CCamera::OnObjectDestroyed(ExecuteObject* dying) {
    Executable_Entity_class::OnObjectDestroyed(dying);
    // The cast brings both pointers to the same base class before they are compared.
    if (target && static_cast<ExecuteObject*>(target) == dying)
        target = nullptr;
}

// Returns the smallest free fraction over the seven segments: hits at 0.8 and 0.6 give 0.6, and a
// clear way gives 1. The flag is raised when a polygon hit faces against the motion, so leaving a
// wall or sliding along it does not count. It is not reset here; the caller must start it at
// false.
float CCamera::Probe(const Vector3D& from, const Vector3D& to, const Vector3D* motion,
                     bool* against) const {
    Space_class* space = Owner();
    float t = 1.0f;
    for (const Vector3D& offset : PROBE_OFFSETS) {
        WorldPolygon* polygon = nullptr;
        const float f = First_Hit(space, from + offset, to + offset, CAMERA_PROBE_MASK, &polygon);
        if (!polygon)
            continue;
        t = std::min(t, f);
        if (against && motion && f <= BLOCKED_HIT_MAX && polygon->plane &&
            polygon->plane->normal.Dot(*motion) < 0)
            *against = true;
    }
    return t;
}

void CCamera::Execute(float dt) {
    // The time step is a divisor further down, so zero, negative and NaN steps are all turned away
    // here.
    if (!target || !active || !(dt > 0))
        return;
    const Model_Entity_Fields& f = *target->Model_Fields();

    // The target's coordinates are those of its space: when it passed into another one the
    // flight model's position means nothing there, and the camera starts again behind it.
    if (target->Location_Id() != target_location) {
        target_location = target->Location_Id();
        flight.reset_glide = 1;
        ResetToTarget(false);
        has_view_point = false;
    }

    // 1. The user's turn of the view around the target.
    if (yaw_offset_rate != 0)
        yaw_offset = Wrap(yaw_offset + yaw_offset_rate * dt);

    // 2.-4. Look point, the target's angles, the model carried along with the look point.
    look_point = Look_Point();
    // Taken before the model is carried along with the target, so the wall test in step 17 covers
    // that movement as well as the model's own step.
    const Vector3D start = flight.Position();
    Matrix3D m = Target_Orientation(target, f);
    const Vector3D angles = m.Get_Euler();
    clock += dt;
    flight.Set_Target(look_point);
    flight.Track_Target(dt);

    // 5. Distance and speed limits.
    {
        const float dx = float(flight.x) - look_point.x, dy = float(flight.y) - look_point.y;
        horizontal_distance = std::sqrt(dx * dx + dy * dy);
        height = float(flight.z) - look_point.z;
        const float limit =
            horizontal_distance >= FAR_DISTANCE ? far_speed_limit : near_speed_limit;
        flight.forward_limit = flight.backward_limit = flight.current_forward_limit = limit;
    }

    // 6.-7. The target's forward axis and speed; the speed state.
    const Vector3D axis = m.Column(0);
    // Stays 0 for targets other than cars, which therefore cannot enter the fast or reversing
    // state. A car moving at 0.05 or less counts as standing, as its direction is then mostly
    // noise.
    float forward_speed = 0, steer = 0;
    if (target->class_bits & CLASS_CAR) {
        if (f.velocity.Length() > 0.05f)
            forward_speed = axis.Dot(f.velocity);
        if (auto* extra = dynamic_cast<Camera_Target*>(target))
            steer = extra->Camera_Steering_Angle();
    }
    Camera_Shared& s = shared;
    const float speed = std::fabs(forward_speed);
    // The two thresholds give hysteresis. With a reference of 10 the state is entered at 12 and
    // left below 8, so a speed hovering near 10 does not flip the camera. Forward or reverse is
    // decided on entry, and changing between them leads through state 0.
    if (s.speed_state == 0) {
        if (speed >= 1.2f * CAMERA_SPEED_REFERENCE)
            s.speed_state = forward_speed >= 0 ? 1 : 2;
    } else if (speed < 0.8f * CAMERA_SPEED_REFERENCE) {
        s.speed_state = 0;
    }
    s.forward_axis = axis;

    // 8.-9. Headings and the orbit around the look point.
    const float target_heading = Angle_Of(axis.y, axis.x);
    float orbit = GROUP_ORBIT_SPEED[group] * (s.speed_state == 0 ? 0.5f : 1.0f);
    const float wanted = target_heading + steer * look_ahead - yaw_offset;
    const float error = Wrap(float(flight.heading) - wanted);
    float rate_term = 0;
    // The sideways speed that keeps pace with a turning target: heading change per second times
    // the radius. A turn of 0.02 rad in 0.02 s at a distance of 12 needs a speed of 12. Without it
    // the camera would start moving only after an error had built up.
    if (!first_frame)
        rate_term = Wrap(previous_wanted_heading - wanted) / dt * horizontal_distance;
    first_frame = 0;
    previous_wanted_heading = wanted;
    const float size = std::fabs(error);
    // At half the falloff angle, 10 degrees, a quarter of the orbit speed is left, which brakes
    // the camera as it nears the wanted heading.
    if (size < ORBIT_FALLOFF)
        orbit *= (size / ORBIT_FALLOFF) * (size / ORBIT_FALLOFF);
    if (size < ORBIT_DEAD)
        orbit = 0;
    if (error < 0)
        orbit = -orbit;
    flight.Strafe_Left_Off();
    flight.Strafe_Right_Off();
    // Capped both ways: a target turning fast far away must not fling the camera either way.
    const double side_limit = flight.sideways_limit;
    flight.commanded_sideways = std::clamp(double(orbit + rate_term), -side_limit, side_limit);

    // 10. The mode's values.
    const CameraMode& mode = Mode();
    const bool reversing = s.speed_state == 2;
    float distance = (reversing ? mode.reverse_distance : mode.distance) * distance_scale;
    float up = (reversing ? mode.reverse_height : mode.height) * height_scale;
    flight.pitch_offset = reversing ? mode.reverse_pitch_offset : mode.pitch_offset;

    // 11. The slope turns the wanted offsets.
    float slope = s.speed_state == 0
                      ? angles.y
                      : -Angle_Of(axis.z, std::sqrt(axis.x * axis.x + axis.y * axis.y));
    // Held to 22.5 degrees either way, so a target standing on end does not swing the camera
    // overhead or beneath it.
    slope = std::clamp(slope, -SLOPE_LIMIT, SLOPE_LIMIT);
    const float sc = std::cos(slope), ss = std::sin(slope);
    // Rotates the pair of distance and height by the slope. With the nose 22.5 degrees down, 12
    // back and 3 up become about 9.9 back and 7.4 up, keeping the camera above the slope behind
    // the target.
    const float distance_turned = sc * distance - ss * up, up_turned = sc * up + ss * distance;
    const float near_distance = sc * anchor.near_distance - ss * anchor.near_height;
    const float near_up = sc * anchor.near_height + ss * anchor.near_distance;

    // 12.-13. Probes from the near point to the wanted point; the errors against what is free.
    const float hc = std::cos(target_heading), hs = std::sin(target_heading);
    const Vector3D near_point =
        look_point +
        Vector3D(-anchor.near_distance * hc, -anchor.near_distance * hs, anchor.near_height);
    const Vector3D far_point = look_point + Vector3D(-distance * hc, -distance * hs, up);
    const float t = Probe(near_point, far_point);
    // The goal lies between the near and the wanted distance, at the free fraction of the probe.
    // Near 2, wanted 10 and half the way free give a goal of 6; a camera at 9 then has an error of
    // 3. Positive errors mean too far or too high.
    distance_error =
        horizontal_distance - (near_distance + (distance_turned - near_distance) * t * PROBE_SHORT);
    height_error = height - (near_up + (up_turned - near_up) * t * PROBE_SHORT);

    // 14.-15. Thrust and climb; the model's step.
    flight.Forward_Off();
    flight.Backward_Off();
    // Thrust grows with the error: 0.5 off gives a quarter, 2 or more gives full thrust, which
    // eases the camera in without overshooting hard.
    const float amount = std::min(1.0f, std::fabs(distance_error) / THRUST_DISTANCE);
    if (distance_error > 0)
        flight.Set_Forward_Thrust(amount);
    else
        flight.Set_Backward_Thrust(amount);
    flight.Up_Off();
    flight.Down_Off();
    // Climbing is on or off, so this dead band of 0.3 either way keeps the camera from bobbing
    // around the goal height.
    if (height_error > CLIMB_DEAD)
        flight.Down_On();
    else if (height_error < -CLIMB_DEAD)
        flight.Up_On();
    flight.Step(dt);

    // 16. The eye view.
    if (mode.eye_view && (target->class_bits & CLASS_DYNAMIC_ENTITY)) {
        const Vector3D eye = f.position + Rotated(f.orientation, anchor.eye_point);
        // The camera first flies toward the target. Once within 4 of the eye point, taken without
        // its sideways offset, the flag latches and the camera is set on the eye point on each
        // frame until NextMode clears it.
        if (!eye_reached) {
            const Vector3D plain{anchor.eye_point.x, 0.0f, anchor.eye_point.z};
            const Vector3D centre = f.position + Rotated(f.orientation, plain);
            if ((flight.Position() - centre).Length() < EYE_REACH)
                eye_reached = 1;
        }
        if (eye_reached)
            flight.Set_Position(eye);
    }

    // 17. The line of sight: a move into a wall, or a sight blocked too long, pulls the camera
    // in front of the wall.
    Vector3D end = flight.Position();
    {
        const Vector3D motion = end - start;
        bool blocked = false;
        Probe(start, end, &motion, &blocked);
        Space_class* space = Owner();
        WorldPolygon* polygon = nullptr;
        // A single ray from the near point to the camera. The clock restarts while it is free, so
        // an obstacle passing through the view for less than a second does not move the camera.
        First_Hit(space, near_point, end, CAMERA_PROBE_MASK, &polygon);
        if (!polygon)
            last_clear_sight = clock;
        if (blocked || (polygon && clock - last_clear_sight > SIGHT_PATIENCE)) {
            // The pull-in uses the thick probe and stops just short of its nearest hit. The speeds
            // are zeroed so that the model does not carry its momentum back into the wall on the
            // next frame.
            const float free = Probe(near_point, end);
            end = near_point + (end - near_point) * (free * PROBE_SHORT);
            flight.forward_speed = flight.sideways_speed = flight.vertical_speed = 0;
        }
        flight.Set_Position(end);
    }

    // 18. Roll with the target, smoothed.
    {
        // By these limits 5 degrees gives 0, 15 passes unchanged and 30 becomes 22.5. A target
        // lying on its side or its roof gives 0, so the view stays level.
        float r = angles.x;
        if (std::fabs(r) < ROLL_MIN || std::fabs(r) >= ROLL_MAX)
            r = 0;
        r = std::clamp(r, -ROLL_CLAMP, ROLL_CLAMP);
        const float rest = r - s.smoothed_roll;
        // When the rest fits into this frame's step the roll is set exactly, which avoids
        // overshooting and trembling around the goal.
        if (std::fabs(rest) / dt <= ROLL_RATE)
            s.smoothed_roll = r;
        else
            s.smoothed_roll += (rest > 0 ? ROLL_RATE : -ROLL_RATE) * dt;
    }

    // 19.-20. Heading toward the look point; the orientation.
    flight.Set_Heading(std::atan2(flight.target_y - flight.y, flight.target_x - flight.x));
    Matrix3D view = Matrix3D::From_Euler(float(flight.Bank()) + s.smoothed_roll,
                                         -float(flight.View_Pitch()), float(flight.heading));
    // From here on `at` is the place that is drawn. The ground and water corrections change it but
    // are not written back to the flight model, which goes on from `end` next frame.
    Vector3D at = end;
    if (ground_mode) {
        // Casts from 1000 down to -1000 at the camera's x and y; a hit at fraction 0.4 means a
        // height of 200. The first polygon from above counts, a roof included. Without a hit the
        // height stays.
        const float ground = First_Hit(Owner(), {at.x, at.y, GROUND_REACH},
                                       {at.x, at.y, -GROUND_REACH}, CAMERA_PROBE_MASK);
        if (ground < 1.0f)
            at.z = GROUND_REACH - 2 * GROUND_REACH * ground + GROUND_CLEARANCE;
        view = Matrix3D::From_Euler(0, 0, float(flight.heading));
    }
    // Replaces the view computed above, so the smoothed roll and the level view of the ground mode
    // do not apply here: the eye turns rigidly with the target's body, plus the mode's pitch and
    // the user's yaw.
    if (eye_reached) {
        Matrix3D::Multiply(view, Matrix3D::From_Euler(0, mode.pitch_offset, yaw_offset),
                           f.orientation);
        if (!glass_hidden && (target->class_bits & CLASS_CAR)) {
            glass_hidden = 1;
            if (CModel* model = f.model)
                for (int i = 0; i < 3; ++i) {
                    CModelNode* node = model->FindNode(CAMERA_GLASS_NODES[i], true);
                    // A pane that is already off gets no mark, so Show_Glass will not switch on
                    // what something else had hidden.
                    if (!node || (model->Node_Flags(node->index) & NODE_OFF))
                        continue;
                    model->Set_Node_Flags(node->index, model->Node_Flags(node->index) | NODE_OFF);
                    glass_hidden_by_camera[i] = 1;
                }
        }
    }

    // 21. Water: the surface above or just below the camera; the overlay under it.
    {
        const Vector3D from = at + Vector3D(0, 0, WATER_PROBE_ABOVE);
        const Vector3D to = at - Vector3D(0, 0, WATER_CLEARANCE);
        WorldPolygon* surface = nullptr;
        const float hit = First_Hit(Owner(), from, to, CAMERA_WATER_MASK, &surface);
        water_level = surface ? from.z + (to.z - from.z) * hit : -FLT_MAX;
        underwater = surface && at.z < water_level;
        // Keeps the camera 0.2 clear of the surface on the side it is already on. With water at
        // 10, a camera at 10.05 is drawn at 10.2 and one at 9.9 at 9.8, so the underwater flag set
        // above stays true to the drawn place.
        if (surface) {
            if (at.z >= water_level && at.z < water_level + WATER_CLEARANCE)
                at.z = water_level + WATER_CLEARANCE;
            else if (at.z < water_level && at.z > water_level - WATER_CLEARANCE)
                at.z = water_level - WATER_CLEARANCE;
        }
        if (Camera_Water_Overlay) {
            const GameSettings& settings = Settings();
            if (underwater)
                Camera_Water_Overlay(settings.WaterColorMultiplier, settings.WaterSpriteFadeInTime);
            else
                Camera_Water_Overlay(0.0f, settings.WaterSpriteFadeOutTime);
        }
    }

    // 22. The world object follows, through the portals between the look point and it.
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
    // The view velocity is this frame's motion in the target's space (the camera's world
    // position may lie in another space, behind a portal, in other coordinates), turned like
    // the view by the portals crossed. The world object is placed every frame: even standing
    // still, a view beyond a portal takes the portal's turn.
    s.view_velocity = has_view_point ? (at - view_point) * (1.0f / dt) : Vector3D();
    // Stored before the portal transform, in the target's coordinates, so the next frame subtracts
    // like from like.
    view_point = at;
    has_view_point = true;
    Space_class* from_space = target->Owner();
    Rigid_Transform crossing;
    Space_class* space = from_space ? from_space->Follow_Move(look_point, at, &crossing) : nullptr;
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    Matrix3D::Multiply(orientation, view, crossing.rotation);
    s.view_velocity.Rotate(crossing.rotation);
    Set_Position(crossing.Apply(at), CAMERA_RADIUS, space);
    position = Sphere().center;
    // The member now names a point one unit ahead of the camera in the camera's own space, not the
    // target's look point; the next Execute computes that one anew.
    look_point = position + orientation.Column(0);

    // 23. The view of the frame.
    Render_Camera_Position = position;
    Render_Camera_Orientation = orientation;
    Render_Camera_Space = Owner();
    Render_Camera_Velocity = s.view_velocity;
}

void CCamera::Draw() {
    RenderDevice* device = Render_Device;
    if (!device || !target || !active || !Settings().DebugInfo)
        return;
    // The sign is + once the eye view is reached; then come distance and height, and in brackets
    // their errors, all cut to whole numbers.
    char text[128];
    std::snprintf(text, sizeof text, "Camera %s %s: %i,%i(%i,%i)", eye_reached ? "+" : "-",
                  Mode().label, int(horizontal_distance), int(height), int(distance_error),
                  int(height_error));
    device->Draw_Text(DEBUG_X, DEBUG_Y, text, false, nullptr);
}

// The camera starts asleep: Execute and Draw return at once and input is refused until a message
// that a car or robot was taken gives it a target.
CCamera* Create_Start_Up_Camera() {
    auto* camera = new CCamera;
    camera->active = 0;
    return camera;
}

namespace {

void Build_Camera(GameApplication&, bool) {
    Create_Start_Up_Camera();
}

} // namespace

// Registers the builder and no more; the camera itself is created when the camera step of entity
// building runs.
void Install_Camera_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_CAMERA, Build_Camera);
}
