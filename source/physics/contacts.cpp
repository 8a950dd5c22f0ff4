// The contact calls of the rigid-body step: the broad phase over the body's space, the part
// sweeps against the other bodies of the candidate list (box against box, the other part by part)
// and point by point against its world polygons, the push out of what a body has sunk into, and
// the consequences of a contact: impulses to one or both bodies through their touches, damage,
// dents and heat through the contact services, the collision-seen message, the contact sounds
// and the contact flags.
//
// Polygons of a list reached through a portal are in that list's space: points go into it by
// the list's rotation and translation, normals come back by the transposed rotation. Bodies of
// a list are in its starting frame.
#include "physics/contacts.h"

#include "physics/dynamic_entity.h"
#include "physics/rigid_step.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/material.h"
#include "model/model_library.h"
#include "space/body_mover.h"
#include "space/polygon_tests.h"
#include "space/primitive_tests.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"
#include "space/swept_box.h"
#include "space/volume_query.h"
#include "space/world_polygon.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>

namespace {

// v turned into the frame of a list reached through a portal, or (back) out of it again.
Vector3D Turned(const HitList& list, Vector3D v, bool back) {
    if (list.has_transform && back)
        v.Rotate_Inverse(list.rotation);
    else if (list.has_transform)
        v.Rotate(list.rotation);
    return v;
}

} // namespace

Vector3D Direction_In_List(const HitList& list, const Vector3D& d) {
    return Turned(list, d, false);
}
Vector3D To_List(const HitList& list, const Vector3D& p) {
    return list.has_transform ? Direction_In_List(list, p) + list.translation : p;
}
Vector3D Normal_From_List(const HitList& list, const Vector3D& n) {
    return Turned(list, n, true);
}
OrientedBox3D Box_In_List(const HitList& list, const OrientedBox3D& box) {
    OrientedBox3D there = box;
    there.center = To_List(list, box.center);
    if (list.has_transform)
        Matrix3D::Multiply(there.axes, list.rotation.Transposed(), box.axes); // rows turned
    return there;
}

OrientedBox3D Without_Touch(const OrientedBox3D& box) {
    OrientedBox3D inner = box;
    for (int i = 0; i < 3; ++i)
        (&inner.half_extents.x)[i] = std::max(0.0f, (&inner.half_extents.x)[i] - TOUCH_DEPTH);
    return inner;
}

OrientedBox3D Record_Part_Box(const BodyRecord& record, CModel& model, uint16_t part) {
    OrientedBox3D local;
    Element_To_Box(model, part, local);
    return Place_Box(local, record.rotation, record.position);
}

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

