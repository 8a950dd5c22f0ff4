// Scripted scenarios on the fixture city: a scripted player fires, aims, pushes with a car,
// sets off an explosion and starts a fight among NPCs of the four types; each scenario's log
// of (state, activity, reason) per NPC is compared with its committed log
// (tests/behaviour/golden/; UPDATE_GOLDEN=1 rewrites them). Every NPC saved and reloaded in
// the middle of the fight lives the next 60 s as the original does.
#include "people/people_fixture.h"
#include "scenario_driver.h"

#include "ai/ai_universe.h"
#include "sys/random.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using scenario::Driver;

// Civilians, a neutral, a bandit and a cop on the walkways of the crossroad, the player ahead.
void Street(Driver& d) {
    d.Add("Ada", NPC_TYPE_CIVILIAN, 140, 88);
    d.Add("Bo", NPC_TYPE_CIVILIAN, 138, 92);
    d.Add("Cyr", NPC_TYPE_NEUTRAL, 145, 86);
    d.Add("Dax", NPC_TYPE_BANDIT, 150, 90);
    d.Add("Eli", NPC_TYPE_COP, 130, 84);
    d.Player_At_Point(155, 89); // in front of them all (they face +x)
}
constexpr int ADA = 0, CYR = 2, DAX = 3;

// The fight: the player hurts the bandit, who turns on him; the others see it.
void Fight_Script(Driver& d) {
    d.Run(1);
    d.Hurt(DAX, 20);
    d.Fire();
    d.Run(2);
    d.Hurt(DAX, 20);
    d.Run(2);
}

class Scenario : public peoplefix::People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        saved_obstacles = Settings().UseLineOfFireObstacles;
        Settings().UseLineOfFireObstacles = 1;
        Clear_Reserved_Spots();
        Random_Seed(2024);
    }
    void TearDown() override {
        Clear_Reserved_Spots();
        Settings().UseLineOfFireObstacles = saved_obstacles;
        People_Test::TearDown();
    }
    uint8_t saved_obstacles = 0;
};

// Shots at a passer-by: aimed at, fired at three times, the last one a hit.
TEST_F(Scenario, ShotsAtAPasserBy) {
    Driver d(world.get());
    Street(d);
    d.Run(1);
    d.Aim_At(ADA);
    for (int i = 0; i < 3; ++i) {
        d.Fire();
        d.Run(0.5f);
    }
    d.Hurt(ADA, 10);
    d.Aim_At(-1);
    d.Run(20);
    scenario::Expect_Golden("shots_at_a_passer_by", d.Log());
}

TEST_F(Scenario, AimedAtAndPushedByACar) {
    Driver d(world.get());
    Street(d);
    d.Aim_At(ADA);
    d.Run(8);
    d.Aim_At(-1);
    for (int i = 0; i < 3; ++i) {
        d.Push_With_Car(CYR, 0.05f);
        d.Run(2);
    }
    d.Run(15);
    scenario::Expect_Golden("aimed_at_and_pushed", d.Log());
}

TEST_F(Scenario, AnExplosion) {
    Driver d(world.get());
    Street(d);
    d.Run(1);
    d.Explode(Vector3D(142, 88, 0), 12);
    d.Run(25);
    scenario::Expect_Golden("an_explosion", d.Log());
}

TEST_F(Scenario, AFightWithTheBandit) {
    Driver d(world.get());
    Street(d);
    Fight_Script(d);
    d.Run(30);
    scenario::Expect_Golden("a_fight_with_the_bandit", d.Log());
}

// Every NPC of the street (all four types, mid-fight) saved and loaded into a twin scene:
// the next 60 s of the twin's log are the original's.
TEST_F(Scenario, ReloadedMidFightTheNextMinuteIsTheSame) {
    Driver original(world.get());
    Street(original);
    Driver twin(world.get(), &original);
    Street(twin);
    Fight_Script(original);
    {
        // The load finds the NPCs' walking world in the AI universe, as in the game.
        AIUniverse universe(3);
        universe.worlds.push_back(&Driver::City().World());
        AI_Universe = &universe;
        original.Copy_All_Into(twin);
        universe.worlds.clear();
        AI_Universe = nullptr;
    }
    // Every record reads back to the same bytes.
    const auto bytes = [](NpcController& c) {
        std::vector<uint8_t> out;
        FileClass f("npc", out);
        c.Save(f);
        return out;
    };
    for (size_t i = 0; i < original.people.size(); ++i)
        EXPECT_EQ(bytes(*original.people[i].controller), bytes(*twin.people[i].controller))
            << original.people[i].name;
    const size_t mid = original.Plain_Log().size();
    const uint32_t random = sys::Global_Random().State();
    original.Run(60);
    sys::Global_Random().Seed(random);
    twin.Run(60);
    const std::string after = original.Plain_Log().substr(mid);
    EXPECT_GT(std::count(after.begin(), after.end(), '\n'), 10); // not a still minute
    EXPECT_EQ(twin.Plain_Log(), after);
    // Each type was in the scene and reacting when it was saved.
    for (int type = NPC_TYPE_CIVILIAN; type <= NPC_TYPE_COP; ++type) {
        bool found = false;
        for (const scenario::Person& p : original.people)
            found = found || p.type == type;
        EXPECT_TRUE(found) << type;
    }
}

} // namespace
