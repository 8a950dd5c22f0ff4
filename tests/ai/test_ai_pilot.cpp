// Routes of the path planner and the pilot on the fixture city (ai_city_fixture.h) and on small
// worlds made for one case: route dumps against committed text, the detour around a lawn, the
// growth of wandering routes, the planner's saved record.
#include "ai/ai_pilot.h"
#include "ai/ai_queries.h"
#include "ai_fixture.h"

#include "core/file.h"
#include "sys/random.h"

#include <cmath>
#include <map>
#include <sstream>

namespace {

using ai_test::City;

// Names of the graph's elements: crossroads "C<n>", lane-graph vertices "R<road><f|b>.<in|out>",
// walkway nodes "N<file number>".
struct Names {
    std::map<const DGraphNode*, std::string> names;
    std::map<const RoadSection*, int> roads;

    explicit Names(AIWorldData& data) {
        int road = 0, cross = 0;
        for (AIWorldLevel& level : data.levels) {
            for (auto& c : level.crossroads)
                names[c.get()] = "C" + std::to_string(cross++);
            for (auto& r : level.roads) {
                roads[r.get()] = road;
                const auto name = [&](DLaneGroup* g, const char* dir) {
                    if (!g)
                        return;
                    const std::string base = "R" + std::to_string(road) + dir;
                    names[g->in_vertex] = base + ".in";
                    names[g->out_vertex] = base + ".out";
                };
                name(r->forward_group.get(), "f");
                name(r->backward_group.get(), "b");
                ++road;
            }
            for (auto& w : level.walkways)
                for (DWalkWayNode* n : {w->start_node, w->end_node})
                    names[n] = "N" + std::to_string(n->file_number);
        }
    }
    std::string Of(const DGraphNode* n) const {
        auto it = names.find(n);
        return it == names.end() ? "?" : it->second;
    }
    std::string Road(const RoadSection* r) const {
        auto it = roads.find(r);
        return r ? (it == roads.end() ? "R?" : "R" + std::to_string(it->second)) : "-";
    }
};

std::string Points(const std::deque<DPoint2>& list) {
    std::string s;
    for (const DPoint2& p : list)
        s += test::Format(" (%.2f,%.2f)", p.x, p.y);
    return s;
}

std::string Elements(const Names& names, const std::deque<DGraphNode*>& route) {
    std::string s;
    for (const DGraphNode* n : route)
        s += " " + names.Of(n);
    return s;
}

// One build: its name, result, kind, sections and the three lists.
std::string Dump(const Names& names, const char* what, float result, const DPilot& pilot) {
    return test::Format("%s = %.2f kind %d sections %s %s\n", what, result, pilot.route_kind,
                        names.Road(pilot.start_section).c_str(),
                        names.Road(pilot.end_section).c_str()) +
           "  start" + Points(pilot.start_points) + "\n  route" + Elements(names, pilot.route) +
           "\n  end" + Points(pilot.end_points) + "\n";
}

struct Pilot_City : City {
    Names names{data};
    DPilot pilot{nullptr, 2.0f, 2.0f, 1.0f, 1.0f};
    Pilot_City() { pilot.Attach(0, &World()); }
};

TEST(Pilot, RouteDumpsOnTheFixtureCityMatchTheCommittedText) {
    Pilot_City c;
    ASSERT_EQ(c.failure, "");
    std::string text;
    struct Point_Case {
        const char* what;
        DPoint2 s, t;
    };
    // Crossroad routes: between roads, from off the road (a leg), within one section.
    const Point_Case to_point[] = {
        {"RouteToPoint R0 -> R1", {150, 97}, {102, 150}},
        {"RouteToPoint off road -> R3", {150, 75}, {102, 50}},
        {"RouteToPoint R0 ahead", {120, 97}, {170, 97}},
        {"RouteToPoint R0 behind", {170, 97}, {120, 97}},
        {"RouteToPoint R2 -> R3", {50, 102}, {98, 50}},
    };
    for (const Point_Case& k : to_point)
        text += Dump(c.names, k.what, c.pilot.RouteToPoint(k.s, k.t, 0, &c.World()), c.pilot);
    const Point_Case on_level[] = {
        {"RouteToPointOnLevel R0 -> R1", {150, 97}, {102, 150}},
        {"RouteToPointOnLevel R1 -> R0 back", {98, 150}, {150, 102}},
        {"RouteToPointOnLevel off road -> R4", {150, 75}, {140, 152}},
    };
    for (const Point_Case& k : on_level)
        text +=
            Dump(c.names, k.what, c.pilot.RouteToPointOnLevel(k.s, k.t, 0, &c.World()), c.pilot);
    struct Place_Case {
        const char* what;
        DPoint2 p;
        int road, selector;
    };
    const Place_Case places[] = {
        {"RouteToPlace R0 -> R3 backward", {150, 97}, 3, 1},
        {"RouteToPlace R0 -> R3 forward", {150, 97}, 3, -1},
        {"RouteToPlace R0 -> own backward group", {150, 102}, 0, 1},
    };
    for (const Place_Case& k : places) {
        DPoint2 p = k.p;
        const float r = c.pilot.RouteToPlace(p, &c.Road(size_t(k.road)), k.selector);
        text += Dump(c.names, k.what, r, c.pilot) + test::Format("  point (%.2f,%.2f)\n", p.x, p.y);
    }
    // Wandering: the start and five growths, the driver taking the route down to its last
    // element in between.
    Random_Seed(7);
    DPoint2 p(150, 97);
    text += Dump(c.names, "StartWander R0", c.pilot.StartWander(p) ? 1.0f : 0.0f, c.pilot);
    for (int i = 0; i < 5; ++i) {
        while (c.pilot.route.size() > 1)
            c.pilot.route.pop_front();
        c.pilot.ExtendWander();
        text += "  grown" + Elements(c.names, c.pilot.route) + " end section " +
                c.names.Road(c.pilot.end_section) + "\n";
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "pilot_routes.txt"), text);
}

