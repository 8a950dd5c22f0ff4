// The base's services: turning, drawing weapons, the barter sequence, the body reactions and
// the object approach's distance rules.
#include "behaviour_fixture.h"

#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BehaviourServices, TurnToPointWrapsTheAngle) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    const struct {
        float facing, x, y, angle;
    } rows[] = {{0, 1, 1, 0.78539819f},
                {3.0f, 1, -0.1f, -0.0996687f - 3.0f + 2 * 3.14159265f},
                {-3.0f, -1, 0.1f, 3.0419240f + 3.0f - 2 * 3.14159265f}};
    for (const auto& r : rows) {
        body.full_actions.clear();
        body.facing_angle = r.facing;
        b.TurnToPoint(r.x, r.y);
        ASSERT_EQ(body.full_actions.size(), 1u);
        EXPECT_EQ(body.full_actions[0].type, ACTION_TURN_BY);
        const float a = body.full_actions[0].value;
        EXPECT_GT(a, -3.14159266f);
        EXPECT_LE(a, 3.14159266f);
        EXPECT_NEAR(std::remainder(a - r.angle, 2 * 3.14159265f), 0.0f, 1e-5f);
    }
}

TEST(BehaviourServices, TurnToOpenSpaceTakesTheFirstOfEqualDirections) {
    Test_Body body;
    body.free_fraction = 0.5f; // every direction blocked alike
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    Random_Seed(3);
    const float first =
        float(sys::Random15(3).Next()) * (1.0f / 32768.0f) * 2 * 3.14159265f - 3.14159265f;
    b.TurnToOpenSpace(10);
    ASSERT_EQ(body.full_actions.size(), 1u);
    EXPECT_FLOAT_EQ(body.full_actions[0].value, first);
}

TEST(BehaviourServices, DrawWeapon) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_BANDIT);
    EXPECT_FALSE(b.DrawWeapon(0x3)); // nothing carried: nothing changes
    EXPECT_TRUE(body.actions.empty());
    body.held_mask = 0x1;
    EXPECT_TRUE(b.DrawWeapon(0x1)); // already in the hands: not put away
    EXPECT_EQ(body.actions, (std::vector<int>{-17, -18}));
    body.actions.clear();
    body.carried = {"Snipe", "Minigun"};
    EXPECT_TRUE(b.DrawWeapon(0x2));
    EXPECT_EQ(body.actions, (std::vector<int>{-17, -18, 17, 14}));
    const std::string drawn = body.full_actions.back().name;
    EXPECT_TRUE(drawn == "Snipe" || drawn == "Minigun");
}

TEST(BehaviourServices, BarterSequence) {
    Test_Body body;
    Model_Entity_class* player = body.Add(1, Player_At(2));
    {
        // An ordinary NPC opens the barter at once.
        NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
        b.OnUsedByPlayer(player);
        EXPECT_EQ(body.barters, (std::vector<Model_Entity_class*>{player}));
        EXPECT_EQ(b.user, nullptr);
    }
    body.barters.clear();
    // A protected NPC turns to the player first.
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    b.flags |= BF_PROTECTED;
    b.activity = 28;
    b.OnUsedByPlayer(player);
    EXPECT_EQ(body.stops, 1);
    EXPECT_EQ(b.activity, 44);
    EXPECT_EQ(b.partner, player);
    EXPECT_FALSE(b.TickBarterStart()); // turning
    EXPECT_TRUE(b.activity_flags & AF_TURNING);
    EXPECT_EQ(body.actions.back(), int(ACTION_FACE_ENTITY));
    body.turn_complete = true;
    EXPECT_TRUE(b.TickBarterStart());
    EXPECT_EQ(body.barters, (std::vector<Model_Entity_class*>{player}));
    EXPECT_EQ(b.partner, nullptr);
    // A partner who walks 5 units away ends it without a barter.
    body.barters.clear();
    b.OnUsedByPlayer(player);
    body.Add(1, Player_At(5));
    EXPECT_TRUE(b.TickBarterStart());
    EXPECT_TRUE(body.barters.empty());
}

TEST(BehaviourServices, BodyReactions) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_COP);
    b.OnKnockedDown();
    EXPECT_TRUE(b.flags & BF_SUSPENDED);
    b.AddTimer(1, 0.1f);
    b.Update(1.0f);
    EXPECT_FLOAT_EQ(b.timers[0].elapsed, 0.0f); // suspended: nothing runs
    b.OnGotUp();
    EXPECT_FALSE(b.flags & BF_SUSPENDED);
    b.OnKnockedDown();
    b.OnEnteredCar(nullptr);
    EXPECT_FALSE(b.flags & BF_SUSPENDED);
    b.OnCarAirborne();
    EXPECT_TRUE(b.flags & BF_CAR_AIRBORNE);
    b.OnCarLanded();
    EXPECT_FALSE(b.flags & BF_CAR_AIRBORNE);
    b.OnDeath();
    EXPECT_TRUE(body.car_ai.log.empty()); // on foot
    body.in_car = true;
    b.OnDeath();
    EXPECT_EQ(body.car_ai.log, (std::vector<std::string>{"command 7"}));
}

TEST(BehaviourServices, ApproachDistances) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    const struct {
        float x;
        int result;
    } rows[] = {{2.9f, 3}, {3.0f, 0}, {50.0f, 0}, {50.1f, 0}};
    // Without a walking layer a route is never found: 3 units and more count as unreachable;
    // beyond 50 units the check does not even try.
    for (const auto& r : rows) {
        b.object = body.Add(1, Player_At(r.x));
        b.object_check_timer = 2;
        EXPECT_EQ(b.CheckApproach(true), r.result) << r.x;
        EXPECT_EQ(b.object_check_timer, 0.0f);
    }
}

} // namespace
