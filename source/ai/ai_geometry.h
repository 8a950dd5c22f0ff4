// Plane geometry of the AI: every AI-world position is a 2D point (x, y) in world units on one
// level; heights are handled by the callers. Single precision throughout; tolerances are
// absolute world units (or area units for side values), never scaled by segment length.
//
// Side value of P with respect to the directed line A->B: side(P; A, B) = (P - A) x (B - A) =
// (P.x - A.x)(B.y - A.y) - (P.y - A.y)(B.x - A.x); twice the triangle area, so the tolerance
// AI_EPSILON applied to it is an area tolerance.
//
// The section frame (across, along) and the operations on sections and crossroads are members
// of DSection and DCrossroad (ai_graph.h); what is here takes points only.
//
// No state, no allocation; any thread.
#pragma once

#include <cstdint>

// Degenerate segments, parallel lines, side tests, along margins at section ends.
constexpr float AI_EPSILON = 0.001f;
// Slack of the intersection parameter's numerator.
constexpr float AI_NUMERATOR_SLACK = 1.0e-6f;
// Corridor tests ignore what lies wholly farther than this ahead or behind.
constexpr float AI_CORRIDOR_REACH = 1000.0f;
// CorridorDistanceToBox when nothing is ahead.
constexpr float AI_CORRIDOR_NOTHING = 1234.0f;
// Rounding threshold of RoundToInt.
constexpr double AI_ROUND_THRESHOLD = 0.44444445;

struct DPoint2 {
    float x = 0, y = 0;
    DPoint2() = default;
    DPoint2(float x_, float y_) : x(x_), y(y_) {}
    void Set(float x_, float y_) {
        x = x_;
        y = y_;
    }
    DPoint2 operator+(const DPoint2& o) const { return {x + o.x, y + o.y}; }
    DPoint2 operator-(const DPoint2& o) const { return {x - o.x, y - o.y}; }
    DPoint2 operator*(float k) const { return {x * k, y * k}; }
    bool operator==(const DPoint2& o) const { return x == o.x && y == o.y; }
};

inline float Dot(const DPoint2& a, const DPoint2& b) {
    return a.x * b.x + a.y * b.y;
}
// a x b = a.x b.y - a.y b.x.
inline float Cross(const DPoint2& a, const DPoint2& b) {
    return a.x * b.y - a.y * b.x;
}
inline float Length_Sq(const DPoint2& a) {
    return a.x * a.x + a.y * a.y;
}
float Side(const DPoint2& p, const DPoint2& a, const DPoint2& b);
// a / |a|, or (0, 0) for a squared length of at most 1e-12.
DPoint2 Unit(const DPoint2& a);

// P1->P2 against Q1->Q2: true when they meet; the point and the parameter t along P1->P2 are
// written (t = -1 when they are not met at all; the point and t are also written when only the
// final range test on Q1->Q2 fails). Either output may be null.
bool IntersectSegments(const DPoint2& p1, const DPoint2& p2, const DPoint2& q1, const DPoint2& q2,
                       DPoint2* point, float* t);
// Segments AB and CD touch or cross (collinear segments count, even disjoint ones).
bool SegmentsCross(const DPoint2& a, const DPoint2& b, const DPoint2& c, const DPoint2& d);
// The line P1 P2 against the segment Q1 Q2: the point on the segment and t along the line
// (not limited to [0, 1]); t = -1 when false.
bool IntersectLineSegment(const DPoint2& p1, const DPoint2& p2, const DPoint2& q1,
                          const DPoint2& q2, DPoint2* point, float* t);
// x' = tx + c y - s x, y' = ty + c x + s y: a frame point (x across, y along) of the frame with
// origin (tx, ty) and direction (c, s) into the world, in place.
void Rotate2D(float& x, float& y, float tx, float ty, float c, float s);
// (x, y) becomes (across, along) in the frame with origin A and direction unit(B - A);
// unchanged when A = B.
void WorldToSegmentFrame(float& x, float& y, const DPoint2& a, const DPoint2& b);
// 0.001 <= (P - C).(D - C) <= lenCD^2 - 0.001 and the same for A, B (the CD test first).
bool ProjectsWithinBoth(const DPoint2& p, const DPoint2& a, const DPoint2& b, const DPoint2& c,
                        const DPoint2& d, float length_ab, float length_cd);
// Intervals with ends in any order; true when they overlap (touching counts), the lower end of
// the overlap written.
bool IntervalOverlap(float a1, float a2, float b1, float b2, float* lower);
bool IntervalsNear(float a, float b, float c, float d, float margin);
// Two rectangles, each of centre C, unit direction u, full size b along u and a across it.
bool BoxesOverlap(const DPoint2& c1, float a1, float b1, const DPoint2& u1, const DPoint2& c2,
                  float a2, float b2, const DPoint2& u2);
// Squared distance from P to the segment AB (A != B).
float SegmentDistanceSq(const DPoint2& p, const DPoint2& a, const DPoint2& b);
bool PointNearSegment(const DPoint2& p, const DPoint2& a, const DPoint2& b, float r);
// The distance ahead of O along the unit r at which a box enters the band of half width h.
float CorridorDistanceToBox(const DPoint2& o, const DPoint2& r, const DPoint2& c, const DPoint2& u,
                            float e1, float e2, float e3, float e4, float h);
bool CorridorEntryPoint(const DPoint2& o, const DPoint2& r, const DPoint2& a, const DPoint2& b,
                        float h, DPoint2* point);
// Truncation toward zero, plus one when the remainder is at least AI_ROUND_THRESHOLD; values
// beyond the int range saturate and a value that is not a number gives 0.
int RoundToInt(float x);
// floor(x) as an int, saturating, 0 for a value that is not a number.
int Floor_To_Int(float x);
