// The attacking state of a robot body and of a target in another AI world, on stand-in bodies:
// the robot's stance and bursts of fire, its burst line test, its fixed attack distance and
// its lack of timed re-planning; the run through the portals to a target in another world; no
// attack spot behind a portal; the markers of the spots that the attack position search
// rejected.
#include "behaviour_fixture.h"

#include "behaviour/offensive.h"
#include "core/settings.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t STANCE = 37, BURST = 39, LOOK_ALONG = 21;
constexpr int32_t AIMING = 0x20000, OTHER_WORLD = 0x800000, BURST_RUNNING = 0x1000000;

struct Npc : Stand_In_Npc {
    explicit Npc(bool robot, int type = NPC_TYPE_NEUTRAL) : Stand_In_Npc(type) {
        body.values.values[HV_STATE_ATTACK] = 100;
        body.values.values[HV_ACCURACY] = 100;
        body.robot = robot;
    }
    Offensive& State() { return *static_cast<Offensive*>(b.Part(PART_OFFENSIVE)); }
    void Attack(Model_Entity_class* target) { ASSERT_TRUE(Switch_Now(STATE_ATTACKING, target)); }
    // The burst bytes requested so far, in order.
    std::vector<int> Bursts() const {
        std::vector<int> out;
        for (const HumanActionRequest& r : body.full_actions)
            if (r.type == BURST)
                out.push_back(r.byte);
        return out;
    }
    bool Asked(uint32_t type) const {
        for (const HumanActionRequest& r : body.full_actions)
            if (r.type == type)
                return true;
        return false;
    }
};

class Robot_Attack : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_obstacles = Settings().UseLineOfFireObstacles;
        Random_Seed(7);
        Clear_Reserved_Spots();
    }
    void TearDown() override {
        Settings().UseLineOfFireObstacles = saved_obstacles;
        Clear_Reserved_Spots();
    }
    uint8_t saved_obstacles = 0;
};

TEST_F(Robot_Attack, TakesItsStanceAndFiresInBursts) {
    for (const bool robot : {true, false}) {
        Npc n(robot);
        Model_Entity_class* t = n.body.Add(1, Player_At(20));
        n.b.seen = {t};
        n.b.visible_count = 1;
        n.Attack(t);
        EXPECT_EQ(n.Asked(STANCE), robot) << robot;
        // Quarter-second frames: aiming from the first frame (the burst timer starts there),
        // a burst once the timer is above 5 s, over when it is above 2.2 s, the next above 5 s.
        std::vector<std::pair<int, int>> switches; // frame, byte
        for (int f = 1; f <= 60; ++f) {
            const size_t before = n.Bursts().size();
            n.b.Execute(0.25f);
            if (n.Bursts().size() != before)
                switches.push_back({f, n.Bursts().back()});
        }
        if (!robot) {
            EXPECT_TRUE(switches.empty());
            EXPECT_FALSE(n.b.activity_flags & BURST_RUNNING);
            continue;
        }
        ASSERT_EQ(switches.size(), 3u);
        EXPECT_EQ(switches[0], std::make_pair(22, 1)); // 5.25 s after the aim
        EXPECT_EQ(switches[1], std::make_pair(31, 0)); // 2.25 s later
        EXPECT_EQ(switches[2], std::make_pair(52, 1)); // 5.25 s later
        EXPECT_TRUE(n.b.activity_flags & BURST_RUNNING);
        EXPECT_TRUE(n.b.activity_flags & AIMING);
    }
}

