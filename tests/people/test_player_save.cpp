// The player's saved state: a player with its weapon set, a look and a held weapon goes through
// a saved game into a fresh world and comes back with the same look, the same held weapon and
// the view weapons found again in its inventory, and a second round gives the same bytes; a
// record cut inside the player's own state fails the load with a clear text.
#include "people_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "entity/save_fixture.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using savefix::Bytes;

class Player_Save : public peoplefix::People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        saved_replication = Replication_Services();
        saved_weapons = Weapon_Services();
        Install_Physical_Entities();
        Install_Weapons();
        Install_Inventories();
        Install_Human_Weapon_Services();
        Install_Player();
    }
    void TearDown() override {
        People_Test::TearDown();
        Replication_Services() = saved_replication;
        Weapon_Services() = saved_weapons;
        Register_Entity_Class(CLASS_PLAYER, 0, nullptr);
    }
    void Restart() {
        CHumanActionTable::Reset_All();
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }
    static CHand* Find_Player(const Base_server& kernel) {
        return CHand::From_Execute(savefix::Find_Object(kernel, PLAYER_NAME));
    }
    static std::string Text(const CHand& p) {
        std::string s =
            test::Format("on foot %d held %s hand %s views %zu look", int(p.on_foot),
                         p.held ? p.held->Name().Text() : "-",
                         p.empty_hand ? p.empty_hand->Name().Text() : "-", p.view_weapons.size());
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s += test::Format(" %.6f", p.look.m[r][c]);
        return s;
    }
    Entity_Replication_Services saved_replication;
    Weapon_Services_Hooks saved_weapons;
};

TEST_F(Player_Save, ThePlayerRoundTripsWithItsLookAndWeapons) {
    const Vector3D at(3, 4, 0.85f);
    auto* p =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    ASSERT_EQ(p->view_weapons.size(), std::size(PLAYER_WEAPON_KINDS));
    p->look = Matrix3D::Rotation_Y(-0.4f);
    p->on_foot = 1;
    const std::string expected = Text(*p);
    const Bytes first = savefix::Save_Bytes(root, *kernel);

    Restart();
    savefix::Load_Bytes(first);
    CHand* loaded = Find_Player(*kernel);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Text(*loaded), expected);
    EXPECT_EQ(CHand::Local(), loaded);

    const Bytes second = savefix::Save_Bytes(root, *kernel);
    EXPECT_EQ(second.size(), first.size());
    Restart();
    savefix::Load_Bytes(second);
    loaded = Find_Player(*kernel);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Text(*loaded), expected);
    EXPECT_EQ(savefix::Save_Bytes(root, *kernel), second);
}

TEST_F(Player_Save, ARecordCutInThePlayersStateFailsTheLoad) {
    const Vector3D at(3, 4, 0.85f);
    auto* p =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    p->look = Matrix3D::Rotation_Y(-0.25f);
    const Bytes good = savefix::Save_Bytes(root, *kernel);
    // The look matrix's first row is in the record: cut the file right after it.
    const float first = p->look.m[0][0];
    size_t at_look = 0;
    for (size_t i = 0; i + 4 <= good.size(); ++i)
        if (std::memcmp(&good[i], &first, 4) == 0)
            at_look = i;
    ASSERT_NE(at_look, 0u);
    Restart();
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(at_look + 4));
    const std::string failure = savefix::Failed_Load_Text(cut);
    EXPECT_NE(failure, "");
}

// A loaded player runs where the new game's player ran: before the entities made after it at
// the same priority and before the camera (priority 100) that follows it, so a loaded game
// runs its objects, and saves its entities, in the order of the game it was saved from.
TEST_F(Player_Save, ALoadedPlayerKeepsItsPlaceInTheRunningOrder) {
    const Vector3D at(3, 4, 0.85f), beside(6, 4, 0.85f);
    new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, PLAYER_PRIORITY, 0,
              true);
    new Model_Entity_class("box.tkm", "crate", world.get(), 0, &beside, nullptr, nullptr, 10, 0);
    const auto order = [this] {
        std::string names;
        savefix::For_Each_Object(*kernel, [&](ExecuteObject* o) {
            if (Model_Entity_class::From_Execute(o) && !o->Has_Flags(EXEC_SLEEPING))
                names += std::string(o->Name().Text()) + ",";
        });
        return names;
    };
    const std::string before = order();
    ASSERT_EQ(before, std::string(PLAYER_NAME) + ",crate,");
    const Bytes first = savefix::Save_Bytes(root, *kernel);

    Restart();
    savefix::Load_Bytes(first);
    CHand* loaded = Find_Player(*kernel);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(order(), before);
    EXPECT_LT(loaded->Priority(), 100);
}

} // namespace
