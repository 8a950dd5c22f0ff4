#include "core/bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void Expect_Near(const Vector3D& a, const Vector3D& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

Box3D Box(Vector3D lo, Vector3D hi) {
    return {lo, hi};
}

// The eight corners of an oriented box.
void Corners(const Vector3D& c, const Vector3D& h, const Matrix3D& a, Vector3D out[8]) {
    for (int i = 0; i < 8; ++i) {
        float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        out[i] = c + a.Row(0) * (sx * h.x) + a.Row(1) * (sy * h.y) + a.Row(2) * (sz * h.z);
    }
}

bool Inside(const OrientedBox3D& box, const Vector3D& p, float eps = 1e-4f) {
    Vector3D d = p - box.center;
    const float h[3] = {box.half_extents.x, box.half_extents.y, box.half_extents.z};
    for (int k = 0; k < 3; ++k)
        if (std::fabs(d.Dot(box.axes.Row(k))) > h[k] + eps)
            return false;
    return true;
}

} // namespace

TEST(Box3D, OverlapsBoxWithTolerance) {
    const Box3D unit = Box({0, 0, 0}, {1, 1, 1});
    struct Case {
        Box3D other;
        bool overlaps;
    } cases[] = {
        {Box({1, 0, 0}, {2, 1, 1}), true},         // shared face
        {Box({1.0005f, 0, 0}, {2, 1, 1}), true},   // within the tolerance
        {Box({1.002f, 0, 0}, {2, 1, 1}), false},   // apart on x
        {Box({-2, 0, 0}, {-0.002f, 1, 1}), false}, // apart on the other side of x
        {Box({-2, 0, 0}, {-0.0005f, 1, 1}), true},
        {Box({0, 1.002f, 0}, {1, 2, 1}), false},                // apart on y only
        {Box({0, 0, -3}, {1, 1, -0.002f}), false},              // apart on z only
        {Box({0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}), true}, // inside
        {Box({-5, -5, -5}, {5, 5, 5}), true},                   // around
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.Overlaps_Box(c.other), c.overlaps) << c.other.min.x << " " << c.other.min.y;
        EXPECT_EQ(c.other.Overlaps_Box(unit), c.overlaps);
    }
}

