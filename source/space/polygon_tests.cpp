// Polygon and box tests: box against box, polygon against oriented box, sphere against
// polygon, and the clipping of a polygon by planes.
#include "space/polygon_tests.h"

#include "core/error.h"
#include "space/aatree.h"
#include "space/space.h"

#include <cmath>

// Separating-axis test over the three axes of each box and the nine cross products of their edges.
// Boxes that just touch count as overlapping, and depth is written only when the result is true.
bool Test_Box_Box(const OrientedBox3D& a, const OrientedBox3D& b, float* depth) {
    const Vector3D d = b.center - a.center;
    const Vector3D A[3] = {a.axes.Row(0), a.axes.Row(1), a.axes.Row(2)};
    const Vector3D B[3] = {b.axes.Row(0), b.axes.Row(1), b.axes.Row(2)};
    const float* ea = &a.half_extents.x;
    const float* eb = &b.half_extents.x;
    auto radius = [](const Vector3D& l, const Vector3D* axes, const float* e) {
        return e[0] * std::fabs(l.Dot(axes[0])) + e[1] * std::fabs(l.Dot(axes[1])) +
               e[2] * std::fabs(l.Dot(axes[2]));
    };
    float m = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float rb = radius(A[i], B, eb);
        const float s = d.Dot(A[i]);
        if (std::fabs(s) > ea[i] + rb)
            return false;
        // Along a's first axis, s - rb is where b's near side lies, measured from a's centre. With
        // ea[0] = 2, s = 3 and rb = 2, m is 1 and the depth becomes 1 / 4 = 0.25.
        if (i == 0)
            m = s >= 0 ? s - rb : 1.0f;
    }
    for (int j = 0; j < 3; ++j)
        if (std::fabs(d.Dot(B[j])) > radius(B[j], A, ea) + eb[j])
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Parallel edges give a zero vector. Both sides of the comparison are then 0, and the
            // strict test lets such an axis pass instead of reporting a separation.
            const Vector3D l = A[i].Cross(B[j]);
            if (std::fabs(d.Dot(l)) > radius(l, A, ea) + radius(l, B, eb))
                return false;
        }
    if (depth)
        *depth = m / (2.0f * ea[0]);
    return true;
}

// Separating-axis test in three stages, cheapest first: the polygon's plane against the box, the
// polygon's extent along the box axes, then the cross products of box axes and polygon edges.
bool Test_Polygon_OBox(const WorldPolygon* polygon, const OrientedBox3D& box) {
    const Vector3D& n = polygon->plane->normal;
    const Vector3D A[3] = {box.axes.Row(0), box.axes.Row(1), box.axes.Row(2)};
    const float* e = &box.half_extents.x;
    const float r = e[0] * std::fabs(n.Dot(A[0])) + e[1] * std::fabs(n.Dot(A[1])) +
                    e[2] * std::fabs(n.Dot(A[2]));
    if (std::fabs(n.Dot(box.center) - polygon->plane->distance) > r)
        return false;
    const int m = polygon->vertex_count;
    if (m == 0)
        return false;
    Vector3D local[256];
    Vector3D lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
    for (int i = 0; i < m; ++i) {
        const Vector3D c = polygon->vertices[i]->position - box.center;
        // In box coordinates the box is centred on the origin with axes along x, y and z, so the
        // later stages need only its half extents.
        local[i] = {c.Dot(A[0]), c.Dot(A[1]), c.Dot(A[2])};
        for (int j = 0; j < 3; ++j) {
            (&lo.x)[j] = std::fmin((&lo.x)[j], (&local[i].x)[j]);
            (&hi.x)[j] = std::fmax((&hi.x)[j], (&local[i].x)[j]);
        }
    }
    for (int j = 0; j < 3; ++j)
        if ((&lo.x)[j] > e[j] || (&hi.x)[j] < -e[j])
            return false;
    const Vector3D units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < m; ++k) {
        const Vector3D edge = local[(k + 1) % m] - local[k];
        for (const Vector3D& unit : units) {
            const Vector3D l = unit.Cross(edge);
            float mn = 1e30f, mx = -1e30f;
            for (int i = 0; i < m; ++i) {
                const float p = l.Dot(local[i]);
                mn = std::fmin(mn, p);
                mx = std::fmax(mx, p);
            }
            // The box covers [-rl, rl] on this axis and the polygon [mn, mx]; a gap between the
            // two ranges proves them apart.
            const float rl = e[0] * std::fabs(l.x) + e[1] * std::fabs(l.y) + e[2] * std::fabs(l.z);
            if (rl < mn || -rl > mx)
                return false;
        }
    }
    return true;
}

