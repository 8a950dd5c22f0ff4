// The physical car's construction, wheels, suspension, wheel collisions and wheel drawing
// transforms, and its saved-game record. The tyre model is in tyre.cpp.
//
// Saved-game record of the car, after the physical entity's, little-endian:
//   f32 steering angle
//   u8  gear
//   4 x the wheel record of 224 bytes (offsets within it):
//       0 u8 present, 3 padding bytes          4 u32 node reference (0; not used when read)
//       8 3 x f32 attach point                20 3 x f32 last attach point
//      32 3 x f32 suspension vector           44 f32 spring stiffness
//      48 f32 damping                         52 f32 contact fraction
//      56 f32 previous raw fraction           60 f32 raw fraction
//      64 3 x f32 forward vector              76 f32 coasting friction
//      80 f32 braking friction                84 f32 longitudinal deflection
//      88 f32 lateral deflection              92 f32 longitudinal damping
//      96 f32 lateral damping                100 u8 axle pair, 3 padding bytes
//     104 f32 angular speed                  108 f32 spin angle
//     112 f32 travel                         116 u8 ground material, 3 padding bytes
//     120 f32 bump offset                    124 f32 tyre width
//     128 f32 ignition temperature           132 u32 0
//     136 3 x f32 ground velocity            148 u32 rest reference (0; not used when read)
//     152 9 x f32 base orientation (rows)    188 3 x f32 base position
//     200 f32 initial hit points             204 f32 last seen hit points
//     208 u8 rear, 3 padding bytes           212 f32 key-0 reach
//     216 f32 steering lock                  220 f32 key-4 reach
//   for each present wheel: 9 x f32 its base orientation (rows)
//   u8  151
// Loading takes the present flags and nodes from the model, caches the rest transforms again
// and only then reads the per-wheel orientations, so the damage tilt survives.
#include "vehicles/physical_car.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "physics/contacts.h"
#include "physics/rigid_step.h"
#include "space/hit_material.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"
#include "sys/random.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Runs the wheels of a car on top of the general physical entity. The constructor turns the
// model's parts and the car descriptor into four CarWheel records. In a physics step Wheel_Forces
// casts each present wheel's suspension segment at the ground and adds spring, damper, drive and
// tyre forces, Wheel_Collisions handles wheels that run into things, and AfterPhysics turns the
// result into part transforms. Execute tilts damaged wheels, and the save and load methods carry
// the records over. The order of these names fixes the wheel indices used throughout: 0 and 1 are
// the front, 2 and 3 the rear, even numbers left.
const char* const CAR_WHEEL_NAMES[CAR_WHEEL_COUNT] = {"wheel_l_f", "wheel_r_f", "wheel_l_b",
                                                      "wheel_r_b"};

namespace {

constexpr float TWO_PI = 2.0f * MATH_PI;
// The wheels' ground cast: polygons and hulls, with the hit normal.
constexpr uint32_t WHEEL_CAST_FLAGS = CAST_POLYGONS | CAST_HULLS | CAST_NORMAL; // 0x205
// The world probe of a car whose wheels all hang: polygons and hulls.
constexpr uint32_t BODY_PROBE_FLAGS = CAST_POLYGONS | CAST_HULLS; // 5
// At this rate a tyre deflection of 1 is gone after about 0.3 seconds in the air.
constexpr float AIR_DEFLECTION_DECAY = 3.3333f;                   // per second, toward 0
// Lower bound for the contact fraction while bump and wobble are added in Wheel_Forces; a bump
// that would reach it is taken back.
constexpr float MIN_FRACTION = 0.45f;
// Wheel_Radius replaces anything at or below this, which keeps its callers' divisions finite.
constexpr float MIN_WHEEL_RADIUS = 0.001f; // metres
// The ground's grip: a sliding friction smaller than this in size stands for an unset 1; the
// rest is kept within the two limits.
constexpr float UNSET_GRIP = 0.1f;
constexpr float MIN_GRIP = 0.2f, MAX_GRIP = 2.0f;
// Marks a wheel without known ground; it is also the highest value the one-byte ground_material
// can hold, so real indices must stay below it.
constexpr uint8_t NO_GROUND_MATERIAL = 255;

// Null for a missing library or a negative index, so callers test the result instead of the index.
const CMaterial* Material(int index) {
    const CGameModelLibrary* library = Game_Model_Library();
    return library && index >= 0 ? library->materials.Get(index) : nullptr;
}

// The largest absolute component.
float Reach(const Vector3D& v) {
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}
// The component of largest magnitude, with its sign.
float Dominant(const Vector3D& v) {
    // The comparisons are strict, so on a tie the earlier component wins. For example (0.1, -0.5,
    // 0.3) gives -0.5.
    float d = v.x;
    if (std::fabs(v.y) > std::fabs(d))
        d = v.y;
    if (std::fabs(v.z) > std::fabs(d))
        d = v.z;
    return d;
}

// The record's padding bytes.
void Pad(Physics_Save_Writer& o, int n) {
    for (int i = 0; i < n; ++i)
        o.Put_Value<uint8_t>(0);
}
void Skip(Physics_Save_Reader& in, int n) {
    for (int i = 0; i < n; ++i)
        in.Get_Value<uint8_t>();
}

} // namespace

Car_Chassis_Values Chassis_Values_Of(const CCarBodyDesc& desc) {
    // The car descriptor's unnamed values in their stored order: engine response, low-speed
    // and top-speed steering limits (degrees), return speed, coasting friction, braking
    // friction, longitudinal and lateral damping, steering-rate divisor; the sliding grip is
    // its 0.5 value and the damping value D the base section's value 1.0.
    Car_Chassis_Values v;
    v.mass = desc.mass;
    v.damping_value = desc.value_1;
    v.top_speed_steer_limit = desc.values_a[2];
    v.coasting_friction = desc.values_a[4];
    v.braking_friction = desc.values_a[5];
    v.longitudinal_damping = desc.values_a[6];
    v.lateral_damping = desc.values_a[7];
    v.sliding_grip = desc.value_05;
    return v;
}

