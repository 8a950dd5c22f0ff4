// The geometry records behind the world file's offsets: one outdoor cell (a 64 x 64-unit square
// of the 256 x 256 grid) and one location geometry (the polygons of an interior). Each is read
// in one pass from exactly its record's bytes by a bounded reader that fails at the first
// field that would pass the end, and every index read is checked against what it indexes.
//
// Common encodings (little-endian):
//   vertex normal   3 x i8 (x, y, z, each / 127 when used); kept as a packed word per vertex
//                   (0: the vertex has none, the polygon's plane normal serves)
//   plane           4 x f32: normal x, y, z, distance (n.p = d on the plane)
//   mapping         u8 F, f32 u offset, f32 v offset, then f32 a, b, c present unless F has
//                   bit 4, 5, 6 (absent 0), f32 e present unless F has bit 7. F & 3: 0 u axis
//                   (0, a, b) v axis (0, c, e); 1 (a, 0, b) (c, 0, e); 2 (a, b, 0) (c, e, 0);
//                   3 no axes
//   polygon         u16 property word, u8 kind, u8 vertex count, u16 texture (0xFFFF -> 0),
//                   u16 plane, u16 mapping (0xFFFF none), count x u16 vertex. In a cell each
//                   polygon starts with a presence byte: bits 0-5 say which of those six fields
//                   follow (absent ones repeat the previous polygon's), bit 6 that a u32
//                   polygon id follows the vertex indices
//   aux polygon     u8 count, u16 plane, count x u16 vertex (cells: a u32 word before it)
//   leaf portal     u8 count, u16 plane, count x u16 vertex, two leaf references (cells: u32
//                   (cell << 16) | (leaf << 1) | 1; locations: i16 leaf number from 1, 0 none)
//   portal record   space/portal.h (Read_WorldPortal)
//   group record    u8 flags, 3 bytes, u32 polygon index
//   leaf            6 x u32 words (kept), u8 n1 + n1 x u16 plane, u16 n2 + n2 x u16 polygon,
//                   u16 n3 + n3 x u16 aux polygon, u16 n4 + n4 x u16 portal reference,
//                   u8 n5 + n5 x u16 record reference (bit 15: group record, else portal
//                   record; low 15 bits the index)
//   plane tree      u16 codes depth first: odd = a node on plane code / 2 whose back subtree
//                   (n.p < d) then front subtree follow; even = a leaf, 0 none, else leaf
//                   code / 2 - 1
//   aa tree         space/aatree.h (Load_AATree), sized by the header's A, B, C
//   placement       space/world_feature.h (Load_WorldFeature)
//   window          u8 window-model index, then a placement (Read_Placement)
//
// Cell record: a 48-byte header {u32 unused; u16 near vertices, far vertices, mappings, planes,
// polygons, aux polygons, portals, tree codes, A, B, C, placements, windows, portal records,
// group records, leaves; u32 list words, text bytes, more list words}, then near vertices
// {u16 x, u16 y, u32 Z, normal when Z & 2}, far vertices {u16 x low, u16 y low, u32 Z, u8 x
// high, u8 y high, normal when Z & 2}, mappings, planes, polygons (delta coded), aux polygons,
// portal records, group records, leaf portals, leaves, plane tree, aa tree, placements (no
// texts; moved by the cell's origin), windows (moved likewise), then the lightmap tail, left to
// the lightmap reader (Lightmap_Tail_Offset). Cell coordinates: x = (x16 + column 65536) /
// 1024 - 8192 (far vertices: 24-bit x), y likewise with the row, z = (Z >> 8, arithmetic) /
// 1024. Polygon ids count from (cell << 16) + 1; an explicit id in the same 65,536 block sets
// the counter to it. A leaf portal reference H < 0x2000 names portal H of this cell, else a
// neighbour's by bits 13-14 (0 column - 1, 1 column + 1, 2 row - 1, 3 row + 1) with the portal
// in the low 13 bits.
//
// Location record: a 42-byte header {u32 unused; u16 vertices, planes, mappings, polygons, aux
// polygons, portals, leaves, tree codes, A, B, C, group records, placements; u32 list words,
// text bytes, more list words}, then the name (u32 length, bytes), vertices {3 x f32, normal},
// planes, mappings, polygons (all fields, id = index), aux polygons (word = index), leaf
// portals, group records, u32 light count and light-source records (world_file.h), leaves
// (portal references are plain portal indices), plane tree, aa tree, placements (with both
// texts, positions as stored), background texture name (string), two u16 lightmap scales,
// then the lightmap tail.
//
// Decisions kept here: a plane or aa tree that does not read fails the whole record (it is a
// malformed record, not a missing tree); the six words of a leaf are kept as they stand, the
// first need not be odd (leaves and nodes are told apart by the tree codes, not by memory
// words); leaf and node links are indices, never addresses in 32-bit words; the portal
// record's nine floats are the rows of its rotation (p' = R p + t, as Read_WorldPortal reads
// them); a window placement names the window-model list from 0; a leaf-portal side of 0 names
// no leaf; a leaf's bounds are the box of the vertices of its polygons, aux polygons and own
// portals; a record's arrays come from one block sized from its header before they are filled,
// and the lists that only the reading tells (vertex lists, leaf lists and plane copies) are
// bounded by the record's bytes; the header's list-word fields are not used (Geometry_Block).
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "space/aatree.h"
#include "space/geometry_storage.h"
#include "space/portal.h"
#include "space/world_feature.h"
#include "space/world_polygon.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

