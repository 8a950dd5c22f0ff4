// Polygon ring cutting: cuts a convex polygon held as a ring of vertices with texture
// coordinates by one plane and keeps the part on a chosen side. The splitting effects trim a
// piece to the outline of a target polygon with it, one edge at a time.
//
// Ring polygon (the caller's format, in and out), all blocks from Memory_New:
// - an array of n RingNodes; node i stands for vertex i and links node (i + 1) mod n;
// - an array of n Ring_Vertex records in the same order; the first node's vertex pointer is
//   the start of this array, through which the ring's owner frees it.
// Any vertex count works: the work table is sized for each call.
//
// Main thread only: the cutting plane of the running call is module-wide (Ring_Plane_Fraction).
#pragma once

#include "core/math3d.h"

struct Ring_Vertex {
    float x = 0, y = 0, z = 0;
    // Carried along: kept vertices keep them, crossing vertices interpolate them.
    float extra[6] = {};
};

struct RingNode {
    Ring_Vertex* vertex = nullptr;
    RingNode* next = nullptr;
    float u = 0, v = 0;
};

// A ring of n nodes with vertex records (zeroed) linked in array order; null for n < 1.
RingNode* New_Polygon_Ring(int n);
// Frees a ring made by New_Polygon_Ring or Clip_Polygon_Ring (its vertex array and nodes).
void Delete_Polygon_Ring(RingNode* ring);
// The number of nodes of the loop from `ring` (0 for null).
int Polygon_Ring_Count(const RingNode* ring);

// Cuts the ring in *holder by the plane through A and B along C and keeps the side of D;
// replaces *holder by a new ring (the same vertices when nothing was cut) and frees the old
// one. Vertices within 0.0001 of the plane count as on it.
void Clip_Polygon_Ring(RingNode** holder, const Vector3D& a, const Vector3D& b, const Vector3D& c,
                       const Vector3D& d);
// (d - n . a) / (n . b - n . a) for the cutting plane of the running call.
float Ring_Plane_Fraction(const Vector3D& a, const Vector3D& b);
