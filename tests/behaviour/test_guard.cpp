// The guard post on stand-in bodies: the post and who has one, the idle and walk cycle that
// keeps the guard near its post, watching people, the zone of an aggressive guard, car alarms,
// the gate sequence and the saved block.
#include "behaviour_fixture.h"
#include "people/npc_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/guard.h"
#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct Npc : Stand_In_Npc {
    explicit Npc(int type = NPC_TYPE_BANDIT) : Stand_In_Npc(type) {}
    Guard& Post() { return *static_cast<Guard*>(b.Part(PART_GUARD)); }
};

std::string Filed(NpcBehaviour& b) {
    return Filed_Requests(b);
}

std::string Deferred(NpcBehaviour& b) {
    std::string s;
    for (const DeferredRequest& d : b.deferred)
        s += (s.empty() ? "" : "; ") + std::to_string(d.first_state) + " " + d.reason;
    b.deferred.clear();
    return s;
}

TEST(Guard, ThePostAndWhoHasOne) {
    Npc n;
    int32_t location = 0, level = 0;
    float x = 0, y = 0, r = 0, g = 0;
    EXPECT_FALSE(n.b.GetGuardPost(location, level, x, y, r, g));
    n.b.SetGuardPost(true, false, 3, 4, 10, 20);
    ASSERT_TRUE(n.b.GetGuardPost(location, level, x, y, r, g));
    EXPECT_EQ(n.b.flags & (BF_GUARD_AGGRESSIVE | BF_GUARD_PEACEFUL | BF_GUARD_WALKS),
              BF_GUARD_AGGRESSIVE);
    EXPECT_EQ(location, -1); // no walking world
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(g, 20);
    n.b.SetGuardPost(false, true, 3, 4, 10, 20);
    EXPECT_TRUE(n.b.flags & BF_GUARD_WALKS);
    // A civilian has no guard part.
    Npc c(NPC_TYPE_CIVILIAN);
    c.b.SetGuardPost(true, true, 3, 4, 10, 20);
    EXPECT_FALSE(c.b.GetGuardPost(location, level, x, y, r, g));
}

TEST(Guard, KeepsItsPostAndReturnsToIt) {
    const struct {
        bool walks;
        float reach; // spots lie within this of the post
    } cases[] = {{false, 2.0f}, {true, 10.0f}};
    for (const auto& c : cases) {
        Random_Seed(21);
        Npc n;
        n.body.walk_found = true;
        n.b.SetGuardPost(false, c.walks, 50, 60, 10, 20);
        n.b.Execute(0.1f); // starts idling
        ASSERT_EQ(n.b.activity, 29);
        EXPECT_GE(n.b.activity_duration, 15.0f);
        EXPECT_LE(n.b.activity_duration, 22.0f);
        float farthest = 0;
        for (int cycle = 0; cycle < 20; ++cycle) {
            n.b.activity_time = n.b.activity_duration + 0.1f;
            n.b.Execute(0.1f); // idling over: walks to a spot
            ASSERT_EQ(n.b.activity, 28) << cycle;
            ASSERT_FALSE(n.body.walks.empty());
            const Vector3D spot = n.body.walks.back();
            farthest = std::max(farthest, std::hypot(spot.x - 50, spot.y - 60));
            n.b.OnDestinationReached(); // idles again
            ASSERT_EQ(n.b.activity, 29) << cycle;
        }
        EXPECT_LE(farthest, c.reach + 1e-3f) << c.walks;
        EXPECT_GT(farthest, 0.2f * c.reach) << c.walks;
        // A walk that takes too long ends in idling as well.
        n.b.activity_time = n.b.activity_duration + 0.1f;
        n.b.Execute(0.1f);
        n.b.activity_time = 121.0f;
        n.b.Execute(0.1f);
        EXPECT_EQ(n.b.activity, 29);
    }
}

TEST(Guard, WatchesTheNearestPerson) {
    const struct {
        float distance;
        int option; // the flag byte of the face request (-2: no request)
        bool facing;
    } cases[] = {{3, 2, true}, {10, 3, false}, {20, -2, false}};
    for (const auto& c : cases) {
        Npc n;
        n.b.SetGuardPost(false, false, 0, 0, 10, 20);
        Model_Entity_class* p = n.body.Add(1, Player_At(c.distance));
        n.b.seen = {p};
        n.b.visible_count = 1;
        n.body.full_actions.clear();
        n.b.Execute(0.1f);
        const HumanActionRequest* face = nullptr;
        for (const HumanActionRequest& r : n.body.full_actions)
            if (r.type == ACTION_FACE_ENTITY)
                face = &r;
        if (c.option < 0) {
            EXPECT_EQ(face, nullptr) << c.distance;
            continue;
        }
        ASSERT_NE(face, nullptr) << c.distance;
        EXPECT_EQ(face->entity, p);
        EXPECT_EQ(face->flags[c.option], 1) << c.distance;
        EXPECT_EQ((n.b.activity_flags & 0x100) != 0, c.facing) << c.distance;
    }
}

