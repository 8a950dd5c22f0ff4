// Spaces: links, view transforms, pools, the parked registry, sphere and volume queries,
// propagation through portals, the portal-following queries and Follow_Move.
#include "space/space.h"

#include "core/id_set.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "space/aatree.h"
#include "space/polygon_tests.h"
#include "space/portal.h"
#include "space/space_entity.h"
#include "space/space_internal.h"
#include "space/world_polygon.h"

#include <cmath>

using namespace space_detail;

// Ties entities to spaces through pooled links, each threaded into a list of its entity and a list
// of its space, and answers sphere and box queries over them. Insertion, portal-following queries
// and polygon collection spread through portals by recursion. A flag bit on each space keeps them
// from entering it twice, and the outermost call, known by a depth counter, clears the bits again.
// Queries and collection share one current view transform, which holds the portals passed so far
// and is put back after each step. As these counters, lists and transforms are module-wide, two
// such walks must not run at the same time.
Space_class* Find_Hit_Space = nullptr;

namespace space_detail {

bool World_Query_Running = false;
Sphere3D World_Query_Bound;

// Used as a stack by nested walks: a caller notes the count, pushes its portals and pops back to
// that count, so the entries of outer calls below it stay untouched.
Entity_Array& Portal_Results() {
    static Entity_Array array{16u, 16};
    return array;
}
// Remembers which entities carry SENT_COLLECTED, so that End_World_Query can clear the bit without
// a walk over the spaces.
Entity_Array& World_Query_Seen() {
    static Entity_Array array{64u};
    return array;
}
Leaf_Array& Shared_Leaves() {
    static Leaf_Array array{16u};
    return array;
}

WorldPortal* Portal_Of(Space_Entity_class* entity) {
    if (!entity || entity->Type() != ENTITY_TYPE_PORTAL)
        return nullptr;
    return static_cast<Portal_Entity_class*>(entity)->Portal();
}

// Gives the space behind a portal entity, or null when the portal does not lead on, its target is
// missing or carries skip_flag, or the sphere misses the polygon. `portal` is set in any case and
// may be valid although the result is null.
Space_class* Portal_Entity_Target(Space_Entity_class* portal_entity, uint32_t storage_flags,
                                  uint32_t skip_flag, const Sphere3D& sphere,
                                  WorldPortal*& portal) {
    portal = Portal_Of(portal_entity);
    if (!portal || !Portal_Leads_Somewhere(*portal) || !portal->polygon)
        return nullptr;
    Space_class* target = Portal_Target(*portal, storage_flags);
    if (!target || (target->flags & skip_flag) || !Sphere_Touches_Polygon(portal->polygon, sphere))
        return nullptr;
    return target;
}

// Ends an entity that its spaces own once its last link is gone. After a true result the caller
// must not touch the entity again, since it may have been deleted.
bool Dispose_If_Orphaned(Space_Entity_class* entity) {
    if (entity->Links() || !(entity->flags & SENT_OWNED_BY_SPACES))
        return false;
    if (entity->flags & SENT_DISMISS)
        entity->Remove_From_Space();
    else
        delete entity;
    return true;
}

// Rejects a sphere only when it lies wholly beyond one plane. For a plane at x = 10 facing +x, a
// centre at x = 12 is rejected with radius 1 and accepted with radius 2. Near a corner this can
// accept a sphere that misses the leaf, but it does not lose one that touches it.
bool Leaf_Accepts_Sphere(const Plane_Tree_Leaf& leaf, const Sphere3D& sphere) {
    for (const Plane3D& plane : leaf.planes)
        if (plane.normal.Dot(sphere.center) - plane.d > sphere.radius)
            return false;
    return true;
}

void End_World_Query(bool outer) {
    // A nested query must leave the marks alone, because the outer one still relies on them.
    if (!outer)
        return;
    for (Space_Entity_class* e : World_Query_Seen())
        e->flags &= ~SENT_COLLECTED;
    World_Query_Seen().Clear();
    World_Query_Running = false;
}

} // namespace space_detail

