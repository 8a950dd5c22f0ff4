// Volume queries: everything that a box, or an oriented box, touches in the world. The world
// polygons of the space a query starts in and of every location reached through open portals,
// and the placed model entities whose models meet it (optionally part by part). The result is a
// chain of HitList records, one per space visited, that the caller examines (sweeps, segment
// casts, contact tests, wall slicing) and then gives back with HitList::Release.
//
// Ownership: a chain lives from the query that makes it to its HitList::Release; every caller
// releases what it received. A list refers to polygons of the world geometry (never freed by
// it) and owns its polygon array, the pooled polygon copies in it (WPOLY_POOLED: copies made by
// the polygon collection and the clipped polygons of portal truncation, one distinct copy each)
// and, on the first list, the body records.
//
// Module-wide state (the depth of the recursion through portals, the current transform, the
// starting shapes, the running flags and ignored entity, work arrays, marks on spaces and
// entities): main thread only, re-entrant only through the query's own recursion; no segment
// cast runs while a query is in progress. Between queries every work array is empty, the depth
// is 0 and no transform is current.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"

#include <cstdint>

class Space_class;
class Space_Entity_class;
class CModel;
struct WorldPolygon;
struct CastResult;

// Query flags.
constexpr uint32_t VQ_POLYGONS = 0x1;          // world polygons (else only portals are sought)
constexpr uint32_t VQ_ENTITIES = 0x2;          // entities (either bit)
constexpr uint32_t VQ_ENTITIES_ALT = 0x4;      // entities too (either bit collects them)
constexpr uint32_t VQ_STATE_FILTER = 0x20;     // state filter; nodes with element flag 0x100 out
constexpr uint32_t VQ_STATE_FILTER_ALT = 0x40; // state filter
constexpr uint32_t VQ_NO_HUMANS = 0x8000;      // human bodies (class bit 0x8) left out
constexpr uint32_t VQ_NODES_MARKED = 0x100000; // node by node, the nodes met marked (0x200)
constexpr uint32_t VQ_NODES = 0x800000;        // node by node, without marks
constexpr uint32_t VQ_CLIP_TO_PORTALS = 0x1000000; // clip polygons behind a portal to its plane

// The flags the body mover's slices and height queries use.
constexpr uint32_t VQ_MOVER_FLAGS = 0x1000003;

// The node mark that queries with VQ_NODES_MARKED set on the node flag words of the nodes met.
constexpr uint32_t NODE_CONTACT_MARK = 0x200;

// One entity found by a query, in the query's starting frame.
struct BodyRecord {
    Vector3D position;                    // the entity's position in the starting frame
    Matrix3D rotation;                    // its orientation in the starting frame
    Space_Entity_class* entity = nullptr; // a model entity (class bit 0x2, type 32)
    BodyRecord* next = nullptr;
};

// One space visited by a query.
struct HitList {
    Space_class* space = nullptr;
    HitList* next = nullptr;
    // polygon_count entries, the portal polygons first; null when the count is 0.
    WorldPolygon** polygons = nullptr;
    // The chain of the whole query's bodies; only on the first list.
    BodyRecord* bodies = nullptr;
    int32_t polygon_count = 0;
    int32_t portal_count = 0;
    Box3D box; // the query's box in this space's frame
    // From the query's starting frame into this space: p' = rotation p + translation.
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D translation;
    uint8_t found = 0;         // first list: the query found a polygon or a body
    uint8_t has_transform = 0; // reached through a portal
    uint8_t node_marks = 0;    // first list: the query marked model nodes

    // Gives back the list and every list after it, their polygon arrays, pooled copies and
    // body records. Null is ignored.
    static void Release(HitList* list);
};

namespace WorldCollision {

// The chain of what the box and/or the oriented box (at least one given, in the space's frame)
// meet in `space` and behind its open portals; never null. With only the oriented box the box
// is its enclosing box. `self` is left out when it is a model entity, and so are the entities
// attached to it (up to three parent steps) and its own parent.
HitList* Query_Volume(Space_class* space, Space_Entity_class* self, const Box3D* box,
                      const OrientedBox3D* oriented, uint32_t flags);

// A new chain of what of `chain` meets the oriented box (in the chain's starting frame).
HitList* Query_Volume_In_List(HitList* chain, const OrientedBox3D& oriented, uint32_t flags);

// (The segment cast restricted to a chain, Cast_Segment_In_List, is declared with the other
// casts in segment_cast.h.)

// Sweeps the oriented box by `displacement` against the chain (null: a chain of the swept
// volume is made with Query_Volume in self's space and released again). Writes the fraction of
// first contact (2.0 for none) and returns 0 nothing met, 1 a polygon, 2 a body.
int Sweep_Box(HitList* chain, uint32_t flags, Space_Entity_class* self,
              const OrientedBox3D& oriented, const Vector3D* displacement, float* fraction,
              int unused = 0);

// A chain of one list in `space` (box `box`) that holds the given polygons and no bodies, for
// ground made by the caller in place of a query. The polygons are not owned: they must outlive
// the chain and must not be pooled copies.
HitList* List_Of_Polygons(Space_class* space, WorldPolygon* const* polygons, int count,
                          const Box3D& box);

// The number of nested queries now running (0 outside a query).
int Query_Depth();

} // namespace WorldCollision

// The oriented box of the body's model bounds, placed by the record's position and rotation.
void Body_To_Box(const BodyRecord& body, OrientedBox3D& out);
// The oriented box of a node's element in the model's frame (null node: out unchanged, false).
bool Element_To_Box(CModel& model, uint16_t node, OrientedBox3D& out);

// Live pooled records, for tests and the developer overlay.
int Live_Hit_Lists();
int Live_Body_Records();
// Set while a list made by a marking query (VQ_NODES_MARKED) is alive.
bool Node_Marks_In_Use();
