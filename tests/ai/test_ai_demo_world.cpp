// The demo district's AI universe as make_demo writes it (writers/demo_ai_world.h): its streets'
// graph read and dumped (golden text), the queries on it that agree with the district's table
// (a point of every street's lanes on that street's road, the walkways beside them, routes
// between far crossroads and from door to door), the traffic lights at the table's posts
// switching with their programs, and the interiors' worlds joined to the streets by their doors.
#include "ai_dump.h"
#include "ai_fixture.h"

#include "ai/ai_geometry.h"
#include "ai/ai_queries.h"
#include "ai/ai_search.h"
#include "ai/ai_traffic.h"
#include "kernel/game_application.h"
#include "model/action_script.h"
#include "model/model_services.h"
#include "world/placed_entities.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_city.h"
#include "writers/demo_city_props.h"

#include <cmath>
#include <set>

namespace {

using namespace writers;

// The demo's AI files under a temporary data root, the streets' world read as the universe
// reads it (location 0).
struct Demo_World {
    test::Temp_Data_Root root;
    AIWorldData data{DEMO_AI_GEOMETRY};
    std::string failure;

    Demo_World() {
        std::string error;
        EXPECT_TRUE(Write_Demo_Ai_Universe(root.Path(), error)) << error;
        const int32_t ids[] = {0}, nums[] = {0};
        data.CreateInstances(DEMO_AI_GEOMETRY, ids, nums, 1);
        try {
            data.LoadWorldFile("Data\\AI\\demo_city.aiw", AI_Universe_Properties());
        } catch (const Engine_Error& e) {
            failure = e.String();
        }
    }
    AIWorldSmall& World() { return *data.instances[0]; }
};

// The demo's whole AI universe under a temporary data root, loaded and linked as the game
// does, its prints recorded; the globals are cleared at the end.
struct Demo_Universe {
    test::Temp_Data_Root root;
    ai_test::Recording_Console console;
    AIUniverse* universe = nullptr;
    std::string error;
    bool written = false;

    Demo_Universe() {
        written = Write_Demo_Ai_Universe(root.Path(), error);
        Game_Console = &console;
        universe = new AIUniverse(3);
        AI_Universe = universe;
        if (!written)
            return;
        universe->LoadUniverse(DEMO_AI_UNIVERSE_FILE);
        universe->LinkWorlds();
    }
    ~Demo_Universe() {
        AI_Universe = nullptr;
        Main_AI_World = nullptr;
        delete universe;
        Game_Console = nullptr;
    }
};

// The one elevator of a location's world, or null (no world, or not one elevator).
const CElevator* House_Elevator(int32_t location) {
    AIWorldSmall* inside = GetAIWorldById(location);
    return inside && inside->elevators.size() == 1 ? inside->elevators[0].get() : nullptr;
}
// The house's shaft fixture, or null.
const District_Fixture* House_Shaft() {
    for (const District_Fixture& f : District_Fixtures())
        if (f.location == std::string("house") && f.kind == FIXTURE_SHAFT)
            return &f;
    return nullptr;
}

// The middle of a street's stretch between two neighbouring junctions.
struct Street_Point {
    const District_Street* street;
    float x, y;
};
std::vector<Street_Point> Street_Middles() {
    std::vector<Street_Point> points;
    for (const District_Street& s : District_Streets()) {
        std::vector<float> ends; // along the street, the junction boxes' near sides
        for (const District_Junction& j : District_Junctions())
            if (s.name == std::string(j.streets[0]) || s.name == std::string(j.streets[1]))
                ends.push_back(s.east_west ? (j.x0 + j.x1) / 2 : (j.y0 + j.y1) / 2);
        std::sort(ends.begin(), ends.end());
        for (size_t k = 0; k + 1 < ends.size(); ++k) {
            const float along = (ends[k] + ends[k + 1]) / 2;
            points.push_back({&s, s.east_west ? along : s.centre, s.east_west ? s.centre : along});
        }
    }
    return points;
}

} // namespace