namespace {

// The pools are built on first call, which lets them serve code that runs during static
// initialisation.
Record_Pool<Space_Link>& Link_Pool() {
    static Record_Pool<Space_Link> pool;
    return pool;
}
Record_Pool<View_Transform>& View_Pool() {
    static Record_Pool<View_Transform> pool;
    return pool;
}
Record_Pool<Leaf_Link>& Leaf_Pool() {
    static Record_Pool<Leaf_Link> pool;
    return pool;
}
Record_Pool<Parked_Entity_Record>& Parked_Pool() {
    static Record_Pool<Parked_Entity_Record> pool;
    return pool;
}
// Heads of 256 chains, chosen by the low eight bits of a location. Locations 5 and 261 share a
// chain, so a reader has to compare the full location.
Parked_Entity_Record* parked_buckets[256];

// Propagation: spaces marked SPACE_PROPAGATING and the depth of the recursion.
DArray<Space_class*> propagation_list{8u, 8};
int propagation_depth = 0;
// Portal-following queries: spaces marked SPACE_PORTAL_QUERY, depth, current transform and the
// starting shape.
DArray<Space_class*> visited_list{8u, 8};
int portal_query_depth = 0;
// Points at a transform on the stack of the running walk, or is null in the starting space. It
// carries points of the starting space into the current one.
const View_Transform* current_view = nullptr;
Sphere3D start_sphere;
Box3D start_box;

// The portal's AATree leaf-test view: its flag byte, or none.
int Space_Portal_Flags(Space_class* space, const WorldPolygon* polygon) {
    if (!space)
        return AATREE_NO_PORTAL;
    WorldPortal* portal = space->Get_Portal_Transform(polygon);
    return portal ? int(portal->flags) : AATREE_NO_PORTAL;
}

// (portal R, t) after (C R, C t): rotation R C, position R C.t + t.
void Compose_Portal(View_Transform& out, const WorldPortal& portal, const View_Transform* c) {
    // With no transform so far, the portal's own is the whole result. Otherwise c applies first: a
    // shift of 1 followed by a portal shift of 5 gives 6.
    if (!c) {
        out.rotation = portal.rotation;
        out.position = portal.translation;
        return;
    }
    Matrix3D::Multiply(out.rotation, c->rotation, portal.rotation);
    out.position = portal.Apply(c->position);
}

} // namespace

Vector3D Rigid_Transform::Apply(const Vector3D& p) const {
    Vector3D q = p;
    q.Rotate(rotation);
    return q + position;
}

Rigid_Transform Rigid_Transform::Then(const Matrix3D& after_rotation,
                                      const Vector3D& after_position) const {
    // Applying the result equals applying this transform and then the other one, so the old
    // position has to be turned by the second rotation before the second shift is added.
    Rigid_Transform out;
    Matrix3D::Multiply(out.rotation, rotation, after_rotation);
    Vector3D t = position;
    t.Rotate(after_rotation);
    out.position = t + after_position;
    return out;
}

Vector3D View_Transform::Apply(const Vector3D& p) const {
    Vector3D q = p;
    q.Rotate(rotation);
    return q + position;
}

Space_Link* Alloc_Space_Link() {
    return Link_Pool().Take();
}
void Release_Space_Link(Space_Link* link) {
    Link_Pool().Give(link);
}
View_Transform* Alloc_View_Transform() {
    return View_Pool().Take();
}
void Release_View_Transform(View_Transform* view) {
    // Each link that uses a view holds one reference, and the last release returns it to the pool.
    // Null is accepted, as links in an entity's own space have no view.
    if (view && --view->reference_count <= 0)
        View_Pool().Give(view);
}
Leaf_Link* Alloc_Leaf_Link() {
    return Leaf_Pool().Take();
}
void Release_Leaf_Link(Leaf_Link* link) {
    Leaf_Pool().Give(link);
}
int Live_Space_Links() {
    return Link_Pool().Live();
}
int Live_View_Transforms() {
    return View_Pool().Live();
}
int Live_Leaf_Links() {
    return Leaf_Pool().Live();
}
int Live_Parked_Records() {
    return Parked_Pool().Live();
}

// Puts `record` at the head of the bucket of `location`.
static void Thread_Parked(Parked_Entity_Record* record, uint32_t location) {
    Parked_Entity_Record*& head = parked_buckets[location & 255];
    record->location = location;
    record->prev = nullptr;
    record->next = head;
    if (head)
        head->prev = record;
    head = record;
}

// Takes `record` out of its bucket in constant time; a record in no bucket stays as it is.
static void Unthread_Parked(Parked_Entity_Record* record) {
    // The chain is found through record->location, so the location must not change while the
    // record is threaded.
    Parked_Entity_Record*& head = parked_buckets[record->location & 255];
    if (record->prev)
        record->prev->next = record->next;
    else if (head == record)
        head = record->next;
    else
        return;
    if (record->next)
        record->next->prev = record->prev;
    record->next = record->prev = nullptr;
}

