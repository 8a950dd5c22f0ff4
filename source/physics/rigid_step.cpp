// The full rigid-body step of physics level 1 (PhysicsStep): sub-steps, forces, drag, the
// attempts that move the body to a candidate transform and cut the motion at the first contact,
// and the resting test; with it the velocity guard, the direction frame, the part thrust, lift
// and buoyancy terms and the water immersion update.
//
// Units: world units (metres) and seconds; velocities in world axes; angles in radians. The
// working state is the one copy of Rigid_Step() and Physics_Step() (contacts.h,
// dynamic_entity.h); the step runs on the main thread and never re-enters.
#include "physics/rigid_step.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"

#include "core/settings.h"
#include "kernel/execute_object.h"
#include "kernel/takt_meter.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model_library.h"
#include "space/aatree.h"
#include "space/space_entity.h"
#include "space/volume_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Profiler counters of the step.
constexpr int TAKT_QUERY = 5;
constexpr int TAKT_WHEEL_FORCE = 9;
constexpr int TAKT_PLAYER_CAR = 10;
constexpr int TAKT_LEVEL_1 = 11;

// Descriptor flags (CBodyDesc::hull_flags) the step reads.
constexpr uint32_t BODY_THRUST_NO_TORQUE = 0x4000000;

// The element flag of parts that the part tests leave out.
constexpr uint32_t ELEMENT_NOT_COLLIDING = 0x100;

// The entity flag under which collision attempts repeat within a sub-step.
constexpr uint32_t ENTITY_REPEAT_ATTEMPTS = ENTITY_DRAWN;

// Query flags of the swept box and of the wheel box.
constexpr uint32_t STEP_QUERY_FLAGS =
    VQ_NODES_MARKED | VQ_STATE_FILTER | VQ_ENTITIES_ALT | VQ_POLYGONS; // 0x100025
constexpr uint32_t WHEEL_QUERY_FLAGS = VQ_NODES_MARKED | VQ_ENTITIES_ALT | VQ_POLYGONS;
// 2 km/h: below it a car's queries leave human bodies out.
constexpr float SLOW_SPEED = 0.5555556f;

// Contact fraction above which an attempt met nothing.
constexpr float NO_CONTACT_FRACTION = 1.000001f;

// The body frame is never the degenerate 1e-6.
constexpr float DIRECTION_EPSILON = 1e-6f;

float Mass_Of(const Dynamic_Entity_class& body) {
    const CModel* model = body.Model();
    return model && model->Body_Desc() ? model->Body_Desc()->mass : 1.0f;
}
Vector3D Inertia_Of(const Dynamic_Entity_class& body) {
    const CModel* model = body.Model();
    return model && model->Body_Desc() ? model->Body_Desc()->inertia : Vector3D{1, 1, 1};
}
uint32_t Body_Flags(const Dynamic_Entity_class& body) {
    const CModel* model = body.Model();
    return model && model->Body_Desc() ? model->Body_Desc()->hull_flags : 0;
}

bool Is_Vehicle(const Dynamic_Entity_class& body) {
    return (body.Type_Bits() & CLASS_CAR) != 0;
}

// The attempt limit of a sub-step by class.
int Attempt_Limit(const Dynamic_Entity_class& body) {
    if (body.Type_Bits() & (CLASS_CAR | CLASS_NPC_HUMAN))
        return 3;
    if (body.Type_Bits() & CLASS_PLAYER)
        return 5;
    return 10;
}

// The product of (1 - |ci . ci'|) over the three columns: 0 for equal orientations.
float Rotation_Measure(const Matrix3D& a, const Matrix3D& b) {
    float r = 1.0f;
    for (int j = 0; j < 3; ++j)
        r *= 1.0f - std::fabs(a.Column(j).Dot(b.Column(j)));
    return r;
}

// The world offset of a part's element centre from the body origin, or false without one.
bool Part_Offset(Dynamic_Entity_class& body, uint16_t part, Vector3D& r) {
    OrientedBox3D box;
    if (!Element_To_Box(*body.Model(), part, box))
        return false;
    r = box.center;
    r.Rotate(body.fields.orientation);
    return true;
}

