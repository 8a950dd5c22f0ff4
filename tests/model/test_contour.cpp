// The contour builder: loops found in cut outlines and the fans that cover them.
#include "model/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct Edges {
    std::vector<std::unique_ptr<ContourEdge>> owned;
    std::vector<ContourEdge*> list;
    void Add(Vector3D a, Vector3D b) {
        owned.push_back(std::make_unique<ContourEdge>(a, b));
        list.push_back(owned.back().get());
    }
    void Add(Contour_Point a, Contour_Point b) {
        owned.push_back(std::make_unique<ContourEdge>(a, b));
        list.push_back(owned.back().get());
    }
    // A closed square of side 1 at (x, y) in the z = 0 plane, corners counter-clockwise.
    void Square(float x, float y) {
        const Vector3D c[4] = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
        for (int i = 0; i < 4; ++i)
            Add(c[i], c[(i + 1) % 4]);
    }
};

// Every triangle refers to existing texture vertices, every vertex to an existing point, and
// the third corner of each triangle is a centroid (tag -1).
void Expect_Consistent(const ContourBuilder& b) {
    for (const Mesh_Triangle& t : b.Triangles()) {
        for (int c = 0; c < 3; ++c)
            ASSERT_LT(t.v[c], b.Vertices().size());
        EXPECT_EQ(t.link, 0x8000);
        EXPECT_EQ(t.b[3], 0x80);
        EXPECT_EQ(t.texture, 0);
    }
    for (const Contour_Vertex_Record& v : b.Vertices())
        ASSERT_LT(v.point, b.Points().size());
}

TEST(ContourBuilder, SquareGivesOneFanAroundItsCentroid) {
    Edges e;
    e.Square(0, 0);
    ContourBuilder b(e.list, 0);
    Expect_Consistent(b);
    EXPECT_EQ(b.Loop_Count(), 1);
    ASSERT_EQ(b.Points().size(), 5u);
    EXPECT_EQ(b.Vertices().size(), 6u);
    ASSERT_EQ(b.Triangles().size(), 4u);
    // The centroid is the first point added and every triangle shares it.
    const Contour_Point& centre = b.Points()[0];
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    for (const Mesh_Triangle& t : b.Triangles()) {
        EXPECT_EQ(t.v[2], 5);
        EXPECT_EQ(b.Vertices()[t.v[2]].point, 0);
    }
    // Texture vertex n closes the loop on the first vertex's point.
    EXPECT_EQ(b.Vertices()[4].point, b.Vertices()[0].point);
    EXPECT_EQ(b.Graph_Vertex_Count(), 0);
    // The fan covers the square: the triangles' areas add up to 1 and all wind the same way.
    float area = 0;
    int sign = 0;
    for (const Mesh_Triangle& t : b.Triangles()) {
        const Vector3D p0 = b.Points()[b.Vertices()[t.v[0]].point].Position();
        const Vector3D p1 = b.Points()[b.Vertices()[t.v[1]].point].Position();
        const Vector3D p2 = b.Points()[b.Vertices()[t.v[2]].point].Position();
        const float z = (p1 - p0).Cross(p2 - p0).z * 0.5f;
        area += std::fabs(z);
        const int s = z > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        EXPECT_EQ(s, sign);
    }
    EXPECT_NEAR(area, 1.0f, 1e-5f);
}

TEST(ContourBuilder, TwoSquaresSharingACornerGiveTwoLoops) {
    Edges e;
    e.Square(0, 0);
    e.Square(1, 1); // shares the corner (1, 1)
    ContourBuilder b(e.list, 0);
    Expect_Consistent(b);
    EXPECT_EQ(b.Loop_Count(), 2);
    EXPECT_EQ(b.Triangles().size(), 8u);
    // 7 corners and 2 centroids; the shared corner is one point used by both fans.
    EXPECT_EQ(b.Points().size(), 9u);
    EXPECT_EQ(b.Vertices().size(), 12u);
    EXPECT_EQ(b.Graph_Vertex_Count(), 0);
}

