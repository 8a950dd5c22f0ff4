// The contact calls of the rigid-body step in their world-floor form: the broad phase over the
// body's space, point sweeps of the parts' hull points against the world polygons of the
// candidate list, the push out of polygons a body has sunk into, and the inelastic impulse with
// friction at a world contact. Bodies in the list are carried along but not tested against.
//
// Polygons of a list reached through a portal are in that list's space: points go into it by
// the list's rotation and translation, normals come back by the transposed rotation.
#include "physics/contacts.h"

#include "physics/dynamic_entity.h"
#include "physics/rigid_step.h"

#include "model/body_desc.h"
#include "model/material.h"
#include "model/model_library.h"
#include "space/primitive_tests.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"
#include "space/volume_query.h"
#include "space/world_polygon.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>

namespace {

// Query flags of the broad phase; the alternative state filter for thrown weapons and bodies
// without gravity.
constexpr uint32_t BROAD_QUERY_FLAGS = VQ_STATE_FILTER | VQ_ENTITIES_ALT | VQ_POLYGONS; // 0x25
constexpr uint32_t BODY_THROWN_WEAPON = 0x40000000;
// Polygons the penetration test leaves out: portals and secondary polygons.
constexpr uint32_t NOT_SOLID_POLYGON = WPOLY_SECONDARY | WPOLY_PORTAL;
// At most this many polygons of a list are examined per part.
constexpr int MAX_PART_POLYGONS = 10000;
constexpr float NO_CONTACT_FRACTION = 1.000001f;
// 50 km/h: above it the push margin stays 0.005.
constexpr float FAST_SPEED = 13.888889f;
constexpr uint8_t NO_MATERIAL = 255;

Vector3D To_List(const HitList& list, const Vector3D& p) {
    if (!list.has_transform)
        return p;
    Vector3D q = p;
    q.Rotate(list.rotation);
    return q + list.translation;
}
Vector3D Normal_From_List(const HitList& list, const Vector3D& n) {
    if (!list.has_transform)
        return n;
    Vector3D m = n;
    m.Rotate_Inverse(list.rotation);
    return m;
}

// Calls f(list, polygon) for every solid polygon of the chain (portal entries skipped), at most
// `limit` of them.
template <class F> void For_Polygons(HitList* chain, int limit, F&& f) {
    int seen = 0;
    for (HitList* list = chain; list; list = list->next)
        for (int i = list->portal_count; i < list->polygon_count && seen < limit; ++i, ++seen)
            if (const WorldPolygon* polygon = list->polygons[i])
                if (polygon->plane)
                    f(*list, polygon);
}

float Mass_Of(const Dynamic_Entity_class& body) {
    const CModel* model = body.Model();
    return model && model->Body_Desc() ? model->Body_Desc()->mass : 1.0f;
}

const CMaterial* Material(uint32_t index) {
    const CGameModelLibrary* library = Game_Model_Library();
    return library ? library->materials.Get(int(index)) : nullptr;
}
// 1 + the material's elasticity, 1 without a material.
float Restitution(const CMaterial* material) {
    return material ? 1.0f + material->elasticity : 1.0f;
}

uint32_t Part_Material(const CModel& model, int part) {
    const CGeomObject* element = part >= 0 ? model.Geometry(uint16_t(part)) : nullptr;
    return element ? element->common_material : 0;
}

// A supported body or one above level 1 is pushed at most 0.3 up and 0.2 sideways (body axes).
Vector3D Limit_Push(const Dynamic_Entity_class& body, const Vector3D& push) {
    if (!(body.Physics_Flags() & PHYSICS_SUPPORTED) && body.Physics_Level() <= 1)
        return push;
    Vector3D local = push;
    local.Rotate_Inverse(body.fields.orientation);
    local.z = std::clamp(local.z, 0.0f, 0.3f);
    local.y = std::clamp(local.y, -0.2f, 0.2f);
    local.Rotate(body.fields.orientation);
    return local;
}

// The nearest solid polygon that the segment from -> to crosses: its fraction (2 for none) and
// its normal turned against the motion, in the chain's starting frame.
float Nearest_Crossing(HitList* chain, const Vector3D& from, const Vector3D& to, Vector3D& normal,
                       const WorldPolygon** hit) {
    float best = 2.0f;
    For_Polygons(chain, MAX_PART_POLYGONS, [&](const HitList& list, const WorldPolygon* polygon) {
        if (polygon->flags & NOT_SOLID_POLYGON)
            return;
        const float u = Segment_Polygon_Hit(polygon, To_List(list, from), To_List(list, to), 0);
        if (u < best) {
            best = u;
            normal = Normal_From_List(list, polygon->plane->normal);
            if (hit)
                *hit = polygon;
        }
    });
    if (normal.Dot(to - from) > 0)
        normal = -normal;
    return best;
}

// Pushes the body out along the surface met between its centre and the body point p.
bool Resolve_Point_Penetration(Dynamic_Entity_class& body, const Vector3D& p, HitList* list) {
    const Vector3D c = body.fields.position + body.pending_displacement;
    Vector3D q = p;
    q.Rotate(body.fields.orientation);
    q += c;
    Vector3D n;
    const float u = Nearest_Crossing(list, c, q, n, nullptr);
    if (u < 0 || u >= NO_CONTACT_FRACTION || n.Length2() == 0)
        return false;
    const float depth = (c - q).Dot(n) * (1.0f - u);
    const Vector3D push = Limit_Push(body, n * (depth + Push_Margin(body)));
    PhysicsState& contact = *body.physics_state;
    contact.other = nullptr;
    contact.polygon_material = nullptr;
    body.Translate(push, false);
    body.fields.flags |= ENTITY_MOVED;
    body.Wake();
    contact.contact_normal = n;
    AdjustContactNormal(body);
    return true;
}

// The point sweep of ContactResponse against one polygon of a list.
bool Sweep_Point(Dynamic_Entity_class& body, const Vector3D& p, int wheel, const HitList& list,
                 const WorldPolygon* polygon, int16_t part) {
    Rigid_Step_State& state = Rigid_Step();
    PhysicsState& contact = *body.physics_state;
    Vector3D s = p, e = p;
    s.Rotate(body.fields.orientation);
    s += body.fields.position;
    e.Rotate(state.candidate_orientation);
    e += Physics_Step().candidate_position;
    const Vector3D d = e - s;
    float done = 0;
    for (bool first = true;; first = false) {
        const float u = Segment_Polygon_Hit(polygon, To_List(list, s), To_List(list, e), 0);
        if (u <= 1e-6f || u > NO_CONTACT_FRACTION)
            return false;
        const float total = first ? u : done + (1.0f - done) * u;
        if (total >= contact.contact_fraction)
            return false;
        Vector3D n = Normal_From_List(list, polygon->plane->normal);
        if (d.Dot(n) < 0 || (polygon->flags & WPOLY_TWO_SIDED)) {
            if (n.Dot(d) > 0)
                n = -n;
            contact.contact_fraction = total;
            contact.contact_point = p;
            contact.contact_normal = n;
            contact.other = nullptr;
            contact.polygon_material = nullptr; // world polygons carry no material record
            contact.other_material = NO_MATERIAL;
            contact.other_touched_part = -1;
            contact.touched_part = part;
            contact.material = part >= 0 ? Part_Material(*body.Model(), part) : 0;
            state.wheel_contact = wheel;
            return true;
        }
        // Moving away from the surface: step over it and look further.
        s = s + (e - s) * (u * 1.001f);
        done = total;
    }
}

// Adds the contact's slip and hit intensities to the frame's contact-sound table for a material
// index: an index outside the materials table counts as 8, index 0 adds nothing, and index i
// adds to the entry of i - 1 when the table has one (a table of fewer than 8 materials has no
// entry for the stand-in 8).
void Add_Contact_Sound(int index, float slip, float hit) {
    const CGameModelLibrary* library = Game_Model_Library();
    float* table = Contact_Sound_Table();
    if (!library || !table)
        return;
    const int count = library->materials.Count();
    if (index < 0 || index >= count)
        index = 8;
    if (index == 0 || index - 1 >= count)
        return;
    table[2 * (index - 1)] += slip;
    table[2 * (index - 1) + 1] += hit;
    Contact_Sound_Flag() = true;
}

} // namespace

