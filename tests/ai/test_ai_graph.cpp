// The road and lane graph: crossroads and their turn order, sections and their clamps, object
// lists, the lane graph's co-edges and their matrices, walkway nodes, door nodes, lawn claims,
// the node pool and the road users, and graph records that cannot be made.
#include "ai_fixture.h"

#include "ai/ai_search.h"

#include <algorithm>

using ai_test::City;
using ai_test::Fixture_City;

TEST(AIGraph, CrossroadsListTheirRoadsInTurnOrderWhateverTheJoiningOrder) {
    // Four roads leaving a crossroad at the origin to the east, north, west and south; the
    // turn angle of a road is that of (dx, -dy), so the order is east, south, west, north.
    const float ends[4][2] = {{50, 0}, {0, 50}, {-50, 0}, {0, -50}};
    const int orders[3][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    for (const auto& order : orders) {
        std::vector<std::unique_ptr<RoadSection>> roads;
        for (const auto& e : ends)
            roads.push_back(
                std::make_unique<RoadSection>(1, 1, 4, e[0] / 5, e[1] / 5, 0, e[0], e[1], 0, 0));
        DCrossroad c;
        for (int i : order)
            roads[size_t(i)]->SetBackCross(&c);
        ASSERT_EQ(c.GetRoadCount(), 4);
        EXPECT_EQ(c.roads[0], roads[0].get());
        EXPECT_EQ(c.roads[1], roads[3].get());
        EXPECT_EQ(c.roads[2], roads[2].get());
        EXPECT_EQ(c.roads[3], roads[1].get());
        EXPECT_EQ(c.NextRoad(roads[1].get()), roads[0].get()) << "after the last the first";
        EXPECT_EQ(c.PrevRoad(roads[0].get()), roads[1].get());
        // A fifth road is not listed; the section still names the crossroad.
        RoadSection fifth(1, 1, 4, 5, 5, 0, 40, 40, 0, 0);
        fifth.SetBackCross(&c);
        EXPECT_EQ(c.GetRoadCount(), 4);
        EXPECT_EQ(fifth.back_cross, &c);
        fifth.back_cross = nullptr;
        // Removing a road keeps the order of the others; an unlisted one changes nothing.
        c.RemoveRoad(roads[3].get());
        c.RemoveRoad(&fifth);
        EXPECT_EQ(c.GetRoadCount(), 3);
        EXPECT_EQ(c.roads[1], roads[2].get());
        roads[3]->back_cross = nullptr;
    }
    // Equal angles keep their joining order; a road whose two ends are one crossroad is listed
    // twice and leads back to it.
    DCrossroad c;
    RoadSection a(1, 1, 4, 0, 0, 0, 10, 0, 0, 0), b(1, 1, 4, 0, 0, 0, 20, 0, 0, 0);
    b.SetBackCross(&c);
    a.SetBackCross(&c);
    EXPECT_EQ(c.roads[0], &b);
    EXPECT_EQ(c.roads[1], &a);
    RoadSection loop(1, 1, 4, 0, 0, 0, 0, 30, 0, 0);
    DCrossroad d;
    loop.SetBackCross(&d);
    loop.SetFwdCross(&d);
    EXPECT_EQ(d.GetRoadCount(), 2);
    EXPECT_EQ(d.FarEnd(&loop), &d);
    EXPECT_EQ(d.RoadTo(&d), &loop);
}

TEST(AIGraph, SectionsClampTheirLanesAndBoxes) {
    RoadSection wide(9, 12, 4, 0, 0, 0, 10, 0, 0, 0);
    EXPECT_EQ(wide.forward_lanes, 8);
    EXPECT_EQ(wide.backward_lanes, 8);
    EXPECT_EQ(wide.forward_group->lane_count, 8);
    RoadSection one_way(0, 2, 4, 0, 0, 0, 10, 0, 0, 0);
    EXPECT_EQ(one_way.forward_group, nullptr);
    ASSERT_NE(one_way.backward_group, nullptr);
    EXPECT_TRUE(one_way.backward_group->flags & PASSAGE_BACKWARD);
    DCrossroad c;
    one_way.SetBackCross(&c);
    DPoint2 corner;
    c.Corner(corner, 1); // the right edge: the side without lanes lies 1 from the centre
    EXPECT_NEAR(corner.y, -1.0f, 1e-5f);
    ParkingSection both(1, 1, true, true, 20, 5, 2.5f, 4, 0, 0, 0, 40, 0, 0, 0, false);
    EXPECT_EQ(both.box_count, 16);
    EXPECT_EQ(both.Total_Boxes(), 32);
    ParkingSection one(1, 1, false, true, 40, 5, 2.5f, 4, 0, 0, 0, 40, 0, 0, 0, true);
    EXPECT_EQ(one.box_count, 32);
    EXPECT_EQ(one.box_sides, BOXES_RIGHT | BOXES_ANGLED);
    EXPECT_EQ(one.kind, 'p');
}

TEST(AIGraph, ObjectListsAndGroupsKeepTheirOrder) {
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    RoadSection& road = city.Road(2); // no objects in the fixture
    const float hs[] = {5, 1, 5, 3};
    for (float h : hs)
        road.objects.Add(w, std::make_unique<DPlainObject>(&road, h));
    ASSERT_EQ(road.objects.Count(), 4);
    EXPECT_EQ(road.objects.Get(w, 0)->h, 1.0f);
    EXPECT_EQ(road.objects.Get(w, 1)->h, 3.0f);
    // Equal positions: the one added later goes after.
    EXPECT_EQ(road.objects.indexes[2], 7);
    EXPECT_EQ(road.objects.indexes[3], 9);
    EXPECT_EQ(road.objects.IndexOf(w, w.section_objects[9].get()), 3);
    EXPECT_EQ(road.objects.IndexOf(w, w.section_objects[0].get()), -1) << "another section's";
    EXPECT_EQ(road.objects.Get(w, 4), nullptr);

    DMasterLight group(nullptr, &w.traffic, 0);
    std::vector<std::unique_ptr<DTrafficLamp>> lamps;
    for (int order : {2, 0, 1, 1}) {
        lamps.push_back(std::make_unique<DTrafficLamp>(&road, 0.0f, OBJECT_ROAD_LAMP, false, false,
                                                       true, false, &group, order));
        group.AddLamp(lamps.back().get());
    }
    EXPECT_EQ(group.lamps[0], lamps[1].get());
    EXPECT_EQ(group.lamps[1], lamps[3].get()) << "an equal number goes before the others";
    EXPECT_EQ(group.lamps[2], lamps[2].get());
    EXPECT_EQ(group.lamps[3], lamps[0].get());
    EXPECT_EQ(group.IndexInManager(), -1) << "not in its manager's list";
}

TEST(AIGraph, CoEdgesJoinLanesAndGoWithTheirVertices) {
    RoadSection a(2, 0, 4, 0, 0, 0, 50, 0, 0, 0), b(1, 0, 4, 50, 0, 0, 100, 0, 0, 0);
    DInGraphVertex* in = a.forward_group->in_vertex;
    DOutGraphVertex* out = b.forward_group->out_vertex;
    DCoEdge* edge = in->FindOrAddCoEdge(out, 1);
    edge->SetBit(1, 1);
    EXPECT_TRUE(in->CanPass(out, 1, 1));
    EXPECT_FALSE(in->CanPass(out, 2, 1));
    EXPECT_FALSE(in->CanPass(a.forward_group->out_vertex, 1, 1)) << "no co-edge to it";
    // Named again with more rows, the co-edge grows and keeps its bits: a second row can be
    // set without writing past the matrix.
    EXPECT_EQ(in->FindOrAddCoEdge(out, 2), edge);
    ASSERT_EQ(edge->matrix.size(), 2u);
    edge->SetBit(2, 1);
    EXPECT_TRUE(in->CanPass(out, 1, 1));
    EXPECT_TRUE(in->RowConnected(out, 2));
    EXPECT_EQ(in->FindOrAddCoEdge(out, 1), edge) << "fewer rows keep the size";
    EXPECT_EQ(edge->matrix.size(), 2u);
    edge->SetBit(3, 1); // beyond the rows: nothing
    edge->SetBit(1, 9); // beyond eight columns: nothing
    EXPECT_EQ(edge->matrix[0], 1u);
    ASSERT_EQ(out->incoming.size(), 1u);
    // Two in-vertices naming one out-vertex: both in its incoming list; deleting a group cuts
    // its co-edges from the lists of the vertices they named.
    RoadSection c(1, 0, 4, 0, 10, 0, 50, 10, 0, 0);
    c.forward_group->in_vertex->FindOrAddCoEdge(out, 1);
    EXPECT_EQ(out->incoming.size(), 2u);
    a.forward_group.reset();
    EXPECT_EQ(out->incoming.size(), 1u);
    b.forward_group.reset(); // the out-vertex goes: c's co-edge with it
    EXPECT_TRUE(c.forward_group->in_vertex->co_edges.empty());
}

TEST(AIGraph, AnInVertexNamingOneOutVertexTwiceGrowsItsMatrixInTheFile) {
    // R0's two forward lanes lead into R4 by two co-edges of one and of two rows.
    writers::Ai_World_Desc d = Fixture_City();
    d.roads[0].forward_to = {{{4, true}, {{1, 1}}, false}, {{4, true}, {{2, 1}}, false}};
    std::string text = writers::Ai_World_Text(d);
    const std::string first = " id 9\n 2 x 1\n  1\n  0\n";
    const size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, first.size(), " id 9\n 1 x 1\n  1\n");
    City city;
    city.root.Write_File("data/ai/city.aiw", text);
    city.data.LoadWorldFile("Data\\AI\\city.aiw", AI_Universe_Properties());
    const DInGraphVertex* in = city.Road(0).forward_group->in_vertex;
    ASSERT_EQ(in->co_edges.size(), 1u);
    EXPECT_EQ(in->co_edges[0]->matrix, (std::vector<uint8_t>{1, 1}));
}