// Indices of 255 and up are turned away here and negative ones by Material, so the cast to one
// byte below loses nothing. In those cases the caller gets the default Wheel_Ground.
Wheel_Ground Wheel_Ground_Of(int material) {
    Wheel_Ground ground;
    const CMaterial* m = material < NO_GROUND_MATERIAL ? Material(material) : nullptr;
    if (!m)
        return ground;
    ground.material = uint8_t(material);
    // Written so that a value that is not a number gives grip 1 and no roughness.
    const float grip = m->sliding_friction;
    // For example 0.05 counts as unset and gives 1, 0.15 is raised to 0.2, and 3 is cut to 2. A
    // negative value of at least 0.1 in size ends at the lower limit, 0.2.
    ground.grip = std::fabs(grip) >= UNSET_GRIP ? std::clamp(grip, MIN_GRIP, MAX_GRIP) : 1.0f;
    ground.roughness = m->roughness > 0 ? std::min(m->roughness, 1.0f) : 0.0f;
    return ground;
}

PhysicalCarEntity::PhysicalCarEntity(const char* model_file, const char* name, Space_class* space,
                                     uint16_t kernel_flags, const Vector3D* position,
                                     const Matrix3D* orientation, CModel* model, int32_t priority,
                                     int skin)
    : Dynamic_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                           priority, skin) {
    // The order below matters: the body type is checked before the descriptor is cast, the wheels
    // are found before they are set up, and their travel must be known before springs and
    // suspension are computed. The trails are created after the checks that can throw here and in
    // Setup_Wheel, because this class's destructor does not run for an object whose constructor
    // threw.
    Set_Type_Bits(Type_Bits() | CLASS_CAR);
    Physics_Flags() &= ~PHYSICS_PINNED;
    CModel* m = Model();
    const CBodyDesc* desc = m ? m->Body_Desc() : nullptr;
    // This test is what makes the cast to CCarBodyDesc below valid. A model without a body
    // descriptor is refused in the same way.
    if (!desc || !(desc->Get_Type() & CAR_BODY_TYPE_BIT))
        Throw_Text(CAR_ERROR_NOT_A_CAR);
    chassis = Chassis_Values_Of(static_cast<const CCarBodyDesc&>(*desc));
    wheel_count = CAR_WHEEL_COUNT;
    Find_Wheels();
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        Setup_Wheel(i);
    m->UpdateNodeVisibility();

    // The load split between the axles and the springs that carry it.
    const CarWheel& lf = wheels[0];
    const CarWheel& lb = wheels[2];
    // The left wheels stand for their axles; a missing one puts its axle at 0.
    front_axle_x = lf.present ? m->Transform(lf.node).position.x : 0;
    rear_axle_x = lb.present ? m->Transform(lb.node).position.x : 0;
    const float span = front_axle_x - rear_axle_x;
    // Lever rule about the body's origin: the axle nearer to it carries more. With the front at
    // 1.5 and the rear at -1.0 the span is 2.5, so the front share is 0.4 and the rear share 0.6.
    // Axles at the same place split the load evenly.
    const float front_share = span != 0 ? std::fabs(rear_axle_x / span) : 0.5f;
    const float rear_share = span != 0 ? std::fabs(front_axle_x / span) : 0.5f;
    const float g = Settings().G;
    const float front_travel = lf.travel, rear_travel = lb.travel;
    driven_wheel_count = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = wheels[i];
        if (!w.present)
            continue;
        const bool front = i < 2;
        const float t = front ? front_travel : rear_travel;
        const float share = front ? front_share : rear_share;
        // Chosen so that a wheel carries half its axle's load at contact fraction 0.875. With
        // share 0.6, g 10, mass 1000 and travel 0.1 the spring is 30000; Wheel_Forces multiplies
        // it by the compression 0.25 and the suspension length 0.4, which gives 3000 of the axle's
        // 6000. Zero travel gives no spring instead of a division by zero.
        w.spring = t > 0 ? share * g * chassis.mass / (2.0f * t) : 0;
        // A higher damping value in the descriptor means a weaker damper: 5 gives 8000, and 10
        // gives none.
        w.damping = (10.0f - chassis.damping_value) * 8000.0f * 0.2f;
        w.forward = {0.4f, 0, 0};
        const Vector3D rest = m->Transform(w.node).position;
        w.attach_point = {rest.x, rest.y, rest.z + 3.0f * front_travel - Wheel_Radius(i)};
        // Four travels long and pointing down in the body frame. Contact fractions between 0.5 and
        // 1 are the working range, so a wheel moves through two travels from fully pressed in to
        // hanging.
        w.suspension = {0, 0, -4.0f * t};
        w.rear = front ? 0 : 1;
        w.coasting_friction = chassis.coasting_friction;
        w.braking_friction = chassis.braking_friction * 0.5f;
        w.longitudinal_damping = chassis.longitudinal_damping;
        w.lateral_damping = chassis.lateral_damping;
        const CBodyDesc* hull = m->Node(w.node)->hull;
        const uint32_t flags = hull ? hull->hull_flags : 0;
        // Decided by the part's steered flag, not by whether the wheel sits at the front.
        w.axle_pair = (flags & CAR_WHEEL_STEERED) ? 1 : 2;
        if (flags & CAR_WHEEL_DRIVEN)
            ++driven_wheel_count;
        w.ground_material = 255;
    }
    // Has to run while the parts still stand as modelled, because Spin_Wheels later overwrites
    // their transforms with spin and suspension travel.
    Cache_Wheel_Rest();

    const CarWheel& rb = wheels[3];
    rear_wheel_radius = rb.present ? Wheel_Radius(3) : 1.0f;
    const float rest_z = rb.present ? m->Transform(rb.node).position.z : 0;
    // The height of the tyre's underside with the suspension half a travel below the modelled
    // position, which is where fraction 0.875 puts the wheel. A part at height 0 with radius 0.3
    // and travel 0.1 gives -0.35.
    floor_offset = rest_z - rear_wheel_radius - (lf.present ? lf.travel * 0.5f : 0);
    top_speed = 69.444f;
    Create_Trails();
    // Comes after the wheel loop because it derives last_attach_point from attach_point.
    StopMotion();
    density_factor = 5.0f;
}

PhysicalCarEntity::~PhysicalCarEntity() {
    Delete_Trails();
    Release_Squeal();
}

