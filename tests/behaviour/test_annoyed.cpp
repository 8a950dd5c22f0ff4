// The annoyed state: the offences it turns into requests (pushes, car damage, collisions seen
// by cops, aims, people passing a bandit, someone in the NPC's car), the approach and speech,
// the escalation of a long annoyance, its switch probabilities and its saved block.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The requests filed since the last call, "state reason" joined by "; " (the queue cleared).
std::string Filed(NpcBehaviour& b) {
    std::string s;
    // An unconditional request gets a "!" after its state number, so {5, unconditional, "Someone
    // damaged my car"} reads "5! Someone damaged my car". In the expected texts 5 is slightly
    // annoyed, 4 seriously annoyed and 2 attacking.
    for (const QueuedRequest& q : b.queue)
        s += (s.empty() ? "" : "; ") + std::to_string(q.state) + (q.unconditional ? "!" : "") +
             " " + q.reason;
    // Emptied here so that the next call shows only what was filed after this one; the push tests
    // rely on it to tell one push from the next.
    b.queue.clear();
    return s;
}

struct Npc {
    explicit Npc(int type) : b(body, type) {
        // At 100 a switch from neutral to slightly annoyed has probability 1 (SwitchProbabilities
        // shows 40 giving 0.4), so tests that go through Update do not depend on luck for it.
        body.values.values[HV_STATE_WARNING1] = 100;
        body.values.values[HV_STATE_WARNING2] = 100;
        b.Update(0);
        b.queue.clear();
    }
    // The body must stay declared before the behaviour: members are built in this order, and the
    // behaviour is constructed from the body.
    Test_Body body;
    NpcBehaviour b;
};

// The driver must already be an entity of the same body, because offences by a car are traced
// through this field to the person behind the wheel.
Behaviour_Target_Info Car_Driven_By(Model_Entity_class* driver) {
    Behaviour_Target_Info i;
    i.car = true;
    i.driver = driver;
    i.position = Vector3D(3, 0, 0);
    return i;
}

// The number of pushes and the damage they add up to are remembered separately. Three pushes of
// 0.01 in quick succession go too far by count, while two of 0.08 do so by damage: 0.16 is still
// over the 0.15 limit after one second of decay.
TEST(Annoyed, PushesAndTheirMemory) {
    struct Push {
        float gap; // seconds of push memory decay before the push
        bool by_car;
        float fraction;
    };
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        const char* last; // requests filed by the last push, in the queue's order
    } cases[] = {
        {"light push by a human", {{0, false, 0.05f}}, "5 Was pushed"},
        {"hard push by a human", {{0, false, 0.1f}}, "4 Was pushed"},
        {"two light car pushes", {{0, true, 0.01f}, {1, true, 0.01f}}, "5 Was pushed by a car"},
        {"third car push in quick succession",
         {{0, true, 0.01f}, {1, true, 0.01f}, {1, true, 0.01f}},
         "4 Was pushed too far; 5 Was pushed by a car"},
        {"third car push minutes later",
         {{0, true, 0.01f}, {120, true, 0.01f}, {120, true, 0.01f}},
         "5 Was pushed by a car"},
        {"two pushes adding up to 16 %",
         {{0, true, 0.08f}, {1, true, 0.08f}},
         "2 Was pushed too far (>=15% hp); 5 Was pushed by a car"},
    };
    for (const Case& c : cases) {
        // A new NPC for each case, since push memory left by the previous case would change the
        // answer.
        Npc n(NPC_TYPE_CIVILIAN);
        Model_Entity_class* human = n.body.Add(1, Npc_At(1, NPC_TYPE_NEUTRAL));
        Model_Entity_class* driver = n.body.Add(2, Npc_At(4, NPC_TYPE_NEUTRAL));
        Model_Entity_class* car = n.body.Add(3, Car_Driven_By(driver));
        std::string last;
        for (const Push& p : c.pushes) {
            // Nobody is in the seen list here, so this call serves to let the gap pass for the
            // push memory before the push arrives.
            n.b.ReactToSeen(p.gap);
            n.b.OnPushed(p.by_car ? car : human, p.fraction);
            // Overwritten on each push: the earlier requests are drained and dropped, and what
            // remains for the check is the answer to the last push.
            last = Filed(n.b);
        }
        EXPECT_EQ(last, c.last) << c.name;
    }
}