// The cases the builders must get right whatever the committed text says.
TEST(Pilot, BuildersKeepTheirContracts) {
    Pilot_City c;
    ASSERT_EQ(c.failure, "");
    // A start on a road needs no leg: the car's own position is dropped.
    EXPECT_GE(c.pilot.RouteToPoint({150, 97}, {102, 150}, 0, &c.World()), 0.0f);
    EXPECT_TRUE(c.pilot.start_points.empty());
    EXPECT_FALSE(c.pilot.route.empty());
    EXPECT_EQ(c.pilot.route_kind, ROUTE_CROSSROADS);
    EXPECT_EQ(c.pilot.route_cursor, 0);
    // Within one section the one crossroad ahead or behind.
    EXPECT_GE(c.pilot.RouteToPoint({120, 97}, {170, 97}, 0, &c.World()), 0.0f);
    ASSERT_EQ(c.pilot.route.size(), 1u);
    EXPECT_EQ(c.names.Of(c.pilot.route[0]), "C1");
    EXPECT_GE(c.pilot.RouteToPoint({170, 97}, {120, 97}, 0, &c.World()), 0.0f);
    ASSERT_EQ(c.pilot.route.size(), 1u);
    EXPECT_EQ(c.names.Of(c.pilot.route[0]), "C0");
    // A section without that crossroad gives a direct path of kind 4 (the parking section R5).
    EXPECT_GE(c.pilot.RouteToPoint({30, 18}, {50, 18}, 0, &c.World()), 0.0f);
    EXPECT_TRUE(c.pilot.route.empty());
    EXPECT_EQ(c.pilot.route_kind, ROUTE_CROSSROADS);
    // RouteToPlace leaves the caller's point in the start section's frame.
    DPoint2 p(150, 97);
    EXPECT_GE(c.pilot.RouteToPlace(p, &c.Road(3), 1), 0.0f);
    EXPECT_FLOAT_EQ(p.x, -3.0f);
    EXPECT_FLOAT_EQ(p.y, 40.0f);
    // No world: every builder fails and leaves the lists empty.
    DPilot lost(nullptr, 1, 1, 0.5f, 0.5f);
    EXPECT_EQ(lost.RouteToPoint({150, 97}, {102, 150}, 0, &c.World()), -1.0f);
    DPoint2 q(150, 97);
    EXPECT_FALSE(lost.StartWander(q));
    EXPECT_TRUE(lost.start_points.empty() && lost.route.empty() && lost.end_points.empty());
}

