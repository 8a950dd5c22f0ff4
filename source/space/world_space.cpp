// The world space, its cells and outside space, and the location spaces with group lists.
#include "space/world_space.h"

#include "space/aatree.h"
#include "space/portal.h"
#include "space/space_entity.h"
#include "space/space_internal.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cmath>

using namespace space_detail;

// Floor, not truncation, decides the square: a value half a square below GRID_ORIGIN gives -1,
// where a plain int conversion would give 0 and pass it off as on the grid. A value exactly on a
// line belongs to the square above it. Callers must still clamp or test the result.
int Grid_Coordinate(float v) {
    // Kept within a range an int holds (far beyond the grid on either side); NaN lies outside.
    const float c = std::floor((v - GRID_ORIGIN) / GRID_SQUARE);
    if (!(c >= -float(GRID_SIZE)))
        return -GRID_SIZE;
    return c > float(2 * GRID_SIZE) ? 2 * GRID_SIZE : int(c);
}

// Gives the grid steps from a to b along one axis, in travel order and cut to the grid; false when
// the segment misses the grid on this axis or an end is NaN. With end squares -3 and 5 the result
// is first 0, last 5, step 1; with 5 and -3 it is first 5, last 0, step -1.
bool Grid_Segment_Steps(float a, float b, int& first, int& last, int& step) {
    const float c0 = std::floor((a - GRID_ORIGIN) / GRID_SQUARE);
    const float c1 = std::floor((b - GRID_ORIGIN) / GRID_SQUARE);
    // Only NaN differs from itself. It has to go here, because the comparisons below would let it
    // through to the int conversions, which are undefined for it.
    if (!(c0 == c0) || !(c1 == c1))
        return false;
    const float high = float(GRID_SIZE - 1);
    if (c0 < c1) {
        if (c0 > high || c1 < 0)
            return false;
        // The clamp is done in float before the conversion, so that a huge or infinite end still
        // becomes a valid int.
        first = int(std::max(c0, 0.0f));
        last = int(std::min(c1, high));
        step = 1;
    } else {
        // Equal squares also come here: first equals last, so the step of -1 does not matter to a
        // walk that stops at last.
        if (c1 > high || c0 < 0)
            return false;
        first = int(std::min(c0, high));
        last = int(std::max(c1, 0.0f));
        step = -1;
    }
    return true;
}

// a and b are the signed distances of the segment's two ends from one side line, positive inside.
// The piece t0..t1 that is still inside shrinks with each side it is clipped to; false means that
// nothing is left.
bool Clip_To_Square_Side(float a, float b, float& t0, float& t1) {
    if (a * b >= 0) {
        // Both ends on one side; an end on the side line with the other outside leaves only
        // that end, which is no piece.
        return !(a < 0 || b < 0);
    }
    // The signs differ strictly here, so a - b cannot be 0. With a = 3 and b = -1 the segment
    // leaves at t = 3 / 4 and t1 drops to at most 0.75; with a = -1 and b = 3 it enters at t =
    // 0.25 and t0 rises to at least that.
    const float t = a / (a - b);
    if (a >= 0)
        t1 = std::min(t1, t);
    else
        t0 = std::max(t0, t);
    return t1 > t0;
}

static Grid_Range Make_Range(float x0, float y0, float x1, float y1) {
    Grid_Range r;
    r.column0 = Grid_Coordinate(x0);
    r.column1 = Grid_Coordinate(x1);
    r.row0 = Grid_Coordinate(y0);
    r.row1 = Grid_Coordinate(y1);
    // Any clamped edge means that part of the shape lies off the grid, which callers answer by
    // also using the outside space. A shape wholly off one side collapses onto the border: columns
    // -3 to -1 become 0 to 0 with complete false, so the border cells are still visited.
    auto clamp = [&](int& v) {
        if (v < 0) {
            v = 0;
            r.complete = false;
        } else if (v > GRID_SIZE - 1) {
            v = GRID_SIZE - 1;
            r.complete = false;
        }
    };
    clamp(r.column0);
    clamp(r.column1);
    clamp(r.row0);
    clamp(r.row1);
    if (r.Empty())
        r.complete = false;
    return r;
}