// The memory of a car's pushes belongs to its driver, not to the car. With two pushes remembered,
// a third would add "4 Was pushed too far"; once the driver is reported destroyed, the third
// counts as a first and files the light request alone.
TEST(Annoyed, DestroyedCulpritIsForgotten) {
    Npc n(NPC_TYPE_CIVILIAN);
    Model_Entity_class* driver = n.body.Add(2, Npc_At(4, NPC_TYPE_NEUTRAL));
    Model_Entity_class* car = n.body.Add(3, Car_Driven_By(driver));
    n.b.OnPushed(car, 0.01f);
    n.b.OnPushed(car, 0.01f);
    n.b.OnObjectDestroyed(driver, true, true);
    // Drains the requests of the first two pushes, which would otherwise stand in front of the one
    // being checked.
    Filed(n.b);
    n.b.OnPushed(car, 0.01f);
    EXPECT_EQ(Filed(n.b), "5 Was pushed by a car");
}

TEST(Annoyed, CarDamageByFraction) {
    // The limits are inclusive, and the rows at 0.25, 0.2 and 0.1 sit on them. 0.2 reaches the 15
    // % step for the attack and the 20 % step for the annoyance, so two requests with different
    // texts are filed; 0.099 falls just under the last step and leaves the unconditional light
    // one.
    const struct {
        float fraction;
        const char* filed;
    } cases[] = {
        // Heavy damage asks for the state at once (no deferred request that never comes due);
        // from 15 % the attacking state asks for an attack too.
        {0.25f, "2 Someone damaged my car (>= 25% HP); 4 Someone damaged my car (>= 20% HP)"},
        {0.2f, "2 Someone damaged my car (>= 15% HP); 4 Someone damaged my car (>= 20% HP)"},
        {0.1f, "4 Someone damaged my car (>= 10% HP)"},
        {0.099f, "5! Someone damaged my car"},
    };
    for (const auto& c : cases) {
        Npc n(NPC_TYPE_NEUTRAL);
        Model_Entity_class* culprit = n.body.Add(1, Player_At(5));
        n.b.OnCarDamaged(culprit, c.fraction);
        EXPECT_EQ(Filed(n.b), c.filed) << c.fraction;
        EXPECT_TRUE(n.b.deferred.empty()) << c.fraction;
    }
}

TEST(Annoyed, HeavyCarDamageSwitchesTheState) {
    // A civilian is seriously annoyed; a type that can fight attacks (the more urgent state).
    const struct {
        int type;
        int state;
    } cases[] = {{NPC_TYPE_CIVILIAN, STATE_SERIOUSLY_ANNOYED}, {NPC_TYPE_NEUTRAL, STATE_ATTACKING}};
    for (const auto& c : cases) {
        Npc n(c.type);
        Model_Entity_class* culprit = n.body.Add(1, Player_At(5));
        // This only files the requests; the state changes in the Update that follows, which picks
        // among them.
        n.b.OnCarDamaged(culprit, 0.3f);
        n.b.Update(0.1f);
        EXPECT_EQ(n.b.Current(), c.state) << c.type;
        // The switch must also carry the target over, or the NPC would be in the right state with
        // nobody to direct it at.
        EXPECT_EQ(n.b.object, culprit) << c.type;
    }
}

// Builds the 12 bytes of message 106: the other party's id at offset 0, the sender's fraction at 4
// and the other party's at 8. The sender itself is not in the payload, as it is an argument of
// OnMessage.
std::vector<uint8_t> Collision(uint32_t other, float sender_fraction, float other_fraction) {
    std::vector<uint8_t> p(12);
    std::memcpy(p.data(), &other, 4);
    std::memcpy(p.data() + 4, &sender_fraction, 4);
    std::memcpy(p.data() + 8, &other_fraction, 4);
    return p;
}

