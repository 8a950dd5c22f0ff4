// The state history, the state and activity names, the timers, perception and the NPC types'
// tables (parts, dispatch, probabilities, overrides).
#include "behaviour_fixture.h"

#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The two lookups treat a number outside their tables differently: StateName gives the text
// "unknown state" for 7, 9 and -1, while ActivityName gives null for 45, so code that prints an
// activity has to check for null first.
TEST(BehaviourNames, StatesAndActivities) {
    const struct {
        int state;
        const char* name;
    } states[] = {{0, "panicked"},      {1, "frightened"},        {2, "attacking"},
                  {3, "fleeing"},       {4, "seriously annoyed"}, {5, "slightly annoyed"},
                  {6, "neutral"},       {7, "unknown state"},     {9, "unknown state"},
                  {-1, "unknown state"}};
    for (const auto& s : states)
        EXPECT_STREQ(StateName(s.state), s.name) << s.state;
    EXPECT_STREQ(ActivityName(0), "just entered state");
    // The two leading spaces belong to the string and are compared too, so trimming the table's
    // entry fails here.
    EXPECT_STREQ(ActivityName(6), "  randomly");
    EXPECT_STREQ(ActivityName(44), "bartering");
    EXPECT_EQ(ActivityName(45), nullptr);
}

// Records are kept newest first: Push puts the new state at index 0 and moves the older ones back.
// A record's age runs from the moment its state was entered, its duration covers only the time it
// was current.
TEST(StateHistory, PushTickAndTrim) {
    StateHistory h;
    ASSERT_EQ(h.records.size(), 1u);
    EXPECT_EQ(h.Current(), STATE_NEUTRAL);
    // Pushing the state that is already current adds no record, so the length of the history
    // counts changes of state, not calls.
    h.Push(STATE_NEUTRAL);
    EXPECT_EQ(h.records.size(), 1u);
    h.Tick(100);
    h.Push(STATE_FLEEING); // flushes the pending time first
    EXPECT_FLOAT_EQ(h.records[1].age, 100);
    EXPECT_FLOAT_EQ(h.records[1].duration, 100);
    h.Tick(60);
    // The first neutral record is now 100 + 60 = 160 s old though it lasted 100 s; the next 10 s
    // bring it to 170.
    h.Push(STATE_ATTACKING);
    h.Tick(10);
    h.Push(STATE_NEUTRAL);
    // Ages: 0 (6), 10 (2), 70 (3), 170 (6): the first older than 150 s stays, nothing after.
    h.Tick(1);
    // Adds no time, so the ages stay 1, 11, 71 and 171 s. All four records remain, since only what
    // lies behind the 171 s one may go.
    h.Tick(0);
    ASSERT_EQ(h.records.size(), 4u);
    h.Push(STATE_FLEEING);
    h.Tick(0);
    // Put in by hand (state, age, duration) behind a record already past 150 s; the ticks that
    // follow must take the history from six records back to five.
    h.records.push_back({STATE_PANICKED, 500, 10});
    h.Tick(1);
    h.Tick(0);
    EXPECT_EQ(h.records.size(), 5u); // the 171 s record is kept, the one after it dropped
    EXPECT_EQ(h.records.back().state, STATE_NEUTRAL);
}

TEST(StateHistory, TimeShares) {
    StateHistory h;
    // Right after construction or a push nothing is covered: every share is 0, never a
    // division by zero.
    EXPECT_EQ(h.TimeShare(STATE_NEUTRAL), 0.0f);
    EXPECT_EQ(h.TimeShare(STATE_NEUTRAL, 10), 0.0f);
    h.Push(STATE_FLEEING);
    EXPECT_EQ(h.TimeShare(STATE_FLEEING, 30), 0.0f);
    EXPECT_FALSE(std::isnan(h.TimeShare(STATE_FLEEING)));

    // Three stretches: 100 s neutral, 30 s fleeing and 20 s slightly annoyed, 150 s in all.
    StateHistory g;
    g.Tick(100);
    g.Push(STATE_FLEEING);
    g.Tick(30);
    g.Push(STATE_SLIGHTLY_ANNOYED);
    g.Tick(20);
    // The window reaches back from now: the last 40 s hold all 20 s of annoyance and the latest 20
    // of the 30 s of fleeing, so both shares are 20 / 40. The current stretch counts although no
    // Push has closed it.
    EXPECT_FLOAT_EQ(g.TimeShare(STATE_SLIGHTLY_ANNOYED, 40), 0.5f);
    EXPECT_FLOAT_EQ(g.TimeShare(STATE_FLEEING, 40), 0.5f);
    EXPECT_FLOAT_EQ(g.TimeShare(STATE_PANICKED, 40), 0.0f);
    // With no window given the whole history is the divisor, so the shares of the states add up to
    // 1.
    float sum = 0;
    for (int s = 0; s < STATE_COUNT_REAL; ++s)
        sum += g.TimeShare(s);
    EXPECT_FLOAT_EQ(sum, 1.0f);
    EXPECT_FLOAT_EQ(g.TimeShare(STATE_NEUTRAL), 100.0f / 150.0f);
}