TEST(ContourBuilder, GraphMergesRepeatedAndDegenerateEdges) {
    // A triangle outline with one edge given twice and one degenerate edge: one loop of 3.
    Edges e;
    e.Add(Vector3D{0, 0, 0}, Vector3D{1, 0, 0});
    e.Add(Vector3D{1, 0, 0}, Vector3D{0, 1, 0});
    e.Add(Vector3D{0, 1, 0}, Vector3D{0, 0, 0});
    e.Add(Vector3D{1, 0, 0}, Vector3D{0, 0, 0});       // the first edge again, reversed
    e.Add(Vector3D{0, 0, 0}, Vector3D{0.0005f, 0, 0}); // degenerate
    ContourBuilder b(e.list, 0);
    EXPECT_EQ(b.Loop_Count(), 1);
    EXPECT_EQ(b.Triangles().size(), 3u);
    EXPECT_EQ(b.Points().size(), 4u);
}

TEST(ContourBuilder, TagsKeepNearbyPointsApart) {
    // The same corner position with two tags: the outline does not close.
    Edges e;
    const Contour_Point a({0, 0, 0}, 1, 0), a2({0, 0, 0}, 2, 0);
    const Contour_Point b({1, 0, 0}, 1, 1), c({0, 1, 0}, 1, 2);
    e.Add(a, b);
    e.Add(b, c);
    e.Add(c, a2);
    ContourBuilder open(e.list, 0);
    EXPECT_EQ(open.Loop_Count(), 0);
    EXPECT_TRUE(open.Triangles().empty());
    EXPECT_EQ(open.Graph_Vertex_Count(), 4);
    // With equal tags the outline closes.
    e.list[2]->b = a;
    ContourBuilder closed(e.list, 0);
    EXPECT_EQ(closed.Loop_Count(), 1);
}

TEST(ContourBuilder, NoEdgesAndOpenChainsGiveEmptyTables) {
    Edges none;
    ContourBuilder b(none.list, 0);
    EXPECT_TRUE(b.Points().empty());
    EXPECT_TRUE(b.Vertices().empty());
    EXPECT_TRUE(b.Triangles().empty());

    Edges chain;
    chain.Add(Vector3D{0, 0, 0}, Vector3D{1, 0, 0});
    chain.Add(Vector3D{1, 0, 0}, Vector3D{2, 0, 0});
    ContourBuilder c(chain.list, 0);
    EXPECT_TRUE(c.Triangles().empty());
    EXPECT_EQ(c.Graph_Vertex_Count(), 3);
}

TEST(ContourBuilder, MaterialValueChoosesTheTextureQuarter) {
    struct Case {
        int32_t value;
        float lo_u, lo_v; // the quarter's first texel + 0.5
        bool mirrored;
    } cases[] = {{0, 0.5f, 0.5f, false},   {1, 0.5f, 0.5f, true},      {2, 128.5f, 0.5f, false},
                 {4, 0.5f, 128.5f, false}, {6, 128.5f, 128.5f, false}, {7, 128.5f, 128.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Edges e;
        e.Square(0, 0);
        ContourBuilder b(e.list, c.value);
        ASSERT_EQ(b.Vertices().size(), 6u);
        for (const Contour_Vertex_Record& v : b.Vertices()) {
            EXPECT_GE(v.u, int16_t(c.lo_u * 16));
            EXPECT_LE(v.u, int16_t((c.lo_u + 127) * 16));
            EXPECT_GE(v.v, int16_t(c.lo_v * 16));
            EXPECT_LE(v.v, int16_t((c.lo_v + 127) * 16));
        }
        // The centroid's vertex is c0: the quarter's first corner, or its far corner.
        const Contour_Vertex_Record& centre = b.Vertices()[5];
        const float far = c.mirrored ? 127.0f : 0.0f;
        EXPECT_EQ(centre.u, int16_t((c.lo_u + far) * 16));
        EXPECT_EQ(centre.v, int16_t((c.lo_v + far) * 16));
        // Vertices alternate between c2 and c1.
        EXPECT_EQ(b.Vertices()[0].u, b.Vertices()[2].u);
        EXPECT_NE(b.Vertices()[0].u, b.Vertices()[1].u);
    }
}

} // namespace
