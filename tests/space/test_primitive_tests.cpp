// Primitive tests: polygon against oriented box (tables, and agreement with the plain
// separating-axis test over random cases), segment against triangle and against a box.
#include "space/polygon_tests.h"
#include "space/primitive_tests.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using writers::Geometry_Fixture;

using writers::Oriented_Box;

TEST(Polygon_Box, TableOfCases) {
    Geometry_Fixture g;
    // 0: a unit square at z = 1 (on the box's top face); 1: at z = 1.01 (just outside);
    // 2: a huge square through the box with no vertex inside; 3: a triangle with a vertex in;
    // 4: a triangle whose edge passes through the box, no vertex inside; 5: a tilted square
    // whose plane misses the box; 6: a square from z = -5 up through the box to the top face.
    g.Add_Polygon({{-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0.5f, 0.5f, 1}, {-0.5f, 0.5f, 1}});
    g.Add_Polygon(
        {{-0.5f, -0.5f, 1.01f}, {0.5f, -0.5f, 1.01f}, {0.5f, 0.5f, 1.01f}, {-0.5f, 0.5f, 1.01f}});
    g.Add_Polygon({{-50, -50, 0.3f}, {50, -50, 0.3f}, {50, 50, 0.3f}, {-50, 50, 0.3f}});
    g.Add_Polygon({{0, 0, 0}, {5, 0, 0}, {0, 5, 0}});
    g.Add_Polygon({{-5, 0, 0.2f}, {5, 0, 0.2f}, {0, 8, 0.2f}});
    g.Add_Polygon({{3, -1, -1}, {4, -1, 1}, {4, 1, 1}, {3, 1, -1}});
    g.Add_Polygon({{0.2f, -0.5f, -5}, {0.2f, 0.5f, -5}, {0.2f, 0.5f, 1}, {0.2f, -0.5f, 1}});
    const OrientedBox3D box = Oriented_Box({0, 0, 0}, {1, 1, 1});
    Set_Box_Inverse_Sizes(box);
    const bool expected[] = {true, false, true, true, true, false, true};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Test_Polygon_Box(&g.polygons[size_t(i)], box, nullptr), expected[i]) << i;
        EXPECT_EQ(Test_Polygon_OBox(&g.polygons[size_t(i)], box), expected[i]) << i;
    }
    // Depth along the box's first axis: a polygon reaching below the box along a0 gives 1.0,
    // one touching only the face on +a0 gives 0.0.
    const OrientedBox3D up =
        Oriented_Box({0, 0, 0}, {1, 1, 1}, Matrix3D::From_Rows({0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
    Set_Box_Inverse_Sizes(up);
    float depth = -1;
    EXPECT_TRUE(Test_Polygon_Box(&g.polygons[6], up, &depth));
    EXPECT_FLOAT_EQ(depth, 1.0f);
    EXPECT_TRUE(Test_Polygon_Box(&g.polygons[0], up, &depth));
    EXPECT_FLOAT_EQ(depth, 0.0f);
    EXPECT_TRUE(Test_Polygon_Box(&g.polygons[2], up, &depth));
    EXPECT_NEAR(depth, 0.35f, 1e-6);
    // Half extents of 0.001 or less: inverse size 10000.
    Set_Box_Inverse_Sizes(Oriented_Box({0, 0, 0}, {0.001f, 2, 0.0005f}));
    EXPECT_EQ(Box_Inverse_Sizes[0], 10000.0f);
    EXPECT_EQ(Box_Inverse_Sizes[1], 0.25f);
    EXPECT_EQ(Box_Inverse_Sizes[2], 10000.0f);
}

// Random triangles and quads against random oriented boxes: the staged test agrees with the
// plain separating-axis test wherever a slightly smaller and a slightly larger box agree.
TEST(Polygon_Box, AgreesWithTheSeparatingAxisTest) {
    uint32_t x = 99;
    auto rnd = [&x] {
        x = x * 214013 + 2531011;
        return float((x >> 16) & 0x7FFF) / 32767.0f;
    };
    int compared = 0, overlaps = 0;
    for (int k = 0; k < 3000; ++k) {
        Geometry_Fixture g;
        const Vector3D c(rnd() * 4 - 2, rnd() * 4 - 2, rnd() * 4 - 2);
        std::vector<Vector3D> corners;
        const Vector3D u = Vector3D(rnd() - 0.5f, rnd() - 0.5f, rnd() - 0.5f).Normalized();
        const Vector3D v = u.Cross(Vector3D::Perpendicular(u).Normalized()).Normalized();
        const Vector3D w = u.Cross(v);
        const int n = 3 + int(rnd() * 3);
        const float size = 0.2f + rnd() * 4;
        for (int i = 0; i < n; ++i) {
            const float angle = 2 * MATH_PI * i / n;
            corners.push_back(c + v * (std::cos(angle) * size) + w * (std::sin(angle) * size));
        }
        g.Add_Polygon(corners);
        const Matrix3D axes = Matrix3D::From_Euler(rnd() * 6, rnd() * 6, rnd() * 6);
        const Vector3D h(0.1f + rnd(), 0.1f + rnd(), 0.1f + rnd());
        const OrientedBox3D box = Oriented_Box({0, 0, 0}, h, axes);
        const bool small =
            Test_Polygon_OBox(&g.polygons[0], Oriented_Box({0, 0, 0}, h * 0.999f, axes));
        const bool large =
            Test_Polygon_OBox(&g.polygons[0], Oriented_Box({0, 0, 0}, h * 1.001f, axes));
        if (small != large)
            continue;
        Set_Box_Inverse_Sizes(box);
        float depth = -1;
        ASSERT_EQ(Test_Polygon_Box(&g.polygons[0], box, nullptr), small) << k;
        ASSERT_EQ(Test_Polygon_Box(&g.polygons[0], box, &depth), small) << k;
        if (small)
            EXPECT_TRUE(depth >= 0 && depth <= 1) << k;
        ++compared;
        overlaps += small;
    }
    EXPECT_GT(compared, 2900);
    EXPECT_GT(overlaps, 300);
    EXPECT_LT(overlaps, compared - 300);
}

TEST(Segment_Triangle, TableOfCases) {
    const Vector3D v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    struct Case {
        Vector3D from, to;
        float t, b1, b2;
    } cases[] = {
        {{0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0.5f, 0.25f, 0.25f},
        {{0.25f, 0.5f, -1}, {0.25f, 0.5f, 3}, 0.25f, 0.25f, 0.5f}, // the back face alike
        {{0, 0, 1}, {0, 0, -1}, 0.5f, 0, 0},                       // a corner counts
        {{0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0.5f, 0.5f, 0.5f},     // on the long edge
        {{0.6f, 0.6f, 1}, {0.6f, 0.6f, -1}, 2.0f, 0, 0},           // outside
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0}, 2.0f, 0, 0},            // ends on it: t = 1
        {{0.2f, 0.2f, 0}, {0.2f, 0.2f, -1}, 2.0f, 0, 0},           // starts on it: t = 0
        {{0.2f, 0.2f, 1}, {0.7f, 0.2f, 1}, 2.0f, 0, 0},            // parallel
    };
    for (const Case& c : cases) {
        Vector3D point;
        const float t = Segment_Hits_Triangle(v0, v1, v2, c.from, c.to, point);
        EXPECT_NEAR(t, c.t, 1e-6) << c.from.x << " " << c.from.y << " " << c.from.z;
        if (c.t < 2.0f) {
            EXPECT_NEAR(Segment_Triangle_Weights[0], c.b1, 1e-6);
            EXPECT_NEAR(Segment_Triangle_Weights[1], c.b2, 1e-6);
            EXPECT_NEAR(point.z, 0, 1e-6);
        }
    }
}

TEST(Segment_Box, TableOfCases) {
    const Vector3D h(1, 2, 3);
    struct Case {
        Vector3D from, to;
        float t;
        int axis;
    } cases[] = {
        {{-3, 0, 0}, {3, 0, 0}, 1.0f / 3, 1}, // through the -x face
        {{3, 0, 0}, {-3, 0, 0}, 1.0f / 3, 1}, // through the +x face
        {{0, 0, 0}, {0, 4, 0}, 0.5f, 2},      // from inside: the leaving fraction
        {{0, 0, -5}, {0, 0, 5}, 0.2f, 3},     {{0, 0, 0}, {0.5f, 1, 1}, 2.0f, 0}, // both inside
        {{2, -5, 0}, {2, 5, 0}, 2.0f, 0},   // beyond +x on both ends
        {{-3, 3, 0}, {0, 6, 0}, 2.0f, 0},   // misses the corner
        {{-2, -3, 0}, {0, -1, 0}, 0.5f, 1}, // through the edge x = -1, y = -2
    };
    for (const Case& c : cases) {
        int axis = 0;
        EXPECT_NEAR(Segment_Hits_Box(h, c.from, c.to, &axis), c.t, 1e-6) << c.from.x << c.from.y;
        EXPECT_EQ(axis, c.axis) << c.from.x << c.from.y;
    }
}

} // namespace
