// Module-wide traversal state of the spatial database shared by the space kinds (space.cpp,
// world_space.cpp, area_space.cpp). Main thread only.
#pragma once

#include "space/space.h"
#include "space/space_entity.h"

namespace space_detail {

// A small typed pool: records carved from chunks of 1,024, a free list, a live count. Records
// are value-initialised when handed out.
template <class T> class Record_Pool {
  public:
    ~Record_Pool() {
        for (void* chunk : chunks)
            Memory_Delete(chunk);
        chunks.Destroy();
    }
    T* Take() {
        T* record;
        if (free_head) {
            record = free_head->record;
            free_head = free_head->next;
        } else {
            if (carved == PER_CHUNK || chunks.Count() == 0) {
                chunks.Append(Memory_New(sizeof(Slot) * PER_CHUNK));
                carved = 0;
            }
            record = &static_cast<Slot*>(chunks[chunks.Count() - 1])[carved++].value;
        }
        ++live;
        return new (record) T();
    }
    void Give(T* record) {
        if (!record)
            return;
        record->~T();
        Slot* slot = reinterpret_cast<Slot*>(record);
        slot->link.record = record;
        slot->link.next = free_head;
        free_head = &slot->link;
        --live;
    }
    int Live() const { return live; }

  private:
    static constexpr int PER_CHUNK = 1024;
    struct Free_Node {
        Free_Node* next;
        T* record;
    };
    union Slot {
        Slot() {}
        T value;
        Free_Node link;
    };

    DArray<void*> chunks{16u};
    int carved = 0;
    Free_Node* free_head = nullptr;
    int live = 0;
};

// The shared portal result stack (entities of type 16 found by the portal searches).
Entity_Array& Portal_Results();
// The de-duplication of the world's queries: while it runs, cell queries skip entities with
// SENT_COLLECTED and record the others here.
extern bool World_Query_Running;
Entity_Array& World_Query_Seen();
// The bounding sphere of the box of the running world volume query (read by the cells).
extern Sphere3D World_Query_Bound;
// The shared leaf array of the leaf registrations.
Leaf_Array& Shared_Leaves();

// Frees the link, then disposes of an entity left without links that the spaces own
// (SENT_OWNED_BY_SPACES): dismissed with SENT_DISMISS, deleted otherwise. Returns true when
// the entity was disposed of.
bool Dispose_If_Orphaned(Space_Entity_class* entity);

// True unless a plane of the leaf rejects the sphere (n . c - d > r).
bool Leaf_Accepts_Sphere(const Plane_Tree_Leaf& leaf, const Sphere3D& sphere);

// Leaf registration of the world and the areas: collects the space's leaves for the sphere
// (Collect_Leaves_Sphere, into the shared leaf array) and links the entity into
// list_for(leaf) of every leaf that accepts the sphere; list_for may return null to skip one.
template <class F>
void Register_Sphere_In_Leaves(Space_class* space, Space_Entity_class* entity,
                               const Sphere3D& sphere, F list_for) {
    Leaf_Array& leaves = Shared_Leaves();
    const int mark = leaves.Count();
    space->Collect_Leaves_Sphere(sphere, leaves, 0);
    for (int i = mark; i < leaves.Count(); ++i)
        if (Leaf_List* list = list_for(leaves[i]))
            if (Leaf_Accepts_Sphere(*leaves[i], sphere))
                entity->Create_Leaf_Link(list);
    while (leaves.Count() > mark)
        leaves.Remove_At(leaves.Count() - 1);
}

// Ends a world query: the outermost one clears the de-duplication marks.
void End_World_Query(bool outer);

// The polygon collection shared by the world, its cells and the areas.
struct Collection_State {
    int depth = 0;
    Box3D start;
    View_Transform inverse; // from the space being collected into the starting space
    Polygon_Array portal_polygons{16u};
    Polygon_Array recorded{64u};
    DArray<const uintptr_t*> leaves{16u};
    DArray<Space_class*> visited{8u};
};
Collection_State& Collection();
// Gathers the polygons of one tree for Collect_Polygons (the cell's and the area's rule);
// copies through the current view transform are tagged with `tag`. dedupe_shared: polygons
// with WPOLY_SHARED_BY_TAG are taken once per query by their tag.
void Collect_Tree_Polygons(uintptr_t root, const Box3D& box, Polygon_Array& result, uint32_t flags,
                           uint32_t tag, bool dedupe_shared);
// Empties the id set of the shared polygons (WPOLY_SHARED_BY_TAG) taken by this query.
void Clear_Shared_Polygon_Ids();
// Follows the portal polygons pushed since `mark` (Collect_Polygons' last step).
void Collect_Through_Portals(Space_class* space, int mark, Polygon_Array& result, uint32_t flags);
// Enters and leaves one Collect_Polygons call (depth, starting box, mark, inverse).
void Begin_Collection(Space_class* space, const Box3D& box);
void End_Collection();

// The cell's Find_First_Hit rule on one tree: `hit_space` is recorded as the space of a hit.
WorldPolygon* Tree_First_Hit(Space_class* space, AATree* tree, const Vector3D& from,
                             const Vector3D& to, float& fraction, uint32_t flags,
                             Space_class* hit_space);

// The portal of a portal entity, or null.
WorldPortal* Portal_Of(Space_Entity_class* entity);
// The space that a portal entity found by a propagation or a portal-following query leads into
// (its portal in `portal`): the portal leads somewhere and has its polygon, its target
// (Portal_Target with the storage flags) lacks skip_flag, and the polygon meets the sphere.
// Null otherwise.
Space_class* Portal_Entity_Target(Space_Entity_class* portal_entity, uint32_t storage_flags,
                                  uint32_t skip_flag, const Sphere3D& sphere, WorldPortal*& portal);

} // namespace space_detail
