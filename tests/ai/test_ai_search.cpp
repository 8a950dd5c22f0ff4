// Graph searches: FindPath and FindPathToAny over crossroads and the lane graph (lengths, paths,
// expansion order), the queue's order against a sorted list walked from its tail, and the way
// between location worlds over linked portals.
#include "ai_fixture.h"
#include "ai_reference_search.h"

#include "ai/ai_search.h"
#include "kernel/game_application.h"
#include "sys/random.h"

#include <algorithm>
#include <list>

using ai_test::City;

namespace {

// A node with explicit neighbours and costs.
class Test_Node : public DGraphNode {
  public:
    explicit Test_Node(int id_) : id(id_) { flags &= uint16_t(~NODE_STALE); }
    void Link(Test_Node* to, float cost) {
        neighbours.push_back(to);
        costs.push_back(cost);
    }
    int Expand() override {
        for (size_t i = 0; i < neighbours.size(); ++i)
            neighbours[i]->Relax(this, distance + costs[i]);
        return int(neighbours.size());
    }
    int id;
    std::vector<float> costs;
};

struct Graph {
    std::vector<std::unique_ptr<Test_Node>> nodes;
    Test_Node* operator[](size_t i) { return nodes[i].get(); }
    explicit Graph(int n) {
        for (int i = 0; i < n; ++i)
            nodes.push_back(std::make_unique<Test_Node>(i));
    }
};

std::vector<int> Ids(const std::vector<DGraphNode*>& nodes) {
    std::vector<int> ids;
    for (DGraphNode* n : nodes)
        ids.push_back(static_cast<Test_Node*>(n)->id);
    return ids;
}

} // namespace

TEST(AISearch, FindPathOverCrossroads) {
    City city;
    ASSERT_EQ(city.failure, "");
    auto& c = city.Level().crossroads;
    DPathList path;
    float length = -1;
    Search_Trace_On = true;
    // West end to north end: through the centre (70 + 70), not round the ring.
    ASSERT_TRUE(FindPath(c[3].get(), c[2].get(), &path, PATH_PLAIN, &length));
    EXPECT_FLOAT_EQ(length, 140.0f);
    EXPECT_EQ(path, (DPathList{c[3].get(), c[0].get(), c[2].get()}));
    // Expanded: the west end, then the centre (the goal is touched from it).
    EXPECT_EQ(Search_Trace(), (std::vector<DGraphNode*>{c[3].get(), c[0].get()}));
    // East end to north end: round the ring is shorter than through the centre.
    ASSERT_TRUE(FindPath(c[1].get(), c[2].get(), &path, PATH_PLAIN, &length));
    EXPECT_NEAR(length, 98.995f, 1e-3f);
    EXPECT_EQ(path, (DPathList{c[1].get(), c[2].get()}));
    Search_Trace_On = false;
    // To itself: length 0, a path of one node; no search marks are left behind.
    ASSERT_TRUE(FindPath(c[4].get(), c[4].get(), &path, PATH_PLAIN, &length));
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(path.size(), 1u);
    for (const auto& crossroad : c)
        EXPECT_FALSE(crossroad->flags & NODE_TOUCHED);
}

TEST(AISearch, FindPathOverTheLaneGraphPutsBackTheVerticesAShortcutJumped) {
    City city;
    ASSERT_EQ(city.failure, "");
    DInGraphVertex* from = city.Road(2).backward_group->in_vertex; // leaves R2 at C0
    DLaneGroup* r0f = city.Road(0).forward_group.get();
    DLaneGroup* r4f = city.Road(4).forward_group.get();
    DLaneGroup* r1b = city.Road(1).backward_group.get();
    DOutGraphVertex* goal = r1b->out_vertex; // enters R1 at C2: reached only round the ring
    ASSERT_NE(r0f->out_vertex->shortcut, nullptr);
    DPathList path;
    float length = -1;
    ASSERT_TRUE(FindPath(from, goal, &path, PATH_WITH_SHORTCUT_VERTICES, &length));
    EXPECT_NEAR(length, 2 + 70 + 2 + 98.995f + 2, 1e-3f);
    EXPECT_EQ(path, (DPathList{from, r0f->out_vertex, r0f->in_vertex, r4f->out_vertex,
                               r4f->in_vertex, goal}));
    ASSERT_TRUE(FindPath(from, goal, &path, PATH_PLAIN, &length));
    EXPECT_EQ(path, (DPathList{from, r0f->out_vertex, goal})) << "the shortcut's jump";
    // An in-vertex without co-edges leads nowhere.
    DInGraphVertex* dead = city.Road(5).forward_group->in_vertex;
    EXPECT_FALSE(FindPath(dead, goal, &path, PATH_PLAIN, &length));
    // Walkway nodes: W0's far end to W3's far end over the crossing.
    WalkWay& w0 = city.Way(0);
    WalkWay& w3 = city.Way(3);
    ASSERT_TRUE(FindPath(w0.end_node, w3.end_node, &path, PATH_PLAIN, &length));
    EXPECT_NEAR(length, 72 + 24 + 72, 1e-3f);
    EXPECT_EQ(path.size(), 4u);
}

