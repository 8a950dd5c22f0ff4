// Swept box tests (see swept_box.h). Every test walks its axis set through one visitor that
// hands out, per unit axis, the separation s of the two shapes, the sum r of their projection
// radii and the rate v at which s changes with the motion; the tests differ only in what they
// make of these three numbers.
#include "space/swept_box.h"

#include <cmath>

namespace {

constexpr double MOTION_EPSILON2 = 1e-12; // v^2 below it: no motion along the axis
constexpr double AXIS_EPSILON2 = 1e-12;   // cross products shorter than this carry no axis
constexpr float NO_EXIT = 1e20f;

double Box_Radius(const OrientedBox3D& box, const Vector3D& axis) {
    return double(box.half_extents.x) * std::fabs(box.axes.Row(0).Dot(axis)) +
           double(box.half_extents.y) * std::fabs(box.axes.Row(1).Dot(axis)) +
           double(box.half_extents.z) * std::fabs(box.axes.Row(2).Dot(axis));
}

float Half_Extent(const OrientedBox3D& box, int i) {
    return i == 0 ? box.half_extents.x : i == 1 ? box.half_extents.y : box.half_extents.z;
}

// One axis of a test: s the separation (measured so that the motion changes it by v per unit
// time), r the sum of the projection radii.
struct Axis_Sample {
    double s, r, v;
};

// The box-against-polygon axes: the polygon's normal, the box's three axes, then A_k x e for
// every edge. The box moves by d per unit time. fn(code, sample) returns false to stop; the
// visitor returns false when it was stopped.
template <class F>
bool For_Box_Polygon_Axes(const OrientedBox3D& box, const WorldPolygon* polygon, const Vector3D& d,
                          F fn) {
    const int n = polygon->vertex_count;
    // The polygon's normal: the signed distance of the box centre from the plane.
    {
        const Vector3D& normal = polygon->plane->normal;
        Axis_Sample a;
        a.s = double(normal.Dot(box.center)) - double(polygon->plane->distance);
        a.r = Box_Radius(box, normal);
        a.v = double(d.Dot(normal));
        if (!fn(0, a))
            return false;
    }
    auto along = [&](int code, const Vector3D& axis) {
        double lo = 1e30, hi = -1e30;
        for (int i = 0; i < n; ++i) {
            const double p = double(polygon->vertices[i]->position.Dot(axis));
            lo = p < lo ? p : lo;
            hi = p > hi ? p : hi;
        }
        Axis_Sample a;
        a.s = (lo + hi) * 0.5 - double(box.center.Dot(axis));
        a.r = Box_Radius(box, axis) + (hi - lo) * 0.5;
        a.v = -double(d.Dot(axis)); // the box moves towards +axis: the polygon recedes
        return fn(code, a);
    };
    for (int k = 0; k < 3; ++k)
        if (!along(1 + k, box.axes.Row(k)))
            return false;
    for (int i = 0; i < n; ++i) {
        const Vector3D& prev = polygon->vertices[i == 0 ? n - 1 : i - 1]->position;
        const Vector3D edge = polygon->vertices[i]->position - prev;
        for (int k = 0; k < 3; ++k) {
            const Vector3D axis = box.axes.Row(k).Cross(edge);
            if (!(double(axis.Length2()) > AXIS_EPSILON2))
                continue;
            if (!along(4 + 3 * i + k, axis.Normalized()))
                return false;
        }
    }
    return true;
}

// The box-against-box axes with their codes (1..3 A's, 4..6 B's, 7 + 4i + j for Ai x Bj).
// s = (cB - cA) . L, v = d . L with d the motion of B relative to A.
template <class F>
bool For_Box_Box_Axes(const OrientedBox3D& a, const OrientedBox3D& b, const Vector3D& d, F fn) {
    const Vector3D between = b.center - a.center;
    auto sample = [&](int code, const Vector3D& axis) {
        Axis_Sample s;
        s.s = double(between.Dot(axis));
        s.r = Box_Radius(a, axis) + Box_Radius(b, axis);
        s.v = double(d.Dot(axis));
        return fn(code, s);
    };
    for (int i = 0; i < 3; ++i)
        if (!sample(1 + i, a.axes.Row(i)))
            return false;
    for (int j = 0; j < 3; ++j)
        if (!sample(4 + j, b.axes.Row(j)))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Vector3D axis = a.axes.Row(i).Cross(b.axes.Row(j));
            if (!(double(axis.Length2()) > AXIS_EPSILON2))
                continue;
            if (!sample(7 + 4 * i + j, axis.Normalized()))
                return false;
        }
    return true;
}