void PhysicalCarEntity::Find_Wheels() {
    CModel& m = *Model();
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = wheels[i];
        // Clears whatever the record held, so a wheel whose part is not found stays at the
        // defaults.
        w = CarWheel{};
        const CModelNode* node = m.FindNode(CAR_WHEEL_NAMES[i], true);
        if (!node)
            continue;
        w.node = node->index;
        w.present = true;
        m.MakeElementUnique(w.node, false);
    }
}

float PhysicalCarEntity::Wheel_Radius(int index) const {
    // The wheel's spin divides by its radius: a radius that is not positive (or not a number)
    // counts as the default 1.
    const CarWheel& w = wheels[index];
    const CModelNode* node = w.present ? Model()->Node(w.node) : nullptr;
    // The hull's type is checked before the cast, so a wheel part with another kind of hull falls
    // through to radius 1.
    if (node && node->hull && node->hull->Get_Type() == BODY_TYPE_WHEEL) {
        const float radius = static_cast<const CWheelBodyDesc*>(node->hull)->wheel_value;
        return radius > MIN_WHEEL_RADIUS ? radius : 1.0f;
    }
    return 1.0f;
}

float PhysicalCarEntity::Wheel_Hit_Points(int index) const {
    const CarWheel& w = wheels[index];
    // A missing wheel and a part without a hull both read as 0, so callers cannot tell these from
    // a destroyed wheel.
    const CModelNode* node = w.present ? Model()->Node(w.node) : nullptr;
    return node && node->hull ? float(node->hull->current_hit_points) : 0.0f;
}

void PhysicalCarEntity::Setup_Wheel(int index) {
    CarWheel& w = wheels[index];
    if (!w.present)
        return;
    CModel& m = *Model();
    if (CBodyDesc* hull = m.GetNodeHull(w.node))
        hull->hull_flags |= HULL_FLAG_INVISIBLE;
    const CModelNode* node = m.Node(w.node);
    // A bare part with neither geometry nor hull does not count as a wheel; from here on it is
    // treated like a missing one.
    if (!node->element && !node->hull) {
        w.present = false;
        return;
    }
    const CGeomObject* element = m.Geometry(w.node);
    // Tyre width: across the element's axis that lies closest to the body's y axis.
    if (element) {
        const OrientedBox3D& box = element->box;
        const float* half = &box.half_extents.x;
        // The first two axes are tested and the third is the fallback. An axis counts as sideways
        // when the y component of its row exceeds 0.6 in size. The extents are read as an array
        // starting at x, so x, y and z must lie next to each other in that order.
        int axis = 2;
        for (int a = 0; a < 2; ++a)
            if (std::fabs(box.axes.Row(a).y) > 0.6f) {
                axis = a;
                break;
            }
        w.tyre_width = 2.0f * half[axis];
    }
    // The suspension, steering and camber come from the part's keys 0, 6 and 4.
    const auto* compound = dynamic_cast<const CCompoundObject*>(node->element);
    // A wheel part must be a compound object with enough animation keys. A part that has just a
    // hull has no element, fails the cast and ends in the throw below, so the whole car is
    // refused, not this one wheel.
    const CKeyTrack* track = compound ? compound->key_track.get() : nullptr;
    if (!track || track->key_count < CAR_WHEEL_KEYS)
        Throw_Text(CAR_ERROR_NO_KEYS);
    Vector3D position, angles;
    track->DecodeKey(0, &position, nullptr, nullptr, nullptr);
    // The key's largest offset is scaled by ten for the travel: a reach of 0.01 gives 0.1. The
    // unscaled reach is kept because the saved record carries it.
    w.key0_reach = Reach(position);
    w.travel = 10.0f * w.key0_reach;
    track->DecodeKey(4, nullptr, &angles, nullptr, nullptr);
    w.key4_reach = Reach(angles);
    const uint32_t flags = node->hull ? node->hull->hull_flags : 0;
    // Key 6 is read for steered wheels alone; the others keep the record's default lock. The sign
    // of the largest angle is reversed.
    if (flags & CAR_WHEEL_STEERED) {
        track->DecodeKey(6, nullptr, &angles, nullptr, nullptr);
        w.steering_lock = -Dominant(angles);
    }
    float hit_points = Wheel_Hit_Points(index);
    // Used later as a divisor for the wheel's health, so it must not be zero; 100 stands in when
    // the part reports none.
    w.initial_hit_points = hit_points > 0 ? hit_points : 100.0f;
    w.last_hit_points = hit_points;
    // A random starting angle keeps the wheels from all standing alike. A Random_Int of 16384, for
    // example, gives half a turn.
    w.spin_angle = float(Random_Int()) * TWO_PI / 32768.0f;
    const CMaterial* material = element ? Material(element->common_material) : nullptr;
    w.ignition_temperature = material ? material->ignition_temperature : 200.0f;
}

void PhysicalCarEntity::Cache_Wheel_Rest() {
    CModel& m = *Model();
    for (CarWheel& w : wheels) {
        if (!w.present)
            continue;
        const CNodeTransform& t = m.Transform(w.node);
        // Two copies are kept on purpose: rest_orientation stays as modelled, while
        // base_orientation takes the damage tilt that Execute computes from it.
        w.rest_cached = true;
        w.rest_orientation = t.rotation;
        w.base_orientation = t.rotation;
        w.base_position = t.position;
    }
}

void PhysicalCarEntity::Check_Wheels() {
    const CModel* m = Model();
    bool missing = false;
    for (CarWheel& w : wheels) {
        if (w.present) {
            const CModelNode* node = m ? m->Node(w.node) : nullptr;
            // This can only take presence away. A wheel once lost is not brought back here, and
            // the missing flag below is set but not cleared.
            w.present = node && node->index == w.node;
        }
        missing |= !w.present;
    }
    if (missing)
        Physics_Flags() |= CAR_PHYSICS_WHEEL_MISSING;
}

bool PhysicalCarEntity::All_Wheels_Present() const {
    return std::all_of(std::begin(wheels), std::end(wheels),
                       [](const CarWheel& w) { return w.present; });
}

void PhysicalCarEntity::Update_Wheel_Directions(float dt) {
    // Steering goes first so that the wheel directions use this step's angle, not the last one.
    Steering_Update(dt);
    const CModel* m = Model();
    for (CarWheel& w : wheels) {
        // Unsteered wheels are skipped and keep the straight-ahead direction set by the
        // constructor. The vector keeps length 0.4 at any angle.
        const CModelNode* node = w.present ? m->Node(w.node) : nullptr;
        if (node && node->hull && (node->hull->hull_flags & CAR_WHEEL_STEERED))
            w.forward = {0.4f * std::cos(steering_angle), 0.4f * std::sin(steering_angle), 0};
    }
}

