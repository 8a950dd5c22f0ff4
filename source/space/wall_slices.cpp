// Wall slices and planar sliding (see wall_slices.h), and the members of BodyMover that build
// the move frame, slice the walls and test circles, paths and rectangles against them.
#include "space/wall_slices.h"

#include "kernel/takt_meter.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "space/body_mover.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/volume_query.h"
#include "space/world_polygon.h"

#include <cmath>

namespace {

// Walls are reduced to flat 2D segments in a frame whose origin is the move's start and whose x
// axis is the move direction; the circle, path and rectangle tests work on those segments.
// Set_Move_Frame stores the extents that Inside_Move_Rectangle reads, so it must run before a
// slide, and returns a box and axes of the form Collect_Wall_Segments takes. Collect_Wall_Segments
// cuts world polygons and hull triangles to a height slab and appends their projected edges.
// Slide_Along_Wall drives Bisection_Search with tests on the walls member. Clipping shares static
// rings, so a clipped ring must be used before the next clip.
constexpr float PI = 3.14159265358979f;
constexpr int SLICE_COUNTER = 35;            // processor-tick counter of the slice
constexpr float MIN_SEGMENT_LENGTH2 = 0.01f; // edges of 0.1 or less are dropped
constexpr uint32_t CLIMBABLE_FLAG = 0x400000;
constexpr uint32_t NPC_STEP_OVER_FLAG = 0x2000; // an NPC that may be stepped over
constexpr uint32_t PHYSICS_IGNORED = 0x2;       // physics state: ignored by slices and heights

// Signed: positive when b lies counterclockwise of a, zero when they are parallel. (1,0) with
// (0,1) gives 1.
float Cross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

} // namespace

// ---- Bisection_Search ---------------------------------------------------------------------------

void Bisection_Search::Init(float lo_, float hi_, float tolerance_) {
    // The search keeps the border between good and bad probes between lo and hi. The caller loops
    // on Next_Probe and must answer each probe with exactly one of Report_Good, Report_Bad or
    // Shrink, since the interval moves only there. Example with 0..8 and tolerance 1: 0 good, 8
    // bad, 4 good, 6 bad, 5 good, 5.5 bad leaves 5..5.5 and the result 5.
    lo = lo_, hi = hi_, tolerance = tolerance_;
    found = started = bracketed = false;
}

bool Bisection_Search::Next_Probe(float& value) {
    // An interval shorter than the tolerance from the outset yields no probe at all, and so no
    // result.
    if (hi - lo < tolerance)
        return false;
    // The order is lo, then hi, then midpoints. The two ends must be judged first, because they
    // decide which side of the interval is the good one.
    probe = !started ? lo : !bracketed ? hi : (lo + hi) * 0.5f;
    value = probe;
    return true;
}

void Bisection_Search::Report_Good() {
    if (!started) {
        started = true;
        first_good = true;
    } else if (!bracketed) {
        // Both ends good: there is no border to look for, so the middle is taken as the result
        // without being probed, and the collapsed interval ends the loop.
        if (first_good) {
            found = true;
            lo = hi = best = (lo + hi) * 0.5f;
        } else
            bracketed = true;
    } else {
        found = true;
        best = probe;
        // The good end moves up to the probe: that is lo when the first probe was good, hi
        // otherwise. The border stays enclosed.
        if (first_good)
            lo = probe;
        else
            hi = probe;
    }
}

void Bisection_Search::Report_Bad() {
    if (!started) {
        started = true;
        first_good = false;
    } else if (!bracketed) {
        // One good and one bad end bracket the border. Two bad ends collapse the interval with
        // found still false, so Get_Result reports failure.
        if (first_good)
            bracketed = true;
        else
            lo = hi = (lo + hi) * 0.5f;
    } else if (first_good)
        hi = probe;
    else
        lo = probe;
}

// Answer for a probe that could not be judged. Before the first verdict lo creeps up by one
// tolerance, before the second hi creeps down by one, and the same end is probed again. Once
// bracketed, the search stops there and keeps whatever best it already has.
void Bisection_Search::Shrink() {
    if (!started)
        lo += tolerance;
    else if (!bracketed)
        hi -= tolerance;
    else
        lo = hi = (lo + hi) * 0.5f;
}

// A single good end does not count as a result; it takes two good ends or a good midpoint. On
// false, value is left untouched.
bool Bisection_Search::Get_Result(float& value) const {
    if (!found)
        return false;
    value = best;
    return true;
}

// ---- Planar helpers -----------------------------------------------------------------------------

