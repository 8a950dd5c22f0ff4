// The guard post on stand-in bodies: the post and who has one, the idle and walk cycle that
// keeps the guard near its post, watching people, the zone of an aggressive guard, car alarms,
// the gate sequence and the saved block.
#include "ai/ai_fixture.h"
#include "behaviour_fixture.h"
#include "people/npc_fixture.h"
#include "walker_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/guard.h"
#include "behaviour/mission_reaction.h"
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

// A message whose first data word is a kernel id (little-endian).
void Tell(NpcBehaviour& b, Model_Entity_class* sender, int number, uint32_t id) {
    const uint8_t payload[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16),
                                uint8_t(id >> 24)};
    b.OnMessage(sender, number, payload, sizeof payload);
}

// Per deferred request "state reason" and whether its last check held ("+") or failed ("-").
std::string Checks(NpcBehaviour& b) {
    std::string s;
    for (const DeferredRequest& d : b.deferred)
        s += (s.empty() ? "" : "; ") + std::string(d.failures == 0 ? "+" : "-") + d.reason;
    return s;
}

TEST(Guard, SeesGuardedPropertyUsedInItsZone) {
    // Guard post at the origin, guarded radius 20. Entities: 1 the player, 2 an NPC, 3 a car of
    // an NPC, 4 the player's own car, 5 a container, 6 a person, 7 a car far off.
    const struct {
        const char* name;
        int number;
        int sender; // 1 the player, 2 an NPC
        int object;
        float sender_at;
        bool hidden;
        const char* filed;
        const char* deferred;
    } cases[] = {
        {"uses someone's car", 8, 1, 3, 8, false, "5 Saw player use guarded car", ""},
        {"uses his own car", 8, 1, 4, 8, false, "", ""},
        {"a car out of the zone", 8, 1, 7, 8, false, "", ""},
        {"an NPC uses the car", 8, 2, 3, 8, false, "", ""},
        {"unseen", 8, 1, 3, 8, true, "", ""},
        {"takes from a container", 105, 1, 5, 8, false, "5 Saw player use guarded inventory",
         "5 Saw player carrying stolen items; 4 Saw player walking away with stolen items; "
         "2 Saw player walking away with stolen items too far"},
        {"takes unseen", 105, 1, 5, 8, true, "",
         "5 Saw player carrying stolen items; 4 Saw player walking away with stolen items; "
         "2 Saw player walking away with stolen items too far"},
        {"takes from a person", 105, 1, 6, 8, false, "", ""},
        {"takes from his own car", 105, 1, 4, 8, false, "", ""},
        {"takes out of the zone", 105, 1, 5, 25, false, "", ""},
    };
    for (const auto& c : cases) {
        Npc n;
        n.body.values.values[HV_STATE_WARNING2] = 0;
        n.b.SetGuardPost(false, true, 0, 0, 10, 20);
        Model_Entity_class* player = n.body.Add(1, Player_At(c.sender_at));
        Model_Entity_class* npc = n.body.Add(2, Npc_At(c.sender_at, NPC_TYPE_CIVILIAN));
        Behaviour_Target_Info car;
        car.car = true;
        car.position = Vector3D(10, 0, 0);
        car.car_owner = npc;
        n.body.Add(3, car);
        car.car_owner = player;
        n.body.Add(4, car);
        Behaviour_Target_Info container;
        container.position = Vector3D(9, 0, 0);
        n.body.Add(5, container);
        n.body.Add(6, Npc_At(9, NPC_TYPE_NEUTRAL));
        car.car_owner = npc;
        car.position = Vector3D(30, 0, 0);
        n.body.Add(7, car);
        Model_Entity_class* sender = c.sender == 1 ? player : npc;
        if (c.hidden)
            n.body.hidden[sender] = 1;
        Tell(n.b, sender, c.number, uint32_t(c.object));
        EXPECT_EQ(Filed(n.b), c.filed) << c.name;
        EXPECT_EQ(Deferred(n.b), c.deferred) << c.name;
    }
    // No post, no guard: nothing is seen.
    Npc n;
    Model_Entity_class* player = n.body.Add(1, Player_At(8));
    n.body.Add(5, Behaviour_Target_Info{});
    Tell(n.b, player, 105, 5);
    EXPECT_EQ(Filed(n.b) + Deferred(n.b), "");
}

