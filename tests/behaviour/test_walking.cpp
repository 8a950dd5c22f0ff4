// The walking layer over the fixture city (tests/ai/ai_city_fixture.h): walkway routes end where
// they were planned, free-space legs go round the lawn, a crossing waits for its light, random
// walks never stop, and the executor's and the neutral state's records round trip.
#include "ai/ai_city_fixture.h"
#include "ai/ai_fixture.h"
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "behaviour/neutral_state.h"
#include "behaviour/npc_controller.h"
#include "behaviour/offensive.h"
#include "behaviour_fixture.h"
#include "core/file.h"
#include "kernel/game_application.h"
#include "sys/random.h"
#include "walker_fixture.h"
#include "writers/ai_world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float DT = 0.1f;
using walker_test::Sim_Walker;

struct Recording_Listener final : Walker_Listener {
    void On_Destination_Reached() override { ++arrivals; }
    void On_Road_Crossing_Start(WalkWayCrossing*, int, uint32_t, const DPoint2&) override {
        ++crossings;
    }
    void On_Space_Changed() override { ++space_changes; }
    int arrivals = 0, crossings = 0, space_changes = 0;
};

bool Inside_Lawn(const DPoint2& p) {
    return p.x > 125 && p.x < 140 && p.y > 125 && p.y < 140;
}

float Distance(const DPoint2& a, const DPoint2& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// A walker placed on level 0 of the fixture city at `from`, facing +x.
struct Placed_Walker {
    Placed_Walker(ai_test::City& city, DPoint2 from)
        : body(from.x, from.y, 0), walk(body, listener, 0.45f) {
        walk.place = {&city.World(), 0, true};
    }
    Sim_Walker body;
    Recording_Listener listener;
    Walking_Layer walk;
};

struct Walking_Test : ::testing::Test {
    ai_test::City city;
    void SetUp() override {
        ASSERT_EQ(city.failure, "");
        Random_Seed(7);
    }
    // The crossing's light (R0's road lamp governs the crossing walkway W2).
    DTrafficLamp& Crossing_Lamp() {
        auto* c = static_cast<WalkWayCrossing*>(&city.Way(2));
        return *dynamic_cast<DTrafficLamp*>(c->GetAttachedObject(city.World()));
    }
};

TEST_F(Walking_Test, ProgramsEndWherePlannedAndStayOutOfTheLawn) {
    const struct {
        const char* name;
        int mode;
        DPoint2 from, to;
        bool crosses_road;
    } rows[] = {
        {"along one walkway", WALK_TO_POINT, {170, 88}, {130, 88}, false},
        {"round a corner of the graph", WALK_TO_POINT, {150, 88}, {108, 40}, false},
        {"over the crossing", WALK_TO_POINT, {150, 88}, {150, 112}, true},
        {"from off the walkways onto them", WALK_WALKWAYS_ONLY, {150, 70}, {108, 40}, false},
        {"through free space round the lawn", WALK_FREE_SPACE, {120, 132}, {146, 132}, false},
        {"from off the walkways to a point off them",
         WALK_WALKWAYS_ONLY,
         {150, 70},
         {120, 132},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sim_Walker body(row.from.x, row.from.y, 0);
        Recording_Listener listener;
        Walking_Layer walk(body, listener, 0.45f);
        walk.place = {&city.World(), 0, true};
        ASSERT_TRUE(walk.Walk(row.mode, row.to, WALK_CURRENT_LEVEL, true, 0.6f, PACE_WALK));
        // No waypoint leads back to where the walk began.
        const MovementProgram* program = walk.executor.Program();
        ASSERT_NE(program, nullptr);
        for (size_t i = 1; i < program->waypoints.size(); ++i)
            EXPECT_GT(Distance(program->waypoints[i].point, row.from), 0.5f) << "waypoint " << i;
        bool entered_lawn = false;
        for (int i = 0; i < 3000 && listener.arrivals == 0; ++i) {
            walk.executor.Steer(DT);
            body.Move(DT);
            entered_lawn = entered_lawn || Inside_Lawn(body.position);
        }
        EXPECT_EQ(listener.arrivals, 1);
        EXPECT_LT(Distance(body.position, row.to), 1.0f)
            << body.position.x << "," << body.position.y;
        EXPECT_FALSE(entered_lawn);
        EXPECT_FALSE(body.state & HUMAN_PROGRAM);
        EXPECT_FALSE(body.state & HUMAN_MOVING);
        EXPECT_EQ(listener.crossings > 0, row.crosses_road);
    }
}

TEST_F(Walking_Test, BuildFailsForAnotherWorldOrAnUnplacedWalker) {
    Sim_Walker body(150, 88, 0);
    Recording_Listener listener;
    Walking_Layer walk(body, listener, 0.45f);
    MovementProgram program;
    EXPECT_FALSE(walk.executor.Build(program, WALK_TO_POINT, {130, 88}, WALK_CURRENT_LEVEL, nullptr,
                                     false, 0.5f));
    walk.place = {&city.World(), 0, true};
    ASSERT_TRUE(walk.executor.Build(program, WALK_TO_POINT, {130, 88}, WALK_CURRENT_LEVEL, nullptr,
                                    false, 0.5f));
    const size_t kept = program.waypoints.size();
    ai_test::City other;
    EXPECT_FALSE(walk.executor.Build(program, WALK_TO_POINT, {130, 88}, WALK_CURRENT_LEVEL,
                                     &other.World(), false, 0.5f));
    EXPECT_EQ(program.waypoints.size(), kept);
}

// An NPC whose neutral state walks it over the crossing: it waits while the crossed road has
// green and crosses once the light turns red.
TEST_F(Walking_Test, ACrossingWaitsForTheScriptedLight) {
    auto* sim = new Sim_Walker(150, 88, 3.14159f);
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN,
                    std::unique_ptr<Walker_Body>(sim));
    ASSERT_TRUE(c.EnterWorld(150, 88, 0, &city.World()));
    BehaviourState& b = *c.Behaviour();
    Crossing_Lamp().code = LAMP_GREEN;
    c.Step(DT);
    ASSERT_TRUE(
        c.Walking().Walk(WALK_TO_POINT, {150, 112}, WALK_CURRENT_LEVEL, true, 0.6f, PACE_WALK));
    b.activity = 6;
    int frame = 0;
    const auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            c.Step(DT);
            c.Steer(DT);
            sim->Move(DT);
        }
    };
    run(600);
    EXPECT_EQ(b.activity, 8) << "waiting for the road to clear";
    const DPoint2 waiting = sim->position;
    EXPECT_LT(waiting.y, 100.0f) << "stopped before the road";
    run(200);
    EXPECT_LT(Distance(sim->position, waiting), 0.01f);
    Crossing_Lamp().code = LAMP_RED;
    run(600);
    EXPECT_GT(sim->position.y, 104.0f) << "crossed";
    EXPECT_LT(Distance(sim->position, {150, 112}), 1.0f);
}

