#include "core/math3d.h"

#include "core/bounds.h"
#include "sys/random.h"

#include <cmath>

float Vector3D::Length() const {
    return std::sqrt(Length2());
}

Vector3D Vector3D::Normalized() const {
    float l2 = Length2();
    if (std::isinf(l2)) {
        // Too long to square in a float: the direction of the vector shrunk by its largest
        // component. A vector that is not finite has no direction.
        if (!Is_Finite(*this))
            return {};
        const float largest = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
        return (*this * (1.0f / largest)).Normalized();
    }
    if (!(l2 > DEGENERATE_LENGTH2))
        return {};
    float inv = 1.0f / std::sqrt(l2);
    return {x * inv, y * inv, z * inv};
}

void Vector3D::Rotate(const Matrix3D& a) {
    const auto& m = a.m;
    Vector3D v = *this;
    x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
    y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
    z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
}

void Vector3D::Rotate_Inverse(const Matrix3D& a) {
    const auto& m = a.m;
    Vector3D v = *this;
    x = m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z;
    y = m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z;
    z = m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z;
}

Vector3D Vector3D::Perpendicular(const Vector3D& v) {
    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    Vector3D e;
    if (ax <= ay && ax <= az)
        e = {1, 0, 0};
    else if (ay <= az)
        e = {0, 1, 0};
    else
        e = {0, 0, 1};
    return v.Cross(e);
}

void Vector3D::Random_Spread(float half_angle) {
    float length = Length();
    if (!(length > 0.001f))
        return;
    float radius = length * std::tan(half_angle);
    // A cone that is not a number (or infinitely wide) would never end the draw loop.
    if (!std::isfinite(radius))
        return;
    float radius2 = radius * radius;
    Vector3D offset;
    do {
        float c[3];
        for (float& value : c) {
            float p = float(Random_Int()) / 32767.0f;
            float q = float(Random_Int()) / 32767.0f;
            value = (2.0f * q - 1.0f) * radius * (p * p);
        }
        offset = {c[0], c[1], c[2]};
    } while (offset.Length2() > radius2);
    *this = (*this + offset).Normalized() * length;
}

bool Is_Finite(const Vector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Is_Finite(const Matrix3D& m) {
    for (const auto& row : m.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

float Angle_Of(float s, float c) {
    if (std::fabs(c) < 0.001f) {
        if (s < 0)
            return -MATH_PI / 2;
        if (s > 0)
            return MATH_PI / 2;
        return 0;
    }
    float a = std::atan(s / c);
    if (c >= 0)
        return a;
    a += MATH_PI;
    if (a > MATH_PI)
        a -= 2 * MATH_PI;
    return a;
}

Matrix3D Matrix3D::Identity() {
    Matrix3D r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = 1;
    return r;
}

Matrix3D Matrix3D::From_Rows(const Vector3D& r0, const Vector3D& r1, const Vector3D& r2) {
    Matrix3D r;
    const Vector3D* rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i]->x;
        r.m[i][1] = rows[i]->y;
        r.m[i][2] = rows[i]->z;
    }
    return r;
}

Matrix3D Matrix3D::From_Columns(const Vector3D& c0, const Vector3D& c1, const Vector3D& c2) {
    return From_Rows(c0, c1, c2).Transposed();
}

Matrix3D Matrix3D::Rotation_X(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3D r;
    r.m[0][0] = 1;
    r.m[1][1] = c, r.m[1][2] = -s;
    r.m[2][1] = s, r.m[2][2] = c;
    return r;
}

Matrix3D Matrix3D::Rotation_Y(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3D r;
    r.m[0][0] = c, r.m[0][2] = s;
    r.m[1][1] = 1;
    r.m[2][0] = -s, r.m[2][2] = c;
    return r;
}

Matrix3D Matrix3D::Rotation_Z(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3D r;
    r.m[0][0] = c, r.m[0][1] = -s;
    r.m[1][0] = s, r.m[1][1] = c;
    r.m[2][2] = 1;
    return r;
}

Matrix3D Matrix3D::From_Euler(float ax, float ay, float az) {
    float cx = std::cos(ax), sx = std::sin(ax);
    float cy = std::cos(ay), sy = std::sin(ay);
    float cz = std::cos(az), sz = std::sin(az);
    Matrix3D r;
    r.m[0][0] = cz * cy;
    r.m[0][1] = cz * sy * sx - sz * cx;
    r.m[0][2] = sz * sx + cz * sy * cx;
    r.m[1][0] = sz * cy;
    r.m[1][1] = cz * cx + sz * sy * sx;
    r.m[1][2] = sz * sy * cx - cz * sx;
    r.m[2][0] = -sy;
    r.m[2][1] = cy * sx;
    r.m[2][2] = cy * cx;
    return r;
}

bool Matrix3D::operator==(const Matrix3D& o) const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

void Matrix3D::Scale(float factor) {
    for (auto& row : m)
        for (float& v : row)
            v *= factor;
}

void Matrix3D::Multiply(Matrix3D& out, const Matrix3D& a, const Matrix3D& b) {
    Matrix3D t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j];
    out = t;
}