// Two timers may share an id. AdvanceTimer touches the first match alone, whereas RemoveTimer
// takes out both timers with that id, which leaves one entry at the end.
TEST(BehaviourTimers, AddRemoveResetAdvanceAndFire) {
    Test_Body body;
    struct Timed final : NpcBehaviour {
        explicit Timed(Behaviour_Body& b) : NpcBehaviour(b, NPC_TYPE_CIVILIAN) {}
        void OnTimer(int id) override { fired.push_back(id); }
        std::vector<int> fired;
    } b(body);
    // The indexes used below rely on a new behaviour having no timers of its own, so this one
    // lands at timers[0].
    b.AddTimer(1, 1.0f);
    b.AddTimer(1, 2.0f);
    b.AddTimer(2, 0.5f);
    b.AdvanceTimer(1, 0.75f);
    EXPECT_FLOAT_EQ(b.timers[0].elapsed, 0.75f);
    EXPECT_FLOAT_EQ(b.timers[1].elapsed, 0.0f);
    b.ResetTimer(1);
    EXPECT_FLOAT_EQ(b.timers[0].elapsed, 0.0f);
    // One second makes the 1.0 s timer fire once and the 0.5 s timer twice; the second timer with
    // id 1 is only halfway through its 2.0 s. Calls come in the order the timers were added.
    b.Update(1.0f);
    EXPECT_EQ(b.fired, (std::vector<int>{1, 2, 2}));
    b.RemoveTimer(1);
    ASSERT_EQ(b.timers.size(), 1u);
    EXPECT_EQ(b.timers[0].id, 2);
}

TEST(BehaviourTimers, APeriodOfZeroOrLessNeverFires) {
    // A timer whose period is not positive would fire for ever in one frame; it never fires.
    Test_Body body;
    struct Timed final : NpcBehaviour {
        explicit Timed(Behaviour_Body& b) : NpcBehaviour(b, NPC_TYPE_BANDIT) {}
        void OnTimer(int id) override { ++fired; }
        int fired = 0;
    } b(body);
    b.AddTimer(1, 0.0f);
    b.AddTimer(2, -1.0f);
    b.AddTimer(3, 0.5f);
    b.Update(1.0f);
    // Both calls come from the third timer, 1.0 / 0.5 = 2; a call from either of the others would
    // raise the count.
    EXPECT_EQ(b.fired, 2);
}

TEST(BehaviourPerception, DistanceConeAndHiding) {
    Test_Body body;
    body.first_frame = true;
    body.values.values[HV_VIEW_DISTANCE] = 10;
    body.values.values[HV_FIELD_OF_VIEW] = 90;
    // The reach is inclusive: 10 is still seen at a view distance of 10, while the next target at
    // 10.01 is not.
    Model_Entity_class* ahead = body.Add(1, Npc_At(10, NPC_TYPE_CIVILIAN)); // exactly at reach
    Behaviour_Target_Info beyond = Npc_At(10.01f, NPC_TYPE_CIVILIAN);
    body.Add(2, beyond);
    Behaviour_Target_Info behind = Npc_At(-5, NPC_TYPE_BANDIT);
    Model_Entity_class* back = body.Add(4, behind);
    Model_Entity_class* hidden = body.Add(5, Npc_At(4, NPC_TYPE_COP));
    // This target is within reach and straight ahead, so only the hidden mark keeps it out of the
    // list.
    body.hidden[hidden] = 1;
    Behaviour_Target_Info crate;
    crate.position = Vector3D(2, 0, 0);
    body.Add(6, crate);
    NpcBehaviour b(body, NPC_TYPE_CIVILIAN);
    b.Perceive(0.0f);
    EXPECT_TRUE(b.flags & BF_PERCEIVED);
    ASSERT_EQ(b.seen.size(), 2u);
    // The seen list also holds NPCs in reach but outside the cone, such as the one at -5;
    // visible_count tells how many are really in view.
    EXPECT_EQ(b.visible_count, 1);
    EXPECT_EQ(b.seen[0], ahead);
    EXPECT_EQ(b.seen[1], back);
    // Later passes wait for the timer: 1 s, or a third while attacking.
    body.first_frame = false;
    b.perception_timer = 0.5f;
    b.seen.clear();
    // Leaves 0.25 s on the timer, so no pass runs and the list emptied by hand stays empty. The
    // next call brings it to 0, which runs the pass and sets the timer to 1 s again.
    b.Perceive(0.25f);
    EXPECT_TRUE(b.seen.empty());
    b.Perceive(0.25f);
    EXPECT_EQ(b.seen.size(), 2u);
    EXPECT_FLOAT_EQ(b.perception_timer, 1.0f);
}