Parked_Entity_Record* Park_Record(Space_Entity_class* entity, uint32_t location) {
    Parked_Entity_Record* record = Parked_Pool().Take();
    record->entity = entity;
    Thread_Parked(record, location);
    return record;
}

// The record leaves its chain before it goes back to the pool; otherwise a reused record would
// still be reachable from its old bucket.
void Unpark_Record(Parked_Entity_Record* record) {
    if (!record)
        return;
    Unthread_Parked(record);
    Parked_Pool().Give(record);
}

void Refile_Parked_Record(Parked_Entity_Record* record, uint32_t location) {
    // Must come first: Thread_Parked overwrites the location that leads to the old bucket.
    Unthread_Parked(record);
    Thread_Parked(record, location);
}

const View_Transform* Current_View_Transform() {
    return current_view;
}
void Set_Current_View_Transform(const View_Transform* view) {
    current_view = view;
}

// The sphere through the corners of the box. It covers the box completely but also space around
// it, so box queries test the box as well.
Sphere3D Box_Bounding_Sphere(const Box3D& box) {
    Vector3D centre = (box.min + box.max) * 0.5f;
    return Sphere3D(centre, (box.max - box.min).Length() * 0.5f);
}

Sphere3D Link_Sphere(const Space_Link* link) {
    Sphere3D s = link->entity->Sphere();
    // For links made by propagation, the view's position is the entity's centre already carried
    // into this space, not a bare translation. The radius holds because the transform is rigid.
    if (link->view)
        s.center = link->view->position;
    return s;
}

SpaceObject::~SpaceObject() = default;

Space_class::Space_class(uint32_t id_) : id(id_) {
    // Hooks the portal lookup into the tree code, which knows nothing of spaces itself. Every
    // constructed space sets the same function.
    AATree_Portal_Flags = Space_Portal_Flags;
}

void Space_class::Empty_Link_List(Space_Link** head) {
    // The head is read afresh each round, because freeing a link or ending its entity can change
    // the list.
    while (*head) {
        Space_Link* link = *head;
        Space_Entity_class* entity = link->entity;
        link->space->Free_Link(link);
        // The order matters: only an entity that survived the disposal may be asked for its owner.
        // One that this space owns is parked and so outlives the space.
        if (!Dispose_If_Orphaned(entity) && entity->Owner() == this)
            entity->Park();
    }
}

Space_class::~Space_class() {
    // The frame's view forgets a space that goes (the world root stands in until a camera
    // publishes the view again).
    if (Render_Camera_Space == this)
        Render_Camera_Space = nullptr;
    Empty_Link_List(&links);
    while (plain_head) {
        Space_Entity_class* entity = plain_head;
        // Entities not owned by spaces are parked for later, dismissable ones are taken out, and
        // the rest are deleted.
        if (!(entity->flags & SENT_OWNED_BY_SPACES))
            entity->Park();
        else if (entity->flags & SENT_DISMISS)
            entity->Remove_From_Space();
        else
            delete entity;
        if (plain_head == entity) // defensive: never loop on an entity that stayed
            entity->Leave_Plain_List();
    }
}

int Space_class::Get_Kind() const {
    return SPACE_KIND_BASE;
}

void Space_class::Adopt_Parked_Entities() {
    // Matches are gathered before any is unparked, because Unpark_Record clears the next pointer
    // that a walk along the chain would need.
    DArray<Space_Entity_class*> found{16u, 16};
    for (Parked_Entity_Record* r = parked_buckets[id & 255]; r; r = r->next)
        if (r->location == id)
            found.Append(r->entity);
    for (Space_Entity_class* entity : found)
        entity->Unpark(this);
}

// Links the entity here and, unless view_space is given or the entity forbids it, carries it on
// through the portals it touches. The link takes its own reference on the view.
void Space_class::Insert_Entity(Space_Entity_class* entity, View_Transform* view,
                                Space_class* view_space) {
    Space_Link* link = Create_Link(entity, view_space);
    link->view = view;
    if (view)
        ++view->reference_count;
    if (!view_space && !(entity->flags & SENT_NO_PROPAGATE))
        Propagate_Through_Portals(entity, view);
}