class FileClass;
class CLightSource;
class Space_class;
class Cell_Geometry_Record;

constexpr int CELL_HEADER_BYTES = 48;
constexpr int LOCATION_HEADER_BYTES = 42;
constexpr uint32_t LEAF_RECORD_GROUP_BIT = 0x8000;
// Cell_Geometry_Record::flags: the cell's placed entities were made.
constexpr uint8_t CELL_PLACED_ENTITIES_MADE = 0x1;

// Plane-tree links: a node index (>= 0), PLANE_TREE_NONE, or a leaf (Plane_Tree_Leaf_Link).
constexpr int32_t PLANE_TREE_NONE = -1;
inline int32_t Plane_Tree_Leaf_Link(int leaf) {
    return -2 - leaf;
}
inline bool Plane_Tree_Is_Leaf(int32_t link) {
    return link <= -2;
}
inline int Plane_Tree_Leaf_Index(int32_t link) {
    return -2 - link;
}

// A node of the plane tree as the world file codes it (plane index, back and front links);
// the spatial database walks its own node form, Plane_Tree_Node.
struct Plane_Code_Node {
    int32_t plane = 0;
    int32_t back = PLANE_TREE_NONE;  // the side where n.p < d
    int32_t front = PLANE_TREE_NONE; // the side where n.p > d
};

struct Auxiliary_Polygon {
    uint32_t word = 0; // cells: the word before it in the file; locations: its index
    uint8_t vertex_count = 0;
    const PolygonPlane* plane = nullptr;
    WorldVertex** vertices = nullptr;
    Sphere3D sphere;
};

// A portal between two leaves (of one geometry or, in cells, of two neighbouring cells).
struct Leaf_Portal {
    uint8_t vertex_count = 0;
    const PolygonPlane* plane = nullptr;
    WorldVertex** vertices = nullptr;
    Sphere3D sphere;
    // As stored (see above); a side whose leaf is not known keeps its reference.
    uint32_t reference[2] = {0, 0};
    // The leaf of each side once known (this geometry's, or a loaded neighbour cell's).
    Plane_Tree_Leaf* leaf[2] = {nullptr, nullptr};
};

struct Polygon_Group_Record {
    uint8_t flags = 0;
    uint32_t polygon_index = 0;
};