// Either fraction alone can make the damage strong: 0.2 is enough and 0.1 is not. Below that the
// collision still counts as a light offence, whichever of the two parties is the car.
TEST(Annoyed, CollisionsSeenByCops) {
    const struct {
        const char* name;
        int type;
        float sender_fraction, other_fraction;
        bool hidden, sender_is_car;
        size_t size;
        const char* filed;
    } cases[] = {
        {"sender hurt", NPC_TYPE_COP, 0.3f, 0, false, true, 12,
         "4 Saw collision with strong damage"},
        {"other hurt", NPC_TYPE_COP, 0.1f, 0.2f, false, true, 12,
         "4 Saw collision with strong damage"},
        {"light, sender a car", NPC_TYPE_COP, 0.1f, 0.1f, false, true, 12,
         "5 Saw collision with car"},
        {"light, other a car", NPC_TYPE_COP, 0.1f, 0.1f, false, false, 12,
         "5 Saw collision with car"},
        {"not seen", NPC_TYPE_COP, 0.3f, 0.3f, true, true, 12, ""},
        {"not a cop", NPC_TYPE_BANDIT, 0.3f, 0.3f, false, true, 12, ""},
        {"cut message", NPC_TYPE_COP, 0.3f, 0.3f, false, true, 11, ""},
    };
    for (const auto& c : cases) {
        Npc n(c.type);
        Behaviour_Target_Info car = Car_Driven_By(n.body.Add(5, Npc_At(3, NPC_TYPE_CIVILIAN)));
        Behaviour_Target_Info human = Player_At(4);
        // The sender is entity 1 and the other party entity 2, whatever they are, so the id 2
        // written into the payload below resolves to the right one.
        Model_Entity_class* sender = n.body.Add(1, c.sender_is_car ? car : human);
        Model_Entity_class* other = n.body.Add(2, c.sender_is_car ? human : car);
        // Both parties are hidden, because the row is about a cop who sees neither of them.
        if (c.hidden) {
            n.body.hidden[sender] = 1;
            n.body.hidden[other] = 1;
        }
        const std::vector<uint8_t> p = Collision(2, c.sender_fraction, c.other_fraction);
        // The cut message passes a size of 11 while the buffer keeps its 12 bytes, so the handler
        // has to reject it by the size it is told.
        n.b.OnMessage(sender, 106, p.data(), c.size);
        const std::string filed = Filed(n.b);
        EXPECT_EQ(filed, c.filed) << c.name;
    }
}

TEST(Annoyed, CollisionNamesTheHurtParty) {
    Npc n(NPC_TYPE_COP);
    Model_Entity_class* driver = n.body.Add(5, Npc_At(3, NPC_TYPE_CIVILIAN));
    Model_Entity_class* sender = n.body.Add(1, Car_Driven_By(driver));
    Model_Entity_class* other = n.body.Add(2, Player_At(4));
    // With 0.3 in the sender's field and 0 in the other's, the request is aimed at the other
    // party, here the player on foot. The second half swaps the fractions and the target becomes
    // the sender.
    std::vector<uint8_t> p = Collision(2, 0.3f, 0);
    n.b.OnMessage(sender, 106, p.data(), p.size());
    // An assertion that stops the test, since indexing an empty queue below would be undefined.
    ASSERT_EQ(n.b.queue.size(), 1u);
    EXPECT_EQ(n.b.queue[0].target, other);
    n.b.queue.clear();
    p = Collision(2, 0, 0.3f);
    n.b.OnMessage(sender, 106, p.data(), p.size());
    ASSERT_EQ(n.b.queue.size(), 1u);
    EXPECT_EQ(n.b.queue[0].target, driver); // a car's request goes to its driver
}