Grid_Range Grid_Range_Of_Sphere(const Sphere3D& s) {
    return Make_Range(s.center.x - s.radius, s.center.y - s.radius, s.center.x + s.radius,
                      s.center.y + s.radius);
}

Grid_Range Grid_Range_Of_Box(const Box3D& b) {
    return Make_Range(b.min.x, b.min.y, b.max.x, b.max.y);
}

// ---- Location_Space_class ----

Location_Space_class::Location_Space_class(uint32_t id_) : Space_class(id_) {}

Location_Space_class::~Location_Space_class() {
    for (Space_Link*& head : group_links)
        Empty_Link_List(&head);
}

int Location_Space_class::Get_Kind() const {
    return SPACE_KIND_LOCATION;
}

// Must agree with List_Of_Type: an entity linked under one head and looked up under another would
// be missed by typed queries. Groups 1 to 8 have a list each, any other group shares the general
// one.
Space_Link** Location_Space_class::Link_Head_For(Space_Entity_class* entity) {
    const int group = entity->Group();
    return group >= 1 && group <= 8 ? &group_links[group - 1] : &links;
}

Space_Link* Location_Space_class::List_Of_Type(uint32_t type) {
    // The group is the type's low 16 bits without the last hex digit: type 0x35 gives group 3 and
    // group_links[2], while 0x05 and 0x90 give groups 0 and 9 and fall back to the general list.
    const uint32_t t = type & 0xFFFF;
    const uint32_t group = t >> 4;
    return group >= 1 && group <= 8 ? group_links[group - 1] : links;
}

Space_Link* Location_Space_class::Create_Link(Space_Entity_class* entity, Space_class* view_space) {
    Space_Link* link = Space_class::Create_Link(entity, view_space);
    // The flag on the entity mirrors its link here, so that World_Space_class::Insert_Entity can
    // avoid a second outside link without searching the entity's links.
    if (flags & SPACE_OUTSIDE)
        entity->flags |= SENT_IN_OUTSIDE;
    return link;
}

void Location_Space_class::Free_Link(Space_Link* link) {
    // Done before the base call, since the link must not be read once it has been freed.
    if (flags & SPACE_OUTSIDE)
        link->entity->flags &= ~SENT_IN_OUTSIDE;
    Space_class::Free_Link(link);
}

void Location_Space_class::Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                                        uint32_t flags_) {
    Query_List(List_Of_Type(type), sphere, nullptr, type, result, flags_, false);
}

void Location_Space_class::Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                                        uint32_t flags_) {
    Query_List(List_Of_Type(type), Box_Bounding_Sphere(box), &box, type, result, flags_, false);
}

// ---- SubLocation_Space_class ----

SubLocation_Space_class::SubLocation_Space_class(int square_index, World_Space_class* world_)
    : Location_Space_class(square_index < 0 ? OUTSIDE_SPACE_ID
                                            : (uint32_t(square_index) & 0xFFFF) | CELL_ID_BIT),
      world(world_) {
    // The outside space has no square and so sets no bit. A cell marks its square as soon as it is
    // built, and its destructor takes the mark back.
    if (square_index < 0)
        flags |= SPACE_OUTSIDE;
    else if (world)
        world->Set_Cell_Bit(Square(), true);
}

// True when a loaded cell other than `cell` (and not the outside space) holds the entity.
static bool Held_By_Other_Cell(Space_Entity_class* entity, const Space_class* cell) {
    // The outside space also reports SPACE_KIND_CELL, so the kind alone does not tell it from a
    // real cell; the flag test does.
    for (Space_Link* l = entity->Links(); l; l = l->entity_next)
        if (l->space != cell && l->space->Get_Kind() == SPACE_KIND_CELL &&
            !(l->space->flags & SPACE_OUTSIDE))
            return true;
    return false;
}

