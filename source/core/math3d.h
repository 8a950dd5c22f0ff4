// The engine's small math value types: Vector3D, Matrix3D, Matrix2D, Matrix4D, Plane3D,
// DVector3D, and the plane classifier shared by clipping and culling.
//
// Conventions:
// - Angles are radians. Values are 32-bit floats unless said otherwise.
// - A matrix acts on column vectors: v' = M v. The rows of an orientation matrix are the
//   object's own axes in world coordinates, so M^T v takes local to world and M v takes world
//   to local when M is orthonormal.
// - A vector whose length squared is at most DEGENERATE_LENGTH2 normalises to the zero vector.
//
// File forms (Read / Write, in core/math_file.cpp so the math links without FileClass):
//   Vector3D          12 bytes: x, y, z (float each)
//   Matrix3D plain    36 bytes: m[0][0], m[0][1], m[0][2], m[1][0], ..., m[2][2]
//   Matrix3D padded   64 bytes: row 0, 0.0, row 1, 0.0, row 2, 0.0, then four more 0.0
#pragma once

#include <cstdint>

class FileClass;
struct Sphere3D;

constexpr float DEGENERATE_LENGTH2 = 1e-12f;
constexpr float MATH_PI = 3.14159265358979323846f;

struct Matrix3D;

struct Vector3D {
    float x = 0, y = 0, z = 0;

