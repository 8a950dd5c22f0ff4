// The saved blocks of an NPC's controller and behaviour: a fresh NPC saved, loaded and saved
// again gives the same bytes; the layout field by field; requests, deferred requests and
// timers across a save; damaged blocks fail with a text.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Saved(NpcController& c) {
    std::vector<uint8_t> bytes;
    FileClass f("record", bytes);
    c.Save(f);
    return bytes;
}

std::unique_ptr<NpcController> Loaded(const std::vector<uint8_t>& bytes, size_t size) {
    auto c = std::make_unique<NpcController>(std::make_unique<Test_Body>(), -1);
    FileClass f("record", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(size));
    c->Load(f);
    return c;
}

// Walks a block field by field.
struct Fields {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    int32_t I() {
        int32_t v;
        std::memcpy(&v, &b.at(at + 3) - 3, 4);
        at += 4;
        return v;
    }
    float F() {
        float v;
        std::memcpy(&v, &b.at(at + 3) - 3, 4);
        at += 4;
        return v;
    }
    uint8_t B() { return b.at(at++); }
};

TEST(BehaviourRecords, FreshNpcLayoutFieldByField) {
    const struct {
        int type;
        int hostility[6];
    } rows[] = {{0, {0, 1, 1, 0, 1, 1}},
                {1, {1, 0, 1, 1, 1, 1}},
                {2, {1, 1, 0, 1, 1, 1}},
                {3, {1, 1, 1, 0, 1, 1}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        Random_Seed(9);
        NpcController c(std::make_unique<Test_Body>(), r.type);
        const float perception = c.Behaviour()->perception_timer;
        const std::vector<uint8_t> bytes = Saved(c);
        Fields f{bytes};
        EXPECT_EQ(f.I(), CONTROLLER_NOT_PLACED);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.F(), 0.45f);
        EXPECT_EQ(f.I(), -1); // level
        EXPECT_EQ(f.I(), -1); // no AI world
        EXPECT_EQ(f.B(), 0x7b);
        EXPECT_EQ(f.I(), -1); // square column
        EXPECT_EQ(f.I(), -1); // row
        EXPECT_EQ(f.B(), 0);  // no program
        EXPECT_EQ(f.I(), -1); // no waypoint
        EXPECT_EQ(f.F(), -1e20f);
        EXPECT_EQ(f.F(), -1e20f);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.B(), 0x6f);
        EXPECT_EQ(f.I(), r.type);
        // A fresh fear level: fear, source point, strongest, no source, three timers, mark.
        const auto fear_level = [&f] {
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.I(), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.B(), 0x89);
        };
        // The civilian's fear level comes first; the armed types' berserk state (aim step
        // counter 0) before the common block.
        if (r.type == NPC_TYPE_CIVILIAN) {
            fear_level();
        } else {
            EXPECT_EQ(f.I(), 0);
            EXPECT_EQ(f.B(), 0x65);
        }
        // The common block.
        EXPECT_EQ(f.I(), 0); // reserved
        EXPECT_EQ(f.I(), 1); // one history record {6, 0, 0}
        EXPECT_EQ(f.I(), 6);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.B(), 0x28);
        EXPECT_EQ(f.F(), 0.0f); // pending
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.I(), 1); // stale
        EXPECT_EQ(f.B(), 0x61);
        EXPECT_EQ(f.I(), 0); // object
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.I(), 0); // second entity
        EXPECT_EQ(f.I(), int32_t(BF_FIRST_UPDATE));
        EXPECT_EQ(f.I(), 0); // queue
        EXPECT_EQ(f.I(), 0); // deferred
        EXPECT_EQ(f.I(), 0); // timers
        EXPECT_EQ(f.I(), 0); // activity
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.I(), STATE_NONE); // original request
        EXPECT_EQ(f.I(), 0);          // mission flags
        EXPECT_EQ(f.F(), 0.0f);       // object check timer
        EXPECT_EQ(f.F(), perception);
        EXPECT_EQ(f.I(), 0); // spare word
        EXPECT_EQ(f.I(), 0); // partner
        EXPECT_EQ(f.I(), 0); // user
        EXPECT_EQ(f.I(), 0); // seen
        EXPECT_EQ(f.I(), 0); // visible
        for (int h : r.hostility)
            EXPECT_EQ(f.I(), h);
        EXPECT_EQ(f.B(), 0x11);
        if (r.type != NPC_TYPE_CIVILIAN)
            fear_level();
        // The panic state's and the panic in car's markers.
        EXPECT_EQ(f.B(), 0xad);
        EXPECT_EQ(f.B(), 0x86);
        // The aim watcher: no records. The frightened state: no scares, fear timer 0. The
        // annoyed state: no push memory.
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.B(), 0x07);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.B(), 0xd4);
        // The neutral state on foot: no AI world, copping road, crossing, saved activity,
        // bandit list or buddy.
        EXPECT_EQ(f.I(), -1);
        EXPECT_EQ(f.B(), 0);
        EXPECT_EQ(f.B(), 0);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.B(), 0);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.B(), 0x05);
        // The mission post: watch timer, no post world, level 0, post (0, 0), radius -1,
        // killer timer 0, no mission entity.
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.F(), -1.0f);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.B(), 0x32);
        if (r.type != NPC_TYPE_CIVILIAN) {
            // The guard: watch timer, no post world, level 0, post (0, 0), radii -1.
            EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.I(), 0);
            EXPECT_EQ(f.I(), 0);
            EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.F(), -1.0f);
            EXPECT_EQ(f.F(), -1.0f);
            EXPECT_EQ(f.B(), 0x63);
        }
        EXPECT_EQ(f.I(), 0);
        EXPECT_EQ(f.B(), 0x21);
        // The annoyed in car's marker; the cop's pursuit: route point, sample timer, sample
        // point, all 0.
        EXPECT_EQ(f.B(), 0x23);
        if (r.type == NPC_TYPE_COP) {
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.B(), 0x24);
        }
        if (r.type != NPC_TYPE_CIVILIAN) {
            // The attacking state: three empty target lists, countdowns 0, no current target,
            // planned-at (0, 0, 0), burst timer 0, intensity 1.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(f.I(), 0);
            EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.B(), '0');
            EXPECT_EQ(f.I(), -1);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(f.F(), 0.0f);
            EXPECT_EQ(f.F(), 1.0f);
            EXPECT_EQ(f.B(), 'd');
        }
        // The driving state: no home world, no home section, direction +1, no chase.
        EXPECT_EQ(f.B(), 0);
        EXPECT_EQ(f.B(), 0);
        EXPECT_EQ(f.I(), 1);
        EXPECT_EQ(f.I(), -1);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.B(), 0xa2);
        // The fleeing state: the flee-from point (0, 0, 0).
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.F(), 0.0f);
        EXPECT_EQ(f.B(), 0x0d);
        EXPECT_EQ(f.B(), 0x52);
        EXPECT_EQ(f.at, bytes.size());
        // Load and save again: the same bytes.
        EXPECT_EQ(Saved(*Loaded(bytes, bytes.size())), bytes);
    }
}

