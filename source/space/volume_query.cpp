// Volume queries and hit lists (see volume_query.h), and the operations on a finished chain:
// the narrowing by a second box, the segment cast through a chain, the box sweep, and the
// boxes of a body record and of a model node.
#include "space/volume_query.h"

#include "kernel/takt_meter.h"
#include "model/model.h"
#include "space/aatree.h"
#include "space/entity_cast.h"
#include "space/polygon_tests.h"
#include "space/portal.h"
#include "space/primitive_tests.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/swept_box.h"
#include "space/world_polygon.h"

#include <new>

namespace {

constexpr int POLYGON_TEST_COUNTER = 4;        // profiler counter of the polygon-box test
constexpr uint32_t ELEMENT_NO_CONTACT = 0x100; // element flag: nodes left out with VQ_STATE_FILTER
constexpr uint8_t COLLISION_OFF_BITS = 0x6;    // seated in a car, destroyed
constexpr uint32_t STORAGE_QUERY_FLAGS = STORAGE_URGENT | STORAGE_STAMP_USED | STORAGE_LOAD;

BlockPool& Hit_List_Pool() {
    static BlockPool pool(sizeof(HitList), 32, 32);
    return pool;
}
BlockPool& Body_Record_Pool() {
    static BlockPool pool(sizeof(BodyRecord), 256, 32);
    return pool;
}

// The module-wide state of the running query (see the header).
struct Query_State {
    int depth = 0;
    const Rigid_Transform* current = nullptr; // starting frame -> the space being queried
    Box3D start_box;
    OrientedBox3D start_oriented;
    bool has_oriented = false;
    uint32_t flags = 0;
    Space_Entity_class* ignored = nullptr;
    bool found = false;
    BodyRecord* bodies = nullptr;
    bool node_marks_in_use = false;

