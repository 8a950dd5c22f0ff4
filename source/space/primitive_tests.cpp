// Primitive intersection tests: polygon against oriented box, segment against triangle and
// segment against an origin-centred box.
#include "space/primitive_tests.h"

#include <cmath>

// Tests a polygon against an oriented box, and a segment against a triangle or a centred box. The
// polygon test goes from cheap rejections to exact checks: it maps the vertices into a unit cube,
// discards polygons wholly beyond one face or bevel plane, then tries the edges and finally the
// interior. That mapping uses the shared inverse sizes, so Set_Box_Inverse_Sizes must run for the
// same box beforehand. The segment tests return a fraction along the segment, with 2.0 meaning no
// hit.
float Box_Inverse_Sizes[3] = {10000.0f, 10000.0f, 10000.0f};
float Segment_Triangle_Weights[2] = {0, 0};

namespace {

// The polygon's vertices in the box's normalised coordinates during one test.
float normalised[256][3];

// True when every vertex lies beyond one and the same bevel plane: `sums` gives a vertex's
// `planes` sums, whose first bit is set beyond +limit and second beyond -limit. Only the pairs
// still present in the running AND are computed, and the loop stops once it is 0.
template <class Sums> bool Bevel_Codes_Meet(int m, int planes, float limit, Sums sums) {
    // Two bits per plane, all set at the start: six planes give 0xFFF. A bit survives only if
    // every vertex lies beyond that same side, which proves separation.
    unsigned and_codes = (1u << (2 * planes)) - 1;
    for (int i = 0; i < m && and_codes; ++i) {
        float s[6];
        sums(normalised[i], s);
        unsigned code = 0;
        for (int j = 0; j < planes; ++j)
            if (((and_codes >> (2 * j)) & 3u) && std::fabs(s[j]) > limit)
                code |= (s[j] > 0 ? 1u : 2u) << (2 * j);
        and_codes &= code;
    }
    return and_codes != 0;
}

} // namespace

void Set_Box_Inverse_Sizes(const OrientedBox3D& box) {
    const float* h = &box.half_extents.x;
    // A half extent of 2 gives 0.25, so a point 2 units from the centre lands on the cube face at
    // 0.5. The cut-off keeps a flat box from dividing by zero.
    for (int i = 0; i < 3; ++i)
        Box_Inverse_Sizes[i] = h[i] > 0.001f ? 0.5f / h[i] : 10000.0f;
}