TEST(AIDemoWorld, TheDemoGraphLoadsAsItsDumpSays) {
    Demo_World demo;
    ASSERT_EQ(demo.failure, "");
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "demo_graph.txt"),
                             ai_test::Dump_Ai_World(demo.data));
}

TEST(AIDemoWorld, EveryStreetsLanesLocateOnItsRoadAndItsKerbsOnWalkways) {
    Demo_World demo;
    ASSERT_EQ(demo.failure, "");
    const AIWorldSmall& world = demo.World();
    const std::vector<Street_Point> middles = Street_Middles();
    ASSERT_EQ(middles.size(), 24u);
    for (const Street_Point& p : middles) {
        const District_Street& s = *p.street;
        // Every lane's middle across the street, and each kerb's walkway.
        for (int lane = 0; lane < s.lanes; ++lane) {
            const float across = -s.Width() / 2 + s.lane_width * (float(lane) + 0.5f);
            const float x = s.east_west ? p.x : p.x + across;
            const float y = s.east_west ? p.y + across : p.y;
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(x) + " " +
                         std::to_string(y));
            const auto* road = dynamic_cast<const RoadSection*>(FindSectionAt(x, y, 0, 1, world));
            ASSERT_NE(road, nullptr);
            // The road runs along the street, its line on the carriageway.
            const DSection& r = *road;
            EXPECT_EQ(s.east_west ? r.direction.y : r.direction.x, 0.0f);
            EXPECT_LE(std::fabs((s.east_west ? r.start.y : r.start.x) - s.centre), s.Width() / 2);
            EXPECT_TRUE(PointOnRoadArea(x, y, 0, world));
            EXPECT_EQ(LocateOnRoad(Vector3D(x, y, 0), world), 0);
        }
        for (float side : {-1.0f, 1.0f}) {
            const float across = side * (s.Width() / 2 + 2);
            const float x = s.east_west ? p.x : p.x + across;
            const float y = s.east_west ? p.y + across : p.y;
            SCOPED_TRACE(std::string(s.name) + " walkway at " + std::to_string(x) + " " +
                         std::to_string(y));
            EXPECT_NE(FindSectionAt(x, y, 0, 2, world), nullptr);
            EXPECT_FALSE(PointOnRoadArea(x, y, 0, world));
        }
    }
    // The junctions are the roads' crossroads: their middles are on the road area.
    for (const District_Junction& j : District_Junctions())
        EXPECT_TRUE(PointOnRoadArea((j.x0 + j.x1) / 2, (j.y0 + j.y1) / 2, 0, world)) << j.name;
    // Inside a building and on a lawn of the park: no road, and an obstacle.
    EXPECT_FALSE(PointOnRoadArea(-32, 20, 0, world));
}

