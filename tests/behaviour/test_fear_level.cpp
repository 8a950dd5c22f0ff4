// The fear level: the decay of the fear, what damage and explosions add to it, the periodic
// reports of overflowing fear and of hurt, and its saved block.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Counts the slots a part receives.
struct Counting_Part final : BehaviourPart {
    // Keeps a reference to the caller's log, not a copy, so the test can read the slots after the
    // part has been handed over to the behaviour.
    Counting_Part(BehaviourState& b, Part_Id id, std::vector<Npc_Slot>& log)
        : BehaviourPart(b, id), log(log) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args&) override { log.push_back(slot); }
    std::vector<Npc_Slot>& log;
};

// The ids double as kernel ids in the message payloads, so 0 stays free to mean no attacker or no
// sender.
constexpr int SELF = 9, PLAYER = 1, STRANGER_NPC = 2, STRANGER = 3;

// The NPC under test stands at 0, with the player at 4, a bandit at 6 and a civilian at 3. The
// constructor runs one update and then empties the queue, so requests filed during setup don't
// reach a test.
struct Npc {
    explicit Npc(int type = NPC_TYPE_NEUTRAL) : b(body, type) {
        body.values.values[HV_SELF_PRESERVATION] = 50;
        body.self = body.Add(SELF, Npc_At(0, type));
        body.Add(PLAYER, Player_At(4));
        body.Add(STRANGER_NPC, Npc_At(6, NPC_TYPE_BANDIT));
        body.Add(STRANGER, Npc_At(3, NPC_TYPE_CIVILIAN));
        b.Update(0);
        b.queue.clear();
    }
    Model_Entity_class* E(int n) { return Test_Body::Handle(n); }
    // Message 100: `sender` was damaged by `attacker` (0: none).
    void Damage(int sender, int attacker, int32_t amount, bool heavy = false) {
        // Payload layout: attacker id in bytes 0 to 3, amount in 4 to 7, the heavy flag in byte 8.
        // The remaining bytes stay zero.
        uint8_t p[13] = {};
        const uint32_t id = uint32_t(attacker);
        std::memcpy(p, &id, 4);
        std::memcpy(p + 4, &amount, 4);
        p[8] = heavy ? 1 : 0;
        b.OnMessage(E(sender), 100, p, sizeof p);
    }
    // Message 107: an explosion at x on the axis.
    void Explosion(int sender, float x, float radius, uint8_t kind) {
        // Payload layout: three position floats, the radius at byte 12 and the kind at byte 16. A
        // sender of 0 is passed on as a null entity.
        uint8_t p[17] = {};
        const float f[4] = {x, 0, 0, radius};
        std::memcpy(p, f, 16);
        p[16] = kind;
        b.OnMessage(sender ? E(sender) : nullptr, 107, p, sizeof p);
    }
    // Must stay declared before `b`: members are built in declaration order, and `b` is
    // constructed from this body.
    Test_Body body;
    NpcBehaviour b;
};