// Twenty NPCs of the neutral state for ten simulated minutes, the crossing's light switching
// every 20 s: every one keeps walking (moves in every minute, unless it is a bandit waiting at
// its banditing point or talking), none enters the lawn.
TEST_F(Walking_Test, RandomWalksNeverStop) {
    struct Npc {
        Sim_Walker* body;
        std::unique_ptr<NpcController> controller;
    };
    std::vector<Npc> npcs;
    const DPoint2 starts[] = {{150, 88}, {108, 60}, {150, 112}, {120, 88}, {108, 30}};
    for (int i = 0; i < 20; ++i) {
        const DPoint2 s = starts[i % 5] + DPoint2(0.3f * float(i / 5), 0);
        auto* sim = new Sim_Walker(s.x, s.y, 0.3f * float(i));
        auto c = std::make_unique<NpcController>(std::make_unique<Test_Body>(), i % 4,
                                                 std::unique_ptr<Walker_Body>(sim));
        ASSERT_TRUE(c->EnterWorld(s.x, s.y, 0, &city.World()));
        npcs.push_back({sim, std::move(c)});
    }
    const int per_minute = int(60 / DT);
    for (int minute = 0; minute < 10; ++minute) {
        std::vector<DPoint2> before;
        std::vector<float> moved(npcs.size(), 0);
        std::vector<bool> waited(npcs.size(), false);
        for (const Npc& n : npcs)
            before.push_back(n.body->position);
        for (int f = 0; f < per_minute; ++f) {
            const int second = (minute * per_minute + f) / 10;
            Crossing_Lamp().code = (second / 20) % 2 ? LAMP_RED : LAMP_GREEN;
            for (size_t i = 0; i < npcs.size(); ++i) {
                const DPoint2 p = npcs[i].body->position;
                npcs[i].controller->Step(DT);
                npcs[i].controller->Steer(DT);
                npcs[i].body->Move(DT);
                moved[i] += Distance(p, npcs[i].body->position);
                ASSERT_FALSE(Inside_Lawn(npcs[i].body->position)) << i;
                const int activity = npcs[i].controller->Behaviour()->activity;
                waited[i] = waited[i] || activity == 15 || activity == 17;
            }
        }
        // A bandit waiting at its banditing point or talking to a buddy stands on purpose.
        for (size_t i = 0; i < npcs.size(); ++i)
            EXPECT_TRUE(moved[i] > 10.0f || waited[i])
                << "NPC " << i << " in minute " << minute << " moved " << moved[i];
    }
}

// Seeds the generator so that its next draw passes the test.
template <class Test> void Seed_For(Test passes) {
    for (uint32_t seed = 1;; ++seed) {
        Random_Seed(seed);
        if (passes(Random_Int())) {
            Random_Seed(seed);
            return;
        }
    }
}

