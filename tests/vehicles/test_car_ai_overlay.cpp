// The AI network overlay's lines on a small road network written at run time: each road once
// with its outline and inner lane borders, the walkways alike, and the squares of the grid.
#include "car_ai_network.h"
#include "sys/random.h"
#include "vehicles/car_ai_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace car_ai_test;

std::string Text(const AI_Overlay_Line& l) {
    return test::Format("(%.2f %.2f %.2f)-(%.2f %.2f %.2f) %.0f %.0f %.0f", l.from.x, l.from.y,
                        l.from.z, l.to.x, l.to.y, l.to.z, l.color[0], l.color[1], l.color[2]);
}

TEST(CarAIOverlay, ARoadOverManySquaresIsDrawnOnceWithItsLaneBorders) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    // R0 (2 + 2 lanes of 4 m) runs 280 m through squares of 50 m: one outline, three borders.
    const std::vector<AI_Overlay_Line> lines =
        AI_Overlay_Lines(n.World(), 0, 0, true, false, false);
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> expected = {
        "(10.00 92.00 0.03)-(10.00 108.00 0.03) 150 150 150",
        "(10.00 108.00 0.03)-(290.00 108.00 0.03) 150 150 150",
        "(290.00 108.00 0.03)-(290.00 92.00 0.03) 150 150 150",
        "(290.00 92.00 0.03)-(10.00 92.00 0.03) 150 150 150",
        "(10.00 96.00 0.03)-(290.00 96.00 0.03) 150 150 150",
        "(10.00 100.00 0.03)-(290.00 100.00 0.03) 150 150 150",
        "(10.00 104.00 0.03)-(290.00 104.00 0.03) 150 150 150",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Text(lines[i]), expected[i]) << i;
    // Switched off: nothing.
    EXPECT_TRUE(AI_Overlay_Lines(n.World(), 0, 0, false, false, false).empty());
}

TEST(CarAIOverlay, TheSquaresAroundThePlayerAreFourLinesEachHighUp) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    const LocationLevel& grid = n.World().levels[0];
    ASSERT_GT(grid.columns, 0);
    const std::vector<AI_Overlay_Line> lines =
        AI_Overlay_Lines(n.World(), 0, 0, false, false, true);
    // The whole grid lies within 10 squares of square (0, 0) here.
    ASSERT_EQ(lines.size(), size_t(grid.columns) * size_t(grid.rows) * 4u);
    for (const AI_Overlay_Line& l : lines) {
        EXPECT_EQ(l.from.z, 8.5f);
        EXPECT_EQ(l.to.z, 8.5f);
    }
    EXPECT_EQ(Text(lines[0]), "(0.00 0.00 8.50)-(50.00 0.00 8.50) 100 200 250");
}

} // namespace

namespace {

using namespace car_ai_test;

// A wanderer on the straight road: the arrow, the route through its target and waypoints, and
// the pedal sign of a car that accelerates.
TEST(CarAIOverlay, TheAIPathsOfACarShowItsArrowRouteAndPedal) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    auto car = n.Car(30, 98);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(0.5f, {car.get()}, [](float) {});
    ASSERT_GT(car->lamer.pedal, 0.0f);
    const size_t points = car->driver.waypoints.size() + 1;
    const std::vector<AI_Overlay_Line> arrow = Car_AI_Path_Lines(*car, 1, 0, false, false);
    ASSERT_EQ(arrow.size(), 7u); // the shaft's four sides and the head's three
    for (const AI_Overlay_Line& l : arrow)
        EXPECT_EQ(l.color[0], 250.0f);
    // The shaft starts at the front (2.2 m ahead of the centre) along the heading.
    EXPECT_NEAR(arrow[0].from.x, car->lamer.position.x + 2.2f, 0.05f);
    EXPECT_NEAR(arrow[1].to.x, car->lamer.position.x + 5.2f, 0.05f);
    const std::vector<AI_Overlay_Line> all = Car_AI_Path_Lines(*car, 1, 0, true, true);
    const size_t junctions =
        size_t(std::count_if(car->driver.waypoints.begin(), car->driver.waypoints.end(),
                             [](const Car_Waypoint& w) { return w.junction_after; }));
    // Each junction's lane is to be reached on its own stretch: one change glyph each.
    const size_t glyphs = size_t(std::count_if(
        car->driver.waypoints.begin(), car->driver.waypoints.end(),
        [](const Car_Waypoint& w) { return (w.step_flags & STEP_CHANGE_BY_HERE) != 0; }));
    EXPECT_EQ(glyphs, junctions);
    // The arrow, three lines per route point, two per junction sign, three per change glyph,
    // the forward triangle at 0.22 m.
    ASSERT_EQ(all.size(), 7u + 3u * points + 2u * junctions + 3u * glyphs + 3u);
    EXPECT_EQ(Text(all[7]).substr(Text(all[7]).size() - 11), "100 103 150");
    EXPECT_NEAR(all.back().from.z, 0.22f, 1e-6f);
    EXPECT_EQ(all.back().color[2], 200.0f);
}

} // namespace