// The force of every part whose value (thrust or lift) is at least 1e-5 in magnitude, and its
// torque about the body origin unless the part's descriptor forbids it for thrust; the model
// flag tells whether any part pushed.
template <class Value, class Force>
void Add_Part_Forces(Dynamic_Entity_class& body, uint32_t model_flag, Vector3D& force,
                     Vector3D& torque, Value value_of, Force force_of) {
    if (!body.Model())
        return;
    bool any = false;
    CModel& model = *body.Model();
    for (int i = 0; i < model.Node_Count(); ++i) {
        const CModelNode* node = model.Node(uint16_t(i));
        const float value = node && node->hull ? value_of(*node->hull) : 0;
        if (std::fabs(value) < 1e-5f)
            continue;
        const Vector3D f = force_of(value);
        force += f;
        Vector3D r;
        const bool no_torque =
            model_flag == ENTITY_MODEL_THRUST && (node->hull->hull_flags & BODY_THRUST_NO_TORQUE);
        if (!no_torque && Part_Offset(body, uint16_t(i), r))
            torque += r.Cross(f);
        any = true;
    }
    body.model_flags = any ? body.model_flags | model_flag : body.model_flags & ~model_flag;
}

// A share 0..1 as a byte 0..255 (truncated); below 0, and a share that is not a number, give 0.
uint8_t Share_Byte(float share) {
    if (!(share > 0))
        return 0;
    return uint8_t(std::min(share, 1.0f) * 255.0f);
}

void Release_List(HitList*& list) {
    HitList::Release(list);
    list = nullptr;
}

float Distance_Fade(const Vector3D& position) {
    const Rigid_Step_Services& hooks = Rigid_Step_Hooks();
    return hooks.distance_fade ? hooks.distance_fade(position, 50.0f, 1.0f) : 1.0f;
}

void Switch_Player_Bodies(bool on) {
    if (Rigid_Step_Hooks().switch_player_bodies)
        Rigid_Step_Hooks().switch_player_bodies(on);
}

// The terms of one attempt's forces (the force half of an attempt).
void Apply_Forces(Dynamic_Entity_class& body, float step, float dt) {
    uint32_t& flags = body.Physics_Flags();
    flags &= ~(PHYSICS_HOLD | PHYSICS_SUPPORTED);
    if (body.physics_state) {
        body.physics_state->other = nullptr;
        body.physics_state->material = 0;
        body.physics_state->other_material = 0;
    }
    const float mass = Mass_Of(body);
    const Matrix3D& orientation = body.fields.orientation;
    Vector3D force, torque;

    body.UpdateDrive(step);
    if (!(flags & PHYSICS_NO_GRAVITY))
        force.z -= Settings().G * mass;
    if (flags & PHYSICS_FORWARD_KICK) {
        flags &= ~PHYSICS_FORWARD_KICK;
        force += orientation.Column(0) * (20000.0f / step);
    }
    if (flags & PHYSICS_UPWARD_KICK) {
        flags &= ~PHYSICS_UPWARD_KICK;
        force.z += 10000.0f / step;
    }

    bool grounded = false;
    if (Is_Vehicle(body)) {
        Rigid_Step_State& state = Rigid_Step();
        state.query_box.axes = orientation.Transposed();
        Box3D wheel_box = Empty_Box();
        body.ExtendContactBox(state.query_box, wheel_box);
        state.query_box.Set_From_Box(wheel_box);
        state.query_box.center += body.fields.position;
        Takt_Start(TAKT_QUERY);
        UpdateSweptBox(body, step);
        uint32_t query = WHEEL_QUERY_FLAGS;
        if (body.Velocity().Length() < SLOW_SPEED)
            query |= VQ_NO_HUMANS;
        HitList* wheels =
            state.broad_list
                ? WorldCollision::Query_Volume_In_List(state.broad_list, state.query_box, query)
                : nullptr;
        Takt_Stop(TAKT_QUERY);
        Takt_Start(TAKT_WHEEL_FORCE);
        body.AddWheelForces(step, force, torque, grounded, wheels);
        Takt_Stop(TAKT_WHEEL_FORCE);
        HitList::Release(wheels);
    }

    if (body.model_flags & ENTITY_MODEL_LIFT)
        AddPartLift(body, force, torque);
    if (body.model_flags & ENTITY_MODEL_THRUST)
        AddPartThrust(body, force, torque);
    if (body.immersion > 0 && !(flags & PHYSICS_NO_GRAVITY))
        AddBuoyancy(body, force, torque);
    body.AddExtraForces(force, torque);

    if (flags & PHYSICS_SKIP_FORCES) {
        flags &= ~PHYSICS_SKIP_FORCES;
    } else {
        const Vector3D angular = torque * step;
        body.ApplyImpulse(force * step, &angular);
    }

    // Drag: the linear part removes 1/k of the velocity per attempt whatever its length.
    const float s = 2.0f - Distance_Fade(body.fields.position);
    const bool immersed = body.immersion > 0;
    const float k = immersed ? 5.0f : 555.5556f * s;
    Vector3D drag = body.Velocity() * (-mass / k);
    float a = s * dt * 3.0f / 2.0f;
    if (immersed)
        a *= float(body.immersion) / 255.0f * 2.0f + 1.0f;
    const Vector3D inertia = Inertia_Of(body);
    const Vector3D& w = body.Angular_Velocity();
    const Vector3D angular_drag{-inertia.x * w.x * a, -inertia.y * w.y * a, -inertia.z * w.z * a};
    if (grounded && !immersed) {
        const Vector3D x = orientation.Column(0);
        drag -= x * drag.Dot(x);
    }
    body.ApplyImpulse(drag, &angular_drag);

    if (flags & PHYSICS_HOLD) {
        body.Velocity().x = body.Velocity().y = 0;
        body.Angular_Velocity().z = 0;
    }
    ClampVelocities(body);
}