// An aim counts when it has lasted at least 5 seconds, comes from close by (3 does, 6 does not)
// and the NPC is not in a car. Its strength then picks the state: a strong aim annoys seriously, a
// weak one slightly.
TEST(Annoyed, AimsHeldLongAndClose) {
    const struct {
        float distance, seconds;
        bool strong, in_car;
        int expected_state; // STATE_NONE: never
    } cases[] = {
        {3, 6, true, false, STATE_SERIOUSLY_ANNOYED},
        {3, 5, false, false, STATE_SLIGHTLY_ANNOYED},
        {3, 4.9f, true, false, STATE_NONE},
        {6, 6, true, false, STATE_NONE},
        {3, 6, true, true, STATE_NONE},
    };
    for (const auto& c : cases) {
        // Seeded per case, so that the number of hits is the same in each run and does not depend
        // on the cases before it.
        Random_Seed(11);
        Npc n(NPC_TYPE_NEUTRAL);
        n.body.in_car = c.in_car;
        Model_Entity_class* aimer = n.body.Add(1, Player_At(c.distance));
        // The annoyed state's answer alone (the fright's request would stand first in the
        // queue, rewritten to state 5 for a healthy neutral).
        n.b.Replace_Part(PART_FRIGHTENED, std::make_unique<BehaviourPart>(n.b, PART_FRIGHTENED));
        // A request with the right reason but an unexpected state goes to the second counter, so a
        // wrong choice of state fails the test instead of merely lowering the count.
        int filed = 0, other = 0;
        for (int i = 0; i < 300; ++i) {
            n.b.OnAimedAt(aimer, c.strong, c.seconds);
            for (const QueuedRequest& q : n.b.queue)
                if (std::string(q.reason) == "Targeted by someone") // not the fright's requests
                    (q.state == c.expected_state ? filed : other) += 1;
            // Cleared after each aim; a request left in the queue would be counted again on the
            // next turn.
            n.b.queue.clear();
        }
        EXPECT_EQ(other, 0) << c.distance << " " << c.seconds;
        // 300 aims at one in three give 100 on average with a standard deviation of about 8, so a
        // margin of 30 tolerates an unlucky seed but not a chance of one in two, which would give
        // 150.
        if (c.expected_state == STATE_NONE)
            EXPECT_EQ(filed, 0) << c.distance << " " << c.seconds;
        else // one aim in three
            EXPECT_NEAR(filed, 100, 30) << c.distance << " " << c.seconds;
    }
}

// The distance limit includes 2 (the player's row) and excludes 2.1. The type of the passer, the
// type of the NPC and its activity can each rule the request out on their own.
TEST(Annoyed, PassingCloseToABandit) {
    const struct {
        const char* name;
        int type;
        Behaviour_Target_Info passer;
        int activity;
        bool expected;
    } cases[] = {
        {"civilian passes a bandit", NPC_TYPE_BANDIT, Npc_At(1.5f, NPC_TYPE_CIVILIAN), 0, true},
        {"player passes a bandit", NPC_TYPE_BANDIT, Player_At(2), 0, true},
        {"cop passes a bandit", NPC_TYPE_BANDIT, Npc_At(1.5f, NPC_TYPE_COP), 0, false},
        {"civilian too far", NPC_TYPE_BANDIT, Npc_At(2.1f, NPC_TYPE_CIVILIAN), 0, false},
        {"bandit waiting to cross", NPC_TYPE_BANDIT, Npc_At(1.5f, NPC_TYPE_CIVILIAN), 8, false},
        {"civilian passes a civilian", NPC_TYPE_CIVILIAN, Npc_At(1.5f, NPC_TYPE_CIVILIAN), 0,
         false},
    };
    for (const auto& c : cases) {
        Random_Seed(3);
        Npc n(c.type);
        Model_Entity_class* e = n.body.Add(1, c.passer);
        n.b.activity = c.activity;
        int filed = 0;
        for (int i = 0; i < 2000; ++i) {
            // The list of those seen is set by hand on each turn, in place of a perception pass,
            // so the passer is in view in all 2000 frames.
            n.b.seen = {e};
            n.b.visible_count = 1;
            n.b.ReactToSeen(0.02f);
            // Other requests may be filed in these frames, so both the state and the reason must
            // match to count.
            for (const QueuedRequest& q : n.b.queue)
                filed += q.state == STATE_SLIGHTLY_ANNOYED &&
                         std::string(q.reason) == "Player, civilian or neutral passed nearby";
            n.b.queue.clear();
        }
        // 2000 frames at one in twenty give 100 on average, with a standard deviation of about 10.
        if (c.expected) // one frame in twenty
            EXPECT_NEAR(filed, 100, 35) << c.name;
        else
            EXPECT_EQ(filed, 0) << c.name;
    }
}