// Fear halves every 30 s, so 60 s keeps a quarter. An NPC ducking in panic loses half in 9.77 s.
TEST(FearLevel, DecayTable) {
    const struct {
        bool ducking;
        float seconds;
        float kept;
    } cases[] = {
        {false, 30.0f, 0.5f}, {false, 60.0f, 0.25f}, {true, 9.77f, 0.5f}, {false, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        Npc n;
        n.Explosion(PLAYER, 0, 10, 1); // 100
        ASSERT_NEAR(n.b.GetFearLevel(), 100.0f, 1e-3f);
        if (c.ducking) {
            n.b.history.Push(STATE_PANICKED);
            n.b.activity = 2;
        }
        // Steps of 0.01 s, the last one shortened to end exactly on c.seconds. The 1e-4 margin
        // keeps accumulated rounding from adding a sliver of a tick, and a case of 0 s never ticks
        // at all.
        for (float t = 0; t < c.seconds - 1e-4f; t += 0.01f)
            n.b.TickFearLevel(std::min(0.01f, c.seconds - t));
        EXPECT_NEAR(n.b.GetFearLevel() / 100.0f, c.kept, 0.005f) << c.ducking << " " << c.seconds;
    }
}

// A blast adds 100 x (1 - distance / radius), so 50 at distance 5 of 10 and nothing at the edge;
// one not set off by the player counts a third, 16.7. Damage to the NPC itself counts in full from
// the player and a third from another NPC (30 gives 10).
TEST(FearLevel, WhatDamageAndExplosionsAdd) {
    const struct {
        const char* name;
        int state;
        int type;
        bool damage; // else an explosion
        int sender, attacker;
        float amount_or_distance;
        bool hidden;
        float added;
    } cases[] = {
        {"self hurt by the player", STATE_NEUTRAL, 1, true, SELF, PLAYER, 30, false, 30},
        {"self hurt by an NPC", STATE_NEUTRAL, 1, true, SELF, STRANGER_NPC, 30, false, 10},
        {"stranger hurt by the player", STATE_NEUTRAL, 1, true, STRANGER, PLAYER, 30, false, 2.1f},
        {"own damage to others", STATE_NEUTRAL, 1, true, STRANGER, SELF, 30, false, 0},
        {"unseen damage", STATE_NEUTRAL, 1, true, STRANGER, PLAYER, 30, true, 0},
        {"frightened civilian, stranger hurt", STATE_FRIGHTENED, 0, true, STRANGER, PLAYER, 30,
         false, 0},
        {"frightened civilian, self hurt", STATE_FRIGHTENED, 0, true, SELF, PLAYER, 30, false, 30},
        {"player's blast at 5", STATE_NEUTRAL, 1, false, PLAYER, 0, 5, false, 50},
        {"someone's blast at 5", STATE_NEUTRAL, 1, false, STRANGER, 0, 5, false, 50.0f / 3},
        {"blast at 10", STATE_NEUTRAL, 1, false, PLAYER, 0, 10, false, 0},
        {"own blast", STATE_NEUTRAL, 1, false, SELF, 0, 5, false, 0},
        {"frightened civilian, blast", STATE_FRIGHTENED, 0, false, PLAYER, 0, 5, false, 0},
    };
    for (const auto& c : cases) {
        Npc n(c.type);
        if (c.state != STATE_NEUTRAL)
            n.b.history.Push(c.state);
        // Visibility is looked up by the sender, which for damage is the victim and not the
        // attacker.
        if (c.hidden)
            n.body.hidden[n.E(c.sender)] = 1;
        if (c.damage)
            n.Damage(c.sender, c.attacker, int32_t(c.amount_or_distance));
        else
            n.Explosion(c.sender, c.amount_or_distance, 10, 1);
        EXPECT_NEAR(n.b.GetFearLevel(), c.added, 1e-3f) << c.name;
        // The fear source is checked just for damage that added fear, and it must be the attacker,
        // not the entity that was hurt.
        if (c.added > 0 && c.damage)
            EXPECT_EQ(n.b.GetFearSource(), n.E(c.attacker)) << c.name;
    }
}

// Self-preservation sets the rate of the reports: at 100 about one every 0.05 s, at 50 about one a
// second.
TEST(FearLevel, ReportsComeOncePerPeriod) {
    const struct {
        float self_preservation;
        int reports; // in one second of overflowing fear
    } cases[] = {{100, 20}, {50, 1}, {0, 0}};
    for (const auto& c : cases) {
        Npc n;
        std::vector<Npc_Slot> log;
        n.b.Replace_Part(PART_FRIGHTENED,
                         std::make_unique<Counting_Part>(n.b, PART_FRIGHTENED, log));
        n.body.values.values[HV_SELF_PRESERVATION] = c.self_preservation;
        // Two blasts at distance 0 add 100 each. With a half-life of 30 s the fear is still about
        // 195 after the second that is ticked below.
        n.Explosion(PLAYER, 0, 10, 1);
        n.Explosion(PLAYER, 0, 10, 1); // 200: above the threshold all along
        for (int i = 0; i < 100; ++i)
            n.b.TickFearLevel(0.01f);
        EXPECT_NEAR(double(std::count(log.begin(), log.end(), SLOT_VAST_DAMAGE)), c.reports, 1)
            << c.self_preservation;
    }
}

// A heavy hit is reported by one check and then forgotten, while low health is reported again by
// each check: 2.5 s hold two of them.
TEST(FearLevel, HurtChecksOncePerSecond) {
    const struct {
        const char* name;
        int hp;
        bool heavy_hit;
        int hurts; // in 2.5 s
    } cases[] = {
        {"healthy", 100, false, 0},
        {"heavy hit once", 100, true, 1},
        {"low on health", 9, false, 2},
    };
    for (const auto& c : cases) {
        Npc n;
        std::vector<Npc_Slot> log;
        // The counter takes the panic part's place before the hit is dealt. It logs every slot it
        // gets, hence the count of SLOT_HURT alone at the end.
        n.b.Replace_Part(PART_PANIC, std::make_unique<Counting_Part>(n.b, PART_PANIC, log));
        n.body.hp = c.hp;
        if (c.heavy_hit)
            n.Damage(SELF, PLAYER, 5, true);
        for (int i = 0; i < 250; ++i)
            n.b.TickFearLevel(0.01f);
        EXPECT_EQ(std::count(log.begin(), log.end(), SLOT_HURT), c.hurts) << c.name;
    }
}

// The probability of returning to neutral falls with the fear, here as 1 - fear / 50: 20 gives
// 0.6. The second hit brings the fear to 60, since no tick lets it decay in between, and the
// result stops at 0 instead of going negative.
TEST(FearLevel, ToleranceOfAReturnFromPanic) {
    Npc n;
    n.b.history.Push(STATE_PANICKED);
    EXPECT_FLOAT_EQ(n.b.GetSwitchProbability(STATE_NEUTRAL, nullptr, nullptr), 1.0f);
    n.Damage(SELF, PLAYER, 20);
    EXPECT_NEAR(n.b.GetSwitchProbability(STATE_NEUTRAL, nullptr, nullptr), 0.6f, 1e-6f);
    n.Damage(SELF, PLAYER, 40);
    EXPECT_FLOAT_EQ(n.b.GetSwitchProbability(STATE_NEUTRAL, nullptr, nullptr), 0.0f);
}

std::vector<uint8_t> Saved(NpcController& c) {
    std::vector<uint8_t> bytes;
    FileClass f("npc", bytes);
    c.Save(f);
    return bytes;
}

TEST(FearLevel, SavedBlock) {
    // The controller takes ownership through the unique_ptr, so the test must not delete the body.
    auto* body = new Test_Body;
    NpcController c(std::unique_ptr<Behaviour_Body>(body), NPC_TYPE_CIVILIAN);
    auto& b = static_cast<NpcBehaviour&>(*c.Behaviour());
    b.Update(0);
    uint8_t p[17] = {};
    const float f[4] = {1, 0, 0, 10};
    std::memcpy(p, f, 16);
    p[16] = 1;
    b.OnMessage(nullptr, 107, p, sizeof p); // no sender: 90 / 3
    // Ticking for 0.3 s moves the fear off its round starting value of 30, to about 29.8, before
    // it is saved.
    b.TickFearLevel(0.3f);
    const std::vector<uint8_t> bytes = Saved(c);
    // Built with type -1 instead of the civilian type, so the second save can match byte for byte
    // only if the load restores what the block holds.
    NpcController d(std::make_unique<Test_Body>(), -1);
    {
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        d.Load(in);
    }
    EXPECT_FLOAT_EQ(d.Behaviour()->GetFearLevel(), b.GetFearLevel());
    EXPECT_EQ(Saved(d), bytes);
    // Cuts after the first byte, in the middle and just before the last byte: each must throw
    // rather than load partly. A new controller per cut keeps one failed load from affecting the
    // next.
    for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 1}) {
        NpcController e(std::make_unique<Test_Body>(), -1);
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(cut));
        EXPECT_THROW(e.Load(in), Engine_Error) << cut;
    }
}

} // namespace