struct Window_Placement {
    uint8_t model_index = 0;
    Vector3D position;
    uint16_t angles[3] = {0, 0, 0};
    void* instance = nullptr; // the window manager's, none yet
};

// Per-leaf data beside the space's Plane_Tree_Leaf (same index): its kept words, its id, and
// its lists as runs of the geometry's list words.
struct Geometry_Leaf {
    uint32_t words[6] = {};
    uint32_t id = 0;
    uint32_t first = 0;      // into Geometry_Block::list_words
    uint16_t counts[5] = {}; // planes, polygons, aux polygons, portal refs, record refs
    const uint16_t* List(const std::pmr::vector<uint16_t>& words_, int which) const;
};

// The size a piece of Geometry_Arena takes: every piece starts on a 16-byte boundary.
constexpr size_t Geometry_Piece_Bytes(size_t bytes) {
    return (bytes + 15) & ~size_t(15);
}

// The one block of a geometry record: a bump resource over a single heap allocation, made once
// per record before any of its arrays is filled. (The heap, not the engine allocator: that one
// maps a fresh region for every block of 16 KB or more, and a record's block is mostly larger.)
// Pieces are 16-byte aligned and take Geometry_Piece_Bytes each, so a block holds the pieces
// whose sizes add up to its capacity in any order. No piece is given back on its own; the
// block goes whole with the arena. A request that does not fit (or needs a stricter alignment)
// gets an allocation of its own, given back with its piece, and is counted: a short estimate
// costs an allocation, never a fault. Main thread only.
class Geometry_Arena final : public std::pmr::memory_resource {
  public:
    Geometry_Arena() = default;
    ~Geometry_Arena() override;
    Geometry_Arena(const Geometry_Arena&) = delete;
    Geometry_Arena& operator=(const Geometry_Arena&) = delete;

    // Allocates the block (nothing for 0 bytes); the first call only, later ones are ignored.
    void Reserve(size_t bytes);
    size_t Capacity() const { return capacity; }
    size_t Used() const { return used; }
    // Requests served outside the block so far.
    int Spill_Count() const { return spills; }
    // Whether p points into the block.
    bool Holds(const void* p) const {
        const char* c = static_cast<const char*>(p);
        return base && c >= base && c < base + capacity;
    }

  private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    char* base = nullptr;
    size_t capacity = 0, used = 0;
    int spills = 0;
    bool reserved = false;
};

// What both records hold: the arrays carved from one block (arena) sized from the record's
// header before they are filled. The block lives as long as the arrays: a record gives it back
// whole when it is released or read again. Not copyable or movable (the arrays point into it).
struct Geometry_Block {
    Geometry_Arena arena; // first: made before and gone after every array below
    std::pmr::vector<WorldVertex> vertices{&arena};
    std::pmr::vector<uint32_t> normals{&arena}; // packed normal per vertex (0: none)
    std::pmr::vector<PolygonPlane> planes{&arena};
    std::pmr::vector<PolygonTextureMapping> mappings{&arena};
    std::pmr::vector<uint8_t> mapping_flags{&arena};
    std::pmr::vector<WorldPolygon> polygons{&arena};
    std::pmr::vector<WorldPolygon*> polygon_pointers{&arena};
    std::pmr::vector<uint16_t> properties{&arena}; // each polygon's property word as stored
    // The polygons', aux polygons' and portals' vertex lists.
    std::pmr::vector<WorldVertex*> vertex_refs{&arena};
    std::pmr::vector<uint32_t> colours{&arena}; // one per polygon vertex, preset to all ones
    std::pmr::vector<Auxiliary_Polygon> aux{&arena};
    std::pmr::vector<Leaf_Portal> portals{&arena};
    std::pmr::vector<Geometry_Leaf> leaves{&arena};
    std::pmr::vector<uint16_t> list_words{&arena};
    Plane_Tree plane_tree{std::pmr::vector<Plane_Tree_Leaf>(&arena), {}};
    std::pmr::vector<Plane_Code_Node> nodes{&arena};
    int32_t root = PLANE_TREE_NONE;
    AATree aatree;           // its buffer is the tree's own allocation
    size_t aatree_words = 0; // the tree buffer's size from the header
    std::pmr::vector<WorldFeature> placements{&arena};
    std::pmr::vector<char> texts{&arena};
    std::pmr::vector<Window_Placement> windows{&arena};
    // Cells: the portal records and group records, and their handles in the shared set
    // (-1 when not shared). Locations: the group records only.
    std::pmr::vector<WorldPortal> portal_records{&arena};
    std::pmr::vector<Polygon_Group_Record> groups{&arena};
    std::pmr::vector<int> portal_handles{&arena}, group_handles{&arena};
    uint32_t lightmap_tail_offset = 0;