// One NPC of the neutral state walking the fixture city, its stand-in body following the walker.
struct Rounder {
    Rounder(ai_test::City& city, int type, DPoint2 at, int n)
        : body(new Test_Body), sim(new Sim_Walker(at.x, at.y, 3.14159f)),
          c(std::unique_ptr<Behaviour_Body>(body), type, std::unique_ptr<Walker_Body>(sim)) {
        body->self = Test_Body::Handle(n);
        body->position = Vector3D(at.x, at.y, 0);
        c.EnterWorld(at.x, at.y, 0, &city.World());
        c.Step(DT); // the first update: a random walk
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            c.Step(DT);
            c.Steer(DT);
            sim->Move(DT);
            body->position = Vector3D(sim->position.x, sim->position.y, 0);
        }
    }
    BehaviourState& B() { return *c.Behaviour(); }
    NeutralState& N() { return *Neutral_State_Of(c.Behaviour()); }
    bool Asked(uint32_t action) const {
        return std::find(body->actions.begin(), body->actions.end(), int(action)) !=
               body->actions.end();
    }
    Test_Body* body;
    Sim_Walker* sim;
    NpcController c;
};

// A neutral NPC on W0 looks for a car when its short random leg is over: it passes over a
// nearer car that another NPC claimed, walks to the door of the free parked one by R0's kerb,
// claims it and asks for the seat there.
TEST_F(Walking_Test, ANeutralNpcWalksToAParkedCarsDoorAndTakesTheSeat) {
    Rounder npc(city, NPC_TYPE_CIVILIAN, {150, 88}, 99);
    Test_Body* body = npc.body;
    const auto car_at = [&](int n, float x, Model_Entity_class* claimant) {
        Behaviour_Target_Info car;
        car.car = true;
        car.car_mode = CAR_MODE_PARKED;
        car.position = Vector3D(x, 95, 0);
        car.claimant = claimant;
        Model_Entity_class* e = body->Add(n, car);
        body->doors[e] = Vector3D(x - 1.1f, 92, 0);
        return e;
    };
    car_at(1, 148, Test_Body::Handle(50)); // taken by someone else
    Model_Entity_class* free_car = car_at(2, 125, nullptr);
    const auto seat_asked = [&] {
        for (const HumanActionRequest& r : body->full_actions)
            if (r.type == HUMAN_REQUEST_ENTER_CAR)
                return r.entity;
        return static_cast<Model_Entity_class*>(nullptr);
    };
    for (int i = 0; i < 1200 && !seat_asked(); ++i)
        npc.Frames(1);
    EXPECT_EQ(seat_asked(), free_car);
    EXPECT_EQ(npc.B().activity, 11);
    EXPECT_EQ(npc.B().object, free_car);
    EXPECT_EQ(body->entities[free_car].claimant, body->self);
    EXPECT_LT(Distance(npc.sim->position, {123.9f, 92}), 1.0f)
        << npc.sim->position.x << "," << npc.sim->position.y;
}

// A car in the given mode by R0's kerb, its door at (124, 92), and the NPC's frames until it
// walks to it (activity 10) or 40 frames passed.
Model_Entity_class* Walk_To_Car_By_R0(Rounder& npc, int mode) {
    Behaviour_Target_Info info;
    info.car = true;
    info.car_mode = mode;
    info.position = Vector3D(125, 95, 0);
    Model_Entity_class* car = npc.body->Add(1, info);
    npc.body->doors[car] = Vector3D(124, 92, 0);
    for (int i = 0; i < 40 && npc.B().activity != 10; ++i)
        npc.Frames(1);
    return car;
}

// The walk to a car ends when the car drives off (its mode changes): the claim is given up and
// the random walk goes on; a car that only moved is walked to again.
TEST_F(Walking_Test, TheWalkToACarEndsWhenTheCarGoes) {
    Rounder npc(city, NPC_TYPE_CIVILIAN, {150, 88}, 99);
    Test_Body* body = npc.body;
    Model_Entity_class* car = Walk_To_Car_By_R0(npc, CAR_MODE_STANDING);
    BehaviourState& b = npc.B();
    ASSERT_EQ(b.activity, 10);
    body->entities[car].position.x += 3; // moved: a new walk to it
    body->doors[car].x += 3;
    npc.c.Step(DT);
    EXPECT_EQ(b.activity, 10);
    EXPECT_EQ(b.object_point.x, 128);
    ASSERT_NE(npc.c.Walking().executor.Program(), nullptr);
    EXPECT_EQ(npc.c.Walking().executor.Program()->waypoints.back().point.x, 127);
    body->entities[car].car_mode = 1; // wandering off
    npc.c.Step(DT);
    EXPECT_EQ(b.activity, 6);
    EXPECT_EQ(body->entities[car].claimant, nullptr);
}