TEST(AIDemoWorld, ZebrasAreCrossingsBuildingsAndLawnsObstaclesAndTheLotParking) {
    Demo_World demo;
    ASSERT_EQ(demo.failure, "");
    const AIWorldSmall& world = demo.World();
    const AIWorldLevel& level = demo.data.levels[0];
    // Every zebra of the table has a crossing over it from kerb to kerb, its marker on the road
    // it crosses, within the zebra.
    size_t crossings = 0;
    for (const District_Crossing& c : District_Crossings()) {
        SCOPED_TRACE(std::string(c.street) + " at " + c.junction);
        const WalkWayCrossing* found = nullptr;
        for (const auto& w : level.walkways) {
            const auto* x = dynamic_cast<const WalkWayCrossing*>(w.get());
            const DPoint2 middle = x ? x->World_Of(0, x->length / 2) : DPoint2();
            if (x && middle.x > c.x0 - 2 && middle.x < c.x1 + 2 && middle.y > c.y0 - 2 &&
                middle.y < c.y1 + 2)
                found = x;
        }
        ASSERT_NE(found, nullptr);
        ++crossings;
        const DSectionObject* marker = found->GetAttachedObject(world);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->type, OBJECT_CROSSING_MARKER);
        const DPoint2 at = marker->owner->World_Of(0, marker->h);
        EXPECT_TRUE(at.x >= c.x0 && at.x <= c.x1 && at.y >= c.y0 && at.y <= c.y1)
            << at.x << " " << at.y;
        EXPECT_TRUE(marker->owner->kind_flags & SECTION_ROAD);
    }
    EXPECT_EQ(crossings, District_Crossings().size());
    // Inside every building and on the park's grass: an obstacle; on the park's paths and the
    // walkways: none.
    for (const District_Building& b : District_Buildings())
        EXPECT_NE(LawnContaining((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0, 0, world), nullptr)
            << b.name;
    const struct {
        float x, y;
        bool obstacle;
    } points[] = {{30, 30, true},  {110, 60, true},    {50, 1, true},   {68, 20, false},
                  {90, 40, false}, {37.5f, 60, false}, {68, 40, false}, {30, -6, false}};
    for (const auto& p : points)
        EXPECT_EQ(LawnContaining(p.x, p.y, 0, 0, world) != nullptr, p.obstacle)
            << p.x << " " << p.y << " " << District_Surface_Name(District_Surface_At(p.x, p.y));
    // The lot: a parking section beside each row of bays, a box for every 2.5 m of it.
    int rows = 0, boxes = 0;
    for (const District_Area& a : District_Areas())
        if (a.surface == SURFACE_BAYS)
            ++rows, boxes += int((a.x1 - a.x0) / 2.5f);
    int sections = 0, total = 0;
    for (const auto& r : level.roads)
        if (const auto* p = dynamic_cast<const ParkingSection*>(r.get())) {
            ++sections;
            total += p->Total_Boxes();
            EXPECT_EQ(District_Surface_At(p->start.x + 1, p->start.y), SURFACE_LOT);
        }
    EXPECT_EQ(sections, rows);
    EXPECT_EQ(total, boxes);
}

TEST(AIDemoWorld, RoutesLeadBetweenFarCrossroadsAndFromDoorToDoor) {
    Demo_World demo;
    ASSERT_EQ(demo.failure, "");
    AIWorldLevel& level = demo.data.levels[0];
    ASSERT_EQ(level.crossroads.size(), District_Junctions().size());
    // From the south-west corner to the north-east one, and from one end of the avenue to the
    // other: at least the distance along the streets between them.
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {{"Mill Corner", "Gull Bell Corner"},
                          {"Mill Avenue End", "Gull Avenue End"},
                          {"Chapel Quay End", "Rope Ferry Cross"}};
    const auto index = [](const char* name) {
        const std::vector<District_Junction>& j = District_Junctions();
        for (size_t i = 0; i < j.size(); ++i)
            if (std::string(j[i].name) == name)
                return i;
        return j.size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const District_Junction& a = District_Junctions()[index(c.from)];
        const District_Junction& b = District_Junctions()[index(c.to)];
        DGraphNode* start = level.crossroads[index(c.from)].get();
        DGraphNode* goal = level.crossroads[index(c.to)].get();
        DPathList path;
        float length = 0;
        ASSERT_TRUE(FindPath(start, goal, &path, PATH_PLAIN, &length));
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front(), start);
        EXPECT_EQ(path.back(), goal);
        // Along the roads (the junctions' boxes between them not counted): no longer than the
        // way round the corner between the two.
        const float streets = std::fabs(b.x0 - a.x0) + std::fabs(b.y0 - a.y0);
        EXPECT_LE(length, streets);
        EXPECT_GE(length, streets * 0.85f);
    }
    // On foot from the house's door to the office's, over the avenue's crossings.
    const auto door_node = [&level](const District_Door& door) -> DGraphNode* {
        for (const auto& w : level.walkways)
            if (w->front_door >= 0 && !w->front_door_is_elevator &&
                size_t(w->front_door) == size_t(&door - District_Doors().data()))
                return w->end_node;
        return nullptr;
    };
    DGraphNode* house = door_node(*Find_District_Door("house"));
    DGraphNode* office = door_node(*Find_District_Door("office"));
    ASSERT_NE(house, nullptr);
    ASSERT_NE(office, nullptr);
    DPathList path;
    float length = 0;
    ASSERT_TRUE(FindPath(house, office, &path, PATH_PLAIN, &length));
    EXPECT_GT(length, 40.0f);
}