    Geometry_Block() = default;
    Geometry_Block(const Geometry_Block&) = delete;
    Geometry_Block& operator=(const Geometry_Block&) = delete;

    // The normal of a polygon's k-th vertex: its packed normal when the polygon uses
    // per-vertex normals (WPOLY_ATTR_0x400) and the vertex has one, else the plane's.
    Vector3D Vertex_Normal(const WorldPolygon& polygon, int k) const;
};

// The cell and portal that a cell leaf's portal reference names; false when the neighbour it
// names lies outside the grid.
bool Leaf_Portal_Target(int cell_index, uint16_t reference, int& cell, int& portal);

// The area of a polygon: its triangle fan from the first vertex (0 below 3 vertices).
float Polygon_Area(const WorldPolygon& polygon);

// Appends the leaves (indices) of the plane tree that the sphere reaches: at a node with
// x = n.c - d, both sides when |x| <= r + 0.001, else the side of x's sign.
void Plane_Tree_Collect_Sphere(const Geometry_Block& block, const Sphere3D& sphere,
                               std::vector<int>& leaves);
void Plane_Tree_Collect_Box(const Geometry_Block& block, const Box3D& box,
                            std::vector<int>& leaves);

// Portal and group records shared by every loaded cell that lists a copy of the same polygon,
// keyed by the polygon's id and the record's flag byte, with a use count. A new portal record
// gets a portal entity in the root space (when one is given) at its polygon's sphere. Owned by
// the storage; outlives the cells that use it.
class Shared_Record_Set {
  public:
    explicit Shared_Record_Set(Space_class* root_space = nullptr);
    ~Shared_Record_Set();
    Shared_Record_Set(const Shared_Record_Set&) = delete;
    Shared_Record_Set& operator=(const Shared_Record_Set&) = delete;

    // A handle of the shared portal record for this polygon (found or made); its use count
    // rises and the polygon heads its holder list.
    int Acquire_Portal(uint32_t polygon_id, const WorldPortal& record, WorldPolygon* polygon);
    int Acquire_Group(uint32_t polygon_id, const Polygon_Group_Record& record,
                      WorldPolygon* polygon);
    // Drops one use by the polygon; the record (and its portal entity) goes at count 0.
    void Release_Portal(int handle, WorldPolygon* polygon);
    void Release_Group(int handle, WorldPolygon* polygon);

    // The record of a live handle, or null.
    WorldPortal* Portal(int handle);
    int Use_Count(int handle, bool group) const;
    int Live_Count(bool group) const;

  private:
    struct Entry;
    int Acquire(bool group, uint32_t id, uint8_t flags, WorldPolygon* polygon, bool& made);
    void Release(bool group, int handle, WorldPolygon* polygon);
    std::vector<std::unique_ptr<Entry>> entries[2];
    std::vector<int> free_handles[2];
    std::vector<int> buckets[2][256];
    Space_class* root;
};

// What a record read needs from its world.
struct Geometry_Read_Context {
    int cell_index = 0; // cells only
    const World_Model_Entry* models = nullptr;
    int model_count = 0;
    int window_model_count = 0;
    // The loaded neighbour cell of an index, or null (cells only; may be empty).
    std::function<Cell_Geometry_Record*(int)> loaded_cell;
    Shared_Record_Set* shared = nullptr; // cells; null: records are not shared
};

