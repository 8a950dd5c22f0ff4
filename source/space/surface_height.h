// Surface heights: which walkable surfaces lie inside a box, and how high the lowest and the
// highest of them are. The body mover asks it for the floor under the feet, the ceiling over
// the head and the free room of a ledge; the human body asks it for its own floor.
//
// Heights are measured along the box's Z axis from its centre, s = Z . (p - c): a surface piece
// (a world polygon or a hull triangle) counts when, clipped to the box's four side faces, its
// s-range overlaps [-hz, hz]. The answers are the smallest and the largest s over the counted
// pieces, clamped to [-hz, hz], as world heights c.z + Z.z s, each with the material byte of
// the piece that gave it.
//
// Main thread only (it runs a volume query and the shared clipping scratch).
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"

#include <cstdint>

class Space_Entity_class;

// The filters of one height query.
struct Surface_Height_Query {
    float cos_max_angle = 0;      // k: a piece counts when |n.z| >= k |n| (with angle_filter)
    bool angle_filter = false;    // pieces steeper than the floor angle left out
    bool climbable_aside = false; // climbable entities are not measured but reported
    bool climbable_steep = false; // with the angle filter, climbable triangles count anyway
    bool down_only = false;       // world polygons facing up skipped (unless two-sided)
    bool up_only = false;         // world polygons facing down skipped (unless two-sided)
};

// True when at least one piece counted; the heights and materials are written only then.
// `asking` is the entity whose space is searched and that the volume query leaves out. With
// oriented null the box is taken with identity axes. `cleared` is only cleared.
bool Find_Surface_Heights(Space_Entity_class* asking, const Box3D* box,
                          const OrientedBox3D* oriented, const Surface_Height_Query& query,
                          uint8_t* cleared, float* lowest, float* highest,
                          uint8_t* climbable_touched, Vector3D* unused, uint8_t* lowest_material,
                          uint8_t* highest_material);