TEST(AISearch, FindPathToAnyStopsAtTheCheapestGoal) {
    Graph g(6);
    g[0]->Link(g[1], 1);
    g[0]->Link(g[2], 5);
    g[1]->Link(g[3], 1);
    g[2]->Link(g[4], 1);
    g[3]->Link(g[4], 10);
    g[3]->Link(g[5], 1);
    DPathList path;
    float length = -1;
    g[0]->distance = 0;
    g[2]->distance = 0;
    Search_Trace_On = true;
    // Starts 0 and 2 (both 0 away): 2, queued last, is expanded first.
    ASSERT_TRUE(FindPathToAny({g[0], g[2]}, {g[4], g[5]}, &path, PATH_PLAIN, &length));
    EXPECT_EQ(length, 1.0f);
    EXPECT_EQ(path, (DPathList{g[2], g[4]}));
    // Expanded: 2 (touches goal 4 at 1), then 0 (at 0 < 1), then the nearest is 1 (at 1, not
    // cheaper than the best): the search stops.
    EXPECT_EQ(Ids(Search_Trace()), (std::vector<int>{2, 0}));
    // A start that is a goal: at once, length 0, appended to the path as it was.
    path = {g[3]};
    g[1]->distance = 0;
    ASSERT_TRUE(FindPathToAny({g[1], g[5]}, {g[5]}, &path, PATH_PLAIN, &length));
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(path, (DPathList{g[3], g[5]}));
    Search_Trace_On = false;
    g[0]->distance = 0;
    EXPECT_FALSE(FindPathToAny({g[4]}, {g[0]}, &path, PATH_PLAIN, &length)) << "4 leads nowhere";
    for (const auto& n : g.nodes)
        EXPECT_FALSE(n->flags & NODE_TOUCHED);
}

TEST(AISearch, TheFirstTouchOfAGoalIsTaken) {
    // 0 -> 1 (1), 0 -> 2 (10), 1 -> 2 (1): 2 is touched from 0 at 10 in the first expansion and
    // accepted then, although 0 -> 1 -> 2 costs 2.
    Graph g(3);
    g[0]->Link(g[1], 1);
    g[0]->Link(g[2], 10);
    g[1]->Link(g[2], 1);
    float length = -1;
    ASSERT_TRUE(FindPath(g[0], g[2], nullptr, PATH_PLAIN, &length));
    EXPECT_EQ(length, 10.0f);
}

TEST(AISearch, TheQueueExpandsAsTheSortedListDoes) {
    // Random graphs with small integer costs (many equal distances): the heap and the sorted
    // list walked from its tail expand the same nodes in the same order.
    Random_Seed(1234);
    for (int round = 0; round < 200; ++round) {
        const int n = 5 + Random_Int() % 40;
        Graph g(n);
        for (int i = 0; i < n; ++i) {
            const int edges = Random_Int() % 5;
            for (int e = 0; e < edges; ++e)
                g[size_t(i)]->Link(g[size_t(Random_Int() % n)], float(Random_Int() % 4));
        }
        Test_Node* start = g[0];
        Test_Node* goal = g[size_t(n - 1)];
        float length = -1;
        std::vector<DGraphNode*> reference_order;
        const float reference_length = ai_test::Reference_Find_Path(start, goal, &reference_order);
        const std::vector<int> reference = Ids(reference_order);
        Search_Trace_On = true;
        const bool found = FindPath(start, goal, nullptr, PATH_PLAIN, &length);
        Search_Trace_On = false;
        EXPECT_EQ(Ids(Search_Trace()), reference) << "round " << round;
        EXPECT_EQ(found, reference_length >= 0) << "round " << round;
        if (found)
            EXPECT_EQ(length, reference_length) << "round " << round;
    }
}