TEST(AIGraph, WalkwayNodesAreSharedAndGoWithTheirLastWalkway) {
    auto first = std::make_unique<WalkWay>(DPoint2(0, 0), 1.0f, DPoint2(10, 0), 2.0f, 1, 3, 2.0f, 0,
                                           nullptr, nullptr);
    EXPECT_EQ(first->backward_lanes, 1) << "limited to one way a side";
    DWalkWayNode* shared = first->start_node;
    auto second = std::make_unique<WalkWay>(DPoint2(5, 5), 9.0f, DPoint2(0, 10), 0.0f, 1, 1, 2.0f,
                                            0, shared, nullptr);
    EXPECT_EQ(shared->ways.size(), 2u);
    EXPECT_EQ(second->GetStart().x, 0.0f) << "a shared node keeps its point";
    EXPECT_EQ(second->start_height, 1.0f);
    EXPECT_NEAR(second->length, 10.0f, 1e-5f);
    first.reset();
    ASSERT_EQ(shared->ways.size(), 1u);
    EXPECT_EQ(shared->ways[0], second.get());
    second.reset(); // deletes the node (sanitizers and the allocator see it)
}

TEST(AIGraph, ADoorNodeClearsOnlyItsOwnEndOfItsSection) {
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    WalkWay& way = city.Way(1);
    DPortal* back = w.AddPortal(0, 5);
    DPortal* front = w.AddPortal(0, 6);
    back->section = front->section = &way;
    way.SetBackDoor(w, back);
    way.SetFrontDoor(w, front);
    EXPECT_EQ(way.GetBackDoor(w), back);
    EXPECT_EQ(way.GetFrontDoor(w), front);
    EXPECT_EQ(back->Position().y, way.GetStart().y);
    EXPECT_EQ(front->Position().y, way.GetEnd().y);
    back->Detach(); // what its destructor does
    EXPECT_EQ(way.GetBackDoor(w), nullptr);
    EXPECT_EQ(way.GetFrontDoor(w), front) << "the other end keeps its door";
    EXPECT_EQ(way.front_door, 2);
    // A portal's partner is reached at its own distance; one without a section has no
    // neighbours.
    DPortal lone(3, nullptr, nullptr, &w);
    EXPECT_EQ(lone.Expand(), 0);
    DPortal partner(4, &way, front, &w);
    EXPECT_EQ(front->partner, &partner);
    front->distance = 7;
    front->flags |= NODE_TOUCHED;
    front->Expand();
    EXPECT_EQ(partner.distance, 7.0f);
    front->flags &= uint16_t(~NODE_TOUCHED);
    EXPECT_THROW(front->FloorHeight(0), Engine_Error) << "no geometry to find its polygon in";
    partner.section = nullptr;
}