// These offences are registered as deferred requests whose conditions are checked later. The same
// two are therefore registered for a standing car and a moving one, and the speed decides at the
// next Update which comes due.
TEST(Annoyed, SomeoneInMyCarAndTrafficOffences) {
    const struct {
        const char* name;
        int type;
        bool mine;
        float speed2;
        uint32_t offences;
        const char* deferred;   // "state reason (condition)" of each registration
        bool passenger = false; // the one seen rides as a passenger
    } cases[] = {
        {"sits in my car", NPC_TYPE_NEUTRAL, true, 0, 0,
         "5 someone is sitting in my car; 4 someone drives my car"},
        {"drives my car", NPC_TYPE_NEUTRAL, true, 1, 0,
         "5 someone is sitting in my car; 4 someone drives my car"},
        {"red light seen by a cop", NPC_TYPE_COP, false, 1, 0x1,
         "5 someone violates traffic light"},
        {"movement rules seen by a cop", NPC_TYPE_COP, false, 1, 0x4,
         "5 someone violates movement rules"},
        {"red light seen by a bandit", NPC_TYPE_BANDIT, false, 1, 0x1, ""},
        // A passenger neither takes the car nor drives it.
        {"a passenger of my car", NPC_TYPE_NEUTRAL, true, 1, 0, "", true},
        {"a passenger of a car at a red light", NPC_TYPE_COP, false, 1, 0x1, "", true},
    };
    for (const auto& c : cases) {
        Random_Seed(7); // the switch rolls its probability
        Npc n(c.type);
        // From neutral the probability is 0.8 of this value in percent (50 gives 0.4 in
        // SwitchProbabilities), so 125 is needed to make the switch certain; the fixture's 100
        // would give 0.8 and leave it to the roll.
        n.body.values.values[HV_STATE_WARNING2] = 125; // seriously annoyed from neutral: 1.0
        // A bare handle that stands for the NPC's own entity. It must be the same pointer in the
        // car's owner field and in the body, as that match is what makes the car "mine".
        Model_Entity_class* self = Test_Body::Handle(99);
        Behaviour_Target_Info car;
        car.car = true;
        car.car_owner = c.mine ? self : nullptr;
        car.car_speed2 = c.speed2;
        car.offences = c.offences;
        // Added before its driver, whose description needs the car's handle.
        Model_Entity_class* car_e = n.body.Add(2, car);
        Behaviour_Target_Info driver = Npc_At(5, NPC_TYPE_CIVILIAN);
        driver.in_car = true;
        driver.passenger = c.passenger;
        driver.car_entity = car_e;
        Model_Entity_class* e = n.body.Add(1, driver);
        n.body.self = self;
        n.b.seen = {e};
        n.b.visible_count = 1;
        n.b.ReactToSeen(0.02f);
        std::string deferred;
        for (const DeferredRequest& d : n.b.deferred)
            deferred +=
                (deferred.empty() ? "" : "; ") + std::to_string(d.first_state) + " " + d.reason;
        EXPECT_EQ(deferred, c.deferred) << c.name;
        // What comes due: the state switched to after the first check.
        n.b.Update(0.01f);
        // The speed is squared, so 0.25 stands for 0.5. A car of the NPC's own at speed 0 leads to
        // slightly annoyed, at 1 to seriously annoyed; with nothing registered the NPC stays
        // neutral.
        const int expected = !*c.deferred                  ? STATE_NEUTRAL
                             : c.mine && c.speed2 >= 0.25f ? STATE_SERIOUSLY_ANNOYED
                             : c.mine || c.offences        ? STATE_SLIGHTLY_ANNOYED
                                                           : STATE_NEUTRAL;
        EXPECT_EQ(n.b.Current(), expected) << c.name;
    }
}