TEST(CarAIOverlay, ThePhysicsLevelMarkerIsThreeSquaresColouredByTheLevel) {
    struct Case {
        int level;
        uint32_t flags;
        float r, g, b;
    };
    const Case cases[] = {{1, 0, 10, 250, 10},   {2, 0, 250, 250, 10},  {3, 0, 250, 10, 10},
                          {3, 0x4, 10, 10, 250}, {1, 0x8, 10, 10, 250}, {2, 0x1, 250, 250, 10}};
    const Vector3D at(4, -2, 1);
    for (const Case& c : cases) {
        const std::vector<AI_Overlay_Line> lines = Car_Physics_Level_Lines(at, c.level, c.flags);
        ASSERT_EQ(lines.size(), 12u) << c.level;
        for (const AI_Overlay_Line& l : lines) {
            EXPECT_EQ(l.color[0], c.r);
            EXPECT_EQ(l.color[1], c.g);
            EXPECT_EQ(l.color[2], c.b);
            EXPECT_EQ(l.color[3], 200.0f);
            // Every corner is 0.3 m from the centre along two axes: its distance is 0.3 x sqrt 2.
            for (const Vector3D& p : {l.from, l.to})
                EXPECT_NEAR((p - (at + Vector3D(0, 0, 2))).Length(), 0.3f * std::sqrt(2.0f), 1e-5f);
        }
        // One horizontal square, one upright in each of the other two planes.
        EXPECT_EQ(lines[0].from.z, lines[0].to.z);
        EXPECT_EQ(lines[4].from.x, lines[4].to.x);
        EXPECT_EQ(lines[8].from.y, lines[8].to.y);
    }
}

