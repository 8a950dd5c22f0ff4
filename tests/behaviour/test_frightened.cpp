// The frightened state: aims from close by, the scare memory and its expiry, the state's
// probability, the state itself (watching, calming down) and its saved block.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Npc {
    explicit Npc(int type = NPC_TYPE_CIVILIAN) : b(body, type) {
        body.self = body.Add(9, Npc_At(0, type));
        b.Update(0);
        b.queue.clear();
        body.values.values[HV_STATE_FEAR] = 100;
    }
    Test_Body body;
    NpcBehaviour b;
};

std::string Filed(NpcBehaviour& b) {
    std::string s;
    for (const QueuedRequest& q : b.queue)
        s += (s.empty() ? "" : "; ") + std::to_string(q.state) + " " + q.reason;
    b.queue.clear();
    return s;
}

TEST(Frightened, AimsFromCloseBy) {
    const struct {
        float distance;
        bool in_car;
        const char* filed;
    } cases[] = {
        {12, false, ""},
        {9, false, "1 aimed by an unfriendly guy"},
        // A request to a driver becomes the annoyed in car state (the switching's rule).
        {40, true, "5 aimed by an unfriendly guy"},
        {51, true, ""},
    };
    for (const auto& c : cases) {
        Npc n;
        n.body.in_car = c.in_car;
        Behaviour_Target_Info aimer = Player_At(c.distance);
        n.b.OnAimedAt(n.body.Add(1, aimer), true, 1.5f);
        EXPECT_EQ(Filed(n.b), c.filed) << c.distance;
    }
}

void Message(NpcBehaviour& b, Model_Entity_class* sender, int number, uint32_t attacker = 0) {
    uint8_t p[13] = {};
    std::memcpy(p, &attacker, 4);
    b.OnMessage(sender, number, p, number == 100 ? sizeof p : 0);
}

TEST(Frightened, ScareMemoryAndTheProbabilityItGives) {
    const struct {
        const char* name;
        int message;    // 100 damage to this NPC by the object, 102 drawn, 103 fired
        bool in_view;   // the object in the field of view
        float later;    // seconds after the scare
        float expected; // probability of fright at the object 5 units away (StateFear 100)
    } cases[] = {
        // m = 1 - 0.5 x (1 - 0.5) = 0.75 for a civilian.
        {"nothing", 0, true, 0, 0.75f},
        {"weapon drawn in view", 102, true, 1, 1.0f},
        {"weapon drawn out of view", 102, false, 1, 0.75f},
        {"weapon drawn 16 s ago", 102, true, 16, 0.75f},
        {"shot fired 29 s ago", 103, true, 29, 1.0f},
        {"shot fired 31 s ago", 103, true, 31, 0.75f},
        {"hurt by it, out of view", 100, false, 1, 1.0f},
    };
    for (const auto& c : cases) {
        Npc n;
        n.body.values.values[HV_STATE_FEAR] = c.expected < 1.0f ? 100 : 11;
        Behaviour_Target_Info object = Player_At(c.in_view ? 5 : -5);
        Model_Entity_class* o = n.body.Add(1, object);
        if (c.message == 100)
            Message(n.b, n.body.self, 100, 1);
        else if (c.message)
            Message(n.b, o, c.message);
        for (float t = 0; t < c.later; t += 0.5f)
            n.b.TickFright(0.5f);
        const Vector3D at(0, 0, 0);
        const float p = n.b.GetSwitchProbability(STATE_FRIGHTENED, o, &at);
        if (c.expected < 1.0f)
            EXPECT_NEAR(p, c.expected, 1e-5f) << c.name;
        else // a scare record adds at least 0.3: with StateFear 11, w x 0.11 reaches 1 only
             // for a fire record with the hurt flag; the others stay below
            EXPECT_GT(p, c.message == 100 ? 0.999f : 0.11f) << c.name;
    }
}

TEST(Frightened, TheStateWatchesAndCalmsDown) {
    Npc n;
    Model_Entity_class* aimer = n.body.Add(1, Player_At(5));
    QueuedRequest q;
    q.state = STATE_FRIGHTENED;
    q.target = aimer;
    q.unconditional = 1;
    ASSERT_TRUE(n.b.DoSwitch(q));
    EXPECT_EQ(n.b.activity_duration, 20.0f);
    n.b.Execute(0.1f);
    EXPECT_EQ(n.b.activity, 5);
    // Kept frightened while the aim goes on: the fear timer is renewed.
    for (int i = 0; i < 60; ++i) {
        n.b.TickFright(0.1f);
        n.b.OnAimedAt(aimer, false, 1.1f);
    }
    EXPECT_EQ(n.b.reason, "");
    // The aim stops: after 5 s the neutral roll may end it (StateNormal 100: it does).
    for (int i = 0; i < 52; ++i)
        n.b.TickFright(0.1f);
    EXPECT_EQ(n.b.reason, "maximum fear time over");
    n.b.reason.clear();
    n.b.activity_time = 20.5f;
    n.b.Execute(0.1f);
    EXPECT_EQ(n.b.reason, "Frightened state over over");
    n.b.object = nullptr;
    n.b.Execute(0.1f);
    EXPECT_EQ(n.b.reason, "From frightened: see no one to be afraid of");
}

TEST(Frightened, VastDamageFrightensCiviliansOnly) {
    for (int type : {NPC_TYPE_CIVILIAN, NPC_TYPE_NEUTRAL}) {
        Npc n(type);
        // The panic state's own request for the same damage is left out here.
        n.b.Replace_Part(PART_PANIC, std::make_unique<BehaviourPart>(n.b, PART_PANIC));
        Model_Entity_class* source = n.body.Add(1, Player_At(5));
        n.b.OnVastDamage(80, Vector3D(5, 0, 0), source);
        EXPECT_EQ(Filed(n.b), type == NPC_TYPE_CIVILIAN ? "1 vast damage nearby" : "") << type;
    }
}

TEST(Frightened, SavedBlockRoundTripAndBadCount) {
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN);
    std::vector<uint8_t> fresh;
    {
        FileClass f("npc", fresh);
        c.Save(f);
    }
    // The frightened block of a fresh civilian (i32 0, f32 0, 0xd4) stands before the neutral
    // state on foot (16 bytes), the mission post (33), the annoyed block (5), the annoyed in
    // car's (1), the driving block (19), the fleeing block (13) and the mark.
    const size_t at = fresh.size() - 1 - 13 - 19 - 1 - 5 - 33 - 16 - 9;
    ASSERT_EQ(fresh[at + 8], 0xd4);
    const std::vector<uint8_t> one = {1, 0,    0,    0, 0, 0, 0, 0,    0, 0, 0x80, 0x3f, 0,
                                      0, 0x80, 0xbf, 1, 0, 0, 0, 0xc9, 0, 0, 0,    0x40, 0xd4};
    std::vector<uint8_t> bytes(fresh.begin(), fresh.begin() + std::ptrdiff_t(at));
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), fresh.begin() + std::ptrdiff_t(at + 9), fresh.end());
    {
        NpcController d(std::make_unique<Test_Body>(), -1);
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        d.Load(in);
        std::vector<uint8_t> again;
        FileClass out("npc", again);
        d.Save(out);
        EXPECT_EQ(again, bytes);
    }
    bytes[at + 3] = 0x40; // a count of a billion
    NpcController d(std::make_unique<Test_Body>(), -1);
    FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    EXPECT_THROW(d.Load(in), Engine_Error);
}

} // namespace