void Closest_Point_On_Line(float x, float y, const Wall_Segment& s, float out[2], bool* inside) {
    float ux = 0, uy = 0;
    // A segment of practically no length keeps a zero direction, which avoids the division; g is
    // then 0, the result is the first end, and inside comes out true.
    if (s.length2 > 1e-12f) {
        const float inv = 1.0f / std::sqrt(s.length2);
        ux = (s.x2 - s.x1) * inv, uy = (s.y2 - s.y1) * inv;
    }
    const float g = (x - s.x1) * ux + (y - s.y1) * uy;
    out[0] = s.x1 + g * ux;
    out[1] = s.y1 + g * uy;
    // Comparing g * g with the squared length spares another root; g >= 0 has to be tested
    // separately because squaring loses the sign.
    if (inside)
        *inside = g >= 0 && g * g <= s.length2;
}

void Closest_Point_On_Segment(float x, float y, const Wall_Segment& s, float out[2]) {
    bool inside = false;
    Closest_Point_On_Line(x, y, s, out, &inside);
    if (inside)
        return;
    // The foot of the perpendicular lies past an end, so the nearer end is the closest point; a
    // tie goes to the first end.
    const float d1 = (x - s.x1) * (x - s.x1) + (y - s.y1) * (y - s.y1);
    const float d2 = (x - s.x2) * (x - s.x2) + (y - s.y2) * (y - s.y2);
    out[0] = d1 <= d2 ? s.x1 : s.x2;
    out[1] = d1 <= d2 ? s.y1 : s.y2;
}