// Someone else takes the car walked to, or the car at whose door the NPC stands: the seat
// request and the car entry are given up, the claim too, and the random walk goes on.
TEST_F(Walking_Test, ACarTakenByAnotherEndsTheWalkToItAndTheWaitAtItsDoor) {
    for (const bool at_door : {false, true}) {
        SCOPED_TRACE(at_door ? "at the door" : "walking to it");
        Rounder npc(city, NPC_TYPE_CIVILIAN, {150, 88}, 99);
        Test_Body* body = npc.body;
        Model_Entity_class* car = Walk_To_Car_By_R0(npc, CAR_MODE_PARKED);
        BehaviourState& b = npc.B();
        ASSERT_EQ(b.activity, 10);
        if (at_door)
            b.activity = 11;
        b.OnCarOccupied();
        EXPECT_EQ(b.activity, 6);
        EXPECT_EQ(b.object, nullptr);
        EXPECT_EQ(body->entities[car].claimant, nullptr);
        EXPECT_NE(
            std::find(body->actions.begin(), body->actions.end(), -int(HUMAN_REQUEST_ENTER_CAR)),
            body->actions.end());
    }
}

// A program counts as blocked when it leads over the roadway outside its start or beyond the
// radius.
TEST_F(Walking_Test, ARouteIsBlockedOverTheRoadwayOrBeyondTheRadius) {
    const struct {
        const char* name;
        DPoint2 from, to;
        float radius;
        bool blocked;
    } rows[] = {
        {"along one walkway", {170, 88}, {130, 88}, 50, false},
        {"along one walkway, beyond the radius", {170, 88}, {130, 88}, 20, true},
        {"over the crossing", {150, 88}, {150, 112}, 50, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Placed_Walker placed(city, row.from);
        Walking_Layer& walk = placed.walk;
        MovementProgram program;
        ASSERT_TRUE(walk.executor.Build(program, WALK_TO_POINT, row.to, WALK_CURRENT_LEVEL, nullptr,
                                        false, 0.5f));
        EXPECT_EQ(program.IsRouteBlocked(row.from, row.radius, 0, city.World()), row.blocked);
    }
}

// The other attackers' lines of fire on the walker's world and level are obstacles while they
// are in: a free-space walk goes round one lying across its way, and walks straight again once
// they are out; the walker's own spot and those of another level or world are no obstacles.
TEST_F(Walking_Test, TheAttackersLinesOfFireAreObstaclesWhileTheyAreIn) {
    const DPoint2 from(40, 60), to(80, 60);
    const auto crosses_fire = [](const MovementProgram& p, const DPoint2& start) {
        DPoint2 a = start;
        for (const Waypoint& w : p.waypoints) {
            if (SegmentsCross(a, w.point, DPoint2(60, 40), DPoint2(60, 80)))
                return true;
            a = w.point;
        }
        return false;
    };
    const int own_token = 0, other_token = 0;
    const auto* own = reinterpret_cast<const BehaviourState*>(&own_token);
    const auto* other = reinterpret_cast<const BehaviourState*>(&other_token);
    const struct {
        const char* name;
        const BehaviourState* owner;
        const void* world;
        int32_t level;
        bool in_the_way;
    } rows[] = {
        {"another attacker's", other, &city.World(), 0, true},
        {"the walker's own", own, &city.World(), 0, false},
        {"on another level", other, &city.World(), 1, false},
        {"in another world", other, &own_token, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Clear_Reserved_Spots();
        auto spot = std::make_unique<Reserved_Spot>();
        spot->owner = row.owner;
        spot->world = row.world;
        spot->level = row.level;
        spot->attacker_x = 60, spot->attacker_y = 40, spot->target_x = 60, spot->target_y = 80;
        Reserved_Spots().push_back(std::move(spot));
        Sim_Walker body(from.x, from.y, 0);
        Recording_Listener listener;
        Walking_Layer walk(body, listener, 0.45f);
        walk.place = {&city.World(), 0, true};
        const size_t lawns = city.World().container->levels[0].lawns.size();
        std::vector<Gazoon*> list;
        walk.executor.AddSpotObstacles(list, own);
        EXPECT_EQ(list.size(), row.in_the_way ? 1u : 0u);
        MovementProgram around;
        ASSERT_TRUE(walk.executor.Build(around, WALK_FREE_SPACE, to, WALK_CURRENT_LEVEL, nullptr,
                                        false, 0.5f));
        EXPECT_EQ(crosses_fire(around, from), !row.in_the_way);
        walk.executor.RemoveSpotObstacles(list);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(city.World().container->levels[0].lawns.size(), lawns);
        MovementProgram straight;
        ASSERT_TRUE(walk.executor.Build(straight, WALK_FREE_SPACE, to, WALK_CURRENT_LEVEL, nullptr,
                                        false, 0.5f));
        EXPECT_TRUE(crosses_fire(straight, from));
    }
    Clear_Reserved_Spots();
}

TEST_F(Walking_Test, TwoWalkersFacingEachOtherPassWithoutOverlap) {
    Sim_Walker a(140, 88, 0), b(160, 88, 3.14159f);
    a.others = {&b};
    b.others = {&a};
    Recording_Listener la, lb;
    Walking_Layer wa(a, la, 0.45f), wb(b, lb, 0.45f);
    wa.place = wb.place = {&city.World(), 0, true};
    ASSERT_TRUE(wa.Walk(WALK_TO_POINT, {160, 88}, WALK_CURRENT_LEVEL, true, 0.6f, PACE_WALK));
    ASSERT_TRUE(wb.Walk(WALK_TO_POINT, {140, 88}, WALK_CURRENT_LEVEL, true, 0.6f, PACE_WALK));
    float closest = 1e9f;
    for (int i = 0; i < 400 && (la.arrivals == 0 || lb.arrivals == 0); ++i) {
        wa.executor.Steer(DT);
        wb.executor.Steer(DT);
        a.Move(DT);
        b.Move(DT);
        closest = std::min(closest, Distance(a.position, b.position));
    }
    EXPECT_GE(closest, 0.9f);
    EXPECT_EQ(la.arrivals, 1);
    EXPECT_EQ(lb.arrivals, 1);
    EXPECT_LT(Distance(a.position, {160, 88}), 1.0f);
    EXPECT_LT(Distance(b.position, {140, 88}), 1.0f);
}

// The fixture city and a house of location 9 whose walkway starts at its door, the partner of
// the door at the end of the city's W4, loaded and linked as the AI universe.
struct Door_Worlds {
    test::Temp_Data_Root root;
    ai_test::Recording_Console console;
    AIUniverse universe{3};
    Door_Worlds() {
        Game_Console = &console;
        writers::Ai_World_Desc house;
        house.x1 = 50, house.y1 = 50;
        house.world_type = 2;
        house.ambient_sound = "-";
        writers::Ai_Portal_Desc door;
        door.entries = {{9, 0, 0, 2}};
        house.portals = {{door}};
        writers::Ai_WalkWay_Desc way;
        way.start = {10, 10, 0}, way.end = {10, 40, 0};
        way.back = {'o', 0};
        house.walkways = {way};
        root.Write_File("data/ai/city_programs.txt",
                        writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        root.Write_File("data/ai/house.aiw", writers::Ai_World_Text(house));
        writers::Ai_Universe_Desc u;
        u.properties_file = "Data\\AI\\props.txt";
        u.names_file = "Data\\AI\\names.txt";
        u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}}},
                        {"house", "Data\\AI\\house.aiw", {{9, 0, ""}}}};
        root.Write_File("data/ai/universe.txt", writers::Ai_Universe_Text(u));
        AI_Universe = &universe;
        universe.LoadUniverse("Data\\AI\\universe.txt");
        universe.LinkWorlds();
    }
    ~Door_Worlds() {
        universe.worlds.clear();
        universe.geometry_worlds.clear();
        AI_Universe = nullptr;
        Game_Console = nullptr;
    }
};

