// Spaces: the cells of the spatial database. Every placed entity (space_entity.h) is registered
// in the space that owns it and, through portals, in the neighbouring spaces that can see it;
// spaces answer sphere and volume queries over what is registered in them, follow portals for
// queries and moves, and keep the registry of entities parked while their location is not
// loaded.
//
// A space owns none of its entities beyond what its destructor does with them (entities with
// SENT_OWNED_BY_SPACES die with the last space that holds them); it holds links.
//
// Transforms carry a point p to R p + t (Matrix3D rows dotted with p); along a chain of portals
// they compose as (R2 R1, R2 t1 + t2).
//
// All traversal state (marks on spaces and entities, the portal result stack, the current view
// transform, depth counters) is module-wide: main thread only, re-entrant only through the
// recursion through portals. A portal-following query must not start another one of the same
// kind from On_Found.
#pragma once

#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"
#include "space/geometry_storage.h"

#include <cstdint>

class Space_class;
class Space_Entity_class;
struct WorldPolygon;
struct WorldPortal;

using Entity_Array = DArray<Space_Entity_class*>;
using Polygon_Array = DArray<WorldPolygon*>;

// Space kinds (Get_Kind).
enum Space_Kind : int {
    SPACE_KIND_BASE = 0,
    SPACE_KIND_AREA = 1,
    SPACE_KIND_WORLD = 2,
    SPACE_KIND_CELL = 3,
    SPACE_KIND_LOCATION = 5,
};

// Space flags.
constexpr uint32_t SPACE_OUTSIDE = 0x1;       // the world's outside space
constexpr uint32_t SPACE_STUB = 0x2;          // stands for a location that is not loaded
constexpr uint32_t SPACE_PROPAGATING = 0x4;   // in the propagation list
constexpr uint32_t SPACE_VOLUME_MARK = 0x10;  // visited by a hit-list volume query
constexpr uint32_t SPACE_COLLECTING = 0x20;   // visited by a polygon collection
constexpr uint32_t SPACE_PORTAL_QUERY = 0x40; // visited by a portal-following query

// Query flags.
constexpr uint32_t QUERY_ON_FOUND = 0x1;          // call On_Found with the view transform
constexpr uint32_t QUERY_NO_VIEWED = 0x2;         // skip entities registered through a portal
constexpr uint32_t QUERY_MARK = 0x4;              // mark reported entities SENT_REPORTED
constexpr uint32_t QUERY_SKIP_UNPROPAGATED = 0x8; // skip entities with SENT_NO_PROPAGATE

// Entity type codes the database uses (the group is the type >> 4).
constexpr uint32_t ENTITY_TYPE_PORTAL = 16;
constexpr uint32_t ENTITY_TYPE_EXECUTABLE = 32;
constexpr uint32_t ENTITY_TYPE_LIGHT = 48;
constexpr uint32_t ENTITY_TYPE_SHADOW = 64;
constexpr uint32_t ENTITY_TYPE_SOUND = 96;

// The polygon mask of Follow_Move's portal search: portal search, crossings left to the caller,
// secondary polygons included.
constexpr uint32_t FOLLOW_MOVE_MASK = 0x2a;

// A rotation and translation: p' = R p + t.
struct Rigid_Transform {
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D position;

    Vector3D Apply(const Vector3D& p) const;
    // This transform followed by `after`: (A R, A t + a).
    Rigid_Transform Then(const Matrix3D& after_rotation, const Vector3D& after_position) const;
};

// The position and rotation of an entity as seen from another space (a link's, or the entity's
// own after a portal crossing). Shared by reference count; returned to its pool at zero.
struct View_Transform {
    int32_t reference_count = 0;
    Vector3D position;
    Matrix3D rotation = Matrix3D::Identity();

    Vector3D Apply(const Vector3D& p) const;
};

// One registration of an entity in a space.
struct Space_Link {
    Space_Link* entity_next = nullptr; // the entity's list (head in the entity)
    Space_Link* entity_prev = nullptr;
    Space_Link* space_next = nullptr; // the holding space's list
    Space_Link* space_prev = nullptr;
    Space_class* space = nullptr;      // holds the link
    Space_class* view_space = nullptr; // through which the entity was registered
    Space_Entity_class* entity = nullptr;
    View_Transform* view = nullptr; // one reference held, or null
    // The list head that holds the link in its space (location spaces keep one per group).
    Space_Link** space_head = nullptr;
};

// One registration of an entity in a leaf of a plane tree.
struct Leaf_Link {
    Leaf_Link* entity_next = nullptr;
    Leaf_Link* entity_prev = nullptr;
    Leaf_Link* list_next = nullptr;
    Leaf_Link* list_prev = nullptr;
    Leaf_List* list = nullptr;
    Space_Entity_class* entity = nullptr;
};

// An entity waiting for its location to load. The bucket chain is doubly linked so that taking
// one record out costs the same however many entities wait in the bucket.
struct Parked_Entity_Record {
    Parked_Entity_Record* next = nullptr; // in the bucket
    Parked_Entity_Record* prev = nullptr; // in the bucket; null: the bucket's head
    Space_Entity_class* entity = nullptr;
    uint32_t location = 0;
};

// The polymorphic root of every space.
class SpaceObject {
  public:
    virtual ~SpaceObject();
};