TEST(BehaviourRecords, NoBehaviourWritesTypeMinusOneAndTheMarker) {
    NpcController c(std::make_unique<Test_Body>(), -1);
    const std::vector<uint8_t> bytes = Saved(c);
    ASSERT_EQ(bytes.size(), 4u + 16 + 8 + 1 + 8 + 1 + 20 + 1 + 4 + 1);
    Fields f{bytes};
    f.at = bytes.size() - 5;
    EXPECT_EQ(f.I(), -1);
    EXPECT_EQ(f.B(), 0x52);
    EXPECT_EQ(Loaded(bytes, bytes.size())->Behaviour(), nullptr);
}

TEST(BehaviourRecords, WorkAcrossASave) {
    Test_Body* view = new Test_Body;
    NpcController c(std::unique_ptr<Behaviour_Body>(view), NPC_TYPE_BANDIT);
    BehaviourState& b = *c.Behaviour();
    b.history.Tick(2);
    b.history.Push(STATE_FLEEING);
    b.history.Tick(1);
    b.AddTimer(7, 0.5f);
    b.AdvanceTimer(7, 0.25f);
    DeferredRequest d;
    d.first_state = STATE_FLEEING;
    d.position = Vector3D(1, 2, 3);
    d.period = 1.0f;
    d.max_failures = 2;
    d.condition = DEFERRED_NEVER;
    b.RequestDeferredState(d);
    b.queue.push_back({STATE_FLEEING, nullptr, std::nullopt, 1, STATE_PANICKED});
    b.reason = "not saved";
    const std::vector<uint8_t> bytes = Saved(c);
    std::unique_ptr<NpcController> l = Loaded(bytes, bytes.size());
    BehaviourState& r = *l->Behaviour();
    EXPECT_EQ(r.GetNpcType(), NPC_TYPE_BANDIT);
    ASSERT_EQ(r.history.records.size(), 2u);
    EXPECT_EQ(r.Current(), STATE_FLEEING);
    ASSERT_EQ(r.queue.size(), 1u);
    EXPECT_FALSE(r.queue[0].position.has_value());
    EXPECT_EQ(r.queue[0].original, STATE_PANICKED);
    EXPECT_STREQ(r.queue[0].reason, "");
    ASSERT_EQ(r.timers.size(), 1u);
    EXPECT_FLOAT_EQ(r.timers[0].elapsed, 0.25f);
    ASSERT_EQ(r.deferred.size(), 1u);
    EXPECT_EQ(r.deferred[0].condition, DEFERRED_NEVER);
    EXPECT_EQ(Saved(*l), bytes);
    // The never-holding request keeps expiring after the load.
    r.queue.clear();
    r.Update(1.0f);
    r.Update(1.0f);
    EXPECT_TRUE(r.deferred.empty());
}

