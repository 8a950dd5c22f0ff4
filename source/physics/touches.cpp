// The touch reaction of the physical entity and the hinge records of hinged bodies.
#include "physics/touches.h"

#include "entity/model_entity.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/model.h"
#include "model/model_element.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"
#include "physics/rigid_step.h"
#include "space/primitive_tests.h"
#include "space/volume_query.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float QUARTER_TURN = 1.5707964f;
// The hinge's torque is turned into an angle per unit of inertia by this divisor.
constexpr float HINGE_TORQUE_DIVISOR = 1000.0f;

// The hinge records by body; a body's record goes with it (its destructor removes it).
std::unordered_map<const Dynamic_Entity_class*, Hinge_Record>& Hinges() {
    static std::unordered_map<const Dynamic_Entity_class*, Hinge_Record> table;
    return table;
}

bool Valid_Part(const CModel* model, int part) {
    return model && part >= 0 && part < model->Node_Count() && model->Node(uint16_t(part));
}

// The hinge of a pinned body whose model has the hinge part, or none.
Hinge_Record* Active_Hinge(Dynamic_Entity_class& body) {
    if (!(body.Physics_Flags() & PHYSICS_PINNED))
        return nullptr;
    Hinge_Record* hinge = Find_Hinge(body);
    return hinge && Valid_Part(body.Model(), hinge->part) ? hinge : nullptr;
}

// Whether a touch of the record's part sets off its explosion.
bool Explodes_On_Touch(Dynamic_Entity_class& body) {
    const PhysicsState& record = *body.physics_state;
    CModel* model = body.Model();
    if (!Valid_Part(model, record.touched_part))
        return false;
    const CBodyDesc* hull = model->Node(uint16_t(record.touched_part))->hull;
    if (!hull || (hull->hull_flags & (HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE)) !=
                     (HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE))
        return false;
    if (!(hull->hull_flags & HULL_TOUCH_CONDITIONAL))
        return true;
    Dynamic_Entity_class* other = record.other;
    const bool other_part = other && Valid_Part(other->Model(), record.other_touched_part) &&
                            other->Model()->Node(uint16_t(record.other_touched_part))->hull;
    if (!other_part)
        return !other && !record.polygon_material;
    const CBodyDesc& other_hull = *other->Model()->Node(uint16_t(record.other_touched_part))->hull;
    return Hull_Touch_Value(other_hull) >= Hull_Touch_Threshold(*hull);
}

// Turns the hinge by the torque of the impulse about the hinge point; the body turns about
// that point while it stays pinned. A breakable hinge pushed past a limit lets the body go.
void Turn_Hinge(Dynamic_Entity_class& body, Hinge_Record& hinge, const Vector3D& point,
                const Vector3D& impulse) {
    const Matrix3D& orientation = body.fields.orientation;
    const Vector3D pivot = body.Model()->Transform(hinge.part).position;
    Vector3D local_impulse = impulse;
    local_impulse.Rotate_Inverse(orientation);
    const Vector3D torque = (point - pivot).Cross(local_impulse);
    const float components[3] = {torque.x, torque.y, torque.z};
    float turned[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        if (!(hinge.flags & (HINGE_FREE_X << axis)))
            continue;
        const float inertia = hinge.inertia[axis];
        float angle =
            hinge.angles[axis] +
            (inertia != 0 ? components[axis] / (inertia * HINGE_TORQUE_DIVISOR) : QUARTER_TURN);
        if (hinge.flags & (HINGE_LIMITED_X << axis)) {
            const float low = hinge.minimum[axis] * DEGREES_TO_RADIANS;
            const float high = hinge.maximum[axis] * DEGREES_TO_RADIANS;
            if ((angle < low || angle > high) && (hinge.flags & HINGE_BREAKABLE)) {
                // Broken off: the body falls free from where it hangs now.
                std::fill(std::begin(hinge.angles), std::end(hinge.angles), 0.0f);
                body.Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
                return;
            }
            angle = std::clamp(angle, low, high);
        }
        turned[axis] = angle - hinge.angles[axis];
        hinge.angles[axis] = angle;
    }
    if (turned[0] == 0 && turned[1] == 0 && turned[2] == 0)
        return;
    // The turn in body axes, keeping the hinge point's world position.
    const Matrix3D turn = Matrix3D::From_Euler(turned[0], turned[1], turned[2]);
    Matrix3D turned_orientation;
    Matrix3D::Multiply(turned_orientation, turn, orientation);
    Vector3D pivot_before = pivot, pivot_after = pivot;
    pivot_before.Rotate(orientation);
    pivot_after.Rotate(turned_orientation);
    const Vector3D position = body.fields.position + pivot_before - pivot_after;
    body.SetTransform(&position, &turned_orientation);
}

