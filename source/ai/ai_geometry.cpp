/*
 * Answers whether and where segments, intervals, boxes and corridors meet in the plane, and turns
 * points between the world and a segment's frame. Both intersection functions form a numerator and
 * a denominator and let Parameter_Rejected settle the range before they divide. The corridor
 * functions first turn points into a distance ahead and a lateral offset, then work on box edges
 * or a single edge in those numbers. Side values and corridor offsets are positive to the right of
 * the direction, while across in the segment frame is positive to the left.
 */
#include "ai/ai_geometry.h"

#include <algorithm>
#include <cmath>

// With A (0, 0), B (0, 10) and P (2, 5) this is 2 * 10 - 5 * 0 = 20: positive to the right of
// A->B.
float Side(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
}

DPoint2 Unit(const DPoint2& a) {
    const float sq = Length_Sq(a);
    if (sq <= 1e-12f)
        return {0, 0};
    const float length = std::sqrt(sq);
    return {a.x / length, a.y / length};
}

namespace {

// Each component is tested by itself, not the length: (0.0009, 0.0009) is degenerate though it is
// about 0.0013 long.
bool Degenerate(const DPoint2& d) {
    return -AI_EPSILON < d.x && d.x < AI_EPSILON && -AI_EPSILON < d.y && d.y < AI_EPSILON;
}

void Write(DPoint2* point, const DPoint2& value, float* t, float t_value) {
    if (point)
        *point = value;
    if (t)
        *t = t_value;
}

// The intersection parameter's common rejections: false when num / den lies outside [0, 1]
// (with the numerator slack) or the lines are parallel.
bool Parameter_Rejected(float num, float den) {
    // Opposite signs mean a negative quotient; this and the tests below avoid dividing by a
    // denominator near zero.
    if (num * den < 0)
        return true;
    if (-AI_EPSILON < den && den < AI_EPSILON)
        return true;
    // For a positive denominator the quotient passes 1 when num exceeds den: 5 over 4 is rejected,
    // 4 over 4 is kept. The next test mirrors this for a negative one.
    if (den > 0 && num - den > AI_NUMERATOR_SLACK)
        return true;
    if (den < 0 && num - den < -AI_NUMERATOR_SLACK)
        return true;
    return false;
}

// Signed distance ahead (s) and lateral offset (l) of Q in the corridor of O and r.
void Corridor_Coordinates(const DPoint2& o, const DPoint2& r, const DPoint2& q, float& s,
                          float& l) {
    // The value s is a true distance only when r has unit length.
    const DPoint2 d = q - o;
    s = Dot(d, r);
    l = d.x * r.y - d.y * r.x;
}

} // namespace

bool IntersectSegments(const DPoint2& p1, const DPoint2& p2, const DPoint2& q1, const DPoint2& q2,
                       DPoint2* point, float* t) {
    if (t)
        *t = -1;
    const DPoint2 d1 = p2 - p1, d2 = q2 - q1;
    if (Degenerate(d1) || Degenerate(d2))
        return false;
    // For P (0, 0)->(10, 0) and Q (4, -2)->(4, 2), num is -16 and den is -40, so t is 0.4 and the
    // point (4, 0).
    const float num = d2.x * (q2.y - p1.y) - d2.y * (q2.x - p1.x);
    const float den = d2.x * d1.y - d2.y * d1.x;
    if (Parameter_Rejected(num, den))
        return false;
    const float tt = num / den;
    const DPoint2 x = p1 + d1 * tt;
    Write(point, x, t, tt);
    // The range on Q is tested along one axis in which Q has extent, x before y, and without
    // slack.
    if (d2.x > AI_EPSILON)
        return q1.x <= x.x && x.x <= q2.x;
    if (d2.x < -AI_EPSILON)
        return q2.x <= x.x && x.x <= q1.x;
    if (d2.y > AI_EPSILON)
        return q1.y <= x.y && x.y <= q2.y;
    if (d2.y < -AI_EPSILON)
        return q2.y <= x.y && x.y <= q1.y;
    return true;
}

bool SegmentsCross(const DPoint2& a, const DPoint2& b, const DPoint2& c, const DPoint2& d) {
    // Two ends clearly on the same side of the other segment's line separate the two; an end
    // within the tolerance counts as touching.
    const float sc = Side(c, a, b), sd = Side(d, a, b);
    if ((sc > AI_EPSILON && sd > AI_EPSILON) || (sc < -AI_EPSILON && sd < -AI_EPSILON))
        return false;
    const float sa = Side(a, c, d), sb = Side(b, c, d);
    if ((sa > AI_EPSILON && sb > AI_EPSILON) || (sa < -AI_EPSILON && sb < -AI_EPSILON))
        return false;
    return true;
}