void Space_class::Propagate_Through_Portals(Space_Entity_class* entity, View_Transform* view) {
    ++propagation_depth;
    // The mark stays until the outermost call ends, so portals that lead back, or two portals to
    // one space, do not link the entity there again.
    if (!(flags & SPACE_PROPAGATING)) {
        flags |= SPACE_PROPAGATING;
        propagation_list.Append(this);
    }
    // In a space reached through a portal the entity is probed at its carried centre, as its own
    // sphere is still in the frame it came from.
    Sphere3D probe = entity->Sphere();
    if (view)
        probe.center = view->position;

    Entity_Array& portals = Portal_Results();
    int mark = portals.Count();
    Query_Sphere(probe, ENTITY_TYPE_PORTAL, portals, 0);
    while (portals.Count() > mark) {
        WorldPortal* portal = nullptr;
        Space_class* target = Portal_Entity_Target(portals.Remove_At(portals.Count() - 1), 2,
                                                   SPACE_PROPAGATING, probe, portal);
        if (!target)
            continue;
        View_Transform* next = Alloc_View_Transform();
        if (view) {
            Compose_Portal(*next, *portal, view);
        } else {
            next->rotation = portal->rotation;
            // The position starts as the carried centre, so later portals can move it like any
            // point. A centre at x = 2 behind a portal that shifts by 10 is stored as 12, which
            // Link_Sphere reads directly.
            next->position = portal->Apply(entity->Sphere().center);
        }
        // The count goes to 1 here and to 2 when a link takes the view; the release below leaves
        // the link's share. If no link was kept, that release returns the view to the pool.
        ++next->reference_count; // held across the insertion: released if nothing kept it
        target->Insert_Entity(entity, next, nullptr);
        Release_View_Transform(next);
    }

    if (--propagation_depth == 0) {
        for (Space_class* s : propagation_list)
            s->flags &= ~SPACE_PROPAGATING;
        propagation_list.Clear();
    }
}

// Frees the first link that ties the entity to this space and does nothing if there is none. It
// neither ends an entity left without links nor touches links in other spaces.
void Space_class::Remove_Entity(Space_Entity_class* entity) {
    for (Space_Link* link = entity->Links(); link; link = link->entity_next)
        if (link->space == this) {
            link->space->Free_Link(link);
            return;
        }
}

void Space_class::Register_In_Leaves(Space_Entity_class*, View_Transform*) {}

Space_Link** Space_class::Link_Head_For(Space_Entity_class*) {
    return &links;
}

// Puts the new link at the head of both the entity's and the space's list. The view is left null
// for the caller to fill in.
Space_Link* Space_class::Create_Link(Space_Entity_class* entity, Space_class* view_space) {
    Space_Link* link = Alloc_Space_Link();
    link->space = this;
    link->view_space = view_space ? view_space : this;
    link->entity = entity;
    link->view = nullptr;
    link->entity_next = entity->links;
    if (entity->links)
        entity->links->entity_prev = link;
    entity->links = link;
    Space_Link** head = Link_Head_For(entity);
    // The link remembers which list head it was threaded under, so Free_Link can mend the right
    // list without asking Link_Head_For again.
    link->space_head = head;
    link->space_next = *head;
    if (*head)
        (*head)->space_prev = link;
    *head = link;
    return link;
}

// Takes the link out of both lists, then drops its share of the view and recycles it. The entity
// may end up without links; dealing with that is left to the caller.
void Space_class::Free_Link(Space_Link* link) {
    Space_Entity_class* entity = link->entity;
    if (link->entity_prev)
        link->entity_prev->entity_next = link->entity_next;
    else
        entity->links = link->entity_next;
    if (link->entity_next)
        link->entity_next->entity_prev = link->entity_prev;
    if (link->space_prev)
        link->space_prev->space_next = link->space_next;
    else
        *link->space_head = link->space_next;
    if (link->space_next)
        link->space_next->space_prev = link->space_prev;
    Release_View_Transform(link->view);
    Release_Space_Link(link);
}

