// The light steps of physics levels 2 (SimpleStep) and 3 (MinimalStep) and the change of level
// (SetPhysicsLevel). Far bodies run only their sub-step hooks and are kept on the floor; at
// level 2 a box sweep from where the step began to where the hooks left the body finds what
// it ran into, moves it back and pushes it 0.1 off.
//
// Shares the rigid-body step's working state (contacts.h); main thread only.
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"

#include "kernel/takt_meter.h"
#include "model/model.h"
#include "space/polygon_tests.h"
#include "space/space_entity.h"
#include "space/swept_box.h"
#include "space/volume_query.h"
#include "space/world_polygon.h"

#include <cmath>

namespace {

constexpr int TAKT_LEVEL_2 = 12;
constexpr int TAKT_LEVEL_3 = 13;
// What a change of level keeps of the physics flags.
constexpr uint32_t LEVEL_CHANGE_KEPT = PHYSICS_HOLD | PHYSICS_TOUCHED;
constexpr uint32_t OBSTACLE_QUERY_FLAGS =
    VQ_NODES_MARKED | VQ_STATE_FILTER | VQ_ENTITIES_ALT | VQ_POLYGONS; // 0x100025
constexpr float SLOW_SPEED = 0.5555556f;
// The entity flag under which a level-3 body is still dropped to the floor.
constexpr uint32_t ENTITY_KEEP_ON_FLOOR = ENTITY_DRAWN;

bool Is_Vehicle(const Dynamic_Entity_class& body) {
    return (body.Type_Bits() & CLASS_CAR) != 0;
}

// The sub-steps of both light steps, outside the profiling counter.
void Run_Light_Substeps(Dynamic_Entity_class& body, float dt, int counter) {
    const int n = Is_Vehicle(body) && dt > 0.05f ? 2 : 1;
    const float h = dt / float(n);
    Takt_Stop(counter, 1);
    for (int k = 0; k < n; ++k)
        body.Substep(h);
    Takt_Start(counter);
}

void Keep_On_Floor(Dynamic_Entity_class& body) {
    if (!body.DropToFloor(1.0f, 0, true, false) && Is_Vehicle(body))
        body.DropToFloor(20.0f, 0, true, false);
}

Vector3D Horizontal_Unit(Vector3D v) {
    v.z = 0;
    return v.Length() >= 0.001f ? v.Normalized() : v;
}

// The model's box with its bottom raised by 0.4 (body frame), as an oriented box with body axes.
OrientedBox3D Raised_Box(const CModel& model) {
    Box3D raised = model.bounds;
    raised.min.z += 0.4f;
    if (raised.min.z > raised.max.z)
        raised.min.z = raised.max.z;
    OrientedBox3D box;
    box.From_Box(raised);
    return box;
}

// Calls f(box) for every box that stands for the body of a candidate-list entry in the level-2
// tests: its parts that take part in collision, or its whole box when it shows none.
template <class F> void For_Body_Boxes(const BodyRecord& record, F&& f) {
    auto* other = dynamic_cast<Dynamic_Entity_class*>(record.entity);
    CModel* model = other ? other->Model() : nullptr;
    bool any = false;
    for (int i = 0; model && i < model->Node_Count(); ++i) {
        const uint16_t part = uint16_t(i);
        if (!(model->Node_Flags(part) & NODE_VISIBLE) || !model->Geometry(part))
            continue;
        f(Record_Part_Box(record, *model, part));
        any = true;
    }
    if (!any) {
        OrientedBox3D whole;
        Body_To_Box(record, whole);
        f(whole);
    }
}

// The level-2 counterpart of the part tests: the query box swept from the start transform to
// the current one against the list's polygons (those behind portals in their own list's frame)
// and bodies.
void Simple_Step_Collide(Dynamic_Entity_class& body, HitList* list) {
    Rigid_Step_State& state = Rigid_Step();
    PhysicsState& contact = *body.physics_state;
    const OrientedBox3D& box = state.query_box;
    const Vector3D motion = body.fields.position - state.start_position;
    for (HitList* l = list; l; l = l->next) {
        const OrientedBox3D there = Box_In_List(*l, box);
        const Vector3D moved = Direction_In_List(*l, motion);
        for (int i = l->portal_count; i < l->polygon_count; ++i) {
            const WorldPolygon* polygon = l->polygons[i];
            if (!polygon || !polygon->plane)
                continue;
            float t = 0;
            if (Sweep_Box_Polygon(there, polygon, moved, 1.0f, &t) != SWEEP_CONTACT)
                continue;
            const Vector3D n = Normal_From_List(*l, polygon->plane->normal);
            if (t > 0) {
                if (t < contact.contact_fraction) {
                    contact.contact_fraction = t;
                    contact.contact_normal = motion.Dot(n) > 0 ? -n : n;
                    contact.polygon_material = nullptr;
                    contact.other = nullptr;
                }
                continue;
            }
            // Already in the polygon: out along its plane by the depth and the margin.
            const float depth = Box_Polygon_Exit_Distance(there, polygon, polygon->plane->normal);
            if (depth > 0 && depth < 1e19f)
                body.Translate(Limit_Push(body, n * (depth + Push_Margin(body))), false);
        }
    }
    for (const BodyRecord* record = list ? list->bodies : nullptr; record; record = record->next) {
        auto* other = dynamic_cast<Dynamic_Entity_class*>(record->entity);
        OrientedBox3D whole;
        Body_To_Box(*record, whole);
        if (Sweep_Box_Against_Box(box, whole, motion, Vector3D(), 1.0f, nullptr, nullptr) !=
            SWEEP_CONTACT)
            continue;
        // The earliest time of impact on one of the boxes that stand for the body.
        For_Body_Boxes(*record, [&](const OrientedBox3D& part) {
            float t = 0;
            Vector3D point;
            if (Sweep_Box_Against_Box(box, part, motion, Vector3D(), 1.0f, &t, &point) !=
                    SWEEP_CONTACT ||
                !(t > 0) || t >= contact.contact_fraction)
                return;
            Vector3D n;
            Box_Face_Normal(point, part, n);
            contact.contact_fraction = t;
            contact.contact_normal = n.Normalized();
            contact.other = other;
            contact.polygon_material = nullptr;
        });
        // Sunk into it at the contact fraction: out by the exit distance + 0.01, at its height.
        For_Body_Boxes(*record, [&](const OrientedBox3D& part) {
            const OrientedBox3D at = GetContactBox(body);
            if (!Test_Box_Box(Without_Touch(at), part, nullptr))
                return;
            Vector3D n = contact.other == other && contact.contact_normal.Length() > 0.5f
                             ? contact.contact_normal
                             : at.center - part.center;
            n = Horizontal_Unit(n);
            if (n.Length() < 0.5f)
                n = Vector3D{1, 0, 0};
            const float exit = Box_Box_Exit_Distance(part, at, n);
            if (!(exit > 0) || exit >= 1e19f)
                return;
            body.Translate(n * (exit + 0.01f), true);
            if (contact.other == other)
                AdjustContactNormal(body);
        });
    }
}

} // namespace