SubLocation_Space_class::~SubLocation_Space_class() {
    for (Space_Link*& head : group_links) {
        // Restart from the head each time: parking or disposing of an entity may free other
        // links of this list.
        while (head) {
            // Each path below frees this link, and the loop relies on that to reach an empty list.
            Space_Link* link = head;
            Space_Entity_class* e = link->entity;
            const bool orphaned = !Held_By_Other_Cell(e, this);
            // An entity that the spaces own dies with its last loaded cell, even if the outside
            // space still links it. Its link here is freed first, so that this list no longer
            // refers to it when it is removed or deleted.
            if (orphaned && (e->flags & SENT_OWNED_BY_SPACES)) {
                Free_Link(link);
                if (e->flags & SENT_DISMISS)
                    e->Remove_From_Space();
                else
                    delete e;
                continue;
            }
            if (orphaned)
                e->On_Space_Event(SPACE_EVENT_LEFT_TO_OUTSIDE);
            // The entity still reaches into the square that is going away, so it gets an outside
            // link even when other cells hold it, as in Insert_Entity for an incomplete range. The
            // insertion comes before Free_Link because it reads the view and view space from the
            // link.
            if (!(e->flags & SENT_IN_OUTSIDE)) {
                Space_class* view_space = link->view_space;
                if (view_space && view_space->Get_Kind() == SPACE_KIND_WORLD) {
                    World_Space_class* w = static_cast<World_Space_class*>(view_space);
                    if (w->outside && w->outside != this)
                        w->outside->Insert_Entity(e, link->view, view_space);
                }
                Free_Link(link);
            } else if (Is_Outside()) {
                // Here the outside space itself is being destroyed, so there is nowhere left to
                // move the entity; one that belongs to this world is parked instead.
                Free_Link(link);
                if (world && e->Owner() == world)
                    e->Park();
            } else {
                Free_Link(link);
            }
        }
    }
    if (geometry) {
        // The leaves go with the geometry: entities that live on keep no links into them.
        if (geometry->plane_tree)
            for (Plane_Tree_Leaf& leaf : geometry->plane_tree->leaves)
                while (leaf.list.head)
                    Space_Entity_class::Free_Leaf_Link(leaf.list.head);
        if (Geometry_Storage())
            Geometry_Storage()->Delete_Cell_Geometry(geometry);
        geometry = nullptr;
    }
    if (world && !Is_Outside())
        world->Set_Cell_Bit(Square(), false);
}

int SubLocation_Space_class::Get_Kind() const {
    return SPACE_KIND_CELL;
}

void SubLocation_Space_class::Query_Sphere(const Sphere3D& sphere, uint32_t type,
                                           Entity_Array& result, uint32_t flags_) {
    Query_List(List_Of_Type(type), sphere, nullptr, type, result, flags_, World_Query_Running);
}

void SubLocation_Space_class::Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                                           uint32_t flags_) {
    // During a world query the bound was worked out once by World_Space_class::Query_Volume and is
    // the same for each cell, so it is taken from there. A direct query on the cell has to make
    // its own.
    const Sphere3D bound = World_Query_Running ? World_Query_Bound : Box_Bounding_Sphere(box);
    Query_List(List_Of_Type(type), bound, &box, type, result, flags_, World_Query_Running);
}

void SubLocation_Space_class::Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result,
                                                    uint32_t) {
    if (geometry)
        Collect_Tree_Leaves_In_Sphere(geometry->plane_tree, sphere, result);
}

void SubLocation_Space_class::Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t) {
    if (geometry)
        Collect_Tree_Leaves_In_Box(geometry->plane_tree, box, result);
}

void SubLocation_Space_class::Collect_Polygons(const Box3D& box, Polygon_Array& result,
                                               uint32_t flags_) {
    if (geometry && geometry->tree)
        Collect_Tree_Polygons(geometry->tree->root, box, result, flags_, world ? world->id : 0,
                              true);
}