bool Test_Polygon_Box(const WorldPolygon* polygon, const OrientedBox3D& box, float* depth) {
    const Vector3D& n = polygon->plane->normal;
    const Vector3D a[3] = {box.axes.Row(0), box.axes.Row(1), box.axes.Row(2)};
    const float* h = &box.half_extents.x;
    const float* k = Box_Inverse_Sizes;
    // 1. Plane test.
    const float radius = std::fabs(n.Dot(a[0])) * h[0] + std::fabs(n.Dot(a[1])) * h[1] +
                         std::fabs(n.Dot(a[2])) * h[2];
    // The radius is the box's half-width projected onto the normal; a centre farther than that
    // from the plane leaves the whole box on one side.
    if (std::fabs(n.Dot(box.center) - polygon->plane->distance) > radius)
        return false;
    const int m = polygon->vertex_count;
    if (m == 0)
        return false;
    // 3. Face outcodes.
    bool inside = false;
    unsigned and_codes = 0x3F;
    for (int i = 0; i < m; ++i) {
        const Vector3D d = polygon->vertices[i]->position - box.center;
        float* u = normalised[i];
        unsigned code = 0;
        for (int j = 0; j < 3; ++j) {
            u[j] = d.Dot(a[j]) * k[j];
            if (std::fabs(u[j]) > 0.5f)
                code |= (u[j] > 0 ? 1u : 2u) << (2 * j);
        }
        if (code == 0) {
            // Without depth one inside vertex settles the answer. With depth the loop must go on,
            // because overlap() reads the normalised coordinates of all vertices.
            if (!depth)
                return true;
            inside = true;
        }
        and_codes &= code;
    }
    auto overlap = [&] {
        if (depth) {
            // The lowest first coordinate is clamped to the cube: -0.1 gives depth 0.6, and
            // anything at or below -0.5 gives 1.
            float g = 0.5f;
            for (int i = 0; i < m; ++i)
                if (normalised[i][0] < g)
                    g = normalised[i][0];
            if (g < -0.5f)
                g = -0.5f;
            *depth = 0.5f - g;
        }
        return true;
    };
    if (inside)
        return overlap();
    if (and_codes != 0)
        return false;
    // 5. Edge bevel planes: six sums, limit 1.0. 6. Corner bevel planes: four sums, limit 1.5.
    if (Bevel_Codes_Meet(m, 6, 1.0f, [](const float* u, float* s) {
            s[0] = u[0] + u[1], s[1] = u[0] - u[1], s[2] = u[0] + u[2];
            s[3] = u[0] - u[2], s[4] = u[1] + u[2], s[5] = u[1] - u[2];
        }))
        return false;
    if (Bevel_Codes_Meet(m, 4, 1.5f, [](const float* u, float* s) {
            s[0] = u[0] + u[1] + u[2], s[1] = u[0] + u[1] - u[2];
            s[2] = u[0] - u[1] + u[2], s[3] = u[0] - u[1] - u[2];
        }))
        return false;
    // 7. Edges through the cube.
    for (int i = 0, prev = m - 1; i < m; prev = i++) {
        const float* A = normalised[prev];
        const float* B = normalised[i];
        const float e[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        float s[3];
        bool through = true;
        for (int j = 0; j < 3; ++j) {
            s[j] = e[j] >= 0 ? 1.0f : -1.0f;
            // Along each axis the edge must start before the far face and end after the near one,
            // as seen in its own direction; otherwise it misses the cube.
            if (!(s[j] * A[j] <= 0.5f && s[j] * B[j] >= -0.5f))
                through = false;
        }
        if (!through)
            continue;
        // Separating axes from the edge crossed with each cube axis. The left side is the edge
        // line's distance from the centre along that axis, the right side the cube's half-width
        // there, both unnormalised.
        if (std::fabs(e[2] * A[1] - e[1] * A[2]) <= 0.5f * std::fabs(e[1] * s[2] + e[2] * s[1]) &&
            std::fabs(e[0] * A[2] - e[2] * A[0]) <= 0.5f * std::fabs(e[2] * s[0] + e[0] * s[2]) &&
            std::fabs(e[1] * A[0] - e[0] * A[1]) <= 0.5f * std::fabs(e[1] * s[0] + e[0] * s[1]))
            return overlap();
    }
    // 8. The polygon's interior through the cube's diagonal most nearly along its normal.
    const float nn[3] = {n.Dot(a[0]) * k[1] * k[2], n.Dot(a[1]) * k[0] * k[2],
                         n.Dot(a[2]) * k[0] * k[1]};
    const float sg[3] = {nn[0] >= 0 ? 1.0f : -1.0f, nn[1] >= 0 ? 1.0f : -1.0f,
                         nn[2] >= 0 ? 1.0f : -1.0f};
    const float* u0 = normalised[0];
    // The signs make each term non-negative, so the sum is the largest any cube diagonal can give,
    // and zero only for a zero normal.
    const float denominator = sg[0] * nn[0] + sg[1] * nn[1] + sg[2] * nn[2];
    const float t = (u0[0] * nn[0] + u0[1] * nn[1] + u0[2] * nn[2]) / denominator;
    // The negated form also rejects a NaN t. Beyond 0.5 the plane crosses this diagonal outside
    // the cube.
    if (!(std::fabs(t) <= 0.5f))
        return false;
    const float q[3] = {t * sg[0], t * sg[1], t * sg[2]};
    int ci, cj;
    // Dropping the axis with the largest normal component projects the polygon onto the plane
    // where it keeps the most area.
    if (std::fabs(nn[0]) >= std::fabs(nn[1]) && std::fabs(nn[0]) >= std::fabs(nn[2])) {
        ci = nn[0] >= 0 ? 1 : 2;
        cj = nn[0] >= 0 ? 2 : 1;
    } else if (std::fabs(nn[1]) >= std::fabs(nn[2])) {
        ci = nn[1] >= 0 ? 2 : 0;
        cj = nn[1] >= 0 ? 0 : 2;
    } else {
        ci = nn[2] >= 0 ? 0 : 1;
        cj = nn[2] >= 0 ? 1 : 0;
    }
    int winding = 0;
    for (int i = 0, prev = m - 1; i < m; prev = i++) {
        const float* R = normalised[prev];
        const float* V = normalised[i];
        // The half-open comparison counts a shared vertex once: with q at 0, an edge from -1 to 0
        // gives 0 and the next from 0 to 1 gives +1.
        const int delta = int(q[ci] < V[ci]) - int(q[ci] < R[ci]);
        if (delta == 0)
            continue;
        if ((q[cj] < V[cj]) != (q[cj] < R[cj])) {
            // Multiplying by delta keeps the inequality's direction for falling edges too, so an
            // edge counts when it crosses at or below q.
            if (delta * (q[cj] - R[cj]) * (V[ci] - R[ci]) >=
                delta * (q[ci] - R[ci]) * (V[cj] - R[cj]))
                winding += delta;
        } else if (R[cj] <= q[cj]) {
            winding += delta;
        }
    }
    if (winding == 0)
        return false;
    return overlap();
}

float Segment_Hits_Triangle(const Vector3D& v0, const Vector3D& v1, const Vector3D& v2,
                            const Vector3D& from, const Vector3D& to, Vector3D& point) {
    const Vector3D e1 = v1 - v0, e2 = v2 - v0;
    const Vector3D n = e1.Cross(e2);
    const Vector3D w = from - v0, g = from - to;
    const float det = n.Dot(g);
    // A near-zero determinant means the segment runs almost parallel to the triangle or the
    // triangle has almost no area; leaving here avoids the division.
    if (std::fabs(det) < 0.000001f)
        return 2.0f;
    const float r = 1.0f / det;
    const float t = n.Dot(w) * r;
    if (!(t > 0 && t < 1))
        return 2.0f;
    const Vector3D q = w.Cross(g);
    const float b1 = -q.Dot(e2) * r;
    const float b2 = q.Dot(e1) * r;
    // The small slack keeps hits on an edge shared by two triangles from slipping between them.
    if (b1 < -0.00001f || b2 < -0.00001f || b1 + b2 > 1.00001f)
        return 2.0f;
    Segment_Triangle_Weights[0] = b1;
    Segment_Triangle_Weights[1] = b2;
    point = from - g * t;
    return t;
}

float Segment_Hits_Box(const Vector3D& half_extents, const Vector3D& from, const Vector3D& to,
                       int* axis) {
    const float* h = &half_extents.x;
    const float* a = &from.x;
    const float* b = &to.x;
    int ca[3], cb[3];
    bool all_inside = true;
    for (int i = 0; i < 3; ++i) {
        ca[i] = a[i] > h[i] ? 1 : (a[i] < -h[i] ? -1 : 0);
        cb[i] = b[i] > h[i] ? 1 : (b[i] < -h[i] ? -1 : 0);
        // Both ends beyond the same face rule out any crossing.
        if (ca[i] != 0 && ca[i] == cb[i])
            return 2.0f;
        if (ca[i] || cb[i])
            all_inside = false;
    }
    if (all_inside)
        return 2.0f;
    const Vector3D e = to - from;
    const float* ev = &e.x;
    float best = 2.0f;
    for (int i = 0; i < 3; ++i) {
        for (int side : {1, -1}) {
            // A face is crossed only when exactly one end lies beyond it, which also makes ev[i]
            // non-zero for the division. With h = 1, a = -3 and b = 1, only the -1 face qualifies,
            // at t = 0.5.
            if ((ca[i] == side) == (cb[i] == side))
                continue;
            const float t = (side * h[i] - a[i]) / ev[i];
            if (!(t < best))
                continue;
            bool within = true;
            for (int j = 0; j < 3; ++j) {
                if (j == i)
                    continue;
                const float c = a[j] + t * ev[j];
                if (c < -h[j] || c > h[j])
                    within = false;
            }
            // The crossing must also lie within the face's other two extents. On a miss, axis is
            // left untouched.
            if (within) {
                best = t;
                if (axis)
                    *axis = i + 1;
            }
        }
    }
    return best;
}
