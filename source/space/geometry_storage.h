// What the spatial database needs of the loaded world: the storage of locations, cells and
// their geometry records (Geometry_Storage_class, filled by the world loader), the geometry
// records themselves as far as the spaces read them, the plane trees of leaves, and the
// placement factory hook.
//
// The world loader owns every record here; the spaces only hold pointers and, for location
// geometry, one reference each. Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"
#include "core/string_class.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

class Space_class;
class Space_Entity_class;
class SubLocation_Space_class;
class Area_Space_class;
struct AATree;
struct WorldPolygon;
struct WorldPortal;
struct WorldFeature;
struct Leaf_Link;

// Flags of the storage look-ups.
constexpr uint32_t STORAGE_URGENT = 0x1;     // a load request is urgent
constexpr uint32_t STORAGE_STAMP_USED = 0x2; // stamps the location as used
constexpr uint32_t STORAGE_LOAD = 0x4;       // loads a location that is not loaded
constexpr uint32_t STORAGE_NETWORK_OK = 0x8; // a network game may hand out a cell not loaded

// The id of a location that stands for none.
constexpr uint32_t LOCATION_NONE = 0xFFFFFFFFu;

// A list of Leaf_Link records of one leaf, and the space that owns the list.
struct Leaf_List {
    Leaf_Link* head = nullptr;
    Space_class* owner = nullptr;
};

// A leaf of a plane tree: a convex region bounded by planes with outward normals. Its planes
// come from the memory resource of the leaf array that holds it (a geometry record's block).
struct Plane_Tree_Leaf {
    using allocator_type = std::pmr::polymorphic_allocator<Plane3D>;

    Leaf_List list;
    std::pmr::vector<Plane3D> planes;
    Box3D bounds;   // encloses the region; the leaf collections test against it
    int number = 0; // counted from 1 within its tree

    Plane_Tree_Leaf() = default;
    explicit Plane_Tree_Leaf(const allocator_type& a) : planes(a) {}
    Plane_Tree_Leaf(const Plane_Tree_Leaf&) = default;
    Plane_Tree_Leaf(Plane_Tree_Leaf&&) = default;
    Plane_Tree_Leaf(const Plane_Tree_Leaf& o, const allocator_type& a)
        : list(o.list), planes(o.planes, a), bounds(o.bounds), number(o.number) {}
    Plane_Tree_Leaf(Plane_Tree_Leaf&& o, const allocator_type& a)
        : list(o.list), planes(std::move(o.planes), a), bounds(o.bounds), number(o.number) {}
    Plane_Tree_Leaf& operator=(const Plane_Tree_Leaf&) = default;
    Plane_Tree_Leaf& operator=(Plane_Tree_Leaf&&) = default;
};

// A node of a plane tree's node form (what the segment casts walk): an internal node splits
// by its plane (children for plane value <= 0 and > 0, indices into the nodes, -1 none); a
// leaf node names its leaf.
struct Plane_Tree_Node {
    Plane3D plane;
    int32_t negative = -1, positive = -1;
    int32_t leaf = -1; // >= 0: a leaf node, the index in Plane_Tree::leaves
};

// The plane tree of a cell or location geometry: its leaves. A sphere or box reaches a leaf
// when it overlaps the leaf's bounds.
struct Plane_Tree {
    std::pmr::vector<Plane_Tree_Leaf> leaves;
    // The node form, root first; empty when the tree is only its leaves (segment casts then
    // visit the leaves in the order the segment enters their regions).
    std::vector<Plane_Tree_Node> nodes;
};

using Leaf_Array = DArray<Plane_Tree_Leaf*>;

// Appends the leaves of the tree that the shape touches (null tree: none).
void Collect_Tree_Leaves_In_Sphere(Plane_Tree* tree, const Sphere3D& sphere, Leaf_Array& leaves);
void Collect_Tree_Leaves_In_Box(Plane_Tree* tree, const Box3D& box, Leaf_Array& leaves);

// The geometry of one cell, built and owned by the world loader (the cell deletes it on unload
// through Geometry_Storage_class::Delete_Cell_Geometry).
struct Cell_Geometry {
    WorldPolygon** polygons = nullptr; // polygon_count records, each with its id (its tag)
    int polygon_count = 0;
    AATree* tree = nullptr;           // the polygon tree, or null
    Plane_Tree* plane_tree = nullptr; // or null; its leaf lists belong to the world
    WorldPortal* portals = nullptr;   // of its portal polygons (polygon index = the tag)
    int portal_count = 0;
};