TEST(Guard, FollowsAGuardedCarAndStolenItemsOutOfItsZone) {
    // The player takes something at `from` and then is (or drives) at `to` with squared speed
    // `speed2`; guarded radius 20: the inner zones are 5 (R - 15) and 15 (R - 5).
    const struct {
        const char* name;
        bool car;
        float from, to, speed2;
        bool guarded;
        const char* checks;
    } cases[] = {
        {"sits in the car", true, 3, 3, 0, true,
         "+Player sits in a guarded car; -Player drives guarded car; "
         "-Player has driven guarded car too far"},
        {"drives inside the inner zone", true, 3, 4, 1, true,
         "+Player sits in a guarded car; -Player drives guarded car; "
         "-Player has driven guarded car too far"},
        {"drives more than 5 off", true, 3, 10, 1, true,
         "+Player sits in a guarded car; +Player drives guarded car; "
         "-Player has driven guarded car too far"},
        {"drives 8 off inside the inner zone", true, -4, 4, 1, true,
         "+Player sits in a guarded car; +Player drives guarded car; "
         "-Player has driven guarded car too far"},
        {"drives more than 15 off", true, 3, 19, 1, true,
         "+Player sits in a guarded car; +Player drives guarded car; "
         "+Player has driven guarded car too far"},
        {"stands out of the zone", true, 3, 19, 0, true,
         "+Player sits in a guarded car; -Player drives guarded car; "
         "-Player has driven guarded car too far"},
        {"a car without the flag", true, 3, 19, 1, false,
         "-Player sits in a guarded car; -Player drives guarded car; "
         "-Player has driven guarded car too far"},
        {"carries the items", false, 3, 3, 0, true,
         "+Saw player carrying stolen items; -Saw player walking away with stolen items; "
         "-Saw player walking away with stolen items too far"},
        {"walks more than 5 off", false, 3, 9, 0, true,
         "+Saw player carrying stolen items; +Saw player walking away with stolen items; "
         "-Saw player walking away with stolen items too far"},
        {"walks 8 off inside the inner zone", false, -4, 4, 0, true,
         "+Saw player carrying stolen items; +Saw player walking away with stolen items; "
         "-Saw player walking away with stolen items too far"},
        {"walks more than 15 off", false, 3, 19, 0, true,
         "+Saw player carrying stolen items; +Saw player walking away with stolen items; "
         "+Saw player walking away with stolen items too far"},
        {"carries nothing guarded", false, 3, 19, 0, false,
         "-Saw player carrying stolen items; -Saw player walking away with stolen items; "
         "-Saw player walking away with stolen items too far"},
    };
    for (const auto& c : cases) {
        Npc n;
        // No annoyed state comes off (probability 0): the requests stay and show their checks.
        n.body.values.values[HV_STATE_WARNING1] = 0;
        n.body.values.values[HV_STATE_WARNING2] = 0;
        n.b.SetGuardPost(false, true, 0, 0, 10, 20);
        Behaviour_Target_Info player = Player_At(c.from);
        Behaviour_Target_Info car;
        car.car = true;
        car.guarded = c.guarded;
        car.position = player.position;
        Model_Entity_class* car_e = n.body.Add(2, car);
        n.body.Add(5, Behaviour_Target_Info{}); // a container
        if (c.car) {
            player.in_car = true;
            player.car_entity = car_e;
        }
        Model_Entity_class* p = n.body.Add(1, player);
        if (c.car)
            n.b.OnGuardedCarEntered(p);
        else
            Tell(n.b, p, 105, 5);
        n.b.queue.clear();
        // Away: the next check of every request.
        player.position = Vector3D(c.to, 0, 0);
        player.carries_guarded = c.guarded;
        car.position = player.position;
        car.car_speed2 = c.speed2;
        n.body.Add(1, player);
        n.body.Add(2, car);
        n.b.seen = {p};
        n.b.visible_count = 1;
        for (int i = 0; i < 5; ++i)
            n.b.Update(0.5f);
        EXPECT_EQ(Checks(n.b), c.checks) << c.name;
    }
}