// The first-contact bookkeeping: the interval [enter, exit] of times at which every axis so far
// overlaps.
struct Contact_Interval {
    double enter = 0, exit;
    int entering = -1; // code of the axis that set enter, -1 none
    int miss = 0;      // code of the axis that proved the miss

    explicit Contact_Interval(double limit) : exit(limit) {}

    // False when the axis proves a miss.
    bool Add(int code, const Axis_Sample& a) {
        const double v2 = a.v * a.v;
        if (v2 < MOTION_EPSILON2) {
            if (a.r < std::fabs(a.s)) {
                miss = code;
                return false;
            }
            return true;
        }
        const double t_in = (-a.v * a.s - std::fabs(a.v) * a.r) / v2;
        const double t_out = (-a.v * a.s + std::fabs(a.v) * a.r) / v2;
        if (t_in > enter) {
            enter = t_in;
            entering = code;
        }
        if (t_out < exit)
            exit = t_out;
        if (exit <= enter) {
            miss = code;
            return false;
        }
        return true;
    }
};

double Sign_Of(double x) {
    return x < 0 ? -1.0 : 1.0;
}

// The corner of the box farthest along `towards`.
Vector3D Farthest_Corner(const OrientedBox3D& box, const Vector3D& center,
                         const Vector3D& towards) {
    Vector3D p = center;
    for (int k = 0; k < 3; ++k)
        p += box.axes.Row(k) * float(Sign_Of(box.axes.Row(k).Dot(towards)) * Half_Extent(box, k));
    return p;
}

// The contact point of two boxes at the time they first touch, from the axis that entered
// last. ca and cb are the centres at that time.
void Box_Box_Contact_Point(const OrientedBox3D& a, const OrientedBox3D& b, const Vector3D& ca,
                           const Vector3D& cb, int code, Vector3D& point) {
    const Vector3D between = cb - ca;
    if (code >= 4 && code <= 6) {
        Vector3D axis = b.axes.Row(code - 4);
        if (between.Dot(axis) < 0)
            axis = -axis;
        point = Farthest_Corner(a, ca, axis);
        return;
    }
    if (code >= 1 && code <= 3) {
        Vector3D axis = a.axes.Row(code - 1);
        if (between.Dot(axis) > 0)
            axis = -axis;
        point = Farthest_Corner(b, cb, axis);
        return;
    }
    // Edge against edge: A's edge along Ai, B's along Bj, chosen by the signs of the other two
    // axes of each box; the first sign choice (the one facing the other box) is tried first,
    // then the other fifteen, until the two edges' closest points meet.
    const int i = (code - 7) / 4, j = (code - 7) % 4;
    const Vector3D ai = a.axes.Row(i), bj = b.axes.Row(j);
    Vector3D axis = ai.Cross(bj).Normalized();
    if (between.Dot(axis) < 0)
        axis = -axis;
    const int ia[2] = {(i + 1) % 3, (i + 2) % 3};
    const int jb[2] = {(j + 1) % 3, (j + 2) % 3};
    double sa[2], sb[2];
    for (int k = 0; k < 2; ++k) {
        sa[k] = Sign_Of(a.axes.Row(ia[k]).Dot(axis));
        sb[k] = -Sign_Of(b.axes.Row(jb[k]).Dot(axis));
    }
    const double rij = ai.Dot(bj);
    const double denominator = 1.0 - rij * rij;
    double best = 1e30;
    Vector3D best_point = ca;
    for (int choice = 0; choice < 16; ++choice) {
        Vector3D ea = ca, eb = cb;
        for (int k = 0; k < 2; ++k) {
            const double fa = (choice & (1 << k)) ? -sa[k] : sa[k];
            const double fb = (choice & (4 << k)) ? -sb[k] : sb[k];
            ea += a.axes.Row(ia[k]) * float(fa * Half_Extent(a, ia[k]));
            eb += b.axes.Row(jb[k]) * float(fb * Half_Extent(b, jb[k]));
        }
        if (!(std::fabs(denominator) > 1e-6))
            break;
        const Vector3D w = ea - eb;
        const double dd = ai.Dot(w), ee = bj.Dot(w);
        const double s = (rij * ee - dd) / denominator;
        const double u = ee + s * rij;
        const Vector3D pa = ea + ai * float(s);
        const Vector3D pb = eb + bj * float(u);
        const double gap = double((pa - pb).Length2());
        const bool within =
            std::fabs(s) <= Half_Extent(a, i) + 0.01 && std::fabs(u) <= Half_Extent(b, j) + 0.01;
        if (within && gap <= 1e-5) {
            point = pa;
            return;
        }
        if (gap < best) {
            best = gap;
            best_point = pa;
        }
    }
    // No choice met exactly (a rounding case): the nearest pair found is the answer.
    point = best_point;
}

} // namespace

