// The reactions on foot on a small test world: fleeing from a fight or from the player hurting
// someone (the distance grows until the NPC is safe), panic after repeated fear (the run time
// from the type's table, ducking, the return to neutral), and the berserk's first decisions
// with the type's chances under a fixed seed.
#include "reaction_scene.h"

#include "ai/ai_geometry.h"
#include "ai/ai_world.h"
#include "behaviour/offensive.h"

#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace reaction_test;

namespace {

constexpr int PLAYER = 1, VICTIM = 2;

TEST(Fleeing, RunsAwayFromTheDangerUntilSafe) {
    const struct {
        const char* name;
        int type;
        bool player_hurts_victim; // else the civilian sees a victim being attacked
        const char* reason;
    } rows[] = {
        {"the player hurts an NPC near a neutral", NPC_TYPE_NEUTRAL, true, "Saw attacking player"},
        {"a civilian sees a fight", NPC_TYPE_CIVILIAN, false, "Saw attack"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Random_Seed(5);
        Scene s(row.type, 160, 88);
        s.body->weapon_mask = 0;
        Model_Entity_class* player = s.body->Add(PLAYER, Player_At(178));
        s.body->entities[player].position.y = 88;
        Behaviour_Target_Info victim = Npc_At(170, NPC_TYPE_CIVILIAN);
        victim.position.y = 88;
        victim.referred = !row.player_hurts_victim;
        Model_Entity_class* hurt = s.body->Add(VICTIM, victim);
        s.Frame();
        if (row.player_hurts_victim)
            s.Damage(hurt, PLAYER, 30);
        s.Frame();
        ASSERT_EQ(s.Npc().Current(), STATE_FLEEING);
        EXPECT_EQ(s.Npc().reason, row.reason);
        const Vector3D danger = s.Npc().object_point;
        EXPECT_LT(danger.x, 178.0f);
        EXPECT_GT(danger.x, 169.0f);
        const float start = s.Distance_To(danger);
        float farthest = start;
        for (int i = 0; i < 600 && s.Npc().Current() == STATE_FLEEING; ++i) {
            s.Frame();
            farthest = std::max(farthest, s.Distance_To(danger));
        }
        EXPECT_EQ(s.Npc().Current(), STATE_NEUTRAL);
        EXPECT_EQ(s.Npc().reason.rfind("AIFleeing: ", 0), 0u) << s.Npc().reason;
        EXPECT_GT(farthest, start + 20.0f);
        EXPECT_GT(s.Distance_To(danger), start + 20.0f);
    }
}

// Another attacker's line of fire lies across the way west: the escape search walks round it
// (it is in only while the route is searched: the world has its lawns as before afterwards).
TEST(Fleeing, TheEscapeGoesRoundAnotherAttackersLineOfFire) {
    for (bool fire : {false, true}) {
        SCOPED_TRACE(fire);
        Random_Seed(5);
        Scene s(NPC_TYPE_CIVILIAN, 60, 60);
        Clear_Reserved_Spots();
        const int token = 0;
        if (fire) {
            auto spot = std::make_unique<Reserved_Spot>();
            spot->owner = reinterpret_cast<const BehaviourState*>(&token);
            spot->world = &s.city.World();
            spot->attacker_x = 40, spot->attacker_y = 40, spot->target_x = 40, spot->target_y = 80;
            Reserved_Spots().push_back(std::move(spot));
        }
        const size_t lawns = s.city.World().container->levels[0].lawns.size();
        Behaviour_Target_Info victim = Npc_At(70, NPC_TYPE_CIVILIAN);
        victim.position.y = 60;
        victim.referred = true;
        s.body->Add(VICTIM, victim);
        s.Frame();
        s.Frame();
        ASSERT_EQ(s.Npc().Current(), STATE_FLEEING);
        EXPECT_EQ(s.city.World().container->levels[0].lawns.size(), lawns);
        const MovementProgram* p = s.Npc().Body().walking->executor.Program();
        ASSERT_NE(p, nullptr);
        DPoint2 a(60, 60);
        bool crosses = false;
        for (const Waypoint& w : p->waypoints) {
            crosses = crosses || SegmentsCross(a, w.point, DPoint2(40, 40), DPoint2(40, 80));
            a = w.point;
        }
        EXPECT_EQ(crosses, !fire) << "without the line of fire it runs straight through";
        Clear_Reserved_Spots();
    }
}

// Only the calm or annoyed take notice of a fight; a fleeing one moves its danger point with
// the fight, and re-plans only when it has moved more than 15 units.
TEST(Fleeing, OnlyTheCalmNoticeFightsAndTheFightMovesTheDanger) {
    const auto scene = [](Scene& s) {
        Behaviour_Target_Info victim = Npc_At(170, NPC_TYPE_CIVILIAN);
        victim.position.y = 88;
        victim.referred = true;
        return s.body->Add(VICTIM, victim);
    };
    for (int state : {STATE_FRIGHTENED, STATE_PANICKED}) {
        Random_Seed(3);
        Scene s(NPC_TYPE_NEUTRAL, 160, 88);
        Model_Entity_class* v = scene(s);
        StateRequest r{state, "test", v, s.body->entities[v].position, true};
        r.raw = true;
        s.Npc().RequestStateSwitch(r);
        for (int i = 0; i < 5; ++i)
            s.Frame();
        EXPECT_EQ(s.Npc().Current(), state);
    }
    Random_Seed(3);
    Scene s(NPC_TYPE_NEUTRAL, 160, 88);
    Model_Entity_class* v = scene(s);
    s.Frame();
    s.Frame();
    ASSERT_EQ(s.Npc().Current(), STATE_FLEEING);
    EXPECT_FLOAT_EQ(s.Npc().object_point.y, 88.0f);
    // 10 units: the same route.
    s.body->entities[v].position.y = 98;
    s.Frame();
    EXPECT_FLOAT_EQ(s.Npc().object_point.y, 88.0f);
    // 20 units: a new route from the new danger point.
    s.body->entities[v].position.y = 108;
    s.Frame();
    EXPECT_FLOAT_EQ(s.Npc().object_point.y, 108.0f);
    EXPECT_EQ(s.Npc().Current(), STATE_FLEEING);
}

// Explosions set off by the player near a civilian, then a neutral (unarmed), one every
// second until the fear tips it into panic: the run lasts the type's base time plus at most
// its spread, takes the NPC away from the blast, ends in ducking and, once the fear has
// faded, in the neutral state.
TEST(Panic, RepeatedFearRunsDucksAndCalmsDown) {
    const struct {
        int type;
        float base, spread;
    } rows[] = {{NPC_TYPE_CIVILIAN, 5.0f, 7.0f}, {NPC_TYPE_NEUTRAL, 10.0f, 7.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        Random_Seed(11);
        Scene s(row.type, 150, 88);
        s.body->weapon_mask = 0;
        // A neutral at good health turns panic into annoyance: this one is badly hurt.
        if (row.type == NPC_TYPE_NEUTRAL)
            s.body->hp = 5;
        Model_Entity_class* player = s.body->Add(PLAYER, Player_At(143));
        const Vector3D blast(146, 88, 0);
        s.Frame();
        int frame = 0;
        for (; frame < 1200 && s.Npc().Current() != STATE_PANICKED; ++frame) {
            if (frame % 10 == 0)
                s.Explosion(player, blast, 20);
            s.Frame();
        }
        ASSERT_EQ(s.Npc().Current(), STATE_PANICKED);
        ASSERT_EQ(s.Npc().activity, A_PANIC_RUNNING);
        EXPECT_GE(s.Npc().activity_duration, row.base);
        EXPECT_LT(s.Npc().activity_duration, row.base + row.spread);
        const float start = s.Distance_To(blast);
        bool ducked = false;
        float farthest = start;
        for (int i = 0; i < 3000 && s.Npc().Current() == STATE_PANICKED; ++i) {
            s.Frame();
            ducked = ducked || s.Npc().activity == A_PANIC_DUCKING;
            farthest = std::max(farthest, s.Distance_To(blast));
        }
        EXPECT_TRUE(ducked);
        EXPECT_GT(farthest, start + 4.0f);
        EXPECT_EQ(s.Npc().Current(), STATE_NEUTRAL);
        EXPECT_EQ(s.Npc().reason, row.type == NPC_TYPE_CIVILIAN ? "from panic: Low fear"
                                                                : "from berserk: Low fear");
    }
}

// The run route keeps inside the 20-degree sector away from the danger; standing on the
// danger point runs along +x; a route already waiting is not searched again.
TEST(Panic, RunRoutesStayInTheSectorAwayFromTheDanger) {
    const struct {
        Vector3D danger;
        float heading; // of the away direction
    } rows[] = {{{140, 60, 0}, 0.0f}, {{160, 50, 0}, 2.3561945f}, {{150, 60, 0}, 0.0f}};
    for (const auto& row : rows) {
        Random_Seed(21);
        Scene s(NPC_TYPE_CIVILIAN, 150, 60);
        NpcBehaviour& b = s.Npc();
        Panic* panic = Panic_Of(b);
        ASSERT_NE(panic, nullptr);
        b.object_point = row.danger;
        for (int n = 0; n < 20; ++n) {
            b.activity_flags = 0;
            ASSERT_TRUE(panic->FindRunRoute());
            EXPECT_TRUE(b.activity_flags & AF_ROUTE_WAITING);
            const MovementProgram* p = s.controller->Walking().executor.Program();
            ASSERT_NE(p, nullptr);
            const DPoint2 end = p->waypoints.back().point;
            const float a = std::atan2(end.y - 60.0f, end.x - 150.0f) - row.heading;
            if (!(b.activity_flags & AF_RANDOM_SEARCH)) {
                EXPECT_LT(std::fabs(std::remainder(a, 6.2831853f)), 0.1746f);
            }
            EXPECT_GE(std::hypot(end.x - 150.0f, end.y - 60.0f), 5.0f);
        }
        const MovementProgram* waiting = s.controller->Walking().executor.Program();
        EXPECT_TRUE(panic->SwitchToPanicRun(false));
        EXPECT_EQ(s.controller->Walking().executor.Program(), waiting);
        EXPECT_EQ(b.activity, A_PANIC_RUNNING);
    }
}

// The first decision of a berserk NPC 30 units from the danger with a long-distance weapon,
// 400 times per type: shoot around, charge the offender or run, with the type's chances.
TEST(Berserk, FirstDecisionsFollowTheTypesChances) {
    const struct {
        int type;
        float shoot, charge;
    } rows[] = {
        {NPC_TYPE_BANDIT, 0.2f, 0.3f}, {NPC_TYPE_COP, 0.2f, 0.6f}, {NPC_TYPE_NEUTRAL, 0.0f, 0.0f}};
    constexpr int TRIES = 400;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        Random_Seed(17);
        Scene s(row.type, 160, 60);
        s.body->weapon_mask = 0x3;
        s.body->carried = {"rifle"};
        NpcBehaviour& b = s.Npc();
        const Vector3D danger(160, 30, 0);
        int shoot = 0, charge = 0, run = 0;
        bool alternates = true;
        for (int n = 0; n < TRIES; ++n) {
            StateRequest panic{STATE_PANICKED, "test", nullptr, danger, true};
            panic.raw = true;
            b.RequestStateSwitch(panic);
            s.controller->Step(DT);
            ASSERT_EQ(b.Current(), STATE_PANICKED);
            shoot += b.activity == 3;
            charge += b.activity == 4;
            run += b.activity == A_PANIC_RUNNING;
            if (b.activity == 3) {
                // Each movement step aims at the other side of the danger direction.
                int side = 0;
                for (int k = 0; k < 4; ++k) {
                    s.body->full_actions.clear();
                    b.OnMoveStep();
                    ASSERT_FALSE(s.body->full_actions.empty());
                    const HumanActionRequest& aim = s.body->full_actions.back();
                    ASSERT_EQ(aim.type, 22u);
                    const int now = aim.vector.x > 160.0f ? 1 : -1;
                    alternates = alternates && now != side;
                    side = now;
                }
            }
            b.RequestStateSwitch({STATE_NEUTRAL, "test", nullptr, std::nullopt, true});
            s.controller->Step(DT);
        }
        EXPECT_NEAR(float(shoot) / TRIES, row.shoot, 0.06f);
        EXPECT_NEAR(float(charge) / TRIES, row.charge, 0.08f);
        EXPECT_EQ(shoot + charge + run, TRIES);
        EXPECT_TRUE(alternates);
    }
}

// Failures of the charge: too close to the charge spot, or without a long-distance weapon, the
// NPC never charges; during a charge an offender within 2.5 units turns it back to running.
TEST(Berserk, ChargeFallsBackToRunning) {
    const struct {
        const char* name;
        float distance;
        int weapons;
        bool charges;
    } rows[] = {
        {"far, armed", 30, 0x3, true},
        {"near the charge spot", 12, 0x3, false},
        {"no long-distance weapon", 30, 0x1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Random_Seed(23);
        Scene s(NPC_TYPE_COP, 160, 60);
        s.body->weapon_mask = row.weapons;
        s.body->carried = {"rifle"};
        Model_Entity_class* player = s.body->Add(PLAYER, Player_At(160));
        NpcBehaviour& b = s.Npc();
        int charges = 0;
        for (int n = 0; n < 40 && !(row.charges && charges); ++n) {
            s.body->entities[player].position = Vector3D(160, 60 - row.distance, 0);
            StateRequest panic{STATE_PANICKED, "test", player, s.body->entities[player].position,
                               true};
            panic.raw = true;
            b.RequestStateSwitch(panic);
            s.controller->Step(DT);
            charges += b.activity == 4;
            if (b.activity != 4) {
                b.RequestStateSwitch({STATE_NEUTRAL, "test", nullptr, std::nullopt, true});
                s.controller->Step(DT);
            }
        }
        EXPECT_EQ(charges > 0, row.charges);
        if (!charges)
            continue;
        s.body->entities[player].position = Vector3D(160, 58, 0);
        s.controller->Step(DT);
        EXPECT_EQ(b.activity, A_PANIC_RUNNING);
    }
}

} // namespace
