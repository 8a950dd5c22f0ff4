// State requests: the filters that queue, ignore or rewrite a request, the queue order, the
// switch with its leave and enter handlers, deferred requests and the forced switches.
#include "behaviour_fixture.h"

#include "core/settings.h"
#include "sys/random.h"

#include <gtest/gtest.h>

namespace {

// Checks how an NPC's behaviour treats requests to change state, using a test body whose health,
// weapons and surroundings are set by hand. RequestStateSwitch filters or rewrites a request and
// puts the result in a queue; Update or DoSwitch then carries it out through the leave and enter
// handlers. Deferred requests wait beside the queue and are checked as time passes in Update.
// These enumerators are the keys under which the targets are added to the body, and
// Test_Body::Handle turns them back into pointers. Settings and the table of deferred conditions
// outlive a test, so tests that change them put them back.
enum Target {
    NONE,
    PLAYER,
    CIVILIAN,
    BANDIT,
    PROTECTED,
    CAR,
    EMPLOYER,
    COP,
    PLAYER_DRIVING,
    PLAYER_FAR,
    PLAYER_NEAR,
    DEAD_CIVILIAN,
    PLAIN_CAR,
    PLAYER_61
};

// Gives a body the whole cast, so a row can name its target by enumerator alone. The players
// differ by distance (5, 10, 20 and 61 units) because the filters judge a scare or a flight by how
// far away its source is.
void Add_Targets(Test_Body& b) {
    b.Add(PLAYER, Player_At(5));
    b.Add(CIVILIAN, Npc_At(5, NPC_TYPE_CIVILIAN));
    b.Add(BANDIT, Npc_At(5, NPC_TYPE_BANDIT));
    Behaviour_Target_Info p = Npc_At(5, NPC_TYPE_NEUTRAL);
    p.is_protected = true;
    b.Add(PROTECTED, p);
    Behaviour_Target_Info car;
    car.car = true;
    // The driver is what a request against this car resolves to: the row "annoyed at a car: its
    // driver" expects PLAYER in the queue. PLAIN_CAR has no driver to fall back on.
    car.driver = Test_Body::Handle(PLAYER);
    b.Add(CAR, car);
    Behaviour_Target_Info e = Npc_At(5, NPC_TYPE_NEUTRAL);
    e.employer = true;
    b.Add(EMPLOYER, e);
    b.Add(COP, Npc_At(5, NPC_TYPE_COP));
    Behaviour_Target_Info d = Player_At(5);
    d.in_car = d.player_car = d.chased = true;
    b.Add(PLAYER_DRIVING, d);
    b.Add(PLAYER_FAR, Player_At(20));
    b.Add(PLAYER_NEAR, Player_At(10));
    b.Add(PLAYER_61, Player_At(61));
    Behaviour_Target_Info dead = Npc_At(5, NPC_TYPE_CIVILIAN);
    dead.alive = false;
    b.Add(DEAD_CIVILIAN, dead);
    Behaviour_Target_Info plain;
    plain.car = true;
    b.Add(PLAIN_CAR, plain);
}

// One row of the table: the NPC's situation, the request made to it, and what must be in the queue
// afterwards. The test copies the inputs straight into the body, the behaviour and the settings.
struct Request_Case {
    const char* what;
    // type runs 0 civilian, 1 neutral, 2 bandit, 3 cop; current is the state the NPC is already in
    // when the request arrives.
    int type, current, hp; // hp of 100
    // The numbers match the STATE_ names used further down: 0 panicked, 2 attacking, 3 fleeing, 4
    // seriously annoyed, 5 slightly annoyed, 6 neutral. The row names call 1 fright.
    int state;
    Target target;
    float place; // x of the request's position; < 0: none
    bool in_car;
    uint32_t flags;
    int32_t mission_flags;
    int weapons;
    float player_distance;
    bool multiple_chasers;
    // Expected: queued state (-1 ignored), its target and original state.
    int queued;
    // Read only when queued is not -1; ignored rows fill this and the next field just to complete
    // the row.
    Target queued_target;
    // A rewrite does not by itself record the state first asked for: an unarmed attack is queued
    // as 0 with original 2, but a neutral's panic softened to 1 is queued with original 7.
    int original;
};

// Neighbouring rows often differ in one input to pin down a limit. A flight from 59 units is
// queued and one from 61 is ignored; a civilian scared from 20 units flees at 100 hp but panics at
// 90. When adding a row, keep the other inputs equal to its neighbour's so that a failure points
// to one rule.
const Request_Case CASES[] = {
    {"bandit at half health, panic without target", 2, 6, 50, 0, NONE, -1, false, 0, 0, 1, 1000,
     true, -1, NONE, 7},
    {"bandit at half health, panic at the player", 2, 6, 50, 0, PLAYER, -1, false, 0, 0, 1, 1000,
     true, 5, PLAYER, 7},
    {"bandit at a tenth, panic stays", 2, 6, 10, 0, NONE, -1, false, 0, 0, 1, 1000, true, 0, NONE,
     7},
    {"neutral above half, fright at the player", 1, 6, 60, 1, PLAYER, -1, false, 0, 0, 1, 1000,
     true, 5, PLAYER, 7},
    {"neutral below half, panic becomes fright", 1, 6, 40, 0, PLAYER, -1, false, 0, 0, 1, 1000,
     true, 1, PLAYER, 7},
    {"neutral below half, panic without target", 1, 6, 40, 0, NONE, -1, false, 0, 0, 1, 1000, true,
     -1, NONE, 7},
    {"neutral at a tenth, fright becomes panic", 1, 6, 10, 1, NONE, -1, false, 0, 0, 1, 1000, true,
     0, NONE, 7},
    {"unhurt civilian scared from 20 units flees", 0, 6, 100, 0, PLAYER_FAR, -1, false, 0, 0, 1,
     1000, true, 3, NONE, 7},
    {"unhurt civilian scared from 10 units panics", 0, 6, 100, 0, PLAYER_NEAR, -1, false, 0, 0, 1,
     1000, true, 0, PLAYER_NEAR, 7},
    {"hurt civilian scared from 20 units panics", 0, 6, 90, 0, PLAYER_FAR, -1, false, 0, 0, 1, 1000,
     true, 0, PLAYER_FAR, 7},
    {"flee from 61 units", 0, 6, 100, 3, NONE, 61, false, 0, 0, 1, 1000, true, -1, NONE, 7},
    {"flee from 59 units", 0, 6, 100, 3, NONE, 59, false, 0, 0, 1, 1000, true, 3, NONE, 7},
    {"flee without a place or a target", 0, 6, 100, 3, NONE, -1, false, 0, 0, 1, 1000, true, -1,
     NONE, 7},
    {"flee from a target without a place", 0, 6, 100, 3, PLAYER, -1, false, 0, 0, 1, 1000, true, 3,
     PLAYER, 7},
    {"flee from a target 61 units away", 0, 6, 100, 3, PLAYER_61, -1, false, 0, 0, 1, 1000, true,
     -1, NONE, 7},
    {"unarmed attack panics", 2, 6, 100, 2, PLAYER, -1, false, 0, 0, 0, 1000, true, 0, PLAYER, 2},
    {"in a car, flee from a civilian", 2, 6, 100, 3, CIVILIAN, 10, true, 0, 0, 1, 1000, true, -1,
     NONE, 7},
    {"in a car, attack the player", 2, 6, 100, 2, PLAYER, -1, true, 0, 0, 1, 1000, true, 5, PLAYER,
     2},
    {"cop in a car, attack the driving player", 3, 6, 100, 2, PLAYER_DRIVING, -1, true, 0, 0, 1,
     1000, true, 4, PLAYER_DRIVING, 2},
    {"in a car, ignoring requests", 2, 6, 100, 2, PLAYER, -1, true, 0x200000, 0, 1, 1000, true, -1,
     NONE, 7},
    {"protected target far from the player", 2, 6, 100, 5, PROTECTED, -1, false, 0, 0, 1, 1000,
     true, -1, NONE, 7},
    {"protected target near the player", 2, 6, 100, 5, PROTECTED, -1, false, 0, 0, 1, 50, true, 5,
     PROTECTED, 7},
    {"slightly annoyed again at an NPC", 2, 5, 100, 5, CIVILIAN, -1, false, 0, 0, 1, 1000, true, -1,
     NONE, 7},
    {"slightly annoyed, then at the player", 2, 4, 100, 5, PLAYER, -1, false, 0, 0, 1, 1000, true,
     5, PLAYER, 7},
    {"seriously annoyed, slight at an NPC", 2, 4, 100, 5, CIVILIAN, -1, false, 0, 0, 1, 1000, true,
     -1, NONE, 7},
    {"attacking, another attack", 2, 2, 100, 2, PLAYER, -1, false, 0, 0, 1, 1000, true, 2, PLAYER,
     7},
    {"frightened, an annoyance", 2, 1, 100, 5, PLAYER, -1, false, 0, 0, 1, 1000, true, -1, NONE, 7},
    {"neutral while neutral", 2, 6, 100, 6, NONE, -1, false, 0, 0, 1, 1000, true, 6, NONE, 7},
    {"bandit annoyed at a bandit", 2, 6, 100, 4, BANDIT, -1, false, 0, 0, 1, 1000, true, -1, NONE,
     7},
    {"civilian attacking a cop", 0, 6, 100, 2, COP, -1, false, 0, 0, 1, 1000, true, -1, NONE, 7},
    {"civilian slightly annoyed at a cop", 0, 6, 100, 5, COP, -1, false, 0, 0, 1, 1000, true, 5,
     COP, 7},
    {"attack on an employer", 2, 6, 100, 2, EMPLOYER, -1, false, 0, 0, 1, 1000, true, -1, NONE, 7},
    {"standing guard, an annoyance", 2, 6, 100, 5, PLAYER, -1, false, 0x40, 0, 1, 1000, true, -1,
     NONE, 7},
    {"walking guard, an annoyance", 2, 6, 100, 5, PLAYER, -1, false, 0x140, 0, 1, 1000, true, 5,
     PLAYER, 7},
    {"non-aggressive, attack", 2, 6, 100, 2, PLAYER, -1, false, 0, 0x8, 1, 1000, true, -1, NONE, 7},
    {"gate opened", 2, 6, 100, 0, NONE, -1, false, 0x400000, 0, 1, 1000, true, -1, NONE, 7},
    {"fright at a car", 2, 6, 10, 1, PLAIN_CAR, -1, false, 0, 0, 1, 1000, true, -1, NONE, 7},
    {"annoyed at a car: its driver", 2, 6, 100, 5, CAR, -1, false, 0, 0, 1, 1000, true, 5, PLAYER,
     7},
    {"attack on a dead civilian", 2, 6, 100, 2, DEAD_CIVILIAN, -1, false, 0, 0, 1, 1000, true, -1,
     NONE, 7},
    {"cop chasing a chased car, one chaser", 3, 6, 100, 4, PLAYER_DRIVING, -1, true, 0, 0, 1, 1000,
     false, -1, NONE, 7},
    {"cop chasing a chased car, many chasers", 3, 6, 100, 4, PLAYER_DRIVING, -1, true, 0, 0, 1,
     1000, true, 4, PLAYER_DRIVING, 4},
};

TEST(BehaviourRequests, TableOfRequestCases) {
    for (const Request_Case& c : CASES) {
        SCOPED_TRACE(c.what);
        // Written for each row because the setting is global and would otherwise carry over from
        // the row before.
        Settings().AllowMultipleChasers = c.multiple_chasers;
        Test_Body body;
        Add_Targets(body);
        body.hp = c.hp;
        body.in_car = c.in_car;
        body.weapon_mask = c.weapons;
        body.player_distance = c.player_distance;
        NpcBehaviour b(body, c.type);
        // Pushing to the history sets the current state directly, without a switch, so no handlers
        // run and the queue stays empty before the request.
        b.history.Push(c.current);
        b.flags = c.flags;
        b.mission_flags = c.mission_flags;
        StateRequest r;
        r.state = c.state;
        r.reason = "test";
        r.target = c.target == NONE ? nullptr : Test_Body::Handle(c.target);
        if (c.place >= 0)
            r.position = Vector3D(c.place, 0, 0);
        // Update is not called, so the request stays in the queue for inspection instead of being
        // carried out.
        b.RequestStateSwitch(r);
        if (c.queued < 0) {
            EXPECT_TRUE(b.queue.empty());
            // An ignored request leaves no entry, so the checks on queue[0] below must be skipped.
            continue;
        }
        // Stops the test on a wrong size, since the lines below index the first entry.
        ASSERT_EQ(b.queue.size(), 1u);
        EXPECT_EQ(b.queue[0].state, c.queued);
        EXPECT_EQ(b.queue[0].target,
                  c.queued_target == NONE ? nullptr : Test_Body::Handle(c.queued_target));
        EXPECT_EQ(b.queue[0].original, c.original);
    }
    // Puts the global setting back for the tests that follow; the last row leaves it true, but a
    // row added later might not.
    Settings().AllowMultipleChasers = 1;
}

// When panic is rewritten to flight the queued request loses its target, as the table's 20-unit
// row shows, so the position is all that tells the NPC what to run from.
TEST(BehaviourRequests, FleeingRewriteCarriesThePlace) {
    Test_Body body;
    Add_Targets(body);
    NpcBehaviour b(body, NPC_TYPE_CIVILIAN);
    b.RequestStateSwitch({STATE_PANICKED, "scare", Test_Body::Handle(PLAYER_FAR)});
    ASSERT_EQ(b.queue.size(), 1u);
    // Reading an empty optional is undefined, so its presence is asserted before x is read.
    ASSERT_TRUE(b.queue[0].position.has_value());
    EXPECT_FLOAT_EQ(b.queue[0].position->x, 20.0f);
    // A flight from a target without a place flees from the target's place.
    b.queue.clear();
    b.RequestStateSwitch({STATE_FLEEING, "away", Test_Body::Handle(PLAYER_NEAR)});
    ASSERT_EQ(b.queue.size(), 1u);
    ASSERT_TRUE(b.queue[0].position.has_value());
    EXPECT_FLOAT_EQ(b.queue[0].position->x, 10.0f);
}

// Five requests go in and four remain, ordered c, d, e, a: by state number (2, 2, 3, 5), with
// equal states in order of arrival. The second slight annoyance, "b", is not kept although its
// target differs, while both attacks are. The reason strings serve as labels to tell the entries
// apart.
TEST(BehaviourRequests, QueueOrderAndDuplicates) {
    Test_Body body;
    Add_Targets(body);
    NpcBehaviour b(body, NPC_TYPE_BANDIT);
    b.RequestStateSwitch({STATE_SLIGHTLY_ANNOYED, "a", Test_Body::Handle(PLAYER)});
    b.RequestStateSwitch({STATE_SLIGHTLY_ANNOYED, "b", Test_Body::Handle(COP)});
    b.RequestStateSwitch({STATE_ATTACKING, "c", Test_Body::Handle(PLAYER)});
    b.RequestStateSwitch({STATE_ATTACKING, "d", Test_Body::Handle(COP)});
    b.RequestStateSwitch({STATE_FLEEING, "e", nullptr, Vector3D(1, 0, 0)});
    ASSERT_EQ(b.queue.size(), 4u);
    EXPECT_STREQ(b.queue[0].reason, "c");
    EXPECT_STREQ(b.queue[1].reason, "d");
    EXPECT_STREQ(b.queue[2].reason, "e");
    EXPECT_STREQ(b.queue[3].reason, "a");
}

TEST(BehaviourRequests, PacifismIgnoresEverything) {
    Settings().Pacifism = 1;
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_COP);
    b.RequestStateSwitch({STATE_PANICKED, "x"});
    // Even a request for neutral is dropped under this setting.
    b.RequestStateSwitch({STATE_NEUTRAL, "x"});
    // Reset before the check, which is harmless because requests are filtered when they are made,
    // not when the queue is read.
    Settings().Pacifism = 0;
    EXPECT_TRUE(b.queue.empty());
}