    Polygon_Array candidates{256u, 256};
    Polygon_Array results{256u, 256};
    Polygon_Array portals{16u, 16};
    Entity_Array portal_entities{16u, 16};
    DArray<Space_class*> visited_spaces{8u, 8};
    Entity_Array visited_entities{16u, 16};
    DArray<Plane3D> truncation_planes{10u};
    DArray<Plane3D> last_plane{1u, 1}; // the one plane handed to Truncate_Polygon
    DArray<HitList*> made{16u, 16};    // the lists of the running query, for its abort
};

Query_State& State() {
    static Query_State state;
    return state;
}

// ---- Pooled polygon copies of a list
// -------------------------------------------------------------

// A pooled copy of the polygon that shares nothing that can go away before it: its own plane,
// its own vertex records (no frame sharing: the source's corners may be scratch records that
// the next clipping rewrites), and its own mapping when the source owns its mapping. Released
// by Release_Polygon_Copy like every pooled copy.
WorldPolygon* Own_Polygon_Copy(const WorldPolygon* source) {
    WorldPolygon* copy = new (Polygon_Copy_Pool().Take()) WorldPolygon(*source);
    copy->flags |= WPOLY_POOLED;
    PolygonPlane* plane = new (Plane_Copy_Pool().Take()) PolygonPlane(*source->plane);
    plane->reference_count = 1;
    copy->plane = plane;
    if ((source->flags & WPOLY_OWNS_MAPPING) && source->mapping)
        copy->mapping = new (Mapping_Copy_Pool().Take()) PolygonTextureMapping(*source->mapping);
    else
        copy->flags &= ~uint32_t(WPOLY_OWNS_MAPPING);
    const int n = source->vertex_count;
    copy->vertices =
        n > 0 ? static_cast<WorldVertex**>(Memory_New(sizeof(WorldVertex*) * size_t(n))) : nullptr;
    for (int i = 0; i < n; ++i) {
        WorldVertex* v = static_cast<WorldVertex*>(Vertex_Copy_Pool().Take());
        const uint32_t generation = v->generation; // survives the record's reuse
        *v = WorldVertex();
        v->position = source->vertices[i]->position;
        v->reference_count = 1;
        v->generation = generation;
        copy->vertices[i] = v;
    }
    return copy;
}

// A candidate the query does not keep: a pooled copy that a collection made goes back.
void Drop_Candidate(WorldPolygon* polygon) {
    if (polygon && (polygon->flags & WPOLY_POOLED))
        Release_Polygon_Copy(polygon);
}

// ---- Hit lists ----------------------------------------------------------------------------------

// Makes a list of space S and box B from the portal stack's entries from `mark` on and the
// results, which it empties.
HitList* Make_Hit_List(Space_class* space, const Box3D& box, int mark) {
    Query_State& q = State();
    HitList* h = new (Hit_List_Pool().Take()) HitList();
    h->space = space;
    h->portal_count = q.portals.Count() - mark;
    h->polygon_count = h->portal_count + q.results.Count();
    if (q.current) {
        h->rotation = q.current->rotation;
        h->translation = q.current->position;
        h->has_transform = 1;
    }
    if (h->polygon_count > 0) {
        h->polygons = static_cast<WorldPolygon**>(
            Memory_New(sizeof(WorldPolygon*) * size_t(h->polygon_count)));
        int n = 0;
        for (int i = mark; i < q.portals.Count(); ++i)
            h->polygons[n++] = q.portals[i];
        for (WorldPolygon* p : q.results)
            h->polygons[n++] = p;
    }
    q.results.Clear();
    h->box = box;
    if (q.depth > 0)
        q.made.Append(h);
    return h;
}

BodyRecord* New_Body(const Vector3D& p, const Matrix3D& m, Space_Entity_class* entity,
                     BodyRecord* next) {
    BodyRecord* b = new (Body_Record_Pool().Take()) BodyRecord();
    b->position = p;
    b->rotation = m;
    b->entity = entity;
    b->next = next;
    return b;
}

// Centre R c + t and each axis row turned by R; half extents kept.
OrientedBox3D Carry_Oriented(const OrientedBox3D& box, const Matrix3D& r, const Vector3D& t) {
    OrientedBox3D out = box;
    out.center.Rotate(r);
    out.center += t;
    for (int i = 0; i < 3; ++i) {
        Vector3D a = box.axes.Row(i);
        a.Rotate(r);
        out.axes.m[i][0] = a.x, out.axes.m[i][1] = a.y, out.axes.m[i][2] = a.z;
    }
    return out;
}

// The oriented box in a body's own frame (position p, rotation m): centre m^T (c - p), axes
// turned by m^T.
OrientedBox3D Into_Body_Frame(const OrientedBox3D& box, const Vector3D& p, const Matrix3D& m) {
    OrientedBox3D out = box;
    out.center = box.center - p;
    out.center.Rotate_Inverse(m);
    for (int i = 0; i < 3; ++i) {
        Vector3D a = box.axes.Row(i);
        a.Rotate_Inverse(m);
        out.axes.m[i][0] = a.x, out.axes.m[i][1] = a.y, out.axes.m[i][2] = a.z;
    }
    return out;
}

Model_Entity_Fields* Fields_Of(Space_Entity_class* e) {
    return e ? e->Model_Fields() : nullptr;
}

// The node test of a body: the query's box (in the body's frame) against every node box of
// its model whose element does not share its points. Marks the nodes met with
// VQ_NODES_MARKED (clearing the others' marks). True when some node was met.
bool Nodes_Meet(CModel& model, const OrientedBox3D& local, uint32_t flags) {
    bool hit = false;
    const bool marking = (flags & VQ_NODES_MARKED) != 0;
    for (int i = 0; i < model.Node_Count(); ++i) {
        const uint16_t n = uint16_t(i);
        const CGeomObject* element = model.Geometry(n);
        if (!element || (element->format & FORMAT_SHARED_POINTS))
            continue;
        if (marking)
            model.Set_Node_Flags(n, model.Node_Flags(n) & ~NODE_CONTACT_MARK);
        if ((flags & VQ_STATE_FILTER) && (element->element_flags & ELEMENT_NO_CONTACT))
            continue;
        const OrientedBox3D* node_box = model.GetNodeBox(n);
        if (node_box && Test_Box_Box(local, *node_box, nullptr)) {
            if (marking)
                model.Set_Node_Flags(n, model.Node_Flags(n) | NODE_CONTACT_MARK);
            hit = true;
        }
    }
    return hit;
}

// Whether the entity is the ignored one or tied to it by attachment: its parent, or an
// entity whose parent, parent's parent or the one above is the ignored one.
bool Tied_To_Ignored(Space_Entity_class* x, Space_Entity_class* ignored) {
    if (!ignored)
        return false;
    if (x == ignored)
        return true;
    Model_Entity_Fields* fi = Fields_Of(ignored);
    if (fi && fi->parent == x)
        return true;
    Space_Entity_class* p = x;
    for (int step = 0; step < 3; ++step) {
        Model_Entity_Fields* f = Fields_Of(p);
        p = f ? f->parent : nullptr;
        if (!p)
            return false;
        if (p == ignored)
            return true;
    }
    return false;
}

bool Kernel_Deleted(Space_Entity_class* x) {
    if (x->type != ENTITY_TYPE_EXECUTABLE)
        return false;
    return static_cast<Executable_Entity_class*>(x)->Has_Flags(EXEC_DELETED);
}

Space_class* Space_Of(Space_Entity_class* x) {
    return x->Owner() ? x->Owner() : Space_Entity_class::Get_Space(x);
}

// The box of the body (the model's bounds placed by p and m).
OrientedBox3D Body_Box(const CModel& model, const Vector3D& p, const Matrix3D& m) {
    OrientedBox3D q;
    q.axes = m.Transposed();
    q.Set_From_Box(model.bounds);
    q.center += p;
    return q;
}

// Step 6 of a query in space S: the entities that S registers and that pass the filters.
void Query_Entities(Space_class* s, const Box3D& box) {
    Query_State& q = State();
    Entity_Array& found = q.portal_entities; // emptied before and after, as the portal pass
    found.Clear();
    s->Query_Volume(box, ENTITY_TYPE_EXECUTABLE, found, 0);
    for (Space_Entity_class* x : found) {
        if (x->flags & SENT_REPORTED)
            continue;
        x->flags |= SENT_REPORTED;
        q.visited_entities.Append(x);
        Model_Entity_Fields* f = Fields_Of(x);
        if (!(x->class_bits & CLASS_MODEL_ENTITY) || !f || !f->model || Kernel_Deleted(x))
            continue;
        if (f->collision_off & COLLISION_OFF_BITS)
            continue;
        if ((q.flags & VQ_NO_HUMANS) && (x->class_bits & CLASS_HUMAN))
            continue;
        if ((q.flags & (VQ_STATE_FILTER | VQ_STATE_FILTER_ALT)) &&
            (!(x->class_bits & CLASS_DYNAMIC_ENTITY) || !Entity_State_Filter(x, q.flags)))
            continue;
        if (Tied_To_Ignored(x, q.ignored))
            continue;
        Vector3D p = x->Sphere().center;
        Matrix3D m = f->orientation;
        if (Space_Of(x) != s) {
            // As S sees it: through the registration S holds.
            for (Space_Link* link = x->Links(); link; link = link->entity_next) {
                if (link->space != s && link->view_space != s)
                    continue;
                if (link->view) {
                    p = link->view->position;
                    Matrix3D::Multiply(m, m, link->view->rotation);
                }
                break;
            }
        }
        if (q.current) {
            p = p - q.current->position;
            p.Rotate_Inverse(q.current->rotation);
            Matrix3D::Multiply_Transposed(m, m, q.current->rotation);
        }
        if (q.has_oriented) {
            const OrientedBox3D body = Body_Box(*f->model, p, m);
            if (!Test_Box_Box(q.start_oriented, body, nullptr))
                continue;
            if ((q.flags & (VQ_NODES_MARKED | VQ_NODES)) &&
                !Nodes_Meet(*f->model, Into_Body_Frame(q.start_oriented, p, m), q.flags))
                continue;
        }
        q.bodies = New_Body(p, m, x, q.bodies);
        q.found = true;
    }
    found.Clear();
}

// Step 4: the polygons S collects that meet the query's shapes.
void Query_Polygons(Space_class* s, const Box3D& box, const OrientedBox3D* oriented) {
    Query_State& q = State();
    s->Collect_Polygons(box, q.candidates, 5);
    for (WorldPolygon* p : q.candidates) {
        if (!p)
            continue;
        if (p->flags & WPOLY_SECONDARY) {
            Drop_Candidate(p);
            continue;
        }
        bool meets;
        if (oriented) {
            Takt_Start(POLYGON_TEST_COUNTER);
            meets = Test_Polygon_Box(p, *oriented, nullptr);
            Takt_Stop(POLYGON_TEST_COUNTER);
        } else
            meets = box.Overlaps_Sphere(p->sphere);
        if (!meets) {
            Drop_Candidate(p);
            continue;
        }
        if (p->flags & WPOLY_PORTAL) {
            q.portals.Append(p);
            continue;
        }
        if (q.truncation_planes.Count() > 0) {
            // Only the innermost portal's plane clips (it is the one nearest this space).
            q.last_plane.Clear();
            q.last_plane.Append(q.truncation_planes[q.truncation_planes.Count() - 1]);
            const WorldPolygon* clipped = p;
            try {
                clipped = Truncate_Polygon(p, q.last_plane, 0);
            } catch (...) {
                clipped = p; // too many corners to clip: kept whole rather than lost
            }
            if (!clipped) {
                Drop_Candidate(p);
                continue;
            }
            if (clipped != p) {
                // The clipped polygon lives in the clipper's scratch record: each one gets its
                // own pooled copy, which the list releases.
                WorldPolygon* kept = Own_Polygon_Copy(clipped);
                Drop_Candidate(p);
                p = kept;
            }
        }
        q.found = true;
        q.results.Append(p);
    }
    q.candidates.Clear();
}

// Step 5: the open portals of S found through its portal entities.
void Query_Portal_Entities(Space_class* s, const Box3D& box) {
    Query_State& q = State();
    Entity_Array& found = q.portal_entities;
    found.Clear();
    s->Query_Volume(box, ENTITY_TYPE_PORTAL, found, 0);
    for (Space_Entity_class* e : found) {
        if (e->Type() != ENTITY_TYPE_PORTAL)
            continue;
        WorldPortal* w = static_cast<Portal_Entity_class*>(e)->Portal();
        if (w && w->polygon && Portal_Leads_Somewhere(*w))
            q.portals.Append(w->polygon);
    }
    found.Clear();
}

} // namespace

