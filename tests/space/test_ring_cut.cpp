// Polygon ring cutting: the cut cases, rings left unchanged in new storage, texture
// coordinates of crossings, and rings of any size.
#include "space/ring_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Corner {
    float x, y, u, v;
};

RingNode* Make_Ring(const std::vector<Corner>& corners) {
    RingNode* ring = New_Polygon_Ring(int(corners.size()));
    for (size_t i = 0; i < corners.size(); ++i) {
        ring[i].vertex->x = corners[i].x;
        ring[i].vertex->y = corners[i].y;
        ring[i].vertex->extra[0] = corners[i].x * 10;
        ring[i].u = corners[i].u;
        ring[i].v = corners[i].v;
    }
    return ring;
}

std::vector<Corner> Corners(const RingNode* ring) {
    std::vector<Corner> out;
    const RingNode* n = ring;
    do {
        out.push_back({n->vertex->x, n->vertex->y, n->u, n->v});
        n = n->next;
    } while (n != ring);
    return out;
}

// Cuts by the vertical line x = c (plane through (c, 0) and (c, 1) along z), keeping x < c.
std::vector<Corner> Cut_At(std::vector<Corner> in, float c, RingNode** keep = nullptr) {
    RingNode* ring = Make_Ring(in);
    RingNode* before = ring;
    Clip_Polygon_Ring(&ring, {c, 0, 0}, {c, 1, 0}, {0, 0, 1}, {c - 10, 0, 0});
    EXPECT_NE(ring, before) << "always new storage";
    std::vector<Corner> out = Corners(ring);
    if (keep)
        *keep = ring;
    else
        Delete_Polygon_Ring(ring);
    return out;
}

TEST(Ring_Cut, CutsAndUnchangedRings) {
    const std::vector<Corner> triangle = {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 0, 1}};
    struct Case {
        const char* what;
        float c;
        std::vector<Corner> expected;
    } cases[] = {
        {"one vertex kept",
         1,
         {{0, 0, 0, 0}, {1, 0, 0.25f, 0}, {1, 3, 0.25f, 0.75f}, {0, 4, 0, 1}}},
        {"all kept", 5, triangle},
        {"none kept", -1, triangle},
        {"vertex on the plane, rest kept", 4, triangle},
        {"vertex on the plane, rest cut", 0, triangle},
    };
    for (const Case& c : cases) {
        const std::vector<Corner> got = Cut_At(triangle, c.c);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        // Compare as rings: find the expected first corner.
        size_t start = 0;
        while (start < got.size() &&
               !(got[start].x == c.expected[0].x && got[start].y == c.expected[0].y))
            ++start;
        ASSERT_LT(start, got.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            const Corner& g = got[(start + i) % got.size()];
            EXPECT_NEAR(g.x, c.expected[i].x, 1e-5) << c.what << " " << i;
            EXPECT_NEAR(g.y, c.expected[i].y, 1e-5) << c.what << " " << i;
            EXPECT_NEAR(g.u, c.expected[i].u, 1e-5) << c.what << " " << i;
            EXPECT_NEAR(g.v, c.expected[i].v, 1e-5) << c.what << " " << i;
        }
    }
    // Two vertices above give a quadrilateral; carried floats are interpolated at crossings.
    RingNode* kept = nullptr;
    const std::vector<Corner> quad = Cut_At({{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 4, 1, 1}}, 2, &kept);
    ASSERT_EQ(quad.size(), 3u);
    Delete_Polygon_Ring(kept);
    const std::vector<Corner> two = Cut_At({{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 3, 1, 1}}, 2, &kept);
    ASSERT_EQ(two.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(kept[i].vertex->extra[0], kept[i].vertex->x * 10) << i;
    Delete_Polygon_Ring(kept);
}

// An edge from the last vertex to the first lying in the plane leaves the ring unchanged.
TEST(Ring_Cut, EdgeInThePlaneLeavesTheRing) {
    const std::vector<Corner> square = {{1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};
    const std::vector<Corner> got = Cut_At(square, 1);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].x, square[i].x);
        EXPECT_EQ(got[i].y, square[i].y);
    }
}

// Rings of more than 62 vertices are cut like any other.
TEST(Ring_Cut, LargeRings) {
    for (int n : {62, 63, 64, 200}) {
        std::vector<Corner> circle;
        for (int i = 0; i < n; ++i) {
            const float a = 2 * MATH_PI * i / n;
            circle.push_back({std::cos(a), std::sin(a), 0, 0});
        }
        const std::vector<Corner> half = Cut_At(circle, 0.001f);
        int left = 0;
        for (const Corner& c : circle)
            left += c.x < 0.001f - 0.0001f;
        EXPECT_EQ(int(half.size()), left + 2) << n;
        for (const Corner& c : half)
            EXPECT_LE(c.x, 0.0011f) << n;
    }
}

} // namespace
