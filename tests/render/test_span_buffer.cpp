// The span visibility buffer: row intervals against a per-sub-column model, occluders and the
// polygon, sphere and sky tests through a camera, portal regions, node exhaustion and the
// statistics text.
#include "render/span_buffer.h"

#include "core/error.h"
#include "render/render_device.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// 640 x 480 viewport, focal 640; the identity camera looks along +x with +y to the screen's
// left and +z up. F = 16383 makes the buffer's depth equal the view depth.
constexpr float FAR = 16383.0f;

struct Span_Fixture : ::testing::Test {
    RenderDevice device;
    Span_Buffer buffer;
    std::vector<std::unique_ptr<Device_Vertex>> vertices;
    std::vector<std::vector<Device_Vertex*>> rings;

    void SetUp() override {
        device.Set_Viewport(0, 0, 640, 480, 320, 240, 1.0f, std::atan(0.5f));
        device.Set_Camera(Vector3D(), Matrix3D::Identity());
        device.Begin_Frame();
        buffer.Begin_Frame(FAR, device);
    }
    // The world point seen at pixel (x, y) at view depth z.
    static Vector3D At(float x, float y, float z) {
        return Vector3D(z, (320.0f - x) * z / 640.0f, (240.0f - y) * z / 640.0f);
    }
    Device_Vertex* Vertex(const Vector3D& p) {
        auto v = std::make_unique<Device_Vertex>();
        v->x = p.x, v->y = p.y, v->z = p.z;
        vertices.push_back(std::move(v));
        return vertices.back().get();
    }
    // A screen rectangle at depth z (a wall facing the camera), as a polygon with the id.
    Span_Polygon Rect(uint32_t id, float x0, float y0, float x1, float y1, float z) {
        return Polygon(id, {At(x0, y0, z), At(x1, y0, z), At(x1, y1, z), At(x0, y1, z)},
                       Plane3D{Vector3D(-1, 0, 0), -z});
    }
    Span_Polygon Polygon(uint32_t id, const std::vector<Vector3D>& points, const Plane3D& plane) {
        rings.emplace_back();
        for (const Vector3D& p : points)
            rings.back().push_back(Vertex(p));
        Span_Polygon polygon;
        polygon.id = id;
        polygon.plane = plane;
        polygon.vertex_count = int(points.size());
        polygon.vertices = rings.back().data();
        return polygon;
    }
    // A vertex ring over the polygon's vertices (the form of a clipped portal ring).
    static std::vector<Vertex_Ring_Node> Ring_Of(const Span_Polygon& polygon) {
        std::vector<Vertex_Ring_Node> ring(size_t(polygon.vertex_count));
        for (size_t i = 0; i < ring.size(); ++i) {
            ring[i].vertex = polygon.vertices[i];
            ring[i].next = &ring[(i + 1) % ring.size()];
        }
        return ring;
    }
    std::vector<Span_Interval> Row(int row) {
        std::vector<Span_Interval> out;
        buffer.Row_Intervals(row, out);
        return out;
    }
    // The depth of every sub-column of every row.
    std::vector<int> Depths() {
        std::vector<int> depths(size_t(SPAN_ROWS) * SPAN_WIDTH, -1);
        for (int r = 0; r < SPAN_ROWS; ++r)
            for (const Span_Interval& s : Row(r))
                for (int x = s.x0; x < s.x1; ++x)
                    depths[size_t(r) * SPAN_WIDTH + size_t(x)] = s.depth;
        return depths;
    }
    // The node invariants of every row: starts at 0, ends at the sentinel, x strictly rising,
    // each left depth equal to the depth before it.
    void Expect_Sound_Rows() {
        for (int r = 0; r < SPAN_ROWS; ++r) {
            int i = buffer.Row_Head(r);
            ASSERT_EQ(buffer.Node(i).x, 0) << "row " << r;
            int steps = 0;
            while (buffer.Node(i).next) {
                const Span_Node& n = buffer.Node(i);
                const Span_Node& m = buffer.Node(n.next);
                ASSERT_LT(n.x, m.x) << "row " << r;
                ASSERT_EQ(m.left_depth, n.depth) << "row " << r << " at " << m.x;
                i = n.next;
                ASSERT_LT(++steps, 3000);
            }
            ASSERT_EQ(buffer.Node(i).x, SPAN_WIDTH) << "row " << r;
        }
    }
};

// A 15-bit generator of the engine's form, for the model comparisons.
struct Lcg {
    uint32_t x;
    int Next() {
        x = x * 214013u + 2531011u;
        return int((x >> 16) & 0x7FFF);
    }
};