// ---- Query_Volume -------------------------------------------------------------------------------

namespace {

// Clears the marks of the finished (or abandoned) outermost query.
void Clear_Query_Marks() {
    Query_State& q = State();
    for (Space_class* v : q.visited_spaces)
        v->flags &= ~SPACE_VOLUME_MARK;
    q.visited_spaces.Clear();
    for (Space_Entity_class* e : q.visited_entities)
        e->flags &= ~SENT_REPORTED;
    q.visited_entities.Clear();
}

// Puts the module back to its between-queries state after a failure inside a query (a
// location that throws while it loads, say): marks cleared, work arrays emptied, every record
// the query made given back.
void Abort_Query() {
    Query_State& q = State();
    Clear_Query_Marks();
    for (WorldPolygon* p : q.candidates)
        Drop_Candidate(p);
    q.candidates.Clear();
    for (WorldPolygon* p : q.results)
        Drop_Candidate(p);
    q.results.Clear();
    q.portals.Clear();
    q.portal_entities.Clear();
    q.truncation_planes.Clear();
    for (HitList* h : q.made) {
        h->next = nullptr;
        HitList::Release(h);
    }
    q.made.Clear();
    for (BodyRecord* b = q.bodies; b;) {
        BodyRecord* after = b->next;
        Body_Record_Pool().Give(b);
        b = after;
    }
    q.bodies = nullptr;
    q.current = nullptr;
    q.depth = 0;
}

// Steps 2 to 8 in space S, with B and O in S's frame.
HitList* Query_Space(Space_class* s, const Box3D& b, const OrientedBox3D* oriented,
                     uint32_t flags) {
    Query_State& q = State();
    ++q.depth;
    if (s && !(s->flags & SPACE_VOLUME_MARK)) {
        s->flags |= SPACE_VOLUME_MARK;
        q.visited_spaces.Append(s);
    }
    const int mark = q.portals.Count();
    if (s) {
        if (flags & VQ_POLYGONS)
            Query_Polygons(s, b, oriented);
        else
            Query_Portal_Entities(s, b);
        if (flags & (VQ_ENTITIES | VQ_ENTITIES_ALT))
            Query_Entities(s, b);
    }
    HitList* first = Make_Hit_List(s, b, mark);
    HitList* last = first;
    while (q.portals.Count() > mark) {
        WorldPolygon* g = q.portals.Remove_At(q.portals.Count() - 1);
        WorldPortal* w = s->Get_Portal_Transform(g);
        if (!w || !Portal_Leads_Somewhere(*w))
            continue;
        Space_class* target = Portal_Target(*w, STORAGE_QUERY_FLAGS);
        if (!target || (target->flags & SPACE_VOLUME_MARK))
            continue;
        Rigid_Transform into;
        if (!q.current) {
            into.rotation = w->rotation;
            into.position = w->translation;
        } else
            into = q.current->Then(w->rotation, w->translation);
        const bool clip = (flags & VQ_CLIP_TO_PORTALS) && g->plane;
        if (clip) {
            Plane3D plane;
            plane.normal = g->plane->normal;
            plane.d = g->plane->distance;
            if (w->flags & PORTAL_REVERSED) {
                plane.normal = -plane.normal;
                plane.d = -plane.d;
            }
            plane.normal.Rotate(w->rotation);
            plane.d = plane.normal.Dot(w->translation) + plane.d;
            q.truncation_planes.Append(plane);
        }
        Box3D carried;
        Box3D::Transform(carried, q.start_box, into.rotation, into.position);
        OrientedBox3D carried_oriented;
        if (q.has_oriented)
            carried_oriented = Carry_Oriented(q.start_oriented, into.rotation, into.position);
        const Rigid_Transform* previous = q.current;
        q.current = &into;
        HitList* behind =
            Query_Space(target, carried, q.has_oriented ? &carried_oriented : nullptr, flags);
        last->next = behind;
        while (last->next)
            last = last->next;
        if (clip)
            q.truncation_planes.Remove_At(q.truncation_planes.Count() - 1);
        q.current = previous;
    }
    --q.depth;
    return first;
}

} // namespace