TEST(AIDemoWorld, TheLightsStandAtTheTablesPostsAndSwitchWithTheirPrograms) {
    Demo_World demo;
    ASSERT_EQ(demo.failure, "");
    AIWorldSmall& world = demo.World();
    const AIWorldLevel& level = demo.data.levels[0];
    // Every junction of three or four arms has a group; its lamps stand at its posts, in the
    // arms' order.
    size_t lit = 0;
    for (const District_Junction& j : District_Junctions())
        lit += j.kind != JUNCTION_CORNER;
    ASSERT_EQ(world.traffic.groups.size(), lit);
    std::set<std::pair<float, float>> posts;
    for (const District_Signal& s : District_Signals())
        posts.insert({s.x, s.y});
    size_t lamps = 0;
    for (const auto& group : world.traffic.groups) {
        ASSERT_NE(group->crossroad, nullptr);
        size_t number = 0;
        while (number < level.crossroads.size() &&
               level.crossroads[number].get() != group->crossroad)
            ++number;
        ASSERT_LT(number, District_Junctions().size());
        const District_Junction& j = District_Junctions()[number];
        EXPECT_EQ(int(group->lamps.size()), j.kind) << j.name;
        for (const DTrafficLamp* lamp : group->lamps) {
            ASSERT_EQ(lamp->models.size(), 1u);
            EXPECT_EQ(posts.count({lamp->models[0].x, lamp->models[0].y}), 1u) << j.name;
            EXPECT_EQ(lamp->models[0].prefix, DEMO_SIGNAL_PREFIX);
            ++lamps;
        }
    }
    EXPECT_EQ(lamps, District_Signals().size());
    // Started, each lamp shows a colour; 20 s later every lamp shows another one, and after the
    // whole cycle of 40 s the same again (frames of 0.1 s, from 10 s on, between changes).
    world.traffic.Start();
    const auto codes_after = [&world](int frames) {
        for (int i = 0; i < frames; ++i)
            world.traffic.Step(0.1f);
        std::vector<uint8_t> codes;
        for (const auto& group : world.traffic.groups)
            for (const DTrafficLamp* lamp : group->lamps)
                codes.push_back(lamp->code);
        return codes;
    };
    const std::vector<uint8_t> first = codes_after(100);
    for (uint8_t code : first)
        EXPECT_TRUE(code == LAMP_GREEN || code == LAMP_RED) << int(code);
    const std::vector<uint8_t> later = codes_after(200);
    ASSERT_EQ(later.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NE(later[i], first[i]) << "lamp " << i;
    EXPECT_EQ(codes_after(200), first);
}

TEST(AIDemoWorld, TheInteriorsAreWorldsOfTheirOwnJoinedToTheStreetsByTheirDoors) {
    Demo_Universe demo;
    ASSERT_TRUE(demo.written) << demo.error;
    ai_test::Recording_Console& console = demo.console;
    AIUniverse* universe = demo.universe;
    ASSERT_EQ(universe->worlds.size(), 1 + District_Interiors().size()) << console.printed;
    EXPECT_EQ(console.printed.find("Error"), std::string::npos) << console.printed;
    const AIWorldSmall& streets = *universe->worlds[0];
    ASSERT_EQ(streets.location_id, 0);
    for (const District_Interior& in : District_Interiors()) {
        SCOPED_TRACE(in.location);
        const AIWorldSmall* inside = GetAIWorldById(int32_t(Demo_City_Location(in.location)));
        ASSERT_NE(inside, nullptr);
        ASSERT_EQ(inside->container->levels.size(), size_t(in.floor_count));
        // Its door's portal is paired with the street's portal of the same door.
        const auto& portals = inside->GetPortals(0);
        ASSERT_EQ(portals.size(), 1u);
        ASSERT_NE(portals[0]->partner, nullptr);
        const DPortal* outside = portals[0]->partner;
        bool found = false;
        for (const auto& p : streets.GetPortals(0))
            found = found || p.get() == outside;
        EXPECT_TRUE(found);
        // The way between the worlds goes through that door.
        DPoint2 point;
        int32_t port = -1;
        EXPECT_TRUE(
            FindWayBetweenLocations(0, int32_t(Demo_City_Location(in.location)), &point, &port));
    }
}

// The house's shaft is an elevator of its two floors: the cabin and a floor door on each floor,
// each floor's walkway ending at the cabin; the console's listing names it, and a move to the
// upper floor takes it there and opens its doors. The other interiors have none.
TEST(AIDemoWorld, TheHouseHasAnElevatorBetweenItsFloors) {
    Demo_Universe demo;
    ASSERT_TRUE(demo.written) << demo.error;
    ai_test::Recording_Console& console = demo.console;
    EXPECT_EQ(console.printed.find("Error"), std::string::npos) << console.printed;
    for (const District_Interior& in : District_Interiors()) {
        SCOPED_TRACE(in.location);
        const int32_t location = int32_t(Demo_City_Location(in.location));
        AIWorldSmall* inside = GetAIWorldById(location);
        ASSERT_NE(inside, nullptr);
        if (in.location != std::string("house")) {
            EXPECT_TRUE(inside->elevators.empty());
            continue;
        }
        ASSERT_EQ(inside->elevators.size(), 1u);
        CElevator& lift = *inside->elevators[0];
        const uint32_t offset = AI_Location_Offset(location);
        EXPECT_EQ(lift.id, DEMO_ELEVATOR_CABIN_ID + offset);
        ASSERT_EQ(lift.floor_count, in.floor_count);
        ASSERT_EQ(lift.floor_doors.size(), size_t(in.floor_count));
        std::set<int> levels;
        for (int floor = 0; floor < in.floor_count; ++floor) {
            ASSERT_NE(lift.floor_doors[size_t(floor)], nullptr) << floor;
            EXPECT_EQ(lift.floor_doors[size_t(floor)]->door_id,
                      DEMO_ELEVATOR_DOOR_ID + uint32_t(floor) + offset);
        }
        ASSERT_EQ(lift.sections.size(), size_t(in.floor_count));
        for (const DSection* s : lift.sections)
            levels.insert(s->level);
        EXPECT_EQ(levels.size(), size_t(in.floor_count)) << "a walkway to it on every floor";

        console.printed.clear();
        inside->ListElevators(&console);
        EXPECT_EQ(console.printed,
                  "Unassigned elevator id " + std::to_string(lift.id) + "\nTotal elevators 1\n");
        inside->MoveElevator(lift.id, 1);
        for (int frame = 0; frame < 10 && !(lift.state & ELEVATOR_DOORS_OPEN); ++frame)
            inside->Execute(0.1f);
        EXPECT_EQ(lift.current_floor, 1);
        EXPECT_NE(lift.state & ELEVATOR_DOORS_OPEN, 0);
    }
}

namespace {

// The nodes of a writer's model as the script parser sees them.
class Tkm_View : public Model_Node_View {
  public:
    explicit Tkm_View(const Tkm_Model& m) : model(m) {}
    uint16_t Find_Node(const char* name) const override {
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (model.nodes[i].name == name)
                return uint16_t(i);
        return MODEL_NO_NODE;
    }
    int Node_Kind(uint16_t n) const override {
        const uint8_t kind = model.nodes[n].kind;
        return kind == 1 ? MODEL_ELEMENT_COMPOUND : kind == 2 ? MODEL_ELEMENT_LINK : 100;
    }
    uint16_t First_Child(uint16_t n) const override { return model.nodes[n].first_child; }
    uint16_t Next_Sibling(uint16_t n) const override { return model.nodes[n].next; }

  private:
    const Tkm_Model& model;
};

} // namespace

// The house's elevator has its cabin: the house's geometry places the cabin model, named as
// the player's use of a cabin expects, with the elevator's id, in the shaft on the ground floor
// where the elevator starts. The cabin's script holds what the elevator plays: the door
// actions under the state "door_closed" (closed at start), and the two moves, only with the
// door closed, each ending in "elev_arrived"; the moves' keys rise and sink by one floor.
TEST(AIDemoWorld, TheHouseElevatorsCabinStandsInItsShaftWithTheMovesItPlays) {
    Demo_Universe demo;
    ASSERT_TRUE(demo.written) << demo.error;
    const District_Interior& house = *Find_District_Interior("house");
    const int32_t location = int32_t(Demo_City_Location(house.location));
    const CElevator* house_lift = House_Elevator(location);
    ASSERT_NE(house_lift, nullptr) << "the house's world has one elevator";
    const CElevator& lift = *house_lift;
    ASSERT_EQ(lift.current_floor, 0);

    const World_Geometry_Desc room = Demo_City_House_Desc();
    const Feature_Desc* cabin = nullptr;
    for (const Feature_Desc& f : room.placements)
        if (f.id + AI_Location_Offset(location) == lift.id) {
            EXPECT_EQ(cabin, nullptr) << "one placement of the elevator's id";
            cabin = &f;
        }
    ASSERT_NE(cabin, nullptr);
    EXPECT_EQ(cabin->name.rfind("elevator", 0), 0u) << cabin->name;
    ASSERT_GE(cabin->template_number, 1);
    ASSERT_LE(size_t(cabin->template_number), Demo_City_Models().size());
    EXPECT_EQ(Demo_City_Models()[cabin->template_number - 1u], DEMO_CITY_ELEVATOR_MODEL);
    const District_Fixture* shaft = House_Shaft();
    ASSERT_NE(shaft, nullptr);
    const Vector3D at = cabin->placement.position;
    EXPECT_GT(at.x, shaft->x0);
    EXPECT_LT(at.x, shaft->x1);
    EXPECT_GT(at.y, shaft->y0);
    EXPECT_LT(at.y, shaft->y1);
    EXPECT_FLOAT_EQ(at.z, 0.0f) << "on the ground floor";

    const Tkm_Model model = Demo_Elevator_Cabin_Model();
    const Tkm_View view(model);
    demo.root.Write_File("elevator.act", Demo_Elevator_Cabin_Actions());
    Action_Script script;
    script.Parse("elevator.act", &view);
    const int closed = script.State_Index("door_closed");
    ASSERT_GE(closed, 0);
    EXPECT_EQ(script.initial_state_bits.at(size_t(closed)) & 1, 1);
    for (const char* door : {"open_door", "close_door"})
        EXPECT_EQ(script.Find_Actions(door).size(), 1u) << door;
    const uint16_t floor = view.Find_Node("cabin");
    ASSERT_NE(floor, MODEL_NO_NODE);
    const struct {
        const char* action;
        uint32_t range;
        float rise;
    } moves[] = {{"move_up", DEMO_ELEVATOR_MOVE_UP, house.floor_height},
                 {"move_down", DEMO_ELEVATOR_MOVE_DOWN, -house.floor_height}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.action);
        const std::vector<const ActionDefinition*> found = script.Find_Actions(m.action);
        ASSERT_EQ(found.size(), 1u);
        const ActionDefinition& a = *found[0];
        EXPECT_EQ(a.from_states, std::vector<int32_t>{closed});
        ASSERT_FALSE(a.commands.empty());
        EXPECT_EQ(a.commands.back()->kind, ACTION_EXTERNAL);
        EXPECT_STREQ(a.commands.back()->text.Text(), "elev_arrived");
        bool played = false;
        for (const auto& c : a.commands)
            played = played || (c->kind == ACTION_ANIMATION_WAIT && c->number == int32_t(m.range));
        EXPECT_TRUE(played) << "waits for its range";
        // The range's keys move the floor by one storey, straight up or down.
        const Tkm_Node& node = model.nodes[floor];
        const Tkm_Key_Range* range = nullptr;
        for (const Tkm_Key_Range& r : node.key_ranges)
            if (r.id == m.range)
                range = &r;
        ASSERT_NE(range, nullptr);
        float moved[3] = {0, 0, 0};
        for (uint32_t k = range->start; k < range->end; ++k)
            for (int c = 0; c < 3; ++c)
                moved[c] += node.key_list.at(k).position[size_t(c)];
        EXPECT_NEAR(moved[0], 0, 1e-4f);
        EXPECT_NEAR(moved[1], 0, 1e-4f);
        EXPECT_NEAR(moved[2], m.rise, 1e-4f);
    }
}