TEST(BehaviourPerception, OnTheConesEdgeIsOutside) {
    // With no opening at all the cone is its edge: a target straight ahead lies on it.
    Test_Body body;
    body.first_frame = true;
    body.values.values[HV_FIELD_OF_VIEW] = 0;
    body.Add(1, Npc_At(5, NPC_TYPE_NEUTRAL));
    NpcBehaviour b(body, NPC_TYPE_COP);
    b.Perceive(0);
    EXPECT_EQ(b.seen.size(), 1u);
    EXPECT_EQ(b.visible_count, 0);
    EXPECT_FALSE(b.IsPointInView(Vector3D(5, 0, 0), false));
    // Passing true leaves out the cone but not the distance. The view distance is not set in this
    // test, so it relies on the fixture's default reaching 5 but not 31.
    EXPECT_TRUE(b.IsPointInView(Vector3D(5, 0, 0), true));
    EXPECT_FALSE(b.IsPointInView(Vector3D(31, 0, 0), true));
}

TEST(BehaviourPerception, NoiseIsHeardByDistance) {
    Test_Body body;
    Behaviour_Target_Info source;
    source.position = Vector3D(10, 0, 0);
    Model_Entity_class* s = body.Add(1, source);
    struct Hearing final : NpcBehaviour {
        explicit Hearing(Behaviour_Body& b) : NpcBehaviour(b, NPC_TYPE_COP) {}
        void OnNoise(int kind, Model_Entity_class*, int value) override { ++heard; }
        void OnCarAlarm(Model_Entity_class*, Model_Entity_class* c) override { culprit = c; }
        int heard = 0;
        Model_Entity_class* culprit = nullptr;
    } b(body);
    const auto noise = [&](float radius) {
        // The noise message is packed: a float radius at 0, one byte at 4 and a 32-bit value at 5.
        // That value is unaligned, hence the memcpy.
        uint8_t p[9];
        std::memcpy(p, &radius, 4);
        p[4] = 1;
        const int32_t v = 3;
        std::memcpy(p + 5, &v, 4);
        b.OnMessage(s, 104, p, sizeof p);
    };
    Random_Seed(1);
    for (int i = 0; i < 200; ++i)
        noise(10); // distance = radius x HearFactor: never
    EXPECT_EQ(b.heard, 0);
    source.position = Vector3D(0, 0, 0);
    // The body keeps its own copy of the target's data, so the changed position takes effect only
    // by adding it again under the same number.
    body.Add(1, source);
    for (int i = 0; i < 200; ++i)
        noise(10); // distance 0: always
    EXPECT_EQ(b.heard, 200);
    noise(10);
    // Three bytes cannot even hold the radius. The count of 201 is the 200 calls plus the single
    // full message before this one.
    uint8_t cut[3] = {1, 2, 3};
    b.OnMessage(s, 104, cut, sizeof cut); // too short: nothing
    EXPECT_EQ(b.heard, 201);
    body.Add(7, Player_At(3));
    // The alarm message carries the culprit as a 4-byte entity number, which must arrive in
    // OnCarAlarm as the entity itself.
    const uint32_t culprit = 7;
    uint8_t alarm[4];
    std::memcpy(alarm, &culprit, 4);
    b.OnMessage(s, 109, alarm, sizeof alarm);
    EXPECT_EQ(b.culprit, Test_Body::Handle(7));
}

// A part that logs the slot calls it gets, by its class name.
struct Logging_Part final : BehaviourPart {
    Logging_Part(BehaviourState& b, Part_Id id, std::vector<std::string>& log)
        : BehaviourPart(b, id), log(log) {}
    // Logs whichever slot arrives without telling them apart, so a test has to clear the log
    // between two calls it wants to compare.
    void Handle(Npc_Slot, const Npc_Slot_Args&) override { log.push_back(Part_Name(id)); }
    std::vector<std::string>& log;
};