TEST(Guard, AGuardedCarTakenInSightEscalates) {
    Npc n;
    n.b.SetGuardPost(false, true, 0, 0, 10, 20);
    Behaviour_Target_Info car;
    car.car = true;
    car.guarded = true;
    car.position = Vector3D(3, 0, 0);
    Behaviour_Target_Info player = Player_At(3);
    player.in_car = true;
    player.car_entity = n.body.Add(2, car);
    Model_Entity_class* p = n.body.Add(1, player);
    n.b.OnGuardedCarEntered(p);
    EXPECT_EQ(Filed(n.b), "5 Player sits in a guarded car"); // tried at once
    ASSERT_EQ(n.b.deferred.size(), 3u);
    const DeferredRequest& sits = n.b.deferred[0];
    EXPECT_EQ(sits.condition, 7);
    EXPECT_FLOAT_EQ(sits.period, 1.0f);
    EXPECT_EQ(sits.max_failures, 60);
    EXPECT_EQ(sits.first_threshold, 15);
    EXPECT_EQ(sits.second_state, STATE_SERIOUSLY_ANNOYED);
    EXPECT_EQ(sits.second_threshold, 30);
    EXPECT_EQ(sits.third_state, STATE_ATTACKING);
    // Someone who got in out of the zone is no business of the guard's.
    Npc far;
    far.b.SetGuardPost(false, true, 0, 0, 10, 20);
    player.position = Vector3D(25, 0, 0);
    Model_Entity_class* q = far.body.Add(1, player);
    far.b.OnGuardedCarEntered(q);
    EXPECT_TRUE(far.b.deferred.empty());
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

// A bandit with a walking layer standing at (x, y) of the fixture city, a world with walkways.
struct Post_Scene {
    Post_Scene(float x, float y) {
        city.World().world_type |= 0x2;
        body->self = Test_Body::Handle(5);
        body->position = Vector3D(x, y, 0);
        controller = std::make_unique<NpcController>(
            std::unique_ptr<Behaviour_Body>(body), NPC_TYPE_BANDIT,
            std::unique_ptr<Walker_Body>(new walker_test::Sim_Walker(x, y, 0)));
        controller->EnterWorld(x, y, 0, &city.World());
        controller->Step(0.1f);
    }
    NpcBehaviour& Npc() { return static_cast<NpcBehaviour&>(*controller->Behaviour()); }
    ai_test::City city;
    Test_Body* body = new Test_Body;
    std::unique_ptr<NpcController> controller;
};

// A guard and a mission post in the fixture city, 4 units north of walkway W0 (y = 88, 2 wide):
// the spots they walk to are the walkway points nearest to random points of the circle, and
// no route leaves the circle once inside it.
TEST(Posts, SpotsSnapOntoTheWalkwaysAndRoutesKeepToTheCircle) {
    for (const bool mission : {false, true}) {
        SCOPED_TRACE(mission ? "mission post" : "guard post");
        Random_Seed(11);
        Post_Scene scene(150, 92);
        ASSERT_EQ(scene.city.failure, "");
        NpcController& c = *scene.controller;
        Test_Body* body = scene.body;
        NpcBehaviour& b = scene.Npc();
        const float radius = 8;
        if (mission)
            static_cast<MissionReaction*>(b.Part(PART_MISSION_REACTION))
                ->Set_Post(Vector3D(150, 92, 0), radius);
        else
            b.SetGuardPost(false, true, 150, 92, radius, 20);
        b.activity = 0;
        int walks = 0;
        for (int cycle = 0; cycle < 12; ++cycle) {
            b.activity_time = b.activity_duration + 0.1f;
            c.Step(0.1f); // idling over (or just entered): a walk to a spot
            if (b.activity != 28)
                continue;
            const MovementProgram* p = body->walking->executor.Program();
            ASSERT_NE(p, nullptr);
            ASSERT_FALSE(p->waypoints.empty());
            ++walks;
            const DPoint2 end = p->waypoints.back().point;
            EXPECT_NEAR(end.y, 88.0f, 1.05f) << "on W0 (2 wide) at x " << end.x;
            EXPECT_LE(std::fabs(end.x - 150), radius + 0.05f);
            Post_Place post;
            post.x = 150;
            post.y = 92;
            Post_Route route;
            route.program = std::make_unique<MovementProgram>(*p);
            EXPECT_FALSE(route.Leaves_Circle(post, radius));
            b.OnDestinationReached();
        }
        EXPECT_GE(walks, 4);
    }
}

// A mission post whose circle spans the avenue: its spots snap onto the walkways on both
// sides, but a walk from outside the circle over the crossing to the far side leads over the
// roadway and is never taken; the near side's spots are.
TEST(Posts, AMissionPostNeverSendsItsNpcOverTheRoadway) {
    Random_Seed(5);
    Post_Scene scene(172, 88);
    ASSERT_EQ(scene.city.failure, "");
    NpcBehaviour& b = scene.Npc();
    static_cast<MissionReaction*>(b.Part(PART_MISSION_REACTION))
        ->Set_Post(Vector3D(150, 100, 0), 14);
    b.activity = 0;
    int near_side = 0;
    for (int cycle = 0; cycle < 30; ++cycle) {
        b.activity_time = b.activity_duration + 0.1f;
        scene.controller->Step(0.1f);
        if (b.activity != 28)
            continue;
        const MovementProgram* p = scene.body->walking->executor.Program();
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->waypoints.empty());
        const DPoint2 end = p->waypoints.back().point;
        EXPECT_LT(end.y, 100.0f) << "a spot across the avenue at x " << end.x;
        near_side += end.y < 100.0f;
        EXPECT_FALSE(p->IsRouteBlocked(DPoint2(172, 88), 1e20f, 0, scene.city.World()));
        b.OnDestinationReached();
    }
    EXPECT_GE(near_side, 4);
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