// Whether the record's part is sticky: the body then sticks where it touched instead of
// taking the impulse.
bool Sticks_On_Touch(Dynamic_Entity_class& body) {
    const PhysicsState& record = *body.physics_state;
    CModel* model = body.Model();
    if (body.Parent() || (body.Physics_Flags() & PHYSICS_PINNED) ||
        !Valid_Part(model, record.touched_part))
        return false;
    const CBodyDesc* hull = model->Node(uint16_t(record.touched_part))->hull;
    return hull && (hull->hull_flags & HULL_STICKY);
}

// Hangs the body on the other body's part through a new link node that keeps the body's
// present transform relative to that part; false when the other model takes no more nodes.
bool Adhere(Dynamic_Entity_class& body, Dynamic_Entity_class& other, uint16_t part) {
    CModel& model = *other.Model();
    const CNodeTransform carrier = model.Transform(part);
    CModelNode* node = model.AddNode(new CModelNode(), 0);
    if (!node)
        return false;
    auto* link = new CLink();
    link->name.Assign_Text(ADHESION_LINK_NAME);
    Vector3D at = body.fields.position - other.fields.position;
    at.Rotate_Inverse(other.fields.orientation);
    at -= carrier.position;
    at.Rotate_Inverse(carrier.rotation);
    Matrix3D turn;
    Matrix3D::Multiply_Transposed(turn, body.fields.orientation, other.fields.orientation);
    Matrix3D::Multiply_Transposed(turn, turn, carrier.rotation);
    link->attachment_position = at;
    link->attachment_rotation = turn;
    const uint16_t index = node->index;
    model.SetNodeElement(index, link, false);
    model.AttachChild(part, index);
    // The node's own transform in the other model's space.
    Matrix3D rotation;
    Matrix3D::Multiply(rotation, turn, carrier.rotation);
    Vector3D position = at;
    position.Rotate(carrier.rotation);
    position += carrier.position;
    model.SetNodeTransform(index, &rotation, &position);
    model.RefreshNodeState();
    return body.AttachTo(&other, index, false);
}

// The thrown weapon's body record: the damage it deals to the part it sticks in (the first
// coefficient) and the limit of its random sinking depth, in lengths of the model box along
// its x axis (the second coefficient; a limit below STICK_DEPTH_MIN counts as that minimum).
constexpr float STICK_DEPTH_MIN = 0.3f;
bool Thrown_Weapon(const Dynamic_Entity_class& body) {
    const CModel* model = body.Model();
    return model && model->Body_Desc() && (model->Body_Desc()->hull_flags & BODY_THROWN_WEAPON);
}
float Stick_Damage(const CBodyDesc& body) {
    return body.first_coefficient;
}
float Stick_Depth_Limit(const CBodyDesc& body) {
    return std::max(body.second_coefficient, STICK_DEPTH_MIN);
}

// How far a thrown weapon sinks past the contact along its x axis: between the minimum and its
// depth limit (15-bit random), in lengths of its model box along x.
float Sinking_Depth(const Dynamic_Entity_class& body) {
    const CModel& model = *body.Model();
    const float limit = Stick_Depth_Limit(*model.Body_Desc());
    const float share =
        STICK_DEPTH_MIN + (limit - STICK_DEPTH_MIN) * float(Random_Int()) / 32767.0f;
    return share * std::max(model.bounds.max.x - model.bounds.min.x, 0.0f);
}

// Sweeps the body point p from the current to the candidate transform against the parts of the
// other body placed at the record's position and orientation of it; lowers the record's contact
// fraction to the earliest crossing of a part's box. The rest of the record stays.
void Sweep_Point_At_Body(Dynamic_Entity_class& body, const Vector3D& p,
                         Dynamic_Entity_class& other) {
    PhysicsState& record = *body.physics_state;
    Vector3D s = p, e = p;
    s.Rotate(body.fields.orientation);
    s += body.fields.position;
    e.Rotate(Rigid_Step().candidate_orientation);
    e += Physics_Step().candidate_position;
    CModel& model = *other.Model();
    for (int i = 0; i < model.Node_Count(); ++i) {
        OrientedBox3D local;
        if (!model.Node(uint16_t(i)) || !Element_To_Box(model, uint16_t(i), local))
            continue;
        const OrientedBox3D box = Place_Box(local, record.other_orientation, record.other_position);
        // Both ends in the box's axes (its rows), about its centre.
        Vector3D from = s - box.center, to = e - box.center;
        from = Vector3D(box.axes.Row(0).Dot(from), box.axes.Row(1).Dot(from),
                        box.axes.Row(2).Dot(from));
        to = Vector3D(box.axes.Row(0).Dot(to), box.axes.Row(1).Dot(to), box.axes.Row(2).Dot(to));
        int axis = 0;
        const float u = Segment_Hits_Box(box.half_extents, from, to, &axis);
        if (u >= 0 && u <= 1.0f && u < record.contact_fraction)
            record.contact_fraction = u;
    }
}