// a and b may be any two opposite corners, in either order. Points on the border count as inside,
// and z is ignored.
bool Point_In_Rectangle(const Vector3D& p, const Vector3D& a, const Vector3D& b) {
    const float x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
    const float y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

Wall_Segment Make_Wall_Segment(const Vector3D& a, const Vector3D& b, const Vector3D& origin,
                               const Vector3D& axis_x, const Vector3D& axis_y) {
    Wall_Segment s;
    // The axes must be unit length and at right angles, or distances in the flat frame would no
    // longer match those in the world. With horizontal axes the height drops out here.
    s.x1 = (a - origin).Dot(axis_x);
    s.y1 = (a - origin).Dot(axis_y);
    s.x2 = (b - origin).Dot(axis_x);
    s.y2 = (b - origin).Dot(axis_y);
    s.length2 = (s.x2 - s.x1) * (s.x2 - s.x1) + (s.y2 - s.y1) * (s.y2 - s.y1);
    return s;
}

Vector3D Vec2_Difference(const Vector3D& a, const Vector3D& b) {
    return {a.x - b.x, a.y - b.y, 0};
}

bool SegmentsCross(const Vector3D& a1, const Vector3D& a2, const Vector3D& b1, const Vector3D& b2) {
    // Solves a1 + s a = b1 + u b. For (0,0)-(2,0) and (1,-1)-(1,1) the denominator is 4 and s = u
    // = 2/4 = 0.5, so they cross at (1,0).
    const Vector3D a = Vec2_Difference(a2, a1), b = Vec2_Difference(b2, b1);
    const Vector3D w = Vec2_Difference(b1, a1);
    const float denominator = Cross2(a.x, a.y, b.x, b.y);
    if (std::fabs(denominator) < 1e-12f)
        return false; // parallel: they never cross (collinear overlap is caught by the ends)
    const float s = Cross2(w.x, w.y, b.x, b.y) / denominator;
    const float u = Cross2(w.x, w.y, a.x, a.y) / denominator;
    // The tolerance is a fraction of each segment's length, not a distance. It lets segments that
    // meet at an end count as crossing despite rounding.
    constexpr float tolerance = 0.001f;
    return s >= -tolerance && s <= 1 + tolerance && u >= -tolerance && u <= 1 + tolerance;
}

// ---- Clipping -----------------------------------------------------------------------------------

namespace {
// Two rings, because each plane's pass reads one while it writes the other.
Vector3D Clip_Scratch[2][CLIP_RING_MAX];
Clip_Ring Clip_Result;
} // namespace

// Keeps the part of the polygon behind every plane, cutting by one plane after another. Null means
// nothing is left. The returned ring is shared static storage that the next call overwrites; with
// a caller's ring and no planes it points at the caller's own points. A previous result may be
// passed in as the ring. Corners beyond CLIP_RING_MAX are dropped.
const Clip_Ring* Clip_Polygon_By_Planes(const WorldPolygon* polygon, const Clip_Ring* ring,
                                        const Plane3D* planes, int plane_count) {
    // The current ring: either a source that is not ours (the polygon's corners, a caller's
    // triangle), read through `at`, or one of the scratch rings.
    int count = 0;
    const Vector3D* source = nullptr;
    WorldVertex* const* corners = nullptr;
    if (polygon) {
        count = polygon->vertex_count;
        corners = polygon->vertices;
    } else if (ring) {
        count = ring->count;
        source = ring->points;
    }
    // Must come before the loop, which starts from at(count - 1).
    if (count <= 0)
        return nullptr;
    auto at = [&](int i) -> const Vector3D& { return corners ? corners[i]->position : source[i]; };
    // Write to the scratch ring the source is not.
    int out_index = (source == Clip_Scratch[0]) ? 1 : 0;
    // Plane_Classify_Point works through globals, so the caller's current plane is put back on
    // both ways out of the loop.
    const Plane3D* saved_plane = Classify_Plane;
    for (int k = 0; k < plane_count; ++k) {
        Classify_Plane = &planes[k];
        Vector3D* out = Clip_Scratch[out_index];
        int n = 0;
        bool any_behind = false;
        // Starting from the last corner makes the closing edge of the ring go through the same
        // code as the others.
        Vector3D prev = at(count - 1);
        Plane_Classify_Point(prev);
        int prev_side = Classify_Side;
        float prev_distance = Classify_Distance;
        auto emit = [&](const Vector3D& p) {
            if (n < CLIP_RING_MAX)
                out[n++] = p;
        };
        for (int i = 0; i < count; ++i) {
            const Vector3D cur = at(i);
            Plane_Classify_Point(cur);
            const int side = Classify_Side;
            const float distance = Classify_Distance;
            auto crossing = [&]() {
                // Used only between a point in front and one behind, so the distances have
                // opposite signs and the divisor cannot be zero. Distances 3 and -1 give f = 3/4.
                const float f = prev_distance / (prev_distance - distance);
                return prev + (cur - prev) * f;
            };
            if (side == PLANE_BEHIND) {
                any_behind = true;
                // Entering the kept side: the crossing goes out before the corner, so the ring
                // keeps its order. From a corner on the plane no crossing is needed, as that
                // corner was already emitted.
                if (prev_side == PLANE_FRONT)
                    emit(crossing());
                emit(cur);
            } else if (side == PLANE_ON) {
                emit(cur);
            } else if (prev_side == PLANE_BEHIND)
                emit(crossing());
            prev = cur, prev_side = side, prev_distance = distance;
        }
        // A ring that merely touches the plane counts as gone too. A floor polygon lying exactly
        // at the slab's top therefore adds no segments.
        if (!any_behind) {
            Classify_Plane = saved_plane;
            return nullptr;
        }
        // From here on `at` reads the scratch ring just written, and the next plane writes to the
        // other one.
        corners = nullptr;
        source = out;
        count = n;
        out_index ^= 1;
    }
    Classify_Plane = saved_plane;
    if (corners) {
        // No plane: the result is the polygon's own corners, copied.
        int n = count < CLIP_RING_MAX ? count : CLIP_RING_MAX;
        for (int i = 0; i < n; ++i)
            Clip_Scratch[out_index][i] = corners[i]->position;
        source = Clip_Scratch[out_index];
        count = n;
    }
    Clip_Result.count = count;
    Clip_Result.points = source;
    return &Clip_Result;
}

// For x' = R x + t the plane n . x = d becomes (R n) . x' = d + (R n) . t. With no rotation and t
// = (0,0,10), z = 5 becomes z = 15. It relies on r being a pure rotation.
Plane3D Carry_Plane(const Plane3D& plane, const Matrix3D& r, const Vector3D& t) {
    Plane3D out;
    out.normal = plane.normal;
    out.normal.Rotate(r);
    out.d = out.normal.Dot(t) + plane.d;
    return out;
}

// ---- Fan location -------------------------------------------------------------------------------

bool Locate_In_Polygon_Fan(const WorldPolygon* polygon, const Vector3D& p, float& b1, float& b2,
                           int& triangle, bool strict) {
    // The fan's triangle i is made of corners 0, i and i + 1, with i from 1 to n - 2. The result
    // expresses p as w0 + b1 (w(i) - w0) + b2 (w(i+1) - w0).
    const int n = polygon ? polygon->vertex_count : 0;
    if (n < 3)
        return false;
    auto w = [&](int i) -> const Vector3D& { return polygon->vertices[i]->position; };
    const Vector3D d = p - w(0);
    int chosen = -1;
    // Without strict the last triangle is not tested but taken as the fallback. With five corners,
    // triangles 1 and 2 are tested and 3 is assumed, so a point outside still gets weights,
    // possibly outside 0..1.
    const int last = strict ? n - 1 : n - 2; // the first i below this that holds d
    for (int i = 1; i < last; ++i) {
        const Vector3D a = w(i) - w(0), b = w(i + 1) - w(0);
        // Both cross products point the same way when d runs between a and b. A point on corner 0
        // gives zero and takes the first triangle.
        if (a.Cross(d).Dot(d.Cross(b)) >= 0) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        if (strict)
            return false;
        chosen = n - 2;
    }
    const Vector3D a = w(chosen) - w(0), b = w(chosen + 1) - w(0);
    if (strict) {
        // Beyond the far edge: p and w0 on different sides of the edge w(i) -> w(i+1).
        const Vector3D edge = w(chosen + 1) - w(chosen);
        const Vector3D to_p = edge.Cross(p - w(chosen));
        const Vector3D to_w0 = edge.Cross(w(0) - w(chosen));
        if (to_p.Dot(to_w0) < 0)
            return false;
    }
    triangle = chosen;
    // d = b1 a + b2 b in the first coordinate plane that solves it.
    const float pairs[3][2][2] = {
        {{a.x, a.y}, {b.x, b.y}}, {{a.x, a.z}, {b.x, b.z}}, {{a.y, a.z}, {b.y, b.z}}};
    const float dv[3][2] = {{d.x, d.y}, {d.x, d.z}, {d.y, d.z}};
    for (int k = 0; k < 3; ++k) {
        const float det = pairs[k][0][0] * pairs[k][1][1] - pairs[k][0][1] * pairs[k][1][0];
        // A polygon standing upright has no area seen from above, so its x, y determinant is about
        // zero and another pair of axes must serve. If all three fail, the triangle has no area
        // and b1 and b2 stay unwritten.
        if (std::fabs(det) > 1e-20f) {
            b1 = (dv[k][0] * pairs[k][1][1] - dv[k][1] * pairs[k][1][0]) / det;
            b2 = (pairs[k][0][0] * dv[k][1] - pairs[k][0][1] * dv[k][0]) / det;
            return true;
        }
    }
    return false;
}

// ---- The mover's frame and planar tests ---------------------------------------------------------

Move_Frame BodyMover::Set_Move_Frame(const Vector3D& start, const Vector3D& target) {
    // Besides returning the frame this sets the across_ and along_ members, measured from start.
    // With radius 0.5 and length 2 the rectangle reaches 3 to each side and 3.75 forwards and
    // backwards.
    Move_Frame f;
    const float dx = target.x - start.x, dy = target.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    f.length = length;
    // Start and target at the same place in plan still need a valid axis, so x is used instead of
    // dividing by almost zero.
    f.dir = length < 1e-6f ? Vector3D(1, 0, 0) : Vector3D(dx / length, dy / length, 0);
    f.perp = Vector3D(-f.dir.y, f.dir.x, 0);
    across_plus = 2 * radius + length;
    across_minus = -across_plus;
    along_plus = 1.5f * radius + 1.5f * length;
    along_minus = -along_plus;
    // The box is flat at the start's height; Collect_Wall_Segments puts its own z range in. The
    // huge values make the first corner set all four sides.
    f.box.min = Vector3D(1e20f, 1e20f, start.z);
    f.box.max = Vector3D(-1e20f, -1e20f, start.z);
    for (int i = 0; i < 4; ++i) {
        // The two low bits of i pick the signs, so the four passes cover the four corners of the
        // turned rectangle.
        const float a = (i & 1) ? along_plus : along_minus;
        const float c = (i & 2) ? across_plus : across_minus;
        const Vector3D corner = start + f.dir * a + f.perp * c;
        f.box.min.x = corner.x < f.box.min.x ? corner.x : f.box.min.x;
        f.box.min.y = corner.y < f.box.min.y ? corner.y : f.box.min.y;
        f.box.max.x = corner.x > f.box.max.x ? corner.x : f.box.max.x;
        f.box.max.y = corner.y > f.box.max.y ? corner.y : f.box.max.y;
    }
    return f;
}

// Reports the first segment hit in list order, not the nearest. The pointer in touched refers into
// the list and holds only while the list is unchanged; it is not written when nothing is hit. A
// circle exactly r away does not hit.
bool BodyMover::Circle_Hits_Walls(float x, float y, float r, const Wall_Segment_List& list,
                                  const Wall_Segment** touched, bool skip_climbable) const {
    const float r2 = r * r;
    for (const Wall_Segment& s : list) {
        if (skip_climbable && (s.flags & WALL_CLIMBABLE))
            continue;
        const float ax = x - s.x1, ay = y - s.y1;
        const float bx = x - s.x2, by = y - s.y2;
        bool hit = ax * ax + ay * ay < r2 || bx * bx + by * by < r2;
        if (!hit) {
            const float ex = s.x2 - s.x1, ey = s.y2 - s.y1;
            // The projection is left multiplied by the segment's length, so it is compared with
            // length2. Outside that range the end tests above have already decided.
            const float projection = ax * ex + ay * ey;
            if (projection > 0 && projection < s.length2) {
                const float cross = Cross2(ax, ay, ex, ey);
                // Distance below r, squared and multiplied by length2 to avoid a root and a
                // division. For (0,0)-(4,0), the point (2,1) and r = 1.5: 16 < 2.25 * 16, a hit.
                hit = cross * cross < r2 * s.length2;
            }
        }
        if (hit) {
            if (touched)
                *touched = &s;
            return true;
        }
    }
    return false;
}

// Walks the path in steps of `step`, leaving out both ends, with circles of radius `step`. A place
// blocks only if the centre circle and those half a step to either side all hit, so a wall brushed
// on one side lets the path through.
bool BodyMover::Path_Blocked(float x1, float y1, float x2, float y2, float step,
                             const Wall_Segment_List& list) const {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Also guards the divisions below: past this line length is greater than a positive step.
    if (!(step > 0) || step >= length)
        return false;
    const float ux = dx / length, uy = dy / length;
    const float nx = -uy * step * 0.5f, ny = ux * step * 0.5f;
    for (float d = step; d < length; d += step) {
        const float cx = x1 + ux * d, cy = y1 + uy * d;
        if (Circle_Hits_Walls(cx, cy, step, list, nullptr, false) &&
            Circle_Hits_Walls(cx + nx, cy + ny, step, list, nullptr, false) &&
            Circle_Hits_Walls(cx - nx, cy - ny, step, list, nullptr, false))
            return true;
    }
    return false;
}

// The angle a stands for the direction (-sin a, cos a), so 0 is straight across the move. A wall
// from (0,0) to (1,1) gives -PI/4. The results stay between -PI/2 and PI/2.
float BodyMover::Slide_Angle(float x, float y, const Wall_Segment& w) const {
    float c[2];
    bool inside = false;
    Closest_Point_On_Line(x, y, w, c, &inside);
    const float gap = std::sqrt((c[0] - x) * (c[0] - x) + (c[1] - y) * (c[1] - y));
    // If the wall's endless line passes nearer than the radius, the contact is treated as one with
    // an end of the wall. The 0.001 allows for rounding when the circle just rests on the side.
    if (c[0] >= 0 && gap >= radius - 0.001f) {
        // Against the wall's side: the slide follows the wall.
        const bool second_higher = w.y2 >= w.y1;
        // Always pointing from the lower to the higher end makes the angle independent of the
        // order in which the ends are stored.
        const float ax = second_higher ? w.x2 : w.x1, ay = second_higher ? w.y2 : w.y1;
        const float bx = second_higher ? w.x1 : w.x2, by = second_higher ? w.y1 : w.y2;
        return -std::atan2(ax - bx, ay - by);
    }
    // Against a point: the slide goes round it.
    float cp[2];
    Closest_Point_On_Segment(x, y, w, cp);
    const bool contact_higher = cp[1] >= y;
    const float px = contact_higher ? cp[0] : x, py = contact_higher ? cp[1] : y;
    const float qx = contact_higher ? x : cp[0], qy = contact_higher ? y : cp[1];
    // The slide runs at right angles to the line between centre and contact, hence the quarter
    // turn. A contact straight ahead gives -PI/2, then -PI, then 0 after the wrap: sideways.
    float angle = -std::atan2(px - qx, py - qy) - PI / 2;
    if (angle < -PI / 2)
        angle += PI;
    return angle;
}

// The whole circle, not just its centre, must lie in the rectangle of the last Set_Move_Frame.
// Positions outside it get no verdict in the slide search.
bool BodyMover::Inside_Move_Rectangle(float x, float y) const {
    return x >= along_minus + radius && x <= along_plus - radius && y >= across_minus + radius &&
           y <= across_plus - radius;
}

// The circle stands at (t + x, y) in the move frame. First a shift along (c, s), at right angles
// to the slide direction, is tried, then one along (-s, c). On success the correction is the
// offset to add to that position; on failure it is (0,0).
bool BodyMover::Slide_Along_Wall(float length, float angle, int side, float t, float x, float y,
                                 float& correction_x, float& correction_y) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float sign = side == 1 ? -1.0f : 1.0f;
    const float step = radius - 0.01f;
    // 1. Back off from the wall against the slide direction.
    Bisection_Search back;
    back.Init(0, length, 0.01f);
    const Wall_Segment* w2 = nullptr; // the wall a back-off probe touched last, or none
    float probe = 0;
    while (back.Next_Probe(probe)) {
        const float ox = -probe * c * sign, oy = -probe * s * sign;
        const float qx = t + x + ox, qy = y + oy;
        const Wall_Segment* touched = nullptr;
        // Tested before the walls: outside the rectangle the probe is neither free nor blocked, so
        // the interval just shrinks.
        if (!Inside_Move_Rectangle(qx, qy))
            back.Shrink();
        else if (Circle_Hits_Walls(qx, qy, radius, walls, &touched, false)) {
            w2 = touched;
            back.Report_Bad();
        } else if (Path_Blocked(0, 0, qx, qy, step, walls))
            back.Report_Bad();
        else
            back.Report_Good();
    }
    float distance = 0;
    if (back.Get_Result(distance)) {
        const float ox = -distance * c * sign, oy = -distance * s * sign;
        // Against a wall that turns the slide the other way, slide back along it instead.
        // Without a touched wall there is nothing to compare with: the back-off stands.
        const bool turns_back = w2 && std::fabs(angle) < 1.56f && [&] {
            const float a2 = Slide_Angle(t + x + ox, y + oy, *w2);
            return (a2 > 0 && angle < 0) || (a2 < 0 && angle > 0);
        }();
        if (!turns_back) {
            correction_x = ox, correction_y = oy;
            return true;
        }
    }
    // 3. Slide back along the wall.
    Bisection_Search along;
    along.Init(0, length, 0.01f);
    float vx_good = 0, vy_good = 0;
    bool any_good = false;
    while (along.Next_Probe(probe)) {
        const float bx = -s * probe, by = c * probe;
        bool good = false, no_verdict = false;
        // The exact position along the wall is tried first, then one 0.001 away from it in the
        // back-off direction, so that rounding does not make the wall being followed count as a
        // hit.
        for (float nudge : {0.0f, 0.001f * sign}) {
            float vx = bx - nudge * c, vy = by - nudge * s;
            // The correction must not carry the body forwards, so an offset with positive x is
            // turned round. At angle -PI/4 and probe 1, (0.707, 0.707) becomes (-0.707, -0.707).
            if (vx > 0)
                vx = -vx, vy = -vy;
            const float qx = t + x + vx, qy = y + vy;
            if (!Inside_Move_Rectangle(qx, qy)) {
                no_verdict = true;
                continue;
            }
            if (!Circle_Hits_Walls(qx, qy, radius, walls, nullptr, false)) {
                good = true;
                vx_good = vx, vy_good = vy;
                break;
            }
        }
        if (good) {
            any_good = true;
            // One free variant is enough. Failing that, a variant outside the rectangle outweighs
            // one that hit a wall, and the probe counts as undecided.
            along.Report_Good();
        } else if (no_verdict)
            along.Shrink();
        else
            along.Report_Bad();
    }
    float unused = 0;
    if (along.Get_Result(unused) && any_good) {
        // The last offset that passed is used instead of one computed from the search result,
        // because with both ends good that result is a midpoint nobody tested.
        correction_x = vx_good, correction_y = vy_good;
        return true;
    }
    correction_x = correction_y = 0;
    return false;
}