HitList* WorldCollision::Query_Volume(Space_class* s, Space_Entity_class* self, const Box3D* box,
                                      const OrientedBox3D* oriented, uint32_t flags) {
    Query_State& q = State();
    if (q.depth > 0) // a nested call: the shapes arrive in S's frame
        return Query_Space(s, box ? *box : oriented->To_Box(), oriented, flags);
    q.current = nullptr;
    const Box3D b = box ? *box : (oriented ? oriented->To_Box() : Box3D{});
    q.start_box = b;
    q.has_oriented = oriented != nullptr;
    if (oriented) {
        q.start_oriented = *oriented;
        Set_Box_Inverse_Sizes(*oriented);
    }
    q.found = false;
    q.bodies = nullptr;
    q.flags = flags;
    q.ignored = self && (self->class_bits & CLASS_MODEL_ENTITY) ? self : nullptr;
    HitList* first = nullptr;
    try {
        first = Query_Space(s, b, oriented, flags);
    } catch (...) {
        Abort_Query();
        throw;
    }
    q.made.Clear();
    Clear_Query_Marks();
    first->found = q.found ? 1 : 0;
    first->bodies = q.bodies;
    q.bodies = nullptr;
    if (flags & VQ_NODES_MARKED) {
        first->node_marks = 1;
        q.node_marks_in_use = true;
    }
    q.current = nullptr;
    return first;
}