TEST(AIGraph, ClaimsOnALawnAreBitsOfSixtyFour) {
    Gazoon lawn, other;
    lawn.users = (uint64_t(1) << 31) | (uint64_t(1) << 40);
    other.users = uint64_t(1) << 3;
    std::vector<Gazoon*> around = {&other, &lawn};
    lawn.flags |= LAWN_GONE_AROUND;
    lawn.side = 1;
    // Clearing bit 31 leaves the walker of bit 40 (a sign-extended 32-bit value would clear
    // the whole upper word).
    Gazoon::ReleaseClaims({{&lawn, uint64_t(1) << 31}}, &lawn, 0, around);
    EXPECT_EQ(lawn.users, uint64_t(1) << 40);
    EXPECT_EQ(around.size(), 2u) << "still claimed: kept";
    Gazoon::ReleaseClaims({{&lawn, uint64_t(1) << 40}}, &lawn, 1, around);
    EXPECT_EQ(around.size(), 2u) << "the keep flag holds it";
    Gazoon::ReleaseClaims({}, &lawn, 0, around);
    EXPECT_EQ(around, std::vector<Gazoon*>{&other});
    EXPECT_EQ(lawn.side, 2);
    EXPECT_FALSE(lawn.flags & LAWN_GONE_AROUND);
}