// One outdoor cell. The spaces see it as its Cell_Geometry base.
class Cell_Geometry_Record : public Cell_Geometry {
  public:
    Cell_Geometry_Record();
    ~Cell_Geometry_Record();
    Cell_Geometry_Record(const Cell_Geometry_Record&) = delete;
    Cell_Geometry_Record& operator=(const Cell_Geometry_Record&) = delete;

    // Reads the record from its bytes. False with Error() set at the first overrun or bad
    // value; the record is then released again.
    bool Read(const uint8_t* data, size_t size, const Geometry_Read_Context& context);
    // The same from a reader holding exactly the record (a memory reader is read in place).
    bool Read(FileClass& file, const Geometry_Read_Context& context);
    // Gives back everything: restores the neighbours' tagged references to this cell's
    // leaves, drops the shared records, frees the arrays. Safe to call twice.
    void Release();
    const std::string& Error() const { return error; }

    int Cell_Index() const { return cell_index; }
    const Geometry_Block& Block() const { return *block; }
    const std::pmr::vector<Polygon_Group_Record>& Group_Records() const { return block->groups; }
    // Handles of the shared records (-1 when not shared), by record index.
    const std::pmr::vector<int>& Portal_Handles() const { return block->portal_handles; }
    uint32_t Lightmap_Tail_Offset() const { return block->lightmap_tail_offset; }
    uint8_t flags = 0; // CELL_PLACED_ENTITIES_MADE
    // Sets CELL_PLACED_ENTITIES_MADE, then makes the entity of every placement in the world
    // root space (placed_entities.h), handing each to Register_Placed_Entity_Lights.
    void Create_Placed_Entities(Space_class* world);

  private:
    friend struct Cell_Reader;
    void Unlink_Neighbours();

    int cell_index = -1;
    std::optional<Geometry_Block> block; // always engaged; remade by Release
    Shared_Record_Set* shared = nullptr;
    std::function<Cell_Geometry_Record*(int)> loaded_cell;
    std::string error;
};

// One location geometry. The spaces see it as its Location_Geometry base.
class Location_Geometry_Record : public Location_Geometry {
  public:
    explicit Location_Geometry_Record(int index = 0);
    ~Location_Geometry_Record();
    Location_Geometry_Record(const Location_Geometry_Record&) = delete;
    Location_Geometry_Record& operator=(const Location_Geometry_Record&) = delete;

    bool Read(const uint8_t* data, size_t size, const Geometry_Read_Context& context);
    bool Read(FileClass& file, const Geometry_Read_Context& context);
    void Release();
    const std::string& Error() const { return error; }

    int Index() const { return index; }
    const Geometry_Block& Block() const { return *block; }
    const std::string& Name() const { return name; }
    const std::string& Background() const { return background; }
    const Box3D& Bounds() const { return bounds; }
    const std::pmr::vector<Polygon_Group_Record>& Group_Records() const { return block->groups; }
    const std::vector<std::unique_ptr<CLightSource>>& Lights() const { return lights; }
    float lightmap_scale[2] = {0, 0};
    uint32_t Lightmap_Tail_Offset() const { return block->lightmap_tail_offset; }

  private:
    friend struct Location_Reader;
    int index;
    std::optional<Geometry_Block> block; // always engaged; remade by Release
    std::string name, background;
    Box3D bounds;
    // Each light is an object of its own (the light code takes them over), as is this list.
    std::vector<std::unique_ptr<CLightSource>> lights;
    std::string error;
};

// Readable texts of a record for tests and tools: counts, vertices, polygons with their
// planes and mappings, aux polygons, portals with their leaves, records, leaves and their
// lists, the plane tree, placements and windows.
std::string Dump_Cell_Geometry(const Cell_Geometry_Record& cell);
std::string Dump_Location_Geometry(const Location_Geometry_Record& location);