void PhysicalCarEntity::ExtendContactBox(OrientedBox3D& oriented, Box3D& box) {
    // Both boxes the base widens here are in the body frame.
    for (const CarWheel& w : wheels) {
        // Both ends of the suspension are added, because Wheel_Forces casts along its full length.
        Box_Add_Point(box, w.attach_point);
        Box_Add_Point(box, w.attach_point + w.suspension);
    }
}

void PhysicalCarEntity::ExtendSweptBox(const Vector3D& reference,
                                       const Matrix3D& candidate_orientation,
                                       OrientedBox3D& oriented, Box3D& box) {
    // The box is in the axes of the shared query box (its rows), about the world origin.
    const Matrix3D& axes = oriented.axes;
    // Takes a point from the body frame to the world for the given pose, then into the axes of the
    // query box.
    const auto add = [&](const Matrix3D& orientation, const Vector3D& origin, const Vector3D& p) {
        Vector3D world = p;
        world.Rotate(orientation);
        world += origin;
        world.Rotate(axes);
        Box_Add_Point(box, world);
    };
    for (const CarWheel& w : wheels) {
        if (!w.present)
            continue;
        // The same two points that Wheel_Collisions tests: the attach point and the middle of the
        // suspension. Adding them for the current pose and for the candidate pose covers the
        // wheel's movement in this step.
        const Vector3D half = w.attach_point + w.suspension * 0.5f;
        add(fields.orientation, fields.position, w.attach_point);
        add(fields.orientation, fields.position, half);
        add(candidate_orientation, reference, w.attach_point);
        add(candidate_orientation, reference, half);
    }
}

void PhysicalCarEntity::AddWheelForces(float step, Vector3D& force, Vector3D& torque, bool& drive,
                                       HitList* list) {
    Wheel_Forces(step, force, torque, drive, list);
}