WorldPolygon* SubLocation_Space_class::Find_First_Hit(const Vector3D& from, const Vector3D& to,
                                                      float& fraction, uint32_t flags_) {
    return Tree_First_Hit(this, geometry ? geometry->tree : nullptr, from, to, fraction, flags_,
                          world ? static_cast<Space_class*>(world) : this);
}

// The portal of a cell polygon: the cell geometry's portal whose polygon index is the
// polygon's tag (or whose polygon is the polygon), unless closed outside a network game.
static WorldPortal* Cell_Portal(const Cell_Geometry* g, const WorldPolygon* polygon) {
    if (!g || !polygon || !(polygon->flags & WPOLY_PORTAL))
        return nullptr;
    for (int i = 0; i < g->portal_count; ++i) {
        WorldPortal& p = g->portals[i];
        // The index is compared only while the portal has no polygon pointer; once it has one, the
        // pointer alone decides, and a copy that merely carries the same tag does not match.
        if (p.polygon == polygon || (!p.polygon && p.polygon_index == polygon->tag)) {
            if ((p.flags & PORTAL_NETWORK_ONLY) && !Space_Network_Game_Running)
                return nullptr;
            return &p;
        }
    }
    return nullptr;
}

WorldPortal* SubLocation_Space_class::Get_Portal_Transform(const WorldPolygon* polygon) {
    return Cell_Portal(geometry, polygon);
}

WorldPolygon* SubLocation_Space_class::Get_Polygon(uint32_t polygon_id, uint32_t) {
    if (!geometry)
        return nullptr;
    // The search goes by tag, not by array position, and skips null slots; if two polygons had the
    // same tag, the first would be returned.
    for (int i = 0; i < geometry->polygon_count; ++i)
        if (geometry->polygons[i] && geometry->polygons[i]->tag == polygon_id)
            return geometry->polygons[i];
    return nullptr;
}

// ---- World_Space_class ----

World_Space_class::World_Space_class(const char* name_, Geometry_Storage_class* storage_)
    : Space_class(0), name(name_), storage(storage_) {
    // Without storage there is no cell table, so Loaded_Cell finds nothing and each entity
    // inserted goes to the outside space.
    cell_table = storage ? storage->Cell_Table() : nullptr;
    outside = new SubLocation_Space_class(-1, this);
}

World_Space_class::~World_Space_class() {
    // Cells go before the outside space, because a cell's destructor hands its remaining entities
    // over to it. Deleting the outside space first would leave them with a dangling pointer to
    // insert through.
    if (storage && cell_table)
        for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i)
            if (Geometry_Storage_class::Is_Loaded_Cell(cell_table[i]))
                storage->Release_Cell(i);
    delete outside;
    outside = nullptr;
}

// One bit per square, eight to a byte: index 13 is bit 5 of byte 1, mask 0x20. Indices off the
// grid are ignored.
void World_Space_class::Set_Cell_Bit(int index, bool on) {
    if (index < 0 || index >= GRID_SIZE * GRID_SIZE)
        return;
    if (on)
        loaded_cells[index >> 3] |= uint8_t(1u << (index & 7));
    else
        loaded_cells[index >> 3] &= uint8_t(~(1u << (index & 7)));
}

// Only looks in the table and asks the storage for nothing, so inserting or querying entities does
// not bring cells in. An entry must pass Is_Loaded_Cell before it is used as a cell pointer.
SubLocation_Space_class* World_Space_class::Loaded_Cell(int index) const {
    if (!cell_table || index < 0 || index >= GRID_SIZE * GRID_SIZE)
        return nullptr;
    SubLocation_Space_class* entry = cell_table[index];
    return Geometry_Storage_class::Is_Loaded_Cell(entry) ? entry : nullptr;
}