class Space_class : public SpaceObject {
  public:
    explicit Space_class(uint32_t id);
    // Frees every link (disposing of owned entities left without links, parking the rest that
    // this space owns) and empties the plain list (parks, dismisses or deletes).
    ~Space_class() override;
    Space_class(const Space_class&) = delete;
    Space_class& operator=(const Space_class&) = delete;

    // The interface of every space, in slot order.
    virtual int Get_Kind() const;
    // Unparks into this space every parked entity whose location id is this space's id.
    virtual void Adopt_Parked_Entities();
    virtual void Insert_Entity(Space_Entity_class* entity, View_Transform* view,
                               Space_class* view_space);
    virtual void Propagate_Through_Portals(Space_Entity_class* entity, View_Transform* view);
    virtual void Remove_Entity(Space_Entity_class* entity);
    virtual void Register_In_Leaves(Space_Entity_class* entity, View_Transform* view);
    virtual Space_Link* Create_Link(Space_Entity_class* entity, Space_class* view_space);
    virtual void Free_Link(Space_Link* link);
    virtual void Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                              uint32_t flags);
    virtual void Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                              uint32_t flags);
    virtual void Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result, uint32_t flags);
    virtual void Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t flags);
    virtual void Query_Sphere_Through_Portals(const Sphere3D& sphere, uint32_t type,
                                              Entity_Array& result, uint32_t flags);
    virtual void Query_Volume_Through_Portals(const Box3D& box, uint32_t type, Entity_Array& result,
                                              uint32_t flags);
    // mode 0 look, 1 load, 2 load now; box may be null.
    virtual void Prepare_Geometry(const Box3D* box, int mode);
    virtual void Collect_Polygons(const Box3D& box, Polygon_Array& result, uint32_t flags);
    // The first polygon on the segment, its fraction along it (2.0 for none); flags are the
    // polygon mask of the tree walk.
    virtual WorldPolygon* Find_First_Hit(const Vector3D& from, const Vector3D& to, float& fraction,
                                         uint32_t flags);
    // The space in which the end point of the move lies; with `out`, the transform from this
    // space into that one (identity when no portal was crossed; untouched when a crossed
    // portal's target is absent).
    virtual Space_class* Follow_Move(const Vector3D& from, const Vector3D& to,
                                     Rigid_Transform* out);
    virtual WorldPortal* Get_Portal_Transform(const WorldPolygon* polygon);
    virtual WorldPolygon* Get_Polygon(uint32_t id, uint32_t flags);
    // The two predicates of the interface; their meaning belongs to their callers.
    virtual bool Predicate();
    virtual bool Predicate_With(int argument);
    virtual float Get_Ambient_Light(bool day);

    uint32_t id;
    uint32_t flags = 0;
    Space_Link* links = nullptr; // base link list (location spaces: entities of other groups)
    Space_Entity_class* plain_head = nullptr; // inactive entities owned by this space

  protected:
    // The list head a new link of the entity goes to (location spaces pick the group's).
    virtual Space_Link** Link_Head_For(Space_Entity_class* entity);
    // The walk of Query_Sphere / Query_Volume over one link list. With `box` the entity's
    // sphere must also meet the box (`bound` is its bounding sphere). `dedupe` applies the
    // world query's de-duplication (SENT_COLLECTED).
    void Query_List(Space_Link* head, const Sphere3D& bound, const Box3D* box, uint32_t type,
                    Entity_Array& result, uint32_t flags, bool dedupe);
    // Frees every link of the list through its space and disposes of the entities as the
    // destructors of the spaces do.
    void Empty_Link_List(Space_Link** head);
};

// The bounding sphere of a box: centre the middle, radius half the diagonal.
Sphere3D Box_Bounding_Sphere(const Box3D& box);
// Sphere of an entity as a link sees it: the view transform's position when there is one.
Sphere3D Link_Sphere(const Space_Link* link);

// Pools of the database's small records (1,024 per chunk). Live counts are for tests and
// the developer overlay.
Space_Link* Alloc_Space_Link();
void Release_Space_Link(Space_Link* link);
// A transform with reference count 0.
View_Transform* Alloc_View_Transform();
// Drops one reference; at zero the transform returns to its pool. Null is ignored.
void Release_View_Transform(View_Transform* view);
Leaf_Link* Alloc_Leaf_Link();
void Release_Leaf_Link(Leaf_Link* link);
int Live_Space_Links();
int Live_View_Transforms();
int Live_Leaf_Links();
int Live_Parked_Records();

// The parked-entity registry: 256 buckets by the low eight bits of the location id.
Parked_Entity_Record* Park_Record(Space_Entity_class* entity, uint32_t location);
// Takes the record out of its bucket and returns it to the pool.
void Unpark_Record(Parked_Entity_Record* record);
// Moves the record to the bucket of another location id.
void Refile_Parked_Record(Parked_Entity_Record* record, uint32_t location);

// The transform from the starting space of the running portal-following query into the space
// being queried; null outside such a query.
const View_Transform* Current_View_Transform();
void Set_Current_View_Transform(const View_Transform* view);

// The space of the last hit of Find_First_Hit (the cell's world, or the area); read after the
// cast.
extern Space_class* Find_Hit_Space;