// Builds the swept query box around the motion to the candidate and narrows the broad list to
// it; the previous narrowed list is released.
void Query_Candidates(Dynamic_Entity_class& body, float step) {
    Rigid_Step_State& state = Rigid_Step();
    Physics_Step_Globals& globals = Physics_Step();
    const Vector3D& position = body.fields.position;
    const Vector3D reference = position + (globals.candidate_position - position) * 1.01f;
    body.fields.orientation.Orthonormalize();
    state.query_box.axes = body.fields.orientation.Transposed();
    Box3D box = Empty_Box();
    SweptModelBox(body, reference, box);
    body.ExtendSweptBox(reference, state.candidate_orientation, state.query_box, box);
    state.query_box.Set_From_Box(box);
    body.surface_friction = 1.0f;
    state.query_box.half_extents += Vector3D{0.1f, 0.1f, 0.02f};
    Release_List(state.candidates);

    Takt_Start(TAKT_QUERY);
    UpdateSweptBox(body, step);
    uint32_t query = STEP_QUERY_FLAGS;
    if ((Body_Flags(body) & BODY_THROWN_WEAPON) || (body.Physics_Flags() & PHYSICS_NO_GRAVITY))
        query |= VQ_STATE_FILTER_ALT;
    if (Is_Vehicle(body) && body.Velocity().Length() < SLOW_SPEED)
        query |= VQ_NO_HUMANS;
    if (state.broad_list)
        state.candidates =
            WorldCollision::Query_Volume_In_List(state.broad_list, state.query_box, query);
    Takt_Stop(TAKT_QUERY);
}

// Tests the parts that collide (node visible, element without flag 0x100) while the fraction
// stays above 0.
void Test_Parts(Dynamic_Entity_class& body, float step) {
    Rigid_Step_State& state = Rigid_Step();
    PhysicsState& contact = *body.physics_state;
    contact.polygon_material = nullptr;
    if (!state.candidates || !state.candidates->found)
        return;
    SetDirectionFrame(body, body.Velocity(), false);
    contact.contact_normal = Vector3D();
    CModel& model = *body.Model();
    for (int i = 0; i < model.Node_Count() && contact.contact_fraction > 0; ++i) {
        const uint16_t part = uint16_t(i);
        const CGeomObject* element = model.Geometry(part);
        if (!element || !(model.Node_Flags(part) & NODE_VISIBLE) ||
            (element->element_flags & ELEMENT_NOT_COLLIDING))
            continue;
        CollidePart(body, state.candidates, part, step);
    }
    if (contact.contact_fraction > 0)
        body.AdjustContacts(Physics_Step().candidate_position, state.candidates);
}

// The surface friction of the material the contact names (0xFF none).
void Take_Surface_Friction(Dynamic_Entity_class& body) {
    const CMaterial* material = body.physics_state->polygon_material;
    if (!material)
        return;
    float f = material->sliding_friction;
    if (std::fabs(f) < 0.1f)
        f = 1.0f;
    else if (f < 0.2f)
        f = 0.2f;
    else if (f > 2.0f)
        f = 2.0f;
    body.surface_friction = f;
}