bool IntersectLineSegment(const DPoint2& p1, const DPoint2& p2, const DPoint2& q1,
                          const DPoint2& q2, DPoint2* point, float* t) {
    if (t)
        *t = -1;
    const DPoint2 d = p2 - p1, e = q2 - q1;
    const float num = d.x * (q2.y - p1.y) - d.y * (q2.x - p1.x);
    const float den = d.x * e.y - d.y * e.x;
    if (Parameter_Rejected(num, den))
        return false;
    // The quotient runs from Q2 back to Q1, hence 1 minus it. For the line (0, 0)->(10, 0) and Q
    // (4, -1)->(4, 3) it is 30 / 40, u is 0.25 and the point (4, 0).
    const float u = 1 - num / den;
    const DPoint2 x = q1 + e * u;
    // Divides by d.y when d.x is near zero. A line with P1 = P2 does not get here, as its den is
    // 0.
    const float along =
        (-AI_EPSILON < d.x && d.x < AI_EPSILON) ? (x.y - p1.y) / d.y : (x.x - p1.x) / d.x;
    Write(point, x, t, along);
    return true;
}

void Rotate2D(float& x, float& y, float tx, float ty, float c, float s) {
    // Both inputs are copied first because x is overwritten before y is computed.
    const float across = x, along = y;
    x = tx + c * along - s * across;
    y = ty + c * across + s * along;
}

void WorldToSegmentFrame(float& x, float& y, const DPoint2& a, const DPoint2& b) {
    const DPoint2 d = b - a;
    const float length = std::sqrt(Length_Sq(d));
    if (!(length > 0))
        return;
    const float c = d.x / length, s = d.y / length;
    const float dx = x - a.x, dy = y - a.y;
    x = c * dy - s * dx;
    y = c * dx + s * dy;
}

bool ProjectsWithinBoth(const DPoint2& p, const DPoint2& a, const DPoint2& b, const DPoint2& c,
                        const DPoint2& d, float length_ab, float length_cd) {
    // The dot product is the projection times the length, so it is compared with the squared
    // length: a projection of 3 on a length of 10 gives 30, within 0.001 to 99.999.
    const float on_cd = Dot(p - c, d - c);
    if (!(AI_EPSILON <= on_cd && on_cd <= length_cd * length_cd - AI_EPSILON))
        return false;
    const float on_ab = Dot(p - a, b - a);
    return AI_EPSILON <= on_ab && on_ab <= length_ab * length_ab - AI_EPSILON;
}

bool IntervalOverlap(float a1, float a2, float b1, float b2, float* lower) {
    const float lo = std::max(std::min(a1, a2), std::min(b1, b2));
    const float hi = std::min(std::max(a1, a2), std::max(b1, b2));
    if (!(lo <= hi))
        return false;
    if (lower)
        *lower = lo;
    return true;
}

bool IntervalsNear(float a, float b, float c, float d, float margin) {
    // Distance of the centres against the half lengths plus the margin: 0..4 and 7..9 with margin
    // 3 give 6 <= 3 + 3, so they are near.
    return std::fabs((a + b) - (c + d)) / 2 <= (std::fabs(a - b) + std::fabs(c - d)) / 2 + margin;
}

bool BoxesOverlap(const DPoint2& c1, float a1, float b1, const DPoint2& u1, const DPoint2& c2,
                  float a2, float b2, const DPoint2& u2) {
    // Two rectangles are apart exactly when one of their four edge directions separates them. The
    // sizes are full, hence the halving, and u1 and u2 must be unit vectors.
    const DPoint2 m1(u1.y, -u1.x), m2(u2.y, -u2.x);
    const DPoint2 d = c1 - c2;
    const float uu = std::fabs(Dot(u1, u2)), mu = std::fabs(Dot(m1, u2));
    const float um = std::fabs(Dot(u1, m2)), mm = std::fabs(Dot(m1, m2));
    if (std::fabs(Dot(d, u2)) > (b2 + uu * b1 + mu * a1) / 2)
        return false;
    if (std::fabs(Dot(d, m2)) > (a2 + um * b1 + mm * a1) / 2)
        return false;
    if (std::fabs(Dot(d, u1)) > (b1 + uu * b2 + um * a2) / 2)
        return false;
    if (std::fabs(Dot(d, m1)) > (a1 + mu * b2 + mm * a2) / 2)
        return false;
    return true;
}

float SegmentDistanceSq(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    const DPoint2 v = b - a;
    const float vv = Length_Sq(v);
    const float c = Cross(p - a, v);
    float result = c * c / vv;
    const float t1 = Dot(p - a, v), t2 = Dot(p - b, v);
    // Equal signs put the foot of the perpendicular beyond an end, so the squared way along to the
    // nearer end is added: A (0, 0), B (10, 0), P (13, 4) gives 16 + 9 = 25.
    if ((t1 > AI_EPSILON && t2 > AI_EPSILON) || (t1 < -AI_EPSILON && t2 < -AI_EPSILON))
        result += std::min(t1 * t1, t2 * t2) / vv;
    return result;
}

