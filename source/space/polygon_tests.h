// Polygon and box tests on world polygons and oriented boxes: overlap of two oriented boxes
// (with a depth figure), of a polygon and an oriented box, contact of a sphere with a polygon,
// the floor heights above and below a point, and the clipping of a polygon by a list of
// planes.
//
// Truncate_Polygon works in static storage (a ring of corner links, an area for new corners, a
// corner array and one result record): its result stays valid only until the next call. The
// result is not a pooled record: it never carries WPOLY_POOLED, so a caller that keeps it, or
// puts it in a list that Clear_Hit_List empties, makes its own copy first
// (Copy_Polygon_Transformed with the identity). Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"
#include "space/world_polygon.h"

#include <cstdint>

class Space_class;

inline constexpr const char* TRUNCATE_TOO_MANY_PLANES_TEXT = "too many trunc planes";
inline constexpr const char* TRUNCATE_TOO_MANY_CORNERS_TEXT = "too many corners in polygone";
constexpr int TRUNCATE_MAX_PLANES = 64;
constexpr int TRUNCATE_MAX_CORNERS = 255;
constexpr int TRUNCATE_RING_LINKS = 384;

// Separating-axis test of two oriented boxes; touching counts as overlap. With a depth
// pointer, writes m / (2 a0) (see polygon_tests.cpp).
bool Test_Box_Box(const OrientedBox3D& a, const OrientedBox3D& b, float* depth);
// Separating-axis test of a polygon and an oriented box; touching counts.
bool Test_Polygon_OBox(const WorldPolygon* polygon, const OrientedBox3D& box);
// Contact of a sphere with a polygon (its plane, its edges, its corners or its inside).
bool Sphere_Touches_Polygon(const WorldPolygon* polygon, const Sphere3D& sphere);
// The lowest floor height under the vertical line at (x, y) between -1000 and 1000 in the
// space (-1000 when none); with a list, every floor from below upwards is appended to it.
float Scan_Floor_Heights(float x, float y, Space_class* space, DArray<float>* heights);
// The polygon clipped by planes[first ..]: the polygon itself when no plane cut it, the
// static result when one did, null when nothing is left. Throws TRUNCATE_TOO_MANY_PLANES_TEXT
// for more than 64 planes and TRUNCATE_TOO_MANY_CORNERS_TEXT for a result of more than 255
// corners.
const WorldPolygon* Truncate_Polygon(const WorldPolygon* polygon, const DArray<Plane3D>& planes,
                                     int first);
