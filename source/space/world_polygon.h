// World polygons: the convex polygon records of the static world geometry that collision,
// lighting and the renderer share, their planes, texture mappings and vertices, and the pooled
// transformed copies that queries through portals and the renderer's model faces work on.
//
// Loaded polygons belong to their geometry block (the world loader builds them, one block per
// cell or location geometry) and live as long as it. Collision changes a loaded polygon only to
// mark it gathered (WPOLY_GATHERED). Copies come from four block pools (polygons, planes,
// texture mappings, vertices), carry WPOLY_POOLED and go back through Release_Polygon_Copy or
// Clear_Hit_List, normally before the end of the frame that made them.
//
// Vertex copies are shared within one frame: a source vertex links the copy made for it in the
// current frame (its frame stamp is the render device's frame number). A link is followed only
// while the copy it names is still the record it was: every vertex record counts the times it
// went back to its pool (its generation), and the link remembers that count, so a copy freed
// during the frame is never reused by a later copy of the same frame.
//
// Main thread only: the pools and the per-vertex copy links are global state without locks.
#pragma once

#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"

#include <cstddef>
#include <cstdint>

class Texture_class;
struct PolygonLightmap;

// Polygon flag bits (WorldPolygon::flags). Bits that collision does not test are named by the
// attribute bit of the world file that sets them.
enum World_Polygon_Flags : uint32_t {
    WPOLY_GATHERED = 0x8,             // gathered by the current polygon collection
    WPOLY_NOT_PORTAL = 0x10,          // every loaded polygon that is not a portal
    WPOLY_TWO_SIDED = 0x20,           // casts' one-sided options do not apply
    WPOLY_ATTR_0x2 = 0x40,            // attribute bit 0x2
    WPOLY_PORTAL = 0x80,              // leads into another space through its WorldPortal
    WPOLY_ATTR_NONE_0x30 = 0x100,     // attribute has neither 0x10 nor 0x20
    WPOLY_MIRROR_U = 0x200,           // attribute bit 0x10; texel lookups mirror u
    WPOLY_ATTR_0x100 = 0x400,         // attribute bit 0x100
    WPOLY_POOLED = 0x800,             // a pooled copy: Clear_Hit_List releases it
    WPOLY_ATTR_LOW_BELOW_64 = 0x1000, // attribute's low byte below 64
    WPOLY_MIRROR_V = 0x2000,          // attribute bit 0x40; texel lookups mirror v
    WPOLY_SECONDARY = 0x10000,        // included by casts and queries only on request
    WPOLY_ATTR_0x400 = 0x20000,       // attribute bit 0x400
    WPOLY_ATTR_0x2000 = 0x40000,      // attribute bit 0x2000
    WPOLY_CAST_SELECTED = 0x80000,    // the only polygons a cast with flag 0x2000 considers
    WPOLY_SHARED_BY_TAG = 0x200000,   // listed by several cells: collected once per query
    WPOLY_OWNS_MAPPING = 0x800000,    // a model-face copy that owns its pooled mapping
    WPOLY_RENDER_FACE = 0x1000000,    // the renderer's model-face copies: own_color holds
                                      // their colour (model portal instances among them)
};

// Projection code of a PolygonPlane: bits 0-1 the dominant axis of the normal (0 x, 1 y,
// 2 z), PLANE_WINDING_BIT when that component is negative.
constexpr uint16_t PLANE_AXIS_MASK = 0x3;
constexpr uint16_t PLANE_WINDING_BIT = 0x10;

// The renderer's vertex record, as collision uses it.
struct WorldVertex {
    Vector3D position;
    // Frame number of the last transformed copy; 0 in new vertices.
    uint32_t frame_stamp = 0;
    // Copies: the number of polygon copies that use this vertex.
    int32_t reference_count = 0;
    // The copy made in frame `frame_stamp`, valid while copy->generation == copy_generation.
    WorldVertex* copy = nullptr;
    uint32_t copy_generation = 0;
    // Pooled records: the number of times the record went back to its pool.
    uint32_t generation = 0;
};

// A plane of the geometry block, shared by the polygons that lie in it.
struct PolygonPlane {
    uint32_t reserved[2] = {0, 0};
    Vector3D normal; // unit length
    // A point p lies on the plane when normal . p - distance = 0 (its plane value).
    float distance = 0;
    uint16_t projection = 0; // see PLANE_AXIS_MASK and PLANE_WINDING_BIT
    // 1 for loaded planes; copies count their users.
    int16_t reference_count = 1;
};

// u = u_axis . p + u_offset, v = v_axis . p + v_offset, in units of one texture repeat.
struct PolygonTextureMapping {
    float u_offset = 0, v_offset = 0;
    Vector3D u_axis, v_axis;
};

