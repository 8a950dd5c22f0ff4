// Polygon and box tests: box against box with its depth figure, sphere against polygon, and
// the clipping of polygons by planes.
#include "core/error.h"
#include "core/file.h"
#include "space/aatree.h"
#include "space/polygon_tests.h"
#include "space/space.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using writers::Geometry_Fixture;

using writers::Oriented_Box;

TEST(Box_Box, OverlapAndDepth) {
    const OrientedBox3D a = Oriented_Box({0, 0, 0}, {1, 1, 1});
    struct Case {
        OrientedBox3D b;
        bool overlap;
        float depth;
    } cases[] = {
        {Oriented_Box({0, 0, 0}, {1, 1, 1}), true, -0.5f},    // equal boxes
        {Oriented_Box({2, 0, 0}, {1, 1, 1}), true, 0.5f},     // sharing one face plane
        {Oriented_Box({-1.5f, 0, 0}, {1, 1, 1}), true, 0.5f}, // B on the negative side: 1 / 2
        {Oriented_Box({2.01f, 0, 0}, {1, 1, 1}), false, 0},
        {Oriented_Box({2.3f, 0, 0}, {1, 1, 1}, Matrix3D::Rotation_Z(MATH_PI / 4)), true,
         (2.3f - 1.41421f) / 2},
        {Oriented_Box({2.5f, 0, 0}, {1, 1, 1}, Matrix3D::Rotation_Z(MATH_PI / 4)), false, 0},
        // Separated only on a cross-product axis.
        {Oriented_Box({1.9f, 1.9f, 0}, {1, 1, 1}, Matrix3D::Rotation_Z(MATH_PI / 4)), false, 0},
    };
    for (const Case& c : cases) {
        float depth = 99;
        EXPECT_EQ(Test_Box_Box(a, c.b, &depth), c.overlap) << c.b.center.x;
        EXPECT_EQ(Test_Box_Box(a, c.b, nullptr), c.overlap);
        if (c.overlap)
            EXPECT_NEAR(depth, c.depth, 1e-4) << c.b.center.x;
    }
}

TEST(Sphere_Polygon, EdgesCornersAndInside) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    g.Add_Polygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}); // the same square facing down
    struct Case {
        Sphere3D sphere;
        bool touches;
    } cases[] = {
        {{{0.5f, 0.5f, 0.3f}, 0.5f}, true},  // over the inside
        {{{0.5f, 0.5f, 0.6f}, 0.5f}, false}, // above the plane
        {{{1.3f, 0.5f, 0}, 0.4f}, true},     // reaching over an edge
        {{{1.3f, 0.5f, 0}, 0.25f}, false},
        {{{1.2f, 1.2f, 0}, 0.3f}, true}, // only a corner
        {{{1.2f, 1.2f, 0}, 0.28f}, false},
        {{{0.5f, 0.5f, 0}, 0.0f}, true}, // radius 0 inside on the plane
        {{{2, 0.5f, 0}, 0.0f}, false},
    };
    for (int side = 0; side < 2; ++side)
        for (const Case& c : cases)
            EXPECT_EQ(Sphere_Touches_Polygon(&g.polygons[size_t(side)], c.sphere), c.touches)
                << side << " " << c.sphere.center.x << " " << c.sphere.radius;
}

TEST(Truncate, PlanesCutKeepOrRemove) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 0);
    const WorldPolygon* square = &g.polygons[0];
    DArray<Plane3D> planes(0u);
    // Behind every plane: unchanged, the same pointer.
    planes.Append(Plane3D{{1, 0, 0}, 5});
    EXPECT_EQ(Truncate_Polygon(square, planes, 0), square);
    // A plane through two opposite edges: four corners, two of them new.
    planes.Append(Plane3D{{1, 0, 0}, 1});
    const WorldPolygon* cut = Truncate_Polygon(square, planes, 0);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(cut, square);
    EXPECT_EQ(cut->vertex_count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(cut->vertices[i]->position.x, 1.0f + 1e-6f);
    int new_corners = 0;
    for (int i = 0; i < 4; ++i)
        new_corners += cut->vertices[i]->position.x == 1.0f;
    EXPECT_EQ(new_corners, 2);
    // Starting past the cutting plane: nothing cuts.
    EXPECT_EQ(Truncate_Polygon(square, planes, 2), square);
    // A second plane cuts again, leaving the triangle at the origin.
    planes.Append(Plane3D{Vector3D(1, 1, 0).Normalized(), 0.5f});
    cut = Truncate_Polygon(square, planes, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->vertex_count, 3);
    // A polygon lying in a plane, or wholly in front of one, is removed.
    DArray<Plane3D> in_plane(0u);
    in_plane.Append(Plane3D{{0, 0, 1}, 0});
    EXPECT_EQ(Truncate_Polygon(square, in_plane, 0), nullptr);
    in_plane.Append(Plane3D{{-1, 0, 0}, -5});
    EXPECT_EQ(Truncate_Polygon(square, in_plane, 1), nullptr);
}

