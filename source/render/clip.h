// Clip planes and the polygon forms that are clipped against them.
//
// A plane is a Plane3D (normal n, distance d); a point p is inside when n . p - d < 0 and outside
// when n . p - d >= 0. The render device keeps up to 64 active planes; a 64-bit plane mask marks
// the planes a volume is already known to lie wholly inside (bit i: skip plane i).
//
// Clipping results live in process-wide working storage that every clip call resets: a result
// is valid until the next clip call. Main thread only.
#pragma once

#include "core/math3d.h"
#include "render/polygon.h"

#include <cstdint>

constexpr int MAX_CLIP_PLANES = 64;
constexpr int RING_ATTRIBUTES = 30;
constexpr int CLIP_WORK_RING_NODES = 512;
constexpr int CLIP_WORK_VERTICES = 512;
constexpr int CLIP_WORK_MESH_NODES = 1024;

// A node of a circular vertex ring: its vertex, the next node, and the attributes the caller
// interpolates (colour, texture coordinates, ...).
struct Vertex_Ring_Node {
    Device_Vertex* vertex = nullptr;
    Vertex_Ring_Node* next = nullptr;
    float attributes[RING_ATTRIBUTES] = {};
};

// Side codes of a classified point.
enum Clip_Side : uint8_t { SIDE_INSIDE = 1, SIDE_OUTSIDE = 2, SIDE_ON = 3 };

// Flags byte of a mesh polygon node.
enum Mesh_Node_Flag : uint8_t { MESH_NOT_CUT = 0x10, MESH_VISITED = 0x40 };

// A node of a world mesh polygon (circular list through `next`).
struct Mesh_Polygon_Node {
    Device_Vertex* vertex = nullptr;
    Mesh_Polygon_Node* chord = nullptr; // another node joined to this one by a diagonal
    Mesh_Polygon_Node* next = nullptr;
    uint32_t unused = 0;
    uint32_t diffuse = 0xFF000000;  // 0xAARRGGBB
    uint32_t specular = 0xFF000000; // 0xAARRGGBB
    uint8_t side = 0;               // Clip_Side of the last plane; the world drawer's vertex number
    uint8_t flags = 0;              // Mesh_Node_Flag
};

// Flags of RenderDevice::Prepare_Polygon.
enum Prepare_Flag : uint32_t {
    PREPARE_DIFFUSE = 0x1,  // interpolate diffuse colours of crossing vertices
    PREPARE_SPECULAR = 0x2, // interpolate specular colours
    PREPARE_CHORDS = 0x4,   // keep chord links
    PREPARE_BOTH = 0x10,    // keep both halves (Split_Mesh_Polygon)
};

// The arguments of RenderDevice::Set_Clip_Planes.
struct Clip_Plane_List {
    int count = 0;
    const Plane3D* planes = nullptr;
    const Plane3D* near_plane = nullptr;
    const Plane3D* far_plane = nullptr;
};

// Box index triple of a plane: for each axis the indices into a box's six values (min x, min y,
// min z, max x, max y, max z) of the corner farthest along the normal (far) and nearest (near).
struct Box_Index_Triple {
    uint8_t far_index[3];
    uint8_t near_index[3];
};
Box_Index_Triple Make_Box_Index_Triple(const Vector3D& normal);

// A saved clip state (RenderDevice::Push_Clip_State). Records come from a pool of blocks of 16
// and stay with the device until it is destroyed.
struct Clip_State_Record {
    int explicit_count = 0;
    uint32_t extra_flags = 0;
    Plane3D world[MAX_CLIP_PLANES];
    Plane3D view[MAX_CLIP_PLANES];
    Box_Index_Triple triples[MAX_CLIP_PLANES];
    Plane3D near_plane, far_plane;
    Matrix3D camera_rotation;
    Vector3D camera_position;
    Clip_State_Record* next_free = nullptr;
};

// Classification tolerance: |n . p - d| below it is on the plane.
constexpr float CLIP_ON_PLANE = 0.001f;

// Signed distance n . p - d.
inline float Plane_Distance(const Plane3D& plane, const Vector3D& p) {
    return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.d;
}

// Working storage of the clippers (reset by every clip call). Exposed for the device's clip
// operations; counts are checked so an overflow ends the clip (the polygon is dropped).
struct Clip_Work {
    Vertex_Ring_Node ring_nodes[CLIP_WORK_RING_NODES];
    Device_Vertex vertices[CLIP_WORK_VERTICES];
    Mesh_Polygon_Node mesh_nodes[CLIP_WORK_MESH_NODES];
    int ring_used = 0, vertex_used = 0, mesh_used = 0;
    void Reset() { ring_used = vertex_used = mesh_used = 0; }
    Vertex_Ring_Node* New_Ring_Node() {
        return ring_used < CLIP_WORK_RING_NODES ? &ring_nodes[ring_used++] : nullptr;
    }
    Device_Vertex* New_Vertex() {
        return vertex_used < CLIP_WORK_VERTICES ? &vertices[vertex_used++] : nullptr;
    }
    Mesh_Polygon_Node* New_Mesh_Node() {
        return mesh_used < CLIP_WORK_MESH_NODES ? &mesh_nodes[mesh_used++] : nullptr;
    }
};
Clip_Work& Clip_Working_Storage();

// Clips a convex ring against one plane, interpolating the attributes of attribute_mask.
// Returns the surviving ring (its first node: the input's first node when it survived, else
// the entry crossing), or null when nothing is inside. Crossing vertices get stamp 0.
Vertex_Ring_Node* Clip_Ring_By_Plane(Vertex_Ring_Node* ring, const Plane3D& plane,
                                     uint32_t attribute_mask);
// The same against an explicit array of planes, positions only (effects and shadows). Resets
// the working storage.
Vertex_Ring_Node* Clip_Ring_By_Planes(Vertex_Ring_Node* ring, const Plane3D* planes, int count);

// True when the ring is convex (every corner turns the same way) and planar within 0.001.
bool Is_Planar_Convex(const Vertex_Ring_Node* ring);

// The outside half of the last Split_Mesh_Polygon / Prepare_Polygon with PREPARE_BOTH.
extern Mesh_Polygon_Node* Clip_Outside_Half;

// Per-channel colour interpolation of crossing mesh vertices: w = round(t x 128),
// c = b + (((a - b) x w) >> 7) clamped, b the node's and a the previous node's channel.
uint32_t Interpolate_Mesh_Color(uint32_t node, uint32_t previous, float t);