// The resting test at the end of a sub-step; true when the body came to rest.
bool Resting_Test(Dynamic_Entity_class& body, float dt) {
    Rigid_Step_State& state = Rigid_Step();
    Physics_Step_Globals& globals = Physics_Step();
    float t1 = 0.05f * dt, t2 = 0.2f * dt;
    if (body.immersion > 0)
        t1 *= 0.5f, t2 *= 0.5f;
    if ((body.Physics_Flags() & PHYSICS_SUPPORTED) && body.AllowQuickRest())
        t1 *= 0.01f, t2 *= 0.01f;
    const float d1 = (globals.candidate_position - state.start_position).Length();
    const float r1 = Rotation_Measure(state.start_orientation, state.candidate_orientation);
    if (d1 >= t1 || r1 >= t2) {
        body.fields.orientation = state.candidate_orientation;
        body.fields.position = globals.candidate_position;
        body.Physics_Flags() &= ~PHYSICS_RESTING;
        return false;
    }
    const TransformHistory& history = *body.transform_history;
    const float d2 = (globals.candidate_position - history.position_b).Length();
    const float r2 = Rotation_Measure(history.orientation_b, state.candidate_orientation);
    if (d2 > 20.0f * t1 || r2 > 20.0f * t2)
        return false;
    if (CheckPenetration(body, state.candidates))
        return false;
    body.Physics_Flags() |= PHYSICS_RESTING;
    body.Velocity() = Vector3D();
    body.Angular_Velocity() = Vector3D();
    body.transform_history->Reset();
    return true;
}

// One sub-step of length h: attempts until the motion is accepted, then the resting test.
// True when the body came to rest (or was found resting) and the step must end.
bool Run_Substep(Dynamic_Entity_class& body, float h, float dt) {
    Rigid_Step_State& state = Rigid_Step();
    Physics_Step_Globals& globals = Physics_Step();
    PhysicsState& contact = *body.physics_state;
    float remaining = h, step = h;
    bool cut = false;
    int attempts = 0;
    body.BeginSubstep();
    body.PrepareSubstep(h);
    for (;;) {
        if (body.Physics_Flags() & PHYSICS_RESTING)
            return true;
        Apply_Forces(body, step, dt);
        bool tested = false;
        for (;;) {
            if (body.Physics_Flags() & PHYSICS_RESTING)
                return true;
            if (globals.push_count > 10) {
                body.fields.position = state.start_position;
                body.fields.orientation = state.start_orientation;
                globals.push_count = 0;
            }
            const Vector3D& w = body.Angular_Velocity();
            if (body.Physics_Flags() & PHYSICS_NO_ROTATION) {
                state.candidate_orientation = body.fields.orientation;
            } else {
                const Matrix3D turn = Matrix3D::From_Euler(step * w.x, step * w.y, step * w.z);
                Matrix3D::Multiply(state.candidate_orientation, body.fields.orientation, turn);
            }
            globals.candidate_position = body.fields.position + body.Velocity() * step;
            if (cut)
                break;
            globals.candidate_position += body.pending_displacement;
            body.pending_displacement = Vector3D();
            contact.contact_normal = Vector3D();
            contact.contact_point = Vector3D();
            contact.contact_fraction = 1.1f;
            Query_Candidates(body, step);
            Test_Parts(body, step);
            tested = true;
            if (contact.contact_fraction > NO_CONTACT_FRACTION)
                break;
            cut = true;
            contact.contact_fraction *= 0.95f;
            step = contact.contact_fraction * remaining;
            remaining -= step;
            Take_Surface_Friction(body);
        }
        if (tested && !cut)
            break; // no contact: the sub-step's motion is complete

        // Accept the shortened step.
        body.fields.orientation = state.candidate_orientation;
        body.fields.position = globals.candidate_position;
        body.fields.flags |= ENTITY_MOVED;
        body.Wake();
        remaining -= 0.05f * dt;
        ++attempts;
        const bool done = remaining < 0 || attempts >= Attempt_Limit(body) ||
                          !(body.fields.flags & ENTITY_REPEAT_ATTEMPTS);
        if (done)
            remaining = 0;
        globals.translation_sum = Vector3D();
        ResolvePenetration(body, state.candidates, 5);
        if (body.Physics_Flags() & PHYSICS_NO_ROTATION)
            contact.contact_point = Vector3D();
        ProcessContact(body, 0.05f * dt);
        step = remaining;
        cut = false;
        if (done)
            break;
    }
    return Resting_Test(body, dt);
}

} // namespace

