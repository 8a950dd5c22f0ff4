// Navigation geometry: segment and line tests, section frames, distances, approach and clamp
// points, lane masks, crossroad outlines, intervals, boxes, corridors and rounding.
#include "ai/ai_graph.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A road section of (forward, backward) lanes 4 wide from (0, 0) to (100, 0): forward lanes at
// y -4 * nF .. 0, backward lanes at 0 .. 4 * nB.
RoadSection East_Road(int forward, int backward) {
    // The two ends differ in their third coordinate (0 and 10), yet the tests below expect lengths
    // measured in plan: clamping a point at x 120 gives x 100, not a length along the slope.
    return RoadSection(forward, backward, 4.0f, 0, 0, 0, 100, 0, 10, 0);
}

} // namespace

// Both ends of each segment belong to it, so touching at an end is a hit, while parallel,
// collinear and nearly zero-length segments give none, even where they overlap.
TEST(AIGeometry, IntersectSegments) {
    struct Case {
        const char* what;
        DPoint2 p1, p2, q1, q2;
        bool hit;
        // The last case has no hit but still expects 0.5: t on the first segment is stored before
        // the second segment's range rules the hit out. Only the return value tells whether there
        // is a crossing.
        float t; // -1: not written beyond the start value
    };
    const Case cases[] = {
        {"a cross", {0, 0}, {10, 0}, {5, -5}, {5, 5}, true, 0.5f},
        {"a degenerate first segment", {0, 0}, {0.0005f, 0.0005f}, {5, -5}, {5, 5}, false, -1},
        {"a degenerate second segment", {0, 0}, {10, 0}, {5, 0}, {5.0005f, 0}, false, -1},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, -1},
        {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false, -1},
        {"behind the start", {0, 0}, {10, 0}, {-5, -5}, {-5, 5}, false, -1},
        {"beyond the end", {0, 0}, {10, 0}, {15, -5}, {15, 5}, false, -1},
        {"at the end of the first", {0, 0}, {10, 0}, {10, -5}, {10, 5}, true, 1.0f},
        {"at the end of the second", {0, 0}, {10, 0}, {5, 0}, {5, 5}, true, 0.5f},
        {"missing the second", {0, 0}, {10, 0}, {5, 1}, {5, 5}, false, 0.5f},
    };
    for (const Case& c : cases) {
        DPoint2 x;
        // No case expects 99, so a call that leaves t unwritten fails; a rejected pair has to
        // store -1 itself.
        float t = 99;
        EXPECT_EQ(IntersectSegments(c.p1, c.p2, c.q1, c.q2, &x, &t), c.hit) << c.what;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        if (c.hit)
            EXPECT_NEAR(x.x, c.p1.x + (c.p2.x - c.p1.x) * c.t, 1e-4f) << c.what;
    }
}

TEST(AIGeometry, SegmentsCrossAndLineSegment) {
    EXPECT_TRUE(SegmentsCross({0, 0}, {10, 0}, {5, -1}, {5, 1}));
    // Collinear segments count as crossing even with a gap between them (0..1 and 3..4), unlike in
    // IntersectSegments. A caller that needs real contact has to rule this case out itself.
    EXPECT_TRUE(SegmentsCross({0, 0}, {1, 0}, {3, 0}, {4, 0})) << "collinear, disjoint";
    EXPECT_TRUE(SegmentsCross({0, 0}, {10, 0}, {10, 0}, {10, 5})) << "a shared end";
    EXPECT_FALSE(SegmentsCross({0, 0}, {10, 0}, {5, 1}, {5, 2}));
    DPoint2 x;
    float t = 0;
    // Only the second pair of points is bounded. The first pair gives an endless line, so t may
    // exceed 1: from (0, 0) towards (1, 0) the segment at x 5 is met at t = 5.
    EXPECT_TRUE(IntersectLineSegment({0, 0}, {1, 0}, {5, -1}, {5, 1}, &x, &t));
    EXPECT_NEAR(t, 5.0f, 1e-5f) << "t along the line, beyond 1";
    EXPECT_NEAR(x.x, 5.0f, 1e-5f);
    EXPECT_TRUE(IntersectLineSegment({0, 0}, {0, 1}, {-1, 3}, {1, 3}, &x, &t));
    EXPECT_NEAR(t, 3.0f, 1e-5f) << "a vertical line measures t in y";
    // A miss of the segment resets t to -1 here, whereas IntersectSegments keeps the t it found in
    // its "missing the second" case.
    EXPECT_FALSE(IntersectLineSegment({0, 0}, {1, 0}, {5, 1}, {5, 2}, &x, &t));
    EXPECT_EQ(t, -1.0f);
}