// The corners must form a rectangle in ring order. Turning by phi lays the edge from corner 0 to 1
// along x, so corners 0 and 2 span an upright rectangle. The end tests catch walls lying wholly
// inside, the edge tests those passing through.
bool BodyMover::Quad_Hits_Walls(const Vector3D corners[4], const Wall_Segment_List& list) const {
    const float phi = -std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x);
    const float c = std::cos(phi), s = std::sin(phi);
    auto turn = [&](float x, float y) { return Vector3D(c * x - s * y, s * x + c * y, 0); };
    const Vector3D p0 = turn(corners[0].x, corners[0].y);
    const Vector3D p2 = turn(corners[2].x, corners[2].y);
    for (const Wall_Segment& w : list) {
        if (Point_In_Rectangle(turn(w.x1, w.y1), p0, p2) ||
            Point_In_Rectangle(turn(w.x2, w.y2), p0, p2))
            return true;
        const Vector3D a(w.x1, w.y1, 0), b(w.x2, w.y2, 0);
        for (int i = 0; i < 4; ++i)
            if (SegmentsCross(a, b, corners[i], corners[(i + 1) & 3]))
                return true;
    }
    return false;
}

// ---- The slice ----------------------------------------------------------------------------------

namespace {

// The slice of one hit list or body, in the frame its points are given in.
struct Slice_Frame {
    Vector3D origin, dir, perp; // the move frame carried into this frame
    Plane3D planes[2];          // z <= top, z >= bottom carried into this frame
};

// World rings come with a frame carried into their own space, body rings with the starting frame
// plus rotation and offset; both end in the same flat coordinates. to_start and offset must be
// given together.
void Append_Ring_Segments(const Clip_Ring& ring, const Slice_Frame& f, const Matrix3D* to_start,
                          const Vector3D* offset, uint8_t flags, Wall_Segment_List& list) {
    for (int i = 0; i < ring.count; ++i) {
        // The first pass takes the last point, which closes the ring.
        Vector3D a = ring.points[i == 0 ? ring.count - 1 : i - 1];
        Vector3D b = ring.points[i];
        if (to_start) {
            // Body-local points to the query's starting frame: M l + p.
            a.Rotate(*to_start);
            b.Rotate(*to_start);
            a += *offset;
            b += *offset;
        }
        Wall_Segment s = Make_Wall_Segment(a, b, f.origin, f.dir, f.perp);
        // The upright edges of a wall shrink to points when flattened and are dropped here; its
        // top and bottom edges remain as segments.
        if (s.length2 > MIN_SEGMENT_LENGTH2) {
            s.flags = flags;
            list.Append(s);
        }
    }
}

// Cars and players count whatever their state; a human NPC counts unless its step-over flag is
// set. fields is read without a check, so the caller must have ruled out null.
bool Is_Unsteppable(const Space_Entity_class* e, const Model_Entity_Fields* fields) {
    if (e->class_bits & (CLASS_CAR | CLASS_PLAYER))
        return true;
    return (e->class_bits & CLASS_NPC_HUMAN) && !(fields->state & NPC_STEP_OVER_FLAG);
}

} // namespace