// Calls DoSwitch directly, past the request filters, to see what one completed switch does to the
// handlers, the deferred requests, the body and the car.
TEST(BehaviourSwitch, RealSwitchLeavesEntersAndResetsTheBody) {
    Test_Body body;
    Add_Targets(body);
    body.in_car = true;
    Logging_Behaviour b(body, NPC_TYPE_COP);
    b.AddTimer(1, 100);
    DeferredRequest d;
    // Tied to neutral, the state about to be left. Its condition does not come true and no Update
    // runs to count failures, so only the switch itself can remove it.
    d.first_state = STATE_NEUTRAL;
    d.condition = DEFERRED_NEVER;
    d.max_failures = 5;
    b.RequestDeferredState(d);
    ASSERT_EQ(b.deferred.size(), 1u);
    QueuedRequest q;
    q.state = STATE_SERIOUSLY_ANNOYED;
    q.target = Test_Body::Handle(PLAYER);
    // Keeps the probability roll from refusing the switch, so the result does not depend on
    // chance.
    q.unconditional = 1;
    // Differs from the state entered on purpose, to show that the behaviour remembers what was
    // first asked for.
    q.original = STATE_ATTACKING;
    ASSERT_TRUE(b.DoSwitch(q));
    EXPECT_EQ(b.Current(), STATE_SERIOUSLY_ANNOYED);
    EXPECT_EQ(b.object, Test_Body::Handle(PLAYER));
    EXPECT_EQ(b.original_request, STATE_ATTACKING);
    EXPECT_EQ(b.log, (std::vector<std::string>{"leave 6", "enter 4"}));
    EXPECT_TRUE(b.deferred.empty()); // its first state was left
    // Compares order and count as well as content, so the repeated 35 at the end is part of the
    // expectation.
    EXPECT_EQ(body.actions, (std::vector<int>{-33, 1, 27, 28, 35, 35}));
    // The car's AI is cleared here because the body was put in a car above.
    EXPECT_EQ(body.car_ai.log, (std::vector<std::string>{"clear"}));
}