Rigid_Step_Services& Rigid_Step_Hooks() {
    static Rigid_Step_Services services;
    return services;
}

Rigid_Step_State& Rigid_Step() {
    static Rigid_Step_State state;
    return state;
}

void Dynamic_Entity_class::PhysicsStep(float dt) {
    // Without a model there is no mass, box or part to step.
    if (!Model())
        return;
    int n = 1;
    bool player_car = false;
    if (Type_Bits() & CLASS_CAR) {
        player_car = Rigid_Step_Hooks().player_inside && Rigid_Step_Hooks().player_inside(*this);
        n = player_car ? 5 : (dt > 0.05f ? 2 : 1);
    }
    const float h = dt / float(n);
    const int counter = player_car ? TAKT_PLAYER_CAR : TAKT_LEVEL_1;
    Takt_Start(counter);

    if (Physics_Flags() & PHYSICS_RESTING) {
        // Only vehicles reach the step resting: their hooks run, nothing moves.
        for (int k = 0; k < n; ++k) {
            BeginSubstep();
            PrepareSubstep(h);
            UpdateDrive(h);
            Substep(h);
        }
        Takt_Stop(counter);
        return;
    }

    Rigid_Step_State& state = Rigid_Step();
    Physics_Step_Globals& globals = Physics_Step();
    AllocPhysicsState();
    Switch_Player_Bodies(true);
    if (!transform_history) {
        transform_history = new TransformHistory;
        transform_history->snapshot_time = -100.0f;
        transform_history->position_a = {1e11f, 1e11f, 1e11f};
        transform_history->position_b = {1e22f, 1e22f, 1e22f};
    }
    TransformHistory& history = *transform_history;
    history.accumulated_time += dt;
    if (history.accumulated_time >= 2.5f + history.snapshot_time) {
        history.position_b = history.position_a;
        history.orientation_b = history.orientation_a;
        history.position_a = fields.position;
        history.orientation_a = fields.orientation;
        history.snapshot_time = history.accumulated_time;
    }
    if (Body_Flags(*this) & HULL_FLAG_TURN_ALONG_VELOCITY)
        SetRotation(*this, Velocity());
    state.start_position = fields.position;
    state.start_orientation = fields.orientation;
    state.candidate_orientation = fields.orientation;
    globals.candidate_position = fields.position;
    globals.push_count = 0;
    Physics_Flags() &= ~(PHYSICS_TOUCHED | PHYSICS_SIDE_CONTACT);
    surface_friction = 1.0f;
    state.cached_box = Empty_Box();
    if (state.experiment)
        MakeGroundQuad();

    if (physics_state) {
        for (int k = 0; k < n; ++k) {
            const bool rested = Run_Substep(*this, h, dt);
            Takt_Stop(counter, 1);
            Substep(h);
            Takt_Start(counter);
            if (rested)
                break;
        }
    }

    forward_speed =
        fields.orientation.m[0][0] * Velocity().x + fields.orientation.m[1][0] * Velocity().y;
    if (fields.position.z < -1000.0f)
        Delete_Execute(this);
    if (!Parent() && !(Physics_Flags() & PHYSICS_PINNED) && state.candidates &&
        CheckPenetration(*this, state.candidates)) {
        fields.position = state.start_position;
        fields.orientation = state.start_orientation;
        pending_displacement = Vector3D();
    }
    Release_List(state.candidates);
    Release_List(state.broad_list);
    if (physics_state) {
        physics_state->other = nullptr;
        physics_state->polygon_material = nullptr;
        physics_state->touched_part = -1;
        physics_state->other_touched_part = -1;
    }
    globals.translation_sum = Vector3D();
    Switch_Player_Bodies(false);
    Takt_Stop(counter);
}

float World_Water_Level() {
    return AATree_Seen_Height;
}

void ClampVelocities(Dynamic_Entity_class& body) {
    Vector3D& v = body.Velocity();
    Vector3D& w = body.Angular_Velocity();
    for (float* c : {&v.x, &v.y, &v.z, &w.x, &w.y, &w.z})
        if (!std::isfinite(*c))
            *c = 0;
    // Scaled down by its largest component first: the squares of a huge velocity overflow.
    const float largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (largest > 500.0f)
        v = (v * (1.0f / largest)).Normalized() * 500.0f;
    for (float* c : {&w.x, &w.y, &w.z})
        *c = std::clamp(*c, -40.0f, 40.0f);
}