TEST_F(Robot_Attack, TheBurstLineDecidesTheLineOfFireWhileABurstRuns) {
    Settings().UseLineOfFireObstacles = 1;
    const struct {
        const char* name;
        bool blocked;
        bool spot;
    } cases[] = {{"free burst line: the spot is kept", false, true},
                 {"something 7 units ahead: no spot", true, false}};
    for (const auto& c : cases) {
        Clear_Reserved_Spots();
        Npc n(true);
        Model_Entity_class* t = n.body.Add(1, Player_At(20));
        n.b.seen = {t};
        n.b.visible_count = 1;
        n.Attack(t);
        n.b.ReactToSeen(0.1f); // no weapon in hand: the cone test says clear
        for (int f = 0; f < 22; ++f)
            n.b.Execute(0.25f);
        ASSERT_TRUE(n.b.activity_flags & BURST_RUNNING) << c.name;
        EXPECT_NE(n.State().Spot(), nullptr) << c.name;
        n.body.segment_blocked = c.blocked;
        EXPECT_EQ(n.b.IsLineOfFireClear(), !c.blocked) << c.name;
        n.b.Execute(0.1f);
        EXPECT_EQ(n.State().Spot() != nullptr, c.spot) << c.name;
    }
}

// A change of space (a door, a portal) lets the attacker's reserved spot go for the others.
TEST_F(Robot_Attack, ChangingSpaceReleasesTheReservedSpot) {
    Settings().UseLineOfFireObstacles = 1;
    Npc n(true);
    Model_Entity_class* t = n.body.Add(1, Player_At(20));
    n.b.seen = {t};
    n.b.visible_count = 1;
    n.Attack(t);
    n.b.ReactToSeen(0.1f);
    for (int f = 0; f < 40 && !n.State().Spot(); ++f)
        n.b.Execute(0.25f);
    ASSERT_NE(n.State().Spot(), nullptr);
    ASSERT_EQ(Reserved_Spots().size(), 1u);
    n.b.ReleaseReservedSpot();
    EXPECT_EQ(n.State().Spot(), nullptr);
    EXPECT_TRUE(Reserved_Spots().empty());
}

TEST_F(Robot_Attack, KeepsTheRobotDistanceAndPlansNoTimedMoves) {
    const struct {
        const char* name;
        bool robot;
        float distance;
        bool walks;
    } cases[] = {
        // The combination table gives 5..15 (the person's ring, its pistol reaching 50); a
        // robot keeps 20 x [0.5, 1.5] = 10..30 instead.
        {"person at 8: in its ring", false, 8, false},
        {"robot at 8: too close", true, 8, true},
        {"robot at 25: in its ring", true, 25, false},
        {"person at 25: too far", false, 25, true},
    };
    for (const auto& c : cases) {
        Npc n(c.robot);
        n.body.has_combinations = true;
        n.body.armed = !c.robot;
        n.body.walk_found = true;
        Model_Entity_class* t = n.body.Add(1, Npc_At(c.distance, NPC_TYPE_COP));
        n.b.seen = {t};
        n.b.visible_count = 1;
        n.Attack(t);
        n.b.Execute(0.1f);
        EXPECT_EQ(!n.body.walks.empty(), c.walks) << c.name;
        if (c.robot)
            for (const Vector3D& w : n.body.walks) // the robot's ring: 10..30 from the target
                EXPECT_GE((w - Vector3D(c.distance, 0, 0)).Length(), 10.0f - 1e-3f) << c.name;
        if (c.walks)
            continue;
        // Standing out its time and the plan timer move a person, never a robot.
        const size_t walks = n.body.walks.size();
        n.body.position = Vector3D(c.distance - 40, 0, 0); // far out of any ring now
        for (int f = 0; f < 70; ++f) {
            n.b.Execute(0.1f);
            n.b.OnTimer(3);
        }
        EXPECT_EQ(n.body.walks.size() > walks, !c.robot) << c.name;
    }
}