    constexpr Vector3D() = default;
    constexpr Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3D operator+(const Vector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3D operator-(const Vector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3D operator-() const { return {-x, -y, -z}; }
    Vector3D operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3D& operator+=(const Vector3D& o) {
        x += o.x, y += o.y, z += o.z;
        return *this;
    }
    Vector3D& operator-=(const Vector3D& o) {
        x -= o.x, y -= o.y, z -= o.z;
        return *this;
    }
    Vector3D& operator*=(float s) {
        x *= s, y *= s, z *= s;
        return *this;
    }
    bool operator==(const Vector3D& o) const { return x == o.x && y == o.y && z == o.z; }

    float Dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3D Cross(const Vector3D& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float Length2() const { return x * x + y * y + z * z; }
    float Length() const;

    // The unit vector in the same direction; the zero vector when degenerate.
    Vector3D Normalized() const;
    // v = M v.
    void Rotate(const Matrix3D& m);
    // v = M^T v.
    void Rotate_Inverse(const Matrix3D& m);
    // v x e, with e the unit axis of v's component of smallest magnitude (ties: x, y, z).
    // Not normalised.
    static Vector3D Perpendicular(const Vector3D& v);
    // Turns the vector by a random amount within the cone of the given half angle around it,
    // keeping its length; draws from the process-wide 15-bit generator (sys/random.h).
    // Vectors of length at most 0.001 are left as they are.
    void Random_Spread(float half_angle);

    bool Write(FileClass& file) const;
    bool Read(FileClass& file);
};

inline Vector3D operator*(float s, const Vector3D& v) {
    return v * s;
}
inline Vector3D Add_Vectors(const Vector3D& a, const Vector3D& b) {
    return a + b;
}

// True when every component is a finite number (no NaN, no infinity): the test that values
// read from saved games and from peers must pass before they are stored.
bool Is_Finite(const Vector3D& v);

// Angle in (-pi, pi] of a sine and cosine pair; |cosine| < 0.001 gives +-pi/2 (0 for sine 0).
float Angle_Of(float sine, float cosine);

struct DVector3D {
    double x = 0, y = 0, z = 0;

    constexpr DVector3D() = default;
    constexpr DVector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    static DVector3D Cross(const DVector3D& a, const DVector3D& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
};

// 3x3 matrix stored row by row; see the conventions at the top.
struct Matrix3D {
    float m[3][3] = {};

    static Matrix3D Identity();
    static Matrix3D From_Rows(const Vector3D& r0, const Vector3D& r1, const Vector3D& r2);
    static Matrix3D From_Columns(const Vector3D& c0, const Vector3D& c1, const Vector3D& c2);
    // Rows (1, 0, 0), (0, cos, -sin), (0, sin, cos).
    static Matrix3D Rotation_X(float angle);
    // Rows (cos, 0, sin), (0, 1, 0), (-sin, 0, cos).
    static Matrix3D Rotation_Y(float angle);
    // Rows (cos, -sin, 0), (sin, cos, 0), (0, 0, 1).
    static Matrix3D Rotation_Z(float angle);
    // Rz(az) Ry(ay) Rx(ax).
    static Matrix3D From_Euler(float ax, float ay, float az);

    Vector3D Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    Vector3D Column(int j) const { return {m[0][j], m[1][j], m[2][j]}; }
    bool operator==(const Matrix3D& o) const;

    // Multiplies all nine values.
    void Scale(float factor);
    // out = b a (out[i][j] = sum_k b[i][k] a[k][j]); out may be a or b.
    static void Multiply(Matrix3D& out, const Matrix3D& a, const Matrix3D& b);
    // out = b^T a; out may be a or b.
    static void Multiply_Transposed(Matrix3D& out, const Matrix3D& a, const Matrix3D& b);
    Matrix3D Transposed() const;

    // The angles (ax, ay, az) that From_Euler turns into this matrix. In the gimbal case
    // (|m[2][0]| > 0.999999) m[1][1] is clamped to [-1, 1] in the matrix itself, so the call
    // may change the matrix (by at most a rounding error of an orthonormal one).
    void To_Euler(float& ax, float& ay, float& az);
    Vector3D Get_Euler();

    // Rebuilds an orthonormal matrix from columns 0 and 1: column 0 keeps its direction,
    // column 1 is made perpendicular to it within the plane of the two.
    void Orthonormalize();

    // plain true: the 36-byte form; false: the 64-byte padded form.
    bool Write(FileClass& file, bool plain) const;
    bool Read(FileClass& file, bool plain);
};

// True when all nine values are finite numbers.
bool Is_Finite(const Matrix3D& m);

struct Matrix2D {
    float m[2][2] = {};

    // Rows (cos, -sin), (sin, cos).
    static Matrix2D Rotation(float angle);
};

struct Matrix4D {
    float m[4][4] = {};

    void Set_Identity();
};

// The plane of the points p with normal . p = d.
struct Plane3D {
    Vector3D normal;
    float d = 0;

    enum Build_Mode : int {
        // Through the three points p, a, b.
        BUILD_THREE_POINTS = 0,
        // Through p, spanned by the directions a and b.
        BUILD_POINT_TWO_DIRECTIONS = 1,
        // Through the points p and a, along the direction b.
        BUILD_TWO_POINTS_DIRECTION = 2,
    };
    // Unit normal by the mode, d = normal . p; a degenerate normal gives the zero normal and
    // d = 0; an unknown mode gives the zero plane.
    void Build(const Vector3D& p, const Vector3D& a, const Vector3D& b, int mode);
};

// The point on all three planes (Cramer's rule); false, with point untouched, when the
// determinant is exactly 0.
bool Intersect_Three_Planes(const Plane3D& p1, const Plane3D& p2, const Plane3D& p3,
                            Vector3D& point);

// Plane classifier. Shared, unguarded state: main thread only; read the results right after
// the call. The caller sets Classify_Plane before classifying.
enum Plane_Side : int {
    PLANE_BEHIND = 1,
    PLANE_FRONT = 2,
    // On the plane (a point within the tolerance; a sphere crossing it).
    PLANE_ON = 3,
};
extern const Plane3D* Classify_Plane;
// Tolerance of Plane_Classify_Point; 0.001 at start (the render device may change it).
extern float Classify_Tolerance;
// Results of the last classification: signed distance normal . x - d, and Plane_Side.
extern float Classify_Distance;
extern int Classify_Side;

// Classifies a point against *Classify_Plane; stores and returns the side.
int Plane_Classify_Point(const Vector3D& point);
// Classifies a sphere (centre distance against its radius); stores and returns the side.
int Plane_Classify_Sphere(const Sphere3D& sphere);
