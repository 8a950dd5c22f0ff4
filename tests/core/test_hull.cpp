#include "core/bit_array.h"
#include "core/convex_hull.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Points = std::vector<Point2D>;

Points Hull_Of(const Points& in, Points* sorted = nullptr) {
    DArray<Point2D> points(8), hull(8);
    for (const Point2D& p : in)
        points.Append(p);
    Convex_Hull_2D(points, hull);
    if (sorted)
        sorted->assign(points.begin(), points.end());
    return Points(hull.begin(), hull.end());
}

bool Same(const Points& a, const Points& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

std::string Text(const Points& p) {
    std::string s;
    for (const Point2D& q : p)
        s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
    return s;
}

float Cross(const Point2D& o, const Point2D& a, const Point2D& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

TEST(ConvexHull2D, SortsByXThenY) {
    Points sorted;
    Hull_Of({{2, 1}, {1, 5}, {1, 3}}, &sorted);
    EXPECT_TRUE(Same(sorted, {{1, 3}, {1, 5}, {2, 1}})) << Text(sorted);

    // Many equal keys and a reversed run: the sort must still order and keep every point.
    Points many;
    for (int i = 40; i > 0; --i)
        many.push_back({float(i % 5), float(i % 3)});
    Hull_Of(many, &sorted);
    ASSERT_EQ(sorted.size(), many.size());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](Point2D a, Point2D b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }));
}