void PhysicalCarEntity::Wheel_Forces(float dt, Vector3D& force, Vector3D& torque, bool& drive,
                                     HitList* list) {
    // Works in three stages: a ground cast with spring and drive force for each wheel, a probe
    // below the body when no wheel touches, and the tyre forces for the car as a whole. The
    // contributions are added to force and torque, so what the caller passed in is kept.
    uint32_t& flags = Physics_Flags();
    // Grows at half speed, so the limit of 1 tested further down is reached after two seconds on
    // the brake. Releasing the pedal, or handing the car to the AI, starts it again from zero.
    if (brake_pedal != 0 && !AI_Drives())
        brake_hold_time += dt * 0.5f;
    else
        brake_hold_time = 0;
    // Joins this step's contacts with those AfterPhysics kept from the previous one, so a contact
    // that has not yet been found again still counts.
    const uint32_t contact = flags | last_contact_flags;
    // The car lies on its side or roof when the body has a side contact that did not come from a
    // wheel. Drive_Wheel then gets spin already set, deflections are zeroed and the tyre forces
    // are left out.
    const bool on_side = (contact & PHYSICS_TOUCHED) && (contact & PHYSICS_SIDE_CONTACT) &&
                         !(flags & CAR_PHYSICS_WHEEL_COLLISION);
    const bool brakes = Brakes_Engaged();
    drive = ((flags & PHYSICS_SKIP_FORCES) || accelerator != 0 || reverse_pedal != 0) &&
            brake_pedal == 0 && !brakes;
    bool spin = on_side;
    const Matrix3D& M = fields.orientation;
    const Vector3D& p = fields.position;
    const bool first_step = flags & PHYSICS_SKIP_FORCES;
    bool touched = false;
    bool any_present = false;

    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = wheels[i];
        if (!w.present) {
            // Stored as fully pressed in, without adding any force.
            w.raw_fraction = w.contact_fraction = 0.5f;
            continue;
        }
        any_present = true;
        w.previous_raw_fraction = w.raw_fraction;
        Vector3D a = w.attach_point;
        a.Rotate(M);
        a += p;
        Vector3D s = w.suspension;
        s.Rotate(M);
        const Vector3D b = a + s;
        // Stands for no hit. Any value of 1 or more takes the hanging branch below.
        float L = 2.0f;
        Vector3D n{0, 0, 1};
        Dynamic_Entity_class* other = nullptr;
        Vector3D hit_point;
        Wheel_Ground ground;
        if (const CastResult* hit =
                WorldCollision::Cast_Segment_In_List(list, &a, &b, WHEEL_CAST_FLAGS)) {
            L = hit->fraction;
            n = hit->normal;
            hit_point = hit->point;
            if (hit->kind != CAST_KIND_POLYGON)
                other = dynamic_cast<Dynamic_Entity_class*>(hit->entity);
            // The material is looked up just for a hit within the segment; otherwise the default
            // ground applies.
            if (L <= 1.0f)
                ground = Wheel_Ground_Of(Cast_Hit_Material(*hit));
        }
        w.ground_material = ground.material;
        const float grip = ground.grip, roughness = ground.roughness;
        // Kept before bump and wobble are added, so the load used for traction below does not
        // jitter with the road's roughness.
        w.raw_fraction = std::max(L, 0.5f);
        w.ground_velocity = Vector3D();
        // The velocity of the point touched, its linear part plus the part from rotation, so that
        // a car standing on a moving or turning body is carried along.
        if (other && other != this)
            w.ground_velocity = other->Velocity() +
                                other->Angular_Velocity().Cross(hit_point - other->fields.position);
        const Vector3D last = w.last_attach_point;
        // Horizontal distance since the last step, at most 1. It scales the random bump, so a
        // standing car does not shake: with roughness 0.5 and travel 0.2 the random part stays
        // within 0.1 either way.
        const float travel =
            std::clamp(std::sqrt((a.x - last.x) * (a.x - last.x) + (a.y - last.y) * (a.y - last.y)),
                       0.0f, 1.0f);
        float bump =
            (float(Random_Int()) * 2.0f / 32767.0f - 1.0f) * roughness * travel + w.bump_offset;
        bump = std::clamp(bump, -roughness, roughness);
        float wobble = 0;
        const float hit_points = Wheel_Hit_Points(i);
        if (hit_points < w.initial_hit_points) {
            const float health = std::clamp(hit_points / w.initial_hit_points, 0.0f, 1.0f);
            // A damaged wheel runs out of round once per turn. At zero health the fraction grows
            // by up to 0.2 at half a turn, at half health by up to 0.1, and by nothing at spin
            // angle 0.
            wobble = (1.0f - std::cos(w.spin_angle)) * (1.0f - health) * 0.2f * 0.5f;
        }
        // While PHYSICS_SKIP_FORCES is set the fraction stays as measured.
        if (!first_step) {
            L += bump;
            if (!(L > MIN_FRACTION))
                L -= bump;
            L += wobble;
            if (!(L > MIN_FRACTION))
                L = MIN_FRACTION;
        }
        // The wheel hangs. Its tyre deflections run down toward zero from either side without
        // crossing it, and no force is added.
        if (L < 0 || L >= 1) {
            w.raw_fraction = w.contact_fraction = 1.0f;
            const float decay = dt * AIR_DEFLECTION_DECAY;
            for (float* d : {&w.longitudinal_deflection, &w.lateral_deflection})
                *d = *d > 0 ? std::max(*d - decay, 0.0f) : std::min(*d + decay, 0.0f);
            continue;
        }
        touched = true;
        flags |= PHYSICS_SUPPORTED;
        L = std::max(L, 0.5f);
        w.raw_fraction = std::max(w.raw_fraction, 0.5f);
        w.contact_fraction = L;
        // Maps the working range to compression: fraction 1 gives 0, 0.875 gives 0.25 and 0.5
        // gives 1.
        const float q = 2.0f - 2.0f * L;
        const float load = 2.0f - 2.0f * w.raw_fraction;
        const float radius = Wheel_Radius(i);
        // Rolling speed relative to the ground, using the horizontal parts of the car's forward
        // axis. At 10 on a platform that moves along at 2, a wheel of radius 0.4 turns at 8 / 0.4
        // = 20 radians per second.
        w.angular_speed =
            (forward_speed - (M.m[0][0] * w.ground_velocity.x + M.m[1][0] * w.ground_velocity.y)) /
            radius;
        if (on_side)
            w.longitudinal_deflection = w.lateral_deflection = 0;
        const CBodyDesc* hull = Model()->Node(w.node)->hull;
        const bool driven = hull && (hull->hull_flags & CAR_WHEEL_DRIVEN);
        // A driven front wheel takes part regardless of the brakes. A driven rear wheel is left
        // out while they are engaged or once the pedal has been held past the limit.
        if (driven && (!w.rear || (!brakes && brake_hold_time <= 1.0f)))
            Drive_Wheel(dt, i, load, grip, spin, force, torque);

        const float spring = q * w.spring;
        // Damps compression alone: the fraction must have become smaller than the previous raw
        // one. A rebounding wheel gets spring force without damping.
        float damper =
            L < w.previous_raw_fraction ? (w.previous_raw_fraction - L) * w.damping / dt : 0;
        if (w.ground_velocity.Length() > 0.01f)
            damper *= 2.0f;
        // Limits the damper to an eighth of the spring, half the spring's value at the 0.875
        // resting fraction, so a hard landing or a short step cannot throw the car up. Cars the
        // player does not drive get 30 percent of that.
        float cap = w.spring * 0.125f;
        if (!Player_Drives())
            cap *= 0.3f;
        const float strength = spring + std::min(damper, cap);
        const float length = s.Length();
        const Vector3D u = s.Normalized();
        const float d = u.Dot(n);
        // The suspension points down and a floor's normal up, so d is near -1 on flat ground and
        // the force follows the normal. When the normal lies more than about 45 degrees off the
        // suspension line, the force goes back up the suspension instead, so a steep face does not
        // shove the car sideways. A normal pointing along the suspension is turned round.
        const Vector3D direction = d > 0.707f ? -n : (d > -0.707f ? -u : n);
        const Vector3D f = direction * (strength * length);
        force += f;
        // The spring force acts at the attach point, not at the point where the tyre meets the
        // ground.
        Vector3D arm = w.attach_point;
        arm.Rotate(M);
        torque += arm.Cross(f);
    }

    if (!touched && any_present) {
        // All wheels hang: is the body itself on the ground?
        const float top = wheels[0].attach_point.z, reach = wheels[0].suspension.z;
        // The reach is negative because the suspension points down, so subtracting it moves
        // upward. With top 0.2 and reach -0.4 the probe runs from 1.0 to -1.0 along the body's up
        // axis.
        const Vector3D z = M.Column(2);
        const Vector3D from = p + z * (top - 2.0f * reach), to = p + z * (top + 3.0f * reach);
        const bool on_ground = Rigid_Step().experiment
                                   ? Segment_Meets_Test_Ground(from, to)
                                   : WorldCollision::Cast_Segment(this, nullptr, from, to,
                                                                  BODY_PROBE_FLAGS) != nullptr;
        if (on_ground)
            flags |= PHYSICS_SUPPORTED;
    }
    if (!on_side) {
        Vector3D tyre_force, tyre_torque;
        Tyre_Forces(dt, p, M, Velocity(), Angular_Velocity(), tyre_force, tyre_torque, spin, drive);
        force += tyre_force;
        torque += tyre_torque;
    }
    for (CarWheel& w : wheels) {
        if (!w.present)
            continue;
        // Uses the pose these forces were computed for; the next step measures its bump travel
        // from here.
        w.last_attach_point = w.attach_point;
        w.last_attach_point.Rotate(M);
        w.last_attach_point += p;
    }
}

void PhysicalCarEntity::AdjustContacts(const Vector3D& candidate_position, HitList* list) {
    Wheel_Collisions(candidate_position, list);
}