namespace {

using namespace car_ai_test;

// A square lawn of 20 m beside the straight road, over four squares of 50 m: drawn once, as
// walls from 20 below to 25 above the ground (no walkway under it), only on its level.
TEST(CarAIOverlay, TheObstaclesAreTheLawnOutlinesAsWallsOnTheCamerasLevel) {
    writers::Ai_World_Desc d = Straight_World();
    d.lawns.push_back({0, {{40, 40}, {40, 60}, {60, 60}, {60, 40}}});
    Network n(d);
    ASSERT_EQ(n.city.failure, "");
    const std::vector<AI_Overlay_Line> lines = AI_Obstacle_Lines(n.World(), 0, 0, -1);
    ASSERT_EQ(lines.size(), 12u); // per edge: bottom, top, the upright at its start
    EXPECT_EQ(Text(lines[0]), "(40.00 40.00 -20.00)-(40.00 60.00 -20.00) 180 250 100");
    EXPECT_EQ(Text(lines[1]), "(40.00 40.00 25.00)-(40.00 60.00 25.00) 180 250 100");
    EXPECT_EQ(Text(lines[2]), "(40.00 40.00 -20.00)-(40.00 40.00 25.00) 180 250 100");
    EXPECT_EQ(Text(lines[11]), "(60.00 40.00 -20.00)-(60.00 40.00 25.00) 180 250 100");
    EXPECT_EQ(AI_Obstacle_Lines(n.World(), 0, 0, 0).size(), 12u);
    EXPECT_TRUE(AI_Obstacle_Lines(n.World(), 0, 0, 1).empty());
}

// A wanderer towards the crossroad: its route's leaving point before the junction carries the
// junction sign, an upright from 2 to 3 m and a bar across the way at 2.5 m.
TEST(CarAIOverlay, ALeavingPointBeforeAJunctionCarriesTheJunctionSign) {
    Network n(false);
    ASSERT_EQ(n.city.failure, "");
    auto car = n.Car(150, 98); // westbound on R0 towards C0
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(0.2f, {car.get()}, [](float) {});
    const Car_Waypoint* exit = nullptr;
    for (const Car_Waypoint& w : car->driver.waypoints)
        if (w.junction_after && !exit)
            exit = &w;
    ASSERT_NE(exit, nullptr);
    std::vector<AI_Overlay_Line> signs;
    for (const AI_Overlay_Line& l : Car_AI_Path_Lines(*car, 1, 0, true, false))
        if (l.color[0] == 100 && l.color[1] == 250 && l.color[2] == 100)
            signs.push_back(l);
    ASSERT_GE(signs.size(), 2u);
    EXPECT_EQ(Text(signs[0]),
              test::Format("(%.2f %.2f 4.00)-(%.2f %.2f 3.00) 100 250 100", exit->point.x,
                           exit->point.y, exit->point.x, exit->point.y));
    // The bar: 1 m long across the westbound way (north-south), at 2.5 m.
    EXPECT_NEAR((signs[1].to - signs[1].from).Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(signs[1].from.x, exit->point.x, 1e-3f);
    EXPECT_NEAR(signs[1].from.z, 3.5f, 1e-4f);
    // Without the paths no sign.
    for (const AI_Overlay_Line& l : Car_AI_Path_Lines(*car, 1, 0, false, false))
        EXPECT_FALSE(l.color[0] == 100 && l.color[1] == 250 && l.color[2] == 100);
}

// A wanderer behind a car standing idle on its lane (off the route: a loose threat): the
// corridor from its front to the threat's gap, as wide as its footprint, and the crosses where
// the threat's sides enter it.
TEST(CarAIOverlay, ALooseThreatShowsTheCorridorToItAndWhereItEntersIt) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    auto car = n.Car(30, 98);
    auto parked = n.Car(40, 98); // idle, 10 m ahead: its rear 5.6 m before the car's front
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(0.1f, {car.get(), parked.get()}, [](float) {});
    ASSERT_EQ(car->driver.loose_threat, parked.get());
    const float gap = car->driver.loose_distance;
    EXPECT_NEAR(gap, Distance_Between(car->lamer.position, parked->lamer.position) - 4.4f, 0.2f);
    std::vector<AI_Overlay_Line> corridor, entries;
    for (const AI_Overlay_Line& l : Car_AI_Path_Lines(*car, 1, 0, false, false, 1.5f)) {
        if (l.color[0] == 150 && l.color[1] == 100 && l.color[2] == 250)
            corridor.push_back(l);
        if (l.color[0] == 200 && l.color[1] == 0 && l.color[2] == 0)
            entries.push_back(l);
    }
    ASSERT_EQ(corridor.size(), 4u);
    // Near right corner at the front on the car's height, far right at the gap on the threat's.
    const DPoint2 front = car->lamer.position + car->lamer.heading * car->front;
    EXPECT_NEAR(corridor[0].from.x, front.x, 1e-3f);
    EXPECT_NEAR(corridor[0].from.y, front.y - car->right, 1e-3f);
    EXPECT_EQ(corridor[0].from.z, 1.0f);
    EXPECT_NEAR(corridor[0].to.x, front.x + gap, 1e-3f);
    EXPECT_EQ(corridor[0].to.z, 1.5f);
    // The threat's rear enters the corridor: at least one cross (two lines) at its height.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].from.z, 1.5f);
    // The threat gone, no corridor.
    parked.reset();
    EXPECT_EQ(car->driver.loose_threat, nullptr);
}

} // namespace