TEST(AIGeometry, SectionFramesAndTheirLaneRectangle) {
    // A section running north from (10, 20): across is positive to the west.
    RoadSection north(2, 1, 3.0f, 10, 20, 0, 10, 80, 0, 0);
    // In the frame x is across and y along. With lanes 3 wide, two forward and one backward, the
    // rectangle is -6..3 across and 0..60 along, borders included: world (16, 50) is 10 - 16 = -6
    // across and still inside.
    struct Case {
        DPoint2 world, frame;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, {0, 0}, true},          {{10, 80}, {0, 60}, true},
        {{7, 50}, {3, 30}, true},          {{16, 50}, {-6, 30}, true},
        {{16.1f, 50}, {-6.1f, 30}, false}, {{6.9f, 50}, {3.1f, 30}, false},
        {{10, 19.9f}, {0, -0.1f}, false},
    };
    for (const Case& c : cases) {
        DPoint2 p = c.world;
        north.WorldToLocal(p);
        EXPECT_NEAR(p.x, c.frame.x, 1e-4f);
        EXPECT_NEAR(p.y, c.frame.y, 1e-4f);
        // Both conversions change the point in place, so this starts from the frame coordinates
        // just computed and must return to the world point.
        north.LocalToWorld(p);
        EXPECT_NEAR(p.x, c.world.x, 1e-4f);
        EXPECT_NEAR(p.y, c.world.y, 1e-4f);
        EXPECT_EQ(north.Contains(c.world.x, c.world.y), c.inside) << c.world.x << "," << c.world.y;
    }
    float x = 2, y = 3;
    // The result is origin + along * direction + across * left normal: (10, 20) + 3 * (0, 1) + 2 *
    // (-1, 0) = (8, 23). WorldToSegmentFrame below undoes it.
    Rotate2D(x, y, 10, 20, 0, 1); // the frame of `north`: across 2, along 3
    EXPECT_NEAR(x, 8.0f, 1e-5f);
    EXPECT_NEAR(y, 23.0f, 1e-5f);
    x = 8, y = 23;
    WorldToSegmentFrame(x, y, {10, 20}, {10, 80});
    EXPECT_NEAR(x, 2.0f, 1e-5f);
    EXPECT_NEAR(y, 3.0f, 1e-5f);
    x = 8, y = 23;
    // Equal ends give no direction to normalise; dividing by the zero length would spoil the
    // coordinates.
    WorldToSegmentFrame(x, y, {1, 1}, {1, 1});
    EXPECT_EQ(x, 8.0f) << "a segment of no length leaves the point";
}