float PhysicalCarEntity::Kerb_Lift(const Vector3D& point, HitList* list) const {
    const PhysicsState* contact = physics_state;
    // A contact with something in contact->other gets no lift.
    if (!contact || contact->other)
        return 0;
    // The polygon met: the first along the point's sweep of this attempt.
    Vector3D from = point, to = point;
    from.Rotate(fields.orientation);
    from += fields.position;
    to.Rotate(Rigid_Step().candidate_orientation);
    to += Physics_Step().candidate_position;
    // The experiment mode has no world polygons to search, so a car in it is not lifted.
    const CastResult* hit = Rigid_Step().experiment
                                ? nullptr
                                : WorldCollision::Cast_Segment_In_List(
                                      list, &from, &to, CAST_POLYGONS | CAST_TRANSFORM);
    const WorldPolygon* polygon = hit && hit->kind == CAST_KIND_POLYGON ? hit->polygon : nullptr;
    if (!polygon || !polygon->vertices)
        return 0;
    // The point's height at the contact: the body's height blended at the contact fraction,
    // plus the point's height above the body's origin.
    const float b = contact->contact_fraction;
    Vector3D offset = contact->contact_point;
    offset.Rotate(fields.orientation);
    // With contact fraction 0.5, body heights 10.0 and 10.2 and an offset of -0.3, the point meets
    // the face at 10.1 - 0.3 = 9.8.
    const float height =
        (1.0f - b) * fields.position.z + b * Physics_Step().candidate_position.z + offset.z;
    // Doubles as the mark that no vertex was usable, in which case nothing is lifted.
    float top = -FLT_MAX;
    for (int i = 0; i < polygon->vertex_count; ++i) {
        if (!polygon->vertices[i])
            continue;
        // From the hit's space back into the body's.
        Vector3D v = polygon->vertices[i]->position - hit->translation;
        v.Rotate_Inverse(hit->rotation);
        top = std::max(top, v.z);
    }
    if (top == -FLT_MAX)
        return 0;
    // May come out zero or negative when the face's top lies below the point; the caller then
    // ignores it.
    return std::min(top - height + KERB_LIFT_CLEARANCE, KERB_LIFT_LIMIT);
}

void PhysicalCarEntity::Wheel_Collisions(const Vector3D& candidate_position, HitList* list) {
    bool any = false;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const CarWheel& w = wheels[i];
        if (!w.present)
            continue;
        const Vector3D middle_point = w.attach_point + w.suspension * 0.5f;
        // Both points are tested before either result is looked at, so a contact at the attach
        // point does not hide one at the middle.
        const bool top = ContactResponse(*this, w.attach_point, 1, list, nullptr, -1);
        const bool middle = ContactResponse(*this, middle_point, 1, list, nullptr, -1);
        if (!top && !middle)
            continue;
        any = true;
        // A steep face met (the kerb's side) lifts the car onto it: up to the face's highest
        // point and a little more, at most KERB_LIFT_LIMIT. The face is steep by the normal the
        // contact found, before the lean below (the leaned normal is never steep); a face above
        // the point, turned down at it, is a ceiling and lifts nothing.
        const Vector3D up = fields.orientation.Column(2);
        const bool steep = std::fabs(physics_state->contact_normal.Dot(up)) < KERB_STEEP_COSINE;
        AddContactNormal(*this, up, 6.0f);
        const float lift = steep ? Kerb_Lift(physics_state->contact_point, list) : 0.0f;
        if (lift > 0) {
            // The current and the candidate position rise by the same amount, which leaves the
            // step's movement unchanged. Wheels handled later in this loop start from the raised
            // pose.
            fields.position.z += lift;
            Physics_Step().candidate_position.z += lift;
            fields.flags |= ENTITY_MOVED;
        }
    }
    (void)candidate_position; // the step's own candidate, raised with the body above
    // Tells Wheel_Forces that a side contact came from a wheel, so the car is not taken to be
    // lying on its side. Execute clears it at the start of a frame.
    if (any)
        Physics_Flags() |= CAR_PHYSICS_WHEEL_COLLISION;
}

void PhysicalCarEntity::AfterPhysics(float dt) {
    last_contact_flags = Physics_Flags() & (PHYSICS_TOUCHED | PHYSICS_SIDE_CONTACT);
    Spin_Wheels(dt);
}

void PhysicalCarEntity::Spin_Wheels(float dt) {
    CModel* m = Model();
    if (!m)
        return;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = wheels[i];
        const CModelNode* node = w.present ? m->Node(w.node) : nullptr;
        // The node's own index must still match the one stored; otherwise the part is gone and the
        // wheel is dropped for good.
        if (!node || node->index != w.node) {
            w.present = false;
            continue;
        }
        // A resting car gets no new wheel speeds from the force step, so the spin dies away here
        // by about a third per second.
        if (Physics_Flags() & PHYSICS_RESTING)
            w.angular_speed *= 1.0f - dt * 0.33333334f;
        // The remainder keeps the sign of the angle, so a car rolling backward needs the
        // correction below: -1 becomes about 5.28.
        w.spin_angle = std::fmod(w.spin_angle + dt * w.angular_speed, TWO_PI);
        if (w.spin_angle < 0)
            w.spin_angle += TWO_PI;
        const bool steered = node->hull && (node->hull->hull_flags & CAR_WHEEL_STEERED);
        // Spin and steering are applied on top of base_orientation, which carries the damage tilt,
        // so a bent wheel visibly wobbles as it turns.
        Matrix3D turn = Matrix3D::From_Euler(0, w.spin_angle, steered ? steering_angle : 0);
        Matrix3D rotation;
        Matrix3D::Multiply(rotation, turn, w.base_orientation);
        Vector3D position = w.base_position;
        // Fraction 0.75 leaves the wheel where it was modelled, 0.5 raises it by one travel and 1
        // lowers it by one.
        position.z += (3.0f - 4.0f * w.contact_fraction) * w.travel;
        m->SetNodeTransform(w.node, &rotation, &position);
        // The transform relative to the parent is set along with the one in the model's frame, so
        // the two agree. A part without a parent uses the same values for both.
        if (node->parent != MODEL_NO_NODE && m->Node(node->parent)) {
            const CNodeTransform& parent = m->Transform(node->parent);
            Matrix3D local;
            Matrix3D::Multiply_Transposed(local, rotation, parent.rotation);
            Vector3D offset = position - parent.position;
            offset.Rotate_Inverse(parent.rotation);
            m->SetNodeLocalTransform(w.node, &local, &offset);
        } else {
            m->SetNodeLocalTransform(w.node, &rotation, &position);
        }
        m->Set_Node_Flags(w.node, m->Node_Flags(w.node) | NODE_MOVED);
    }
}