int WorldCollision::Query_Depth() {
    return State().depth;
}

// ---- Query_Volume_In_List -----------------------------------------------------------------------

HitList* WorldCollision::Query_Volume_In_List(HitList* chain, const OrientedBox3D& o,
                                              uint32_t flags) {
    Query_State& q = State();
    bool found = false;
    Set_Box_Inverse_Sizes(o);
    HitList* head = nullptr;
    q.current = nullptr;
    if (flags & VQ_POLYGONS) {
        for (HitList* k = chain; k; k = k->next) {
            const OrientedBox3D carried =
                k->has_transform ? Carry_Oriented(o, k->rotation, k->translation) : o;
            for (int i = 0; i < k->polygon_count; ++i) {
                WorldPolygon* p = k->polygons[i];
                if (!Test_Polygon_Box(p, carried, nullptr))
                    continue;
                // A pooled copy belongs to the list that holds it: the new list gets its own.
                if (p->flags & WPOLY_POOLED)
                    p = Own_Polygon_Copy(p);
                if (p->flags & WPOLY_PORTAL)
                    q.portals.Append(p);
                else {
                    q.results.Append(p);
                    found = true;
                }
            }
            if (q.portals.Count() > 0 || q.results.Count() > 0) {
                HitList* h = Make_Hit_List(k->space, k->box, 0);
                h->rotation = k->rotation;
                h->translation = k->translation;
                h->has_transform = k->has_transform;
                h->next = head;
                head = h;
                q.portals.Clear();
            }
        }
    }
    if (!head)
        head = Make_Hit_List(chain ? chain->space : nullptr, chain ? chain->box : Box3D{}, 0);
    head->bodies = nullptr;
    if ((flags & (VQ_ENTITIES | VQ_ENTITIES_ALT)) && chain) {
        BodyRecord* bodies = nullptr;
        for (const BodyRecord* b = chain->bodies; b; b = b->next) {
            Model_Entity_Fields* f = Fields_Of(b->entity);
            if (!f || !f->model)
                continue;
            if (!Test_Box_Box(o, Body_Box(*f->model, b->position, b->rotation), nullptr))
                continue;
            if ((flags & VQ_NO_HUMANS) && (b->entity->class_bits & CLASS_HUMAN))
                continue;
            if ((flags & (VQ_NODES_MARKED | VQ_NODES)) &&
                !Nodes_Meet(*f->model, Into_Body_Frame(o, b->position, b->rotation), flags))
                continue;
            bodies = New_Body(b->position, b->rotation, b->entity, bodies);
            found = true;
        }
        head->bodies = bodies;
    }
    head->found = found ? 1 : 0;
    if (flags & VQ_NODES_MARKED) {
        head->node_marks = 1;
        q.node_marks_in_use = true;
    }
    return head;
}

