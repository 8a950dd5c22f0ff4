// Segment casts over world polygons: the polygon test of a segment and the see-through texel
// tests.
#pragma once

#include "core/math3d.h"
#include "space/world_polygon.h"

#include <cstdint>

class Texture_class;

// The fraction along from -> to where the segment crosses the polygon, or 2.0. A segment that
// only touches the plane at an end does not cross it; a point on an edge counts as inside.
// mask: AATree_Mask_Bits (0x1 see-through texels let the segment pass, 0x40 front hits only,
// 0x80 back hits only, both unless the polygon is two-sided).
float Segment_Polygon_Hit(const WorldPolygon* polygon, const Vector3D& from, const Vector3D& to,
                          uint32_t mask);
// True when the texel at (u, v) of the texture's top level is see-through (a null texture is;
// RGB565 never; ARGB1555 by its alpha bit, inverted by `invert`; ARGB4444 by a zero alpha
// nibble). polygon_flags: WPOLY_MIRROR_U and WPOLY_MIRROR_V select mirrored lookups.
bool Texel_Is_Clear(float u, float v, Texture_class* texture, bool invert, uint32_t polygon_flags);
// The same at a point inside a triangle with corner coordinates A, B, C (in 1/256 units) and
// the weights of B and C.
bool Face_Texel_Is_Clear(float ua, float va, float ub, float vb, float uc, float vc, float weight_b,
                         float weight_c, Texture_class* texture, bool invert);
// Brings a texture coordinate into [0, 1] (fmod outside it, then +1 when negative, -1 above 1).
float Wrap_Texture_Coordinate(float value);