TEST(Box3D, OverlapsSphereByItsBoundingCube) {
    const Box3D unit = Box({0, 0, 0}, {1, 1, 1});
    struct Case {
        Sphere3D sphere;
        bool overlaps;
    } cases[] = {
        // The cube [0.9, 2.1]^3 touches the box although the sphere misses the corner.
        {Sphere3D({1.5f, 1.5f, 1.5f}, 0.6f), true}, {Sphere3D({2, 0.5f, 0.5f}, 0.5f), false},
        {Sphere3D({2, 0.5f, 0.5f}, 0.9995f), true}, {Sphere3D({0.5f, 0.5f, -1}, 0.5f), false},
        {Sphere3D({0.5f, 0.5f, 0.5f}, 0.1f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unit.Overlaps_Sphere(c.sphere), c.overlaps) << c.sphere.center.x;
}

TEST(Box3D, Transform) {
    Box3D out;
    Box3D::Transform(out, Box({-1, -1, -1}, {1, 1, 1}), Matrix3D::Rotation_Z(MATH_PI / 4),
                     {0, 0, 0});
    float r2 = std::sqrt(2.0f);
    Expect_Near(out.max, {r2, r2, 1});
    Expect_Near(out.min, {-r2, -r2, -1});

    // The centre is turned and moved; the half sizes come from |m| times the half sizes.
    Box3D::Transform(out, Box({1, -1, 0}, {3, 1, 4}), Matrix3D::Rotation_Z(MATH_PI / 2),
                     {10, 20, 30});
    Expect_Near(out.min, {9, 21, 30});
    Expect_Near(out.max, {11, 23, 34});

    // out may be the input box.
    Box3D b = Box({1, -1, 0}, {3, 1, 4});
    Box3D::Transform(b, b, Matrix3D::Rotation_Z(MATH_PI / 2), {10, 20, 30});
    Expect_Near(b.min, out.min);
    Expect_Near(b.max, out.max);
}

TEST(Sphere3D, AddPoint) {
    struct Case {
        Sphere3D start;
        Vector3D point;
        Vector3D center;
        float radius;
    } cases[] = {
        {Sphere3D(), {4, 5, 6}, {4, 5, 6}, 0},                         // empty
        {Sphere3D({9, 9, 9}, std::nanf("")), {1, 2, 3}, {1, 2, 3}, 0}, // not a number is empty
        {Sphere3D({0, 0, 0}, 1), {2, 0, 0}, {0.5f, 0, 0}, 1.5f},
        {Sphere3D({0, 0, 0}, 1), {0, 0.5f, 0}, {0, 0, 0}, 1}, // inside
        {Sphere3D({0, 0, 0}, 1), {0, -1, 0}, {0, 0, 0}, 1},   // on the surface
        {Sphere3D({1, 1, 1}, 0), {1, 1, 3}, {1, 1, 2}, 1},    // from a point
    };
    for (const Case& c : cases) {
        Sphere3D s = c.start;
        s.Add_Point(c.point);
        Expect_Near(s.center, c.center);
        EXPECT_NEAR(s.radius, c.radius, 1e-6f);
    }
    // The side away from the new point stays where it was.
    Sphere3D s({0, 0, 0}, 1);
    s.Add_Point({0, 0, 7});
    EXPECT_NEAR(s.center.z - s.radius, -1, 1e-5f);
    EXPECT_NEAR(s.center.z + s.radius, 7, 1e-5f);
}

TEST(Sphere3D, AddSphere) {
    const Sphere3D unit({0, 0, 0}, 1);
    struct Case {
        Sphere3D start, other;
        Vector3D center;
        float radius;
    } cases[] = {
        {unit, Sphere3D({0.2f, 0, 0}, 0.5f), {0, 0, 0}, 1}, // inside: unchanged
        {unit, unit, {0, 0, 0}, 1},                         // identical
        {unit, Sphere3D({0.5f, 0, 0}, 3), {0.5f, 0, 0}, 3}, // holds it: copied
        {unit, Sphere3D({4, 0, 0}, 1), {2, 0, 0}, 3},       // apart
        {unit, Sphere3D({0, 3, 0}, 2), {0, 2, 0}, 3},
        {Sphere3D(), Sphere3D({1, 2, 3}, 4), {1, 2, 3}, 4}, // empty takes the other
        {unit, Sphere3D({50, 0, 0}, -1), {0, 0, 0}, 1},     // adding an empty one
        {unit, Sphere3D({50, 0, 0}, std::nanf("")), {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        Sphere3D s = c.start;
        s.Add_Sphere(c.other);
        Expect_Near(s.center, c.center);
        EXPECT_NEAR(s.radius, c.radius, 1e-6f);
    }
}

TEST(Sphere3D, ExtendRadiusAndOverlap) {
    Sphere3D s({1, 0, 0}, 1);
    s.Extend_Radius({1, 0.5f, 0});
    EXPECT_EQ(s.radius, 1);
    s.Extend_Radius({1, 0, 3});
    EXPECT_EQ(s.radius, 3);
    EXPECT_EQ(s.center, Vector3D(1, 0, 0));
    Sphere3D e;
    e.center = {0, 0, 0};
    e.Extend_Radius({0, 0, 0.5f});
    EXPECT_EQ(e.radius, 0.5f);

    struct Case {
        Sphere3D a, b;
        bool overlaps;
    } cases[] = {
        {Sphere3D({0, 0, 0}, 1), Sphere3D({2, 0, 0}, 1), true}, // touching
        {Sphere3D({0, 0, 0}, 1), Sphere3D({2.01f, 0, 0}, 1), false},
        {Sphere3D({0, 0, 0}, 5), Sphere3D({1, 1, 1}, 0.1f), true},
        {Sphere3D({0, 0, 0}, 1), Sphere3D({0, 3, 4}, 3.9f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Overlaps_Sphere(c.b), c.overlaps);
        EXPECT_EQ(c.b.Overlaps_Sphere(c.a), c.overlaps);
    }
}

TEST(OrientedBox3D, FromBoxToBoxAndSetFromBox) {
    const Box3D b = Box({-1, 2, 3}, {5, 4, 9});
    OrientedBox3D o;
    o.From_Box(b);
    Expect_Near(o.center, {2, 3, 6});
    Expect_Near(o.half_extents, {3, 1, 3});
    EXPECT_EQ(o.axes, Matrix3D::Identity());
    Box3D back = o.To_Box();
    EXPECT_EQ(back.min, b.min);
    EXPECT_EQ(back.max, b.max);

    // Turned a quarter about z: the own x axis points along world y.
    o.axes = Matrix3D::Rotation_Z(MATH_PI / 2).Transposed(); // rows (0,1,0), (-1,0,0), (0,0,1)
    Box3D turned = o.To_Box();
    Expect_Near(turned.min, {1, 0, 3});
    Expect_Near(turned.max, {3, 6, 9});

    // Set_From_Box keeps the axes and reads the box in the own frame.
    o.Set_From_Box(Box({0, -1, -1}, {2, 1, 3}));
    Expect_Near(o.center, {0, 1, 1}); // 1 along the own x axis = world y
    Expect_Near(o.half_extents, {1, 1, 2});
    EXPECT_EQ(o.axes, Matrix3D::Rotation_Z(MATH_PI / 2).Transposed());
}

TEST(OrientedBox3D, EncloseTwoBoxes) {
    const Matrix3D turned = Matrix3D::Rotation_Z(0.3f);

    // Identical boxes at one centre: the first axis of box 1 is taken, so the box comes back.
    OrientedBox3D o;
    o.Enclose_Two_Boxes({1, 2, 3}, {1, 2, 3}, turned, {1, 2, 3}, {1, 2, 3}, turned, 0);
    Expect_Near(o.axes.Row(0), turned.Row(0));
    Expect_Near(o.axes.Row(1), turned.Row(1));
    Expect_Near(o.axes.Row(2), turned.Row(2));
    Expect_Near(o.center, {1, 2, 3});
    Expect_Near(o.half_extents, {1, 2, 3});

    // Two unit cubes along x.
    const Matrix3D id = Matrix3D::Identity();
    o.Enclose_Two_Boxes({0, 0, 0}, {1, 1, 1}, id, {4, 0, 0}, {1, 1, 1}, id, 0);
    Expect_Near(o.center, {2, 0, 0});
    Expect_Near(o.half_extents, {3, 1, 1});

    struct Case {
        Vector3D c1, h1;
        Matrix3D a1;
        Vector3D c2, h2;
        Matrix3D a2;
        int mode;
    } cases[] = {
        {{0, 0, 0}, {1, 2, 3}, turned, {3, 4, 5}, {0.5f, 0.5f, 2}, id, 0},
        {{0, 0, 0}, {1, 2, 3}, turned, {3, 4, 5}, {0.5f, 0.5f, 2}, id, 1},
        {{0, 0, 0}, {1, 1, 1}, id, {0, 0, 5}, {1, 2, 1}, turned, 0}, // vertical first axis
        {{0, 0, 0}, {1, 1, 1}, id, {0, 0, 5}, {1, 2, 1}, turned, 1}, // vertical: falls back
        {{-2, 1, 0},
         {1, 1, 1},
         Matrix3D::From_Euler(0.2f, 0.5f, 1),
         {4, 4, -1},
         {2, 1, 1},
         turned,
         2},
    };
    for (const Case& c : cases) {
        OrientedBox3D box;
        box.axes = Matrix3D::Rotation_X(0.7f);
        box.Enclose_Two_Boxes(c.c1, c.h1, c.a1, c.c2, c.h2, c.a2, c.mode);
        // Orthonormal rows: A A^T = I.
        Matrix3D product;
        Matrix3D::Multiply_Transposed(product, box.axes.Transposed(), box.axes.Transposed());
        for (int i = 0; i < 3; ++i)
            Expect_Near(product.Row(i), Matrix3D::Identity().Row(i), 1e-5f);
        if (c.mode == 1) {
            EXPECT_EQ(box.axes.m[0][2], 0) << "horizontal first axis";
        }
        if (c.mode == 2) {
            EXPECT_EQ(box.axes, Matrix3D::Rotation_X(0.7f));
        }
        Vector3D corners[8];
        Corners(c.c1, c.h1, c.a1, corners);
        for (const Vector3D& p : corners)
            EXPECT_TRUE(Inside(box, p)) << "mode " << c.mode;
        Corners(c.c2, c.h2, c.a2, corners);
        for (const Vector3D& p : corners)
            EXPECT_TRUE(Inside(box, p)) << "mode " << c.mode;
    }

    // The arguments may be the box's own fields.
    OrientedBox3D self;
    self.From_Box(Box({0, 0, 0}, {2, 2, 2}));
    self.Enclose_Two_Boxes(self.center, self.half_extents, self.axes, {5, 1, 1}, {1, 1, 1}, id, 0);
    Expect_Near(self.center, {3, 1, 1});
    Expect_Near(self.half_extents, {3, 1, 1});
}