namespace {

using namespace car_ai_test;

std::vector<std::string> Texts(const std::vector<AI_Overlay_Line>& lines) {
    std::vector<std::string> out;
    for (const AI_Overlay_Line& l : lines)
        out.push_back(Text(l));
    return out;
}

// Each route-step flag's sign at the point (10, 20, 1) reached eastwards: its right is south.
TEST(CarAIOverlay, EachRouteStepFlagHasItsSign) {
    struct Case {
        uint32_t flag;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {STEP_PORTAL_AFTER,
         {"(10.00 20.00 3.00)-(10.00 19.50 2.50) 250 250 100",
          "(10.00 19.50 2.50)-(10.00 20.00 2.00) 250 250 100",
          "(10.00 20.00 2.00)-(10.00 20.50 2.50) 250 250 100",
          "(10.00 20.50 2.50)-(10.00 20.00 3.00) 250 250 100"}},
        {STEP_JUNCTION_AFTER,
         {"(10.00 20.00 4.00)-(10.00 20.00 3.00) 100 250 100",
          "(10.00 19.50 3.50)-(10.00 20.50 3.50) 100 250 100"}},
        {STEP_NO_CHANGE,
         {"(10.00 19.50 5.00)-(10.00 20.50 4.00) 250 100 200",
          "(10.00 19.50 4.00)-(10.00 20.50 5.00) 250 100 200"}},
        // The change glyphs: 4 m back (change_by), 15 m back (change_start), mid-stretch
        // (40 m long).
        {STEP_CHANGE_BY_HERE,
         {"(6.00 19.50 3.00)-(6.00 20.50 2.00) 250 100 200",
          "(6.00 20.00 2.00)-(6.00 20.50 2.00) 250 100 200",
          "(6.00 20.50 2.50)-(6.00 20.50 2.00) 250 100 200"}},
        {STEP_CHANGE_ENDS,
         {"(-5.00 19.50 3.00)-(-5.00 20.50 2.00) 100 250 100",
          "(-5.00 20.00 2.00)-(-5.00 20.50 2.00) 100 250 100",
          "(-5.00 20.50 2.50)-(-5.00 20.50 2.00) 100 250 100"}},
        {STEP_SPONTANEOUS_CHANGE,
         {"(-10.00 19.50 3.00)-(-10.00 20.50 2.00) 100 103 250",
          "(-10.00 20.00 2.00)-(-10.00 20.50 2.00) 100 103 250",
          "(-10.00 20.50 2.50)-(-10.00 20.50 2.00) 100 103 250"}},
    };
    const Vector3D at(10, 20, 1);
    const DPoint2 east(1, 0);
    std::vector<std::string> all;
    uint32_t flags = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(Texts(Car_Step_Sign_Lines(at, east, c.flag, 4, 15, 40)), c.lines);
        all.insert(all.end(), c.lines.begin(), c.lines.end());
        flags |= c.flag;
    }
    // All at once: every sign, in the order of the flags.
    EXPECT_EQ(Texts(Car_Step_Sign_Lines(at, east, flags, 4, 15, 40)), all);
    EXPECT_TRUE(Car_Step_Sign_Lines(at, east, 0, 4, 15, 40).empty());
}

// The lines of the car's paths in one colour.
std::vector<AI_Overlay_Line> Coloured(const CCarAI& car, float r, float g, float b) {
    std::vector<AI_Overlay_Line> out;
    for (const AI_Overlay_Line& l : Car_AI_Path_Lines(car, 1, 0, true, false))
        if (l.color[0] == r && l.color[1] == g && l.color[2] == b)
            out.push_back(l);
    return out;
}

