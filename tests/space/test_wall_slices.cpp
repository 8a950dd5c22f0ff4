// The planar side of the wall slices: the bisection search, circle, path and rectangle tests,
// closest points, slide angles and the slide correction, polygon clipping by planes and the
// location in a polygon fan.
#include "space/body_mover.h"
#include "space/wall_slices.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr float PI = 3.14159265358979f;

Wall_Segment Segment(float x1, float y1, float x2, float y2, uint8_t flags = 0) {
    Wall_Segment s = Make_Wall_Segment({x1, y1, 0}, {x2, y2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    s.flags = flags;
    return s;
}

// Runs a search over [lo, hi] with a predicate; false when it found nothing.
bool Search(float lo, float hi, const std::function<bool(float)>& good, float& result,
            int* probes = nullptr) {
    Bisection_Search s;
    s.Init(lo, hi, 0.01f);
    float p = 0;
    int n = 0;
    while (s.Next_Probe(p)) {
        ++n;
        if (good(p))
            s.Report_Good();
        else
            s.Report_Bad();
    }
    if (probes)
        *probes = n;
    return s.Get_Result(result);
}

TEST(Bisection_Search, FindsTheBoundaryFromEitherSide) {
    float r = -1;
    ASSERT_TRUE(Search(
        0, 1, [](float p) { return p < 0.3f; }, r));
    EXPECT_LT(r, 0.3f);
    EXPECT_GT(r, 0.29f);
    ASSERT_TRUE(Search(
        0, 1, [](float p) { return p > 0.6f; }, r));
    EXPECT_GT(r, 0.6f);
    EXPECT_LT(r, 0.61f);
    // Both ends good: the midpoint, after two probes.
    int probes = 0;
    ASSERT_TRUE(Search(
        0, 1, [](float) { return true; }, r, &probes));
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_EQ(probes, 2);
    // Both ends bad: nothing.
    EXPECT_FALSE(Search(
        0, 1, [](float) { return false; }, r, &probes));
    EXPECT_EQ(probes, 2);
    // An interval shorter than the tolerance is not probed at all.
    EXPECT_FALSE(Search(
        0, 0.005f, [](float) { return true; }, r, &probes));
    EXPECT_EQ(probes, 0);
    // A probe without a verdict moves the end it stood for.
    Bisection_Search s;
    s.Init(0, 1, 0.1f);
    float p = 0;
    ASSERT_TRUE(s.Next_Probe(p));
    s.Shrink();
    EXPECT_FLOAT_EQ(s.lo, 0.1f);
    ASSERT_TRUE(s.Next_Probe(p));
    EXPECT_FLOAT_EQ(p, 0.1f);
    s.Report_Good();
    ASSERT_TRUE(s.Next_Probe(p));
    EXPECT_FLOAT_EQ(p, 1.0f);
    s.Shrink();
    EXPECT_FLOAT_EQ(s.hi, 0.9f);
}

TEST(Planar_Tests, CirclePathAndClosestPoints) {
    BodyMover mover;
    Wall_Segment_List list{100u};
    list.Append(Segment(1, -1, 1, 1));
    // The tests are strict: at exactly the radius there is no contact.
    EXPECT_FALSE(mover.Circle_Hits_Walls(0, 0, 1.0f, list, nullptr, false));
    const Wall_Segment* touched = nullptr;
    EXPECT_TRUE(mover.Circle_Hits_Walls(0, 0, 1.001f, list, &touched, false));
    EXPECT_EQ(touched, &list[0]);
    // Near an end point only.
    Wall_Segment_List end{10u};
    end.Append(Segment(1, 0, 2, 0));
    EXPECT_FALSE(mover.Circle_Hits_Walls(0, 0.5f, 1.0f, end, nullptr, false));
    EXPECT_TRUE(mover.Circle_Hits_Walls(0.5f, 0, 0.6f, end, nullptr, false));
    // Climbable segments can be skipped.
    Wall_Segment_List ladder{10u};
    ladder.Append(Segment(1, -1, 1, 1, WALL_CLIMBABLE));
    EXPECT_FALSE(mover.Circle_Hits_Walls(0.5f, 0, 1, ladder, nullptr, true));
    EXPECT_TRUE(mover.Circle_Hits_Walls(0.5f, 0, 1, ladder, nullptr, false));

    // Paths: shorter than the step are free without sampling, even through a wall.
    EXPECT_FALSE(mover.Path_Blocked(0, 0, 2, 0, 2.5f, list));
    EXPECT_TRUE(mover.Path_Blocked(0, 0, 2, 0, 0.3f, list));
    // A post beside the path touches the middle circle and one side, not all three.
    Wall_Segment_List post{10u};
    post.Append(Segment(1, 0.2f, 1, 0.5f));
    EXPECT_FALSE(mover.Path_Blocked(0, 0, 2, 0, 0.3f, post));

    float c[2];
    bool inside = true;
    Closest_Point_On_Line(3, 5, list[0], c, &inside);
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 5);
    EXPECT_FALSE(inside);
    Closest_Point_On_Segment(3, 5, list[0], c);
    EXPECT_FLOAT_EQ(c[1], 1);
    Closest_Point_On_Line(3, 0.5f, list[0], c, &inside);
    EXPECT_TRUE(inside);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
}

TEST(Planar_Tests, SlideAngles) {
    BodyMover mover;
    mover.radius = 0.5f;
    // Against the side of a wall across the move: no slide.
    EXPECT_NEAR(mover.Slide_Angle(0.5f, 0, Segment(1, -5, 1, 5)), 0.0f, 1e-6);
    // Against a wall at 45 degrees: slide along it.
    EXPECT_NEAR(mover.Slide_Angle(0.4f, 0, Segment(0, -1, 2, 1)), -PI / 4, 1e-5);
    EXPECT_NEAR(mover.Slide_Angle(0.4f, 0, Segment(2, 1, 0, -1)), -PI / 4, 1e-5);
    // Against the end of a wall above the path: round the end point, to -y.
    const float a = mover.Slide_Angle(0.6f, 0, Segment(1, 0.2f, 1, 5));
    EXPECT_NEAR(a, -std::atan2(0.4f, 0.2f) - PI / 2 + PI, 1e-5);
    EXPECT_GE(a, -PI / 2);
    EXPECT_LT(a, PI / 2);
}

TEST(Planar_Tests, RectanglesAndSegmentsCrossing) {
    BodyMover mover;
    const Vector3D r[4] = {{0, -0.5f, 0}, {2, -0.5f, 0}, {2, 0.5f, 0}, {0, 0.5f, 0}};
    struct Case {
        Wall_Segment s;
        bool hits;
    } cases[] = {
        {Segment(0.5f, 0, 1.5f, 0.1f), true},    // wholly inside
        {Segment(1, -3, 1, 3), true},            // across
        {Segment(3, -3, 3, 3), false},           // beyond the end
        {Segment(-1, 0.6f, 3, 0.6f), false},     // beside
        {Segment(1.9f, 0.4f, 2.5f, 0.9f), true}, // through a corner
    };
    for (const Case& c : cases) {
        Wall_Segment_List list{10u};
        list.Append(c.s);
        EXPECT_EQ(mover.Quad_Hits_Walls(r, list), c.hits) << c.s.x1 << "," << c.s.y1;
    }
    // The same rectangle turned by 30 degrees, with a segment inside it.
    const float co = std::cos(PI / 6), si = std::sin(PI / 6);
    Vector3D t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = Vector3D(co * r[i].x - si * r[i].y, si * r[i].x + co * r[i].y, 0);
    Wall_Segment_List inside{10u};
    inside.Append(Segment(co * 1, si * 1, co * 1.2f, si * 1.2f));
    EXPECT_TRUE(mover.Quad_Hits_Walls(t, inside));
    Wall_Segment_List outside{10u};
    outside.Append(Segment(2.5f, 0, 3, 0)); // inside the unturned one's bounds only
    EXPECT_FALSE(mover.Quad_Hits_Walls(t, outside));

    EXPECT_TRUE(SegmentsCross({0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}));
    EXPECT_FALSE(SegmentsCross({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}));
    EXPECT_FALSE(SegmentsCross({0, 0, 0}, {1, 1, 0}, {3, 0, 0}, {3, 5, 0}));
    EXPECT_TRUE(SegmentsCross({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 3, 0})); // touching
    EXPECT_TRUE(Point_In_Rectangle({1, 1, 0}, {2, 0, 0}, {0, 2, 0}));
    EXPECT_TRUE(Point_In_Rectangle({2, 1, 0}, {2, 0, 0}, {0, 2, 0})); // border
    EXPECT_FALSE(Point_In_Rectangle({2.01f, 1, 0}, {2, 0, 0}, {0, 2, 0}));
}

// The back-off of a slide correction whose probes never touch a wall (the first ones lie
// outside the move rectangle and are skipped, the others are free): both ends good, the
// midpoint's back-off is the correction, and no touched wall is consulted.
TEST(Slide_Along_Wall, BackOffWithoutATouchedWall) {
    BodyMover mover;
    mover.radius = 0.5f;
    mover.Set_Move_Frame({0, 0, 0}, {2, 0, 0}); // along +-3.75, across +-3; shrunk by 0.5
    mover.walls.Clear();
    mover.walls.Append(Segment(-3, -2.9f, -2, -2.9f)); // far behind, never touched
    float cx = 9, cy = 9;
    ASSERT_TRUE(mover.Slide_Along_Wall(2, 0, 0, 2.0f, 1.5f, 0, cx, cy));
    // Probes below 0.25 put the circle beyond x = 3.25: lo rose to about 0.25, hi stayed 2.
    EXPECT_NEAR(cx, -(0.25f + 2) / 2, 0.011f);
    EXPECT_FLOAT_EQ(cy, 0);
}

TEST(Slide_Along_Wall, BacksOffAWallItTouches) {
    BodyMover mover;
    mover.radius = 0.5f;
    mover.Set_Move_Frame({0, 0, 0}, {2, 0, 0});
    mover.walls.Clear();
    mover.walls.Append(Segment(2, -3, 2, 3)); // across the move at x = 2
    // The slide put the circle at (1.8, 0), 0.2 into the wall: backing off along -x by at
    // least 0.3 frees it.
    float cx = 0, cy = 0;
    ASSERT_TRUE(mover.Slide_Along_Wall(2, 0, 0, 1.8f, 0, 0, cx, cy));
    EXPECT_LE(cx, -0.3f);
    EXPECT_GT(cx, -0.32f);
    EXPECT_FALSE(mover.Circle_Hits_Walls(1.8f + cx, cy, 0.5f, mover.walls, nullptr, false));
}

TEST(Clip_Polygon_By_Planes, SlabsOfWallsAndFloors) {
    writers::Geometry_Fixture g;
    g.Add_Polygon({{1, -1, 0}, {1, 1, 0}, {1, 1, 3}, {1, -1, 3}}); // wall through the band
    g.Add_Polygon({{0, 0, 1.5f}, {2, 0, 1.5f}, {2, 2, 1.5f}, {0, 2, 1.5f}}); // floor in the band
    g.Add_Polygon({{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}});             // above
    g.Add_Polygon({{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}});             // on the top plane
    const Plane3D band[2] = {{{0, 0, 1}, 2}, {{0, 0, -1}, -1}};              // 1 <= z <= 2

    const Clip_Ring* wall = Clip_Polygon_By_Planes(&g.polygons[0], nullptr, band, 2);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->count, 4);
    int long_edges = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(wall->points[i].z, 1 - 1e-5f);
        EXPECT_LE(wall->points[i].z, 2 + 1e-5f);
        // In the move frame along +x the cut edges project onto x = 1; the vertical edges
        // project to points and are too short to keep.
        const Wall_Segment s = Make_Wall_Segment(wall->points[i], wall->points[(i + 1) % 4],
                                                 {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        if (s.length2 > 0.01f) {
            ++long_edges;
            EXPECT_FLOAT_EQ(s.x1, 1);
            EXPECT_FLOAT_EQ(s.x2, 1);
        }
    }
    EXPECT_EQ(long_edges, 2);

    const Clip_Ring* floor = Clip_Polygon_By_Planes(&g.polygons[1], nullptr, band, 2);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->count, 4); // the whole outline
    EXPECT_EQ(Clip_Polygon_By_Planes(&g.polygons[2], nullptr, band, 2), nullptr);
    EXPECT_EQ(Clip_Polygon_By_Planes(&g.polygons[3], nullptr, band, 2), nullptr);

    // A triangle given as a ring, clipped again from its own result.
    const Vector3D tri[3] = {{0, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    const Clip_Ring ring{3, tri};
    const Clip_Ring* first = Clip_Polygon_By_Planes(nullptr, &ring, &band[0], 1); // z <= 2
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 3); // the corner below z = 2 and two crossings
    const Clip_Ring* second = Clip_Polygon_By_Planes(nullptr, first, &band[1], 1); // z >= 1
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->count, 4);
    for (int i = 0; i < second->count; ++i) {
        EXPECT_GE(second->points[i].z, 1 - 1e-5f);
        EXPECT_LE(second->points[i].z, 2 + 1e-5f);
    }
}

