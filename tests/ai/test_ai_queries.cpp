// Queries on the cells: the cell walk and the registration of elements, cells near a point, the
// nearest and random points on roads and walkways, locating positions, lane and box occupancy,
// area collections and the lawn and obstacle queries.
#include "ai_fixture.h"

#include "ai/ai_queries.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "sys/random.h"

#include <cmath>

using ai_test::City;
using ai_test::Fixture_City;

namespace {

// An entity registered in squares: a kernel object with a position.
class Fake_Entity : public ExecuteObject, public Entity_View {
  public:
    Fake_Entity(float x, float y) : ExecuteObject(0, "fake"), position(x, y, 0) {
        Set_Type_Bits(EXEC_TYPE_ENTITY);
        Set_Entity_View(this);
    }
    Vector3D Entity_Position() const override { return position; }
    float Entity_Radius() const override { return 1; }
    uint32_t Entity_Flags() const override { return 0; }
    void Set_Entity_Flags(uint32_t) override {}
    uint32_t Former_Id() const override { return 0; }
    Vector3D position;
    int mode = 0;
};

// A kernel for the registrations (they hold kernel ids) and 2 x 2 footprints facing +x.
struct Registrations {
    Base_server kernel{"queries"};
    AI_World_Hooks kept = AI_World_Services();
    std::vector<Fake_Entity*> made;
    Registrations() {
        Set_Current_Kernel(&kernel);
        AI_World_Services().entity_footprint = [](ExecuteObject* e, DPoint2& c, DPoint2& u,
                                                  float& across, float& along) {
            const auto* f = dynamic_cast<Fake_Entity*>(e);
            if (!f)
                return false;
            c = DPoint2(f->position.x, f->position.y);
            u = DPoint2(1, 0);
            across = along = 2;
            return true;
        };
    }
    ~Registrations() {
        for (Fake_Entity* e : made)
            delete e;
        AI_World_Services() = kept;
    }
    Fake_Entity* Make(float x, float y) {
        made.push_back(new Fake_Entity(x, y));
        return made.back();
    }
};

std::vector<int32_t> Cells(const AIWorldSmall& w, DPoint2 a, DPoint2 b) {
    std::vector<int32_t> cells;
    CellsOnSegment(w, a, b, cells);
    return cells;
}

} // namespace