// Attacking again is not a real switch: DoSwitch reports success, but neither leave nor enter runs
// and the new target joins the attack under way.
TEST(BehaviourSwitch, AttackWhileAttackingAddsTheTarget) {
    Test_Body body;
    Add_Targets(body);
    Logging_Behaviour b(body, NPC_TYPE_BANDIT);
    b.history.Push(STATE_ATTACKING);
    QueuedRequest q;
    q.state = STATE_ATTACKING;
    q.target = Test_Body::Handle(COP);
    q.unconditional = 1;
    EXPECT_TRUE(b.DoSwitch(q));
    EXPECT_EQ(b.log, (std::vector<std::string>{"add attack target"}));
}

TEST(BehaviourSwitch, NeutralAgainLeavesAndEntersNeutral) {
    Test_Body body;
    Logging_Behaviour b(body, NPC_TYPE_CIVILIAN);
    b.RequestStateSwitch({STATE_NEUTRAL, "again", nullptr, std::nullopt, true});
    b.Update(0.1f);
    // Unlike a repeated attack, a repeated neutral runs both handlers.
    EXPECT_EQ(b.log, (std::vector<std::string>{"leave 6", "enter 6"}));
    EXPECT_EQ(b.reason, ""); // the state did not change
    // The neutral entry puts the weapon away first.
    EXPECT_EQ(body.actions.back(), int(ACTION_PUT_AWAY));
}