// Calls fn for each loaded cell in the range, row by row. The result is true only when the whole
// shape is on the grid and each square has a loaded cell; with three of four squares loaded, fn
// runs three times and the result is false. Callers take false as the sign to use the outside
// space too.
template <class F> bool World_Space_class::For_Covered_Cells(const Grid_Range& range, F fn) {
    bool complete = range.complete;
    if (range.Empty())
        return false;
    for (int row = range.row0; row <= range.row1; ++row)
        for (int column = range.column0; column <= range.column1; ++column) {
            const int index = row * GRID_SIZE + column;
            SubLocation_Space_class* cell = Loaded_Cell(index);
            if (cell)
                fn(index, cell);
            else
                complete = false;
        }
    return complete;
}

int World_Space_class::Get_Kind() const {
    return SPACE_KIND_WORLD;
}

void World_Space_class::Insert_Entity(Space_Entity_class* entity, View_Transform* view,
                                      Space_class* view_space) {
    Sphere3D s = entity->Sphere();
    // A view moves only the centre; the radius stays that of the entity.
    if (view)
        s.center = view->position;
    const bool complete =
        For_Covered_Cells(Grid_Range_Of_Sphere(s), [&](int, SubLocation_Space_class* cell) {
            // The cells are given this world as the view space, whatever the caller passed, and
            // Remove_Entity later finds the links by it.
            cell->Insert_Entity(entity, view, this);
        });
    if (!complete && !(entity->flags & SENT_IN_OUTSIDE))
        outside->Insert_Entity(entity, view, this);
    if (entity->flags & SENT_IN_LEAVES)
        Register_In_Leaves(entity, view);
    // A caller that passes a view space is placing an image of the entity, not the entity itself.
    // Such an insertion does not propagate again, which keeps portals that lead back here from
    // recursing without end.
    if (!(entity->flags & SENT_NO_PROPAGATE) && !view_space)
        Propagate_Through_Portals(entity, view);
}

void World_Space_class::Remove_Entity(Space_Entity_class* entity) {
    Space_Link* link = entity->Links();
    while (link) {
        // Read before the link may be freed. Links made for other view spaces are passed over and
        // stay.
        Space_Link* next = link->entity_next;
        if (link->view_space == this)
            link->space->Free_Link(link);
        link = next;
    }
    if (entity->flags & SENT_IN_LEAVES)
        entity->Free_Leaf_Links_Of(this);
}

void World_Space_class::Register_In_Leaves(Space_Entity_class* entity, View_Transform* view) {
    Sphere3D s = entity->Sphere();
    if (view)
        s.center = view->position;
    Register_Sphere_In_Leaves(this, entity, s, [](Plane_Tree_Leaf* leaf) { return &leaf->list; });
}

void World_Space_class::Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                                     uint32_t flags_) {
    // Remembers whether a query was already running, so that End_World_Query can tell the
    // outermost one from a nested one. The running flag must be set before the cells are asked,
    // because they pass it on to Query_List.
    const bool outer = !World_Query_Running;
    World_Query_Running = true;
    const bool complete =
        For_Covered_Cells(Grid_Range_Of_Sphere(sphere), [&](int, SubLocation_Space_class* cell) {
            cell->Query_Sphere(sphere, type & 0xFFFF, result, flags_);
        });
    if (!complete)
        outside->Query_Sphere(sphere, type & 0xFFFF, result, flags_);
    End_World_Query(outer);
}

void World_Space_class::Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                                     uint32_t flags_) {
    const bool outer = !World_Query_Running;
    // A nested volume query would overwrite the bound that the enclosing one's remaining cells
    // still read, so the old value is kept and put back at the end.
    const Sphere3D saved = World_Query_Bound;
    World_Query_Bound = Box_Bounding_Sphere(box);
    World_Query_Running = true;
    const bool complete =
        For_Covered_Cells(Grid_Range_Of_Box(box), [&](int, SubLocation_Space_class* cell) {
            cell->Query_Volume(box, type & 0xFFFF, result, flags_);
        });
    if (!complete)
        outside->Query_Volume(box, type & 0xFFFF, result, flags_);
    World_Query_Bound = saved;
    End_World_Query(outer);
}