// A walker bound for a point in the house walks W4 to the door and waits there; once it has
// gone through into the house's space its walk goes on past the door to the point. A walk
// into a space without an AI world stops.
TEST(WalkingThroughDoors, AWalkerCrossesThePortalIntoTheHouse) {
    Door_Worlds worlds;
    ASSERT_EQ(worlds.universe.worlds.size(), 2u);
    AIWorldSmall* city = worlds.universe.worlds[0];
    AIWorldSmall* house = worlds.universe.worlds[1];
    Sim_Walker sim(185, 112, 0);
    Recording_Listener listener;
    Walking_Layer walk(sim, listener, 0.45f);
    walk.place = {city, 0, true};
    auto program = std::make_unique<MovementProgram>();
    ASSERT_TRUE(walk.executor.Build(*program, WALK_TO_POINT, {10, 30}, 0, house, true, 0.6f));
    walk.executor.Start(std::move(program), PACE_WALK);
    int i = 0;
    for (; i < 300 && Distance(sim.position, {195, 112}) > 0.8f; ++i) {
        walk.executor.Steer(DT);
        sim.Move(DT);
    }
    ASSERT_LT(i, 300) << sim.position.x << "," << sim.position.y;
    for (int k = 0; k < 20; ++k) { // at the door: the walk waits for the space change
        walk.executor.Steer(DT);
        sim.Move(DT);
    }
    EXPECT_EQ(listener.arrivals, 0);
    EXPECT_TRUE(walk.executor.Program()->waypoints[size_t(walk.executor.Index())].flags &
                WP_PORTAL);
    sim.position = DPoint2(10, 10.5f); // through the door
    walk.executor.OnSpaceChanged(house);
    EXPECT_EQ(walk.place.world, house);
    EXPECT_EQ(listener.space_changes, 1) << "a reserved spot is let go";
    for (int k = 0; k < 400 && listener.arrivals == 0; ++k) {
        walk.executor.Steer(DT);
        sim.Move(DT);
    }
    EXPECT_EQ(listener.arrivals, 1);
    EXPECT_LT(Distance(sim.position, {10, 30}), 1.0f) << sim.position.x << "," << sim.position.y;

    ASSERT_TRUE(walk.Walk(WALK_TO_POINT, {10, 15}, WALK_CURRENT_LEVEL, true, 0.6f, PACE_WALK));
    walk.executor.OnSpaceChanged(nullptr);
    EXPECT_FALSE(sim.state & HUMAN_PROGRAM);
}

