// Portal surfaces carried by models: the entries of a geometry element's entry block read as
// the element's portal table, and the world portal instance polygon that the spatial database
// makes of one entry for a frame of the renderer.
//
// Portal entry (60 bytes, little-endian; every position and direction in the node's frame):
//   0   3 x f32  plane normal (unit length); a point p is in front when normal . p - distance >= 0
//   12  f32      plane distance
//   16  3 x f32  reference point (the centre of the surface's bounding sphere)
//   28  f32      radius of the bounding sphere
//   32  u32      texture word: low 12 bits the model's texture number, the rest unused
//   36  u8       portal flags (0x01 mirror, 0x02 transform, 0x04 reversed)
//   37  u8       surface weight (the closed surface's share of its colour, 0..255)
//   38  u8       open-surface byte (the surface's alpha while opened, 0..255)
//   39  u8       spare
//   40  u16      corner count, 3 to MODEL_PORTAL_MAX_CORNERS
//   42  9 x u16  corners: point indices of the element's mesh, wound counter-clockwise seen
//                from the front; the unused ones are 0
//
// Main thread only (the instances come from the world polygon copy pools).
#pragma once

#include "core/math3d.h"

#include <cstddef>
#include <cstdint>

class CGeomObject;
struct WorldPolygon;

constexpr int MODEL_PORTAL_ENTRY_BYTES = 60;
constexpr int MODEL_PORTAL_MAX_CORNERS = 9;
constexpr uint32_t MODEL_PORTAL_TEXTURE_MASK = 0xFFF;

struct Model_Portal_Entry {
    Vector3D normal;
    float distance = 0;
    Vector3D point;
    float radius = 0;
    uint32_t texture_word = 0;
    uint8_t flags = 0;
    uint8_t surface_weight = 0;
    uint8_t open_surface = 0;
    uint8_t spare = 0;
    uint8_t corner_count = 0;
    uint16_t corners[MODEL_PORTAL_MAX_CORNERS] = {};
};

// Entry `index` of an entry block's bytes. False when the entry does not lie wholly inside the
// bytes, or its corner count is outside 3..MODEL_PORTAL_MAX_CORNERS, or its radius is not a
// positive number.
bool Read_Model_Portal_Entry(const uint8_t* bytes, size_t size, uint32_t index,
                             Model_Portal_Entry& entry);

// The corners of an entry in the node's frame: the points of `element`'s own mesh that the
// entry names. False for an element with shared points (its points live in other nodes) and
// for an entry that names a point beyond the element's points.
bool Model_Portal_Corners(const CGeomObject& element, const Model_Portal_Entry& entry,
                          Vector3D* corners);

// Makes the world portal instance polygon of an entry: the entry's plane and reference point
// carried by the node's world transform (world = orientation x node point + position), its
// corners the given positions in the node's frame carried the same way, its texture mapping
// spanning the corners once in each direction (u along the first edge, v across it), its
// bounding sphere the carried reference point with the entry's radius, flag WPOLY_RENDER_FACE
// with `color` (0xRRGGBB) as its own colour. A pooled copy (WPOLY_POOLED): the caller puts it
// in a hit list that Clear_Hit_List empties, or releases it with Release_Polygon_Copy.
WorldPolygon* Make_Portal_Instance(const Model_Portal_Entry& entry, const Vector3D* corners,
                                   const Vector3D& node_position, const Matrix3D& node_orientation,
                                   uint32_t color);