TEST(AIGeometry, DistanceSqApproachPointAndClampPoint) {
    const RoadSection road = East_Road(2, 1); // forward y -8..0, backward 0..4
    struct Case {
        const char* what;
        DPoint2 p;
        float distance;
        int side;
    };
    // Despite the method's name, a point within the length and the lanes gets minus its plain
    // distance to the outer edge of its side: y -3 is 5 from the edge at -8, so -5. Elsewhere the
    // squares add up: (103, -12) is 3 past the end and 4 past the edge, 9 + 16. Across 0 counts as
    // the backward side, and the start line itself already yields 0, not a negative value.
    const Case distances[] = {
        {"inside the forward lanes", {50, -3}, -5.0f, -1},
        {"on the centre line", {50, 0}, -4.0f, 1},
        {"beside the backward lanes", {50, 7}, 9.0f, 1},
        {"before the start, inside", {-2, 2}, 4.0f, 1},
        {"at the start line, inside", {0, -1}, 0.0f, -1},
        {"past the end, outside", {103, -12}, 16.0f + 9.0f, -1},
    };
    for (const Case& c : distances) {
        int side = 0;
        EXPECT_NEAR(road.DistanceSq(c.p.x, c.p.y, &side), c.distance, 1e-4f) << c.what;
        EXPECT_EQ(side, c.side) << c.what;
    }
    // join picks the side at an end: at the start, joining uses the forward lanes and leaving the
    // backward ones; at the end, joining uses the backward lanes. Code 4 means the start, 3 the
    // end, and 1 or 2 a place along the length.
    struct Approach {
        const char* what;
        DPoint2 p;
        int mode;
        bool join;
        float distance;
        int code;
        DPoint2 target;
    };
    // Along the length the distance is measured to the outer edge, not to the target. From y -3 it
    // is 5 * 5 = 25, though the mode 0 target lies half a lane beyond the edge, at -8 - 2 = -10.
    // At an end it does run to the target: (-3, -5) to (0, -6) is 9 + 1.
    const Approach approaches[] = {
        {"middle, a lane", {50, -3}, 0, true, 25.0f, 2, {50, -10}},
        {"middle, the edge", {50, 6}, 1, true, 4.0f, 1, {50, 5}},
        {"middle, half the side", {50, 6}, 2, true, 4.0f, 1, {50, 2}},
        // In its own side the lane is RoundToInt(|across| / w): 5 / 4 rounds to lane 1, and
        // 2 / 4 (a remainder of 0.5) to lane 1 as well.
        {"start, joining: forward lanes", {-3, -5}, 0, true, 9.0f + 1.0f, 4, {0, -6}},
        {"start, joining from the other side", {-3, 2}, 0, true, 9.0f + 16.0f, 4, {0, -2}},
        {"start, leaving: backward lanes", {-3, 2}, 0, false, 9.0f + 16.0f, 4, {0, 6}},
        {"start, leaving: outside its side", {-3, 9}, 0, false, 9.0f + 49.0f, 4, {0, 2}},
        {"end, joining: backward lanes", {104, 2}, 0, true, 16.0f + 16.0f, 3, {100, 6}},
        {"end, half the side", {104, 2}, 2, true, 16.0f, 3, {100, 2}},
    };
    for (const Approach& c : approaches) {
        DPoint2 target(-1, -1);
        int code = -9;
        EXPECT_NEAR(road.ApproachPoint(c.p.x, c.p.y, c.mode, c.join, target, &code), c.distance,
                    1e-4f)
            << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_NEAR(target.x, c.target.x, 1e-4f) << c.what;
        EXPECT_NEAR(target.y, c.target.y, 1e-4f) << c.what;
    }
    // Mode 0 at an end whose needed side has no lanes: no target.
    const RoadSection one_way = East_Road(1, 0);
    // Leaving at the start needs backward lanes, and this road has none. The large distance makes
    // it lose any search for the nearest, and the target keeps its old value, so callers must
    // check the code or distance before using it.
    DPoint2 untouched(7, 7);
    int code = -9;
    EXPECT_EQ(one_way.ApproachPoint(-3, 0, 0, false, untouched, &code), 100000.0f);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(untouched.x, 7.0f);
    EXPECT_EQ(one_way.ApproachPoint(-3, 0, 0, false, untouched, nullptr), 100000.0f)
        << "no code asked";
    DPoint2 out;
    EXPECT_EQ(road.ClampPoint(50, -3, out), 2);
    EXPECT_EQ(out.y, -3.0f);
    EXPECT_EQ(road.ClampPoint(50, 9, out), 1);
    EXPECT_NEAR(out.y, 4.0f, 1e-5f);
    // Both coordinates are clamped, and the code reports the end rather than the side when a point
    // is outside both.
    EXPECT_EQ(road.ClampPoint(-5, -20, out), 4);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, -8.0f, 1e-5f);
    EXPECT_EQ(road.ClampPoint(120, 1, out), 3);
    EXPECT_NEAR(out.x, 100.0f, 1e-4f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
}