TEST(PathPlanner, GraphRoutesOfTheEdgeCases) {
    Pilot_City c;
    ASSERT_EQ(c.failure, "");
    DPathPlanner planner(1, 1, 0.5f, 0.5f, TRAVELLER_CAR);
    // Start and end on the same section: 0, the route left as it was.
    planner.route.push_back(c.Level().crossroads[0].get());
    RoadSection* a = &c.Road(0);
    RoadSection* b = a;
    EXPECT_EQ(planner.PlanCrossroadRoute(a, b, 2, 2, {0, 10}, {0, 20}), 0.0f);
    EXPECT_EQ(planner.route.size(), 1u);
    // No target crossroad (the parking section has none): -1.
    RoadSection* parking = &c.Road(5);
    EXPECT_EQ(planner.PlanCrossroadRoute(a, parking, 2, 2, {0, 10}, {0, 20}), -1.0f);
    // A lane route whose end lies ahead on the start's own group is direct and empty; behind,
    // it goes round the block.
    EXPECT_FLOAT_EQ(planner.PlanLaneRoute(a, a, -1, 10, -1, 50), 40.0f);
    EXPECT_TRUE(planner.route.empty());
    EXPECT_GT(planner.PlanLaneRoute(a, a, -1, 50, -1, 10), 40.0f);
    EXPECT_FALSE(planner.route.empty());
    // Between two walkways sharing a node, no duplicated node at either end.
    const float w = planner.PlanWalkWayRoute(&c.Way(0), &c.Way(1));
    EXPECT_GE(w, 0.0f);
    EXPECT_EQ(Elements(c.names, planner.route),
              " N" + std::to_string(c.Way(0).start_node->file_number));
    // The detour search from the target itself: true at once, the out point the start.
    std::vector<DRouteStep> steps;
    std::vector<DSearchNode> nodes;
    DPoint2 out(0, 0);
    float length = 5;
    EXPECT_TRUE(planner.SearchRoute({60, 60}, {{60, 60}}, 0, out, steps, length, nodes, &c.World(),
                                    PILOT_LAWN_MASK, Marked_Lawns()));
    EXPECT_EQ(out.x, 60.0f);
    EXPECT_EQ(out.y, 60.0f);
    EXPECT_EQ(length, 5.0f);
}

// The segment a-b passes through the inside of the axis-aligned square lawn.
bool Crosses_Square(const DPoint2& a, const DPoint2& b, float x0, float y0, float x1, float y1) {
    for (int i = 1; i < 100; ++i) {
        const float t = float(i) / 100;
        const DPoint2 p = a + (b - a) * t;
        if (p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1)
            return true;
    }
    return false;
}

// A direct path from S to T around the fixture lawn (125..140 x 125..140): the points it leaves,
// with S dropped and T last; no marks are left on the lawns.
std::deque<DPoint2> Direct_Around_Lawn(City& c) {
    DPilot pilot(nullptr, 1, 1, 0.5f, 0.5f);
    pilot.Attach(0, &c.World());
    const DPoint2 s(117, 130), t(146, 130);
    EXPECT_FALSE(SegmentHitsRoads(s, t, 0, c.World()));
    const float r = pilot.RouteToPoint(s, t, 0, &c.World());
    EXPECT_GT(r, 0.0f);
    EXPECT_EQ(pilot.route_kind, ROUTE_LANES);
    EXPECT_TRUE(pilot.route.empty());
    EXPECT_TRUE(pilot.end_points.empty());
    EXPECT_GE(pilot.start_points.size(), 2u);
    if (pilot.start_points.empty())
        return {};
    EXPECT_FLOAT_EQ(pilot.start_points.back().x, t.x);
    EXPECT_FLOAT_EQ(pilot.start_points.back().y, t.y);
    DPoint2 from = s;
    for (const DPoint2& p : pilot.start_points) {
        EXPECT_FALSE(Crosses_Square(from, p, 125, 125, 140, 140))
            << from.x << "," << from.y << " -> " << p.x << "," << p.y;
        from = p;
    }
    EXPECT_TRUE(Marked_Lawns().empty());
    for (auto& lawn : c.Level().lawns) {
        EXPECT_EQ(lawn->side, 2);
        EXPECT_EQ(lawn->flags & LAWN_GONE_AROUND, 0);
    }
    return pilot.start_points;
}