TEST(Guard, AggressiveGuardsZoneAndCarAlarms) {
    Npc n;
    // A walking guard: a standing one ignores requests for the annoyed states.
    n.b.SetGuardPost(true, true, 0, 0, 10, 20);
    const struct {
        Behaviour_Target_Info who;
        const char* deferred;
    } cases[] = {
        {Player_At(18), "4 Saw player/civilian/neutral near zone"},
        {Player_At(23), "5 Saw player/civilian/neutral near zone"},
        {Player_At(26), ""},
        {Npc_At(18, NPC_TYPE_CIVILIAN), "4 Saw player/civilian/neutral near zone"},
        {Npc_At(18, NPC_TYPE_COP), ""},
    };
    for (const auto& c : cases) {
        Model_Entity_class* e = n.body.Add(1, c.who);
        n.b.seen = {e};
        n.b.visible_count = 1;
        n.b.flags &= ~BF_PERCEIVED;
        n.b.ReactToSeen(0.1f);
        EXPECT_EQ(Deferred(n.b), c.deferred) << c.who.position.x;
        n.b.queue.clear();
    }
    // Car alarms: a guard's key fits, a car in the zone, a cop anywhere.
    Model_Entity_class* culprit = n.body.Add(2, Player_At(5));
    Behaviour_Target_Info car;
    car.car = true;
    car.position = Vector3D(5, 0, 0);
    Model_Entity_class* near_car = n.body.Add(3, car);
    car.position = Vector3D(50, 0, 0);
    Model_Entity_class* far_car = n.body.Add(4, car);
    n.body.key_car = far_car;
    n.b.OnCarAlarm(far_car, culprit);
    EXPECT_EQ(Filed(n.b), "2 Alarm of a car I have keys for went off");
    n.b.OnCarAlarm(near_car, culprit);
    EXPECT_EQ(Filed(n.b), "4 Car alarm");
    Npc bandit;
    bandit.body.entities = n.body.entities;
    bandit.b.OnCarAlarm(far_car, culprit);
    EXPECT_EQ(Filed(bandit.b), "");
    Npc cop(NPC_TYPE_COP);
    cop.body.entities = n.body.entities;
    cop.b.OnCarAlarm(far_car, culprit);
    EXPECT_EQ(Filed(cop.b), "4 Car alarm");
}

TEST(Guard, TheGateSequenceEndsInAnAttackOnThePlayer) {
    Npc n;
    n.body.gate_guard = true;
    n.body.walk_found = true;
    n.body.player = n.body.Add(1, Player_At(30));
    n.b.SetGuardPost(true, false, 0, 0, 10, 20);
    n.b.Execute(0.1f); // a gate guard without an opened gate is off
    EXPECT_EQ(n.b.activity, 30);
    n.b.OpenGateForPlayer();
    n.b.queue.clear();
    n.b.Execute(0.1f);
    EXPECT_EQ(n.b.activity, 31);
    ASSERT_EQ(n.body.walks.size(), 1u);
    EXPECT_FLOAT_EQ(n.body.walks[0].x, GATE_CONTROLS_X);
    n.b.OnDestinationReached(); // at the controls: waits facing the gate
    EXPECT_EQ(n.b.activity, 32);
    n.b.activity_time = 20.5f;
    n.b.Execute(0.1f); // walks through the passage
    EXPECT_EQ(n.b.activity, 33);
    EXPECT_TRUE(n.b.flags & BF_GUARD_ENTERED_GATE);
    EXPECT_FLOAT_EQ(n.body.walks.back().y, GATE_PASSAGE_Y);
    n.b.OnDestinationReached();
    EXPECT_EQ(n.b.activity, 30);
    EXPECT_FALSE(n.b.flags & BF_GATE_OPENED);
    ASSERT_EQ(n.b.queue.size(), 1u);
    EXPECT_EQ(n.b.queue[0].state, STATE_ATTACKING);
    EXPECT_STREQ(n.b.queue[0].reason, "continuing attack after opening gate");
    EXPECT_EQ(n.b.queue[0].target, n.body.player);
    EXPECT_TRUE(n.b.queue[0].unconditional);
}

TEST(Guard, SavedBlockRoundTripsAndACutOneFails) {
    std::vector<uint8_t> bytes;
    {
        FileClass f("npc", bytes);
        f.Write_Float(1.5f);
        f.Write_Int32(1);
        f.Write_Int32(12); // the post world's location
        f.Write_Int32(2);
        for (float v : {50.0f, 60.0f, 10.0f, 20.0f})
            f.Write_Float(v);
        f.Write_Byte(0x63);
    }
    Npc n;
    n.body.self = nullptr; // the load names the NPC by its body
    Expect_Block_Round_Trips(n.Post(), bytes, 3, "guard state");
}

class Spawned_Guard : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        Install_Npc_Behaviour();
    }
};

TEST_F(Spawned_Guard, TheRunningGameGivesAGuardItsPost) {
    HumanEntity* n = Npc("Docent", Vector3D(7, 8, 0), nullptr, NPC_TYPE_NEUTRAL);
    ASSERT_NE(Npc_Services().set_guard_post, nullptr);
    Npc_Services().set_guard_post(*n, true, true, 7, 8, 1.0f, 10.0f);
    auto& mind =
        static_cast<NpcBehaviour&>(*dynamic_cast<NpcController*>(n->Controller())->Behaviour());
    int32_t location = 0, level = 0;
    float x = 0, y = 0, r = 0, g = 0;
    ASSERT_TRUE(mind.GetGuardPost(location, level, x, y, r, g));
    EXPECT_TRUE(mind.flags & BF_GUARD_AGGRESSIVE);
    EXPECT_TRUE(mind.flags & BF_GUARD_WALKS);
    EXPECT_FLOAT_EQ(x, 7);
    EXPECT_FLOAT_EQ(g, 10);
    delete n;
}

} // namespace