// The static result is no pooled record, whatever the source: a hit list that releases pooled
// entries would otherwise give the static record to the pool.
TEST(Truncate, ResultOfAPooledCopyIsNotPooled) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    WorldPolygon* copy = Copy_Polygon_Transformed(&g.polygons[0], {}, Matrix3D::Identity(), 3);
    DArray<Plane3D> planes(0u);
    planes.Append(Plane3D{{1, 0, 0}, 1});
    const WorldPolygon* cut = Truncate_Polygon(copy, planes, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->flags & WPOLY_POOLED, 0u);
    EXPECT_EQ(cut->tag, 3u);
    // Its own pooled copy can go into a hit list.
    DArray<WorldPolygon*> list(0u);
    list.Append(Copy_Polygon_Transformed(cut, {}, Matrix3D::Identity(), 3));
    list.Append(const_cast<WorldPolygon*>(cut));
    const int live = Polygon_Copy_Pool().Live_Count();
    Clear_Hit_List(list);
    EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), live - 1);
    Release_Polygon_Copy(copy);
}

TEST(Truncate, LimitsThrowTheirTexts) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    DArray<Plane3D> planes(0u);
    for (int i = 0; i < 65; ++i)
        planes.Append(Plane3D{{1, 0, 0}, 10});
    try {
        Truncate_Polygon(&g.polygons[0], planes, 0);
        ADD_FAILURE();
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "too many trunc planes");
    }
    // A 255-corner ring cut by a plane that takes one corner (a spike) off gets 256 corners.
    Geometry_Fixture round;
    std::vector<Vector3D> corners;
    for (int i = 0; i < 255; ++i)
        corners.push_back({std::cos(2 * MATH_PI * i / 255), std::sin(2 * MATH_PI * i / 255), 0});
    corners[0].x = 2;
    round.Add_Polygon(corners);
    DArray<Plane3D> one(0u);
    one.Append(Plane3D{{1, 0, 0}, 1.5f});
    try {
        Truncate_Polygon(&round.polygons[0], one, 0);
        ADD_FAILURE();
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "too many corners in polygone");
    }
}

} // namespace

namespace {

// A space over a fixture's tree: Find_First_Hit walks it with the given mask and works the
// fraction out from the polygon's plane along the whole segment.
class Tree_Space : public Space_class {
  public:
    Tree_Space() : Space_class(1) {}
    WorldPolygon* Find_First_Hit(const Vector3D& from, const Vector3D& to, float& fraction,
                                 uint32_t flags) override {
        AATree_Polygon_Mask = flags;
        WorldPolygon* hit = AATree_Cast_Segment(tree.root, from, to, this);
        AATree_Polygon_Mask = 0;
        fraction = 2.0f;
        if (hit) {
            const float a = hit->plane->normal.Dot(from) - hit->plane->distance;
            const float b = hit->plane->normal.Dot(to) - hit->plane->distance;
            fraction = a / (a - b);
        }
        return hit;
    }
    AATree tree;
};

// Two storeys: floors at 0 and 3 (normals up), a ceiling at 2.5 (normal down) between them.
TEST(Floor_Heights, TwoStoreyBuilding) {
    writers::Geometry_Fixture g;
    g.Add_Polygon({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}});
    g.Add_Polygon({{-5, -5, 3}, {5, -5, 3}, {5, 5, 3}, {-5, 5, 3}});
    g.Add_Polygon({{-5, -5, 2.5f}, {-5, 5, 2.5f}, {5, 5, 2.5f}, {5, -5, 2.5f}});
    const writers::AATree_Description d = writers::Build_AATree_Description(g, 1);
    const std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(d);
    FileClass file("tree", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    Tree_Space space;
    ASSERT_TRUE(space.tree.Load(file, d.Internal_Count(), d.Leaf_Count(), d.Reference_Count(),
                                g.polygons.data(), int(g.polygons.size())));
    EXPECT_NEAR(Scan_Floor_Heights(1, 1, &space, nullptr), 0.0f, 1e-3);
    DArray<float> heights(0u);
    EXPECT_NEAR(Scan_Floor_Heights(1, 1, &space, &heights), 3.0f, 1e-3);
    ASSERT_EQ(heights.Count(), 2);
    EXPECT_NEAR(heights[0], 0.0f, 1e-3);
    EXPECT_NEAR(heights[1], 3.0f, 1e-3);
    EXPECT_EQ(Scan_Floor_Heights(50, 50, &space, nullptr), -1000.0f);
}

} // namespace