// Southbound in R1's inner lane to R0: the lane that turns must be reached 4 m before R1's
// leaving point (ChangeByHere), the latest change start lies on the way there (ChangeEnds at
// change_start back); once the car is in the outer lane only the deadline's sign is left.
TEST(CarAIOverlay, TheLaneChangeBeforeTheJunctionShowsItsDeadlineAndLatestStart) {
    Network n(false, true);
    ASSERT_EQ(n.city.failure, "");
    Random_Seed(3);
    auto car = n.Car(98, 185);
    ASSERT_TRUE(car->DriveToPoint({150, 98}, 0, &n.World()));
    n.Run(0.2f, {car.get()}, [](float) {});
    ASSERT_FALSE(car->driver.waypoints.empty());
    const Car_Waypoint& exit = car->driver.waypoints.front();
    ASSERT_TRUE(exit.junction_after);
    EXPECT_EQ(exit.step_flags & ~STEP_SPONTANEOUS_CHANGE,
              STEP_JUNCTION_AFTER | STEP_CHANGE_BY_HERE | STEP_CHANGE_ENDS);
    EXPECT_EQ(exit.change_by, CCarDriver::CHANGE_MARGIN);
    const float start = car->driver.change_start;
    ASSERT_GT(start, CCarDriver::CHANGE_MARGIN);
    // Southbound: the glyphs stand north of the leaving point, on its x.
    const std::vector<AI_Overlay_Line> deadline = Coloured(*car, 250, 100, 200);
    ASSERT_EQ(deadline.size(), 3u);
    EXPECT_NEAR(deadline[1].from.x, exit.point.x, 1e-3f);
    EXPECT_NEAR(deadline[1].from.y, exit.point.y + CCarDriver::CHANGE_MARGIN, 1e-3f);
    bool latest = false;
    for (const AI_Overlay_Line& l : Coloured(*car, 100, 250, 100))
        latest = latest || (std::fabs(l.from.y - (exit.point.y + start)) < 1e-3f &&
                            std::fabs(l.from.x - exit.point.x) < 1e-3f && l.from.z == 2.0f);
    EXPECT_TRUE(latest);
    // In the outer lane before the junction: no change left to start.
    bool changed = false;
    n.Run(12, {car.get()}, [&](float) {
        const Car_Waypoint& w = car->driver.waypoints.front();
        if (!changed && w.junction_after && car->driver.lane == w.lane &&
            car->driver.lane_state == LANE_DRIVING) {
            changed = true;
            EXPECT_EQ(w.step_flags, STEP_JUNCTION_AFTER | STEP_CHANGE_BY_HERE);
        }
    });
    EXPECT_TRUE(changed);
}

// A road R0 east from (10, 100) to (286, 100), two lanes each way, linked on plainly to R1,
// 3 m long, that ends at a dead end (crossroad C1) where the traffic turns back; R0's west end
// is a dead end (C0) too.
Ai_World_Desc Short_Stretch_World() {
    Ai_World_Desc d;
    d.x0 = 0, d.y0 = 0, d.x1 = 300, d.y1 = 200;
    d.crossroads = {2};
    Ai_Road_Desc r0;
    r0.start = {10, 100, 0}, r0.end = {286, 100, 0};
    r0.back_cross = 0;
    r0.forward = 2, r0.backward = 2;
    r0.forward_to = {{{1, true}, {}, false}};
    r0.backward_to = {{{0, true}, {}, true}};
    Ai_Road_Desc r1;
    r1.start = {286, 100, 0}, r1.end = {289, 100, 0};
    r1.forward_cross = 1;
    r1.forward = 2, r1.backward = 2;
    r1.forward_to = {{{1, false}, {}, true}};
    r1.backward_to = {{{0, false}, {}, false}};
    d.roads = {r0, r1};
    return d;
}