void Matrix3D::Multiply_Transposed(Matrix3D& out, const Matrix3D& a, const Matrix3D& b) {
    Matrix3D t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = b.m[0][i] * a.m[0][j] + b.m[1][i] * a.m[1][j] + b.m[2][i] * a.m[2][j];
    out = t;
}

Matrix3D Matrix3D::Transposed() const {
    Matrix3D t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = m[j][i];
    return t;
}

static float Clamp_Unit(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

void Matrix3D::To_Euler(float& ax, float& ay, float& az) {
    if (std::fabs(m[2][0]) <= 0.999999f) {
        float m20 = Clamp_Unit(m[2][0]);
        ay = -std::asin(m20);
        float cy = std::cos(ay);
        float sx = m[2][2] < 0 ? -1.0f : 1.0f;
        float sz = m[0][0] < 0 ? -1.0f : 1.0f;
        ax = std::asin(Clamp_Unit(m[2][1] / cy)) * sx;
        if (sx < 0)
            ax += MATH_PI;
        az = std::asin(Clamp_Unit(m[1][0] / cy)) * sz;
        if (sz < 0)
            az += MATH_PI;
        return;
    }
    ay = -m[2][0] * (MATH_PI / 2);
    ax = 0;
    m[1][1] = Clamp_Unit(m[1][1]);
    float sign01 = m[0][1] > 0 ? 1.0f : (m[0][1] < 0 ? -1.0f : 0.0f);
    az = -sign01 * std::acos(m[1][1]);
}

Vector3D Matrix3D::Get_Euler() {
    Vector3D r;
    To_Euler(r.x, r.y, r.z);
    return r;
}

void Matrix3D::Orthonormalize() {
    Vector3D a = Column(0), b = Column(1);
    // Columns so long that their cross product would overflow: their directions instead.
    if (!std::isfinite(a.Length2() * b.Length2()))
        a = a.Normalized(), b = b.Normalized();
    Vector3D c = a.Cross(b).Normalized();
    Vector3D b2 = c.Cross(a).Normalized();
    Vector3D a2 = b2.Cross(c).Normalized();
    *this = From_Columns(a2, b2, c);
}

Matrix2D Matrix2D::Rotation(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix2D r;
    r.m[0][0] = c, r.m[0][1] = -s;
    r.m[1][0] = s, r.m[1][1] = c;
    return r;
}

void Matrix4D::Set_Identity() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

void Plane3D::Build(const Vector3D& p, const Vector3D& a, const Vector3D& b, int mode) {
    Vector3D n;
    switch (mode) {
    case BUILD_THREE_POINTS:
        n = (a - p).Cross(b - p);
        break;
    case BUILD_POINT_TWO_DIRECTIONS:
        n = a.Cross(b);
        break;
    case BUILD_TWO_POINTS_DIRECTION:
        n = (a - p).Cross(b);
        break;
    default:
        normal = {};
        d = 0;
        return;
    }
    normal = n.Normalized();
    // A zero normal gives d = 0 by itself.
    d = normal.Dot(p);
}

bool Intersect_Three_Planes(const Plane3D& p1, const Plane3D& p2, const Plane3D& p3,
                            Vector3D& point) {
    const Vector3D& a = p1.normal;
    const Vector3D& b = p2.normal;
    const Vector3D& c = p3.normal;
    // det [a; b; c] = a . (b x c); each coordinate replaces one column by (d1, d2, d3).
    Vector3D bc = b.Cross(c);
    float det = a.Dot(bc);
    if (det == 0)
        return false;
    Vector3D dv(p1.d, p2.d, p3.d);
    Vector3D col_x(a.x, b.x, c.x), col_y(a.y, b.y, c.y), col_z(a.z, b.z, c.z);
    // Determinants with a column replaced, as triple products of the columns.
    float dx = dv.Dot(col_y.Cross(col_z));
    float dy = col_x.Dot(dv.Cross(col_z));
    float dz = col_x.Dot(col_y.Cross(dv));
    point = {dx / det, dy / det, dz / det};
    return true;
}

const Plane3D* Classify_Plane = nullptr;
float Classify_Tolerance = 0.001f;
float Classify_Distance = 0;
int Classify_Side = 0;

int Plane_Classify_Point(const Vector3D& point) {
    const Plane3D& p = *Classify_Plane;
    float distance = p.normal.Dot(point) - p.d;
    Classify_Distance = distance;
    if (std::fabs(distance) < Classify_Tolerance)
        Classify_Side = PLANE_ON;
    else
        Classify_Side = distance >= 0 ? PLANE_FRONT : PLANE_BEHIND;
    return Classify_Side;
}

int Plane_Classify_Sphere(const Sphere3D& sphere) {
    const Plane3D& p = *Classify_Plane;
    float distance = p.normal.Dot(sphere.center) - p.d;
    Classify_Distance = distance;
    if (std::fabs(distance) < sphere.radius)
        Classify_Side = PLANE_ON;
    else
        Classify_Side = distance >= 0 ? PLANE_FRONT : PLANE_BEHIND;
    return Classify_Side;
}
