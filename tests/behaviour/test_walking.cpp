// The walking layer over the fixture city (tests/ai/ai_city_fixture.h): walkway routes end where
// they were planned, free-space legs go round the lawn, a crossing waits for its light, random
// walks never stop, and the executor's and the neutral state's records round trip.
#include "ai/ai_city_fixture.h"
#include "ai/ai_fixture.h"
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "behaviour/neutral_state.h"
#include "behaviour/npc_controller.h"
#include "behaviour_fixture.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float DT = 0.1f, WALK_SPEED = 1.5f;

// A body that walks straight ahead at a fixed speed while a walk or run action holds.
struct Sim_Walker final : Walker_Body {
    Sim_Walker(float x, float y, float heading)
        : position(x, y), facing(std::cos(heading), std::sin(heading)) {
        state = HUMAN_FIRST_FRAME;
    }
    DPoint2 Ground_Position() override { return position; }
    DPoint2 Forward() override { return facing; }
    float Current_Speed() override { return (state & HUMAN_MOVING) ? WALK_SPEED : 0; }
    uint32_t& State_Word() override { return state; }
    void Body_Action(uint32_t type) override {
        if (type == 1)
            state &= ~HUMAN_MOVING;
        else if (type == 2 || type == 3 || type == 29)
            state |= HUMAN_MOVING;
    }
    void Turn(float a) override {
        const float c = std::cos(a), s = std::sin(a);
        facing = DPoint2(facing.x * c - facing.y * s, facing.x * s + facing.y * c);
    }
    // One frame after the brain's step and the steering.
    void Move(float dt) {
        if (state & HUMAN_MOVING)
            position = position + facing * (WALK_SPEED * dt);
        state &= ~HUMAN_FIRST_FRAME;
    }
    DPoint2 position, facing;
    uint32_t state = 0;
};

struct Recording_Listener final : Walker_Listener {
    void On_Destination_Reached() override { ++arrivals; }
    void On_Road_Crossing_Start(WalkWayCrossing*, int, uint32_t, const DPoint2&) override {
        ++crossings;
    }
    int arrivals = 0, crossings = 0;
};

bool Inside_Lawn(const DPoint2& p) {
    return p.x > 125 && p.x < 140 && p.y > 125 && p.y < 140;
}

float Distance(const DPoint2& a, const DPoint2& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sim_Walker body(row.from.x, row.from.y, 0);
        Recording_Listener listener;
        Walking_Layer walk(body, listener, 0.45f);
        walk.place = {&city.World(), 0, true};
        ASSERT_TRUE(walk.Walk(row.mode, row.to, WALK_CURRENT_LEVEL, true, 0.6f, PACE_WALK));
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
// every 20 s: every one keeps walking (moves in every minute), none enters the lawn.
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
            }
        }
        for (size_t i = 0; i < npcs.size(); ++i)
            EXPECT_GT(moved[i], 10.0f) << "NPC " << i << " in minute " << minute;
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