void PhysicalCarEntity::Simple_Wheels() {
    Check_Wheels();
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = wheels[i];
        if (!w.present)
            continue;
        w.angular_speed = forward_speed / Wheel_Radius(i);
        w.contact_fraction = 0.875f;
    }
}

void PhysicalCarEntity::Reset_Wheels() {
    for (CarWheel& w : wheels) {
        // Starting from 0.5 keeps the next step from damping: the fraction used there is at least
        // 0.5, so it cannot be smaller than the previous one.
        w.contact_fraction = w.previous_raw_fraction = w.raw_fraction = 0.5f;
        w.longitudinal_deflection = w.lateral_deflection = 0;
        w.angular_speed = 0;
        w.bump_offset = 0;
    }
}

void PhysicalCarEntity::StopMotion() {
    Dynamic_Entity_class::StopMotion();
    steering_angle = 0;
    brake_hold_time = 0;
    gear = CAR_GEAR_NEUTRAL;
    accelerator = reverse_pedal = steer_left = steer_right = brake_pedal = 0;
    handbrake = 0;
    last_contact_flags = 0;
    for (CarWheel& w : wheels) {
        // Moves the remembered points to the car's present place. Otherwise the next step would
        // read a jump of the car as distance rolled and shake the wheels on rough ground.
        w.last_attach_point = w.attach_point;
        w.last_attach_point.Rotate(fields.orientation);
        w.last_attach_point += fields.position;
    }
    Break_Trails();
    Reset_Wheels();
}

void PhysicalCarEntity::Execute(float dt) {
    // Cleared before the base class runs the frame, because Wheel_Collisions sets the flag but
    // does not reset it.
    Physics_Flags() &= ~CAR_PHYSICS_WHEEL_COLLISION;
    Dynamic_Entity_class::Execute(dt);
    // The base class may have marked the car as deleted during its frame; the wheels are then left
    // alone.
    if (Has_Flags(EXEC_DELETED))
        return;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = wheels[i];
        if (!w.present)
            continue;
        const float hit_points = Wheel_Hit_Points(i);
        // The tilt is rebuilt just when the hit points have changed, which covers repair as well
        // as damage.
        if (hit_points == w.last_hit_points)
            continue;
        const float health = std::clamp(hit_points / w.initial_hit_points, 0.0f, 1.0f);
        // Up to 0.25 radians about each axis for a destroyed wheel; at half health it is 0.125.
        // The tilt is computed from the rest orientation, so repeated damage does not pile up
        // earlier tilts.
        const float s = (1.0f - health) * 0.25f;
        Matrix3D::Multiply(w.base_orientation, w.rest_orientation, Matrix3D::From_Euler(s, s, s));
        w.last_hit_points = hit_points;
    }
    Wheel_Effects();
}

// ---- drawing ----

bool PhysicalCarEntity::Draw(const Entity_Placement* placement) {
    GameSettings& s = Settings();
    // The multiplier is a shared setting, swapped for the duration of the base class's draw and
    // put back before anything else reads it.
    const float kept = s.LODDistanceMultiplier;
    s.LODDistanceMultiplier = s.CarLODMultiplier;
    const bool drawn = Dynamic_Entity_class::Draw(placement);
    s.LODDistanceMultiplier = kept;
    if (s.DebugInfo && !(Physics_Flags() & PHYSICS_RESTING))
        Draw_Wheel_Overlay();
    return drawn;
}

void PhysicalCarEntity::Draw_Wheel_Overlay() const {
    const Car_Entity_Services& services = Car_Services();
    const Matrix3D& M = fields.orientation;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const CarWheel& w = wheels[i];
        if (!w.present)
            continue;
        // Either drawing service may be unset, so lines and text are checked separately.
        if (services.draw_line) {
            Vector3D top = w.attach_point, reach = w.suspension;
            top.Rotate(M);
            reach.Rotate(M);
            top += fields.position;
            services.draw_line(top, top + reach, CAR_SUSPENSION_COLOUR);
        }
        const int x = CAR_WHEEL_MARKS[i][0], y = CAR_WHEEL_MARKS[i][1];
        if (services.draw_text) {
            services.draw_text(x, y, track_playing[i] ? "H" : "0");
            services.draw_text(x, y, skid_playing[i] ? "_" : " ");
        }
        Draw_Car_Gauge(CAR_DEFLECTION_GAUGES[i][0], CAR_DEFLECTION_GAUGES[i][1],
                       w.lateral_deflection, 1.0f);
    }
}

// ---- saved games ----

void PhysicalCarEntity::Save_Car_State(Physics_Save_Writer& o) const {
    // Load_Car_State reads these fields in the same order and widths. A change here needs the same
    // change there, in the record layout and in the size that LoadGameEntity computes.
    o.Put_Value<float>(steering_angle);
    o.Put_Value<uint8_t>(gear);
    for (const CarWheel& w : wheels) {
        o.Put_Value<uint8_t>(w.present ? 1 : 0);
        Pad(o, 3);
        o.Put_Value<uint32_t>(0);
        o.Put_Vector(w.attach_point);
        o.Put_Vector(w.last_attach_point);
        o.Put_Vector(w.suspension);
        o.Put_Value<float>(w.spring);
        o.Put_Value<float>(w.damping);
        o.Put_Value<float>(w.contact_fraction);
        o.Put_Value<float>(w.previous_raw_fraction);
        o.Put_Value<float>(w.raw_fraction);
        o.Put_Vector(w.forward);
        o.Put_Value<float>(w.coasting_friction);
        o.Put_Value<float>(w.braking_friction);
        o.Put_Value<float>(w.longitudinal_deflection);
        o.Put_Value<float>(w.lateral_deflection);
        o.Put_Value<float>(w.longitudinal_damping);
        o.Put_Value<float>(w.lateral_damping);
        o.Put_Value<uint8_t>(w.axle_pair);
        Pad(o, 3);
        o.Put_Value<float>(w.angular_speed);
        o.Put_Value<float>(w.spin_angle);
        o.Put_Value<float>(w.travel);
        o.Put_Value<uint8_t>(w.ground_material);
        Pad(o, 3);
        o.Put_Value<float>(w.bump_offset);
        o.Put_Value<float>(w.tyre_width);
        o.Put_Value<float>(w.ignition_temperature);
        o.Put_Value<uint32_t>(0);
        o.Put_Vector(w.ground_velocity);
        o.Put_Value<uint32_t>(0);
        o.Put_Matrix(w.base_orientation);
        o.Put_Vector(w.base_position);
        o.Put_Value<float>(w.initial_hit_points);
        o.Put_Value<float>(w.last_hit_points);
        o.Put_Value<uint8_t>(w.rear);
        Pad(o, 3);
        o.Put_Value<float>(w.key0_reach);
        o.Put_Value<float>(w.steering_lock);
        o.Put_Value<float>(w.key4_reach);
    }
    // Written after the four full records, for present wheels alone, so the record's length varies
    // with the number of wheels.
    for (const CarWheel& w : wheels)
        if (w.present)
            o.Put_Matrix(w.base_orientation);
    o.Put_Value<uint8_t>(CAR_SAVE_END);
}