// ---- HitList::Release ---------------------------------------------------------------------------

void HitList::Release(HitList* list) {
    while (list) {
        HitList* next = list->next;
        if (list->polygons) {
            for (int i = 0; i < list->polygon_count; ++i)
                if (list->polygons[i] && (list->polygons[i]->flags & WPOLY_POOLED))
                    Release_Polygon_Copy(list->polygons[i]);
            Memory_Delete(list->polygons);
        }
        for (BodyRecord* b = list->bodies; b;) {
            BodyRecord* after = b->next;
            Body_Record_Pool().Give(b);
            b = after;
        }
        if (list->node_marks)
            State().node_marks_in_use = false;
        list->~HitList();
        Hit_List_Pool().Give(list);
        list = next;
    }
}

HitList* WorldCollision::List_Of_Polygons(Space_class* space, WorldPolygon* const* polygons,
                                          int count, const Box3D& box) {
    Query_State& q = State();
    q.results.Clear();
    for (int i = 0; i < count; ++i)
        q.results.Append(polygons[i]);
    HitList* h = Make_Hit_List(space, box, q.portals.Count());
    h->rotation = Matrix3D::Identity();
    h->translation = Vector3D();
    h->has_transform = 0;
    h->found = count > 0 ? 1 : 0;
    return h;
}