void Space_class::Query_List(Space_Link* head, const Sphere3D& bound, const Box3D* box,
                             uint32_t type, Entity_Array& result, uint32_t flags_, bool dedupe) {
    // Only the low 16 bits of the type are compared.
    const uint32_t wanted = type & 0xFFFF;
    for (Space_Link* link = head; link; link = link->space_next) {
        Space_Entity_class* e = link->entity;
        if (e->Type() != wanted)
            continue;
        // SENT_REPORTED is set below under QUERY_MARK, so an entity with links in several spaces
        // is reported once by a portal-following query.
        if (e->flags & (SENT_HIDDEN | SENT_REPORTED))
            continue;
        if ((flags_ & QUERY_SKIP_UNPROPAGATED) && (e->flags & SENT_NO_PROPAGATE))
            continue;
        if (link->view && (flags_ & QUERY_NO_VIEWED))
            continue;
        if (dedupe) {
            // The mark is set before the shape tests, so a world query measures an entity once,
            // whether it is a hit or not.
            if (e->flags & SENT_COLLECTED)
                continue;
            e->flags |= SENT_COLLECTED;
            World_Query_Seen().Append(e);
        }
        Sphere3D s = Link_Sphere(link);
        // The sphere comes first as the cheap test; the box then removes what only touches the
        // corners of its bounding sphere.
        if (!bound.Overlaps_Sphere(s))
            continue;
        if (box && !box->Overlaps_Sphere(s))
            continue;
        if (flags_ & QUERY_MARK)
            e->flags |= SENT_REPORTED;
        result.Append(e);
        if ((flags_ & QUERY_ON_FOUND) && (link->view || current_view))
            e->On_Found(link->view); // null inside a portal query: see Current_View_Transform
    }
}

void Space_class::Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                               uint32_t flags_) {
    Query_List(links, sphere, nullptr, type, result, flags_, false);
}

void Space_class::Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                               uint32_t flags_) {
    Query_List(links, Box_Bounding_Sphere(box), &box, type, result, flags_, false);
}

void Space_class::Collect_Leaves_Sphere(const Sphere3D&, Leaf_Array&, uint32_t) {}
void Space_class::Collect_Leaves_Box(const Box3D&, Leaf_Array&, uint32_t) {}

namespace {

// The shared frame of the two portal-following queries; `Shape` is Sphere3D or Box3D.
template <class Shape> struct Portal_Query {
    static Shape& Start();
    static Sphere3D Bound(const Shape& s);
    static Shape Carry(const Shape& start, const View_Transform& t);
    static void Query(Space_class* s, const Shape& shape, uint32_t type, Entity_Array& r,
                      uint32_t f);
    static void Recurse(Space_class* s, const Shape& shape, uint32_t type, Entity_Array& r,
                        uint32_t f);
};
template <> Sphere3D& Portal_Query<Sphere3D>::Start() {
    return start_sphere;
}
template <> Box3D& Portal_Query<Box3D>::Start() {
    return start_box;
}
template <> Sphere3D Portal_Query<Sphere3D>::Bound(const Sphere3D& s) {
    return s;
}
template <> Sphere3D Portal_Query<Box3D>::Bound(const Box3D& b) {
    return Box_Bounding_Sphere(b);
}
template <> Sphere3D Portal_Query<Sphere3D>::Carry(const Sphere3D& start, const View_Transform& t) {
    return Sphere3D(t.Apply(start.center), start.radius);
}
template <> Box3D Portal_Query<Box3D>::Carry(const Box3D& start, const View_Transform& t) {
    Box3D out;
    Box3D::Transform(out, start, t.rotation, t.position);
    return out;
}
template <>
void Portal_Query<Sphere3D>::Query(Space_class* s, const Sphere3D& shape, uint32_t type,
                                   Entity_Array& r, uint32_t f) {
    s->Query_Sphere(shape, type, r, f);
}
template <>
void Portal_Query<Box3D>::Query(Space_class* s, const Box3D& shape, uint32_t type, Entity_Array& r,
                                uint32_t f) {
    s->Query_Volume(shape, type, r, f);
}
template <>
void Portal_Query<Sphere3D>::Recurse(Space_class* s, const Sphere3D& shape, uint32_t type,
                                     Entity_Array& r, uint32_t f) {
    s->Query_Sphere_Through_Portals(shape, type, r, f);
}
template <>
void Portal_Query<Box3D>::Recurse(Space_class* s, const Box3D& shape, uint32_t type,
                                  Entity_Array& r, uint32_t f) {
    s->Query_Volume_Through_Portals(shape, type, r, f);
}

template <class Shape>
void Run_Portal_Query(Space_class* space, const Shape& shape, uint32_t type, Entity_Array& result,
                      uint32_t flags) {
    using Q = Portal_Query<Shape>;
    // Only the outermost call stores the starting shape; nested calls must find the original, not
    // their carried copy.
    if (portal_query_depth == 0) {
        current_view = nullptr;
        Q::Start() = shape;
    }
    ++portal_query_depth;
    if (!(space->flags & SPACE_PORTAL_QUERY)) {
        space->flags |= SPACE_PORTAL_QUERY;
        visited_list.Append(space);
    }
    Q::Query(space, shape, type, result, flags | QUERY_MARK);

    Entity_Array& portals = Portal_Results();
    int mark = portals.Count();
    // Asked without QUERY_MARK: these portals land in the shared stack, not in `result`, and the
    // cleanup below would not reach a mark set on them.
    Q::Query(space, shape, ENTITY_TYPE_PORTAL, portals, 0);
    const Sphere3D bound = Q::Bound(shape);
    while (portals.Count() > mark) {
        WorldPortal* portal = nullptr;
        Space_class* target = Portal_Entity_Target(portals.Remove_At(portals.Count() - 1), 7,
                                                   SPACE_PORTAL_QUERY, bound, portal);
        if (!target)
            continue;
        View_Transform composed;
        Compose_Portal(composed, *portal, current_view);
        // The original shape is carried by the whole transform instead of portal by portal. A box
        // is refitted to the axes each time it is turned, so repeated carrying would make it grow.
        const Shape carried = Q::Carry(Q::Start(), composed);
        const View_Transform* previous = current_view;
        current_view = &composed;
        Q::Recurse(target, carried, type, result, flags);
        // Has to be restored before `composed` goes out of scope, and the next portal of this
        // space must compose with this space's transform.
        current_view = previous;
    }

    if (--portal_query_depth == 0) {
        for (Space_class* s : visited_list)
            s->flags &= ~SPACE_PORTAL_QUERY;
        visited_list.Clear();
        // Runs once at the end, so the marks hold across all spaces of the query. It finds the
        // marked entities through `result`, so found entities must stay in that array until then.
        for (Space_Entity_class* e : result)
            e->flags &= ~SENT_REPORTED;
        current_view = nullptr;
    }
}

} // namespace