TEST(BehaviourRecords, DamagedBlocksFailWithAText) {
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_COP);
    c.Behaviour()->AddTimer(1, 1.0f);
    const std::vector<uint8_t> bytes = Saved(c);
    // Every cut fails (the last byte, the controller's marker, included).
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(Loaded(bytes, n), Engine_Error) << n;

    // Offsets of the counts in a fresh cop's block.
    const size_t common = 4 + 16 + 8 + 1 + 8 + 1 + 20 + 1 + 4;
    const size_t berserk = 4 + 1; // the cop's berserk block comes before the common one
    const size_t history_count = common + berserk + 4;
    const size_t queue_count = history_count + 4 + 13 + 4 + 28 + 4 + 1 + 4 + 12 + 4 + 4;
    const struct {
        size_t at;
        int32_t value;
        const char* text;
    } rows[] = {
        {history_count, 0x7fffffff, "bad state history count"},
        {history_count, -1, "bad state history count"},
        {queue_count, 100000, "bad request count"},
        {queue_count + 4, 1000, "bad deferred request count"},
        {common - 4, 9, "unknown type 9"},
        {common - 4, -2, "unknown type -2"},
        {4 + 16 + 8 + 1 + 8, 1, "bad waypoint count"},
    };
    for (const auto& r : rows) {
        std::vector<uint8_t> bad = bytes;
        if (r.at == 4 + 16 + 8 + 1 + 8)
            bad[r.at] = uint8_t(r.value);
        else
            std::memcpy(&bad[r.at], &r.value, 4);
        try {
            Loaded(bad, bad.size());
            ADD_FAILURE() << r.text;
        } catch (const Engine_Error& e) {
            EXPECT_NE(std::string(e.Text()).find(r.text), std::string::npos) << e.Text();
        }
    }
}

TEST(BehaviourRecords, UnknownDeferredConditionFailsTheLoad) {
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_NEUTRAL);
    DeferredRequest d;
    d.first_state = STATE_NEUTRAL;
    d.condition = DEFERRED_NEVER;
    c.Behaviour()->RequestDeferredState(d);
    std::vector<uint8_t> bytes = Saved(c);
    // The condition id follows first state, target, has-position (0), period and elapsed.
    const size_t common = 4 + 16 + 8 + 1 + 8 + 1 + 20 + 1 + 4;
    const size_t berserk = 4 + 1; // the neutral's berserk block comes before the common one
    const size_t deferred = common + berserk + 4 + 4 + 13 + 4 + 28 + 4 + 1 + 4 + 12 + 4 + 4 + 4 + 4;
    const size_t condition = deferred + 4 + 4 + 1 + 4 + 4;
    int32_t id;
    std::memcpy(&id, &bytes[condition], 4);
    ASSERT_EQ(id, DEFERRED_NEVER);
    for (int32_t bad : {16, -1, 0x7fffffff}) {
        std::memcpy(&bytes[condition], &bad, 4);
        EXPECT_THROW(Loaded(bytes, bytes.size()), Engine_Error) << bad;
    }
}

} // namespace
