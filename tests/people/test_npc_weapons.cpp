// An NPC's weapon in its frame step: the demo pistol in hand with an empty magazine is reloaded
// (an NPC needs no clip), except while the shot animation plays.
#include "npc_fixture.h"

#include "items/weapon.h"
#include "model/actions.h"
#include "writers/demo_items.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using peoplefix::Npc_Floor_Test;

class Npc_Weapons_Test : public Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        saved_weapons = Weapon_Services();
        Install_Human_Weapon_Services();
    }
    void TearDown() override {
        Weapon_Services() = saved_weapons;
        Npc_Floor_Test::TearDown();
    }
    Weapon_Services_Hooks saved_weapons;
};

TEST_F(Npc_Weapons_Test, AnEmptyWeaponInHandIsReloadedUnlessTheShotPlays) {
    for (const bool shooting : {false, true}) {
        HumanEntity* npc = Npc(shooting ? "Shooter" : "Reloader");
        auto* pistol = new CWeapon("Data\\Models\\pistol.tkm", "Pistol", world.get(), 0, nullptr,
                                   nullptr, nullptr, 10, 0);
        pistol->SetKind("Pistol");
        Carry(*npc, *pistol);
        npc->DrawWeapon("Pistol");
        ASSERT_EQ(npc->weapon, pistol);
        pistol->primary.cartridges = 0;
        if (shooting)
            ASSERT_TRUE(npc->Actions()->StartAction("shoot_pistol"));
        npc->Execute(peoplefix::NPC_DT);
        EXPECT_EQ(pistol->primary.cartridges, shooting ? 0u : pistol->primary.capacity)
            << (shooting ? "while shooting" : "at rest");
        delete npc;
    }
}

} // namespace