// The junction's stretch is shorter than the change margin: the lane must be reached on the
// stretch before it (ChangeByHere 1 m before its end), and on the short one no lane changes
// (NoChange, and its X above its leaving point).
TEST(CarAIOverlay, AStretchTooShortBeforeItsJunctionForbidsChangesOnIt) {
    Network n(Short_Stretch_World());
    ASSERT_EQ(n.city.failure, "");
    auto car = n.Car(30, 98);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(0.2f, {car.get()}, [](float) {});
    const Car_Waypoint *before = nullptr, *short_exit = nullptr;
    for (const Car_Waypoint& w : car->driver.waypoints) {
        if (!w.allowed || !w.section)
            continue;
        if (w.junction_after) {
            short_exit = &w;
            break;
        }
        before = &w;
    }
    ASSERT_NE(short_exit, nullptr);
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(short_exit->section->GetLength(), 3.0f, 1e-3f);
    EXPECT_EQ(short_exit->step_flags, STEP_JUNCTION_AFTER | STEP_NO_CHANGE);
    EXPECT_EQ(before->step_flags & (STEP_CHANGE_BY_HERE | STEP_NO_CHANGE), STEP_CHANGE_BY_HERE);
    EXPECT_NEAR(before->change_by, 1.0f, 1e-3f);
    const std::vector<AI_Overlay_Line> marks = Coloured(*car, 250, 100, 200);
    // The deadline's glyph 1 m before R0's leaving point and the X over R1's.
    bool glyph = false, x = false;
    for (const AI_Overlay_Line& l : marks) {
        glyph = glyph || std::fabs(l.from.x - (before->point.x - 1.0f)) < 1e-3f;
        x = x || (std::fabs(l.from.x - short_exit->point.x) < 1e-3f && l.from.z == 5.0f);
    }
    EXPECT_TRUE(glyph);
    EXPECT_TRUE(x);
}

} // namespace

// The reserved span of a parking reservation: a gate at its rear and one at its front along,
// each across the first run of its lane bits only (a run up to the top bit included), from the
// car's height less its floor offset to its height plus it; nothing off the sections.
TEST(CarAIOverlay, TheReservedSpanIsAGateAcrossTheFirstRunOfItsLaneBitsAtEachEnd) {
    // Along +x from (10, 100): across is +y, lanes of 4 m.
    RoadSection road(2, 2, 4.0f, 10, 100, 0, 290, 100, 0, 0);
    DRoadUser reservation;
    EXPECT_TRUE(Car_Reserved_Span_Lines(reservation, 1.0f, 0.5f).empty());
    struct Case {
        uint32_t lanes;
        float y0, y1; // the span's two sides
    };
    const Case cases[] = {
        // Bits 14, 15, 16 and 20: -2 w to +1 w; bit 20 is a later run.
        {(1u << 14) | (1u << 15) | (1u << 16) | (1u << 20), 92, 104},
        {(1u << 30) | (1u << 31), 156, 164}, // the run reaches the top bit
        {1u << 0, 36, 40},
    };
    for (const Case& c : cases) {
        reservation.MoveToLane(&road, c.lanes, 30.0f, 36.4f);
        const std::vector<AI_Overlay_Line> lines = Car_Reserved_Span_Lines(reservation, 1.0f, 0.5f);
        ASSERT_EQ(lines.size(), 8u) << c.lanes;
        std::vector<std::string> expected;
        for (const float x : {40.0f, 46.4f})
            for (const auto& [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 0}}) {
                const float ys[4] = {c.y0, c.y1, c.y1, c.y0}, zs[4] = {0.5f, 0.5f, 1.5f, 1.5f};
                expected.push_back(test::Format("(%.2f %.2f %.2f)-(%.2f %.2f %.2f) 100 103 84", x,
                                                ys[a], zs[a], x, ys[b], zs[b]));
            }
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Text(lines[i]), expected[i]) << c.lanes << " " << i;
            EXPECT_EQ(lines[i].color[3], 200.0f);
        }
    }
    reservation.Unlink();
    EXPECT_TRUE(Car_Reserved_Span_Lines(reservation, 1.0f, 0.5f).empty());
}