float Push_Margin(const Dynamic_Entity_class& body) {
    const float speed = body.Velocity().Length();
    return speed <= FAST_SPEED ? speed * 0.00036f : 0.005f;
}

void AdjustContactNormal(Dynamic_Entity_class& body) {
    if (body.Physics_Level() <= 1)
        return;
    Vector3D& n = body.physics_state->contact_normal;
    n.z = 0;
    if (n.Length() >= 0.001f)
        n = n.Normalized();
}

Box3D Empty_Box() {
    return Box3D{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
}

void Box_Add_Point(Box3D& box, const Vector3D& p) {
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

OrientedBox3D Place_Box(const OrientedBox3D& box, const Matrix3D& orientation,
                        const Vector3D& position) {
    OrientedBox3D out = box;
    out.center.Rotate(orientation);
    out.center += position;
    Matrix3D::Multiply(out.axes, orientation.Transposed(), box.axes); // rows turned
    return out;
}

void UpdateSweptBox(Dynamic_Entity_class& body, float step) {
    Rigid_Step_State& state = Rigid_Step();
    const CModel* model = body.Model();
    if (!model)
        return;
    Box3D model_box = model->bounds;
    body.ExtendContactBox(state.query_box, model_box);
    Box3D swept, placed;
    Box3D::Transform(swept, model_box, body.fields.orientation, body.fields.position);
    Matrix3D predicted = body.fields.orientation;
    if (!(body.Physics_Flags() & PHYSICS_NO_ROTATION)) {
        const Vector3D& w = body.Angular_Velocity();
        const Matrix3D turn = Matrix3D::From_Euler(step * w.x, step * w.y, step * w.z);
        Matrix3D::Multiply(predicted, body.fields.orientation, turn);
    }
    state.candidate_orientation = predicted;
    Box3D::Transform(placed, model_box, predicted, body.fields.position + body.Velocity() * step);
    Box_Add_Point(swept, placed.min);
    Box_Add_Point(swept, placed.max);
    // The previous list serves only while the swept box lies inside the box it was queried in:
    // a box that merely overlaps could reach geometry the list never saw.
    const Box3D& cached = state.cached_box;
    if (state.broad_list && swept.min.x >= cached.min.x && swept.min.y >= cached.min.y &&
        swept.min.z >= cached.min.z && swept.max.x <= cached.max.x && swept.max.y <= cached.max.y &&
        swept.max.z <= cached.max.z)
        return;
    const Vector3D grow{0.5f, 0.5f, 0.5f};
    swept.min -= grow;
    swept.max += grow;
    state.cached_box = swept;
    HitList::Release(state.broad_list);
    uint32_t flags = BROAD_QUERY_FLAGS;
    if ((model->Body_Desc() && (model->Body_Desc()->hull_flags & BODY_THROWN_WEAPON)) ||
        (body.Physics_Flags() & PHYSICS_NO_GRAVITY))
        flags |= VQ_STATE_FILTER_ALT;
    Space_class* space = Space_Entity_class::Get_Space(&body);
    state.broad_list =
        space ? WorldCollision::Query_Volume(space, &body, &swept, nullptr, flags) : nullptr;
}

void SweptModelBox(Dynamic_Entity_class& body, const Vector3D& reference, Box3D& box) {
    const CModel* model = body.Model();
    if (!model)
        return;
    const Rigid_Step_State& state = Rigid_Step();
    const Matrix3D& axes = state.query_box.axes;
    const Vector3D lo = model->bounds.min - Vector3D{0.02f, 0.02f, 0.02f};
    const Vector3D hi = model->bounds.max + Vector3D{0.02f, 0.02f, 0.02f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3D p{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                         corner & 4 ? hi.z : lo.z};
        Vector3D now = p, then = p;
        now.Rotate(body.fields.orientation);
        now += body.fields.position;
        then.Rotate(state.candidate_orientation);
        then += reference;
        now.Rotate(axes);
        then.Rotate(axes);
        Box_Add_Point(box, now);
        Box_Add_Point(box, then);
    }
}

void CollidePart(Dynamic_Entity_class& body, HitList* list, uint16_t part, float step) {
    if (!body.Model() || !body.physics_state)
        return;
    Rigid_Step_State& state = Rigid_Step();
    CModel& model = *body.Model();
    PhysicsState& contact = *body.physics_state;
    OrientedBox3D box;
    if (!list || !Element_To_Box(model, part, box))
        return;
    state.fraction_cache = 1000.0f;
    const CBodyDesc* hull = model.GetNodeHull(part);
    const int points = hull ? hull->Hull_Point_Count() : 0;
    if (points == 0)
        return;
    const float radius = box.half_extents.Length();
    Vector3D start = box.center, end = box.center;
    start.Rotate(body.fields.orientation);
    start += body.fields.position;
    end.Rotate(state.candidate_orientation);
    end += Physics_Step().candidate_position;
    if (contact.contact_fraction <= 1.0f)
        end = start + (end - start) * contact.contact_fraction;
    For_Polygons(list, MAX_PART_POLYGONS, [&](const HitList& l, const WorldPolygon* polygon) {
        const PolygonPlane& plane = *polygon->plane;
        const float a = plane.normal.Dot(To_List(l, start)) - plane.distance;
        const float b = plane.normal.Dot(To_List(l, end)) - plane.distance;
        if (std::fabs(a) > radius && std::fabs(b) > radius && (a > 0) == (b > 0))
            return;
        for (int i = 0; i < points; ++i)
            Sweep_Point(body, model.GetHullPoint(part, i), 0, l, polygon, int16_t(part));
    });
}

bool ContactResponse(Dynamic_Entity_class& body, const Vector3D& p, int wheel, HitList* list,
                     const WorldPolygon* polygon, int16_t part) {
    bool found = false;
    For_Polygons(list, MAX_PART_POLYGONS, [&](const HitList& l, const WorldPolygon* candidate) {
        if (!polygon || candidate == polygon)
            found |= Sweep_Point(body, p, wheel, l, candidate, part);
    });
    return found;
}

bool ResolvePenetration(Dynamic_Entity_class& body, HitList* list, int probes) {
    if (!list || !body.physics_state || !body.Model())
        return false;
    PhysicsState& contact = *body.physics_state;
    Dynamic_Entity_class* other = contact.other;
    const CMaterial* surface = contact.polygon_material;
    const Vector3D normal = contact.contact_normal;
    bool pushed = Resolve_Point_Penetration(body, contact.contact_point, list);
    CModel& model = *body.Model();
    for (int k = 0; k < probes && model.Node_Count() > 0; ++k) {
        const uint16_t part = uint16_t(model.Node_Count() * Random_Int() / 32768);
        const CBodyDesc* hull = model.GetNodeHull(part);
        if (!(model.Node_Flags(part) & NODE_VISIBLE) || !hull || hull->Hull_Point_Count() == 0)
            continue;
        const int point = hull->Hull_Point_Count() * Random_Int() / 32768;
        pushed |= Resolve_Point_Penetration(body, model.GetHullPoint(part, point), list);
    }
    contact.other = other;
    contact.polygon_material = surface;
    contact.contact_normal = normal;
    return pushed;
}

bool CheckPenetration(Dynamic_Entity_class& body, HitList* list) {
    if (!list || !body.Model() || !body.physics_state)
        return false;
    CModel& model = *body.Model();
    bool penetrating = false;
    for (int i = 0; i < model.Node_Count(); ++i) {
        const uint16_t part = uint16_t(i);
        const CBodyDesc* hull = model.GetNodeHull(part);
        OrientedBox3D local;
        if (!(model.Node_Flags(part) & NODE_VISIBLE) || !hull ||
            !Element_To_Box(model, part, local))
            continue;
        const OrientedBox3D placed =
            Place_Box(local, body.fields.orientation, body.fields.position);
        For_Polygons(list, MAX_PART_POLYGONS, [&](const HitList& l, const WorldPolygon* polygon) {
            if (polygon->flags & NOT_SOLID_POLYGON)
                return;
            OrientedBox3D box = placed;
            box.center = To_List(l, box.center);
            if (l.has_transform)
                Matrix3D::Multiply(box.axes, l.rotation.Transposed(), placed.axes);
            Set_Box_Inverse_Sizes(box);
            if (!Test_Polygon_Box(polygon, box, nullptr))
                return;
            for (int p = 0; p < hull->Hull_Point_Count(); ++p) {
                const Vector3D c = body.fields.position + body.pending_displacement;
                Vector3D q = model.GetHullPoint(part, p);
                q.Rotate(body.fields.orientation);
                q += c;
                const float u = Segment_Polygon_Hit(polygon, To_List(l, c), To_List(l, q), 0);
                if (u < 0 || u > NO_CONTACT_FRACTION)
                    continue;
                Vector3D n = Normal_From_List(l, polygon->plane->normal);
                if (n.Dot(q - c) > 0)
                    n = -n;
                const float depth = (c - q).Dot(n) * (1.0f - u);
                body.Translate(Limit_Push(body, n * (depth + Push_Margin(body))), false);
                body.physics_state->polygon_material = nullptr;
                penetrating = true;
            }
        });
    }
    return penetrating;
}

float ImpulseMagnitude(const Dynamic_Entity_class& body, const Vector3D& r, const Vector3D& n,
                       const Vector3D& v, const Vector3D& w, float k) {
    const float mass = Mass_Of(body);
    const Vector3D d = r - n * r.Dot(n);
    Vector3D a = d.Cross(n);
    const float s = -n.Dot(v);
    if (a.Length() <= 1e-6f || (body.Physics_Flags() & PHYSICS_NO_ROTATION))
        return s * mass / k;
    a = a.Normalized();
    // The inertia about a as ApplyImpulse turns a torque into spin (per world axis k the
    // projected inertia sum_j |I_j R[k][j]|), so that the impulse stops the point exactly.
    const CModel* model = body.Model();
    const Vector3D inertia =
        model && model->Body_Desc() ? model->Body_Desc()->inertia : Vector3D{1, 1, 1};
    const Matrix3D& o = body.fields.orientation;
    float compliance = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float projected = std::fabs(inertia.x * o.m[axis][0]) +
                                std::fabs(inertia.y * o.m[axis][1]) +
                                std::fabs(inertia.z * o.m[axis][2]);
        const float ak = (&a.x)[axis];
        compliance += projected > 1e-6f ? ak * ak / projected : 0;
    }
    if (compliance <= 0)
        return s * mass / k;
    const float j = 1.0f / compliance;
    const float lever = d.Length();
    return mass * j * (s - a.Dot(w) * lever) / (k * (j + mass * lever * lever));
}

void ProcessContact(Dynamic_Entity_class& body, float time_factor) {
    if (!body.physics_state || !body.Model() || time_factor <= 0)
        return;
    PhysicsState& contact = *body.physics_state;
    if (contact.contact_fraction > NO_CONTACT_FRACTION || contact.other)
        return; // no world contact this attempt
    if (body.Physics_Level() > 1)
        contact.contact_point = Vector3D();
    AdjustContactNormal(body);
    const Vector3D& n = contact.contact_normal;
    if (n.Length2() == 0)
        return;
    Vector3D r = contact.contact_point;
    r.Rotate(body.fields.orientation);
    const Vector3D& v = body.Velocity();
    const Vector3D& w = body.Angular_Velocity();

    // Normal impulse, then friction against the sliding of the contact point, limited by the
    // normal impulse times the surface friction.
    const float j = std::max(0.0f, ImpulseMagnitude(body, r, n, v, w, time_factor));
    Vector3D impulse = n * j;
    const Vector3D point_velocity = v + w.Cross(r);
    const Vector3D slide = point_velocity - n * point_velocity.Dot(n);
    if (slide.Length() > 1e-6f) {
        const Vector3D along = slide.Normalized();
        Vector3D friction = along * ImpulseMagnitude(body, r, along, v, w, time_factor);
        const float limit = j * body.surface_friction;
        if (friction.Length() > limit)
            friction = friction.Normalized() * limit;
        impulse += friction;
    }
    body.Translate(Limit_Push(body, n * Push_Margin(body)), false);
    body.fields.flags |= ENTITY_MOVED;

    impulse *= Restitution(Material(contact.material)) * Restitution(contact.polygon_material);
    if (impulse.Length() < 0.001f)
        return;
    const Vector3D applied = impulse * time_factor;
    const Vector3D torque = r.Cross(applied);
    body.ApplyImpulse(applied, &torque);
    ClampVelocities(body);

    // Contact sounds: intensities per unit of mass x 5 km/h.
    const float unit = Mass_Of(body) * 1.388889f;
    const float slip = (impulse - n * impulse.Dot(n)).Length() * time_factor / unit;
    const float hit = impulse.Length() * time_factor / unit;
    Add_Contact_Sound(body.Physics_Level() == 2 ? -1 : int(contact.material), slip, hit);
    Add_Contact_Sound(int(contact.other_material), slip, hit);
    body.Physics_Flags() |= PHYSICS_TOUCHED;
    if (std::fabs(n.Dot(body.fields.orientation.Column(2))) < 0.4f)
        body.Physics_Flags() |= PHYSICS_SIDE_CONTACT;
}