TEST(BehaviourSwitch, ProbabilityRollRefuses) {
    Test_Body body;
    body.values.values[HV_STATE_NORMAL] = 0; // neutral probability 0
    Logging_Behaviour b(body, NPC_TYPE_CIVILIAN);
    // Starts away from neutral, so that the return would be a real change of state.
    b.history.Push(STATE_FLEEING);
    EXPECT_FALSE(b.ReturnToNeutral("calm", false));
    // The reason is stored even though the roll refused the switch; a reason alone does not prove
    // that a state was entered.
    EXPECT_EQ(b.reason, "calm");
    QueuedRequest q;
    // unconditional is left unset, so this direct switch faces the same roll.
    q.state = STATE_NEUTRAL;
    EXPECT_FALSE(b.DoSwitch(q));
    // Covers both refusals: the roll comes before the leave handler, so a refused switch leaves no
    // half-finished change.
    EXPECT_TRUE(b.log.empty());
}

TEST(BehaviourSwitch, OpenGateKeepsTheNpcNeutral) {
    Test_Body body;
    Add_Targets(body);
    Logging_Behaviour b(body, NPC_TYPE_BANDIT);
    b.history.Push(STATE_SLIGHTLY_ANNOYED);
    b.OpenGateForPlayer();
    // The move to neutral takes effect by this update.
    b.Update(0.1f);
    EXPECT_EQ(b.Current(), STATE_NEUTRAL);
    EXPECT_EQ(b.reason, "Opening gate for the player");
    b.RequestStateSwitch({STATE_PANICKED, "boom", nullptr, std::nullopt, true, true});
    b.RequestStateSwitch({STATE_ATTACKING, "hit", Test_Body::Handle(PLAYER), std::nullopt, true});
    // Both requests are turned away on arrival, the panic and the attack alike, so nothing is left
    // waiting for later.
    EXPECT_TRUE(b.queue.empty());
}

