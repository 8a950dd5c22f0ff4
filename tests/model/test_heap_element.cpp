// Heap welding: points bind to the first matching vertex of the compound part, then of the parts
// under its links (recursively), by exact coordinates or by distance after the part's transform;
// unmatched points keep their coordinates; a malformed node tree does not loop.
#include "model/heap_element.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace anim;

namespace {

struct Fake_Part {
    std::vector<std::array<int16_t, 3>> vertices;
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D position{0, 0, 0};
    uint16_t first_child = HEAP_NO_NODE, next_sibling = HEAP_NO_NODE;
};

struct Fake_Model : Heap_Weld_Source {
    std::vector<Fake_Part> nodes;
    int Vertex_Count(uint16_t n) const override { return int(nodes[n].vertices.size()); }
    bool Vertex_Point(uint16_t n, int v, int16_t p[3]) const override {
        const auto& a = nodes[n].vertices[size_t(v)];
        p[0] = a[0], p[1] = a[1], p[2] = a[2];
        return true;
    }
    void Node_Transform(uint16_t n, Matrix3D& r, Vector3D& p) const override {
        r = nodes[n].rotation;
        p = nodes[n].position;
    }
    uint16_t First_Child(uint16_t n) const override { return nodes[n].first_child; }
    uint16_t Next_Sibling(uint16_t n) const override { return nodes[n].next_sibling; }
    int Node_Count() const override { return int(nodes.size()); }
};

Heap_Point P(int x, int y, int z) {
    return {uint16_t(int16_t(x)), uint16_t(int16_t(y)), uint16_t(int16_t(z))};
}

// Node 0: compound at (1, 0, 0); node 1: its link; node 2: the part under the link, turned a
// quarter about z; node 3: a second link without a part.
Fake_Model Model() {
    Fake_Model m;
    m.nodes.resize(4);
    m.nodes[0].vertices = {{0, 0, 0}, {1024, 0, 0}, {1024, 0, 0}};
    m.nodes[0].position = {1, 0, 0};
    m.nodes[0].first_child = 1;
    m.nodes[1].first_child = 2;
    m.nodes[1].next_sibling = 3;
    m.nodes[2].vertices = {{2048, 0, 0}, {0, 5, 0}};
    m.nodes[2].rotation = Matrix3D::From_Rows({0, -1, 0}, {1, 0, 0}, {0, 0, 1});
    return m;
}

} // namespace

TEST(HeapWelding, DistanceFormFollowsTransformsAndFirstMatchWins) {
    const Fake_Model m = Model();
    std::vector<Heap_Point> points = {
        P(1024, 0, 0), // compound vertex 0 at (1, 0, 0)
        P(2048, 0, 0), // compound vertex 1 at (2, 0, 0); vertex 2 also matches later
        P(0, 2048, 0), // part vertex 0 turned onto (0, 2, 0)
        P(0, 2050, 0), // within 0.005 of it
        P(0, 2060, 0), // too far: keeps its coordinates
        P(-5, 0, 0),   // part vertex 1 turned onto (-5/1024, 0, 0)
    };
    EXPECT_EQ(WeldToParts(points, 0, m, false), 5);
    struct Expect {
        Heap_Point point;
    } expected[] = {{{0, 0, HEAP_REFERENCE_MARK}},
                    {{0, 1, HEAP_REFERENCE_MARK}},
                    {{2, 0, HEAP_REFERENCE_MARK}},
                    {{2, 0, HEAP_REFERENCE_MARK}},
                    {P(0, 2060, 0)},
                    {{2, 1, HEAP_REFERENCE_MARK}}};
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], expected[i].point) << i;
}

TEST(HeapWelding, ExactFormComparesStoredCoordinates) {
    const Fake_Model m = Model();
    std::vector<Heap_Point> points = {P(1024, 0, 0), P(2048, 0, 0), P(0, 5, 0), P(0, 6, 0)};
    EXPECT_EQ(WeldToParts(points, 0, m, true), 3);
    EXPECT_EQ(points[0], (Heap_Point{0, 1, HEAP_REFERENCE_MARK}));
    EXPECT_EQ(points[1], (Heap_Point{2, 0, HEAP_REFERENCE_MARK}));
    EXPECT_EQ(points[2], (Heap_Point{2, 1, HEAP_REFERENCE_MARK}));
    EXPECT_EQ(points[3], P(0, 6, 0));
}

TEST(HeapWelding, WeldedPointsAreNotMatchedAgainAndCyclesEnd) {
    Fake_Model m = Model();
    // A point welded to node 0 vertex 1 reads {0, 1, 0x8000}; no later part may take it for
    // coordinates, even one holding that vertex.
    m.nodes[2].vertices = {{0, 1, int16_t(HEAP_REFERENCE_MARK)}};
    m.nodes[2].rotation = Matrix3D::Identity();
    // A link that points back at the compound, and a child index outside the model.
    m.nodes[3].first_child = 0;
    m.nodes[3].next_sibling = 1;
    std::vector<Heap_Point> points = {P(2048, 0, 0)};
    EXPECT_EQ(WeldToParts(points, 0, m, true), 0);
    points = {P(1024, 0, 0)};
    EXPECT_EQ(WeldToParts(points, 0, m, true), 1);
    EXPECT_EQ(points[0], (Heap_Point{0, 1, HEAP_REFERENCE_MARK}));
    m.nodes[0].first_child = 77;
    EXPECT_EQ(WeldToParts(points, 99, m, true), 0);
    points = {P(1, 1, 1)};
    EXPECT_EQ(WeldToParts(points, 0, m, true), 0);
}
