// Reinforcement calls: how long a call lives and how many kills count, how kills near one
// another join one call, and the calls' saved record (same bytes again; a cut record fails
// with a text).
#include "../ai/ai_fixture.h"

#include "ai/ai_world.h"
#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "living/reinforcements.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Reinforcement_Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        kept_period = Settings().ReinforcementPeriod;
        kept_factor = Settings().ReinforcementStrengthFactor;
        kept_radius = Settings().ReinforcementZoneRadius;
    }
    void TearDown() override {
        Settings().ReinforcementPeriod = kept_period;
        Settings().ReinforcementStrengthFactor = kept_factor;
        Settings().ReinforcementZoneRadius = kept_radius;
    }
    float kept_period = 0, kept_factor = 0, kept_radius = 0;
};

ReinforcementCall Call_With(std::vector<double> stamps) {
    ReinforcementCall c;
    c.stamps = std::move(stamps);
    c.kind = HUMAN_COP;
    return c;
}

std::vector<uint8_t> Bytes_Of(const std::vector<ReinforcementCall>& calls) {
    std::vector<uint8_t> bytes;
    FileClass file("calls", bytes);
    Write_Reinforcement_Calls(calls, file);
    return bytes;
}

std::vector<ReinforcementCall> Read_From(std::vector<uint8_t> bytes) {
    FileClass file("calls", FILE_READ, bytes.data(), int(bytes.size()));
    return Read_Reinforcement_Calls(file);
}

} // namespace

// Period 60 s: with factor 0.5 a call lives 60 s but only kills of the last 30 s count; with
// factor 2 it lives 120 s. One kill sends two people at strength 0.1; twelve reach 1.0.
TEST_F(Reinforcement_Settings, ACallLivesThePeriodOrLongerAndCountsOnlyRecentKills) {
    Settings().ReinforcementPeriod = 60;
    const struct {
        float factor;
        std::vector<double> stamps;
        double now;
        bool live, recent;
        int32_t count;
        float strength;
    } cases[] = {
        {0.5f, {100}, 130, true, true, 2, 0.1f},
        {0.5f, {100}, 145, true, false, 0, 0},
        {0.5f, {100}, 160, true, false, 0, 0},
        {0.5f, {100}, 161, false, false, 0, 0},
        {2.0f, {100}, 215, true, true, 2, 0.1f},
        {2.0f, {100}, 221, false, false, 0, 0},
        {0.5f, {120, 110, 90}, 125, true, true, 2, 0.2f},
        {1.0f, {50, 45, 40}, 60, true, true, 3, 0.3f},
        {1.0f, std::vector<double>(12, 10.0), 20, true, true, 12, 1.0f},
        {1.0f, {}, 0, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        Settings().ReinforcementStrengthFactor = c.factor;
        const ReinforcementCall call = Call_With(c.stamps);
        EXPECT_EQ(Within_Time_Limit(call, c.now), c.live) << c.factor << " " << c.now;
        int32_t count = 0;
        float strength = 0;
        EXPECT_EQ(Count_Recent_Kills(call, c.now, count, strength), c.recent) << c.now;
        if (c.recent) {
            EXPECT_EQ(count, c.count) << c.now;
            EXPECT_FLOAT_EQ(strength, c.strength) << c.now;
        }
    }
}

// Kills of one kind within ReinforcementZoneRadius of a live call join it (newest first);
// another kind or a place further away starts a call; a dead call is dropped on the way.
TEST_F(Reinforcement_Settings, KillsNearALiveCallOfTheSameKindJoinIt) {
    ai_test::City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& world = city.World();
    Settings().ReinforcementPeriod = 30;
    Settings().ReinforcementStrengthFactor = 1;
    Settings().ReinforcementZoneRadius = 40;
    CHumanCharacteristics cop;
    cop.name = "Patrolman";
    cop.type = HUMAN_COP;
    EXPECT_EQ(Reinforcement_Calls(world, 0), nullptr);
    Register_Reinforcement_Call(world, 0, 10, 10, HUMAN_COP, cop, 1);
    Register_Reinforcement_Call(world, 0, 30, 40, HUMAN_COP, cop, 2);    // 36 away: joins
    Register_Reinforcement_Call(world, 0, 10, 55, HUMAN_COP, cop, 3);    // 45 away: new
    Register_Reinforcement_Call(world, 0, 12, 10, HUMAN_BANDIT, cop, 4); // other kind: new
    std::vector<ReinforcementCall>* calls = Reinforcement_Calls(world, 0);
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->size(), 3u);
    EXPECT_EQ((*calls)[0].stamps, (std::vector<double>{2, 1}));
    EXPECT_FLOAT_EQ((*calls)[0].x, 10);
    EXPECT_EQ((*calls)[0].characteristics.name, "Patrolman");
    EXPECT_EQ((*calls)[1].stamps, (std::vector<double>{3}));
    EXPECT_EQ((*calls)[2].kind, HUMAN_BANDIT);
    // At 33.5 the cops' calls (last kills at 2 and 3) are dead: a kill there starts anew.
    Register_Reinforcement_Call(world, 0, 10, 10, HUMAN_COP, cop, 33.5);
    ASSERT_EQ(calls->size(), 2u);
    EXPECT_EQ(calls->front().kind, HUMAN_BANDIT);
    EXPECT_EQ(calls->back().stamps, (std::vector<double>{33.5}));
}