// ---- Sweep_Box ----------------------------------------------------------------------------------

int WorldCollision::Sweep_Box(HitList* chain, uint32_t flags, Space_Entity_class* self,
                              const OrientedBox3D& o, const Vector3D* displacement, float* fraction,
                              int) {
    const Vector3D d = displacement ? *displacement : Vector3D();
    bool own_chain = false;
    if (!chain) {
        Space_class* space = self ? Space_Of(self) : nullptr;
        if (space) {
            OrientedBox3D swept = o; // the enclosure keeps these axes
            swept.Enclose_Two_Boxes(o.center, o.half_extents, o.axes, o.center + d, o.half_extents,
                                    o.axes, OrientedBox3D::ENCLOSE_KEEP_AXES);
            chain = Query_Volume(space, self, nullptr, &swept, flags);
            own_chain = true;
        }
    }
    // Contacts count within the displacement only: best starts as "none" (2.0) but the first
    // sweep is limited to the move itself.
    float best = 2.0f;
    int code = 0;
    auto limit = [&] { return best < 1.0f ? best : 1.0f; };
    if (chain && (flags & VQ_POLYGONS)) {
        for (HitList* k = chain; k; k = k->next) {
            OrientedBox3D box = o;
            Vector3D kd = d;
            if (k->has_transform) {
                box = Carry_Oriented(o, k->rotation, k->translation);
                kd.Rotate(k->rotation);
            }
            for (int i = 0; i < k->polygon_count; ++i) {
                const WorldPolygon* p = k->polygons[i];
                if (p->flags & (WPOLY_PORTAL | WPOLY_SECONDARY))
                    continue;
                float t = 0;
                if (Sweep_Box_Polygon(box, p, kd, limit(), &t) == SWEEP_CONTACT) {
                    best = t;
                    code = 1;
                }
            }
        }
    }
    if (chain && (flags & VQ_ENTITIES)) {
        for (const BodyRecord* b = chain->bodies; b; b = b->next) {
            Model_Entity_Fields* f = Fields_Of(b->entity);
            if (!f || !f->model || !(b->entity->class_bits & CLASS_MODEL_ENTITY))
                continue;
            OrientedBox3D body;
            Body_To_Box(*b, body);
            float t = 0;
            if (Sweep_Box_Against_Box(o, body, d, Vector3D(), limit(), &t, nullptr) ==
                SWEEP_CONTACT) {
                best = t;
                code = 2;
            }
        }
    }
    if (own_chain)
        HitList::Release(chain);
    if (fraction)
        *fraction = best;
    return code;
}

// ---- Boxes --------------------------------------------------------------------------------------

void Body_To_Box(const BodyRecord& body, OrientedBox3D& out) {
    Model_Entity_Fields* f = Fields_Of(body.entity);
    if (!f || !f->model)
        return;
    out = Body_Box(*f->model, body.position, body.rotation);
}

bool Element_To_Box(CModel& model, uint16_t node, OrientedBox3D& out) {
    const CGeomObject* element = model.Geometry(node);
    if (!element)
        return false;
    const CNodeTransform& t = model.Transform(node);
    out = Carry_Oriented(element->box, t.rotation, t.position);
    return true;
}

int Live_Hit_Lists() {
    return Hit_List_Pool().Live_Count();
}

int Live_Body_Records() {
    return Body_Record_Pool().Live_Count();
}

bool Node_Marks_In_Use() {
    return State().node_marks_in_use;
}
