// The tight oriented box of an element's points: the smallest box that stands on a plane
// through three of its points with every point on one side, its base the smallest rectangle
// around the projected points that has an edge along two of them.
#include "model/model_element.h"

#include <cmath>
#include <vector>

namespace {
constexpr float EPS = 0.000001f;

bool Tiny(const Vector3D& v) {
    return std::fabs(v.x) < EPS && std::fabs(v.y) < EPS && std::fabs(v.z) < EPS;
}

// Signed distances of points from a line or plane: whether they all lie on one side of it
// (a point within EPS counts as on either) and the farthest one from it.
struct Side_Test {
    int side = 0;
    bool one_side = true;
    float farthest = 0;

    void Add(float d) {
        if (std::fabs(d) >= EPS) {
            const int s = d > 0 ? 1 : -1;
            if (side == 0)
                side = s;
            else if (s != side)
                one_side = false;
        }
        if (std::fabs(d) > std::fabs(farthest))
            farthest = d;
    }
};

struct Rectangle {
    float area = 0;
    float ex = 0, ey = 0; // edge direction in the plane's coordinates
    float lo = 0, hi = 0; // extent along the edge
    float offset = 0;     // the line's distance along the perpendicular
    float depth = 0;      // signed extent along the perpendicular from the line
    bool found = false;
};

// Smallest rectangle around 2-D points with an edge through two of them.
Rectangle Smallest_Rectangle(const std::vector<float>& px, const std::vector<float>& py) {
    Rectangle best;
    const size_t n = px.size();
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            float dx = px[b] - px[a], dy = py[b] - py[a];
            if (std::fabs(dx) < EPS && std::fabs(dy) < EPS)
                continue;
            const float l = std::sqrt(dx * dx + dy * dy);
            dx /= l, dy /= l;
            // Perpendicular (-dy, dx); distances of the points from the line through a.
            Side_Test sides;
            float lo = 1e30f, hi = -1e30f;
            for (size_t i = 0; i < n && sides.one_side; ++i) {
                const float rx = px[i] - px[a], ry = py[i] - py[a];
                sides.Add(-dy * rx + dx * ry);
                const float t = dx * px[i] + dy * py[i];
                lo = std::min(lo, t), hi = std::max(hi, t);
            }
            if (!sides.one_side)
                continue;
            const float far = sides.farthest;
            const float area = (hi - lo) * std::fabs(far);
            if (!best.found || area < best.area) {
                best.found = true;
                best.area = area;
                best.ex = dx, best.ey = dy;
                best.lo = lo, best.hi = hi;
                best.offset = -dy * px[a] + dx * py[a];
                best.depth = far;
            }
        }
    return best;
}
} // namespace

void CGeomObject::ComputeBounds() {
    if (element_flags & 1)
        return;
    if (point_count == 0) {
        element_flags |= 1;
        return;
    }
    if (format & (FORMAT_FLOAT | FORMAT_SHARED_POINTS))
        return;
    std::vector<Vector3D> p(point_count);
    for (int i = 0; i < point_count; ++i)
        p[size_t(i)] = Point(i);
    const size_t n = p.size();
    bool have = false;
    float best_volume = 0;
    OrientedBox3D best_box = box;
    std::vector<float> px(n), py(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                const Vector3D u = (p[j] - p[i]).Normalized();
                const Vector3D nn = (p[i] - p[j]).Cross(p[i] - p[k]).Normalized();
                if (Tiny(nn))
                    continue;
                const Vector3D w = u.Cross(nn);
                if (Tiny(w))
                    continue;
                Side_Test sides;
                for (size_t q = 0; q < n && sides.one_side; ++q)
                    sides.Add(nn.Dot(p[q] - p[i]));
                if (!sides.one_side)
                    continue;
                const float height = sides.farthest;
                for (size_t q = 0; q < n; ++q)
                    px[q] = u.Dot(p[q]), py[q] = w.Dot(p[q]);
                const Rectangle r = Smallest_Rectangle(px, py);
                if (!r.found)
                    continue;
                const float volume = r.area * std::fabs(height);
                if (have && volume > best_volume)
                    continue;
                have = true;
                best_volume = volume;
                // Axes: the edge, its perpendicular and the plane normal, in model space.
                Vector3D a0 = u * r.ex + w * r.ey;
                Vector3D a1 = u * -r.ey + w * r.ex;
                Vector3D a2 = nn;
                float e0 = r.hi - r.lo, e1 = r.depth, e2 = height;
                const float base0 = r.lo, base1 = r.offset, base2 = nn.Dot(p[i]);
                // The box spans [base, base + extent] along each axis.
                const Vector3D centre =
                    a0 * (base0 + e0 / 2) + a1 * (base1 + e1 / 2) + a2 * (base2 + e2 / 2);
                if (e0 < 0)
                    a0 = -a0, e0 = -e0;
                if (e1 < 0)
                    a1 = -a1, e1 = -e1;
                if (e2 < 0)
                    a2 = -a2, e2 = -e2;
                best_box.center = centre;
                best_box.axes = Matrix3D::From_Rows(a0, a1, a2);
                best_box.half_extents = {e0 / 2, e1 / 2, e2 / 2};
            }
    if (have)
        box = best_box;
    element_flags |= 1;
}