TEST(ConvexHull2D, Table) {
    struct Case {
        Points in, hull;
    } cases[] = {
        {{}, {}},
        {{{3, 4}}, {{3, 4}}},
        {{{3, 4}, {3, 4}, {3, 4}}, {{3, 4}}},
        {{{0, 0}, {1, 0}, {2, 1}, {3, 0}}, {{0, 0}, {3, 0}, {2, 1}}}, // (1, 0) on an edge
        {{{0, 0}, {1, 1}, {2, 2}, {1, 1}}, {{0, 0}, {2, 2}}},         // all on one line
        {{{0, 2}, {0, 0}, {0, 1}}, {{0, 0}, {0, 2}}},                 // vertical line
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {1, 3}, {2, 0}},    // inner and edge points
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {{{0, 0}, {2, -1}, {1, 3}, {3, 1}, {-1, 1}}, {{-1, 1}, {0, 0}, {2, -1}, {3, 1}, {1, 3}}},
    };
    for (const Case& c : cases) {
        Points hull = Hull_Of(c.in);
        EXPECT_TRUE(Same(hull, c.hull)) << Text(c.in) << " gave " << Text(hull);
    }

    // The corners of the unit square in every order.
    Points square = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    std::sort(square.begin(), square.end(),
              [](Point2D a, Point2D b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const Points expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    do {
        Points hull = Hull_Of(square);
        EXPECT_TRUE(Same(hull, expected)) << Text(square) << " gave " << Text(hull);
    } while (std::next_permutation(square.begin(), square.end(), [](Point2D a, Point2D b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }));
}

TEST(ConvexHull2D, RandomCloudsGiveConvexCounterClockwiseHulls) {
    sys::Random15 random(2024);
    for (int round = 0; round < 300; ++round) {
        Points in;
        int n = 1 + random.Next() % 40;
        // A small grid makes duplicates and collinear points common.
        int grid = 2 + random.Next() % 8;
        for (int i = 0; i < n; ++i)
            in.push_back({float(random.Next() % grid), float(random.Next() % grid)});
        Points hull = Hull_Of(in);
        ASSERT_FALSE(hull.empty());
        const size_t h = hull.size();

        // Starts at the smallest point.
        Point2D smallest = *std::min_element(in.begin(), in.end(), [](Point2D a, Point2D b) {
            return a.x < b.x || (a.x == b.x && a.y < b.y);
        });
        EXPECT_TRUE(Same({hull[0]}, {smallest}));
        for (size_t i = 0; i < h; ++i) {
            // Corners are input points, each once.
            EXPECT_TRUE(std::any_of(in.begin(), in.end(), [&](Point2D p) {
                return p.x == hull[i].x && p.y == hull[i].y;
            }));
            for (size_t j = i + 1; j < h; ++j)
                EXPECT_FALSE(hull[i].x == hull[j].x && hull[i].y == hull[j].y) << Text(hull);
            if (h < 3)
                continue;
            const Point2D& a = hull[i];
            const Point2D& b = hull[(i + 1) % h];
            const Point2D& c = hull[(i + 2) % h];
            // Strictly convex, counter-clockwise: no corner on an edge.
            EXPECT_GT(Cross(a, b, c), 0) << Text(in) << " gave " << Text(hull);
            // Every point on the left of (or on) every edge.
            for (const Point2D& p : in)
                EXPECT_GE(Cross(a, b, p), 0) << Text(in) << " gave " << Text(hull);
        }
        if (h == 2) {
            for (const Point2D& p : in) // all points on the segment's line
                EXPECT_EQ(Cross(hull[0], hull[1], p), 0) << Text(in);
        }
        if (HasFailure())
            break;
    }
}

TEST(BitArray, ResizeReallocatesOnlyWhenTheByteCountChanges) {
    Bit_Array bits;
    EXPECT_EQ(bits.Byte_Count(), 0u);
    EXPECT_EQ(bits.bits, nullptr);

    bits.Resize(7);
    ASSERT_NE(bits.bits, nullptr);
    EXPECT_EQ(bits.Byte_Count(), 1u);
    bits.bits[0] = 0x5a;
    bits.Resize(8); // 7 / 8 = 0 -> 8 / 8 = 1: one byte to two
    EXPECT_EQ(bits.count, 8u);
    EXPECT_EQ(bits.Byte_Count(), 2u);
    bits.bits[1] = 0xff; // the second byte exists (checked under the sanitizer)
    EXPECT_EQ(bits.bits[0], 0x5a);
    uint8_t* block = bits.bits;
    bits.Resize(9); // 8 / 8 = 9 / 8: the block stays
    EXPECT_EQ(bits.bits, block);
    EXPECT_EQ(bits.Byte_Count(), 2u);
    bits.Resize(15);
    EXPECT_EQ(bits.bits, block);

    bits.Resize(1000);
    EXPECT_EQ(bits.Byte_Count(), 126u);
    bits.bits[125] = 1;
    EXPECT_EQ(bits.bits[0], 0x5a); // kept across the reallocation
    // Bit i is bit i % 8 of byte i / 8.
    unsigned i = 13;
    bits.bits[i / 8] = uint8_t(1u << (i % 8));
    EXPECT_EQ(bits.bits[1], 0x20);

    bits.Resize(3); // shrinks
    EXPECT_EQ(bits.Byte_Count(), 1u);
    EXPECT_EQ(bits.bits[0], 0x5a);
}

TEST(BitArray, ClearDestroyAndZeroCount) {
    Bit_Array bits;
    bits.Destroy(); // count 0: nothing to free
    EXPECT_EQ(bits.bits, nullptr);

    bits.Resize(20);
    bits.Clear();
    EXPECT_EQ(bits.count, 0u);
    EXPECT_EQ(bits.bits, nullptr);

    // A count of 0 owns no block, so resizing to 0 frees it (no leak under the sanitizer).
    bits.Resize(100);
    bits.Resize(0);
    EXPECT_EQ(bits.count, 0u);
    EXPECT_EQ(bits.bits, nullptr);

    bits.Resize(64);
    bits.Destroy();
    EXPECT_EQ(bits.bits, nullptr);
    EXPECT_EQ(bits.count, 0u);
    bits.Destroy(); // twice is harmless

    // The destructor frees a block still owned.
    Bit_Array owned;
    owned.Resize(33);
}