bool PointNearSegment(const DPoint2& p, const DPoint2& a, const DPoint2& b, float r) {
    const DPoint2 v = b - a, q = p - a;
    const float vv = Length_Sq(v);
    const float c = Cross(q, v);
    if (c * c > r * r * vv)
        return false;
    const float t = Dot(q, v);
    if (t < 0 && Length_Sq(q) > r * r)
        return false;
    if (t > vv && Length_Sq(p - b) > r * r)
        return false;
    return true;
}

float CorridorDistanceToBox(const DPoint2& o, const DPoint2& r, const DPoint2& c, const DPoint2& u,
                            float e1, float e2, float e3, float e4, float h) {
    const DPoint2 n(u.y, -u.x);
    const DPoint2 corners[4] = {c + u * e3 + n * e1, c + u * e3 - n * e2, c - u * e4 - n * e2,
                                c - u * e4 + n * e1};
    float smallest = AI_CORRIDOR_NOTHING, largest = -AI_CORRIDOR_NOTHING;
    for (int i = 0; i < 4; ++i) {
        float sa, la, sb, lb;
        Corridor_Coordinates(o, r, corners[i], sa, la);
        Corridor_Coordinates(o, r, corners[(i + 1) % 4], sb, lb);
        if ((sa < -AI_CORRIDOR_REACH && sb < -AI_CORRIDOR_REACH) ||
            (sa > AI_CORRIDOR_REACH && sb > AI_CORRIDOR_REACH))
            continue;
        if ((la > h && lb > h) || (la < -h && lb < -h))
            continue;
        const bool a_near = sa < sb;
        const float s_near = a_near ? sa : sb, l_near = a_near ? la : lb;
        const float s_far = a_near ? sb : sa, l_far = a_near ? lb : la;
        float entry;
        const float spread = std::fabs(l_far - l_near);
        if (std::fabs(l_near) <= h || !(spread > 0))
            entry = s_near;
        else
            entry = s_near + (s_far - s_near) * (std::fabs(l_near) - h) / spread;
        smallest = std::min(smallest, entry);
        largest = std::max(largest, entry);
    }
    // A box wholly behind counts as nothing ahead, but one that reaches from behind to ahead gives
    // its negative entry. With no edge in the band, smallest still holds the nothing value.
    if (smallest < 0 && largest < 0)
        return AI_CORRIDOR_NOTHING;
    return smallest;
}

bool CorridorEntryPoint(const DPoint2& o, const DPoint2& r, const DPoint2& a, const DPoint2& b,
                        float h, DPoint2* point) {
    float sa, la, sb, lb;
    Corridor_Coordinates(o, r, a, sa, la);
    Corridor_Coordinates(o, r, b, sb, lb);
    if ((sa < -AI_CORRIDOR_REACH && sb < -AI_CORRIDOR_REACH) ||
        (sa > AI_CORRIDOR_REACH && sb > AI_CORRIDOR_REACH))
        return false;
    // An edge lying exactly on the border of the band is rejected here, while
    // CorridorDistanceToBox accepts it.
    if ((la >= h && lb >= h) || (la <= -h && lb <= -h))
        return false;
    const bool a_near = sa < sb;
    const DPoint2& near = a_near ? a : b;
    const DPoint2& far = a_near ? b : a;
    const float l_near = a_near ? la : lb, l_far = a_near ? lb : la;
    const float spread = std::fabs(l_far - l_near);
    DPoint2 result = near;
    if (!(std::fabs(l_near) < h) && spread > 0)
        result = near + (far - near) * ((std::fabs(l_near) - h) / spread);
    if (point)
        *point = result;
    return true;
}

int Floor_To_Int(float x) {
    if (std::isnan(x))
        return 0;
    // The limits are tested in double, as float cannot hold 2147483647 exactly and converting a
    // value outside int is undefined.
    const double f = std::floor(double(x));
    if (f >= 2147483647.0)
        return 2147483647;
    if (f <= -2147483648.0)
        return -2147483647 - 1;
    return int(f);
}

int RoundToInt(float x) {
    if (std::isnan(x))
        return 0;
    if (double(x) >= 2147483647.0)
        return 2147483647;
    if (double(x) <= -2147483648.0)
        return -2147483647 - 1;
    const int n = int(x);
    // 2.45 gives 3 and 2.44 gives 2. A negative value has no positive remainder, so -1.9 gives -1.
    return double(x) - double(n) >= AI_ROUND_THRESHOLD ? n + 1 : n;
}