// A bandit on the rounds' timer walks 15 to 50 away and waits there, turned to open space;
// only bandits go, and only when the draw allows.
TEST_F(Walking_Test, ABanditWalksToABanditingPointAndWaits) {
    for (int type : {NPC_TYPE_CIVILIAN, NPC_TYPE_COP}) {
        Rounder other(city, type, {150, 88}, 1);
        Seed_For([](int draw) { return draw == 0; });
        other.N().OnTimer(0);
        EXPECT_EQ(other.B().activity, 6) << type;
    }
    Rounder bandit(city, NPC_TYPE_BANDIT, {150, 88}, 1);
    ASSERT_EQ(bandit.B().activity, 6);
    Seed_For([](int draw) { return draw > 0.3f * 32768; });
    bandit.N().OnTimer(0);
    EXPECT_EQ(bandit.B().activity, 6) << "70 % stay";
    Seed_For([](int draw) { return draw < 0.3f * 32768; });
    bandit.N().OnTimer(0);
    ASSERT_EQ(bandit.B().activity, 14);
    const DPoint2 start = bandit.sim->position;
    for (int i = 0; i < 600 && bandit.B().activity == 14; ++i)
        bandit.Frames(1);
    EXPECT_EQ(bandit.B().activity, 15);
    const float away = Distance(bandit.sim->position, start);
    EXPECT_GT(away, 14.0f);
    EXPECT_LT(away, 51.0f);
    EXPECT_FALSE(bandit.sim->state & HUMAN_MOVING);
    EXPECT_GE(bandit.B().activity_duration, 60.0f);
    EXPECT_LE(bandit.B().activity_duration, 240.0f);
}

// A bandit that sees a banditing one walks to it and both talk for the same time; when the
// other stops banditing the walk ends.
TEST_F(Walking_Test, ABanditWalksToABuddyAndTheyTalk) {
    Rounder waiting(city, NPC_TYPE_BANDIT, {130, 88}, 1);
    Rounder walker(city, NPC_TYPE_BANDIT, {160, 88}, 2);
    waiting.B().activity = 15;
    waiting.B().activity_duration = 1000;
    Behaviour_Target_Info info = Npc_At(130, NPC_TYPE_BANDIT);
    info.position.y = 88;
    info.behaviour = &waiting.B();
    walker.body->Add(1, info);
    Behaviour_Target_Info back = Npc_At(160, NPC_TYPE_BANDIT);
    back.behaviour = &walker.B();
    waiting.body->Add(2, back);
    walker.B().seen = {Test_Body::Handle(1)};
    walker.B().visible_count = 1;
    Seed_For([](int draw) { return draw < 0.5f * 32768; });
    walker.N().FindBuddies();
    ASSERT_EQ(walker.B().activity, 16);
    EXPECT_EQ(walker.N().GetBuddy(), Test_Body::Handle(1));
    for (int i = 0; i < 400 && walker.B().activity == 16; ++i) {
        walker.Frames(1);
        walker.B().seen = {Test_Body::Handle(1)};
    }
    EXPECT_EQ(walker.B().activity, 17);
    EXPECT_EQ(waiting.B().activity, 17);
    EXPECT_EQ(waiting.N().GetBuddy(), Test_Body::Handle(2));
    EXPECT_EQ(waiting.B().activity_duration, walker.B().activity_duration);
    EXPECT_TRUE(walker.Asked(11));
    EXPECT_TRUE(waiting.Asked(11));
    // Beside the buddy: at the spot 2 from it, or short of it by at most the distance at which
    // a plain last waypoint counts as passed (1.5).
    const float apart = Distance(walker.sim->position, {130, 88});
    EXPECT_LT(apart, 3.6f);
    EXPECT_GT(apart, 1.5f);

    // A walk to a buddy that stopped banditing ends at the next frame.
    Rounder third(city, NPC_TYPE_BANDIT, {170, 88}, 3);
    waiting.B().activity = 15;
    third.body->Add(1, info);
    third.B().seen = {Test_Body::Handle(1)};
    third.B().visible_count = 1;
    Seed_For([](int draw) { return draw < 0.5f * 32768; });
    third.N().FindBuddies();
    ASSERT_EQ(third.B().activity, 16);
    waiting.B().activity = 6;
    third.Frames(1);
    EXPECT_EQ(third.B().activity, 6);
}