TEST_F(Robot_Attack, ATargetInAnotherWorldIsFollowedThroughThePortals) {
    const struct {
        const char* name;
        bool route;
        int activity;
    } cases[] = {{"a route: runs", true, 38}, {"no route: stands", false, 39}};
    for (const auto& c : cases) {
        Npc n(false, NPC_TYPE_BANDIT);
        n.body.has_combinations = true;
        n.body.walk_found = c.route;
        Model_Entity_class* t = n.body.Add(1, Player_At(40));
        n.body.other_world.insert(t);
        n.b.seen = {t};
        n.b.visible_count = 1;
        n.Attack(t);
        n.b.Execute(0.1f);
        ASSERT_EQ(n.body.world_walks.size(), 1u) << c.name;
        EXPECT_EQ(n.body.world_walks[0], t) << c.name;
        EXPECT_TRUE(n.body.walks.empty()) << c.name; // no ring search in its own world
        EXPECT_EQ(n.b.activity, c.activity) << c.name;
        EXPECT_TRUE(n.b.activity_flags & OTHER_WORLD) << c.name;
        // It looks ahead and does not aim at a target it cannot reach with a shot.
        EXPECT_TRUE(n.Asked(LOOK_ALONG)) << c.name;
        EXPECT_FALSE(n.b.activity_flags & AIMING) << c.name;
        // Back in its world: the flag goes and it aims again.
        n.body.other_world.clear();
        n.body.walk_found = true;
        n.State().Plan_Attack_Move(true);
        EXPECT_FALSE(n.b.activity_flags & OTHER_WORLD) << c.name;
    }
}

TEST_F(Robot_Attack, NoSpotSeesItsTargetThroughAPortal) {
    for (const bool portal : {false, true}) {
        Npc n(false, NPC_TYPE_BANDIT);
        n.body.has_combinations = true;
        n.body.armed = true;
        n.body.walk_found = true;
        n.body.portal_between = portal;
        Model_Entity_class* t = n.body.Add(1, Npc_At(10, NPC_TYPE_COP)); // in its ring
        n.b.seen = {t};
        n.b.visible_count = 1;
        n.Attack(t);
        n.b.Execute(0.1f);
        // Clear: it stands. Through a portal: every spot is rejected but the last try, taken.
        EXPECT_EQ(n.body.walks.size(), portal ? 1u : 0u) << portal;
        EXPECT_EQ(n.State().Markers().size(), portal ? 49u : 0u) << portal;
    }
}

TEST_F(Robot_Attack, TheSearchMarksTheSpotsItRejects) {
    const float REJECTED[4] = {236, 241, 183, 255}, NO_ROUTE[4] = {125, 105, 169, 255};
    Npc n(false, NPC_TYPE_BANDIT);
    n.body.has_combinations = true;
    n.body.armed = true;
    n.body.walk_found = false;                                      // no spot can be walked to
    Model_Entity_class* t = n.body.Add(1, Npc_At(2, NPC_TYPE_COP)); // too close: search
    n.b.seen = {t};
    n.b.visible_count = 1;
    n.Attack(t);
    n.b.Execute(0.1f);
    const auto& marks = n.State().Markers();
    ASSERT_EQ(marks.size(), 50u); // every try: each passing spot had no route
    size_t no_route = 0;
    for (const auto& m : marks) {
        const bool unroutable = std::equal(m.rgba, m.rgba + 4, NO_ROUTE);
        EXPECT_TRUE(unroutable || std::equal(m.rgba, m.rgba + 4, REJECTED));
        no_route += unroutable;
    }
    EXPECT_EQ(no_route, n.body.walks.size());
    EXPECT_GT(no_route, 0u);
    // With a friend near the line some spots are rejected before a route is asked for; the
    // next search starts a fresh list of its own 50 tries.
    n.body.Add(2, Npc_At(1, NPC_TYPE_BANDIT));
    n.body.walks.clear();
    n.State().Plan_Attack_Move(true);
    EXPECT_EQ(n.State().Markers().size(), 50u);
    size_t rejected = 0;
    for (const auto& m : n.State().Markers())
        rejected += std::equal(m.rgba, m.rgba + 4, REJECTED);
    EXPECT_EQ(rejected + n.body.walks.size(), 50u);
}

} // namespace
