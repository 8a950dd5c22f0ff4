// Swept box tests: the moving-box primitives of the collision layer, all separating-axis tests
// of convex shapes. The time of first contact of an oriented box moving against a world polygon
// or against another moving box (with a contact point), the distance a box must move along a
// direction to get free of a polygon or another box, a yes/no whole-sweep miss test, and the
// outward normal of a box at a point of its surface.
//
// Axis sets: box against box: A0, A1, A2, B0, B1, B2, then Ai x Bj by i then j (fifteen); box
// against polygon: the polygon's normal, A0, A1, A2, then for every polygon edge e (from the
// previous corner to the current one, the first closing from the last corner) A0 x e, A1 x e,
// A2 x e. An axis along which the relative motion is shorter than 1e-6 (v^2 < 1e-12) sets no
// time bound: if it separates, the sweep misses at once.
//
// Times are the fractions of the displacement (0 .. limit). All state is per call: these tests
// are re-entrant.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "space/world_polygon.h"

// Result codes of the first-contact tests.
constexpr int SWEEP_CONTACT = 0;
constexpr int SWEEP_MISS = 1;

// 0 when the box moving from t = 0 to t = limit along d touches the polygon, the time of
// first contact going to *out_time (0 when they overlap already); 1 when it does not. *out_time
// is cleared first.
int Sweep_Box_Polygon(const OrientedBox3D& box, const WorldPolygon* polygon, const Vector3D& d,
                      float limit, float* out_time);

// 0 on contact within [0, limit], with the time of first contact and, when contact is not null
// and the boxes did not overlap at the start, a contact point; otherwise the code of the axis
// that proved the miss: 1 to 3 A's axes, 4 to 6 B's axes, 7 + 4i + j for Ai x Bj. Only the
// difference of the two displacements matters for the time.
int Sweep_Box_Against_Box(const OrientedBox3D& a, const OrientedBox3D& b, const Vector3D& da,
                          const Vector3D& db, float limit, float* out_time, Vector3D* contact);

// 0 when the box does not overlap the polygon now; else the smallest t for which the box moved
// by t d no longer overlaps it; 1e20 when no axis can separate them along d.
float Box_Polygon_Exit_Distance(const OrientedBox3D& box, const WorldPolygon* polygon,
                                const Vector3D& d);

// 0 when the boxes do not overlap now; else the smallest t for which b moved by t d (relative to
// a) no longer overlaps a; 1e20 when no axis can separate them along d.
float Box_Box_Exit_Distance(const OrientedBox3D& a, const OrientedBox3D& b, const Vector3D& d);

// True when one axis separates the box from the polygon both at the start and after the move
// scale x d, on the same side (the whole sweep misses).
bool Sweep_Box_Polygon_Misses(const OrientedBox3D& box, const WorldPolygon* polygon,
                              const Vector3D& d, float scale);

// The unit outward normal of the box at p: a face normal on a face, the normalised sum of the
// face normals near an edge or a corner, the direction from the centre deep inside (zero at the
// exact centre).
void Box_Face_Normal(const Vector3D& p, const OrientedBox3D& box, Vector3D& normal);
