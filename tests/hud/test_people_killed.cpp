// The people the player killed, by the person's preference type, as the statistics window
// reads them through the slot the HUD's install fills.
#include "../people/player_fixture.h"

#include "hud/hud_install.h"
#include "people/npc.h"
#include "ui/statistics_window.h"

#include <gtest/gtest.h>

namespace {

// Install_HUD writes into service tables that outlive a test, so the fixture saves them and puts
// them back to keep tests independent.
class People_Killed : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        saved_statistics = Statistics_Services();
        saved_npc = Npc_Services();
        // Cleared only after the copy above is taken, so TearDown restores the real hook. Deaths
        // in these tests then run without it.
        Npc_Services().human_gone = nullptr;
    }
    void TearDown() override {
        Statistics_Services() = saved_statistics;
        Npc_Services() = saved_npc;
        Player_Test::TearDown();
    }
    // Each person stands 3 further along x than the last, so bodies of earlier victims do not
    // share a place with the next one.
    HumanEntity* Person(int type) {
        const Vector3D at(float(++placed) * 3, 0, 0);
        return new HumanEntity("human.tkm", "Passer", world.get(), 0, &at, nullptr, type, false,
                               true);
    }
    int placed = 0;
    Statistics_Hooks saved_statistics;
    Npc_Services_Hooks saved_npc;
};

} // namespace

TEST_F(People_Killed, ThePlayersKillsCountByTheVictimsType) {
    Install_HUD();
    // The counts below are read through this slot, so the test must stop here if it is empty.
    ASSERT_NE(Statistics_Services().people_killed, nullptr);
    CHand* player = Player(true);
    CHand* other = Player(false, Vector3D(50, 0, 0.85f));
    const struct {
        int type;
        Model_Entity_class* killer;
    } deaths[] = {{0, player}, {1, player},  {2, player}, {2, player},
                  {3, player}, {2, nullptr}, {3, other}};
    // Each victim is hit twice by the same killer; the assertion between the hits makes sure the
    // second one lands on a body already dead.
    for (const auto& d : deaths) {
        HumanEntity* person = Person(d.type);
        person->Damage(100000, nullptr, d.killer, nullptr, nullptr, false, 0);
        ASSERT_TRUE(person->state & HUMAN_DEAD) << d.type;
        // A second hit on the dead body counts nothing more.
        person->Damage(100000, nullptr, d.killer, nullptr, nullptr, false, 0);
    }
    // Five of the seven deaths belong to the player. The type 2 death without a killer is credited
    // to nobody, which keeps that count at 2, and the last type 3 death goes to the other player.
    const int expected[4] = {1, 1, 2, 1};
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ(Statistics_Services().people_killed(*player, kind), expected[kind]) << kind;
    EXPECT_EQ(Statistics_Services().people_killed(*other, 3), 1);
    EXPECT_EQ(Statistics_Services().people_killed(*other, 2), 0);
    // Kinds outside the four count nothing.
    EXPECT_EQ(Statistics_Services().people_killed(*player, 4), 0);
    EXPECT_EQ(Statistics_Services().people_killed(*player, -1), 0);
}