OrientedBox3D GetContactBox(const Dynamic_Entity_class& body) {
    const Rigid_Step_State& state = Rigid_Step();
    OrientedBox3D box;
    if (!body.Model())
        return box;
    const float f = body.physics_state ? body.physics_state->contact_fraction : 1.1f;
    Matrix3D orientation;
    Vector3D position;
    Transform_At_Fraction(state.start_orientation, state.start_position, body.fields.orientation,
                          body.fields.position, f, orientation, position);
    return Place_Box(Raised_Box(*body.Model()), orientation, position);
}

void Dynamic_Entity_class::SimpleStep(float dt) {
    Takt_Start(TAKT_LEVEL_2);
    Rigid_Step_State& state = Rigid_Step();
    state.start_position = fields.position;
    state.start_orientation = fields.orientation;
    Run_Light_Substeps(*this, dt, TAKT_LEVEL_2);
    const float speed = Velocity().Length();
    if (speed > 0.001f)
        fields.flags |= ENTITY_MOVED;
    AllocPhysicsState();
    if (!physics_state || !Model()) {
        Takt_Stop(TAKT_LEVEL_2);
        return;
    }
    physics_state->touched_part = -1;
    physics_state->other_touched_part = -1;
    Keep_On_Floor(*this);

    // The obstacles between the start and the current transform.
    const OrientedBox3D raised = Raised_Box(*Model());
    const OrientedBox3D now = Place_Box(raised, fields.orientation, fields.position);
    const OrientedBox3D then = Place_Box(raised, state.start_orientation, state.start_position);
    OrientedBox3D around;
    around.Enclose_Two_Boxes(now.center, now.half_extents, now.axes, then.center, then.half_extents,
                             then.axes, OrientedBox3D::ENCLOSE_FREE);
    around.half_extents += Vector3D{0.1f, 0.1f, 0.02f};
    uint32_t flags = OBSTACLE_QUERY_FLAGS;
    if (speed < SLOW_SPEED)
        flags |= VQ_NO_HUMANS;
    Space_class* space = Space_Entity_class::Get_Space(this);
    HitList* list =
        space ? WorldCollision::Query_Volume(space, this, nullptr, &around, flags) : nullptr;
    state.query_box = then;

    physics_state->other = nullptr;
    physics_state->polygon_material = nullptr;
    physics_state->contact_normal = Vector3D();
    physics_state->contact_fraction = 1.1f;
    const Vector3D& h = state.query_box.half_extents;
    if (list && list->found && h.x > 0 && h.y > 0 && h.z > 0)
        Simple_Step_Collide(*this, list);
    if (physics_state->contact_normal.Length() > 0.5f)
        AdjustContactNormal(*this);
    if (physics_state->contact_fraction < 1.0f) {
        fields.position = state.start_position + (fields.position - state.start_position) *
                                                     (0.7f * physics_state->contact_fraction);
        Vector3D off = physics_state->contact_normal;
        if (physics_state->other)
            off = Horizontal_Unit(off);
        Translate(off * 0.1f, physics_state->other != nullptr);
        PushedBack(fields.position.x, fields.position.y);
        ProcessContact(*this, 0.05f * dt);
    }
    HitList::Release(list);
    forward_speed =
        fields.orientation.m[0][0] * Velocity().x + fields.orientation.m[1][0] * Velocity().y;
    AfterSimpleStep();
    Takt_Stop(TAKT_LEVEL_2);
}