struct WorldPolygon {
    uint8_t unnamed = 0; // read from the world file; used outside collision
    uint8_t vertex_count = 0;
    uint16_t texture_index = 0; // into the world texture table (0xFFFF in the file gives 0)
    uint32_t flags = 0;         // World_Polygon_Flags
    uint32_t reserved = 0;
    // Loaded polygons: the index in the geometry block; copies: what their caller gives.
    uint32_t tag = 0;
    WorldVertex** vertices = nullptr; // vertex_count pointers, in winding order
    PolygonPlane* plane = nullptr;
    PolygonTextureMapping* mapping = nullptr; // null for untextured polygons
    // One word per vertex: low 16 bits the day colour, high 16 bits the night colour (RGB565).
    uint32_t* vertex_colors = nullptr;
    Sphere3D sphere;                   // centre: the mean of the vertices
    uint32_t render_words[2] = {0, 0}; // the renderer's and the lighting code's
    void* owner = nullptr;             // the geometry block (cell or location geometry)
    PolygonLightmap* lightmap = nullptr;
    // The renderer's model-face copies (WPOLY_RENDER_FACE): their colour 0xRRGGBB and, for the
    // portal surfaces that models carry, the texture of the surface (not owned); 0 and null
    // elsewhere.
    uint32_t own_color = 0;
    Texture_class* texture = nullptr;
};

// The world loader's rules: the flag word of a loaded polygon from its 16-bit attribute word,
// and the projection code of a plane from its normal.
// (Inline, so that the fixture writers build polygons by the same rules.)
inline uint32_t World_Polygon_Flags_From_Attributes(uint16_t a) {
    uint32_t flags = (a & 0x1) ? WPOLY_PORTAL : WPOLY_NOT_PORTAL;
    if (a & (0x8 | 0x200))
        flags |= WPOLY_TWO_SIDED;
    if (a & 0x2)
        flags |= WPOLY_ATTR_0x2;
    if (!(a & (0x10 | 0x20)))
        flags |= WPOLY_ATTR_NONE_0x30;
    if (a & 0x10)
        flags |= WPOLY_MIRROR_U;
    if (a & 0x100)
        flags |= WPOLY_ATTR_0x100;
    if ((a & 0xFF) < 64)
        flags |= WPOLY_ATTR_LOW_BELOW_64;
    if (a & 0x40)
        flags |= WPOLY_MIRROR_V;
    if (a & 0x200)
        flags |= WPOLY_SECONDARY;
    if (a & 0x400)
        flags |= WPOLY_ATTR_0x400;
    if (a & 0x2000)
        flags |= WPOLY_ATTR_0x2000;
    if (a & 0x800)
        flags |= WPOLY_SHARED_BY_TAG;
    return flags;
}
// x when |x| is at least |y| and |z|, else y when |y| is at least |z|, else z; the winding bit
// when that component is negative.
inline uint16_t Plane_Projection_Code(const Vector3D& n) {
    const float ax = n.x < 0 ? -n.x : n.x, ay = n.y < 0 ? -n.y : n.y, az = n.z < 0 ? -n.z : n.z;
    if (ax >= ay && ax >= az)
        return n.x < 0 ? uint16_t(0 | PLANE_WINDING_BIT) : uint16_t(0);
    if (ay >= az)
        return n.y < 0 ? uint16_t(1 | PLANE_WINDING_BIT) : uint16_t(1);
    return n.z < 0 ? uint16_t(2 | PLANE_WINDING_BIT) : uint16_t(2);
}

// The edge function of the edge from corner p to corner c at point h, projected along the
// plane's dominant axis (projection code bits 0-1). For a point inside a convex polygon wound
// counter-clockwise about its normal, value x Plane_Winding_Sign is at most 0 on every edge.
inline float Projected_Edge_Value(uint16_t projection, const Vector3D& h, const Vector3D& p,
                                  const Vector3D& c) {
    switch (projection & PLANE_AXIS_MASK) {
    case 0:
        return (h.z - p.z) * (c.y - p.y) - (h.y - p.y) * (c.z - p.z);
    case 1:
        return (h.x - p.x) * (c.z - p.z) - (h.z - p.z) * (c.x - p.x);
    default:
        return (h.y - p.y) * (c.x - p.x) - (h.x - p.x) * (c.y - p.y);
    }
}
inline float Plane_Winding_Sign(const PolygonPlane& plane) {
    return (plane.projection & PLANE_WINDING_BIT) ? 1.0f : -1.0f;
}

