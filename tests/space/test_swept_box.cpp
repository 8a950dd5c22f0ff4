// Swept box tests: first contact of a box against a polygon and against another box (tables,
// and the contact point checked against both boxes over random cases), exit distances, the
// whole-sweep miss test and the box's surface normal.
#include "space/polygon_tests.h"
#include "space/swept_box.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using writers::Geometry_Fixture;

// An oriented box: centre, half extents, axes (identity by default).
OrientedBox3D Box(const Vector3D& c, const Vector3D& h, const Matrix3D& a = Matrix3D::Identity()) {
    return OrientedBox3D{c, h, a};
}

const Vector3D Unit(0.5f, 0.5f, 0.5f);

// A square in the plane x = 0, y and z in [0, 1] x [-10, 10], facing -x; and one in x = 2.
struct Walls {
    Geometry_Fixture g;
    Walls() {
        g.Add_Polygon({{0, 0, -10}, {0, 0, 10}, {0, 1, 10}, {0, 1, -10}});
        g.Add_Polygon({{2, -1, -1}, {2, -1, 1}, {2, 1, 1}, {2, 1, -1}});
    }
    const WorldPolygon* strip() const { return &g.polygons[0]; }
    const WorldPolygon* wall() const { return &g.polygons[1]; }
};

TEST(Sweep_Box_Polygon, TableOfCases) {
    Walls w;
    struct Case {
        const char* what;
        Vector3D centre, d;
        float limit;
        int code;
        float time;
    } cases[] = {
        {"head on", {0, 0, 0}, {4, 0, 0}, 1, SWEEP_CONTACT, 0.375f},
        {"moving away", {0, 0, 0}, {-4, 0, 0}, 1, SWEEP_MISS, 0},
        {"overlapping at the start", {2, 0, 0}, {1, 0, 0}, 1, SWEEP_CONTACT, 0},
        {"parallel to the plane and apart", {0, 0, 0}, {0, 4, 0}, 1, SWEEP_MISS, 0},
        {"contact beyond the limit", {0, 0, 0}, {4, 0, 0}, 0.3f, SWEEP_MISS, 0},
        {"passing beside it", {0, 3, 0}, {4, 0, 0}, 1, SWEEP_MISS, 0},
        {"a limit beyond 1", {0, 0, 0}, {1, 0, 0}, 2, SWEEP_CONTACT, 1.5f},
    };
    for (const Case& c : cases) {
        float t = -1;
        EXPECT_EQ(Sweep_Box_Polygon(Box(c.centre, Unit), w.wall(), c.d, c.limit, &t), c.code)
            << c.what;
        EXPECT_NEAR(t, c.time, 1e-6) << c.what;
    }
    // A box that meets the strip's corner edge for one instant only (it leaves the plane on x
    // exactly when it reaches the strip on y): an interval of zero length is a miss.
    float t = -1;
    EXPECT_EQ(Sweep_Box_Polygon(Box({0, 2, 0}, Unit), w.strip(), {2, -2, 0}, 1, &t), SWEEP_MISS);
    EXPECT_EQ(t, 0.0f);
    // Slightly more overlap in time is a contact at the moment the y faces meet.
    EXPECT_EQ(Sweep_Box_Polygon(Box({0.01f, 2, 0}, Unit), w.strip(), {2, -2, 0}, 1, &t),
              SWEEP_MISS); // leaves x even earlier
    EXPECT_EQ(Sweep_Box_Polygon(Box({-0.01f, 2, 0}, Unit), w.strip(), {2, -2, 0}, 1, &t),
              SWEEP_CONTACT);
    EXPECT_NEAR(t, 0.25f, 1e-5);
}