TEST(AIQueries, CellsOnSegmentWalksTheGrid) {
    City city; // 4 x 4 cells of 50
    ASSERT_EQ(city.failure, "");
    const AIWorldSmall& w = city.World();
    struct Case {
        const char* what;
        DPoint2 a, b;
        std::vector<int32_t> cells;
    };
    const Case cases[] = {
        {"within one cell", {10, 10}, {40, 40}, {0}},
        {"vertical over three rows", {60, 10}, {60, 140}, {1, 5, 9}},
        {"backwards along a row", {190, 60}, {10, 60}, {7, 6, 5, 4}},
        {"x-major", {10, 10}, {140, 60}, {0, 1, 2, 6}},
        {"a diagonal through a corner steps the row first (y-major)",
         {25, 25},
         {75, 75},
         {0, 4, 5}},
        {"just x-major through a corner steps the column first", {25, 25}, {75.01f, 75}, {0, 1, 5}},
        {"a point outside counts as cell 0", {-10, 60}, {60, 60}, {0, 4, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cells(w, c.a, c.b), c.cells) << c.what;
}

TEST(AIQueries, ElementsAreRegisteredInEveryCellTheyCover) {
    // A road 8 + 8 lanes of 12 (97 each side of its centre line) across four cells of 50:
    // the cells of its middle rows meet none of its outline's sides.
    writers::Ai_World_Desc d;
    d.x1 = 200, d.y1 = 200;
    d.road_width = 12;
    writers::Ai_Road_Desc r;
    r.start = {0, 100, 0}, r.end = {200, 100, 0};
    r.forward = r.backward = 8;
    d.roads = {r};
    City city(d);
    ASSERT_EQ(city.failure, "");
    const AIWorldSmall& w = city.World();
    RoadSection& road = city.Road(0);
    // Rows 1 and 2 (y 50..150) lie wholly inside; rows 0 and 3 hold its long sides.
    for (int32_t cell = 0; cell < 16; ++cell)
        EXPECT_EQ(w.GetCellByIndex(0, cell)->roads, std::vector<RoadSection*>{&road}) << cell;
    EXPECT_EQ(FindSectionAt(75, 75, 0, 1, w), &road) << "found from the one cell of its point";
    EXPECT_TRUE(PointOnRoadArea(125, 120, 0, w));
    // Unregistering takes it from every cell; registering twice lists it once.
    city.data.RegisterRoad(&road);
    EXPECT_EQ(w.GetCellByIndex(0, 5)->roads.size(), 1u);
    city.data.UnregisterRoad(&road);
    for (int32_t cell = 0; cell < 16; ++cell)
        EXPECT_TRUE(w.GetCellByIndex(0, cell)->roads.empty()) << cell;
    city.data.RegisterRoad(&road);
}

TEST(AIQueries, CellsNearAPoint) {
    City city;
    const AIWorldSmall& w = city.World();
    const auto near = [&w](float x, float y, float margin) {
        std::vector<int32_t> cells;
        int state = 0;
        for (int32_t i; (i = w.NextCellIndexNearPoint(x, y, margin, state)) >= 0;)
            cells.push_back(i);
        return cells;
    };
    EXPECT_EQ(near(2, 70, 5), (std::vector<int32_t>{4})) << "column 0: no cell to the left";
    EXPECT_EQ(near(198, 70, 5), (std::vector<int32_t>{7})) << "the last column: none right";
    EXPECT_EQ(near(52, 52, 5), (std::vector<int32_t>{5, 4, 1, 0})) << "a corner: four";
    EXPECT_EQ(near(148, 60, 5), (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(near(25, 25, 5), (std::vector<int32_t>{0}));
    // On the upper bound the point's column is outside: passed over, not wrapped into the next
    // row's first cell.
    EXPECT_EQ(near(200, 70, 5), (std::vector<int32_t>{7}));
    EXPECT_TRUE(near(201, 70, 5).empty()) << "outside the bounds";
}

TEST(AIQueries, NearestRoadsAndWalkways) {
    City city;
    ASSERT_EQ(city.failure, "");
    const AIWorldSmall& w = city.World();
    int side = 0;
    // Inside R0's forward lanes: R0, although R3's band edge is as near.
    EXPECT_EQ(FindClosestRoad(112, 97, 0, &side, w), &city.Road(0));
    EXPECT_EQ(side, -1);
    EXPECT_EQ(FindClosestRoad(60, 140, 0, &side, w), &city.Road(1));
    EXPECT_EQ(FindClosestRoadTypeP({100, 100}, 0, w), &city.Road(5)) << "found rings out";
    EXPECT_EQ(FindClosestWalkWay(150, 85, 0, w), &city.Way(0));
    EXPECT_EQ(FindClosestRoad(150, 100, 1, nullptr, w), &city.Road(0, 1));
    EXPECT_EQ(FindClosestRoad(150, 100, 2, nullptr, w), nullptr) << "no such level";
    EXPECT_EQ(FindClosestRoad(-1, 100, 0, nullptr, w), nullptr) << "outside the bounds";
    RoadSection* road = nullptr;
    DPoint2 point;
    EXPECT_EQ(FindNearestRoad(150, 97, 0, &road, &point, true, 0, w), 2);
    EXPECT_EQ(road, &city.Road(0));
    EXPECT_NEAR(point.y, 90.0f, 1e-4f) << "the outer forward lane's edge plus half a lane";
    WalkWay* way = nullptr;
    EXPECT_EQ(FindNearestWalkWay(150, 85, 0, &way, &point, true, w), 1);
    EXPECT_EQ(way, &city.Way(0));
    EXPECT_NEAR(point.y, 87.0f, 1e-4f) << "half its side";
    const std::vector<const DGraphContainer*> cells = {w.GetCellByIndex(0, 6),
                                                       w.GetCellByIndex(0, 1)};
    EXPECT_EQ(NearestRoadInCells(cells, {104, 60}, &side), &city.Road(3));
    // A grid of one cell: the start cell and an empty ring, then none.
    writers::Ai_World_Desc one;
    one.x1 = one.y1 = 40;
    City small(one);
    EXPECT_EQ(FindClosestRoad(10, 10, 0, nullptr, small.World()), nullptr);
}

TEST(AIQueries, ARoadFoundInALaterRingWinsOverANearerOneBeyondIt) {
    // A 10 x 1 grid of cells of 10; from cell 0 the road in cell 3 is found in ring 3, the
    // nearer-by-distance one in cell 4 belongs to ring 4 and is never looked at.
    writers::Ai_World_Desc d;
    d.x1 = 100, d.y1 = 10;
    d.square_size = 10;
    d.road_width = 1;
    writers::Ai_Road_Desc far, near;
    far.start = {35, 1, 0}, far.end = {35, 9, 0};
    far.forward = far.backward = 0;
    near.start = {41, 5, 0}, near.end = {49, 5, 0};
    near.forward = near.backward = 1;
    d.roads = {far, near};
    City city(d);
    ASSERT_EQ(city.failure, "");
    EXPECT_EQ(FindClosestRoad(5, 5, 0, nullptr, city.World()), &city.Road(0));
}

TEST(AIQueries, RandomPointsInARingWithAFixedSeed) {
    City city;
    ASSERT_EQ(city.failure, "");
    const AIWorldSmall& w = city.World();
    struct Case {
        uint32_t seed;
        bool walkway;
        float inner, outer;
    };
    const Case cases[] = {
        {1, false, 10, 40}, {2, false, 0, 30}, {3, true, 10, 40}, {4, true, 5, 60}};
    std::string found;
    for (const Case& c : cases) {
        Random_Seed(c.seed);
        Vector3D point;
        float heading = 0;
        const Vector3D centre(100, 100, 0);
        const bool ok =
            c.walkway ? RandomWalkWayPointInRing(centre, point, heading, c.inner, c.outer, 1, w)
                      : RandomRoadPointInRing(centre, point, heading, c.inner, c.outer, 1, w);
        ASSERT_TRUE(ok) << c.seed;
        const float d =
            std::sqrt((point.x - 100) * (point.x - 100) + (point.y - 100) * (point.y - 100));
        EXPECT_GE(d, c.inner - 1e-3f) << c.seed;
        EXPECT_LE(d, c.outer + 1e-3f) << c.seed;
        found += test::Format("%u: (%.3f, %.3f, %.3f) heading %.3f\n", c.seed, double(point.x),
                              double(point.y), double(point.z), double(heading));
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "random_points.txt"), found);
    // Too far from every road within the height tolerance: false after its tries.
    Random_Seed(5);
    Vector3D point;
    float heading;
    EXPECT_FALSE(RandomRoadPointInRing({100, 100, 50}, point, heading, 0, 30, 1, w));
}

TEST(AIQueries, LocatingPositions) {
    City city;
    ASSERT_EQ(city.failure, "");
    const AIWorldSmall& w = city.World();
    EXPECT_EQ(FindSectionAt(150, 95, 0, 1, w), &city.Road(0));
    EXPECT_EQ(FindSectionAt(150, 97, 1, 1, w), &city.Road(0, 1));
    EXPECT_EQ(FindSectionAt(150, 95, 1, 1, w), nullptr) << "one forward lane up there";
    EXPECT_EQ(FindSectionAt(150, 88, 0, 2, w), &city.Way(0));
    EXPECT_EQ(FindSectionAt(150, 80, 0, 1, w), nullptr);
    EXPECT_EQ(FindSectionAt(200, 95, 0, 1, w), nullptr) << "on the upper bound: no cell";
    EXPECT_TRUE(PointOnRoadArea(150, 101, 0, w));
    EXPECT_TRUE(PointOnRoadArea(101, 101, 0, w)) << "inside the crossroad";
    EXPECT_FALSE(PointOnRoadArea(120, 120, 0, w));
    // 0.5 above the road of level 1 and 4.5 above level 0's: level 1.
    EXPECT_EQ(LocateOnRoad({150, 100, 4.5f}, w), 1);
    EXPECT_EQ(LocateOnRoad({150, 100, 0.5f}, w), 0);
    EXPECT_EQ(LocateOnRoad({60, 140, 0}, w), 0);
    Vector3D on_way(-1, -1, -1);
    EXPECT_EQ(LocateOnWalkWay({130, 120, 3.5f}, w, &on_way), 1);
    EXPECT_NEAR(on_way.z, 4.0f, 1e-4f);
    EXPECT_NEAR(on_way.y, 121.0f, 1e-4f) << "half its positive side";
    EXPECT_TRUE(SegmentHitsRoads({150, 50}, {150, 150}, 0, w));
    EXPECT_FALSE(SegmentHitsRoads({60, 101}, {60, 99}, 0, w)) << "wholly inside R2: no crossing";
    EXPECT_FALSE(SegmentHitsRoads({130, 130}, {140, 135}, 0, w));
    EXPECT_TRUE(SegmentHitsWalkWays({150, 80}, {150, 95}, 0, w));
    EXPECT_FALSE(SegmentHitsWalkWays({150, 93}, {160, 95}, 0, w));
    // No marks stay behind.
    for (const auto& road : city.Level().roads)
        EXPECT_FALSE(road->kind_flags & SECTION_VISITED);
    for (const auto& c : city.Level().crossroads)
        EXPECT_FALSE(c->flags & NODE_VISITED);
    float start = 0, end = 0;
    // R0's line at across -2 (y 98) in cell 6 (x 100..150, y 50..100, shrunk by 1): from its
    // start to x 149.
    EXPECT_TRUE(CellSpanOnSection(city.Road(0), -2, 6, start, end, w));
    EXPECT_NEAR(start, 0.0f, 1e-4f);
    EXPECT_NEAR(end, 39.0f, 1e-4f);
    EXPECT_FALSE(CellSpanOnSection(city.Road(0), 1, 10, start, end, w))
        << "the line at across 1 runs along the shrunk border (y 101)";
    EXPECT_FALSE(CellSpanOnSection(city.Road(0), 0, 10, start, end, w))
        << "the centre line on the cells' border";
}

TEST(AIQueries, LanesAndBoxesOccupied) {
    City city;
    ASSERT_EQ(city.failure, "");
    Registrations regs;
    RoadSection& road = city.Road(0);
    DRoadUser user(regs.Make(140, 98));
    user.MoveToLane(&road, 1u << 15, 10, 14);
    EXPECT_TRUE(LaneOccupied(-1, road, 12, 0));
    EXPECT_FALSE(LaneOccupied(-1, road, 14, 0)) << "strict";
    EXPECT_TRUE(LaneOccupied(-1, road, 14, 0.1f));
    EXPECT_FALSE(LaneOccupied(-2, road, 12, 0)) << "another lane";
    EXPECT_FALSE(LaneOccupied(0, road, 12, 0));
    AIWorldSmall& w = city.World();
    const DPoint2 east(1, 0);
    EXPECT_TRUE(BoxOccupied({141, 98}, 2, 2, east, road, 0, w)) << "its occupant";
    EXPECT_FALSE(BoxOccupied({160, 98}, 2, 2, east, road, 0, w));
    // An occupant of another road at the same crossroad; a car registered in a square.
    DRoadUser other(regs.Make(100, 120));
    other.MoveToLane(&city.Road(1), 1u << 16, 9, 11);
    EXPECT_TRUE(BoxOccupied({100.5f, 120}, 2, 2, east, road, 0, w));
    Fake_Entity* parked = regs.Make(170, 70);
    w.GetSquare(0, 3, 1)->AddCar(parked->Id());
    EXPECT_TRUE(BoxOccupied({171, 71}, 2, 2, east, road, 0, w)) << "a section without it";
    w.GetSquare(0, 3, 1)->RemoveCar(parked->Id());
    EXPECT_FALSE(BoxOccupied({171, 71}, 2, 2, east, road, 0, w));
}

TEST(AIQueries, CollectingInARectangle) {
    City city;
    ASSERT_EQ(city.failure, "");
    Registrations regs;
    AIWorldSmall& w = city.World();
    const auto put = [&](float x, float y, int column, int row, bool car) {
        Fake_Entity* e = regs.Make(x, y);
        DSquare* s = w.GetSquare(0, column, row);
        car ? s->AddCar(e->Id()) : s->AddHuman(e->Id());
        return e;
    };
    Fake_Entity* in_corner = put(10, 10, 0, 0, false);
    Fake_Entity* outside = put(45, 45, 0, 0, false);
    Fake_Entity* centre_left = put(49, 49, 1, 1, false); // registered in the centre, stood away
    Fake_Entity* top = put(60, 160, 1, 3, false);
    // Registered in the top row, it stands below the rectangle now: tested on all four bounds.
    Fake_Entity* stale = put(60, 2, 1, 3, false);
    Fake_Entity* car = put(20, 20, 0, 0, true);
    std::vector<ExecuteObject*> out;
    w.CollectHumansInRect(5, 5, 30, 30, out, 0); // one square: every bound tested
    EXPECT_EQ(out, std::vector<ExecuteObject*>{in_corner});
    out.clear();
    w.CollectHumansInRect(5, 5, 170, 170, out, 0);
    // Bottom row, top row, then the inner squares' without a test (the centre one too).
    EXPECT_EQ(out, (std::vector<ExecuteObject*>{in_corner, outside, top, centre_left}));
    EXPECT_EQ(std::count(out.begin(), out.end(), stale), 0);
    out.clear();
    w.CollectHumansInRect(-100, -100, 15, 15, out, 0); // clamped into the grid
    EXPECT_EQ(out, std::vector<ExecuteObject*>{in_corner});
    out.clear();
    w.CollectCarsInRect(0, 0, 40, 40, out, 0);
    EXPECT_EQ(out, std::vector<ExecuteObject*>{car});
    // By the car AI's mode, without a position test.
    AI_Car_Hooks& cars = AI_Car_Services();
    const auto kept = cars.car_ai_mode;
    cars.car_ai_mode = [](ExecuteObject* e) { return dynamic_cast<Fake_Entity*>(e)->mode; };
    car->mode = 3;
    out.clear();
    w.CollectCarsInMode(100, 100, 95, out, 0, 3);
    EXPECT_EQ(out, std::vector<ExecuteObject*>{car});
    out.clear();
    w.CollectCarsInMode(100, 100, 95, out, 0, 2);
    EXPECT_TRUE(out.empty());
    cars.car_ai_mode = kept;
}

TEST(AIQueries, LawnsAndObstacles) {
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    Gazoon* lawn = city.Level().lawns[0].get(); // 125..140 square
    DPoint2 a(110, 132), b(300, 132);
    EXPECT_FALSE(TraceObstacles(a, b, 0, w));
    EXPECT_EQ(b.x, 200.0f) << "clamped into the world and written back";
    a = DPoint2(110, 132), b = DPoint2(120, 132);
    EXPECT_TRUE(TraceObstacles(a, b, 0, w));
    a = DPoint2(110, 132), b = DPoint2(150, 132);
    EXPECT_NEAR(FirstObstacleHit(a, b, 0, w), 15.0f / 40.0f, 1e-4f);
    // A run-time blocker: traced through, hit by FirstObstacleHit.
    std::vector<Gazoon*> blockers;
    w.AddBlockers({{DPoint2(115, 10), DPoint2(115, 30)}}, 0, blockers);
    ASSERT_EQ(blockers.size(), 1u);
    EXPECT_EQ(blockers[0]->flags, LAWN_BLOCKER | LAWN_BLOCKER_MARK);
    a = DPoint2(110, 20), b = DPoint2(120, 20);
    EXPECT_TRUE(TraceObstacles(a, b, 0, w));
    EXPECT_NEAR(FirstObstacleHit(a, b, 0, w), 0.5f, 1e-4f);
    w.RemoveBlockers(blockers);
    EXPECT_TRUE(blockers.empty());
    EXPECT_EQ(city.Level().lawns.size(), 1u);
    EXPECT_EQ(FirstObstacleHit(a, b, 0, w), -1.0f);
    // Containment: straight below a knot the knot is counted once.
    EXPECT_EQ(LawnContaining(130, 130, 0, 0, w), lawn);
    // Straight below knot 1 (125, 140): the edge starting there counts, the vertical one
    // ending there never does; below knot 2 (140, 140) only the vertical edge starts.
    EXPECT_EQ(LawnContaining(125, 130, 0, 0, w), lawn);
    EXPECT_EQ(LawnContaining(140, 130, 0, 0, w), nullptr);
    EXPECT_EQ(LawnContaining(120, 130, 0, 0, w), nullptr);
    EXPECT_EQ(LawnContaining(130, 130, 0, LAWN_BLOCKER_MARK, w), lawn);
    lawn->flags |= LAWN_GONE_AROUND;
    EXPECT_EQ(LawnContaining(130, 130, 0, LAWN_GONE_AROUND, w), nullptr) << "masked out";
    lawn->flags &= uint16_t(~LAWN_GONE_AROUND);
    EXPECT_EQ(LawnNearPoint({122, 130}, 4, 0, 0, w), lawn);
    EXPECT_EQ(LawnNearPoint({118, 130}, 4, 0, 0, w), nullptr);
    DPoint2 push;
    EXPECT_TRUE(LawnPush({123, 130}, 4, 0, push, 0, w));
    EXPECT_NEAR(push.x, -(4 - 2 + 0.5f), 1e-4f) << "away from the west edge";
    EXPECT_NEAR(push.y, 0.0f, 1e-4f);
    // Off the lawns: far from any, one evaluation and no move; inside, out by the exit point.
    DPoint2 p(60, 60);
    EXPECT_TRUE(PushPointOffLawns(p, 0, 2, 0, w));
    EXPECT_EQ(p, DPoint2(60, 60));
    p = DPoint2(127, 132);
    EXPECT_TRUE(PushPointOffLawns(p, 0, 1, 0, w));
    EXPECT_EQ(LawnContaining(p.x, p.y, 0, 0, w), nullptr);
    EXPECT_NEAR(p.x, 125 - 1.5f, 1e-3f) << "just outside the nearest edge";
    EXPECT_EQ(FirstLawnCrossingQuad({120, 120}, {130, 120}, {130, 130}, {120, 130}, 0, 0, w), lawn);
    EXPECT_EQ(FirstLawnCrossingQuad({60, 60}, {70, 60}, {70, 70}, {60, 70}, 0, 0, w), nullptr);
    // Facing edges: from the west only the west edge (knot 0 to knot 1) turns its back to the
    // viewer.
    float x0 = 100, y0 = 100, x1 = 250, y1 = 150;
    std::vector<const DPoint2*> edges;
    CollectFacingEdges({110, 132}, x0, y0, x1, y1, 0, edges, w);
    EXPECT_EQ(x1, 200.0f) << "the rectangle clamped and written back";
    EXPECT_EQ(edges, (std::vector<const DPoint2*>{&lawn->Knot(0), &lawn->Knot(1)}));
    // The west edge turns against a move to the east, not to the west; a masked lawn never.
    EXPECT_TRUE(EdgeTurnsAway(*lawn, 0, {110, 132}, {130, 132}, 0));
    EXPECT_FALSE(EdgeTurnsAway(*lawn, 0, {130, 132}, {110, 132}, 0));
    lawn->flags |= LAWN_GONE_AROUND;
    EXPECT_FALSE(EdgeTurnsAway(*lawn, 0, {110, 132}, {130, 132}, LAWN_GONE_AROUND));
    lawn->flags &= uint16_t(~LAWN_GONE_AROUND);
    for (const auto& l : city.Level().lawns)
        EXPECT_FALSE(l->flags & LAWN_VISITED) << "marks cleared";
}

TEST(AIQueries, CorridorObstacles) {
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    Gazoon* lawn = city.Level().lawns[0].get();
    std::vector<int> near_edges, far_edges;
    // Its start line cuts the lawn: blocked at the start, the hit outside the world, no lists.
    Corridor_Result r =
        CorridorObstacle(nullptr, {130, 125}, {180, 125}, 0, 3, 3, &near_edges, &far_edges, 0, w);
    EXPECT_EQ(r.status, Corridor_Status::Blocked_At_Start);
    EXPECT_EQ(r.hit.x, -1.0f);
    EXPECT_TRUE(near_edges.empty());
    // Straight at it from the west: its west edge crosses both sides; the near list starts with
    // the edge hit.
    r = CorridorObstacle(nullptr, {100, 132}, {180, 132}, 0, 2, 2, &near_edges, &far_edges, 0, w);
    EXPECT_EQ(r.status, Corridor_Status::Blocked);
    EXPECT_EQ(r.lawn, lawn);
    ASSERT_FALSE(near_edges.empty());
    EXPECT_EQ(near_edges[0], 0) << "the west edge, knot 0 to knot 1 (x 125)";
    EXPECT_NEAR(r.hit.x, 125.0f, 1e-3f);
    // A knot of the lawn inside a wide corridor: an intrusion, its hit the knot.
    r = CorridorObstacle(nullptr, {100, 120}, {180, 120}, 0, 8, 8, &near_edges, &far_edges, 0, w);
    EXPECT_EQ(r.status, Corridor_Status::Blocked);
    EXPECT_EQ(r.lawn, lawn);
    // Without lists the first find ends it; the ignored lawn and a clear corridor.
    r = CorridorObstacle(nullptr, {100, 132}, {180, 132}, 0, 2, 2, nullptr, nullptr, 0, w);
    EXPECT_EQ(r.status, Corridor_Status::Blocked);
    r = CorridorObstacle(lawn, {100, 132}, {180, 132}, 0, 2, 2, &near_edges, &far_edges, 0, w);
    EXPECT_EQ(r.status, Corridor_Status::Clear);
    EXPECT_EQ(r.lawn, nullptr);
    r = CorridorObstacle(nullptr, {20, 60}, {80, 60}, 0, 2, 2, &near_edges, &far_edges, 0, w);
    EXPECT_EQ(r.status, Corridor_Status::Clear);
}

TEST(AIQueries, TracingPastMoreLawnsThanAFixedListHeld) {
    // 5000 short lines in one cell, only the last of them across the traced segment: every one
    // is tested.
    writers::Ai_World_Desc d;
    d.x1 = d.y1 = 50;
    for (int i = 0; i < 4999; ++i)
        d.lawns.push_back({0, {{1 + i * 0.001f, 40}, {1 + i * 0.001f, 45}}});
    d.lawns.push_back({0, {{25, 5}, {25, 15}}});
    City city(d);
    ASSERT_EQ(city.failure, "");
    DPoint2 a(20, 10), b(30, 10);
    EXPECT_FALSE(TraceObstacles(a, b, 0, city.World()));
}

TEST(AIQueries, ExitAndDetourPointsOfALawn) {
    City city;
    ASSERT_EQ(city.failure, "");
    const Gazoon& lawn = *city.Level().lawns[0];
    const AIWorldSmall& w = city.World();
    // From inside near the west edge: out beyond it by the half size and 0.5.
    DPoint2 exit = lawn.FindExitPoint({126, 130}, 1, w, 0);
    EXPECT_NEAR(exit.x, 125 - 1.5f, 1e-4f);
    EXPECT_NEAR(exit.y, 130.0f, 1e-4f);
    // On an edge: that edge's candidate (distance 0) is never taken.
    exit = lawn.FindExitPoint({125, 130}, 1, w, 0);
    EXPECT_FALSE(std::fabs(exit.x - 123.5f) < 1e-3f && std::fabs(exit.y - 130) < 1e-3f);
    // Walking east at y 132, in through the west edge (0) and out through the east edge (2):
    // on side 1 (down the knot numbers, to the right of the walk) the way goes past knot 0,
    // the south-west corner, with the clearance 1.7 beside it; on side 0 past knot 1.
    DPoint2 detour =
        lawn.DetourPoint({110, 132}, {160, 132}, {110, 132}, {160, 132}, {0}, {2}, 1, 1, 2);
    EXPECT_LT(detour.x, 125.0f);
    EXPECT_LT(detour.y, 125.0f);
    EXPECT_GT(detour.y, 122.0f);
    detour = lawn.DetourPoint({110, 132}, {160, 132}, {110, 132}, {160, 132}, {0}, {2}, 0, 1, 2);
    EXPECT_LT(detour.x, 125.0f);
    EXPECT_GT(detour.y, 140.0f);
    EXPECT_LT(detour.y, 143.0f);
    // A walk along the west edge takes knot 1 first (both knots of the entry edge on its line);
    // a walker at the clearance (1.7) from it steps sideways by the step, to its right.
    const DPoint2 beside =
        lawn.DetourPoint({125, 138.3f}, {125, 160}, {125, 110}, {125, 160}, {0}, {2}, 1, 1, 2);
    EXPECT_NEAR(beside.x, 127.0f, 1e-3f);
    EXPECT_NEAR(beside.y, 138.3f, 1e-3f);
}