void World_Space_class::Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result,
                                              uint32_t flags_) {
    // The completeness result is dropped on purpose: leaves come from cell geometry, so a square
    // without a loaded cell simply adds none.
    For_Covered_Cells(Grid_Range_Of_Sphere(sphere), [&](int, SubLocation_Space_class* cell) {
        cell->Collect_Leaves_Sphere(sphere, result, flags_);
    });
}

void World_Space_class::Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t flags_) {
    For_Covered_Cells(Grid_Range_Of_Box(box), [&](int, SubLocation_Space_class* cell) {
        cell->Collect_Leaves_Box(box, result, flags_);
    });
}

void World_Space_class::Prepare_Geometry(const Box3D* box, int mode) {
    // Mode 0 asks for nothing; mode 2 differs from the other modes only in the last argument of
    // Request_Cell. A null box requests the whole grid, GRID_SIZE * GRID_SIZE squares.
    if (Space_Network_Game_Running || mode == 0 || !storage)
        return;
    Grid_Range r;
    if (box)
        r = Grid_Range_Of_Box(*box);
    else
        r.column0 = r.row0 = 0, r.column1 = r.row1 = GRID_SIZE - 1;
    if (r.Empty())
        return;
    for (int row = r.row0; row <= r.row1; ++row)
        for (int column = r.column0; column <= r.column1; ++column)
            storage->Request_Cell(row * GRID_SIZE + column, mode == 2);
}

void World_Space_class::Collect_Polygons(const Box3D& box, Polygon_Array& result, uint32_t flags_) {
    Collection_State& c = Collection();
    Begin_Collection(this, box);
    // Marks where this call's portal polygons begin, so that Collect_Through_Portals can leave
    // alone those listed before it. It has to be read before the cells add theirs.
    const int mark = c.portal_polygons.Count();
    Grid_Range r = Grid_Range_Of_Box(box);
    if (storage && !r.Empty())
        for (int row = r.row0; row <= r.row1; ++row)
            for (int column = r.column0; column <= r.column1; ++column)
                if (SubLocation_Space_class* cell = storage->Get_Cell(row * GRID_SIZE + column, 7))
                    cell->Collect_Polygons(box, result, flags_);
    // Cleared only after the last cell, since polygons listed by several cells must be recognised
    // across the whole loop, and before the portals are followed.
    if (!(flags_ & 0x8))
        Clear_Shared_Polygon_Ids();
    Collect_Through_Portals(this, mark, result, flags_);
    End_Collection();
}

WorldPolygon* World_Space_class::Find_First_Hit(const Vector3D& from, const Vector3D& to,
                                                float& fraction, uint32_t flags_) {
    // A hit lies between 0 and 1, so 2 stands for no hit. It is set before the storage test, so
    // that the caller gets a defined value on each return.
    fraction = 2.0f;
    if (!storage)
        return nullptr;
    const Vector3D d = to - from;
    WorldPolygon* hit = nullptr;
    // Each cell is given only the piece of the segment inside its square, so the first square
    // along the walk with a hit has the nearest one, and returning true stops there.
    Walk_Grid_Segment(from, to, [&](int index, float t0, float t1) {
        SubLocation_Space_class* cell = storage->Get_Cell(index, 7);
        if (!cell || !cell->geometry)
            return false;
        float t = 2.0f;
        hit = cell->Find_First_Hit(from + d * t0, from + d * t1, t, flags_);
        if (!hit)
            return false;
        // The cell's fraction is relative to its piece and is mapped back to the whole segment: a
        // piece from 0.25 to 0.5 hit at 0.4 gives 0.25 + 0.25 * 0.4 = 0.35.
        fraction = t0 + (t1 - t0) * t;
        return true;
    });
    return hit;
}