TEST(BehaviourSwitch, SleepForcesNeutralOnceAndUpdateStops) {
    Test_Body body;
    Logging_Behaviour b(body, NPC_TYPE_COP);
    b.history.Push(STATE_FLEEING);
    b.OnSleep();
    EXPECT_EQ(b.Current(), STATE_NEUTRAL);
    EXPECT_EQ(b.log, (std::vector<std::string>{"leave 3", "enter 6"}));
    EXPECT_TRUE(body.actions.empty() || body.actions == std::vector<int>{int(ACTION_PUT_AWAY)});
    // A second sleep while already asleep must not run the handlers again, so the log keeps its
    // two entries.
    b.OnSleep();
    EXPECT_EQ(b.log.size(), 2u);
    // Half a second would run out within the one-second update below, so an elapsed time of 0
    // shows that the update stopped before the timers.
    b.AddTimer(3, 0.5f);
    b.Update(1.0f);
    EXPECT_FLOAT_EQ(b.timers[0].elapsed, 0.0f); // asleep: no timers
    b.OnWake();
    EXPECT_FALSE(b.flags & BF_ASLEEP);
}

TEST(BehaviourSwitch, ObjectDestroyedForgetsEveryReference) {
    Test_Body body;
    Add_Targets(body);
    NpcBehaviour b(body, NPC_TYPE_BANDIT);
    Model_Entity_class* gone = Test_Body::Handle(PLAYER);
    b.object = b.partner = b.second_entity = b.user = gone;
    // The lost entity sits at index 1, below the visible count of 2, so its removal must shorten
    // the list from 3 to 2 and lower the count from 2 to 1.
    b.seen = {Test_Body::Handle(COP), gone, Test_Body::Handle(BANDIT)};
    b.visible_count = 2;
    b.RequestStateSwitch({STATE_SLIGHTLY_ANNOYED, "x", gone});
    DeferredRequest d;
    d.first_state = STATE_SLIGHTLY_ANNOYED;
    d.target = gone;
    d.condition = DEFERRED_NEVER;
    b.RequestDeferredState(d);
    // Proves that both lists held an entry naming the entity; without this, finding them empty
    // later would show nothing.
    ASSERT_EQ(b.queue.size(), 1u);
    ASSERT_EQ(b.deferred.size(), 1u);
    b.OnObjectDestroyed(gone, true, true);
    EXPECT_EQ(b.object, nullptr);
    EXPECT_EQ(b.partner, nullptr);
    EXPECT_EQ(b.second_entity, nullptr);
    EXPECT_EQ(b.user, nullptr);
    EXPECT_TRUE(b.queue.empty());
    EXPECT_TRUE(b.deferred.empty());
    EXPECT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(b.visible_count, 1);
}

