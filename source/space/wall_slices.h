// Wall slices and planar sliding: the world and the entities near a move, cut between two
// heights and projected into a 2D frame aligned with the move (x along it, y across it), kept
// as a list of wall segments that a circle of the body's radius is tested, pushed and slid
// against. Also the small bisection search the mover uses, the clipping of a polygon by planes
// that the slice and the height query share, and the location of a point in a polygon fan.
//
// The slice itself and the planar tests that read the mover's radius and move rectangle are
// members of BodyMover (body_mover.h); they live in wall_slices.cpp.
//
// Clip_Polygon_By_Planes works in static scratch rings: its result stays valid until its next
// call. Main thread only.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"

#include <cstdint>

struct WorldPolygon;

// Flag of a segment of a climbable entity (entity flag 0x400000).
constexpr uint8_t WALL_CLIMBABLE = 0x4;

// A wall in the move frame.
struct Wall_Segment {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float length2 = 0; // squared length
    uint8_t flags = 0; // WALL_CLIMBABLE
};

// The mover's growable segment list: capacity 300, growth 100.
constexpr int WALL_LIST_CAPACITY = 300;
constexpr int WALL_LIST_GROWTH = 100;
using Wall_Segment_List = DArray<Wall_Segment>;

// The search for the boundary between good and bad values of [lo, hi] whose two ends behave
// differently: probe lo, then hi, then bisect. Lives for one search.
class Bisection_Search {
  public:
    virtual ~Bisection_Search() = default;

    void Init(float lo, float hi, float tolerance);
    // False once hi - lo < tolerance; else hands out the next probe.
    bool Next_Probe(float& value);
    void Report_Good();
    void Report_Bad();
    // The probe has no verdict (it lies outside what may be tested).
    void Shrink();
    // The last good probe (both ends good: the midpoint), or false when none was found.
    bool Get_Result(float& value) const;

    float lo = 0, hi = 0, tolerance = 0;
    float probe = 0;
    bool first_good = false;
    float best = 0;
    bool found = false, started = false, bracketed = false;
};

// The foot of the perpendicular from (x, y) on the segment's line; inside (may be null): it
// lies between the end points. A segment of squared length 1e-12 or less gives its first end.
void Closest_Point_On_Line(float x, float y, const Wall_Segment& segment, float out[2],
                           bool* inside);
// The same, the nearer end point when the foot lies outside the segment.
void Closest_Point_On_Segment(float x, float y, const Wall_Segment& segment, float out[2]);
// Whether the point lies in the axis-aligned rectangle of the two corners, borders included
// (x and y only).
bool Point_In_Rectangle(const Vector3D& point, const Vector3D& a, const Vector3D& b);
// The segment a-b projected on the two axes about the origin; flags 0.
Wall_Segment Make_Wall_Segment(const Vector3D& a, const Vector3D& b, const Vector3D& origin,
                               const Vector3D& axis_x, const Vector3D& axis_y);
// a - b in x and y (z 0).
Vector3D Vec2_Difference(const Vector3D& a, const Vector3D& b);
// Whether the 2D segments a1-a2 and b1-b2 cross (tolerance 0.001; the AI world's test, which
// the rectangle test of the mover uses).
bool SegmentsCross(const Vector3D& a1, const Vector3D& a2, const Vector3D& b1, const Vector3D& b2);

// A ring of corners: the result of Clip_Polygon_By_Planes, or a triangle given as one.
struct Clip_Ring {
    int count = 0;
    const Vector3D* points = nullptr;
};
// The part of the polygon (or, when it is null, of the ring) behind every plane (n . p - d < 0,
// with the classifier's tolerance; points on a plane stay). Null when nothing is left (every
// corner of the current ring in front of or on a plane). Valid until the next call.
const Clip_Ring* Clip_Polygon_By_Planes(const WorldPolygon* polygon, const Clip_Ring* ring,
                                        const Plane3D* planes, int plane_count);
// The plane (n . p = d) carried by p' = R p + t: normal R n, distance R n . t + d.
Plane3D Carry_Plane(const Plane3D& plane, const Matrix3D& rotation, const Vector3D& translation);

// The most corners one call can hold; a ring that would grow beyond it is cut short there.
constexpr int CLIP_RING_MAX = 512;

// Locates p in the fan of the convex polygon from its first corner: the fan triangle index i
// (corners 0, i, i + 1) and the weights b1, b2 with p - w0 = b1 (w(i) - w0) + b2 (w(i+1) - w0).
// Strict: false when p lies outside the polygon. False when no coordinate plane solves it.
bool Locate_In_Polygon_Fan(const WorldPolygon* polygon, const Vector3D& p, float& b1, float& b2,
                           int& triangle, bool strict);