// The geometry of a location (areas share it by reference).
struct Location_Geometry {
    WorldPolygon** polygons = nullptr; // by index
    int polygon_count = 0;
    AATree* tree = nullptr;
    Plane_Tree* plane_tree = nullptr;
    int leaf_count = 0;
    WorldPortal* portals = nullptr;
    int portal_count = 0;
    WorldFeature* placements = nullptr;
    int placement_count = 0;
    // The stored dynamic lightmaps of its placed models for the dynamic light manager: from
    // the first placement's block to the end (null and 0 without them). The loader's bytes.
    const uint8_t* stored_lights = nullptr;
    size_t stored_lights_size = 0;
    float ambient_day = 200.0f;
    float ambient_night = 32.0f;
    int32_t reference_count = 0;
};

// An entry of the world's model list: a feature's template number (from 1) picks one.
struct World_Model_Entry {
    String_class file_name;
};

// The loaded world as the spaces see it. The world issue fills it; tests use a double.
class Geometry_Storage_class {
  public:
    virtual ~Geometry_Storage_class();

    // The space of a location or null: 0 is the world; LOCATION_NONE and ids at or beyond the
    // location count give null; so does an absent location or one that fails to load.
    virtual Space_class* Get_Location_Space(uint32_t id, uint32_t flags) = 0;
    // The loaded cell of a square (row * 256 + column) or null.
    virtual SubLocation_Space_class* Get_Cell(int index, uint32_t flags) = 0;
    // Asks for the cell to be loaded and returns it as Get_Cell with STORAGE_STAMP_USED would.
    virtual SubLocation_Space_class* Request_Cell(int index, bool urgent) = 0;
    // Drops the cell, which unloads it.
    virtual void Release_Cell(int index) = 0;
    virtual Location_Geometry* Get_Location_Geometry(int index, uint32_t flags) = 0;
    // Creates the lights of a location geometry in an area.
    virtual void Place_Location_Lights(Location_Geometry* geometry, Area_Space_class* area) = 0;
    // Frees the geometry of an unloaded cell. [nothing]
    virtual void Delete_Cell_Geometry(Cell_Geometry* geometry);
    // The area leaves the map of logic locations (after the AI world bound to it let it go).
    // [nothing]
    virtual void Forget_Area(Area_Space_class* area);

    // 65,536 entries by square: null no cell, Cell_Not_Loaded() a cell that exists but is not
    // loaded, else the loaded cell.
    SubLocation_Space_class** Cell_Table() { return cell_table.data(); }
    // The texture table is World_Textures (world_polygon.h).
    std::vector<World_Model_Entry> model_list;
    // Whether the placement factory runs for the placement records of areas.
    bool placements_enabled = true;

    // The marker of a cell that exists but is not loaded.
    static SubLocation_Space_class* Cell_Not_Loaded() {
        return reinterpret_cast<SubLocation_Space_class*>(uintptr_t(1));
    }
    static bool Is_Loaded_Cell(SubLocation_Space_class* entry) {
        return entry && (uintptr_t(entry) & 1) == 0;
    }

  protected:
    Geometry_Storage_class();

  private:
    std::vector<SubLocation_Space_class*> cell_table;
};

// The storage the spaces ask (null: every location is absent). Set by the world loader.
Geometry_Storage_class* Geometry_Storage();
void Set_Geometry_Storage(Geometry_Storage_class* storage);

// The placement factory: makes the entity of a feature in an area. Set by the entities
// subsystem; null makes placement a no-op. Returns the entity or null.
using Create_Placed_Entity_Hook = Space_Entity_class* (*)(const WorldFeature& feature,
                                                          Area_Space_class* area);
extern Create_Placed_Entity_Hook CreatePlacedEntity;

// Applies the stored light records at [at, end) to the entity newly placed from placement
// `index` of the area's geometry (the dynamic light manager; set by the lighting subsystem,
// null: nothing). Returns where the next placement's records begin (at itself when these are
// another placement's), or null when the records do not fit: the rest of the location's records
// is then not read.
using Apply_Stored_Lights_Hook = const uint8_t* (*)(const uint8_t* at, const uint8_t* end,
                                                    Space_Entity_class* entity, int index,
                                                    Area_Space_class* area);
extern Apply_Stored_Lights_Hook Apply_Stored_Lights;