// The calls go with their world into the saved game and come back with the same bytes; a
// world whose calls are cut is refused with a text and keeps its own.
TEST_F(Reinforcement_Settings, TheCallsGoWithTheirWorldIntoTheSavedGame) {
    ai_test::City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& world = city.World();
    const AI_World_Hooks kept = AI_World_Services();
    Install_Reinforcements();
    CHumanCharacteristics cop;
    cop.type = HUMAN_COP;
    Register_Reinforcement_Call(world, 0, 10, 10, HUMAN_COP, cop, 1);
    Register_Reinforcement_Call(world, 0, 11, 10, HUMAN_COP, cop, 2);
    const auto save = [&] {
        std::vector<uint8_t> bytes;
        FileClass file("ai", bytes);
        world.SaveState(file);
        return bytes;
    };
    std::vector<uint8_t> bytes = save();
    world.reinforcement_calls.reset();
    {
        FileClass file("ai", FILE_READ, bytes.data(), int(bytes.size()));
        world.CheckState(file);
    }
    EXPECT_EQ(Reinforcement_Calls(world, 0), nullptr);
    {
        FileClass file("ai", FILE_READ, bytes.data(), int(bytes.size()));
        world.LoadState(file);
    }
    ASSERT_NE(Reinforcement_Calls(world, 0), nullptr);
    EXPECT_EQ(Reinforcement_Calls(world, 0)->front().stamps, (std::vector<double>{2, 1}));
    EXPECT_EQ(save(), bytes);
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 12);
    FileClass file("ai", FILE_READ, cut.data(), int(cut.size()));
    try {
        world.CheckState(file);
        ADD_FAILURE() << "a cut record was read";
    } catch (const Engine_Error& e) {
        EXPECT_STRNE(e.Text(), "");
    }
    AI_World_Services() = kept;
}

// The record of two calls reads back to calls that write the same bytes; every shorter cut
// fails with a text, as do a call without kills and a missing end mark.
TEST(ReinforcementRecord, CallsRoundTripAndACutRecordFailsWithAText) {
    std::vector<ReinforcementCall> calls = {Call_With({40.0, 31.5, 2.25}), Call_With({9.0})};
    calls[0].x = 12.5f, calls[0].y = -3.0f;
    calls[0].characteristics.name = "Patrolman";
    calls[0].characteristics.type = HUMAN_COP;
    calls[1].x = 80.0f, calls[1].kind = HUMAN_BANDIT;
    const std::vector<uint8_t> bytes = Bytes_Of(calls);
    const std::vector<ReinforcementCall> back = Read_From(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].stamps, calls[0].stamps);
    EXPECT_EQ(back[0].characteristics.name, "Patrolman");
    EXPECT_EQ(back[1].kind, HUMAN_BANDIT);
    EXPECT_EQ(Bytes_Of(back), bytes);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        try {
            Read_From(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
            ADD_FAILURE() << "a record cut at " << cut << " was read";
        } catch (const Engine_Error& e) {
            EXPECT_STRNE(e.Text(), "") << cut;
        }
    }
    std::vector<uint8_t> no_end = bytes;
    no_end.back() = 7;
    EXPECT_THROW(Read_From(no_end), Engine_Error);
    std::vector<ReinforcementCall> empty = {Call_With({})};
    EXPECT_THROW(Read_From(Bytes_Of(empty)), Engine_Error);
}