// Puts the NPC in a state at an object, as a switch does.
void Annoy(NpcBehaviour& b, int state, Model_Entity_class* object) {
    QueuedRequest q;
    q.state = state;
    q.target = object;
    // Unconditional, so that the switch does not roll its probability and the tests need no luck
    // to get into the state.
    q.unconditional = 1;
    // A fatal assertion leaves just this helper, not the calling test, which goes on in the old
    // state and fails at its own checks.
    ASSERT_TRUE(b.DoSwitch(q));
}

// The first frame decides between approaching (activity 34) and speaking (35). An object that is
// near or at least visible is spoken to; a hidden one ends the annoyance at once, with a different
// reason for near and far.
TEST(Annoyed, ApproachSpeechAndReturn) {
    const struct {
        const char* name;
        int state;
        float distance;
        bool hidden;
        int activity;       // after the first frame
        const char* reason; // of the return to neutral ("" none)
        bool weapon;        // drew a weapon and aimed for the approach
    } cases[] = {
        {"close by: speaks at once", STATE_SLIGHTLY_ANNOYED, 2, false, 35, "", false},
        {"far, unreachable, seen", STATE_SERIOUSLY_ANNOYED, 20, false, 35, "", true},
        {"far, unreachable, hidden", STATE_SLIGHTLY_ANNOYED, 20, true, 34,
         "Can't reach/see object of annoyance", false},
        {"close by, hidden", STATE_SLIGHTLY_ANNOYED, 2, true, 34, "Cannot see object of annoyance",
         false},
    };
    for (const auto& c : cases) {
        Random_Seed(5);
        Npc n(NPC_TYPE_NEUTRAL);
        // Gives the NPC a weapon to draw. Only the row that is seriously annoyed at a distant
        // object uses it; slight annoyance and a close object leave it alone.
        n.body.held_mask = 1;
        Model_Entity_class* object = n.body.Add(1, Player_At(c.distance));
        if (c.hidden)
            n.body.hidden[object] = 1;
        Annoy(n.b, c.state, object);
        n.body.actions.clear();
        n.b.Execute(0.02f);
        EXPECT_EQ(n.b.activity, c.activity) << c.name;
        EXPECT_EQ(n.b.reason, c.reason) << c.name;
        EXPECT_EQ((n.b.activity_flags & 0x200) != 0, c.weapon) << c.name;
        // The rows that do not reach the speech end here, as the rest checks the speech and its
        // end.
        if (c.activity != 35)
            continue;
        // The speech: weapon away, face the object, stop, speak at the state's level.
        ASSERT_GE(n.body.full_actions.size(), 4u) << c.name;
        // The speech must be the last action given, after the ones that prepare for it. Its second
        // word is the level: 1 for slightly annoyed, 2 for seriously.
        const HumanActionRequest& speech = n.body.full_actions.back();
        EXPECT_EQ(speech.type, 10u) << c.name;
        EXPECT_EQ(speech.words[0], uint32_t(NPC_TYPE_NEUTRAL)) << c.name;
        EXPECT_EQ(speech.words[1], c.state == STATE_SERIOUSLY_ANNOYED ? 2u : 1u) << c.name;
        EXPECT_GE(n.b.activity_duration, 5.0f) << c.name;
        EXPECT_LE(n.b.activity_duration, 10.0f) << c.name;
        // Just over the longest duration allowed above, so the speech has run out whatever length
        // was drawn for it.
        n.b.activity_time = 10.01f;
        n.b.Execute(0);
        EXPECT_EQ(n.b.reason, c.state == STATE_SERIOUSLY_ANNOYED ? "Annoyed 2 state over"
                                                                 : "Annoyed 1 state over")
            << c.name;
        // Execute has given the reason for the return; after this Update the state itself must be
        // neutral.
        n.b.Update(0.01f);
        EXPECT_EQ(n.b.Current(), STATE_NEUTRAL) << c.name;
    }
}