void Space_class::Query_Sphere_Through_Portals(const Sphere3D& sphere, uint32_t type,
                                               Entity_Array& result, uint32_t flags_) {
    Run_Portal_Query(this, sphere, type, result, flags_);
}

void Space_class::Query_Volume_Through_Portals(const Box3D& box, uint32_t type,
                                               Entity_Array& result, uint32_t flags_) {
    Run_Portal_Query(this, box, type, result, flags_);
}

// The base space has links but no geometry, so its geometry calls do nothing and its lookups find
// nothing.
void Space_class::Prepare_Geometry(const Box3D*, int) {}
void Space_class::Collect_Polygons(const Box3D&, Polygon_Array&, uint32_t) {}

WorldPolygon* Space_class::Find_First_Hit(const Vector3D&, const Vector3D&, float& fraction,
                                          uint32_t) {
    // 2 lies outside the segment's range of 0 to 1 and stands for no hit.
    fraction = 2.0f;
    return nullptr;
}

// Returns the space in which a move ends, following each portal on the way by calling itself with
// the rest of the move. `out` is optional and receives the transform from this space into the
// resulting one.
Space_class* Space_class::Follow_Move(const Vector3D& from, const Vector3D& to,
                                      Rigid_Transform* out) {
    float f = 2.0f;
    WorldPolygon* polygon = Find_First_Hit(from, to, f, FOLLOW_MOVE_MASK);
    WorldPortal* portal = polygon ? Get_Portal_Transform(polygon) : nullptr;
    if (!portal) {
        if (out)
            *out = Rigid_Transform();
        return this;
    }
    // The move goes on from the crossing point, not from its start, both given in the frame behind
    // the portal.
    const Vector3D crossing = portal->Apply(from + (to - from) * f);
    const Vector3D end = portal->Apply(to);
    Space_class* target = Portal_Target(*portal, 7);
    if (!target)
        return this;
    Rigid_Transform nested;
    Space_class* result = target->Follow_Move(crossing, end, out ? &nested : nullptr);
    if (out) {
        // The portal's transform applies first and the nested one after it. With plain shifts of 5
        // and then 3, a point at x = 1 arrives at x = 9.
        Rigid_Transform first;
        first.rotation = portal->rotation;
        first.position = portal->translation;
        *out = result == target ? first : first.Then(nested.rotation, nested.position);
    }
    return result;
}