TEST(NpcTypes, PartsOverridesAndHostility) {
    const struct {
        int type;
        size_t parts;
        float panic, attack, fear;
        int cleared[2];
    } rows[] = {{0, 12, 50, 0, 100, {0, 3}},
                {1, 15, 5, 100, 10, {1, -1}},
                {2, 15, 5, 100, 10, {2, -1}},
                {3, 16, 7, 100, 10, {3, -1}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        Test_Body body;
        NpcBehaviour b(body, r.type);
        EXPECT_EQ(b.GetNpcType(), r.type);
        EXPECT_EQ(Npc_Type_Parts(r.type).size(), r.parts);
        EXPECT_EQ(body.values.values[HV_STATE_PANIC], r.panic);
        EXPECT_EQ(body.values.values[HV_STATE_ATTACK], r.attack);
        EXPECT_EQ(body.values.values[HV_STATE_FEAR], r.fear);
        EXPECT_EQ(body.values.values[HV_REACTION_COMMAND], 1.0f);
        // Each type is not hostile to the kind with its own number, and type 0 also spares kind 3.
        // The filler -1 matches no kind.
        for (int k = 0; k < TARGET_KIND_COUNT; ++k)
            EXPECT_EQ(b.hostility[k], (k == r.cleared[0] || k == r.cleared[1]) ? 0 : 1) << k;
        // The first update writes the overrides again.
        body.values.values[HV_STATE_PANIC] = 77;
        // The rewrite does not depend on time passing: for type 0 the 77 turns back into 50 with a
        // step of zero.
        b.Update(0.0f);
        EXPECT_EQ(body.values.values[HV_STATE_PANIC], r.panic);
    }
    // Types outside 0 to 3 give null instead of a behaviour. The temporary body lives until the
    // end of the statement, which covers the call.
    EXPECT_EQ(Make_Npc_Behaviour(*std::make_unique<Test_Body>(), -1), nullptr);
    EXPECT_EQ(Make_Npc_Behaviour(*std::make_unique<Test_Body>(), 4), nullptr);
}

TEST(NpcTypes, SwitchProbabilities) {
    Test_Body body;
    body.values.values[HV_STATE_NORMAL] = 40;
    NpcBehaviour civilian(body, NPC_TYPE_CIVILIAN);
    EXPECT_EQ(civilian.GetSwitchProbability(STATE_ATTACKING, nullptr, nullptr), 0.0f);
    EXPECT_EQ(civilian.GetSwitchProbability(STATE_FLEEING, nullptr, nullptr), 1.0f);
    // The level is a percentage: 40 / 100 = 0.4.
    EXPECT_FLOAT_EQ(civilian.GetSwitchProbability(STATE_NEUTRAL, nullptr, nullptr), 0.4f);
    EXPECT_EQ(civilian.GetSwitchProbability(STATE_NONE, nullptr, nullptr), 0.0f);
    civilian.history.Push(STATE_PANICKED); // from panic: the fear level's tolerance (no fear)
    EXPECT_EQ(civilian.GetSwitchProbability(STATE_NEUTRAL, nullptr, nullptr), 1.0f);
}

TEST(NpcTypes, ExecuteAndPickedSlots) {
    const struct {
        int type;
        Npc_Slot slot;
        int state;
        bool in_car;
        uint32_t flags;
        int32_t mission;
        Part_Id part;
    } rows[] = {
        {0, SLOT_EXECUTE, 0, false, 0, 0, PART_PANIC_IN_CAR},
        {2, SLOT_EXECUTE, 0, false, 0, 0, PART_BERSERK},
        {2, SLOT_EXECUTE, 0, true, 0, 0, PART_PANIC_IN_CAR},
        {1, SLOT_EXECUTE, 1, false, 0, 0, PART_FRIGHTENED},
        {1, SLOT_EXECUTE, 1, true, 0, 0, PART_NOTHING},
        {0, SLOT_EXECUTE, 2, false, 0, 0, PART_NOTHING},
        {3, SLOT_EXECUTE, 2, false, 0, 0, PART_OFFENSIVE},
        {3, SLOT_EXECUTE, 3, false, 0, 0, PART_AI_FLEEING},
        {3, SLOT_EXECUTE, 4, true, 0, 0, PART_PURSUIT},
        {2, SLOT_EXECUTE, 4, true, 0, 0, PART_ANNOYED_IN_CAR},
        {2, SLOT_EXECUTE, 4, false, 0, 0, PART_ANNOYED},
        {3, SLOT_EXECUTE, 5, true, 0, 0, PART_ANNOYED_IN_CAR},
        {0, SLOT_EXECUTE, 6, true, 0, 0, PART_DRIVING},
        {2, SLOT_EXECUTE, 6, false, 0x40, 1, PART_MISSION_REACTION},
        {2, SLOT_EXECUTE, 6, false, 0x80, 0, PART_GUARD},
        {0, SLOT_EXECUTE, 6, false, 0x80, 0, PART_NEUTRAL_STATE},
        {1, SLOT_EXECUTE, 6, false, 0, 0, PART_NEUTRAL_STATE},
        {2, SLOT_DESTINATION_REACHED, 6, false, 0x40, 1, PART_GUARD},
        {0, SLOT_DESTINATION_REACHED, 6, false, 0, 1, PART_MISSION_REACTION},
        {0, SLOT_DESTINATION_REACHED, 0, false, 0, 0, PART_PANIC},
        {3, SLOT_DESTINATION_REACHED, 0, false, 0, 0, PART_BERSERK},
        {3, SLOT_DESTINATION_REACHED, 5, false, 0, 0, PART_NOTHING},
        {3, SLOT_CAR_ARRIVED, 4, true, 0, 0, PART_PURSUIT},
        {3, SLOT_CAR_ARRIVED, 5, true, 0, 0, PART_NOTHING},
        {2, SLOT_CAR_ARRIVED, 5, true, 0, 0, PART_DRIVING},
        {2, SLOT_CAR_PARKED, 6, true, 0, 0, PART_DRIVING},
        {2, SLOT_CAR_PARKED, 5, true, 0, 0, PART_NOTHING},
        {3, SLOT_CAR_BRAKED, 4, true, 0, 0, PART_PURSUIT},
        {1, SLOT_LEAVING_CAR, 4, true, 0, 0, PART_ANNOYED_IN_CAR},
        {1, SLOT_LEFT_CAR, 6, true, 0, 0, PART_NOTHING},
        {1, SLOT_CAR_LANDED, 6, true, 0, 0, PART_DRIVING},
    };
    // The pick depends on the arguments alone, so no behaviour is built. In state 4 in a car, for
    // example, type 3 gets PART_PURSUIT and type 2 PART_ANNOYED_IN_CAR; PART_NOTHING means no part
    // takes the slot.
    for (const auto& r : rows)
        EXPECT_EQ(Npc_Slot_Pick(r.type, r.slot, r.state, r.in_car, r.flags, r.mission), r.part)
            << "type " << r.type << " slot " << r.slot << " state " << r.state;
}

TEST(NpcTypes, MultiPartSlotsRunInOrder) {
    const struct {
        int type;
        const char* order;
    } rows[] = {
        {0, "PanicInCar FearLevel AimWatcher Frightened Annoyed NeutralState"},
        {1, "PanicInCar FearLevel AimWatcher Frightened NeutralState Guard Offensive Annoyed"},
        {2, "PanicInCar FearLevel AimWatcher Frightened NeutralState Annoyed Guard Offensive"},
        {3, "PanicInCar FearLevel AimWatcher Frightened NeutralState Guard Offensive Annoyed"},
    };
    for (const auto& r : rows) {
        Test_Body body;
        NpcBehaviour b(body, r.type);
        std::vector<std::string> log;
        // PART_COMMON keeps its real part and so does not show up in the expected orders. The
        // order comes from the type's table: type 2 runs Annoyed before Guard and Offensive, types
        // 1 and 3 after them.
        for (Part_Id id : Npc_Type_Parts(r.type))
            if (id != PART_COMMON)
                b.Replace_Part(id, std::make_unique<Logging_Part>(b, id, log));
        b.OnMessage(nullptr, 1, nullptr, 0);
        std::string joined;
        for (const std::string& s : log)
            joined += (joined.empty() ? "" : " ") + s;
        EXPECT_EQ(joined, r.order) << r.type;
        log.clear();
        // Adds nothing if the state is still neutral; it makes sure the reaction below starts from
        // there.
        b.history.Push(STATE_NEUTRAL);
        b.ReactToSeen(0.1f);
        EXPECT_EQ(log.back(), "Driving");
        EXPECT_EQ(log.size(), r.type == NPC_TYPE_COP ? 8u : r.type == NPC_TYPE_CIVILIAN ? 6u : 7u);
    }
}

} // namespace