// Sweeps every hull point of the touched part along the velocity (the candidate transform is
// position + velocity, the orientation kept) against what the record says was hit: the world
// polygons of the step's candidate list, or the other body. A contact found moves the body
// that far along the velocity, and a thrown weapon `depth` further along its x axis.
void Sweep_To_Contact(Dynamic_Entity_class& body, float depth) {
    PhysicsState& record = *body.physics_state;
    record.contact_fraction = 1.1f;
    const Vector3D velocity = body.Velocity();
    Physics_Step().candidate_position = body.fields.position + velocity;
    Rigid_Step().candidate_orientation = body.fields.orientation;
    CModel& model = *body.Model();
    const uint16_t part = uint16_t(record.touched_part);
    const CBodyDesc* hull = model.GetNodeHull(part);
    Dynamic_Entity_class* other = record.other;
    const bool against_body = other && !other->Has_Flags(EXEC_DELETED) && other->Model();
    for (int i = 0; hull && i < hull->Hull_Point_Count(); ++i) {
        const Vector3D p = model.GetHullPoint(part, i);
        if (against_body)
            Sweep_Point_At_Body(body, p, *other);
        else if (!other)
            ContactResponse(body, p, 0, Rigid_Step().candidates, nullptr, int16_t(part));
    }
    if (record.contact_fraction > 1.0f)
        return;
    body.fields.position += velocity * record.contact_fraction;
    if (Thrown_Weapon(body))
        body.fields.position += body.fields.orientation.Column(0) * depth;
}

// A thrown weapon stuck in the other body's part: the part takes the weapon's damage, credited
// to its launcher; the weapon's parts stop being sticky.
void Wound(Dynamic_Entity_class& weapon, Dynamic_Entity_class& other, uint16_t part,
           const Vector3D& direction) {
    if (CModel* model = other.Model(); model && model->Node(part)) {
        const int32_t damage = int32_t(Stick_Damage(*weapon.Model()->Body_Desc()));
        const Vector3D at = weapon.fields.position;
        Model_ApplyDamage(*model, part, damage, damage, &at, other.As_Part_Owner(),
                          weapon.launcher ? weapon.launcher->As_Part_Owner() : nullptr,
                          weapon.As_Part_Owner(), nullptr, false, 0, &direction, false, false);
    }
    CModel& own = *weapon.Model();
    for (int i = 0; i < own.Node_Count(); ++i)
        if (CBodyDesc* hull = own.Node(uint16_t(i)) ? own.GetNodeHull(uint16_t(i)) : nullptr)
            hull->hull_flags &= ~HULL_STICKY;
}

// The sticky part's reaction: back by what pushes moved it since the contact, turned onto the
// contact normal (a thrown weapon keeps its heading and sinks in instead), moved along its
// velocity to the surface it hit, then pinned in the world or hung on the other body's part
// (which a thrown weapon wounds), and at rest.
void Stick(Dynamic_Entity_class& body) {
    PhysicsState& record = *body.physics_state;
    body.fields.position -= Physics_Step().translation_sum;
    const bool thrown = Thrown_Weapon(body);
    float depth = 0;
    if (record.contact_normal.Length2() > 0) {
        if (thrown) {
            depth = Sinking_Depth(body);
        } else {
            SetDirectionFrame(body, record.contact_normal, false);
            const Matrix3D& frame = Rigid_Step().query_box.axes; // rows: the frame's axes
            body.fields.orientation =
                Matrix3D::From_Columns(frame.Row(2) * -1.0f, frame.Row(1), frame.Row(0));
        }
    }
    const Vector3D direction = body.Velocity().Normalized();
    Sweep_To_Contact(body, depth);
    record.contact_fraction = 1.1f;
    Dynamic_Entity_class* other = record.other;
    if (!other)
        body.Physics_Flags() |= PHYSICS_PINNED;
    else if (!other->Has_Flags(EXEC_DELETED) &&
             Valid_Part(other->Model(), record.other_touched_part)) {
        const uint16_t part = uint16_t(record.other_touched_part);
        if (Adhere(body, *other, part) && thrown)
            Wound(body, *other, part, direction);
    }
    body.Velocity() = Vector3D();
    body.Angular_Velocity() = Vector3D();
    body.Physics_Flags() |= PHYSICS_RESTING;
    body.fields.flags |= ENTITY_MOVED;
    // A running step leaves the body where it stuck.
    Rigid_Step_State& step = Rigid_Step();
    step.start_position = body.fields.position;
    step.start_orientation = body.fields.orientation;
    step.candidate_orientation = body.fields.orientation;
    Physics_Step().candidate_position = body.fields.position;
}

} // namespace