bool PhysicalCarEntity::Load_Car_State(Physics_Save_Reader& in) {
    // Everything is read into locals first. The car itself changes only after the end byte has
    // been checked, so a damaged record leaves its steering, gear and wheels as they were.
    const float steering = in.Get_Value<float>();
    const uint8_t saved_gear = in.Get_Value<uint8_t>();
    CarWheel loaded[CAR_WHEEL_COUNT];
    for (CarWheel& w : loaded) {
        Skip(in, 8); // present flag and node reference: the model's
        w.attach_point = in.Get_Vector();
        w.last_attach_point = in.Get_Vector();
        w.suspension = in.Get_Vector();
        w.spring = in.Get_Value<float>();
        w.damping = in.Get_Value<float>();
        w.contact_fraction = in.Get_Value<float>();
        w.previous_raw_fraction = in.Get_Value<float>();
        w.raw_fraction = in.Get_Value<float>();
        w.forward = in.Get_Vector();
        w.coasting_friction = in.Get_Value<float>();
        w.braking_friction = in.Get_Value<float>();
        w.longitudinal_deflection = in.Get_Value<float>();
        w.lateral_deflection = in.Get_Value<float>();
        w.longitudinal_damping = in.Get_Value<float>();
        w.lateral_damping = in.Get_Value<float>();
        w.axle_pair = in.Get_Value<uint8_t>();
        Skip(in, 3);
        w.angular_speed = in.Get_Value<float>();
        w.spin_angle = in.Get_Value<float>();
        w.travel = in.Get_Value<float>();
        w.ground_material = in.Get_Value<uint8_t>();
        Skip(in, 3);
        w.bump_offset = in.Get_Value<float>();
        w.tyre_width = in.Get_Value<float>();
        w.ignition_temperature = in.Get_Value<float>();
        Skip(in, 4);
        w.ground_velocity = in.Get_Vector();
        Skip(in, 4);
        w.base_orientation = in.Get_Matrix();
        w.base_position = in.Get_Vector();
        w.initial_hit_points = in.Get_Value<float>();
        w.last_hit_points = in.Get_Value<float>();
        w.rear = in.Get_Value<uint8_t>();
        Skip(in, 3);
        w.key0_reach = in.Get_Value<float>();
        w.steering_lock = in.Get_Value<float>();
        w.key4_reach = in.Get_Value<float>();
    }
    if (!in.Ok())
        return false;
    // Present flags and nodes from the model, then the rest transforms, then the tilts.
    CModel& m = *Model();
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const CModelNode* node = m.FindNode(CAR_WHEEL_NAMES[i], true);
        loaded[i].present = node != nullptr;
        loaded[i].node = node ? node->index : 0xFFFF;
    }
    Matrix3D tilts[CAR_WHEEL_COUNT];
    // The number of matrices follows the model's parts, not the flags in the record, which were
    // skipped above.
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        if (loaded[i].present)
            tilts[i] = in.Get_Matrix();
    // The end byte catches a record whose wheel count does not fit this model, because the reading
    // position would then be off by whole matrices.
    if (in.Get_Value<uint8_t>() != CAR_SAVE_END || !in.Ok())
        return false;
    steering_angle = steering;
    gear = saved_gear;
    // The rest orientation is the part's as modelled, which the constructor cached before the
    // loaded model state moved the parts; the base position is the record's. Caching again from
    // the part's transform now would take in the placement of the wheel (its spin and its
    // suspension travel), and every load would move the wheels further.
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        CarWheel& w = loaded[i];
        const CarWheel& made = wheels[i];
        if (!w.present)
            continue;
        w.rest_cached = true;
        w.rest_orientation =
            made.rest_cached ? made.rest_orientation : m.Transform(w.node).rotation;
        w.base_orientation = tilts[i];
    }
    std::copy(std::begin(loaded), std::end(loaded), std::begin(wheels));
    return true;
}

void PhysicalCarEntity::SaveGameEntity(FileClass& file) {
    Dynamic_Entity_class::SaveGameEntity(file);
    Physics_Save_Writer out;
    Save_Car_State(out);
    const std::vector<uint8_t>& bytes = out.Bytes();
    if (!file.Write(bytes.data(), int(bytes.size())))
        Throw_Format("Saved game: the wheels of car '%s' cannot be written: %s", Name().Text(),
                     file.Error_Message().Text());
}

void PhysicalCarEntity::LoadGameEntity(FileClass& file) {
    Dynamic_Entity_class::LoadGameEntity(file);
    // The record's length follows from the model's present wheels.
    int present = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        present += Model()->FindNode(CAR_WHEEL_NAMES[i], true) ? 1 : 0;
    // Five bytes for steering angle and gear, the four wheel records, 36 bytes for each present
    // wheel's matrix and the end byte. With four wheels that is 5 + 896 + 144 + 1 = 1046.
    const size_t size = 5 + CAR_WHEEL_COUNT * CAR_WHEEL_RECORD_BYTES + size_t(present) * 36 + 1;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        if (!file.Read_Byte(b))
            Throw_Format("Saved game: the record of car '%s' is damaged: cut short in its wheels.",
                         Name().Text());
    Physics_Save_Reader in(bytes.data(), bytes.size());
    // The position is compared as well, so a record that parses but does not use up exactly the
    // computed size is refused.
    if (!Load_Car_State(in) || in.Position() != size)
        Throw_Format("Saved game: the record of car '%s' is damaged: bad wheel records.",
                     Name().Text());
}