// A cop passing a junction waypoint (one draw in 32768) takes position beside the nearest road
// and turns to face it.
TEST_F(Walking_Test, ACopTakesPositionBesideTheRoad) {
    Rounder cop(city, NPC_TYPE_COP, {150, 88}, 1);
    Seed_For([](int draw) { return draw != 0; });
    EXPECT_FALSE(cop.N().OnCopPointWaypoint());
    Seed_For([](int draw) { return draw == 0; });
    ASSERT_TRUE(cop.N().OnCopPointWaypoint());
    EXPECT_EQ(cop.B().activity, 12);
    for (int i = 0; i < 200 && cop.B().activity == 12; ++i)
        cop.Frames(1);
    EXPECT_EQ(cop.B().activity, 13);
    EXPECT_TRUE(cop.Asked(30));
    EXPECT_GE(cop.B().activity_duration, 30.0f);
    EXPECT_LE(cop.B().activity_duration, 90.0f);
    // The watch ends with the walk on.
    cop.B().activity_time = 100;
    cop.Frames(1);
    EXPECT_EQ(cop.B().activity, 6);
}

// An object standing at `at` in the walker's space facing `forward`, walked on the walkway
// level under it.
Around_Object Standing(DPoint2 at, DPoint2 forward) {
    Around_Object o;
    o.same_space = true;
    o.position = Vector3D(at.x, at.y, 0);
    o.forward = forward;
    return o;
}

// A human seated in a car standing at `at` facing `forward`, 4 long, on level 0.
Around_Object Seated(DPoint2 at, DPoint2 forward) {
    Around_Object o = Standing(at, forward);
    o.seated_in_car = true;
    o.half_length = 2;
    o.level = 0;
    return o;
}