void BodyMover::Collect_Wall_Segments(const Box3D& move_box, Vector3D dir, Vector3D perp,
                                      const Vector3D& start, float top, float bottom,
                                      Wall_Segment_List& list, bool lower_people, float feet,
                                      bool people_as_squares) {
    Takt_Start(SLICE_COUNTER);
    // Cleared before the early return, so that an entity without a space leaves an empty list and
    // not the previous slice.
    list.Clear();
    Box3D box = move_box;
    // With lower_people the query must already reach down to feet, or low bodies would not be
    // found. World polygons are still cut at bottom.
    box.min.z = lower_people ? feet : bottom;
    box.max.z = top;
    Space_class* space =
        entity ? (entity->Owner() ? entity->Owner() : Space_Entity_class::Get_Space(entity))
               : nullptr;
    if (!space) {
        Takt_Stop(SLICE_COUNTER);
        return;
    }
    HitList* chain = WorldCollision::Query_Volume(space, entity, &box, nullptr, VQ_MOVER_FLAGS);
    Slice_Frame base;
    base.origin = start;
    base.dir = dir;
    base.perp = perp;
    base.planes[0].normal = Vector3D(0, 0, 1);
    base.planes[0].d = top;
    base.planes[1].normal = Vector3D(0, 0, -1);
    // Written as -z <= -bottom so that the kept side is behind both planes. With bottom 0.5, a
    // point at z = 2 gives -2 <= -0.5 and stays.
    base.planes[1].d = -bottom;
    for (HitList* k = chain; k; k = k->next) {
        Slice_Frame f = base;
        if (k->has_transform) {
            // Each list's polygons are in their own space's frame. Carrying the origin, axes and
            // planes there once is enough: projecting onto the carried axes gives the same flat
            // coordinates as in the starting frame.
            f.origin = start;
            f.origin.Rotate(k->rotation);
            f.origin += k->translation;
            f.dir.Rotate(k->rotation);
            f.perp.Rotate(k->rotation);
            for (int i = 0; i < 2; ++i)
                f.planes[i] = Carry_Plane(base.planes[i], k->rotation, k->translation);
        }
        for (int i = 0; i < k->polygon_count; ++i) {
            const WorldPolygon* p = k->polygons[i];
            if (p->flags & (WPOLY_PORTAL | WPOLY_SECONDARY))
                continue;
            if (const Clip_Ring* ring = Clip_Polygon_By_Planes(p, nullptr, f.planes, 2))
                Append_Ring_Segments(*ring, f, nullptr, nullptr, 0, list);
        }
    }
    for (BodyRecord* b = chain ? chain->bodies : nullptr; b; b = b->next) {
        Space_Entity_class* e = b->entity;
        Model_Entity_Fields* fields = e->Model_Fields();
        CModel* model = fields ? fields->model : nullptr;
        if (!model || model->hull_point_count == 0)
            continue;
        if ((e->class_bits & CLASS_DYNAMIC_ENTITY) && (fields->physics_state & PHYSICS_IGNORED))
            continue;
        const uint8_t flags = (fields->flags & CLIMBABLE_FLAG) ? WALL_CLIMBABLE : 0;
        Plane3D slab[2] = {base.planes[0], base.planes[1]};
        // Lowers only the floor of the slab, and only for this body, so that low parts of people
        // and cars still act as walls.
        if (lower_people && Is_Unsteppable(e, fields))
            slab[1].d = -feet;
        if (people_as_squares && (e->class_bits & CLASS_HUMAN)) {
            const float w = model->bounds.max.x - model->bounds.min.x;
            const float h = model->bounds.max.y - model->bounds.min.y;
            // Half the side is a quarter of the bounds' diagonal: 0.6 by 0.8 has diagonal 1 and
            // gives a square of side 0.5. The square follows the move's axes, so the body's
            // turning does not change it, and neither the slab nor the minimum length is applied.
            const float half = 0.25f * std::sqrt(w * w + h * h);
            const float cx = (b->position - start).Dot(dir);
            const float cy = (b->position - start).Dot(perp);
            const float xs[4] = {cx - half, cx + half, cx + half, cx - half};
            const float ys[4] = {cy - half, cy - half, cy + half, cy + half};
            for (int i = 0; i < 4; ++i) {
                Wall_Segment s;
                s.x1 = xs[i], s.y1 = ys[i];
                s.x2 = xs[(i + 1) & 3], s.y2 = ys[(i + 1) & 3];
                s.length2 = (s.x2 - s.x1) * (s.x2 - s.x1) + (s.y2 - s.y1) * (s.y2 - s.y1);
                s.flags = flags;
                list.Append(s);
            }
            continue;
        }
        // The slab in the body's own frame: x = M l + p, so n . x <= d becomes
        // (M^T n) . l <= d - n . p.
        Slice_Frame local = base;
        for (int i = 0; i < 2; ++i) {
            local.planes[i].normal = slab[i].normal;
            local.planes[i].normal.Rotate_Inverse(b->rotation);
            local.planes[i].d = slab[i].d - slab[i].normal.Dot(b->position);
        }
        for (int n = 0; n < model->Node_Count(); ++n) {
            CModelNode* node = model->Node(uint16_t(n));
            if (!node || !node->hull || node->hull->Hull_Face_Count() == 0)
                continue;
            const Sphere3D& sphere = model->Transform(uint16_t(n)).sphere;
            // Skips nodes whose sphere lies wholly beyond one of the planes before the costlier
            // face loop. An empty sphere says nothing about the extent, so such a node goes on to
            // its faces.
            if (!sphere.Is_Empty()) {
                bool outside = false;
                for (const Plane3D& plane : local.planes)
                    outside = outside || plane.normal.Dot(sphere.center) - plane.d >= sphere.radius;
                if (outside)
                    continue;
            }
            const int faces = node->hull->Hull_Face_Count();
            for (int face = 0; face < faces; ++face) {
                Vector3D corners[3];
                model->GetHullFace(uint16_t(n), face, corners);
                // Refers to the local corners array without copying it, so the ring must be
                // clipped and its segments appended within this pass.
                Clip_Ring triangle{3, corners};
                if (const Clip_Ring* ring =
                        Clip_Polygon_By_Planes(nullptr, &triangle, local.planes, 2))
                    Append_Ring_Segments(*ring, base, &b->rotation, &b->position, flags, list);
            }
        }
    }
    // The segments hold only copied numbers and flags, so the list stays valid after the polygons
    // and body records are given back.
    HitList::Release(chain);
    Takt_Stop(SLICE_COUNTER);
}