// Needs no cell lookup, but the owner is cast unchecked: the polygon must come from a cell, since
// polygons of location geometry have another kind of block as owner.
WorldPortal* World_Space_class::Get_Portal_Transform(const WorldPolygon* polygon) {
    if (!polygon || !(polygon->flags & WPOLY_PORTAL))
        return nullptr;
    // A cell polygon's owner is its cell geometry block.
    return Cell_Portal(static_cast<const Cell_Geometry*>(polygon->owner), polygon);
}

WorldPolygon* World_Space_class::Get_Polygon(uint32_t polygon_id, uint32_t flags_) {
    SubLocation_Space_class* cell = storage ? storage->Get_Cell(int(polygon_id >> 16), 7) : nullptr;
    return cell ? cell->Get_Polygon(polygon_id, flags_) : nullptr;
}

bool World_Space_class::Predicate() {
    return false;
}
bool World_Space_class::Predicate_With(int) {
    return true;
}
float World_Space_class::Get_Ambient_Light(bool day) {
    return day ? ambient_day : ambient_night;
}

// Takes over from the outside space the entities that reach into a newly loaded cell. The cell's
// geometry must already be in place, because its leaves get their owner here and entities are then
// registered in them.
void World_Space_class::Cell_Loaded(SubLocation_Space_class* cell) {
    if (!cell || cell->Is_Outside())
        return;
    if (cell->geometry && cell->geometry->plane_tree)
        for (Plane_Tree_Leaf& leaf : cell->geometry->plane_tree->leaves)
            leaf.list.owner = this;
    // The low byte is the column and the rest the row, so square 0x0203 is column 3, row 2; this
    // matches row * GRID_SIZE + column only for a GRID_SIZE of 256. The box is practically
    // unbounded in z, as a square covers all heights.
    const int square = cell->Square();
    Box3D box;
    box.min = Vector3D(GRID_ORIGIN + GRID_SQUARE * float(square & 255),
                       GRID_ORIGIN + GRID_SQUARE * float(square >> 8), -1e10f);
    box.max = Vector3D(box.min.x + GRID_SQUARE, box.min.y + GRID_SQUARE, 1e10f);
    outside->For_Each_Link([&](Space_Link* link) {
        Space_Entity_class* e = link->entity;
        const Sphere3D s = Link_Sphere(link);
        if (!box.Overlaps_Sphere(s))
            return;
        cell->Insert_Entity(e, link->view, this);
        // The event is sent only when this is the first loaded cell to hold the entity, the
        // counterpart of the one a cell's destructor sends for its orphans.
        if (!Held_By_Other_Cell(e, cell))
            e->On_Space_Event(SPACE_EVENT_TAKEN_BY_CELL);
        if (e->flags & SENT_IN_LEAVES) {
            // Registration covers the whole sphere again, not just the new cell, so the old leaf
            // links must go first or the entity would be in its earlier leaves twice.
            e->Free_Leaf_Links_Of(this);
            Register_In_Leaves(e, link->view);
        }
        const Grid_Range r = Grid_Range_Of_Sphere(s);
        // From here on the question is whether the outside link can go. An entity that reaches off
        // the grid keeps it, and each return leaves only this callback, so the next link is still
        // visited.
        if (!r.complete || r.Empty())
            return;
        const int columns = r.column1 - r.column0 + 1, rows = r.row1 - r.row0 + 1;
        // A very wide entity keeps its outside link without a test of its squares, which bounds
        // the work per link: 2 columns and 3 rows count as 5 against the limit.
        if (columns + rows > OUTSIDE_SPAN_LIMIT)
            return;
        bool all = true;
        for (int row = r.row0; row <= r.row1 && all; ++row)
            for (int column = r.column0; column <= r.column1 && all; ++column)
                all = Cell_Bit(row * GRID_SIZE + column);
        // The link goes only when the covered squares all have their bit set, or when there is
        // just one. This must stay the last step, since the link is read above.
        if ((columns == 1 && rows == 1) || all)
            outside->Free_Link(link);
    });
}