// The walk around an object: the first spot in the order 0, +45, -45, +90, -90, +135, -135,
// 180 degrees whose route is found wins (the lawn swallows the front ones); with the check a
// route over the roadway is refused; a human in a car is walked up to ahead of the car and
// nowhere else; nothing in another space is walked around.
TEST_F(Walking_Test, TheWalkAroundAnObjectTakesTheFirstSpotThatServes) {
    const struct {
        const char* name;
        DPoint2 from;
        Around_Object object;
        int mode;
        bool check;
        bool built;
        DPoint2 spot;
    } rows[] = {
        {"the front is free",
         {150, 70},
         Standing({150, 80}, {1, 0}),
         WALK_FREE_SPACE,
         true,
         true,
         {152.5f, 80}},
        {"facing the lawn from the north: the front and 45 degrees are in it, +90 is free",
         {115, 150},
         Standing({132.5f, 141}, {0, -1}),
         WALK_FREE_SPACE,
         true,
         true,
         {135, 141}},
        {"facing the lawn from the west",
         {115, 150},
         Standing({124, 132.5f}, {1, 0}),
         WALK_FREE_SPACE,
         true,
         true,
         {124, 135}},
        {"beyond the road, checked: every route crosses it",
         {150, 85},
         Standing({150, 116}, {0, 1}),
         WALK_FREE_SPACE,
         true,
         false,
         {}},
        {"beyond the road, unchecked",
         {150, 85},
         Standing({150, 116}, {0, 1}),
         WALK_FREE_SPACE,
         false,
         true,
         {150, 118.5f}},
        {"a buddy on the walkway (walkways, unchecked)",
         {160, 88},
         Standing({130, 88}, {1, 0}),
         WALK_TO_POINT,
         false,
         true,
         {132.5f, 88}},
        {"in a car: ahead of it",
         {150, 70},
         Seated({140, 80}, {1, 0}),
         WALK_FREE_SPACE,
         true,
         true,
         {144.5f, 80}},
        {"in a car on the road, checked",
         {150, 85},
         Seated({140, 100}, {1, 0}),
         WALK_FREE_SPACE,
         true,
         false,
         {}},
        {"in a car on the road, unchecked",
         {150, 85},
         Seated({140, 100}, {1, 0}),
         WALK_FREE_SPACE,
         false,
         true,
         {144.5f, 100}},
        {"in a car whose front is in the lawn: no other spot",
         {115, 150},
         Seated({132.5f, 143}, {0, -1}),
         WALK_FREE_SPACE,
         false,
         false,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Placed_Walker placed(city, row.from);
        Walking_Layer& walk = placed.walk;
        MovementProgram program;
        ASSERT_EQ(program.BuildAroundObject(walk.executor, row.object, row.mode, 2.5f, row.check),
                  row.built);
        if (!row.built)
            continue;
        ASSERT_FALSE(program.waypoints.empty());
        const DPoint2 end = program.waypoints.back().point;
        EXPECT_LT(Distance(end, row.spot), 0.6f) << end.x << "," << end.y;
        EXPECT_EQ(program.mode, row.mode);
        EXPECT_FLOAT_EQ(program.tolerance, 0.5f);
        EXPECT_FALSE(program.waypoints.back().flags & WP_PRECISE);
        if (row.check)
            EXPECT_FALSE(program.IsRouteBlocked(row.from, 1e20f, 0, city.World()));
    }
    // In another space nothing is walked around, however free its spots.
    Placed_Walker placed(city, {150, 70});
    Walking_Layer& walk = placed.walk;
    Around_Object elsewhere = Standing({150, 80}, {1, 0});
    elsewhere.same_space = false;
    MovementProgram program;
    EXPECT_FALSE(program.BuildAroundObject(walk.executor, elsewhere, WALK_FREE_SPACE, 2.5f, false));
    elsewhere.seated_in_car = true;
    EXPECT_FALSE(program.BuildAroundObject(walk.executor, elsewhere, WALK_FREE_SPACE, 2.5f, false));
}

// An approach through the behaviour's service ends beside the object, not inside it: by a
// human facing the lawn, at the first free spot round it; by a human seated in a car, ahead of
// the car. The walk runs (pace 1) and stops on arrival, with the object reached.
TEST_F(Walking_Test, AnApproachEndsBesideTheObject) {
    const struct {
        const char* name;
        Around_Object object;
        DPoint2 spot;
    } rows[] = {
        {"a human facing the lawn", Standing({132.5f, 141}, {0, -1}), {135, 141}},
        {"a human seated in a car", Seated({140, 80}, {1, 0}), {144.5f, 80}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rounder npc(city, NPC_TYPE_CIVILIAN, {150, 112}, 1);
        npc.body->real_walks = true;
        Behaviour_Target_Info info = Npc_At(row.object.position.x, NPC_TYPE_CIVILIAN);
        info.position = row.object.position;
        info.in_car = row.object.seated_in_car;
        info.radius = 2.2f; // the car's bounding radius
        Model_Entity_class* object = npc.body->Add(5, info);
        npc.body->around[object] = row.object;
        BehaviourState& b = npc.B();
        b.object = object;
        b.ApproachObject();
        ASSERT_TRUE(b.flags & BF_APPROACHING);
        EXPECT_EQ(npc.c.Walking().executor.Pace(), PACE_RUN);
        bool entered_lawn = false;
        for (int i = 0; i < 600 && (b.flags & BF_APPROACHING); ++i) {
            npc.Frames(1);
            entered_lawn = entered_lawn || Inside_Lawn(npc.sim->position);
        }
        EXPECT_FALSE(b.flags & BF_APPROACHING) << "reached";
        EXPECT_FALSE(npc.sim->state & HUMAN_MOVING);
        EXPECT_FALSE(entered_lawn);
        const DPoint2 at = npc.sim->position;
        EXPECT_LT(Distance(at, row.spot), 1.5f) << at.x << "," << at.y;
        const DPoint2 object_at(row.object.position.x, row.object.position.y);
        EXPECT_GT(Distance(at, object_at), row.object.seated_in_car ? 4.0f : 2.0f);
    }
}

TEST_F(Walking_Test, TheWalkingRecordsRoundTrip) {
    AIUniverse universe(3);
    AI_Universe = &universe;
    universe.worlds.push_back(&city.World());
    auto* sim = new Sim_Walker(150, 88, 0);
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN,
                    std::unique_ptr<Walker_Body>(sim));
    ASSERT_TRUE(c.EnterWorld(150, 88, 0, &city.World()));
    for (int i = 0; i < 100; ++i) {
        c.Step(DT);
        c.Steer(DT);
        sim->Move(DT);
    }
    ASSERT_NE(c.Walking().executor.Program(), nullptr);
    const auto saved = [](NpcController& n) {
        std::vector<uint8_t> out;
        FileClass file("record", out);
        n.Save(file);
        return out;
    };
    const std::vector<uint8_t> bytes = saved(c);
    auto* sim2 = new Sim_Walker(150, 88, 0);
    NpcController l(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN,
                    std::unique_ptr<Walker_Body>(sim2));
    FileClass in("record", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    l.Load(in);
    EXPECT_EQ(saved(l), bytes);
    const MovementProgram* a = c.Walking().executor.Program();
    const MovementProgram* r = l.Walking().executor.Program();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->waypoints.size(), a->waypoints.size());
    for (size_t i = 0; i < a->waypoints.size(); ++i) {
        EXPECT_EQ(r->waypoints[i].node, a->waypoints[i].node) << i;
        EXPECT_EQ(r->waypoints[i].element, a->waypoints[i].element) << i;
        EXPECT_EQ(r->waypoints[i].world, a->waypoints[i].world) << i;
    }
    // A waypoint count past the bytes left fails the load with a text.
    std::vector<uint8_t> bad = bytes;
    const size_t count_at = 4 + 16 + 8 + 1 + 8 + 1;
    const int32_t huge = 0x7fffffff;
    std::memcpy(&bad[count_at], &huge, 4);
    FileClass bad_in("record", FILE_READ | FILE_USER_BUFFER, bad.data(), int(bad.size()));
    NpcController m(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN);
    try {
        m.Load(bad_in);
        ADD_FAILURE() << "loaded";
    } catch (const Engine_Error& e) {
        EXPECT_NE(std::string(e.Text()).find("bad waypoint count"), std::string::npos) << e.Text();
    }
    universe.worlds.clear();
    AI_Universe = nullptr;
}

} // namespace