void Dynamic_Entity_class::MinimalStep(float dt) {
    Takt_Start(TAKT_LEVEL_3);
    Run_Light_Substeps(*this, dt, TAKT_LEVEL_3);
    if (fields.flags & ENTITY_KEEP_ON_FLOOR)
        Keep_On_Floor(*this);
    Takt_Stop(TAKT_LEVEL_3);
}

void Dynamic_Entity_class::SetPhysicsLevel(int level) {
    const uint8_t current = Physics_Level();
    if (level == 0 || level == current)
        return;
    Physics_Flags() &= LEVEL_CHANGE_KEPT;
    switch (current) {
    case PHYSICS_LEVEL_FULL:
        if (level == PHYSICS_LEVEL_SIMPLE || level == PHYSICS_LEVEL_MINIMAL) {
            OnReducedPhysics();
            Physics_Level() = PHYSICS_LEVEL_SIMPLE;
            if (level == PHYSICS_LEVEL_MINIMAL)
                SetPhysicsLevel(PHYSICS_LEVEL_MINIMAL);
        }
        break;
    case PHYSICS_LEVEL_SIMPLE:
        if (level == PHYSICS_LEVEL_FULL) {
            Physics_Flags() |= PHYSICS_SKIP_FORCES;
            OnFullPhysics();
            Physics_Level() = PHYSICS_LEVEL_FULL;
        } else if (level == PHYSICS_LEVEL_MINIMAL) {
            StopContactSounds();
            Physics_Level() = PHYSICS_LEVEL_MINIMAL;
        }
        break;
    case PHYSICS_LEVEL_MINIMAL:
        if (level == PHYSICS_LEVEL_FULL || level == PHYSICS_LEVEL_SIMPLE) {
            OnReducedPhysics();
            StopContactSounds();
            DropToFloor(1.0f, 0, false, false);
            Physics_Level() = PHYSICS_LEVEL_SIMPLE;
            if (level == PHYSICS_LEVEL_FULL)
                SetPhysicsLevel(PHYSICS_LEVEL_FULL);
        }
        break;
    default:
        break;
    }
}