TEST_F(Span_Fixture, InsertionsMatchAPerSubColumnModelAndKeepTheRowsSound) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        buffer.Begin_Frame(FAR, device);
        std::vector<int> model(SPAN_WIDTH, SPAN_EMPTY);
        Lcg random{seed};
        for (int step = 0; step < 3000; ++step) {
            int a = random.Next() % SPAN_WIDTH, b = random.Next() % (SPAN_WIDTH + 1);
            if (a > b)
                std::swap(a, b);
            if (a == b)
                continue;
            // Few distinct depths, so that equal neighbours and merges are common.
            const int depth = (random.Next() % 8) * 4000;
            const bool maximum = random.Next() % 4 == 0;
            if (maximum)
                buffer.Insert_Max(5, a, b, depth);
            else
                buffer.Insert_Min(5, a, b, depth);
            for (int x = a; x < b; ++x)
                model[x] = maximum ? std::max(model[x], depth) : std::min(model[x], depth);
        }
        std::vector<int> drawn(SPAN_WIDTH, -1);
        for (const Span_Interval& s : Row(5))
            for (int x = s.x0; x < s.x1; ++x)
                drawn[x] = s.depth;
        EXPECT_EQ(drawn, model) << "seed " << seed;
        Expect_Sound_Rows();
        EXPECT_EQ(Row(4).size(), 1u);
        EXPECT_EQ(Row(6).size(), 1u);
    }
}

TEST_F(Span_Fixture, InsertionsSplitOnlyWhereTheDepthChangesAndMergeWhatOneInsertionSets) {
    struct Op {
        bool maximum;
        int a, b, depth;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<Span_Interval> expected;
    };
    const int E = SPAN_EMPTY;
    const std::vector<Case> cases = {
        {"one span", {{false, 100, 200, 50}}, {{0, 100, E}, {100, 200, 50}, {200, 2048, E}}},
        {"whole row", {{false, 0, 2048, 10}}, {{0, 2048, 10}}},
        {"farther occluder changes nothing under a nearer one",
         {{false, 100, 200, 50}, {false, 0, 300, 70}},
         {{0, 100, 70}, {100, 200, 50}, {200, 300, 70}, {300, 2048, E}}},
        {"intervals set by one insertion become one",
         {{false, 100, 200, 50}, {false, 200, 300, 60}, {false, 50, 350, 40}},
         {{0, 50, E}, {50, 350, 40}, {350, 2048, E}}},
        {"no split at a when the interval keeps its depth",
         {{false, 0, 2048, 10}, {false, 100, 200, 20}},
         {{0, 2048, 10}}},
        {"ends on existing boundaries",
         {{false, 100, 200, 50}, {false, 100, 200, 30}},
         {{0, 100, E}, {100, 200, 30}, {200, 2048, E}}},
        {"maximum opens a hole",
         {{false, 0, 2048, 10}, {true, 100, 200, E}},
         {{0, 100, 10}, {100, 200, E}, {200, 2048, 10}}},
        {"maximum keeps what is already farther",
         {{false, 0, 2048, 100}, {true, 0, 100, 50}},
         {{0, 2048, 100}}},
        {"maximum lifts only what is nearer",
         {{false, 0, 2048, 100}, {false, 300, 400, 20}, {true, 200, 500, 60}},
         {{0, 300, 100}, {300, 400, 60}, {400, 2048, 100}}},
        {"last sub-column", {{false, 2047, 2048, 5}}, {{0, 2047, E}, {2047, 2048, 5}}},
    };
    for (const Case& c : cases) {
        buffer.Begin_Frame(FAR, device);
        for (const Op& op : c.ops)
            op.maximum ? buffer.Insert_Max(3, op.a, op.b, op.depth)
                       : buffer.Insert_Min(3, op.a, op.b, op.depth);
        const std::vector<Span_Interval> row = Row(3);
        ASSERT_EQ(row.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i].x0, c.expected[i].x0) << c.name << " #" << i;
            EXPECT_EQ(row[i].x1, c.expected[i].x1) << c.name << " #" << i;
            EXPECT_EQ(row[i].depth, c.expected[i].depth) << c.name << " #" << i;
        }
        Expect_Sound_Rows();
    }
}