TEST(AIDemoWorld, TheHouseElevatorsFloorDoorsStandAtTheShaftOpeningAsTheElevatorsDoors) {
    Demo_Universe demo;
    ASSERT_TRUE(demo.written) << demo.error;
    const District_Interior& house = *Find_District_Interior("house");
    const int32_t location = int32_t(Demo_City_Location(house.location));
    const CElevator* house_lift = House_Elevator(location);
    ASSERT_NE(house_lift, nullptr) << "the house's world has one elevator";
    const CElevator& lift = *house_lift;
    ASSERT_EQ(lift.floor_count, house.floor_count);
    ASSERT_EQ(lift.floor_doors.size(), size_t(house.floor_count));
    const District_Fixture* shaft = House_Shaft();
    ASSERT_NE(shaft, nullptr);

    // One placement a floor, of the door object's id, named as a floor door, in the opening.
    const World_Geometry_Desc room = Demo_City_House_Desc();
    for (int floor = 0; floor < house.floor_count; ++floor) {
        SCOPED_TRACE(floor);
        ASSERT_NE(lift.floor_doors[size_t(floor)], nullptr);
        const uint32_t id = lift.floor_doors[size_t(floor)]->door_id;
        EXPECT_EQ(id, DEMO_ELEVATOR_DOOR_ID + uint32_t(floor) + AI_Location_Offset(location));
        const Feature_Desc* door = nullptr;
        for (const Feature_Desc& f : room.placements)
            if (f.id + AI_Location_Offset(location) == id) {
                EXPECT_EQ(door, nullptr) << "one placement of the door's id";
                door = &f;
            }
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->name, "e_door");
        ASSERT_GE(door->template_number, 1);
        ASSERT_LE(size_t(door->template_number), Demo_City_Models().size());
        EXPECT_EQ(Demo_City_Models()[door->template_number - 1u], DEMO_CITY_ELEVATOR_DOOR_MODEL);
        const Vector3D at = door->placement.position;
        const float middle = (shaft->x0 + shaft->x1) / 2;
        EXPECT_NEAR(at.x, middle, 0.01f);
        EXPECT_LT(at.y, shaft->y0) << "before the shaft, outside the cabin";
        EXPECT_GT(at.y, shaft->y0 - 0.2f);
        EXPECT_FLOAT_EQ(at.z, float(floor) * house.floor_height);
    }

    // Opening hides the leaf, closing shows it; each once, by the state "door_open".
    const Tkm_Model model = Demo_Elevator_Floor_Door_Model();
    const Tkm_View view(model);
    ASSERT_NE(view.Find_Node("e_door_leaf"), MODEL_NO_NODE);
    demo.root.Write_File("e_door.act", Demo_Elevator_Floor_Door_Actions());
    Action_Script script;
    script.Parse("e_door.act", &view);
    const int open = script.State_Index("door_open");
    ASSERT_GE(open, 0);
    EXPECT_EQ(script.initial_state_bits.at(size_t(open)) & 1, 0) << "closed at start";
    const struct {
        const char* action;
        int32_t element_kind;
    } doors[] = {{"open_door", ACTION_ELEMENT_OFF}, {"close_door", ACTION_ELEMENT_ON}};
    for (const auto& d : doors) {
        SCOPED_TRACE(d.action);
        const std::vector<const ActionDefinition*> found = script.Find_Actions(d.action);
        ASSERT_EQ(found.size(), 1u);
        bool leaf = false;
        for (const auto& c : found[0]->commands)
            leaf = leaf || c->kind == d.element_kind;
        EXPECT_TRUE(leaf);
    }
}
