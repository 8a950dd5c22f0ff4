// Primitive intersection tests: a convex world polygon against an oriented box (with, on
// request, how deep the polygon reaches into the box along its first axis), a segment against
// a triangle, and a segment against a box centred at the origin.
//
// Module-wide state (main thread only, owned by the test that runs):
// - Box_Inverse_Sizes: 0.5 / h for each half extent h of the oriented box being tested (10000
//   when h is at most 0.001). Every caller of Test_Polygon_Box sets them for its box first
//   (Set_Box_Inverse_Sizes). A point p then has normalised coordinates
//   u_i = ((p - c) . a_i) x Box_Inverse_Sizes[i], and the box is the cube |u_i| <= 0.5.
// - the normalised vertex buffer of Test_Polygon_Box (256 entries);
// - Segment_Triangle_Weights: the barycentric weights b1 and b2 (of the second and third
//   vertex) of the last hit of Segment_Hits_Triangle.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "space/world_polygon.h"

extern float Box_Inverse_Sizes[3];
extern float Segment_Triangle_Weights[2];

void Set_Box_Inverse_Sizes(const OrientedBox3D& box);

// Whether the polygon and the box overlap; with depth, writes how far below the box's face on
// +a0 the polygon's lowest vertex along a0 lies, as a fraction 0..1 of the box's size on a0.
bool Test_Polygon_Box(const WorldPolygon* polygon, const OrientedBox3D& box, float* depth);
// The fraction t in (0, 1) along from -> to where the segment crosses the triangle (both faces
// alike), or 2.0; on a hit writes the point and sets Segment_Triangle_Weights.
float Segment_Hits_Triangle(const Vector3D& v0, const Vector3D& v1, const Vector3D& v2,
                            const Vector3D& from, const Vector3D& to, Vector3D& point);
// The smallest fraction at which the segment crosses a face of the box [-h, h], or 2.0 (both
// ends inside, or the segment misses); on a hit writes the face's axis (1 x, 2 y, 3 z).
float Segment_Hits_Box(const Vector3D& half_extents, const Vector3D& from, const Vector3D& to,
                       int* axis);