namespace {

// Query flags of the broad phase; the alternative state filter for thrown weapons and bodies
// without gravity.
constexpr uint32_t BROAD_QUERY_FLAGS = VQ_STATE_FILTER | VQ_ENTITIES_ALT | VQ_POLYGONS; // 0x25
// Polygons the penetration test leaves out: portals and secondary polygons.
constexpr uint32_t NOT_SOLID_POLYGON = WPOLY_SECONDARY | WPOLY_PORTAL;
// At most this many polygons of a list are examined per part.
constexpr int MAX_PART_POLYGONS = 10000;
constexpr float NO_CONTACT_FRACTION = 1.000001f;
// 50 km/h: above it the push margin stays 0.005.
constexpr float FAST_SPEED = 13.888889f;
constexpr uint8_t NO_MATERIAL = 255;
// How near a face a point must lie to be on it (metres).
constexpr float FACE_TOLERANCE = 0.01f;
// Hull points that meet a surface within this fraction of each other meet it together.
constexpr float TIE_FRACTION = 1e-4f;
// ... and so do those that meet it within this much travel of each other (metres): a body
// pressed onto a face after a slight turn meets it with the whole face, not a single corner.
constexpr float TIE_DISTANCE = 0.002f;
// A hull point this near a polygon's plane lies on its surface (metres).
constexpr float ON_SURFACE = 1e-5f;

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

// n becomes the unit vector of v, unless v is shorter than 0.001 (n is then kept).
void Normalize_Kept(Vector3D& n, const Vector3D& v) {
    if (v.Length() >= 0.001f)
        n = v.Normalized();
}
// Drops the vertical part and normalises what is left (kept when shorter than 0.001).
void Make_Horizontal(Vector3D& n) {
    n.z = 0;
    Normalize_Kept(n, n);
}

// Whether a polygon of the list meets the box (given in the chain's starting frame).
bool Polygon_Meets_Box(const HitList& list, const WorldPolygon* polygon, const OrientedBox3D& box) {
    OrientedBox3D there = Box_In_List(list, box);
    Set_Box_Inverse_Sizes(there);
    return Test_Polygon_Box(polygon, there, nullptr);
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
// The nearest other physical body whose hulls the segment from -> to crosses: its fraction (2
// for none), the body, and the hit normal made horizontal (zero when it has no horizontal part).
float Nearest_Body_Crossing(HitList* list, const Vector3D& from, const Vector3D& to,
                            Dynamic_Entity_class*& other, Vector3D& normal) {
    other = nullptr;
    if (!list || !list->bodies)
        return 2.0f;
    const CastResult* hit =
        WorldCollision::Cast_Segment_In_List(list, &from, &to, CAST_HULLS | CAST_NORMAL);
    if (!hit || !hit->entity)
        return 2.0f;
    other = dynamic_cast<Dynamic_Entity_class*>(hit->entity);
    if (!other)
        return 2.0f;
    normal = hit->normal;
    if (normal.Dot(to - from) > 0)
        normal = -normal;
    normal.z = 0;
    normal = normal.Length() >= 0.001f ? normal.Normalized() : Vector3D();
    return hit->fraction;
}

bool Resolve_Point_Penetration(Dynamic_Entity_class& body, const Vector3D& p, HitList* list) {
    const Vector3D c = body.fields.position + body.pending_displacement;
    Vector3D q = p;
    q.Rotate(body.fields.orientation);
    q += c;
    Vector3D n, body_normal;
    float u = Nearest_Crossing(list, c, q, n, nullptr);
    Dynamic_Entity_class* other = nullptr;
    const float ub = Nearest_Body_Crossing(list, c, q, other, body_normal);
    if (other && ub < u) {
        u = ub;
        n = body_normal;
    } else {
        other = nullptr;
    }
    if (u < 0 || u >= NO_CONTACT_FRACTION || n.Length2() == 0)
        return false;
    const float depth = (c - q).Dot(n) * (1.0f - u);
    const Vector3D push = Limit_Push(body, n * (depth + Push_Margin(body)));
    PhysicsState& contact = *body.physics_state;
    contact.other = other;
    contact.polygon_material = nullptr;
    // A body met keeps this one at its height: it is pushed aside, never lifted onto it.
    body.Translate(push, other != nullptr);
    body.fields.flags |= ENTITY_MOVED;
    body.Wake();
    contact.contact_normal = n;
    AdjustContactNormal(body);
    return true;
}

// Whether the box (the list's starting frame) overlaps a part of a physical body of the list
// by more than touching.
bool Overlaps_A_Body(const HitList* list, const OrientedBox3D& placed) {
    const OrientedBox3D box = Without_Touch(placed);
    for (const BodyRecord* record = list->bodies; record; record = record->next) {
        auto* other = dynamic_cast<Dynamic_Entity_class*>(record->entity);
        if (!other || !other->Model())
            continue;
        OrientedBox3D whole;
        Body_To_Box(*record, whole);
        if (!Test_Box_Box(box, whole, nullptr))
            continue;
        CModel& model = *other->Model();
        for (int i = 0; i < model.Node_Count(); ++i)
            if ((model.Node_Flags(uint16_t(i)) & NODE_VISIBLE) && model.Geometry(uint16_t(i)) &&
                Test_Box_Box(box, Record_Part_Box(*record, model, uint16_t(i)), nullptr))
                return true;
    }
    return false;
}

// Whether the segment s -> e (the chain's starting frame) starts on the polygon's surface, within
// ON_SURFACE of its plane and inside its outline, and runs into it from its front (either side
// of a two-sided polygon). A crossing test never sees such a segment: its start is not in front.
bool Starts_On_Surface(const HitList& list, const WorldPolygon* polygon, const Vector3D& s,
                       const Vector3D& e) {
    const PolygonPlane& plane = *polygon->plane;
    const Vector3D from = To_List(list, s), to = To_List(list, e);
    const float a = plane.normal.Dot(from) - plane.distance;
    const float b = plane.normal.Dot(to) - plane.distance;
    if (std::fabs(a) > ON_SURFACE)
        return false;
    const bool into_front = b < a;
    if (!into_front && !(polygon->flags & WPOLY_TWO_SIDED && b > a))
        return false;
    // Lifted off the surface against the motion, the segment crosses it inside the outline.
    const Vector3D lift = plane.normal * (into_front ? 2.0f * ON_SURFACE : -2.0f * ON_SURFACE);
    return Segment_Polygon_Hit(polygon, from + lift, to, 0) <= NO_CONTACT_FRACTION;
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
    ++state.sweeps;
    for (bool first = true;; first = false) {
        float u = Segment_Polygon_Hit(polygon, To_List(list, s), To_List(list, e), 0);
        if (first && (u <= 1e-6f || u > NO_CONTACT_FRACTION) &&
            Starts_On_Surface(list, polygon, s, e))
            u = 0; // a point that lies on the surface and moves into it meets it at once
        if ((u <= 1e-6f && !(first && u == 0)) || u > NO_CONTACT_FRACTION)
            return false;
        const float total = first ? u : done + (1.0f - done) * u;
        const float tie = std::max(TIE_FRACTION, TIE_DISTANCE / std::max(d.Length(), 1e-6f));
        if (total >= contact.contact_fraction + tie)
            return false;
        Vector3D n = Normal_From_List(list, polygon->plane->normal);
        if (d.Dot(n) < 0 || (polygon->flags & WPOLY_TWO_SIDED)) {
            if (n.Dot(d) > 0)
                n = -n;
            // Met at the same time as the recorded point on the same surface (within `tie`):
            // the contact is at the middle of the points met (a face landing flat pushes at its
            // centre), taken at the earlier of the two times.
            const bool same_surface = !contact.other && contact.touched_part == part &&
                                      n.Dot(contact.contact_normal) >= 0.999f;
            if (total >= contact.contact_fraction ||
                (same_surface && contact.contact_fraction - total < tie)) {
                if (!same_surface)
                    return false;
                ++state.tied_points;
                contact.contact_point +=
                    (p - contact.contact_point) * (1.0f / float(state.tied_points));
                const bool earlier = total < contact.contact_fraction;
                contact.contact_fraction = std::min(contact.contact_fraction, total);
                return earlier;
            }
            state.tied_points = 1;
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

// The blast of a contact of `power` at a point of the body (its coordinates), credited to
// `source`: the largest share of one part's hit points that it took.
float Blast(Dynamic_Entity_class& body, float power, const Vector3D& point,
            Dynamic_Entity_class* source) {
    Vector3D at = point;
    at.Rotate(body.fields.orientation);
    at += body.fields.position;
    return body.ApplyBlastDamage(power, at, &at, false, source, nullptr);
}

// An NPC with a behaviour is told of a hit by `by` with the power over its hit points.
void Tell_Hit(const Contact_Services& hooks, Dynamic_Entity_class& npc, Dynamic_Entity_class* by,
              float power) {
    if (!(npc.class_bits & CLASS_NPC_HUMAN) || !hooks.tell_hit || !npc.Model() ||
        !npc.Model()->Body_Desc())
        return;
    const int32_t hit_points = npc.Model()->Body_Desc()->hit_points;
    hooks.tell_hit(npc, by, hit_points > 0 ? power / float(hit_points) : 0.0f);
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
    PhysicsState& contact = *body.physics_state;
    Vector3D& n = contact.contact_normal;
    const Dynamic_Entity_class* other = contact.other;
    if (body.Physics_Level() > 1 || (other && other->Physics_Level() > 1)) {
        Make_Horizontal(n);
        return;
    }
    if (!other)
        return;
    // A human steps onto what it meets and pushes it down: the normal is tilted 0.2 up for the
    // human (when it pointed down) and 0.2 down for the other (when it pointed up).
    const bool human = (body.class_bits & CLASS_HUMAN) != 0;
    const bool other_human = (other->class_bits & CLASS_HUMAN) != 0;
    if (human && !other_human && n.z < 0) {
        Make_Horizontal(n);
        Normalize_Kept(n, n + Vector3D{0, 0, 0.2f});
    } else if (!human && other_human && n.z > 0) {
        Make_Horizontal(n);
        Normalize_Kept(n, n - Vector3D{0, 0, 0.2f});
    }
    const Vector3D apart = body.fields.position - other->fields.position;
    if (apart.Length() >= 0.001f)
        Normalize_Kept(n, n + apart.Normalized() * 0.5f);
}

void AddContactNormal(Dynamic_Entity_class& body, const Vector3D& d, float weight) {
    if (!body.physics_state || d.Length() < 0.001f)
        return;
    Vector3D& n = body.physics_state->contact_normal;
    Normalize_Kept(n, n + d.Normalized() * weight);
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
    if (state.experiment)
        state.broad_list = Test_Ground_List(space, swept);
    else
        state.broad_list =
            space ? WorldCollision::Query_Volume(space, &body, &swept, nullptr, flags) : nullptr;
}

namespace {

// The one polygon of the test ground, refreshed from Physics_Step().ground_quad.
struct Test_Ground {
    WorldVertex corners[4];
    WorldVertex* vertices[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
    PolygonPlane plane;
    WorldPolygon polygon;
    WorldPolygon* polygons[1] = {&polygon};
};

Test_Ground& The_Test_Ground() {
    static Test_Ground ground;
    const Physics_Step_Globals& globals = Physics_Step();
    Vector3D centre;
    for (int i = 0; i < 4; ++i) {
        ground.corners[i].position = globals.ground_quad[i];
        centre += globals.ground_quad[i] * 0.25f;
    }
    ground.plane.normal = globals.ground_normal;
    ground.plane.distance = globals.ground_distance;
    ground.plane.projection = Plane_Projection_Code(ground.plane.normal);
    WorldPolygon& p = ground.polygon;
    p.vertex_count = 4;
    p.flags = WPOLY_NOT_PORTAL;
    p.vertices = ground.vertices;
    p.plane = &ground.plane;
    float radius = 0;
    for (const WorldVertex& v : ground.corners)
        radius = std::max(radius, (v.position - centre).Length());
    p.sphere = Sphere3D(centre, radius);
    return ground;
}

} // namespace

HitList* Test_Ground_List(Space_class* space, const Box3D& box) {
    return WorldCollision::List_Of_Polygons(space, The_Test_Ground().polygons, 1, box);
}

bool Segment_Meets_Test_Ground(const Vector3D& a, const Vector3D& b) {
    const Test_Ground& ground = The_Test_Ground();
    const PolygonPlane& plane = ground.plane;
    const float da = plane.normal.Dot(a) - plane.distance;
    const float db = plane.normal.Dot(b) - plane.distance;
    if ((da > 0 && db > 0) || (da < 0 && db < 0))
        return false;
    const float t = da == db ? 0.0f : da / (da - db);
    const Vector3D h = a + (b - a) * t;
    const float sign = Plane_Winding_Sign(plane);
    for (int i = 0, prev = 3; i < 4; prev = i++)
        if (Projected_Edge_Value(plane.projection, h, ground.corners[prev].position,
                                 ground.corners[i].position) *
                sign >
            0)
            return false;
    return true;
}

void ExpandProjection(const Dynamic_Entity_class& body, const Vector3D& p,
                      const OrientedBox3D& axes_box, Box3D& box, const Vector3D& candidate_position,
                      const Matrix3D& candidate_orientation) {
    Vector3D now = p, then = p;
    now.Rotate(body.fields.orientation);
    now += body.fields.position;
    then.Rotate(candidate_orientation);
    then += candidate_position;
    now.Rotate(axes_box.axes);
    then.Rotate(axes_box.axes);
    Box_Add_Point(box, now);
    Box_Add_Point(box, then);
}

void SweptModelBox(Dynamic_Entity_class& body, const Vector3D& reference, Box3D& box) {
    const CModel* model = body.Model();
    if (!model)
        return;
    const Rigid_Step_State& state = Rigid_Step();
    const Vector3D lo = model->bounds.min - Vector3D{0.02f, 0.02f, 0.02f};
    const Vector3D hi = model->bounds.max + Vector3D{0.02f, 0.02f, 0.02f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3D p{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                         corner & 4 ? hi.z : lo.z};
        ExpandProjection(body, p, state.query_box, box, reference, state.candidate_orientation);
    }
}

void Transform_At_Fraction(const Matrix3D& from_orientation, const Vector3D& from_position,
                           const Matrix3D& to_orientation, const Vector3D& to_position, float f,
                           Matrix3D& orientation, Vector3D& position) {
    if (f >= 1.0f) {
        orientation = to_orientation;
        position = to_position;
        return;
    }
    Vector3D columns[3];
    for (int j = 0; j < 3; ++j) {
        columns[j] = (from_orientation.Column(j) * (1.0f - f) + to_orientation.Column(j) * f);
        columns[j] = columns[j].Normalized();
    }
    orientation = Matrix3D::From_Columns(columns[0], columns[1], columns[2]);
    position = from_position * (1.0f - f) + to_position * f;
}

OrientedBox3D GetContactTransform(Dynamic_Entity_class& body, uint16_t part) {
    Rigid_Step_State& state = Rigid_Step();
    const float f = body.physics_state ? body.physics_state->contact_fraction : 1.1f;
    if (part == state.contact_cache_part && f >= state.contact_cache_fraction)
        return state.contact_cache_box;
    OrientedBox3D local;
    if (!body.Model() || !Element_To_Box(*body.Model(), part, local))
        return OrientedBox3D{};
    Matrix3D orientation;
    Vector3D position;
    Transform_At_Fraction(body.fields.orientation, body.fields.position,
                          state.candidate_orientation, Physics_Step().candidate_position, f,
                          orientation, position);
    state.contact_cache_box = Place_Box(local, orientation, position);
    state.contact_cache_part = part;
    state.contact_cache_fraction = f;
    return state.contact_cache_box;
}

void Reset_Contact_Transform_Cache() {
    Rigid_Step_State& state = Rigid_Step();
    state.contact_cache_fraction = CONTACT_CACHE_EMPTY;
    state.contact_cache_part = MODEL_NO_NODE;
}

bool SeparateOverlappingBoxes(Dynamic_Entity_class& body, const OrientedBox3D& own,
                              const OrientedBox3D& other, const Vector3D& other_point,
                              bool keep_height) {
    PhysicsState& contact = *body.physics_state;
    const Vector3D& origin = body.fields.position;
    Vector3D contact_world = contact.contact_point;
    contact_world.Rotate(body.fields.orientation);
    contact_world += origin;
    // The first usable direction in the order of preference.
    Vector3D d;
    bool found = contact.contact_normal.Length() >= 0.9f;
    if (found)
        d = contact.contact_normal.Normalized();
    const Vector3D sources[] = {origin - contact_world, origin - other.center, origin - other_point,
                                Rigid_Step().start_position - origin};
    for (int i = 0; i < 4 && !found; ++i) {
        Vector3D v = sources[i];
        if (keep_height)
            v.z = 0;
        if (v.Length() >= 0.05f) {
            d = v.Normalized();
            found = true;
        }
    }
    if (!found) {
        const Vector3D random{float(Random_Int()) / 32767.0f, float(Random_Int()) / 32767.0f,
                              float(Random_Int()) / 32767.0f};
        Vector3D v = random;
        if (keep_height)
            v.z = 0;
        found = v.Length() >= 0.001f;
        d = found ? v.Normalized() : Vector3D{1, 0, 0};
    }
    const float exit = Box_Box_Exit_Distance(other, own, d);
    if (exit <= 0 || exit >= 1e19f)
        return false;
    body.Translate(d * (exit + 0.01f), keep_height);
    contact.contact_normal = d;
    AdjustContactNormal(body);
    return true;
}

namespace {

// p (world, the list's starting frame) in the coordinates of the other body of the record.
Vector3D In_Record_Frame(const BodyRecord& record, const Vector3D& p) {
    Vector3D q = p - record.position;
    q.Rotate_Inverse(record.rotation);
    return q;
}

// Records a contact with another body's part (other_part -1: its whole box).
void Record_Body_Contact(Dynamic_Entity_class& body, Dynamic_Entity_class& other,
                         const BodyRecord& record, uint16_t part, int other_part) {
    PhysicsState& contact = *body.physics_state;
    contact.other = &other;
    contact.other_position = record.position;
    contact.other_orientation = record.rotation;
    contact.polygon_material = nullptr;
    contact.touched_part = part;
    contact.material = Part_Material(*body.Model(), part);
    contact.other_touched_part = other_part;
    contact.other_material =
        other_part >= 0 && other.Model() ? Part_Material(*other.Model(), other_part) : NO_MATERIAL;
    Rigid_Step().wheel_contact = 0;
}

// The outward normal of the face of `box` that p lies on and that the motion runs into most
// (near an edge or a corner several faces qualify); Box_Face_Normal when none is near.
Vector3D Touched_Face_Normal(const Vector3D& p, const OrientedBox3D& box, const Vector3D& motion) {
    const Vector3D d = p - box.center;
    Vector3D best;
    float best_score = -2.0f;
    const Vector3D m = motion.Length() > 1e-9f ? motion.Normalized() : Vector3D();
    for (int i = 0; i < 3; ++i) {
        const Vector3D axis{box.axes.m[i][0], box.axes.m[i][1], box.axes.m[i][2]};
        const float u = d.Dot(axis);
        const float h = (&box.half_extents.x)[i];
        if (std::fabs(u) < h - FACE_TOLERANCE)
            continue;
        const Vector3D n = u >= 0 ? axis : -axis;
        const float score = -m.Dot(n);
        if (score > best_score) {
            best_score = score;
            best = n;
        }
    }
    if (best_score > -2.0f)
        return best;
    Vector3D n;
    Box_Face_Normal(p, box, n);
    return n;
}

// The point of the box nearest to p.
Vector3D Nearest_On_Box(const Vector3D& p, const OrientedBox3D& box) {
    const Vector3D d = p - box.center;
    Vector3D q = box.center;
    for (int i = 0; i < 3; ++i) {
        const Vector3D axis{box.axes.m[i][0], box.axes.m[i][1], box.axes.m[i][2]};
        const float h = (&box.half_extents.x)[i];
        q += axis * std::clamp(d.Dot(axis), -h, h);
    }
    return q;
}

// Where a box that meets another along `normal` pushes on it: the own centre (at the time of
// contact) brought onto the contact plane through `point`, kept within the other box's face.
Vector3D Face_Contact_Point(const Vector3D& centre, const Vector3D& point, const Vector3D& normal,
                            const OrientedBox3D& other) {
    const Vector3D p = centre - normal * (centre - point).Dot(normal);
    const Vector3D q = Nearest_On_Box(p, other);
    // Along the normal the plane point stands; across it the point stays on both faces.
    return q + normal * (p - q).Dot(normal);
}

// One part's sweep over the attempt up to the contact fraction f of the record (1 when above):
// its box turned as it stands at f (GetContactTransform), starting where the part stands now,
// and its motion per unit of the attempt's fraction, so that a sweep within a limit up to f
// gives times that are fractions of the attempt's motion.
struct Part_Sweep {
    OrientedBox3D from;
    Vector3D motion;
};
Part_Sweep Sweep_Of_Part(Dynamic_Entity_class& body, uint16_t part, const OrientedBox3D& local) {
    const OrientedBox3D now = Place_Box(local, body.fields.orientation, body.fields.position);
    const OrientedBox3D at = GetContactTransform(body, part);
    const float window = std::min(body.physics_state->contact_fraction, 1.0f);
    Part_Sweep sweep{at, Vector3D()};
    sweep.from.center = now.center;
    if (window > 0)
        sweep.motion = (at.center - now.center) * (1.0f / window);
    return sweep;
}

} // namespace

void CollidePartPair(Dynamic_Entity_class& body, uint16_t part, const BodyRecord& record,
                     Dynamic_Entity_class& other, int other_part, float limit) {
    Rigid_Step_State& state = Rigid_Step();
    PhysicsState& contact = *body.physics_state;
    OrientedBox3D local;
    if (!Element_To_Box(*body.Model(), part, local))
        return;
    OrientedBox3D target;
    if (other_part >= 0)
        target = Record_Part_Box(record, *other.Model(), uint16_t(other_part));
    else
        Body_To_Box(record, target);
    const Part_Sweep sweep = Sweep_Of_Part(body, part, local);
    const OrientedBox3D& start = sweep.from;
    const Vector3D& motion = sweep.motion;
    float t = 0;
    Vector3D point;
    ++state.sweeps;
    if (Sweep_Box_Against_Box(start, target, motion, Vector3D(), limit, &t, &point) !=
        SWEEP_CONTACT)
        return;
    const bool level_one = other.Physics_Level() == PHYSICS_LEVEL_FULL;
    if (t > 0) {
        // The contact is taken well before the touch: 0.7 of the swept time of impact.
        const float at = t * 0.7f;
        if (at >= contact.contact_fraction)
            return;
        contact.contact_fraction = at;
        Record_Body_Contact(body, other, record, part, other_part);
        const Vector3D normal = Touched_Face_Normal(point, target, motion);
        const Vector3D origin =
            body.fields.position * (1.0f - at) + Physics_Step().candidate_position * at;
        const Vector3D touch = Face_Contact_Point(start.center + motion * t, point, normal, target);
        Vector3D p = touch - origin;
        p.Rotate_Inverse(body.fields.orientation);
        contact.contact_point = p;
        contact.other_point = level_one ? In_Record_Frame(record, touch) : Vector3D();
        contact.contact_normal = normal;
        return;
    }
    // Boxes that only touch (closer than the push margin allows) are a contact when they
    // approach and nothing when they part.
    Vector3D apart = start.center - target.center;
    apart = apart.Length() > 1e-6f ? apart.Normalized() : Vector3D{1, 0, 0};
    const float depth = Box_Box_Exit_Distance(target, start, apart);
    if (depth < TOUCH_DEPTH) {
        const Vector3D nearest = Nearest_On_Box(start.center, target);
        const Vector3D normal = Touched_Face_Normal(nearest, target, motion);
        if (motion.Dot(normal) >= 0)
            return;
        Record_Body_Contact(body, other, record, part, other_part);
        const Vector3D touch = Face_Contact_Point(start.center, nearest, normal, target);
        Vector3D p = touch - body.fields.position;
        p.Rotate_Inverse(body.fields.orientation);
        contact.contact_point = p;
        contact.other_point = level_one ? In_Record_Frame(record, touch) : Vector3D();
        contact.contact_normal = normal;
        contact.contact_fraction = 0;
        return;
    }
    // Overlapping: pushed apart sideways, contact at the parts' centres, fraction 0.
    Record_Body_Contact(body, other, record, part, other_part);
    contact.contact_normal = Vector3D();
    contact.contact_point = local.center;
    contact.other_point = level_one ? In_Record_Frame(record, target.center) : Vector3D();
    const Vector3D before = body.fields.position;
    SeparateOverlappingBoxes(body, start, target, record.position, true);
    OrientedBox3D moved = start;
    moved.center += body.fields.position - before + body.pending_displacement;
    if (Box_Box_Exit_Distance(target, moved, apart) >= TOUCH_DEPTH)
        Physics_Step().push_count = 1000; // the next attempt starts again from the step's start
    contact.contact_fraction = 0;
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
    Reset_Contact_Transform_Cache();

    // Bodies: a human as one box (unless this is a thrown weapon), any other first as one box,
    // then part by part.
    const bool thrown =
        model.Body_Desc() && (model.Body_Desc()->hull_flags & BODY_THROWN_WEAPON) != 0;
    for (const BodyRecord* record = list->bodies; record && contact.contact_fraction > 0;
         record = record->next) {
        auto* other = dynamic_cast<Dynamic_Entity_class*>(record->entity);
        if (!other || other == &body || !other->Model())
            continue;
        const float limit = std::min(contact.contact_fraction, 1.0f);
        if ((other->class_bits & CLASS_HUMAN) && !thrown) {
            CollidePartPair(body, part, *record, *other, -1, limit);
        } else {
            OrientedBox3D whole;
            Body_To_Box(*record, whole);
            const Part_Sweep sweep = Sweep_Of_Part(body, part, box);
            float t = 0;
            ++state.sweeps;
            if (Sweep_Box_Against_Box(sweep.from, whole, sweep.motion, Vector3D(), limit, &t,
                                      nullptr) != SWEEP_CONTACT)
                continue;
            CModel& other_model = *other->Model();
            for (int i = 0; i < other_model.Node_Count() && contact.contact_fraction > 0; ++i) {
                const uint16_t other_part = uint16_t(i);
                const uint32_t flags = other_model.Node_Flags(other_part);
                const bool met = list->node_marks ? (flags & NODE_CONTACT_MARK) != 0
                                                  : (flags & NODE_VISIBLE) != 0;
                if (met && other_model.Geometry(other_part))
                    CollidePartPair(body, part, *record, *other, i,
                                    std::min(contact.contact_fraction, 1.0f));
            }
        }
        if (contact.other == other) {
            contact.other_position = record->position;
            contact.other_orientation = record->rotation;
        }
    }

    // World polygons near the part, point by point.
    const CBodyDesc* hull = model.GetNodeHull(part);
    const int points = hull ? hull->Hull_Point_Count() : 0;
    if (points == 0 || contact.contact_fraction <= 0)
        return;
    const float radius = box.half_extents.Length();
    Vector3D start = box.center;
    start.Rotate(body.fields.orientation);
    start += body.fields.position;
    const Vector3D end = GetContactTransform(body, part).center;
    // The box that holds the part at both ends of its motion, a little grown: polygons that
    // miss it cannot meet a hull point.
    const OrientedBox3D from = Place_Box(box, body.fields.orientation, body.fields.position);
    const OrientedBox3D to =
        Place_Box(box, state.candidate_orientation, Physics_Step().candidate_position);
    OrientedBox3D swept;
    swept.Enclose_Two_Boxes(from.center, from.half_extents, from.axes, to.center, to.half_extents,
                            to.axes, OrientedBox3D::ENCLOSE_FREE);
    swept.half_extents += Vector3D{0.02f, 0.02f, 0.02f};
    For_Polygons(list, MAX_PART_POLYGONS, [&](const HitList& l, const WorldPolygon* polygon) {
        const PolygonPlane& plane = *polygon->plane;
        const float a = plane.normal.Dot(To_List(l, start)) - plane.distance;
        const float b = plane.normal.Dot(To_List(l, end)) - plane.distance;
        if (std::fabs(a) > radius && std::fabs(b) > radius && (a > 0) == (b > 0))
            return;
        if (!Polygon_Meets_Box(l, polygon, swept))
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
        if (Overlaps_A_Body(list, placed))
            return true;
        For_Polygons(list, MAX_PART_POLYGONS, [&](const HitList& l, const WorldPolygon* polygon) {
            if (polygon->flags & NOT_SOLID_POLYGON)
                return;
            if (!Polygon_Meets_Box(l, polygon, placed))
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

Contact_Services& Contact_Hooks() {
    static Contact_Services services;
    return services;
}

Vector3D PredictTransform(Dynamic_Entity_class& body) {
    body.AllocPhysicsState();
    return Predict_Point_Velocity(body.fields, body.physics_state->contact_point);
}

Vector3D ContactImpulse(Dynamic_Entity_class& body, const Vector3D& point, const Vector3D& normal,
                        float friction, float time_factor, int wheel) {
    PhysicsState& contact = *body.physics_state;
    Vector3D r = point;
    r.Rotate(body.fields.orientation);
    Vector3D v = body.Velocity(), w = body.Angular_Velocity();
    // The approach is measured against what was touched when that moves.
    Vector3D relative = v;
    if (contact.other)
        relative -= Predict_Point_Velocity(contact.other->fields, contact.other_point);
    const float j = std::max(0.0f, ImpulseMagnitude(body, r, normal, relative, w, time_factor));

    // Position correction along the normal (horizontal against another entity).
    Vector3D correction = normal;
    if (contact.other) {
        correction.z = 0;
        correction = correction.Length() >= 0.001f ? correction.Normalized() : Vector3D();
    }
    body.Translate(Limit_Push(body, correction * Push_Margin(body)), contact.other != nullptr);
    body.fields.flags |= ENTITY_MOVED;

    // Friction along two random tangents, limited by the normal impulse times the friction,
    // tried on copies of the velocities.
    const float limit = std::fabs(j) * friction;
    const Vector3D seed{float(Random_Int()) / 32767.0f, float(Random_Int()) / 32767.0f,
                        float(Random_Int()) / 32767.0f};
    Vector3D friction_impulse;
    Vector3D first = seed.Cross(normal);
    if (first.Length() > 1e-6f && wheel == 0) {
        first = first.Normalized();
        const Vector3D second = normal.Cross(first);
        friction_impulse = first * ImpulseMagnitude(body, r, first, relative, w, time_factor) +
                           second * ImpulseMagnitude(body, r, second, relative, w, time_factor);
        if (friction_impulse.Length() > limit)
            friction_impulse =
                friction_impulse.Length() > 0 ? friction_impulse.Normalized() * limit : Vector3D();
        const Vector3D applied = friction_impulse * time_factor;
        const Vector3D torque = r.Cross(applied);
        body.ApplyImpulse(applied, &torque, &v, &w);
        relative += v - body.Velocity();
    }
    const float again = std::max(0.0f, ImpulseMagnitude(body, r, normal, relative, w, time_factor));
    return normal * again + friction_impulse;
}

Vector3D BodyContactImpulse(Dynamic_Entity_class& body, float time_factor, bool& apply) {
    apply = true;
    PhysicsState& contact = *body.physics_state;
    Dynamic_Entity_class* other = contact.other;
    const Vector3D& n = contact.contact_normal;
    const float v1 = PredictTransform(body).Dot(n);
    if (!other || v1 >= 0)
        return Vector3D(); // separating
    if (auto* parent = dynamic_cast<Dynamic_Entity_class*>(other->Parent()))
        other = parent;
    Vector3D r1 = contact.contact_point;
    r1.Rotate(body.fields.orientation);
    const float j1 = ImpulseMagnitude(body, r1, n, body.Velocity(), body.Angular_Velocity(), 1.0f);
    Vector3D r2 = contact.other_point;
    r2.Rotate(other->fields.orientation);
    const float v2 = Predict_Point_Velocity(other->fields, contact.other_point).Dot(n);
    const float j2 =
        ImpulseMagnitude(*other, r2, n, other->Velocity(), other->Angular_Velocity(), 1.0f);
    other->Damage(int32_t(other->ImpulseToDamage(j2)), nullptr, &body, nullptr, nullptr, false, 0);
    float j = j1;
    const bool leaning = (other->Physics_Flags() & PHYSICS_RESTING) && n.z >= LEANING_NORMAL_Z &&
                         -v1 <= SETTLING_SPEED;
    if (leaning)
        apply = false;
    else if (!(other->Physics_Flags() & PHYSICS_PINNED)) {
        float m1 = Mass_Of(body), m2 = Mass_Of(*other);
        if (std::fabs(v1) > 0.01f)
            m1 = -(j1 / v1);
        if (std::fabs(v2) > 0.01f)
            m2 = -(j2 / v2);
        j = m1 + m2 != 0 ? -((v1 - v2) * m1 * m2 / (m1 + m2)) : 0.0f;
        if (j < 0) {
            j = j1 * 0.1f;
            apply = false;
        }
        j *= Restitution(Material(contact.material)) *
             Restitution(contact.other_touched_part >= 0 ? Material(contact.other_material)
                                                         : nullptr);
    }
    return n * (j / time_factor);
}

void Send_Collision_Seen(Dynamic_Entity_class& body, Dynamic_Entity_class* other, float own_damage,
                         float other_damage) {
    uint8_t payload[32];
    const uint32_t length = Pack_Replication(
        MESSAGE_COLLISION_SEEN,
        {Rep_Int('d', other ? other->Id() : 0), Rep_Real(own_damage), Rep_Real(other_damage)},
        payload, sizeof payload);
    Base_server* kernel = Current_Kernel();
    if (!length || !kernel)
        return;
    struct Seen {
        Dynamic_Entity_class* body;
        Space_class* space;
        const uint8_t* payload;
    } seen{&body, Space_Entity_class::Get_Space(&body), payload};
    kernel->For_Each_Object(
        [](ExecuteObject* object, void* context) {
            const Seen& s = *static_cast<const Seen*>(context);
            Model_Entity_class* entity = Model_Entity_class::From_Execute(object);
            if (!entity || Space_Entity_class::Get_Space(entity) != s.space)
                return;
            const Vector3D d = entity->fields.position - s.body->fields.position;
            if (std::fabs(d.x) > COLLISION_SEEN_RANGE || std::fabs(d.y) > COLLISION_SEEN_RANGE ||
                std::fabs(d.z) > COLLISION_SEEN_RANGE)
                return;
            object->Message(REPLICATION_LOCAL, s.body->Id(), MESSAGE_TO_ALL, s.payload);
        },
        &seen);
}

void ProcessContact(Dynamic_Entity_class& body, float time_factor) {
    if (!body.physics_state || !body.Model() || time_factor <= 0)
        return;
    PhysicsState& contact = *body.physics_state;
    if (contact.contact_fraction > NO_CONTACT_FRACTION)
        return; // nothing met this attempt
    const Contact_Services& hooks = Contact_Hooks();
    const bool experiment = Rigid_Step().experiment;
    if (body.Physics_Level() > 1)
        contact.contact_point = Vector3D();
    AdjustContactNormal(body);
    const Vector3D& n = contact.contact_normal;
    if (n.Length2() == 0)
        return;
    Dynamic_Entity_class* other = contact.other;
    float own_damage = 0, other_damage = 0;
    Vector3D impulse;
    if (!other) {
        impulse = ContactImpulse(body, contact.contact_point, n, body.surface_friction, time_factor,
                                 Rigid_Step().wheel_contact);
        if (impulse.Length() > 1e-6f && body.Physics_Level() > 1) {
            impulse.z = 0;
            impulse = impulse.Length() > 0 ? impulse.Normalized() : Vector3D();
        }
        impulse *= Restitution(Material(contact.material)) * Restitution(contact.polygon_material);
    } else {
        bool apply = true;
        impulse = BodyContactImpulse(body, time_factor, apply);
        if (impulse.Length() > 1e-6f && (body.Physics_Level() > 1 || other->Physics_Level() > 1)) {
            const float length = impulse.Length();
            impulse.z = 0;
            impulse = impulse.Length() > 0 ? impulse.Normalized() * length : Vector3D();
        }
        if (apply && impulse.Length() > 1e-6f) {
            other->AllocPhysicsState();
            PhysicsState& theirs = *other->physics_state;
            theirs.touched_part = contact.other_touched_part;
            theirs.other = nullptr;
            theirs.polygon_material = nullptr;
            const Vector3D push = impulse * -time_factor;
            other->OnTouch(contact.other_point, push, 0);
            other->DentOnImpact(contact.other_point, push);
            if (contact.other_touched_part < 0)
                contact.other_touched_part = 0;
            const float power = std::trunc(other->ImpulseToDamage(impulse.Length() * time_factor));
            const bool thrown = body.Model()->Body_Desc() &&
                                (body.Model()->Body_Desc()->hull_flags & BODY_THROWN_WEAPON);
            if (!thrown)
                other_damage = Blast(*other, power, contact.other_point, &body);
            Tell_Hit(hooks, *other, &body, power);
        }
    }
    if (impulse.Length() < 0.001f)
        return;

    const Vector3D applied = impulse * time_factor;
    body.OnTouch(contact.contact_point, applied, 1);
    if (Rigid_Step().wheel_contact == 0)
        body.DentOnImpact(contact.contact_point, applied);
    const float power = std::trunc(body.ImpulseToDamage(applied.Length()));
    if (!experiment)
        own_damage = Blast(body, power, contact.contact_point, other);
    if (other) {
        Tell_Hit(hooks, body, other, power);
        if (applied.Length() >= COLLISION_SEEN_IMPULSE)
            Send_Collision_Seen(body, other, own_damage, other_damage);
    }
    if (!experiment) {
        if (!(body.class_bits & CLASS_HUMAN))
            body.HeatNearPoint(body.ImpulseToDamage(applied.Length()) * Settings().DegreeByHit *
                                   3.0f,
                               contact.contact_point);
        Blast(body, power, contact.contact_point, other);
    }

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