TEST(AIGraph, NodePoolListsAndRoadUsers) {
    DNodePool& pool = AI_Node_Pool();
    DPoolNode* a = pool.Take();
    pool.Give(a);
    EXPECT_EQ(pool.Take(), a) << "a node given back is taken first";
    pool.Give(a);
    const int live = pool.Live_Count();
    RoadSection first(2, 2, 4, 0, 0, 0, 100, 0, 0, 0), second(1, 1, 4, 0, 0, 0, 0, 100, 0, 0);
    DRoadUser car, bike;
    const DPoint2 east(1, 0);
    EXPECT_EQ(car.MoveTo(&first, {50, -2}, east, 4, 2), 1u << 15);
    EXPECT_EQ(car.front, 52.0f);
    EXPECT_EQ(car.rear, 48.0f);
    bike.MoveTo(&first, {20, 2}, east, 2, 1);
    ASSERT_EQ(first.occupants.Count(), 2);
    EXPECT_EQ(first.occupants.head->item, &car);
    // Onto the element it is on: lanes recomputed, its place kept.
    car.MoveTo(&first, {60, 2}, east, 4, 2);
    EXPECT_EQ(first.occupants.head->item, &car);
    EXPECT_EQ(car.lanes, 1u << 16);
    // To another section: at the tail of its occupants.
    car.MoveToLane(&second, 1u << 16, 3, 7);
    EXPECT_EQ(first.occupants.Count(), 1);
    EXPECT_EQ(second.occupants.tail->item, &car);
    EXPECT_EQ(car.rear, 3.0f);
    // No element: off every list, the old lanes kept.
    car.MoveTo(nullptr, {0, 0}, east, 1, 1);
    EXPECT_EQ(second.occupants.Count(), 0);
    EXPECT_EQ(car.lanes, 1u << 16);
    EXPECT_FALSE(car.Linked());
    EXPECT_EQ(pool.Live_Count(), live + 1) << "the bike's node";
    {
        RoadSection doomed(1, 1, 4, 0, 0, 0, 10, 0, 0, 0);
        car.MoveToLane(&doomed, 1, 0, 1);
    }
    EXPECT_EQ(car.element, nullptr) << "a section's end unlinks its users";
    EXPECT_EQ(pool.Live_Count(), live + 1);
}

TEST(AIGraph, ARecordThatCannotBeMadeFailsWithAText) {
    static int left = 0;
    AI_World_Hooks& hooks = AI_World_Services();
    const auto kept = hooks.make_record;
    hooks.make_record = [] { return left-- > 0; };
    left = 1; // the in-vertex, not the out-vertex
    EXPECT_THROW(RoadSection(1, 1, 4, 0, 0, 0, 10, 0, 0, 0), Engine_Error);
    left = 1;
    EXPECT_THROW(WalkWay(DPoint2(0, 0), 0, DPoint2(1, 0), 0, 1, 1, 2, 0, nullptr, nullptr),
                 Engine_Error);
    // In the reader: the failure is a text like any other and the world falls back.
    left = 3;
    City city;
    hooks.make_record = kept;
    EXPECT_EQ(city.failure, "LoadRoads error - Out of memory!");
    EXPECT_TRUE(city.data.levels.empty());
}