float Hull_Touch_Value(const CBodyDesc& hull) {
    return hull.first_coefficient;
}
float Hull_Touch_Threshold(const CBodyDesc& hull) {
    return hull.second_coefficient;
}

bool Hinge_From_Model(const CModel& model, float minimum_degrees, float maximum_degrees,
                      bool breakable, Hinge_Record& out) {
    const CModelNode* node = model.FindNode(HINGE_NODE_NAME, true);
    if (!node)
        return false;
    out = Hinge_Record();
    out.part = node->index;
    out.flags = HINGE_FREE_Z | HINGE_LIMITED_Z | (breakable ? HINGE_BREAKABLE : 0);
    out.inertia[2] = model.Body_Desc() ? model.Body_Desc()->inertia.z : 0.0f;
    out.minimum[2] = minimum_degrees;
    out.maximum[2] = maximum_degrees;
    return true;
}

void Set_Hinge(const Dynamic_Entity_class& body, const Hinge_Record& hinge) {
    Hinges()[&body] = hinge;
}

Hinge_Record* Find_Hinge(const Dynamic_Entity_class& body) {
    auto it = Hinges().find(&body);
    return it == Hinges().end() ? nullptr : &it->second;
}

void Remove_Hinge(const Dynamic_Entity_class& body) {
    Hinges().erase(&body);
}

void Dynamic_Entity_class::OnTouch(const Vector3D& point, const Vector3D& touch_impulse, int flag) {
    if (Has_Flags(EXEC_DELETED))
        return;
    AllocPhysicsState();
    Vector3D impulse = touch_impulse;

    // A part hanging on a parent pushes the parent, at the same world point.
    if (Model_Entity_class* holder = Parent()) {
        Dynamic_Entity_class* parent = From_Execute(holder);
        if (!parent)
            return;
        parent->AllocPhysicsState();
        const Dynamic_Entity_class* parent_other = parent->physics_state->other;
        if (parent->Physics_Level() > PHYSICS_LEVEL_FULL ||
            (parent_other && parent_other->Physics_Level() > PHYSICS_LEVEL_FULL))
            impulse = Vector3D(impulse.x, impulse.y, 0).Normalized();
        Vector3D world = point;
        world.Rotate(fields.orientation);
        world += fields.position;
        Vector3D parent_point = world - parent->fields.position;
        parent_point.Rotate_Inverse(parent->fields.orientation);
        parent->OnTouch(parent_point, impulse, flag);
        return;
    }

    if (Physics_Level() == PHYSICS_LEVEL_SIMPLE)
        impulse.z = 0;
    else if (Physics_Level() >= PHYSICS_LEVEL_MINIMAL)
        impulse = Vector3D();
    Wake();
    fields.flags |= ENTITY_MOVED;
    if (physics_state->touched_part == -1)
        physics_state->touched_part = 0;
    if (physics_state->other_touched_part == -1)
        physics_state->other_touched_part = 0;

    if (Explodes_On_Touch(*this)) {
        if (CActions* actions = Actions())
            actions->StartAction("explosive_touch");
        else
            OnEvent("explode");
        if (Has_Flags(EXEC_DELETED))
            return; // blown up
    }

    if (Sticks_On_Touch(*this)) {
        Stick(*this);
        return;
    }
    if (Hinge_Record* hinge = Active_Hinge(*this))
        Turn_Hinge(*this, *hinge, point, impulse);
    if (Physics_Flags() & PHYSICS_PINNED)
        return;

    if (Physics_Flags() & PHYSICS_RESTING)
        ResetTransformHistory();
    Physics_Flags() = (Physics_Flags() & ~PHYSICS_RESTING) | PHYSICS_TOUCHED;
    Vector3D lever = point;
    lever.Rotate(fields.orientation);
    const Vector3D torque = lever.Cross(impulse);
    ApplyImpulse(impulse, &torque);
    ClampVelocities(*this);
}
