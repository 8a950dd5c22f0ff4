/*
 * Tests, moves and grows bounding volumes. The overlap tests compare intervals axis by axis and
 * stop at the first one that separates the volumes, while the box conversions work on a centre and
 * half size. Spheres grow along the line between the old centre and what is added.
 * Enclose_Two_Boxes first settles its axes, then measures both boxes along them.
 */
#include "core/bounds.h"

#include <cmath>

namespace {

float Axis(const Vector3D& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// The gap must exceed the tolerance: [0, 1] and [1.0005, 2] give -0.0005, which is not below
// -0.001, so they still overlap. A comparison with NaN is false and never separates.
bool Apart(float lo_a, float hi_a, float lo_b, float hi_b) {
    return double(lo_a - hi_b) > BOX_OVERLAP_TOLERANCE ||
           double(hi_a - lo_b) < -BOX_OVERLAP_TOLERANCE;
}

} // namespace

bool Box3D::Overlaps_Box(const Box3D& o) const {
    for (int i = 0; i < 3; ++i)
        if (Apart(Axis(min, i), Axis(max, i), Axis(o.min, i), Axis(o.max, i)))
            return false;
    return true;
}

bool Box3D::Overlaps_Sphere(const Sphere3D& s) const {
    for (int i = 0; i < 3; ++i) {
        float c = Axis(s.center, i);
        if (Apart(Axis(min, i), Axis(max, i), c - s.radius, c + s.radius))
            return false;
    }
    return true;
}

void Box3D::Transform(Box3D& out, const Box3D& box, const Matrix3D& m, const Vector3D& t) {
    // Centre and half size are taken before out is written, so out may be box itself.
    Vector3D c = (box.min + box.max) * 0.5f;
    Vector3D h = (box.max - box.min) * 0.5f;
    c.Rotate(m);
    c += t;
    Vector3D nh;
    float* out_h[3] = {&nh.x, &nh.y, &nh.z};
    // Absolute values give the farthest reach of the corners: half sizes (1, 1, 0) turned 45
    // degrees about z reach 0.707 + 0.707 = 1.414 along x.
    for (int i = 0; i < 3; ++i)
        *out_h[i] =
            std::fabs(m.m[i][0]) * h.x + std::fabs(m.m[i][1]) * h.y + std::fabs(m.m[i][2]) * h.z;
    out.min = c - nh;
    out.max = c + nh;
}

void Sphere3D::Add_Point(const Vector3D& p) {
    if (Is_Empty()) {
        center = p;
        radius = 0;
        return;
    }
    Vector3D to_center = center - p;
    float d = to_center.Length();
    if (d <= radius)
        return;
    // The new sphere spans from p to the old far side: centre 0, radius 1 and p at x = 3 give r =
    // 2 and centre 1, covering -1 to 3.
    float r = (d + radius) * 0.5f;
    center = p + to_center * (r / d);
    radius = r;
}

void Sphere3D::Add_Sphere(const Sphere3D& other) {
    // Adding nothing must not grow the sphere (the formulas below would, for a negative
    // radius).
    if (other.Is_Empty())
        return;
    if (Is_Empty()) {
        *this = other;
        return;
    }
    Vector3D to_this = center - other.center;
    float d2 = to_this.Length2();
    float dr = radius - other.radius;
    // True when one sphere contains the other; the larger stays. Equal centres end here too, so d
    // below is not zero.
    if (dr * dr >= d2) {
        if (radius < other.radius)
            *this = other;
        return;
    }
    float d = std::sqrt(d2);
    float r = (other.radius + d + radius) * 0.5f;
    center = other.center + to_this * ((r - other.radius) / d);
    radius = r;
}

void Sphere3D::Extend_Radius(const Vector3D& p) {
    float d = (p - center).Length();
    // The empty test matters for a NaN radius, since d > radius would be false for it.
    if (Is_Empty() || d > radius)
        radius = d;
}

bool Sphere3D::Overlaps_Sphere(const Sphere3D& o) const {
    float r = radius + o.radius;
    return r * r >= (center - o.center).Length2();
}

void OrientedBox3D::From_Box(const Box3D& box) {
    center = (box.min + box.max) * 0.5f;
    half_extents = (box.max - box.min) * 0.5f;
    axes = Matrix3D::Identity();
}

Box3D OrientedBox3D::To_Box() const {
    Vector3D h;
    float* out_h[3] = {&h.x, &h.y, &h.z};
    // The rows of axes are the box's own axes, so the reach along a world axis sums a column,
    // where Transform sums a row.
    for (int i = 0; i < 3; ++i)
        *out_h[i] = std::fabs(axes.m[0][i]) * half_extents.x +
                    std::fabs(axes.m[1][i]) * half_extents.y +
                    std::fabs(axes.m[2][i]) * half_extents.z;
    return {center - h, center + h};
}

void OrientedBox3D::Set_From_Box(const Box3D& box) {
    Vector3D c = (box.min + box.max) * 0.5f;
    c.Rotate_Inverse(axes);
    center = c;
    half_extents = (box.max - box.min) * 0.5f;
}

void OrientedBox3D::Enclose_Two_Boxes(const Vector3D& center1, const Vector3D& half_extents1,
                                      const Matrix3D& axes1, const Vector3D& center2,
                                      const Vector3D& half_extents2, const Matrix3D& axes2,
                                      int mode) {
    // Copies: the arguments may alias this box.
    const Vector3D c[2] = {center1, center2};
    const Vector3D h[2] = {half_extents1, half_extents2};
    const Matrix3D a[2] = {axes1, axes2};

    if (mode == ENCLOSE_FREE || mode == ENCLOSE_HORIZONTAL) {
        Vector3D a0 = c[1] - c[0];
        if (mode == ENCLOSE_HORIZONTAL)
            a0.z = 0;
        a0 = a0.Normalized();
        // Coinciding centres give no direction, so box 1's first axis stands in; the negated test
        // also catches NaN.
        if (!(a0.Length2() > DEGENERATE_LENGTH2))
            a0 = a[0].Row(0);
        // A quarter turn of a0 in the xy plane, which vanishes when a0 is vertical; a0 = (0, 0, 1)
        // then takes (1, 0, 0) from the second formula.
        Vector3D a1 = Vector3D(-a0.y, a0.x, 0).Normalized();
        if (!(a1.Length2() > DEGENERATE_LENGTH2))
            a1 = Vector3D(a0.z, 0, -a0.x).Normalized();
        Vector3D a2 = a0.Cross(a1);
        axes = Matrix3D::From_Rows(a0, a1, a2);
    }

    Vector3D middle;
    float* out_h[3] = {&half_extents.x, &half_extents.y, &half_extents.z};
    for (int k = 0; k < 3; ++k) {
        Vector3D ak = axes.Row(k);
        float lo = 0, hi = 0;
        for (int b = 0; b < 2; ++b) {
            float width = std::fabs(ak.Dot(a[b].Row(0))) * h[b].x +
                          std::fabs(ak.Dot(a[b].Row(1))) * h[b].y +
                          std::fabs(ak.Dot(a[b].Row(2))) * h[b].z;
            float at = ak.Dot(c[b]);
            if (b == 0 || at - width < lo)
                lo = at - width;
            if (b == 0 || at + width > hi)
                hi = at + width;
        }
        *out_h[k] = (hi - lo) * 0.5f;
        // Summing the interval middles along the axes gives the world centre only if the axes are
        // orthonormal, which kept axes must already be.
        middle += ak * ((lo + hi) * 0.5f);
    }
    center = middle;
}