// Drops the centre onto the plane, then accepts if an edge or corner lies within the radius, or if
// the dropped point is inside the polygon.
bool Sphere_Touches_Polygon(const WorldPolygon* polygon, const Sphere3D& sphere) {
    const PolygonPlane& plane = *polygon->plane;
    const Vector3D& c = sphere.center;
    const float r = sphere.radius;
    const float d = plane.normal.Dot(c) - plane.distance;
    if (std::fabs(d) > r)
        return false;
    const Vector3D q = c - plane.normal * d;
    const float sign = Plane_Winding_Sign(plane);
    bool inside = true;
    const int m = polygon->vertex_count;
    for (int i = 0, prev = m - 1; i < m; prev = i++) {
        const Vector3D& s = polygon->vertices[prev]->position;
        const Vector3D& e = polygon->vertices[i]->position;
        const Vector3D edge = e - s, to_c = c - s;
        const float length2 = edge.Length2();
        const float k = to_c.Dot(edge);
        // The squared cross product is the squared distance to the edge line times length2, which
        // avoids a division and a root. For an edge of length 4 with the centre 1 away, 16 < r * r
        // * 16 holds for r = 1.5.
        if (k >= 0 && k <= length2 && to_c.Cross(edge).Length2() < r * r * length2)
            return true;
        if (to_c.Length2() < r * r)
            return true;
        // Being outside one edge does not end the loop, because a later edge or corner may still
        // touch the sphere.
        if (inside && Projected_Edge_Value(plane.projection, q, s, e) * sign > 0)
            inside = false;
    }
    return m > 0 && inside;
}

// Casts upward from z = -1000 to 1000. Without a list it stops at the first hit and returns the
// lowest floor; with one it collects each floor and returns the last found. No hit gives -1000.
float Scan_Floor_Heights(float x, float y, Space_class* space, DArray<float>* heights) {
    float z0 = -1000.0f;
    float result = -1000.0f;
    // Each step starts above the last floor found, so the scan ends after at most one step
    // per floor; the bound only guards against a space that reports hits out of order.
    for (int guard = 0; guard < 100000; ++guard) {
        float fraction = 2.0f;
        const WorldPolygon* hit =
            space->Find_First_Hit({x, y, z0}, {x, y, 1000.0f}, fraction, AATREE_BACK_ONLY);
        if (!hit || fraction >= 1.0f)
            break;
        if (fraction < 0)
            fraction = 0;
        // The fraction is relative to the remaining segment, not the full height: from z0 = -1000
        // a fraction of 0.5 gives z = 0.
        const float z = z0 + (1000.0f - z0) * fraction;
        result = z;
        if (!heights)
            break;
        heights->Append(z);
        // The small lift keeps the next cast from meeting the same floor again; floors less than
        // 0.01 above it are passed over.
        z0 = z + 0.01f;
        if (!(z0 < 1000.0f))
            break;
    }
    return result;
}

namespace {

// Static storage of Truncate_Polygon.
struct Ring_Link {
    WorldVertex* vertex;
    int next;
    int side;
    float value;
};
Ring_Link ring[TRUNCATE_RING_LINKS];
WorldVertex new_corners[2 * TRUNCATE_MAX_PLANES];
WorldVertex* corner_array[TRUNCATE_MAX_CORNERS];
WorldPolygon truncated;

} // namespace