TEST(Pilot, ADirectPathGoesAroundTheLawnAndBacktracksToTheOtherSide) {
    // Free on both sides: the nearer side, under the lawn.
    {
        City c;
        ASSERT_EQ(c.failure, "");
        const std::deque<DPoint2> points = Direct_Around_Lawn(c);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            EXPECT_LT(points[i].y, 125.0f);
    }
    // A small lawn beside the first detour point under the lawn: the search backtracks and goes
    // over the top.
    {
        writers::Ai_World_Desc d = ai_test::Fixture_City();
        d.lawns.push_back({0, {{138.5f, 122}, {138.5f, 124}, {141.5f, 124}, {141.5f, 122}}});
        City c(d);
        ASSERT_EQ(c.failure, "");
        const std::deque<DPoint2> points = Direct_Around_Lawn(c);
        ASSERT_GE(points.size(), 2u);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            EXPECT_GT(points[i].y, 140.0f);
    }
}

// A square ring of four roads whose ways lead only into the next: no branching anywhere.
writers::Ai_World_Desc Ring_World() {
    using namespace writers;
    Ai_World_Desc d;
    d.x0 = 0, d.y0 = 0, d.x1 = 200, d.y1 = 200;
    d.crossroads = {4};
    const Ai_Point3 corners[4] = {{40, 40, 0}, {160, 40, 0}, {160, 160, 0}, {40, 160, 0}};
    for (int i = 0; i < 4; ++i) {
        Ai_Road_Desc r;
        const Ai_Point3 a = corners[i], b = corners[(i + 1) % 4];
        const float dx = (b.x - a.x) / 120 * 10, dy = (b.y - a.y) / 120 * 10;
        r.start = {a.x + dx, a.y + dy, 0};
        r.end = {b.x - dx, b.y - dy, 0};
        r.forward = 1, r.backward = 0;
        r.back_cross = i, r.forward_cross = (i + 1) % 4;
        r.forward_to = {{{(i + 1) % 4, true}, {}, false}};
        d.roads.push_back(r);
    }
    return d;
}

TEST(Pilot, AWanderingRouteOnARingWithoutBranchesStopsGrowing) {
    City c(Ring_World());
    ASSERT_EQ(c.failure, "");
    Names names(c.data);
    DPilot pilot(nullptr, 2, 2, 1, 1);
    pilot.Attach(0, &c.World());
    DPoint2 p(100, 38);
    ASSERT_TRUE(pilot.StartWander(p));
    ASSERT_EQ(pilot.route.size(), 1u);
    pilot.ExtendWander();
    // One lap: back to the group it started in.
    EXPECT_EQ(Elements(names, pilot.route),
              " R0f.in R1f.out R1f.in R2f.out R2f.in R3f.out R3f.in R0f.out R0f.in");
    // A route of more than one element is not grown.
    pilot.ExtendWander();
    EXPECT_EQ(pilot.route.size(), 9u);
}