TEST(Annoyed, ObjectGoneAndRenewedAnnoyance) {
    Npc n(NPC_TYPE_NEUTRAL);
    Model_Entity_class* object = n.body.Add(1, Player_At(2));
    Annoy(n.b, STATE_SLIGHTLY_ANNOYED, object);
    n.b.Execute(0.02f);
    // A non-zero time, so that both outcomes can be told apart: 3 is kept when another entity
    // annoys, and falls to 0 when the same object does, which makes the speech start over.
    n.b.activity_time = 3;
    n.b.AddAnnoyance(n.body.Add(2, Player_At(3))); // another entity: no effect
    EXPECT_EQ(n.b.activity_time, 3);
    n.b.AddAnnoyance(object);
    EXPECT_EQ(n.b.activity_time, 0);
    n.b.OnObjectGone();
    EXPECT_EQ(n.b.reason, "Object of annoyance destroyed");
}

// Each level escalates to the next: slightly annoyed asks for 4, seriously annoyed for 2. The rows
// bracket the limits, the first between 17.5 and 19 seconds and the second between 35 and 38.
TEST(Annoyed, LongAnnoyanceEscalates) {
    const struct {
        int state;
        float seconds; // in the state before the check
        const char* filed;
    } cases[] = {
        {STATE_SLIGHTLY_ANNOYED, 19, "4 Was annoyed(1) for too long"},
        {STATE_SLIGHTLY_ANNOYED, 17.5f, ""},
        {STATE_SERIOUSLY_ANNOYED, 38, "2 Was annoyed(2) for too long"},
        {STATE_SERIOUSLY_ANNOYED, 35, ""},
    };
    for (const auto& c : cases) {
        Npc n(NPC_TYPE_NEUTRAL);
        Model_Entity_class* object = n.body.Add(1, Player_At(20));
        n.b.history.Tick(100); // long neutral before
        Annoy(n.b, c.state, object);
        // Activity and duration are forced so that the NPC is still busy approaching after the
        // long wait; an annoyance that ended by itself would leave nothing to escalate.
        n.b.activity = 34; // still approaching
        n.b.activity_duration = 1000;
        // The time is added to the history directly, without running frames, so nothing else in
        // the behaviour moves on during it.
        n.b.history.Tick(c.seconds);
        n.b.Execute(0.01f);
        EXPECT_EQ(Filed(n.b), c.filed) << c.state << " " << c.seconds;
        // Registered once, however many frames ask again.
        n.b.Execute(0.01f);
        EXPECT_LE(n.b.deferred.size(), 1u);
    }
}

// Asks for the probability without rolling it, so no seed is needed. A period of annoyance that
// ended 30 seconds ago blocks a new one completely, while one that ended 60 seconds ago raises the
// slight one from 0.4 to 0.6.
TEST(Annoyed, SwitchProbabilities) {
    const struct {
        const char* name;
        int current;
        float annoyed_ago; // seconds since an annoyed period ended (-1: never)
        int asked;
        float expected;
    } cases[] = {
        {"slightly, never annoyed", STATE_NEUTRAL, -1, STATE_SLIGHTLY_ANNOYED, 0.4f},
        {"slightly, annoyed 30 s ago", STATE_NEUTRAL, 30, STATE_SLIGHTLY_ANNOYED, 0},
        {"slightly, annoyed 60 s ago", STATE_NEUTRAL, 60, STATE_SLIGHTLY_ANNOYED, 0.6f},
        {"seriously from neutral", STATE_NEUTRAL, -1, STATE_SERIOUSLY_ANNOYED, 0.4f},
        {"seriously when slightly annoyed", STATE_SLIGHTLY_ANNOYED, -1, STATE_SERIOUSLY_ANNOYED,
         1.0f},
        {"seriously, annoyed 30 s ago", STATE_NEUTRAL, 30, STATE_SERIOUSLY_ANNOYED, 0},
    };
    for (const auto& c : cases) {
        Npc n(NPC_TYPE_NEUTRAL);
        // Different values for the two states, so that a mix-up shows: 40 gives 0.4 as it is,
        // while 50 gives 0.4 from neutral and 1.0 when already slightly annoyed.
        n.body.values.values[HV_STATE_WARNING1] = 40;
        n.body.values.values[HV_STATE_WARNING2] = 50;
        n.b.history.Tick(10);
        // Builds the past in order: 10 seconds neutral, 5 slightly annoyed, then neutral again for
        // the time of the row. A row with -1 keeps the neutral start alone.
        if (c.annoyed_ago >= 0) {
            n.b.history.Push(STATE_SLIGHTLY_ANNOYED);
            n.b.history.Tick(5);
            n.b.history.Push(STATE_NEUTRAL);
            n.b.history.Tick(c.annoyed_ago);
        }
        // The current state has to be the newest entry of the history, so a row that starts
        // annoyed pushes it last.
        if (c.current != STATE_NEUTRAL) {
            n.b.history.Push(c.current);
            n.b.history.Tick(1);
        }
        EXPECT_NEAR(n.b.GetSwitchProbability(c.asked, nullptr, nullptr), c.expected, 1e-6f)
            << c.name;
    }
}