WorldPortal* Space_class::Get_Portal_Transform(const WorldPolygon*) {
    return nullptr;
}
WorldPolygon* Space_class::Get_Polygon(uint32_t, uint32_t) {
    return nullptr;
}
bool Space_class::Predicate() {
    return true;
}
bool Space_class::Predicate_With(int) {
    return true;
}
float Space_class::Get_Ambient_Light(bool) {
    return 0.0f;
}

// ---- Polygon collection and the tree cast shared by cells and areas ----

namespace space_detail {

Collection_State& Collection() {
    static Collection_State state;
    return state;
}

// Outlives a single collection call and is emptied through Clear_Shared_Polygon_Ids, so duplicates
// are also caught across several trees.
static Id_Set& Shared_Polygon_Ids() {
    static Id_Set ids;
    return ids;
}

void Clear_Shared_Polygon_Ids() {
    Shared_Polygon_Ids().Clear();
}

// Opens one level of a collection and must be matched by End_Collection. The outermost level
// records the starting box and resets the view.
void Begin_Collection(Space_class* space, const Box3D& box) {
    Collection_State& c = Collection();
    if (c.depth == 0) {
        // The copies made through portals take fresh vertex copies: the renderer's cached
        // vertices of the previous collection no longer stand for them.
        if (Render_Device)
            Render_Device->Invalidate_Vertex_Caches();
        current_view = nullptr;
        c.start = box;
    }
    ++c.depth;
    if (!(space->flags & SPACE_COLLECTING)) {
        space->flags |= SPACE_COLLECTING;
        c.visited.Append(space);
    }
    if (current_view) {
        // Builds the way back to the starting space: for a rotation the transpose is the inverse,
        // and the position is the old one turned back and negated. Without rotation, (5, 0, 0)
        // becomes (-5, 0, 0). A nested level overwrites this and nothing restores it, so a space
        // must copy its own polygons before it follows its portals.
        c.inverse.rotation = current_view->rotation.Transposed();
        Vector3D t = current_view->position;
        t.Rotate(c.inverse.rotation);
        c.inverse.position = -t;
    }
}

void End_Collection() {
    Collection_State& c = Collection();
    // The marks go only with the outermost level; cleared sooner, a portal could lead back into a
    // space already collected.
    if (--c.depth == 0) {
        for (Space_class* s : c.visited)
            s->flags &= ~SPACE_COLLECTING;
        c.visited.Clear();
        current_view = nullptr;
    }
}

void Collect_Tree_Polygons(uintptr_t root, const Box3D& box, Polygon_Array& result, uint32_t flags,
                           uint32_t tag, bool dedupe_shared) {
    Collection_State& c = Collection();
    if (!root)
        return;
    // Both arrays are shared with other calls, so this one works above the counts it found and
    // trims back to them at the end.
    int leaf_mark = c.leaves.Count();
    int record_mark = c.recorded.Count();
    AATree_Collect_Leaves_In_Box(root, box, c.leaves);
    for (int l = leaf_mark; l < c.leaves.Count(); ++l) {
        const AATree_Word* leaf = c.leaves[l];
        const int count = AATree_Leaf_Count(leaf);
        for (int i = 0; i < count; ++i) {
            WorldPolygon* p = AATree_Leaf_Polygon(leaf, i);
            // A polygon can lie in several leaves. The mark is set before the filters, so one that
            // they reject is not examined again either.
            if (!p || (p->flags & WPOLY_GATHERED))
                continue;
            p->flags |= WPOLY_GATHERED;
            c.recorded.Append(p);
            if ((flags & 0x2) && (p->flags & WPOLY_SECONDARY))
                continue;
            if ((flags & 0x10) && !(p->flags & WPOLY_PORTAL))
                continue;
            if (dedupe_shared && !(flags & 0x8) && (p->flags & WPOLY_SHARED_BY_TAG) &&
                Shared_Polygon_Ids().Insert(p->tag))
                continue;
            // Bit 0x1 keeps portals from being queued for following, and bit 0x4 puts the portal
            // polygons themselves into the result; the two work independently.
            if (p->flags & WPOLY_PORTAL) {
                if (!(flags & 0x1))
                    c.portal_polygons.Append(p);
                if (!(flags & 0x4))
                    continue;
            }
            // Placed after the portal step, so a filter that rejects a portal polygon does not
            // stop the collection from going through it.
            if (AATree_Filter && !AATree_Filter(p, AATree_Filter_Argument))
                continue;
            WorldPolygon* out = p;
            // Polygons met behind a portal are returned as copies moved back into the starting
            // space; those of the starting space are returned as they are.
            if (current_view)
                out = Copy_Polygon_Transformed(p, c.inverse.position, c.inverse.rotation, tag);
            result.Append(out);
        }
    }
    while (c.leaves.Count() > leaf_mark)
        c.leaves.Remove_At(c.leaves.Count() - 1);
    // The marks are cleared through the records, so this has to come before the records are
    // dropped.
    for (int i = record_mark; i < c.recorded.Count(); ++i)
        c.recorded[i]->flags &= ~WPOLY_GATHERED;
    while (c.recorded.Count() > record_mark)
        c.recorded.Remove_At(c.recorded.Count() - 1);
}

void Collect_Through_Portals(Space_class* space, int mark, Polygon_Array& result, uint32_t flags) {
    Collection_State& c = Collection();
    // `mark` is the queue's length from before this space added its portals. Nested spaces push
    // and pop above it, so the loop handles this space's own entries only.
    while (c.portal_polygons.Count() > mark) {
        WorldPolygon* polygon = c.portal_polygons.Remove_At(c.portal_polygons.Count() - 1);
        WorldPortal* portal = space->Get_Portal_Transform(polygon);
        if (!portal || !(portal->flags & PORTAL_LEADS))
            continue;
        Space_class* target = Portal_Target(*portal, 7);
        if (!target || (target->flags & SPACE_COLLECTING))
            continue;
        View_Transform composed;
        Compose_Portal(composed, *portal, current_view);
        Box3D carried;
        // Starts from the original box, as in the portal-following queries, so it is refitted once
        // rather than at each portal.
        Box3D::Transform(carried, c.start, composed.rotation, composed.position);
        const View_Transform* previous = current_view;
        current_view = &composed;
        target->Collect_Polygons(carried, result, flags);
        current_view = previous;
    }
}

WorldPolygon* Tree_First_Hit(Space_class* space, AATree* tree, const Vector3D& from,
                             const Vector3D& to, float& fraction, uint32_t flags,
                             Space_class* hit_space) {
    fraction = 2.0f;
    if (!tree || !tree->root)
        return nullptr;
    AATree_Polygon_Mask = flags;
    WorldPolygon* polygon = AATree_Cast_Segment(tree->root, from, to, space);
    if (!polygon)
        return nullptr;
    WorldPortal* portal = nullptr;
    // With bit 0x8 a portal polygon is returned like any other and the caller goes through it;
    // without it the cast goes on behind the portal here.
    if (!(flags & 0x8)) {
        portal = space->Get_Portal_Transform(polygon);
        if (portal && !(portal->flags & PORTAL_LEADS))
            portal = nullptr;
    }
    const Vector3D& n = polygon->plane->normal;
    // Signed distances of both ends from the plane; the crossing lies at a / (a - b). Equal
    // distances mean a segment parallel to the plane, which yields 0 instead of a division by
    // zero.
    const float a = n.Dot(from) - polygon->plane->distance;
    const float b = n.Dot(to) - polygon->plane->distance;
    const float f = a != b ? a / (a - b) : 0.0f;
    if (!portal) {
        fraction = f;
        // Set only where the segment really ends. Behind a portal, the call into the target space
        // is left to set it.
        Find_Hit_Space = hit_space;
        return polygon;
    }
    const Vector3D crossing = portal->Apply(from + (to - from) * f);
    const Vector3D end = portal->Apply(to);
    Space_class* target = Portal_Target(*portal, 7);
    if (!target)
        return nullptr;
    float t2 = 2.0f;
    WorldPolygon* hit = target->Find_First_Hit(crossing, end, t2, flags);
    if (!hit || t2 > 1.0f)
        return nullptr;
    // Same as f + (1 - f) * t2, the hit's place on the whole segment. With a = 1, b = -3 and t2 =
    // 0.5, the portal lies at 0.25 and the result is 2.5 / 4 = 0.625.
    fraction = (a - t2 * b) / (a - b);
    return hit;
}

} // namespace space_detail