TEST_F(Span_Fixture, EmptyBufferSeesEverythingInTheView) {
    EXPECT_TRUE(buffer.Any_Empty());
    EXPECT_TRUE(buffer.Test_Polygon(Rect(1, 100, 100, 200, 200, 5000)));
    EXPECT_TRUE(buffer.Test_Sphere(At(320, 240, 5000), 1.0f));
    EXPECT_TRUE(buffer.Test_Sphere(At(5, 470, 15000), 10.0f));
    EXPECT_EQ(buffer.Statistics().polygons_hidden, 0);
    EXPECT_EQ(buffer.Statistics().spheres_hidden, 0);
}

TEST_F(Span_Fixture, ThingsAtTheLeftAndRightEdgesOfTheViewAreSeenWhereTheyReachIn) {
    // Radius 4 pixels at depth 3000; the first and the last pixel column are at 0.5 and
    // 639.5. Columns cover the viewport from its left pixel edge to its right one.
    const float r = 4.0f * 3000.0f / 640.0f;
    struct Case {
        const char* name;
        float x;
        bool visible;
    };
    const Case spheres[] = {
        {"reaching into the first pixel column", -3, true},
        {"ending left of the view", -6, false},
        {"reaching into the last pixel column", 643, true},
        {"beginning right of the view", 646, false},
    };
    for (const Case& c : spheres)
        EXPECT_EQ(buffer.Test_Sphere(At(c.x, 240, 3000), r), c.visible) << c.name;
    // Links seen only in the first or the last two pixel columns.
    EXPECT_TRUE(buffer.Test_Polygon(Rect(1, -20, 100, 2, 300, 2000)));
    EXPECT_TRUE(buffer.Test_Polygon(Rect(2, 638, 100, 660, 300, 2000)));
    // A wall over the whole width covers the first pixel columns too.
    buffer.Insert_Occluder(Rect(3, -10, -10, 650, 490, 1000));
    EXPECT_FALSE(buffer.Test_Sphere(At(-3, 240, 3000), r));
    EXPECT_FALSE(buffer.Test_Polygon(Rect(4, -20, 100, 2, 300, 2000)));
}

TEST_F(Span_Fixture, AWallHidesWhatLiesBehindItAndNothingElse) {
    // A wall over the left half of the screen at depth 1000.
    buffer.Insert_Occluder(Rect(1, -50, -50, 320, 530, 1000));
    EXPECT_EQ(buffer.Statistics().occluders, 1);
    Expect_Sound_Rows();
    EXPECT_TRUE(buffer.Any_Empty());
    struct Case {
        const char* name;
        float x, y, z, radius;
        bool visible;
    };
    const Case spheres[] = {
        {"behind the wall", 160, 240, 3000, 20, false},
        {"in front of the wall", 160, 240, 500, 20, true},
        {"beside the wall", 480, 240, 3000, 20, true},
        {"behind the wall reaching past its edge", 300, 240, 3000, 200, true},
        {"touching the wall's depth", 160, 240, 1010, 10, false},
        {"around the camera plane", 160, 240, 3000, 3000, true},
        {"wholly to the side of the view", -2000, 240, 3000, 20, false},
        {"wholly above the view", 480, -2000, 3000, 20, false},
        {"beyond twice the far distance", 480, 240, 40000, 20, false},
    };
    for (const Case& c : spheres) {
        const Span_Statistics before = buffer.Statistics();
        EXPECT_EQ(buffer.Test_Sphere(At(c.x, c.y, c.z), c.radius), c.visible) << c.name;
        EXPECT_EQ(buffer.Statistics().sphere_tests, before.sphere_tests + 1) << c.name;
        EXPECT_EQ(buffer.Statistics().spheres_hidden, before.spheres_hidden + (c.visible ? 0 : 1))
            << c.name;
    }
    struct Polygon_Case {
        const char* name;
        float x0, y0, x1, y1, z;
        bool visible;
    };
    const Polygon_Case polygons[] = {
        {"behind the wall", 50, 50, 300, 400, 2000, false},
        {"in front of the wall", 50, 50, 300, 400, 500, true},
        {"at the wall's depth", 50, 50, 300, 400, 1000, false},
        {"behind, reaching past the wall's edge", 50, 50, 400, 400, 2000, true},
        {"outside the view", 700, 50, 800, 400, 2000, false},
    };
    for (const Polygon_Case& c : polygons)
        EXPECT_EQ(buffer.Test_Polygon(Rect(100, c.x0, c.y0, c.x1, c.y1, c.z)), c.visible) << c.name;
    EXPECT_EQ(buffer.Statistics().polygon_tests, 5);
    EXPECT_EQ(buffer.Statistics().polygons_hidden, 3);
}