// With a period of 1 and updates of one second, each update makes one check. Two failed checks
// leave the request in place with failures at 2; the third reaches max_failures and removes it.
TEST(BehaviourDeferred, NeverConditionExpiresAndDuplicatesAreDropped) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    DeferredRequest d;
    d.first_state = STATE_FLEEING;
    d.position = Vector3D(1, 2, 0);
    d.period = 1.0f;
    d.max_failures = 3;
    d.condition = DEFERRED_NEVER;
    b.RequestDeferredState(d);
    b.RequestDeferredState(d);
    ASSERT_EQ(b.deferred.size(), 1u);
    for (int i = 0; i < 2; ++i)
        b.Update(1.0f);
    ASSERT_EQ(b.deferred.size(), 1u);
    EXPECT_EQ(b.deferred[0].failures, 2);
    b.Update(1.0f);
    EXPECT_TRUE(b.deferred.empty());
}

TEST(BehaviourDeferred, UnknownConditionsAreRefused) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    // 0 and 16 lie just outside the accepted numbers, of which 15 is registered by a later test;
    // -1 and 1000 lie far outside.
    for (int condition : {0, 16, -1, 1000}) {
        DeferredRequest d;
        d.first_state = STATE_FLEEING;
        d.condition = condition;
        b.RequestDeferredState(d);
    }
    EXPECT_TRUE(b.deferred.empty());
    EXPECT_FALSE(Register_Deferred_Condition(16, nullptr));
}

