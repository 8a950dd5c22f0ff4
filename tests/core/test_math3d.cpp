/*
 * Checks the vector, matrix and plane math against tables worked out by hand and against
 * identities, such as one product doing the work of two turns in a row. Results that pass through
 * rounding are compared within a tolerance; exact comparison mainly serves values that must be
 * left alone or repeated bit for bit. The random tests seed the shared generator before they draw,
 * and the classifier test sets global variables and resets them at its end, because that state
 * outlives a single test.
 */
#include "core/bounds.h"
#include "core/math3d.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float PI = MATH_PI;

// The tolerance is absolute and applies to each component by itself, so it suits values of
// moderate size. A NaN component fails, since no comparison with it holds.
void Expect_Near(const Vector3D& a, const Vector3D& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void Expect_Near(const Matrix3D& a, const Matrix3D& b, float eps = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
}

// The first two columns, (-2.5, 7, 11.5) and (-4, -8.5, 13), are neither of unit length nor
// perpendicular: their dot product is 10 - 59.5 + 149.5 = 100.
Matrix3D Sample_Matrix() {
    return Matrix3D::From_Rows({-2.5f, -4, 5.5f}, {7, -8.5f, -10}, {11.5f, 13, -14.5f});
}

} // namespace

TEST(Vector3D, NormalizedAndPerpendicular) {
    // Two rows bracket the length below which a vector has no direction: 1e-7 gives zero, 2e-6 a
    // unit vector. In the long rows 3e30 squared is 9e60, past the float limit of about 3.4e38.
    struct Case {
        Vector3D in, normalized;
    } cases[] = {
        {{1e-7f, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{2e-6f, 0, 0}, {1, 0, 0}},
        {{0, -5, 0}, {0, -1, 0}},
        // Too long to square in a float, yet with a direction.
        {{3e30f, 4e30f, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -3e38f}, {0, 0, -1}},
        // Not finite: no direction.
        {{INFINITY, 0, 0}, {0, 0, 0}},
        {{NAN, 1, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
        Expect_Near(c.in.Normalized(), c.normalized);

    // The component of smallest magnitude becomes 0 and the other two swap places with one sign
    // flipped, so the products cancel: (3, -1, 2) gives (-2, 0, 3), and -6 + 0 + 6 = 0. The result
    // is not normalized.
    struct Perp {
        Vector3D in, out;
    } perps[] = {
        {{1, 1, 1}, {0, 1, -1}},    // tie: x first
        {{0, 5, 1}, {0, 1, -5}},    // smallest |x|
        {{3, -1, 2}, {-2, 0, 3}},   // smallest |y|
        {{2, 2, 1}, {2, -2, 0}},    // smallest |z|
        {{-1, 4, -1}, {0, -1, -4}}, // x and z tie: x
    };
    for (const Perp& p : perps) {
        Vector3D r = Vector3D::Perpendicular(p.in);
        Expect_Near(r, p.out);
        EXPECT_FLOAT_EQ(r.Dot(p.in), 0);
    }
}

TEST(Vector3D, RotateAndRotateInverse) {
    Matrix3D m = Matrix3D::Rotation_Z(PI / 2);
    Vector3D v(1, 0, 0);
    v.Rotate(m);
    Expect_Near(v, {0, 1, 0});
    v.Rotate_Inverse(m);
    Expect_Near(v, {1, 0, 0});

    // A non-orthogonal matrix tells M v from M^T v.
    Matrix3D a = Matrix3D::From_Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 10});
    Vector3D w(1, -1, 2);
    w.Rotate(a);
    Expect_Near(w, {5, 11, 19});
    Vector3D u(1, -1, 2);
    // Rotate_Inverse multiplies by the transpose, which undoes Rotate only for an orthogonal
    // matrix. Here the first column gives 1 - 4 + 14 = 11, where the first row gave Rotate 1 - 2 +
    // 6 = 5.
    u.Rotate_Inverse(a);
    Expect_Near(u, {11, 13, 17});
}

TEST(AngleOf, Table) {
    // A cosine close to zero counts as zero: (1, 0.0005) must give PI / 2 within 1e-6, though the
    // true angle is 0.0005 less. If the sine is 0 as well the answer is 0, even for the cosine
    // -0.0009, whereas (0, -1) gives PI.
    struct Case {
        float s, c, angle;
    } cases[] = {
        {1, 0.0005f, PI / 2},
        {-1, 0.0005f, -PI / 2},
        {0, 0.0005f, 0},
        {0, -0.0009f, 0},
        {0, -1, PI},
        {-1, -1, -3 * PI / 4},
        {1, -1, 3 * PI / 4},
        {1, 1, PI / 4},
        {-1, 1, -PI / 4},
        {0, 1, 0},
        {0.5f, -2, PI - std::atan(0.25f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Angle_Of(c.s, c.c), c.angle, 1e-6f) << c.s << ", " << c.c;
}

TEST(Vector3D, RandomSpreadStaysInConeAndKeepsLength) {
    Random_Seed(7);
    const float half = 0.2f;
    const Vector3D base(0, 3, 4);
    float largest = 0;
    for (int i = 0; i < 2000; ++i) {
        Vector3D v = base;
        v.Random_Spread(half);
        ASSERT_NEAR(v.Length(), 5.0f, 1e-4f);
        // Both vectors have length 5, so the dot product over 25 is the cosine of the turn.
        // Rounding can lift it just above 1, where acos returns NaN, hence the fmin.
        float angle = std::acos(std::fmin(1.0f, v.Dot(base) / 25.0f));
        largest = std::fmax(largest, angle);
        // An offset of at most |v| tan(half) turns v by at most asin(tan(half)).
        ASSERT_LE(angle, std::asin(std::tan(half)) + 1e-4f);
    }
    // Without this lower bound, a spread that did nothing would pass the loop above.
    EXPECT_GT(largest, 0.05f); // it does spread

    // The same seed gives the same turn.
    Random_Seed(99);
    Vector3D a = base;
    a.Random_Spread(half);
    Random_Seed(99);
    Vector3D b = base;
    b.Random_Spread(half);
    EXPECT_EQ(a, b);
}

TEST(Vector3D, RandomSpreadLeavesShortVectorsAndBadConesAlone) {
    Random_Seed(3);
    // Comparing the state before and after shows whether a number was drawn. A draw for a skipped
    // vector would shift later results from the same seed.
    uint32_t state = sys::Global_Random().State();
    Vector3D tiny(0.0005f, 0, 0);
    tiny.Random_Spread(0.5f);
    EXPECT_EQ(tiny, Vector3D(0.0005f, 0, 0));
    EXPECT_EQ(sys::Global_Random().State(), state); // no draws

    // A cone that is not a number would loop for ever; the vector stays.
    Vector3D v(1, 0, 0);
    v.Random_Spread(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(v, Vector3D(1, 0, 0));
    v.Random_Spread(std::numeric_limits<float>::infinity());
    EXPECT_EQ(v, Vector3D(1, 0, 0));

    // A zero cone leaves the direction.
    v.Random_Spread(0);
    Expect_Near(v, {1, 0, 0});
}

TEST(DVector3D, CrossKeepsDoublePrecision) {
    // The z component is (1 + 1e-10) - 1 = 1e-10. A float rounds 1 + 1e-10 to 1, so going through
    // float would give 0 and miss the 1e-16 tolerance.
    DVector3D a(1 + 1e-10, 1, 0), b(1, 1, 0);
    DVector3D c = DVector3D::Cross(a, b);
    EXPECT_DOUBLE_EQ(c.x, 0);
    EXPECT_DOUBLE_EQ(c.y, 0);
    EXPECT_NEAR(c.z, 1e-10, 1e-16);
    DVector3D z = DVector3D::Cross({1, 0, 0}, {0, 1, 0});
    EXPECT_DOUBLE_EQ(z.z, 1);
}

TEST(Matrix3D, RowsColumnsAndScale) {
    Matrix3D r = Matrix3D::From_Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(r.m[0][2], 3);
    EXPECT_EQ(r.m[2][0], 7);
    Matrix3D c = Matrix3D::From_Columns({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(c, r.Transposed());
    EXPECT_EQ(c.Column(1), Vector3D(4, 5, 6));
    r.Scale(-2);
    EXPECT_EQ(r.Row(1), Vector3D(-8, -10, -12));
}

TEST(Matrix3D, MultiplyOrderAndAliasing) {
    Matrix3D a = Matrix3D::Rotation_X(0.3f), b = Matrix3D::Rotation_Z(0.5f);
    a.m[0][1] = 0.25f; // not orthogonal, so transposes show
    Matrix3D out;
    Matrix3D::Multiply(out, a, b);
    // out = b a: applying out equals applying a, then b.
    Vector3D v(1, 2, 3), w = v;
    v.Rotate(out);
    w.Rotate(a);
    w.Rotate(b);
    Expect_Near(v, w);

    // Each aliased call overwrites one of its inputs, so copies are used and a and b stay intact
    // for later checks. Both positions are tried, because a product written straight into the
    // output would read back elements it had already replaced.
    Matrix3D a2 = a, b2 = b;
    Matrix3D::Multiply(a2, a2, b);
    EXPECT_EQ(a2, out);
    Matrix3D::Multiply(b2, a, b2);
    EXPECT_EQ(b2, out);

    Matrix3D t;
    // The second operand is the transposed one: t = b^T a.
    Matrix3D::Multiply_Transposed(t, a, b);
    Matrix3D expected;
    Matrix3D::Multiply(expected, a, b.Transposed());
    Expect_Near(t, expected, 1e-6f);
    a2 = a, b2 = b;
    Matrix3D::Multiply_Transposed(a2, a2, b);
    EXPECT_EQ(a2, t);
    Matrix3D::Multiply_Transposed(b2, a, b2);
    EXPECT_EQ(b2, t);
}

TEST(Matrix3D, RotationsAndEulerProduct) {
    float s = std::sin(0.4f), c = std::cos(0.4f);
    EXPECT_EQ(Matrix3D::Rotation_X(0.4f), Matrix3D::From_Rows({1, 0, 0}, {0, c, -s}, {0, s, c}));
    EXPECT_EQ(Matrix3D::Rotation_Y(0.4f), Matrix3D::From_Rows({c, 0, s}, {0, 1, 0}, {-s, 0, c}));
    EXPECT_EQ(Matrix3D::Rotation_Z(0.4f), Matrix3D::From_Rows({c, -s, 0}, {s, c, 0}, {0, 0, 1}));

    // From_Euler = Rz Ry Rx.
    Matrix3D yx, zyx;
    // Multiply puts its later operand on the left, so X followed by Y gives Ry Rx. The X turn is
    // the first to act on a vector.
    Matrix3D::Multiply(yx, Matrix3D::Rotation_X(0.1f), Matrix3D::Rotation_Y(-0.7f));
    Matrix3D::Multiply(zyx, yx, Matrix3D::Rotation_Z(2.2f));
    Expect_Near(Matrix3D::From_Euler(0.1f, -0.7f, 2.2f), zyx, 1e-6f);

    Matrix2D r2 = Matrix2D::Rotation(PI / 2);
    EXPECT_NEAR(r2.m[0][0], 0, 1e-7f);
    EXPECT_EQ(r2.m[0][1], -1);
    EXPECT_EQ(r2.m[1][0], 1);
    Matrix4D m4;
    // A stray value off the diagonal shows that Set_Identity writes the zeros too, not just the
    // ones.
    m4.m[2][1] = 5;
    m4.Set_Identity();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m4.m[i][j], i == j ? 1.0f : 0.0f);
}

TEST(Matrix3D, ToEulerInvertsFromEuler) {
    struct Case {
        float ax, ay, az;
    } cases[] = {
        {0.1f, 0.2f, 0.3f}, {-0.5f, 0.4f, 2.5f}, {2.8f, -1.0f, -2.0f},
        {0, 0, 0},          {1.2f, 1.5f, -0.1f}, {-3.0f, -0.2f, 3.0f},
    };
    for (const Case& c : cases) {
        Matrix3D m = Matrix3D::From_Euler(c.ax, c.ay, c.az);
        float ax, ay, az;
        m.To_Euler(ax, ay, az);
        // Angles come back modulo 2 pi; the matrix they give is the same.
        Expect_Near(Matrix3D::From_Euler(ax, ay, az), m, 2e-5f);
        // remainder measures the difference from the nearest multiple of 2 PI, so 2.5 and 2.5 - 2
        // PI count as equal. The middle angle needs no such care, as the cases keep it between -PI
        // / 2 and PI / 2.
        EXPECT_NEAR(std::remainder(ax - c.ax, 2 * PI), 0, 1e-4f);
        EXPECT_NEAR(ay, c.ay, 1e-4f);
        EXPECT_NEAR(std::remainder(az - c.az, 2 * PI), 0, 1e-4f);
    }
    Vector3D e = Matrix3D::From_Euler(0.1f, 0.2f, 0.3f).Get_Euler();
    Expect_Near(e, {0.1f, 0.2f, 0.3f}, 1e-5f);
}

TEST(Matrix3D, ToEulerGimbalCase) {
    // At ay = PI / 2 the matrix depends only on az - ax: 0.8 - 0.3 = 0.5 comes back as az, with ax
    // fixed at 0. At -PI / 2 the sum az + ax takes that role, 1.2 here.
    struct Case {
        float ax, ay, az;
        float ay_out, az_out; // ax comes out 0
    } cases[] = {
        {0, PI / 2, 0.5f, PI / 2, 0.5f},
        {0.3f, PI / 2, 0.8f, PI / 2, 0.5f}, // only az - ax is defined
        {0, -PI / 2, 1.2f, -PI / 2, 1.2f},
    };
    for (const Case& c : cases) {
        Matrix3D m = Matrix3D::From_Euler(c.ax, c.ay, c.az);
        // Copied first because extracting angles can write to the matrix, as the clamp checked
        // below shows.
        Matrix3D original = m;
        float ax, ay, az;
        m.To_Euler(ax, ay, az);
        EXPECT_EQ(ax, 0);
        EXPECT_NEAR(ay, c.ay_out, 1e-6f);
        EXPECT_NEAR(az, c.az_out, 1e-5f);
        Expect_Near(Matrix3D::From_Euler(ax, ay, az), original, 1e-5f);
    }

    // m[1][1] a hair above 1 is clamped in the matrix, so the angle is defined.
    Matrix3D g = Matrix3D::From_Rows({0, 0, 1}, {0, 1.0000002f, 0}, {-1, 0, 0});
    Vector3D angles = g.Get_Euler();
    EXPECT_EQ(g.m[1][1], 1.0f);
    EXPECT_EQ(angles.x, 0);
    EXPECT_FLOAT_EQ(angles.y, PI / 2);
    EXPECT_EQ(angles.z, 0); // sign of m[0][1] = 0 is 0
}

TEST(Matrix3D, Orthonormalize) {
    // The second column loses its part along the first, (1, 1, 0) becoming (0, 1, 0), and the
    // third is rebuilt from the other two, so (9, 9, 9) has no influence.
    Matrix3D m = Matrix3D::From_Columns({2, 0, 0}, {1, 1, 0}, {9, 9, 9});
    m.Orthonormalize();
    Expect_Near(m, Matrix3D::Identity(), 1e-6f);

    Matrix3D s = Sample_Matrix();
    Vector3D a = s.Column(0), b = s.Column(1);
    s.Orthonormalize();
    Matrix3D product;
    Matrix3D::Multiply_Transposed(product, s, s); // s^T s
    Expect_Near(product, Matrix3D::Identity(), 1e-5f);
    Expect_Near(s.Column(0), a.Normalized(), 1e-5f);
    // Column 1 stays in the plane of the first two, on b's side.
    EXPECT_NEAR(a.Cross(b).Normalized().Dot(s.Column(1)), 0, 1e-5f);
    EXPECT_GT(s.Column(1).Dot(b), 0);
    // Right-handed.
    Expect_Near(s.Column(0).Cross(s.Column(1)), s.Column(2), 1e-5f);

    // Found by fuzzing a saved game: columns too long for their cross product still give the
    // rotation of their directions.
    Matrix3D huge = Matrix3D::From_Columns({3e37f, 0, 0}, {3e37f, 3e37f, 0}, {0, 0, 1});
    huge.Orthonormalize();
    Expect_Near(huge, Matrix3D::Identity(), 1e-6f);

    // Parallel columns: no plane, every column degenerates to zero.
    Matrix3D p = Matrix3D::From_Columns({1, 0, 0}, {2, 0, 0}, {0, 0, 1});
    p.Orthonormalize();
    EXPECT_EQ(p, Matrix3D());
}

TEST(Plane3D, BuildModes) {
    // Mode 0 takes a and b as points, 1 as directions, 2 takes a as a point and b as a direction.
    // The normal is their unit cross product, and d is its dot product with p. In the second row
    // (2, 0, 0) x (0, 3, 0) = (0, 0, 6) gives (0, 0, 1) and d = 5; swapping a and b flips both
    // signs.
    struct Case {
        Vector3D p, a, b;
        int mode;
        Vector3D normal;
        float d;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, {0, 0, 1}, 0},
        {{0, 0, 5}, {2, 0, 5}, {0, 3, 5}, 0, {0, 0, 1}, 5},
        {{0, 0, 5}, {0, 3, 5}, {2, 0, 5}, 0, {0, 0, -1}, -5},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, {0, 0, 0}, 0}, // one line
        {{0, 0, 2}, {3, 0, 0}, {0, 1, 0}, 1, {0, 0, 1}, 2},
        {{0, 0, 2}, {1, 0, 0}, {-4, 0, 0}, 1, {0, 0, 0}, 0}, // parallel directions
        {{1, 0, 0}, {1, 1, 0}, {0, 0, 7}, 2, {1, 0, 0}, 1},
        {{1, 0, 0}, {1, 1, 0}, {0, 2, 0}, 2, {0, 0, 0}, 0},
        {{1, 2, 3}, {4, 5, 6}, {7, 8, 0}, 3, {0, 0, 0}, 0}, // unknown mode
    };
    for (const Case& c : cases) {
        Plane3D plane;
        // No row expects these old values, so a Build that returned without setting the plane
        // would fail, also for degenerate input.
        plane.normal = {9, 9, 9};
        plane.d = 9;
        plane.Build(c.p, c.a, c.b, c.mode);
        Expect_Near(plane.normal, c.normal);
        EXPECT_NEAR(plane.d, c.d, 1e-5f);
    }
}

TEST(Plane3D, IntersectThreePlanes) {
    auto plane = [](Vector3D n, float d) {
        Plane3D p;
        p.normal = n;
        p.d = d;
        return p;
    };
    Vector3D point;
    ASSERT_TRUE(Intersect_Three_Planes(plane({1, 0, 0}, 1), plane({0, 1, 0}, 2),
                                       plane({0, 0, 1}, 3), point));
    Expect_Near(point, {1, 2, 3});
    ASSERT_TRUE(Intersect_Three_Planes(plane({1, 1, 0}, 3), plane({0, 1, 1}, 5),
                                       plane({1, 0, 1}, 4), point));
    Expect_Near(point, {1, 2, 3});

    // The first two normals are parallel, so no single common point exists; the caller's point
    // must then keep its value.
    point = {7, 7, 7};
    EXPECT_FALSE(Intersect_Three_Planes(plane({1, 0, 0}, 1), plane({2, 0, 0}, 2),
                                        plane({0, 0, 1}, 3), point));
    EXPECT_EQ(point, Vector3D(7, 7, 7));
}

TEST(PlaneClassifier, PointsAndSpheres) {
    Plane3D plane;
    plane.normal = {0, 0, 1};
    plane.d = 2;
    // The classify functions read the plane through this global pointer and leave the side and
    // distance in two more globals. It points at a local, so it is cleared before the test
    // returns.
    Classify_Plane = &plane;
    ASSERT_FLOAT_EQ(Classify_Tolerance, 0.001f);

    struct Point_Case {
        float z;
        int side;
    } points[] = {
        {2.0005f, PLANE_ON},    {2, PLANE_ON},         {1.9995f, PLANE_ON},
        {1.998f, PLANE_BEHIND}, {2.002f, PLANE_FRONT}, {-50, PLANE_BEHIND},
    };
    for (const Point_Case& c : points) {
        EXPECT_EQ(Plane_Classify_Point({3, -4, c.z}), c.side) << c.z;
        EXPECT_EQ(Classify_Side, c.side);
        EXPECT_NEAR(Classify_Distance, c.z - 2, 1e-6f);
    }

    // A sphere is on the plane only when the distance is strictly below the radius: height 4 is 2
    // away with radius 3, while height 5 is exactly 3 away and counts as in front. The point
    // tolerance is not applied, or the last row would give PLANE_ON.
    struct Sphere_Case {
        float z, radius;
        int side;
    } spheres[] = {
        {4, 3, PLANE_ON},      {7, 3, PLANE_FRONT},
        {-3, 3, PLANE_BEHIND}, {5, 3, PLANE_FRONT}, // touching does not cross
        {2, 0, PLANE_FRONT},                        // distance 0 is not below a zero radius
    };
    for (const Sphere_Case& c : spheres) {
        EXPECT_EQ(Plane_Classify_Sphere(Sphere3D({0, 0, c.z}, c.radius)), c.side) << c.z;
        EXPECT_EQ(Classify_Side, c.side);
        EXPECT_FLOAT_EQ(Classify_Distance, c.z - 2);
    }

    // The tolerance is shared state that callers may change.
    Classify_Tolerance = 0.01f;
    // A distance of 0.005 is within the widened 0.01 but would be in front at 0.001.
    EXPECT_EQ(Plane_Classify_Point({0, 0, 2.005f}), PLANE_ON);
    Classify_Tolerance = 0.001f;
    Classify_Plane = nullptr;
}