TEST_F(Span_Fixture, AWallIsEnteredWithItsFarthestDepth) {
    // A wall slanting from depth 1000 on the left to 3000 on the right, over the whole screen:
    // clipped to the screen edge its far end lies at about 2912 in every row, and each row
    // holds that depth over its whole width, so something at 2000 at the near end is visible.
    const Vector3D a = At(-10, -10, 1000), b = At(650, -10, 3000), c = At(650, 490, 3000),
                   d = At(-10, 490, 1000);
    const Vector3D normal = (b - a).Cross(d - a).Normalized();
    Plane3D plane{normal, normal.Dot(a)};
    if (-plane.d < 0)
        plane = Plane3D{-normal, -normal.Dot(a)};
    buffer.Insert_Occluder(Polygon(1, {a, b, c, d}, plane));
    ASSERT_EQ(buffer.Statistics().occluders, 1);
    EXPECT_FALSE(buffer.Any_Empty());
    for (int row : {0, 32, 63})
        for (const Span_Interval& s : Row(row))
            if (s.x1 <= 2040) {
                EXPECT_GT(s.depth, 2890) << "row " << row;
                EXPECT_LT(s.depth, 2930) << "row " << row;
            }
    EXPECT_FALSE(buffer.Test_Sphere(At(320, 240, 3100), 5));
    EXPECT_TRUE(buffer.Test_Sphere(At(20, 240, 2000), 5));
}

TEST_F(Span_Fixture, OccludersCountOnceAndOnlyFacingTheCamera) {
    buffer.Insert_Occluder(Rect(7, -10, -10, 650, 490, 1000));
    const std::vector<int> first = Depths();
    // The same id again, now nearer: nothing changes.
    buffer.Insert_Occluder(Rect(7, -10, -10, 650, 490, 200));
    EXPECT_EQ(Depths(), first);
    EXPECT_EQ(buffer.Statistics().occluders, 1);
    // A wall seen from behind is no occluder.
    Span_Polygon back = Rect(8, -10, -10, 650, 490, 100);
    back.plane = Plane3D{Vector3D(1, 0, 0), 100};
    buffer.Insert_Occluder(back);
    EXPECT_EQ(Depths(), first);
    EXPECT_EQ(buffer.Statistics().occluders, 1);
    // After Reset_Statistics the id is new again.
    buffer.Reset_Statistics();
    buffer.Insert_Occluder(Rect(7, -10, -10, 650, 490, 200));
    EXPECT_EQ(buffer.Statistics().occluders, 1);
    EXPECT_NE(Depths(), first);
}

TEST_F(Span_Fixture, TheSkyShowsUntilEveryRowIsCovered) {
    // Full width but not the bottom rows, then the rest.
    buffer.Insert_Occluder(Rect(1, -10, -10, 650, 400, 1000));
    EXPECT_TRUE(buffer.Any_Empty());
    buffer.Insert_Occluder(Rect(2, -10, 390, 650, 490, 1000));
    EXPECT_FALSE(buffer.Any_Empty());
    // A gap in the last half column is rounding; one a little wider, or anywhere else, shows.
    buffer.Insert_Max(20, 2041, 2048, SPAN_EMPTY);
    EXPECT_FALSE(buffer.Any_Empty());
    buffer.Insert_Max(21, 2039, 2048, SPAN_EMPTY);
    EXPECT_TRUE(buffer.Any_Empty());
    buffer.Insert_Min(21, 2039, 2048, 1000);
    buffer.Insert_Max(22, 0, 1, SPAN_EMPTY);
    EXPECT_TRUE(buffer.Any_Empty());
}

TEST_F(Span_Fixture, APortalOpensItsRegionAndOccludesWhenClosed) {
    buffer.Insert_Occluder(Rect(1, -10, -10, 650, 490, 1000));
    const std::vector<int> walled = Depths();
    ASSERT_FALSE(buffer.Test_Sphere(At(320, 240, 3000), 5));
    // A door in the wall, at the wall's depth.
    Span_Polygon door = Rect(0, 200, 100, 440, 380, 1000);
    std::vector<Vertex_Ring_Node> ring = Ring_Of(door);
    const uint32_t token = buffer.Open_Portal(&ring[0]);
    EXPECT_NE(token, 0u);
    EXPECT_TRUE(buffer.Test_Sphere(At(320, 240, 3000), 5));
    EXPECT_FALSE(buffer.Test_Sphere(At(100, 240, 3000), 5));
    EXPECT_TRUE(buffer.Any_Empty());
    // The space behind the door puts a wall of its own at 2000 over the whole screen.
    buffer.Insert_Occluder(Rect(2, -10, -10, 650, 490, 2000));
    EXPECT_FALSE(buffer.Test_Sphere(At(320, 240, 3000), 5));
    buffer.Close_Portal(token);
    EXPECT_EQ(Depths(), walled);
    Expect_Sound_Rows();
    // Nodes saved for the region go back: many openings in one frame do not use the pool up.
    for (int i = 0; i < 20000; ++i)
        buffer.Close_Portal(buffer.Open_Portal(&ring[0]));
    EXPECT_EQ(Depths(), walled);
}

