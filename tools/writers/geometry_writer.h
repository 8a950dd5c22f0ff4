// Writers of world geometry for tests, benchmarks and the world writer: polygons with their
// planes, texture mappings, vertices and vertex colours built in code (by the world loader's
// rules), and the tree block bytes of an axis-aligned tree from a tree description, either
// written by hand or built over the polygons.
//
// Tree block (the format that Load_AATree reads, see space/aatree.h): nodes in preorder, after
// an internal node its upper subtree and then its lower subtree;
//   internal node: u8 flags (axis 1..3 | 0x10 lower follows | 0x20 upper follows), 3 bytes
//                  split (signed 24-bit little-endian, 1/1024 units)
//   leaf:          u16 count << 2, count x u16 polygon index
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "space/world_polygon.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace writers {

// The polygons of one geometry block with everything they point to. Records live in the
// fixture (addresses of vertices, planes and mappings are stable); polygons are one array,
// so add every polygon before taking their addresses (a tree load does).
struct Geometry_Fixture {
    std::vector<WorldPolygon> polygons;
    std::deque<WorldVertex> vertices;
    std::deque<PolygonPlane> planes;
    std::deque<PolygonTextureMapping> mappings;
    std::deque<std::vector<WorldVertex*>> vertex_lists;
    std::deque<std::vector<uint32_t>> colour_lists;

    Geometry_Fixture() = default;
    Geometry_Fixture(const Geometry_Fixture&) = delete;
    Geometry_Fixture& operator=(const Geometry_Fixture&) = delete;

    // A vertex record at p.
    WorldVertex* Vertex(const Vector3D& p);
    // A convex polygon through the corners (counter-clockwise seen from the side its normal
    // points to), with flags from the attribute word, its own plane (Newell normal, the
    // loader's projection code), the mean of its corners as sphere centre, all-ones vertex
    // colours, tag = its index. Returns the index.
    int Add_Polygon(const std::vector<Vector3D>& corners, uint16_t attributes = 0,
                    uint16_t texture_index = 0);
    // The same over existing vertex records (shared between polygons).
    int Add_Polygon(const std::vector<WorldVertex*>& corners, uint16_t attributes = 0,
                    uint16_t texture_index = 0);
    // Gives polygon i a texture mapping.
    void Set_Mapping(int i, const Vector3D& u_axis, float u_offset, const Vector3D& v_axis,
                     float v_offset);
    // The polygons' owner field.
    void Set_Owner(void* owner);
};

// An oriented box of centre, half extents and axes (rows).
OrientedBox3D Oriented_Box(const Vector3D& centre, const Vector3D& half_extents,
                           const Matrix3D& axes = Matrix3D::Identity());

// An axis-aligned tree described in code. Node 0 is the root; children are node indices or -1.
struct AATree_Description {
    struct Node {
        int axis = 0; // 0 leaf, 1 x, 2 y, 3 z
        float split = 0;
        int lower = -1, upper = -1;
        std::vector<uint16_t> polygons; // leaves
    };
    std::vector<Node> nodes;

    int Internal_Count() const;
    int Leaf_Count() const;
    int Reference_Count() const;
    // 4 x internal + leaves + references.
    size_t Buffer_Words() const;
};

// The tree block of a description.
std::vector<uint8_t> AATree_Block_Bytes(const AATree_Description& tree);

// A tree over the polygons of a fixture: splits the bounding box of the polygons' centres at
// the median on its longest axis until a node holds at most leaf_size polygons (a polygon goes
// to every side its box reaches). Splits are rounded to 1/1024.
AATree_Description Build_AATree_Description(const Geometry_Fixture& geometry, int leaf_size = 8);

// A grid of n x n horizontal squares of `size` at height z from (x0, y0), with every
// `wall_every`-th square (0: none) also getting a wall square standing on its edge.
void Add_Floor_Grid(Geometry_Fixture& geometry, int n, float size, float x0, float y0, float z,
                    int wall_every = 0);

} // namespace writers