void SetDirectionFrame(const Dynamic_Entity_class& body, const Vector3D& d, bool horizontal) {
    const Vector3D fallback = body.fields.orientation.Column(0);
    const auto unit = [&](Vector3D v) {
        return v.Length() <= DIRECTION_EPSILON ? fallback : v * (1.0f / v.Length());
    };
    Vector3D x = unit(d);
    if (horizontal) {
        x.z = 0;
        x = unit(x);
    }
    Vector3D y{-x.y, x.x, 0};
    if (y.Length() <= DIRECTION_EPSILON)
        y = Vector3D{x.z, 0, -x.x};
    y = y.Normalized();
    const Vector3D z = x.Cross(y);
    Rigid_Step().query_box.axes = Matrix3D::From_Rows(x, y, z);
}

void SetRotation(Dynamic_Entity_class& body, const Vector3D& direction) {
    SetDirectionFrame(body, direction, false);
    body.fields.orientation = Rigid_Step().query_box.axes.Transposed();
}

void AddPartThrust(Dynamic_Entity_class& body, Vector3D& force, Vector3D& torque) {
    const Vector3D x = body.fields.orientation.Column(0);
    Add_Part_Forces(
        body, ENTITY_MODEL_THRUST, force, torque,
        [](const CBodyDesc& hull) { return hull.first_coefficient; },
        [&](float value) { return x * value; });
}

void AddPartLift(Dynamic_Entity_class& body, Vector3D& force, Vector3D& torque) {
    if (body.forward_speed < 0)
        return;
    const Vector3D z = body.fields.orientation.Column(2);
    const float scale = Settings().G * body.forward_speed * 0.036f;
    Add_Part_Forces(
        body, ENTITY_MODEL_LIFT, force, torque,
        [](const CBodyDesc& hull) { return hull.second_coefficient; },
        [&](float value) { return z * -(value * scale); });
}

void AddBuoyancy(Dynamic_Entity_class& body, Vector3D& force, Vector3D& torque) {
    if (!body.Model())
        return;
    CModel& model = *body.Model();
    const CGameModelLibrary* library = Game_Model_Library();
    const float g = Settings().G;
    for (int i = 0; library && i < model.Node_Count(); ++i) {
        const CModelNode* node = model.Node(uint16_t(i));
        const CGeomObject* element = model.Geometry(uint16_t(i));
        if (!node || !node->hull || !element)
            continue;
        const CMaterial* material = library->materials.Get(element->common_material);
        if (!material || material->density == 0)
            continue;
        const float f = float(node->immersion) * node->hull->mass * g / 255.0f / material->density;
        force.z += f;
        Vector3D r;
        if (Part_Offset(body, uint16_t(i), r))
            torque += r.Cross(Vector3D{0, 0, f});
    }
    if (body.density_factor != 0) {
        const float b = float(body.immersion) / 255.0f * Mass_Of(body) * g / body.density_factor;
        force.z += b - b * body.Velocity().z * 0.2f;
    }
}

void Dynamic_Entity_class::UpdateImmersion() {
    // A body whose last move crossed a water surface takes the world's water level.
    if (Space_Entity_class::flags & SENT_HEIGHT_SEEN)
        water_level = World_Water_Level();
    CModel* model = Model();
    if (!model || water_level == NO_WATER_LEVEL)
        return;
    Box3D box;
    Box3D::Transform(box, model->bounds, fields.orientation, fields.position);
    const float height = box.max.z - box.min.z;
    if (std::fabs(height) < 0.001f)
        return;
    const float f = (water_level - box.min.z) / height;
    if (!(f > 0)) { // also a fraction that is not a number
        immersion = 0;
        return;
    }
    immersion = Share_Byte(f);
    for (int i = 0; i < model->Node_Count(); ++i) {
        const uint16_t part = uint16_t(i);
        const CModelNode* node = model->Node(part);
        OrientedBox3D element;
        if (!node || !node->hull || !Element_To_Box(*model, part, element))
            continue;
        const Vector3D& e = element.half_extents;
        const float radius = std::max(e.x, std::max(e.y, e.z));
        Vector3D centre = element.center;
        centre.Rotate(fields.orientation);
        const float c = centre.z + fields.position.z;
        const float share = radius > 0 ? (water_level - (c - radius)) / (2.0f * radius)
                                       : (water_level >= c ? 1.0f : 0.0f);
        model->SetNodeImmersion(part, Share_Byte(share));
    }
}