// The world's texture table: entry i is the texture of the polygons whose texture index is i
// (null entries for untextured slots). The world loader sets it; empty by default. variants
// (when set) holds four handles per entry: the texture itself, then its variants doubled in u,
// in v and in both (null where the world file asks for none).
struct World_Texture_Table {
    Texture_class* const* entries = nullptr;
    int count = 0;
    Texture_class* const* variants = nullptr;
};
extern World_Texture_Table World_Textures;
// The polygon's texture from the table; null when its index is outside the table.
Texture_class* World_Polygon_Texture(const WorldPolygon& polygon);

// A pool of fixed-size records carved from blocks of `records_per_block`, each record aligned
// on `alignment` bytes (a power of two). Records come from the free list first, then from the
// current block; a new block is allocated when every kept block is used up. Blocks are zeroed
// when allocated and kept until the pool is destroyed. Main thread only.
class BlockPool {
  public:
    BlockPool(size_t record_size, int records_per_block, size_t alignment);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A record; its contents are what it held last (zero when never used).
    void* Take();
    // Gives a record of this pool back; null is ignored. Only the first 8 bytes are
    // overwritten (the free-list link).
    void Give(void* record);
    // Makes sure that n more records can be taken without a new block being allocated later.
    void Reserve(int n);
    // Every record handed out is dead: the blocks after the first are freed (the last one
    // first), the next record is the first one of the first block, the free list is empty and
    // the live count 0.
    void Reset();

    int Live_Count() const { return live; }
    int Block_Count() const { return blocks.Count(); }
    int Records_Per_Block() const { return per_block; }
    size_t Record_Size() const { return record_size; }

  private:
    void* Record_In(int block, int index) const;

    DArray<void*> blocks{8u}; // raw blocks (with alignment slack); freed by the destructor
    size_t record_size;
    int per_block;
    size_t alignment;
    int current = -1; // block being carved
    int carved = 0;   // records carved from the current block
    void* free_head = nullptr;
    int free_count = 0;
    int live = 0;
};

// The four copy pools (32-byte aligned): polygons and planes 1,024 records per block, texture
// mappings 256, vertices 4,096. Made on first use, destroyed at exit.
BlockPool& Polygon_Copy_Pool();
BlockPool& Plane_Copy_Pool();
BlockPool& Mapping_Copy_Pool();
BlockPool& Vertex_Copy_Pool();
// Makes room for n more vertex copies in the pool.
void Vertex_Arena_Reserve(BlockPool& pool, int n);

// The frame number the copies compare vertex stamps with: the render device's frame number,
// or 0 when there is no render device.
uint32_t Polygon_Copy_Frame();

// A pooled copy of a world polygon moved by rotation then translation (p' = R p + t), tagged
// with `tag`, flag WPOLY_POOLED added. Its plane is a pooled copy with its projection code
// made from the rotated normal; its texture mapping and vertex colours stay shared with the
// source; its vertices are pooled copies shared within the frame.
WorldPolygon* Copy_Polygon_Transformed(const WorldPolygon* polygon, const Vector3D& translation,
                                       const Matrix3D& rotation, uint32_t tag);

// A face of a model mesh as the renderer hands it over: its plane and texture mapping in model
// space and its corners (indices into the mesh's points).
struct Model_Face {
    Vector3D normal;
    float distance = 0;
    float u_offset = 0, v_offset = 0;
    Vector3D u_axis, v_axis;
    uint8_t corner_count = 0;
    const uint16_t* corners = nullptr;
};
// The mesh points, three 16-bit values each in 1/1024 units.
struct Model_Face_Mesh {
    const int16_t* points = nullptr;
    int point_count = 0;
};
// A pooled polygon made from a model face moved by rotation then translation: flags
// WPOLY_POOLED | WPOLY_OWNS_MAPPING, its own plane (projection code from the rotated normal),
// mapping and vertices (reference count 1 each). The caller fills the vertex colours, the
// sphere and its own flags. Null when a corner names a point outside the mesh.
WorldPolygon* Copy_Model_Face(const Model_Face& face, const Model_Face_Mesh& mesh,
                              const Vector3D& translation, const Matrix3D& rotation);
// The same for corners given as positions of the face's frame (the face's corner fields are
// not read): `count` corners, 3 to 255.
WorldPolygon* Copy_Local_Polygon(const Model_Face& face, const Vector3D* corners, int count,
                                 const Vector3D& translation, const Matrix3D& rotation);

// Returns a copy and everything it owns to the pools (plane and vertices when their reference
// counts reach 0, the mapping with WPOLY_OWNS_MAPPING, the vertex array). Null is ignored.
void Release_Polygon_Copy(WorldPolygon* copy);

// Releases every entry with WPOLY_POOLED and sets the count to 0; other entries are left alone.
void Clear_Hit_List(DArray<WorldPolygon*>& list);