TEST(AIGeometry, LaneMasks) {
    const RoadSection road = East_Road(2, 2); // lanes y -8..-4, -4..0, 0..4, 4..8
    const DPoint2 east(1, 0);
    // across and along are full box sizes, so front and rear are the centre's position along the
    // road plus and minus along / 2: 50 + 2 and 50 - 2. They are written even when the mask is 0.
    struct Case {
        const char* what;
        DPoint2 centre;
        float across, along;
        uint32_t mask;
        float front, rear;
    };
    // Lane k has bit 16 + k, with forward lanes negative: -1 is bit 15, 0 is bit 16. A box over y
    // 0..4 touches lanes 0 and 4 / 4 = 1, hence bits 16 and 17. Lanes the road lacks are cut off,
    // so a box over -20..20 leaves just bits 14..17.
    const Case cases[] = {
        {"the first forward lane", {50, -2}, 2, 4, 1u << 15, 52, 48},
        {"lanes -1 and 0", {50, 0}, 2, 4, (1u << 15) | (1u << 16), 52, 48},
        {"a corner on a lane border counts the lane beyond",
         {50, 2},
         4,
         4,
         (1u << 16) | (1u << 17),
         52,
         48},
        {"the whole road and beyond", {50, 0}, 40, 4, 0xFu << 14, 52, 48},
        {"outside every lane", {50, 20}, 2, 4, 0, 52, 48},
        {"before the start", {-5, 0}, 2, 4, 0, -3, -7},
        {"past the end", {105, 0}, 2, 4, 0, 107, 103},
    };
    for (const Case& c : cases) {
        float front = 0, rear = 0;
        EXPECT_EQ(road.LaneMask(c.centre, c.across, c.along, east, &front, &rear), c.mask)
            << c.what;
        EXPECT_NEAR(front, c.front, 1e-4f) << c.what;
        EXPECT_NEAR(rear, c.rear, 1e-4f) << c.what;
    }
    // A parking section widens its lanes by its strips of boxes (5 deep: 2 lanes of 4).
    ParkingSection parking(1, 1, true, false, 4, 5, 2.5f, 4, 0, 0, 0, 100, 0, 0, 0, false);
    // The box covers y 9..11. The backward lane is 0..4 and the strip adds lanes 1 and 2 up to 12,
    // so it falls in lane 2, bit 18.
    EXPECT_EQ(parking.LaneMask({50, 10}, 2, 2, east, nullptr, nullptr), 1u << 18)
        << "in the left strip";
    EXPECT_EQ(parking.LaneMask({50, -6}, 2, 2, east, nullptr, nullptr), 0u)
        << "no strip on the right";
    // Lanes of no width hold nothing (no division by zero).
    const RoadSection flat(1, 1, 0.0f, 0, 0, 0, 100, 0, 0, 0);
    EXPECT_EQ(flat.LaneMask({50, 0}, 2, 2, east, nullptr, nullptr), 0u);
}

TEST(AIGeometry, OutlinesOfSectionsAndCrossroads) {
    const RoadSection road = East_Road(1, 1); // outline y -5..5, x 0..100
    DPoint2 hit;
    float t = 0;
    // The outline lies 1 beyond the lanes, at y -5 and 5. Of the two sides crossed the one nearer
    // the first point wins, after 15 of the 40 units.
    EXPECT_TRUE(road.IntersectOutline({50, -20}, {50, 20}, &hit, &t));
    EXPECT_NEAR(hit.y, -5.0f, 1e-4f) << "the nearest side";
    EXPECT_NEAR(t, 15.0f / 40.0f, 1e-5f);
    // Containment is not a hit, since no side is crossed; t is then 1, the segment's far end.
    EXPECT_FALSE(road.IntersectOutline({50, -1}, {60, 1}, &hit, &t)) << "wholly inside";
    EXPECT_EQ(t, 1.0f);

    // A crossroad of two roads: east (starting 10 from the centre) and north.
    RoadSection east(1, 1, 4, 10, 0, 0, 60, 0, 0, 0), north(1, 1, 4, 0, 10, 0, 0, 60, 0, 0);
    DCrossroad c;
    // Attaching a section's start also enters it in the crossroad's list, which the count, the
    // corners and the outline depend on.
    east.SetBackCross(&c);
    north.SetBackCross(&c);
    ASSERT_EQ(c.GetRoadCount(), 2);
    DPoint2 corner;
    c.Corner(corner, 0); // east's left edge seen from the crossroad: across +5
    EXPECT_NEAR(corner.x, 10.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 5.0f, 1e-5f);
    c.Corner(corner, 1);
    EXPECT_NEAR(corner.y, -5.0f, 1e-5f);
    EXPECT_TRUE(c.Contains(2, 7, 0));
    EXPECT_FALSE(c.Contains(2, -20, -20));
    EXPECT_TRUE(c.SegmentCrossesOutline({7, -30}, {7, 30}));
    EXPECT_FALSE(c.SegmentCrossesOutline({-30, -30}, {-20, -30}));
    // A dead end: one road, its own next and previous.
    RoadSection lone(1, 1, 4, 0, 0, 0, 50, 0, 0, 0);
    DCrossroad end;
    lone.SetBackCross(&end);
    // The neighbours form a ring, so with one road both directions return that road instead of
    // null.
    EXPECT_EQ(end.NextRoad(&lone), &lone);
    EXPECT_EQ(end.PrevRoad(&lone), &lone);
}

