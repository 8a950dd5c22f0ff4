// Inventories under fire, as the model's damage code reaches them through the holder: a hit
// that leaves a part at half its hit points or less throws the items of the part's inventory
// off into the world, and a hit on a copy that another player owns names the attacker's weapon
// by its index in the attacker's inventory.
#include "inventory_fixture.h"

#include "core/settings.h"
#include "space/space_entity.h"

#include <cmath>
#include <string>
#include <vector>

using namespace invfix;

namespace {

// The crate's part: a hull of 1000 hit points; its model's heavy hits are those above 800.
constexpr int32_t PART_HIT_POINTS = 1000;

class Inventory_Hits : public Inventory_Test {
  protected:
    // A hit on the holder's first part; the holder's own damage operation is skipped.
    static void Hit(Model_Entity_class& holder, int32_t part_damage, int32_t entity_damage,
                    Model_Entity_class* attacker = nullptr, Model_Entity_class* weapon = nullptr) {
        const Vector3D at = holder.fields.position;
        Model_ApplyDamage(*holder.Model(), 0, part_damage, entity_damage, &at,
                          holder.As_Part_Owner(), attacker ? attacker->As_Part_Owner() : nullptr,
                          weapon ? weapon->As_Part_Owner() : nullptr, nullptr, false, 0, nullptr,
                          true, false);
    }
    static int32_t Hit_Points(const Model_Entity_class* e) {
        return e->Model()->Body_Desc()->current_hit_points;
    }
};

} // namespace

// The items come out one after the other, in order, into the world at the part's place, awake,
// linked to the holder for a second, flying up and away at 1 unit a second (5 on a heavy hit),
// spinning, and hurt by up to the hit's entity damage. A hit that leaves the part above half
// its hit points, or one on a human, throws nothing.
TEST_F(Inventory_Hits, AHitThatHalvesAPartThrowsItsItemsOff) {
    struct Case {
        const char* what;
        int32_t part_damage;
        bool human;
        bool thrown;
        float speed;
    } cases[] = {
        {"down to half", PART_HIT_POINTS / 2, false, true, 1.0f},
        {"a heavy hit", 900, false, true, 5.0f},
        {"above half", PART_HIT_POINTS / 2 - 1, false, false, 0.0f},
        {"a human keeps its items", 900, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        const Vector3D at(2, 3, 1);
        auto* holder = new Dynamic_Entity_class("crate.tkm", "holder", world.get(), 0, &at, nullptr,
                                                nullptr, 10, 0);
        if (c.human)
            holder->Set_Type_Bits(uint16_t(holder->Type_Bits() | CLASS_HUMAN));
        CInventory* inventory = Make_Part_Inventory(*holder, 0);
        ASSERT_TRUE(inventory) << c.what;
        Dynamic_Entity_class* items[2] = {Item("first"), Item("second")};
        for (Dynamic_Entity_class* item : items)
            ASSERT_TRUE(inventory->Add(item, true)) << c.what;
        const int32_t item_hit_points = Hit_Points(items[0]);
        Hit(*holder, c.part_damage, 100);
        EXPECT_EQ(inventory->Count(), c.thrown ? 0 : 2) << c.what;
        for (Dynamic_Entity_class* item : items) {
            const std::string what = std::string(c.what) + ": " + item->Name().Text();
            if (!c.thrown) {
                EXPECT_EQ(item->inventory, inventory) << what;
                continue;
            }
            EXPECT_EQ(item->inventory, nullptr) << what;
            EXPECT_FALSE(item->fields.flags & ENTITY_PASSIVE) << what;
            EXPECT_FALSE(item->Space_Entity_class::Flags() & SENT_INACTIVE) << what;
            EXPECT_FALSE(item->Has_Flags(EXEC_SLEEPING)) << what;
            EXPECT_TRUE(physfix::Near(item->fields.position, at)) << what;
            EXPECT_EQ(item->Linked_Entity(), holder) << what;
            EXPECT_EQ(item->Link_Time(), 1.0f) << what;
            EXPECT_NEAR(item->Velocity().Length(), c.speed, 1e-4f) << what;
            EXPECT_GE(item->Velocity().z, 0.0f) << what;
            EXPECT_GT(item->Angular_Velocity().Length(), 0.0f) << what;
            EXPECT_EQ(item->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED), 0u) << what;
            EXPECT_LE(item_hit_points - Hit_Points(item), 100) << what;
            EXPECT_GE(item_hit_points - Hit_Points(item), 0) << what;
        }
        if (c.thrown) {
            EXPECT_NE(items[0]->Velocity().x, items[1]->Velocity().x) << c.what << ": each its way";
        }
        delete holder;
        for (Dynamic_Entity_class* item : items)
            delete item;
    }
}

// In a network game a hit on a copy that another player owns goes to that player (69) with the
// weapon's index in the inventory on the attacker's first part, when the attacker is a player
// and carries the weapon there; else with -1. A replicated weapon is named by its id as well.
TEST_F(Inventory_Hits, AHitSentToTheOwnerNamesTheWeaponByItsIndexInTheAttackersInventory) {
    Settings().Multiplayer = 1;
    constexpr uint32_t NONE = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        bool player, carried, replicated_weapon;
        uint32_t index;
    } cases[] = {
        {"a player's carried weapon", true, true, false, 1},
        {"a player's carried weapon that is replicated", true, true, true, 1},
        {"a player's weapon that it does not carry", true, false, false, NONE},
        {"a weapon carried by an attacker that is no player", false, true, false, NONE},
    };
    for (const Case& c : cases) {
        Model_Entity_class* victim = Holder("victim");
        victim->fields.flags = (victim->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED;
        victim->owner_player = 2;
        Model_Entity_class* attacker = Holder("attacker");
        if (c.player)
            attacker->Set_Type_Bits(uint16_t(attacker->Type_Bits() | CLASS_PLAYER));
        Dynamic_Entity_class* knife = Item("knife");
        Dynamic_Entity_class* gun = Item("gun");
        if (c.replicated_weapon)
            gun->fields.flags |= ENTITY_REPLICATED;
        ASSERT_TRUE(Inventory_Of(attacker).Add(knife, true));
        if (c.carried) {
            ASSERT_TRUE(Inventory_Of(attacker).Add(gun, true));
        }
        Take_Sent();
        Hit(*victim, 10, 20, attacker, gun);
        const std::vector<Sent> sent_now = Take_Sent();
        ASSERT_EQ(sent_now.size(), 1u) << c.what;
        const uint32_t weapon_id = c.replicated_weapon ? gun->Id() : 0;
        EXPECT_EQ(sent_now[0], (Sent{MESSAGE_HIT_REQUEST,
                                     victim->Id(),
                                     {0, attacker->Id(), 10, 20, weapon_id, c.index}}))
            << c.what;
        EXPECT_EQ(victim->Model()->Node(0)->hull->current_hit_points, PART_HIT_POINTS)
            << c.what << ": applied by the owner alone";
        delete victim;
        delete attacker;
        delete knife;
        delete gun;
    }
}