namespace {

// A house of location 9 whose walkway starts at its portal, paired with the city's portal.
writers::Ai_World_Desc House(bool road) {
    writers::Ai_World_Desc d;
    d.x1 = 50, d.y1 = 50;
    d.world_type = 2;
    d.ambient_sound = "-";
    writers::Ai_Portal_Desc door;
    door.entries = {{9, 0, 0, 2}};
    d.portals = {{door}};
    if (road) {
        writers::Ai_Road_Desc r;
        r.start = {10, 10, 0}, r.end = {10, 40, 0};
        r.back = {'o', 0};
        d.roads = {r};
    } else {
        writers::Ai_WalkWay_Desc w;
        w.start = {10, 10, 0}, w.end = {10, 40, 0};
        w.back = {'o', 0};
        d.walkways = {w};
    }
    return d;
}

struct Two_Worlds {
    test::Temp_Data_Root root;
    ai_test::Recording_Console console;
    AIUniverse universe{3};

    explicit Two_Worlds(bool house_road = false) {
        Game_Console = &console;
        root.Write_File("data/ai/city_programs.txt",
                        writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        root.Write_File("data/ai/house.aiw", writers::Ai_World_Text(House(house_road)));
        writers::Ai_Universe_Desc u;
        u.properties_file = "Data\\AI\\props.txt";
        u.names_file = "Data\\AI\\names.txt";
        u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}}},
                        {"house", "Data\\AI\\house.aiw", {{9, 0, ""}}},
                        {"cellar", "Data\\AI\\house.aiw", {{11, 0, ""}}}};
        root.Write_File("data/ai/universe.txt", writers::Ai_Universe_Text(u));
        AI_Universe = &universe;
        universe.LoadUniverse("Data\\AI\\universe.txt");
        universe.LinkWorlds();
    }
    ~Two_Worlds() {
        universe.worlds.clear();
        universe.geometry_worlds.clear();
        AI_Universe = nullptr;
        Game_Console = nullptr;
    }
};

} // namespace

TEST(AISearch, AWayBetweenWorldsLeadsThroughLinkedPortals) {
    Two_Worlds worlds;
    ASSERT_EQ(worlds.universe.worlds.size(), 3u);
    AIWorldSmall* city = worlds.universe.worlds[0];
    AIWorldSmall* house = worlds.universe.worlds[1];
    AIWorldSmall* cellar = worlds.universe.worlds[2];
    DPortal* city_door = city->GetPortals(0)[0].get();
    DPortal* house_door = house->GetPortals(0)[0].get();
    EXPECT_EQ(city_door->partner, house_door);
    EXPECT_EQ(house_door->partner, city_door);
    EXPECT_EQ(cellar->GetPortals(0)[0]->partner, nullptr)
        << "its entry names location 9, not 11: unlinked";
    EXPECT_TRUE(worlds.universe.portal_records.empty()) << "consumed";
    DPoint2 point;
    int32_t port = -9;
    ASSERT_TRUE(FindWayBetweenWorlds(city, house, &point, &port));
    EXPECT_EQ(port, 0);
    EXPECT_EQ(point.x, 10.0f);
    EXPECT_EQ(point.y, 10.0f) << "the start of the house's walkway, where its portal is";
    ASSERT_TRUE(FindWayBetweenLocations(9, 0, &point, &port));
    EXPECT_EQ(port, 1);
    EXPECT_EQ(point.x, 195.0f);
    EXPECT_FALSE(FindWayBetweenWorlds(city, city, &point, &port)) << "its own portals";
    EXPECT_FALSE(FindWayBetweenWorlds(city, cellar, &point, &port));
    EXPECT_FALSE(FindWayBetweenWorlds(nullptr, city, &point, &port));
}

TEST(AISearch, PortalsOfARoadAndAWalkwayAreNotLinked) {
    Two_Worlds worlds(true);
    EXPECT_EQ(worlds.universe.worlds[0]->GetPortals(0)[0]->partner, nullptr);
    EXPECT_NE(worlds.console.printed.find("linking - tried to link a walkway with a road"),
              std::string::npos)
        << worlds.console.printed;
}