TEST_F(Span_Fixture, APortalThatCrossesNoRowLeavesTheBufferAsItWas) {
    buffer.Insert_Occluder(Rect(1, -10, -10, 320, 490, 1000));
    const std::vector<int> before = Depths();
    const int nodes = buffer.Nodes_Used();
    // Row 10 samples y = 78.75 and row 11 y = 86.25: a sliver between them crosses neither.
    Span_Polygon sliver = Rect(0, 100, 80, 500, 85, 1000);
    std::vector<Vertex_Ring_Node> ring = Ring_Of(sliver);
    const uint32_t token = buffer.Open_Portal(&ring[0]);
    EXPECT_EQ(token, 0u);
    buffer.Close_Portal(token);
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(buffer.Nodes_Used(), nodes);
}

TEST_F(Span_Fixture, MoreLiveNodesThanThePoolHoldsThrowBigSpanNumber) {
    // Every second sub-column of every row gets its own depth: 64 x 1024 intervals.
    try {
        for (int row = 0; row < SPAN_ROWS; ++row)
            for (int x = 0; x < SPAN_WIDTH; x += 2)
                buffer.Insert_Min(row, x, x + 1, 100);
        FAIL() << "no throw";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "big span number");
    }
    EXPECT_EQ(buffer.Nodes_Used(), SPAN_POOL_NODES);
    // The next frame starts afresh.
    buffer.Begin_Frame(FAR, device);
    EXPECT_EQ(buffer.Nodes_Used(), 2 * SPAN_ROWS);
    EXPECT_TRUE(buffer.Any_Empty());
}

TEST_F(Span_Fixture, VerticesAreProjectedAgainOnlyUnderANewStamp) {
    Span_Polygon wall = Rect(1, 10, 10, 320, 470, 1000);
    EXPECT_TRUE(buffer.Test_Polygon(wall));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wall.vertices[i]->stamp, device.vertex_stamp);
    // The wall moved 320 pixels to the right: under the old stamp its cached screen place
    // stands (sub-column 3.2 x 10), under a new one it is projected again.
    for (int i = 0; i < 4; ++i)
        wall.vertices[i]->y -= 500.0f;
    buffer.Insert_Occluder(wall);
    EXPECT_EQ(Row(32)[1].x0, 32);
    device.Invalidate_Vertex_Caches();
    buffer.Begin_Frame(FAR, device);
    buffer.Reset_Statistics();
    buffer.Insert_Occluder(wall);
    EXPECT_EQ(Row(32)[1].x0, 1056);
}

TEST_F(Span_Fixture, StatisticsOfAFixedSequence) {
    std::string text;
    auto line = [&](const char* what) {
        text += std::string(what) + ": " + buffer.Format_Statistics() + "\n";
    };
    line("begin");
    buffer.Insert_Occluder(Rect(1, -10, -10, 320, 490, 1000));
    buffer.Insert_Occluder(Rect(2, 300, 200, 650, 490, 1500));
    buffer.Insert_Occluder(Rect(2, 300, 200, 650, 490, 1500));
    line("three occluders, one twice");
    buffer.Test_Polygon(Rect(10, 100, 100, 200, 200, 2000));
    buffer.Test_Polygon(Rect(11, 400, 100, 500, 150, 2000));
    buffer.Test_Polygon(Rect(12, 400, 300, 500, 400, 2000));
    line("three link tests");
    buffer.Test_Sphere(At(100, 100, 3000), 10);
    buffer.Test_Sphere(At(500, 100, 3000), 10);
    buffer.Test_Sphere(At(500, 400, 3000), 10);
    buffer.Test_Sphere(At(500, 400, 100), 200);
    line("four sphere tests");
    buffer.Reset_Statistics();
    line("reset");
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "span_buffer_statistics.txt"), text);
}

} // namespace