TEST(AIGeometry, IntervalsBoxesSegmentsAndCorridors) {
    float lower = 0;
    // The ends of an interval may come in either order: 5, 0 is read as 0..5. The value returned
    // is where the overlap begins, the larger of the two lower ends.
    EXPECT_TRUE(IntervalOverlap(5, 0, 3, 9, &lower));
    EXPECT_EQ(lower, 3.0f);
    EXPECT_TRUE(IntervalOverlap(0, 3, 3, 9, &lower)) << "touching";
    EXPECT_FALSE(IntervalOverlap(0, 2, 3, 9, &lower));
    EXPECT_TRUE(IntervalsNear(0, 2, 3, 5, 1.0f));
    EXPECT_FALSE(IntervalsNear(0, 2, 3, 5, 0.5f));
    const DPoint2 east(1, 0), north(0, 1);
    // The sizes are full ones, across then along the heading. Two boxes in line touch at 2 + 2 = 4
    // between centres; with the second turned north its half width counts instead, so the limit is
    // 2 + 1 = 3.
    EXPECT_TRUE(BoxesOverlap({0, 0}, 2, 4, east, {3.9f, 0}, 2, 4, east));
    EXPECT_FALSE(BoxesOverlap({0, 0}, 2, 4, east, {4.1f, 0}, 2, 4, east));
    EXPECT_TRUE(BoxesOverlap({0, 0}, 2, 4, east, {2.9f, 0}, 2, 4, north));
    EXPECT_NEAR(SegmentDistanceSq({5, 3}, {0, 0}, {10, 0}), 9.0f, 1e-5f);
    EXPECT_NEAR(SegmentDistanceSq({13, 4}, {0, 0}, {10, 0}), 16.0f + 9.0f, 1e-4f);
    EXPECT_TRUE(PointNearSegment({5, 3}, {0, 0}, {10, 0}, 3.0f));
    EXPECT_FALSE(PointNearSegment({-3, 1}, {0, 0}, {10, 0}, 3.0f));
    EXPECT_TRUE(ProjectsWithinBoth({5, 1}, {0, 0}, {10, 0}, {0, 0}, {0, 4}, 10, 4));
    // The point projects onto the very start of the first segment, and the ends are excluded here.
    EXPECT_FALSE(ProjectsWithinBoth({0, 1}, {0, 0}, {10, 0}, {0, 0}, {0, 4}, 10, 4));

    // A corridor of half width 1 along +x from the origin.
    EXPECT_NEAR(CorridorDistanceToBox({0, 0}, east, {10, 0}, east, 1, 1, 2, 2, 1.0f), 8.0f, 1e-4f);
    // The last box sizes are reaches from its centre, not full lengths: the box at x 10 above
    // begins at 10 - 2 = 8. A box behind the origin or beside the band gives the sentinel, which
    // must not be read as a distance.
    EXPECT_EQ(CorridorDistanceToBox({0, 0}, east, {-10, 0}, east, 1, 1, 2, 2, 1.0f),
              AI_CORRIDOR_NOTHING)
        << "wholly behind";
    EXPECT_EQ(CorridorDistanceToBox({0, 0}, east, {10, 10}, east, 1, 1, 2, 2, 1.0f),
              AI_CORRIDOR_NOTHING)
        << "no edge in the band";
    DPoint2 entry;
    EXPECT_TRUE(CorridorEntryPoint({0, 0}, east, {5, 3}, {7, -3}, 1.0f, &entry));
    // The edge drops from y 3 to -3 and enters the band at y 1, after 2 of its 6 units, so x has
    // moved by a third of 2.
    EXPECT_NEAR(entry.x, 5.0f + 2.0f * (2.0f / 6.0f), 1e-4f);
    EXPECT_FALSE(CorridorEntryPoint({0, 0}, east, {5, 3}, {7, 2}, 1.0f, &entry));

    // These values fit adding 0.55 and cutting towards zero: 2.44 gives 2.99 and so 2, 2.45
    // reaches 3, and -2.7 gives -2.15 and so -2. It is not ordinary rounding, and the lane choice
    // in ApproachPoint relies on it.
    EXPECT_EQ(RoundToInt(2.44f), 2);
    EXPECT_EQ(RoundToInt(2.45f), 3);
    EXPECT_EQ(RoundToInt(-2.7f), -2);
    // Converting NaN or a value beyond the int range is undefined in C++, so both need a fixed
    // result: 0 and the largest int.
    EXPECT_EQ(RoundToInt(std::nanf("")), 0);
    EXPECT_EQ(RoundToInt(1e20f), 2147483647);
    // A plain cast would give 0 here, merging the values just below zero with those just above.
    EXPECT_EQ(Floor_To_Int(-0.5f), -1);
}