// Keeps the part of the polygon behind every plane from index first on, cutting a linked ring of
// corners plane by plane. It returns null when nothing lies behind some plane, the source itself
// when nothing was cut, and otherwise a static record that the next cut overwrites.
const WorldPolygon* Truncate_Polygon(const WorldPolygon* polygon, const DArray<Plane3D>& planes,
                                     int first) {
    if (planes.Count() > TRUNCATE_MAX_PLANES)
        Throw_Text(TRUNCATE_TOO_MANY_PLANES_TEXT);
    const int m = polygon->vertex_count;
    if (m == 0)
        return polygon;
    for (int i = 0; i < m; ++i)
        ring[i] = {polygon->vertices[i], (i + 1) % m, 0, 0};
    int used = m, head = 0, fresh = 0;
    bool cut = false;
    const Plane3D* saved_plane = Classify_Plane;
    for (int pi = first < 0 ? 0 : first; pi < planes.Count(); ++pi) {
        // Plane_Classify_Point works against this global, so it is set for each plane, and the
        // caller's value is put back before returning.
        Classify_Plane = &planes[pi];
        int count = 0;
        bool all_front_or_on = true;
        int last = head;
        for (int l = head;;) {
            ring[l].side = Plane_Classify_Point(ring[l].vertex->position);
            ring[l].value = Classify_Distance;
            if (ring[l].side == PLANE_BEHIND)
                all_front_or_on = false;
            ++count;
            last = l;
            l = ring[l].next;
            if (l == head)
                break;
        }
        if (all_front_or_on) {
            Classify_Plane = saved_plane;
            return nullptr;
        }
        int entry = -1, exit = -1;
        // Walks the edges p to c, starting with the one that closes the ring. The count was taken
        // before any insertion, so the walk ends after the original corners and does not visit the
        // new links.
        for (int p = last, c = head, step = 0; step < count; ++step) {
            const int next_c = ring[c].next;
            int into_c = -1; // the link leading into c that the cut may use
            const int sp = ring[p].side, sc = ring[c].side;
            if ((sp == PLANE_BEHIND && sc == PLANE_FRONT) ||
                (sp == PLANE_FRONT && sc == PLANE_BEHIND)) {
                if (used >= TRUNCATE_RING_LINKS || fresh >= 2 * TRUNCATE_MAX_PLANES)
                    Throw_Text(TRUNCATE_TOO_MANY_CORNERS_TEXT);
                const Vector3D& pc = ring[c].vertex->position;
                const Vector3D& pp = ring[p].vertex->position;
                WorldVertex* v = &new_corners[fresh++];
                *v = WorldVertex();
                // Interpolates from c towards p by the signed distances: values 1 at c and -3 at p
                // give 1 / 4 of the way. The signs differ here, so the divisor is not zero.
                v->position = pc + (pp - pc) * (ring[c].value / (ring[c].value - ring[p].value));
                ring[used] = {v, c, PLANE_ON, 0};
                ring[p].next = used;
                into_c = used++;
            } else if (sp == PLANE_ON) {
                into_c = p;
            }
            if (into_c >= 0) {
                // The on-plane link before a corner behind the plane is where the ring enters the
                // kept side; the one before a corner in front is where it leaves.
                if (sc == PLANE_BEHIND)
                    entry = into_c;
                else if (sc == PLANE_FRONT)
                    exit = into_c;
            }
            p = c;
            c = next_c;
        }
        if (entry >= 0 && exit >= 0) {
            // Linking exit straight to entry drops the corners in front. The head moves to entry
            // because the old head may be among those dropped.
            ring[exit].next = entry;
            head = entry;
            cut = true;
        }
    }
    Classify_Plane = saved_plane;
    if (!cut)
        return polygon;
    int n = 0;
    for (int l = head;;) {
        if (n >= TRUNCATE_MAX_CORNERS)
            Throw_Text(TRUNCATE_TOO_MANY_CORNERS_TEXT);
        corner_array[n++] = ring[l].vertex;
        l = ring[l].next;
        if (l == head)
            break;
    }
    // The copy keeps the source's plane and other fields; only the corner list, its count and the
    // pooled flag change.
    truncated = *polygon;
    truncated.vertex_count = uint8_t(n);
    truncated.vertices = corner_array;
    // The static record is no pooled copy, whatever the source was.
    truncated.flags &= ~uint32_t(WPOLY_POOLED);
    return &truncated;
}