TEST(PathPlanner, TheSavedRecordComesBackAndNamesAWorld) {
    DPathPlanner planner(3, 1, 0.5f, 0.75f, TRAVELLER_HUMAN);
    planner.level = 2;
    std::vector<uint8_t> bytes;
    {
        FileClass out("planner", bytes);
        planner.Save(out);
    }
    ASSERT_EQ(bytes.size(), 25u);
    EXPECT_EQ(bytes.back(), 0x7b);
    DPathPlanner back(0, 0, 0, 0, TRAVELLER_HUMAN);
    {
        FileClass in("planner", FILE_READ, bytes.data(), int(bytes.size()));
        back.Load(in);
    }
    std::vector<uint8_t> again;
    {
        FileClass out("planner", again);
        back.Save(out);
    }
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(back.right, 0.75f);
    EXPECT_EQ(back.left, 0.5f);
    // A location id that names no AI world fails the load; so does a cut record.
    std::vector<uint8_t> bad = bytes;
    bad[20] = 99, bad[21] = 0, bad[22] = 0, bad[23] = 0;
    DPathPlanner other(0, 0, 0, 0, TRAVELLER_HUMAN);
    FileClass in_bad("planner", FILE_READ, bad.data(), int(bad.size()));
    try {
        other.Load(in_bad);
        ADD_FAILURE() << "loaded";
    } catch (const Engine_Error& e) {
        EXPECT_EQ(e.String(), "Path planner: the saved location 99 has no AI world");
    }
    FileClass in_cut("planner", FILE_READ, bytes.data(), 10);
    EXPECT_THROW(other.Load(in_cut), Engine_Error);
    std::vector<uint8_t> nan = bytes;
    nan[0] = 0, nan[1] = 0, nan[2] = 0xc0, nan[3] = 0x7f;
    FileClass in_nan("planner", FILE_READ, nan.data(), int(nan.size()));
    EXPECT_THROW(other.Load(in_nan), Engine_Error);
    EXPECT_EQ(other.front, 0.0f); // a refused record changes nothing
}

} // namespace

namespace {

// The main AI world for the universe's queries, restored afterwards.
struct Main_World {
    AIWorldSmall* saved = Main_AI_World;
    explicit Main_World(AIWorldSmall& world) { Main_AI_World = &world; }
    ~Main_World() { Main_AI_World = saved; }
};

TEST(Universe, RoadRouteLengthIsTheLaneRouteOfAQueryPilot) {
    City c;
    ASSERT_EQ(c.failure, "");
    Main_World main(c.World());
    DPilot pilot(nullptr, 1, 1, 0.5f, 0.5f);
    pilot.Attach(0, &c.World());
    const float expected = pilot.RouteToPointOnLevel({150, 97}, {102, 150}, 0, &c.World());
    ASSERT_GT(expected, 0.0f);
    float length = 0;
    EXPECT_TRUE(RoadRouteLength({150, 97, 0}, {102, 150, 0}, length));
    EXPECT_FLOAT_EQ(length, expected);
    // A point with no road on its level: no route.
    EXPECT_FALSE(RoadRouteLength({150, 97, 0}, {150, 97, 0}, length) && length > 0);
}

TEST(Universe, MissionPlacesAreTheCellsOfTheCircleThatHaveTheKindWanted) {
    City c;
    ASSERT_EQ(c.failure, "");
    Main_World main(c.World());
    std::vector<MissionPlace> places;
    // Cells of 50 around (100, 100) with a radius of 10: the four cells meeting there, all with
    // roads; the districts of the fixture (columns 0 and 1 district 0).
    FindMissionPlaces(100, 100, 10, nullptr, places, false);
    std::string text;
    for (const MissionPlace& p : places)
        text += test::Format("%d (%.0f,%.0f) %d\n", p.location_id, p.x, p.y, p.district);
    EXPECT_EQ(text, "0 (75,75) 0\n0 (75,125) 0\n0 (125,75) 1\n0 (125,125) 1\n");
    // Walkways only east of the crossroad.
    FindMissionPlaces(100, 100, 10, nullptr, places, true);
    text.clear();
    for (const MissionPlace& p : places)
        text += test::Format("%d (%.0f,%.0f) %d\n", p.location_id, p.x, p.y, p.district);
    EXPECT_EQ(text, "0 (125,75) 1\n0 (125,125) 1\n");
}

} // namespace