TEST(Locate_In_Polygon_Fan, TrianglesAndWeights) {
    writers::Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    g.Add_Polygon({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    float b1 = 0, b2 = 0;
    int tri = 0;
    ASSERT_TRUE(Locate_In_Polygon_Fan(&g.polygons[0], {1.5f, 0.5f, 0}, b1, b2, tri, true));
    EXPECT_EQ(tri, 1);
    EXPECT_NEAR(b1, 0.5f, 1e-6);
    EXPECT_NEAR(b2, 0.25f, 1e-6);
    ASSERT_TRUE(Locate_In_Polygon_Fan(&g.polygons[0], {0.5f, 1.5f, 0}, b1, b2, tri, true));
    EXPECT_EQ(tri, 2);
    EXPECT_NEAR(b1, 0.25f, 1e-6);
    EXPECT_NEAR(b2, 0.5f, 1e-6);
    // Outside: strict refuses, the other takes a fan triangle and extrapolates.
    EXPECT_FALSE(Locate_In_Polygon_Fan(&g.polygons[0], {3, 3, 0}, b1, b2, tri, true));
    ASSERT_TRUE(Locate_In_Polygon_Fan(&g.polygons[0], {3, 3, 0}, b1, b2, tri, false));
    EXPECT_NEAR(b1 * 2 + b2 * 2, 3, 1e-5); // x = 2 b1 + 2 b2 for triangle 1 or 2 b1 for 2
    // A triangle uses its only fan triangle.
    ASSERT_TRUE(Locate_In_Polygon_Fan(&g.polygons[1], {0.5f, 0.5f, 0}, b1, b2, tri, true));
    EXPECT_EQ(tri, 1);
    EXPECT_NEAR(b1, 0.25f, 1e-6);
    EXPECT_NEAR(b2, 0.25f, 1e-6);
}

} // namespace