// A condition that is true at every check, so the request comes due each time and only the
// thresholds decide which state is asked for.
bool Holds(BehaviourState&, int, Model_Entity_class*, const Vector3D*) {
    return true;
}

// A bandit whose switch roll records the state asked for and always refuses.
class Asking_Behaviour final : public NpcBehaviour {
  public:
    explicit Asking_Behaviour(Behaviour_Body& body) : NpcBehaviour(body, NPC_TYPE_BANDIT) {}
    // Replaces the base's roll. A probability of 0 refuses the switch, so the bandit stays as he
    // was and the next check asks again.
    float GetSwitchProbability(int state, Model_Entity_class*, const Vector3D*) override {
        asked.push_back(state);
        return 0.0f;
    }
    std::vector<int> asked;
};

// Four one-second updates make four checks. Check 1 is below first_threshold 2 and asks for 5;
// check 2 reaches it and asks for 4; checks 3 and 4 reach second_threshold 3 and ask for 2. A
// threshold therefore applies from the check that equals it.
TEST(BehaviourDeferred, ThresholdsPickTheStateByCheckCount) {
    ASSERT_TRUE(Register_Deferred_Condition(15, Holds));
    Test_Body body;
    Add_Targets(body);
    Asking_Behaviour b(body);
    DeferredRequest d;
    d.first_state = STATE_SLIGHTLY_ANNOYED;
    d.target = Test_Body::Handle(PLAYER);
    d.condition = 15;
    // The lowest useful limit, to show that a refused switch is not a failure: the request
    // outlives four refusals.
    d.max_failures = 1;
    d.first_threshold = 2;
    d.second_state = STATE_SERIOUSLY_ANNOYED;
    d.second_threshold = 3;
    d.third_state = STATE_ATTACKING;
    b.RequestDeferredState(d);
    for (int i = 0; i < 4; ++i)
        b.Update(1.0f);
    // The registration is shared by all behaviours, so the slot is emptied again before the test
    // ends.
    Register_Deferred_Condition(15, nullptr);
    EXPECT_EQ(b.asked, (std::vector<int>{5, 4, 2, 2}));
    EXPECT_EQ(b.deferred.size(), 1u); // success never removes it
}

TEST(BehaviourDeferred, ImpossibleStatesNeverComeDue) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_BANDIT);
    DeferredRequest d;
    d.first_state = STATE_FLEEING;
    d.condition = DEFERRED_NEVER;
    d.first_threshold = 2;
    d.second_state = STATE_SLIGHTLY_ANNOYED; // needs a human target: none given
    d.second_threshold = 4;
    d.third_state = STATE_NEUTRAL;
    b.RequestDeferredState(d);
    ASSERT_EQ(b.deferred.size(), 1u);
    // The threshold of 2 is replaced by the largest 32-bit signed value, a check count the request
    // will not reach, so the state without its target is not asked for.
    EXPECT_EQ(b.deferred[0].first_threshold, 0x7fffffff);
    // Neutral needs no target, so its threshold stays as given.
    EXPECT_EQ(b.deferred[0].second_threshold, 4);
}

} // namespace
