// The aim watcher: which aims at the NPC it records, how often it tells of them and with what
// strength and aim time, and its saved block.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Logs the aims the type forwards ("strong@time").
struct Aim_Log_Part final : BehaviourPart {
    Aim_Log_Part(BehaviourState& b, std::vector<std::pair<bool, float>>& log)
        : BehaviourPart(b, PART_ANNOYED), log(log) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        if (slot == SLOT_AIMED_AT)
            log.push_back({a.number != 0, a.value});
    }
    std::vector<std::pair<bool, float>>& log;
};

Behaviour_Target_Info Aiming_Player(float x, float lateral_miss, bool armed = true) {
    Behaviour_Target_Info i = Player_At(x);
    i.armed = armed;
    i.muzzle = Vector3D(x, 0, 0);
    // Points at (0, lateral_miss, 0) from the muzzle.
    const float len = std::sqrt(x * x + lateral_miss * lateral_miss);
    i.aim = Vector3D(-x / len, lateral_miss / len, 0);
    return i;
}

TEST(AimWatcher, WhoIsRecordedAndHowOftenItTells) {
    const struct {
        const char* name;
        Behaviour_Target_Info aimer;
        bool hostile;
        int tells;   // in 3.05 s with ReactionCommand 1
        bool strong; // of the tells
    } cases[] = {
        {"straight at the body", Aiming_Player(10, 0), true, 3, true},
        {"inside the sphere, beside the core", Aiming_Player(10, 0.6f), true, 3, false},
        {"beside the sphere", Aiming_Player(10, 1.5f), true, 0, false},
        {"not hostile to the player", Aiming_Player(10, 0), false, 0, false},
        {"unarmed", Aiming_Player(10, 0, false), true, 0, false},
        {"standing inside the sphere", Aiming_Player(0.5f, 3), true, 3, false},
    };
    for (const auto& c : cases) {
        Test_Body body;
        body.values.values[HV_REACTION_COMMAND] = 1.0f;
        NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
        b.Update(0);
        b.Apply_Overrides();
        body.values.values[HV_REACTION_COMMAND] = 1.0f;
        std::vector<std::pair<bool, float>> log;
        b.Replace_Part(PART_ANNOYED, std::make_unique<Aim_Log_Part>(b, log));
        b.hostility[TARGET_KIND_PLAYER] = c.hostile ? 1 : 0;
        Model_Entity_class* aimer = body.Add(1, c.aimer);
        for (int frame = 0; frame <= 61; ++frame) {
            // A perception pass every tenth frame; between passes only the recorded are tested.
            if (frame % 10 == 0) {
                b.flags |= BF_PERCEIVED;
                b.seen = {aimer};
                b.visible_count = 1;
            } else {
                b.flags &= ~BF_PERCEIVED;
            }
            b.ReactToSeen(0.05f);
        }
        EXPECT_EQ(int(log.size()), c.tells) << c.name;
        for (const auto& [strong, time] : log) {
            EXPECT_EQ(strong, c.strong) << c.name;
            EXPECT_GT(time, 1.0f) << c.name;
            EXPECT_LT(time, 1.1f) << c.name;
        }
    }
}

TEST(AimWatcher, AnAimerOutOfSightIsForgottenAfterTheReactionTime) {
    Test_Body body;
    NpcBehaviour b(body, NPC_TYPE_NEUTRAL);
    b.Update(0);
    body.values.values[HV_REACTION_COMMAND] = 1.0f;
    std::vector<std::pair<bool, float>> log;
    b.Replace_Part(PART_ANNOYED, std::make_unique<Aim_Log_Part>(b, log));
    Model_Entity_class* aimer = body.Add(1, Aiming_Player(10, 0));
    b.flags |= BF_PERCEIVED;
    b.seen = {aimer};
    b.visible_count = 1;
    b.ReactToSeen(0.05f);
    // The next passes do not see him: the aim stops and he is forgotten after a second.
    b.visible_count = 0;
    for (int i = 0; i < 40; ++i)
        b.ReactToSeen(0.05f);
    b.flags &= ~BF_PERCEIVED;
    body.entities[aimer] = Aiming_Player(10, 0); // aims again, unseen
    for (int i = 0; i < 40; ++i)
        b.ReactToSeen(0.05f);
    EXPECT_TRUE(log.empty());
}

std::vector<uint8_t> Saved(NpcController& c) {
    std::vector<uint8_t> bytes;
    FileClass f("npc", bytes);
    c.Save(f);
    return bytes;
}

TEST(AimWatcher, SavedRecordsAndBadCounts) {
    NpcController c(std::make_unique<Test_Body>(), NPC_TYPE_CIVILIAN);
    const std::vector<uint8_t> fresh = Saved(c);
    // A fresh civilian's block ends with the aim watcher's (i32 0, 0x07), the frightened block
    // (9 bytes), the neutral state on foot (16), the mission post (33), the annoyed block (5),
    // the annoyed in car's (1), the driving block (19), the fleeing block (13) and the
    // controller's mark; the parts between are stand-ins that write nothing.
    const size_t at = fresh.size() - 1 - 13 - 19 - 1 - 5 - 33 - 16 - 9 - 5;
    ASSERT_EQ(fresh[at + 4], 0x07);
    const std::vector<uint8_t> one = {1, 0, 0, 0,    0,    0, 0, 0, 5,    0,    0,
                                      0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x3f, 0x03, 0x07};
    std::vector<uint8_t> bytes(fresh.begin(), fresh.begin() + std::ptrdiff_t(at));
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), fresh.begin() + std::ptrdiff_t(at + 5), fresh.end());
    {
        NpcController e(std::make_unique<Test_Body>(), -1);
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        e.Load(in);
        EXPECT_EQ(Saved(e), bytes);
    }
    std::vector<uint8_t> huge = bytes;
    huge[at] = 0xff;
    huge[at + 1] = 0xff;
    huge[at + 2] = 0xff;
    huge[at + 3] = 0x0f;
    NpcController e(std::make_unique<Test_Body>(), -1);
    FileClass in("npc", FILE_READ | FILE_USER_BUFFER, huge.data(), int(huge.size()));
    try {
        e.Load(in);
        ADD_FAILURE() << "a huge count loaded";
    } catch (const Engine_Error& error) {
        EXPECT_NE(std::string(error.Text()).find("aim record count"), std::string::npos)
            << error.Text();
    }
}

} // namespace