TEST(Sweep_Box_Against_Box, TableOfCases) {
    struct Case {
        const char* what;
        Vector3D b_centre, da, db;
        int code;
        float time;
    } cases[] = {
        {"closing on x", {2.5f, 0, 0}, {2, 0, 0}, {0, 0, 0}, SWEEP_CONTACT, 0.75f},
        {"both moving, closing", {2.5f, 0, 0}, {1, 0, 0}, {-1, 0, 0}, SWEEP_CONTACT, 0.75f},
        {"equal motions, apart", {2.5f, 0, 0}, {5, 0, 0}, {5, 0, 0}, 1, 0},
        {"equal motions, overlapping", {0.5f, 0, 0}, {5, 0, 0}, {5, 0, 0}, SWEEP_CONTACT, 0},
        {"apart on A's y, no motion there", {0, 3, 0}, {1, 0, 0}, {0, 0, 0}, 2, 0},
        {"apart on A's z", {0, 0, -3}, {1, 0, 0}, {0, 0, 0}, 3, 0},
        {"moving away on x", {2.5f, 0, 0}, {-2, 0, 0}, {0, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        float t = -1;
        EXPECT_EQ(Sweep_Box_Against_Box(Box({0, 0, 0}, Unit), Box(c.b_centre, Unit), c.da, c.db, 1,
                                        &t, nullptr),
                  c.code)
            << c.what;
        EXPECT_NEAR(t, c.time, 1e-6) << c.what;
    }
    // The contact point of a face contact is the corner of B that meets A's face.
    Vector3D p(9, 9, 9);
    float t = 0;
    ASSERT_EQ(Sweep_Box_Against_Box(Box({0, 0, 0}, Unit), Box({2.5f, 0, 0}, Unit), {2, 0, 0},
                                    {0, 0, 0}, 1, &t, &p),
              SWEEP_CONTACT);
    EXPECT_NEAR(p.x, 2.0f, 1e-6);
    EXPECT_NEAR(std::fabs(p.y), 0.5f, 1e-6);
    EXPECT_NEAR(std::fabs(p.z), 0.5f, 1e-6);
    // Overlapping at the start: no entering axis, the point is not written.
    p = Vector3D(9, 9, 9);
    ASSERT_EQ(Sweep_Box_Against_Box(Box({0, 0, 0}, Unit), Box({0.5f, 0, 0}, Unit), {1, 0, 0},
                                    {0, 0, 0}, 1, &t, &p),
              SWEEP_CONTACT);
    EXPECT_EQ(p, Vector3D(9, 9, 9));
}

// Whether p lies in the box grown by `slack` on every side.
bool Inside(const OrientedBox3D& b, const Vector3D& p, float slack) {
    const Vector3D d = p - b.center;
    const float h[3] = {b.half_extents.x, b.half_extents.y, b.half_extents.z};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(b.axes.Row(i).Dot(d)) > h[i] + slack)
            return false;
    return true;
}

// The engine's 15-bit generator form, seeded here.
struct Lcg {
    uint32_t x = 12345;
    float Next(float lo, float hi) {
        x = x * 214013u + 2531011u;
        return lo + (hi - lo) * float((x >> 16) & 0x7FFF) / 32767.0f;
    }
};

TEST(Sweep_Box_Against_Box, ContactPointTouchesBothBoxesAtTheContactTime) {
    Lcg r;
    int contacts = 0, edges = 0;
    for (int i = 0; i < 3000; ++i) {
        const OrientedBox3D a =
            Box({0, 0, 0}, {r.Next(0.2f, 1.5f), r.Next(0.2f, 1.5f), r.Next(0.2f, 1.5f)},
                Matrix3D::From_Euler(r.Next(-3, 3), r.Next(-3, 3), r.Next(-3, 3)));
        const OrientedBox3D b =
            Box({r.Next(-6, 6), r.Next(-6, 6), r.Next(-6, 6)},
                {r.Next(0.2f, 1.5f), r.Next(0.2f, 1.5f), r.Next(0.2f, 1.5f)},
                Matrix3D::From_Euler(r.Next(-3, 3), r.Next(-3, 3), r.Next(-3, 3)));
        // Aim A roughly at B so that many cases meet.
        const Vector3D da = (b.center - a.center) * r.Next(0.3f, 1.5f) +
                            Vector3D(r.Next(-1, 1), r.Next(-1, 1), r.Next(-1, 1));
        float t = -1;
        Vector3D p(1e9f, 1e9f, 1e9f);
        if (Sweep_Box_Against_Box(a, b, da, {0, 0, 0}, 1, &t, &p) != SWEEP_CONTACT || t <= 0)
            continue;
        ++contacts;
        OrientedBox3D moved = a;
        moved.center += da * t;
        EXPECT_TRUE(Inside(moved, p, 0.03f) && Inside(b, p, 0.03f)) << "case " << i;
        // An independent oracle: apart just before the contact time, overlapping just after
        // (grazing contacts may be over by then, so most, not all).
        OrientedBox3D before = a, after = a;
        before.center += da * (t * 0.98f);
        after.center += da * (t * 1.02f);
        EXPECT_FALSE(Test_Box_Box(before, b, nullptr)) << "case " << i;
        if (Test_Box_Box(after, b, nullptr))
            ++edges;
    }
    EXPECT_GT(contacts, 300);
    EXPECT_GT(edges, contacts * 8 / 10);
}

TEST(Exit_Distance, PolygonAndBox) {
    Walls w;
    // A box across the plane x = 2 (the wall spans y, z in [-1, 1]).
    const OrientedBox3D across = Box({2.2f, 0, 0}, Unit);
    EXPECT_NEAR(Box_Polygon_Exit_Distance(across, w.wall(), {1, 0, 0}), 0.3f, 1e-5);
    EXPECT_NEAR(Box_Polygon_Exit_Distance(across, w.wall(), {-1, 0, 0}), 0.7f, 1e-5);
    EXPECT_NEAR(Box_Polygon_Exit_Distance(across, w.wall(), {0, 1, 0}), 1.5f, 1e-5);
    EXPECT_EQ(Box_Polygon_Exit_Distance(across, w.wall(), {0, 0, 0}), 1e20f);
    EXPECT_EQ(Box_Polygon_Exit_Distance(Box({0, 0, 0}, Unit), w.wall(), {1, 0, 0}), 0.0f);

    const OrientedBox3D a = Box({0, 0, 0}, Unit);
    EXPECT_NEAR(Box_Box_Exit_Distance(a, Box({0.5f, 0, 0}, Unit), {1, 0, 0}), 0.5f, 1e-5);
    EXPECT_NEAR(Box_Box_Exit_Distance(a, Box({0.5f, 0, 0}, Unit), {-1, 0, 0}), 1.5f, 1e-5);
    EXPECT_EQ(Box_Box_Exit_Distance(a, Box({0.5f, 0, 0}, Unit), {0, 0, 0}), 1e20f);
    EXPECT_EQ(Box_Box_Exit_Distance(a, Box({3, 0, 0}, Unit), {1, 0, 0}), 0.0f);
}

TEST(Sweep_Box_Polygon_Misses, WholeSweep) {
    Walls w;
    const OrientedBox3D box = Box({0, 0, 0}, Unit);
    EXPECT_TRUE(Sweep_Box_Polygon_Misses(box, w.wall(), {1, 0, 0}, 1));  // stops short
    EXPECT_FALSE(Sweep_Box_Polygon_Misses(box, w.wall(), {1, 0, 0}, 2)); // ends in it
    EXPECT_FALSE(Sweep_Box_Polygon_Misses(box, w.wall(), {5, 0, 0}, 1)); // passes through
    EXPECT_TRUE(Sweep_Box_Polygon_Misses(Box({0, 3, 0}, Unit), w.wall(), {5, 0, 0}, 1)); // beside
}

TEST(Box_Face_Normal, FacesEdgesCornersAndInside) {
    const OrientedBox3D box = Box({1, 2, 3}, {0.5f, 1, 2});
    const float s = std::sqrt(0.5f);
    struct Case {
        Vector3D offset, normal;
    } cases[] = {
        {{0.5f, 0, 0}, {1, 0, 0}},
        {{0, -1, 0}, {0, -1, 0}},
        {{0.5f, 1, 0}, {s, s, 0}},
        {{-0.5f, -1, -2}, {-1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f)}},
        {{0.1f, 0.2f, 0}, Vector3D(0.1f, 0.2f, 0).Normalized()}, // deep inside
        {{0, 0, 0}, {0, 0, 0}},                                  // the exact centre
    };
    for (const Case& c : cases) {
        Vector3D n;
        Box_Face_Normal(box.center + c.offset, box, n);
        EXPECT_NEAR(n.x, c.normal.x, 1e-5);
        EXPECT_NEAR(n.y, c.normal.y, 1e-5);
        EXPECT_NEAR(n.z, c.normal.z, 1e-5);
    }
    // A turned box: the face normal turns with it.
    const OrientedBox3D turned = Box({0, 0, 0}, Unit, Matrix3D::Rotation_Z(0.5f).Transposed());
    Vector3D n;
    Box_Face_Normal(turned.axes.Row(0) * 0.5f, turned, n);
    EXPECT_NEAR(n.Dot(turned.axes.Row(0)), 1.0f, 1e-5);
}

} // namespace