int Sweep_Box_Polygon(const OrientedBox3D& box, const WorldPolygon* polygon, const Vector3D& d,
                      float limit, float* out_time) {
    if (out_time)
        *out_time = 0;
    if (!polygon || !polygon->plane || polygon->vertex_count == 0)
        return SWEEP_MISS;
    Contact_Interval interval(limit);
    if (!For_Box_Polygon_Axes(
            box, polygon, d, [&](int code, const Axis_Sample& a) { return interval.Add(code, a); }))
        return SWEEP_MISS;
    if (out_time)
        *out_time = float(interval.enter);
    return SWEEP_CONTACT;
}

int Sweep_Box_Against_Box(const OrientedBox3D& a, const OrientedBox3D& b, const Vector3D& da,
                          const Vector3D& db, float limit, float* out_time, Vector3D* contact) {
    if (out_time)
        *out_time = 0;
    const Vector3D d = db - da;
    Contact_Interval interval(limit);
    if (!For_Box_Box_Axes(a, b, d,
                          [&](int code, const Axis_Sample& s) { return interval.Add(code, s); }))
        return interval.miss;
    if (out_time)
        *out_time = float(interval.enter);
    if (contact && interval.entering > 0) {
        const float t = float(interval.enter);
        Box_Box_Contact_Point(a, b, a.center + da * t, b.center + db * t, interval.entering,
                              *contact);
    }
    return SWEEP_CONTACT;
}

namespace {
// The exit time along one axis of shapes that overlap on it: when s + t v leaves [-r, r].
double Axis_Exit(const Axis_Sample& a) {
    return std::fabs(a.r / a.v) - a.s / a.v;
}
} // namespace

float Box_Polygon_Exit_Distance(const OrientedBox3D& box, const WorldPolygon* polygon,
                                const Vector3D& d) {
    if (!polygon || !polygon->plane || polygon->vertex_count == 0)
        return 0;
    double best = NO_EXIT;
    bool apart = false;
    For_Box_Polygon_Axes(box, polygon, d, [&](int, const Axis_Sample& a) {
        if (a.r < std::fabs(a.s)) {
            apart = true;
            return false;
        }
        if (a.v != 0) {
            const double t = Axis_Exit(a);
            best = t < best ? t : best;
        }
        return true;
    });
    return apart ? 0.0f : float(best);
}

float Box_Box_Exit_Distance(const OrientedBox3D& a, const OrientedBox3D& b, const Vector3D& d) {
    double best = NO_EXIT;
    bool apart = false;
    Contact_Interval interval(NO_EXIT);
    For_Box_Box_Axes(a, b, d, [&](int code, const Axis_Sample& s) {
        if (s.r < std::fabs(s.s) || !interval.Add(code, s)) {
            apart = true;
            return false;
        }
        if (s.v * s.v >= MOTION_EPSILON2) {
            const double t = Axis_Exit(s);
            best = t < best ? t : best;
        }
        return true;
    });
    return apart ? 0.0f : float(best);
}

bool Sweep_Box_Polygon_Misses(const OrientedBox3D& box, const WorldPolygon* polygon,
                              const Vector3D& d, float scale) {
    if (!polygon || !polygon->plane || polygon->vertex_count == 0)
        return true;
    bool misses = false;
    For_Box_Polygon_Axes(box, polygon, d, [&](int, const Axis_Sample& a) {
        const double end = a.s + double(scale) * a.v;
        if (a.r < std::fabs(a.s) && a.r < std::fabs(end) && a.s * end >= 0) {
            misses = true;
            return false;
        }
        return true;
    });
    return misses;
}

void Box_Face_Normal(const Vector3D& p, const OrientedBox3D& box, Vector3D& normal) {
    const Vector3D offset = p - box.center;
    float q[3], local[3];
    bool all_inside = true;
    for (int k = 0; k < 3; ++k) {
        q[k] = box.axes.Row(k).Dot(offset);
        if (std::fabs(q[k]) < Half_Extent(box, k) - 0.001f)
            local[k] = 0;
        else {
            local[k] = q[k] < 0 ? -1.0f : 1.0f;
            all_inside = false;
        }
    }
    if (all_inside)
        for (int k = 0; k < 3; ++k)
            local[k] = q[k];
    const Vector3D world =
        box.axes.Row(0) * local[0] + box.axes.Row(1) * local[1] + box.axes.Row(2) * local[2];
    normal = world.Normalized();
}