std::vector<uint8_t> Saved(NpcController& c) {
    std::vector<uint8_t> bytes;
    FileClass f("npc", bytes);
    c.Save(f);
    return bytes;
}

TEST(Annoyed, SavedPushMemory) {
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN);
    const std::vector<uint8_t> fresh = Saved(c);
    // A fresh civilian's block ends with the annoyed block (i32 0, 0x21), the annoyed in car's
    // (1 byte), the fresh driving block (19), the fleeing block (13) and the controller's mark.
    const size_t at = fresh.size() - 1 - 13 - 19 - 1 - 5;
    // Checks the counted offset before anything is spliced in. If a later block changes its size,
    // the test stops here rather than failing in a confusing way further down.
    ASSERT_EQ(fresh[at + 4], 0x21);
    // Two records of culprits the save cannot name (id 0): counts 1.5 and 0.75, damages
    // 0.25 and 0.125.
    const std::vector<uint8_t> records = {
        1,   0, 0, 0,                                                       // not empty
        0,   0, 0, 0, 0, 0, 0xc0, 0x3f, 0, 0, 0x80, 0x3e, 1, 0, 0, 0, 0x22, // first, next
        0,   0, 0, 0, 0, 0, 0x40, 0x3f, 0, 0, 0x00, 0x3e, 0, 0, 0, 0, 0x22, // last
        0x21};
    // The new record is the fresh one with its 5 bytes of empty annoyed block replaced: what
    // stands before it, the two culprits, and what follows from offset 5 on.
    std::vector<uint8_t> bytes(fresh.begin(), fresh.begin() + std::ptrdiff_t(at));
    bytes.insert(bytes.end(), records.begin(), records.end());
    bytes.insert(bytes.end(), fresh.begin() + std::ptrdiff_t(at + 5), fresh.end());
    {
        // Created with type -1, so that a civilian's record coming back out of it must stem from
        // the load and not from the constructor.
        NpcController d(std::make_unique<Test_Body>(), -1);
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        d.Load(in);
        // Saving again must give the same bytes, which covers the order of the records and their
        // values as well as the blocks after them.
        EXPECT_EQ(Saved(d), bytes);
    }
    // Cut inside the annoyed block, or a last record that promises another: a text.
    std::vector<uint8_t> promising = bytes;
    // The offset is the list's leading 4 bytes, the first record's 17, and 12 into the second,
    // where its "next" field starts. Set to 1, it sends the loader on to read a third record out
    // of the bytes of the blocks behind.
    promising[at + 4 + 17 + 12] = 1;
    // The cuts fall inside the leading field, inside the first record, just before the closing
    // mark of the last record, and before the final byte of the whole save.
    for (size_t cut : {at + 2, at + 10, at + 4 + 17 + 16, bytes.size() - 1}) {
        NpcController d(std::make_unique<Test_Body>(), -1);
        // The buffer stays whole and just the stated size shrinks, so the loader must stop at the
        // size and not at the end of the memory.
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(cut));
        EXPECT_THROW(d.Load(in), Engine_Error) << cut;
    }
    NpcController d(std::make_unique<Test_Body>(), -1);
    FileClass in("npc", FILE_READ | FILE_USER_BUFFER, promising.data(), int(promising.size()));
    EXPECT_THROW(d.Load(in), Engine_Error);
}

} // namespace
