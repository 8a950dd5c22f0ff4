// Inventory messages received through the network transport's receive path (the packet of a
// player, delivered to the holder's copy): an item goes into or out of an inventory only on
// the word of the player that owns the inventory (and, for a move, the one it leaves), and only
// for a replicated item. A hit that names its weapon by an index into the attacker's inventory
// is dropped unless the index names an item carried there.
#include "inventory_fixture.h"

#include "entity/replication_fixture.h"

#include "core/settings.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"

#include <string>
#include <vector>

using namespace invfix;

namespace {

constexpr uint32_t OWNER = 2;   // owns the holders' copies
constexpr uint32_t HOSTILE = 3; // owns none of them
constexpr uint32_t HERE = 0;    // a holder owned by this machine

using repfix::Pack;

class Inventory_Messages : public Inventory_Test {
  protected:
    void SetUp() override {
        Inventory_Test::SetUp();
        saved_net_hooks = Network_Game_Hooks();
        net = new CDirectPlay; // registered with the kernel, which deletes it
        Install_Entity_Replication();
        Settings().Multiplayer = 1;
    }
    void TearDown() override {
        Inventory_Test::TearDown();
        Network_Game_Hooks() = saved_net_hooks;
    }
    // A replicated holder: a copy of `owner`'s, or owned here (HERE).
    Model_Entity_class* Replicated_Holder(const char* name, uint32_t owner) {
        Model_Entity_class* h = Holder(name);
        Replicate(h, owner);
        return h;
    }
    static void Replicate(Model_Entity_class* e, uint32_t owner) {
        e->fields.flags = (e->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED |
                          (owner == HERE ? ENTITY_OWNED_HERE : 0);
        e->owner_player = owner;
    }
    // The packet of `player` for the holder, as the transport receives it; player 0 delivers
    // the message locally instead (no packet of any player).
    void Receive(uint32_t player, Model_Entity_class* holder, uint8_t number,
                 const std::vector<Replication_Value>& fields) {
        const std::vector<uint8_t> payload = Pack(number, fields);
        ASSERT_FALSE(payload.empty());
        if (player == 0) {
            holder->Message(REPLICATION_LOCAL, holder->Id(), holder->Id(), payload.data());
            return;
        }
        std::vector<uint8_t> packet = Build_Packet(holder->Id(), holder->Id(), payload.data());
        ASSERT_FALSE(packet.empty());
        net->Dispatch(player, packet.data(), packet.size());
    }

    CDirectPlay* net = nullptr;
    Net_Game_Hooks saved_net_hooks;
};

} // namespace

TEST_F(Inventory_Messages, OnlyTheOwnersOfAnInventoryChangeIt) {
    enum Place { WORLD, TARGET, SOURCE };
    struct Case {
        const char* what;
        uint8_t number;
        uint32_t player;       // whose packet (0: a local message)
        uint32_t source_owner; // of the source holder of a move
        bool replicated_item;
        Place start, end;
    } cases[] = {
        {"an add from the holder's owner", 73, OWNER, OWNER, true, WORLD, TARGET},
        {"an add from another player", 73, HOSTILE, OWNER, true, WORLD, WORLD},
        {"an add of an item that exists here only", 73, OWNER, OWNER, false, WORLD, WORLD},
        {"an add that no player sent", 73, 0, OWNER, true, WORLD, WORLD},
        {"a removal from the holder's owner", 74, OWNER, OWNER, true, TARGET, WORLD},
        {"a removal from another player", 74, HOSTILE, OWNER, true, TARGET, TARGET},
        {"a removal of an item that exists here only", 74, OWNER, OWNER, false, TARGET, TARGET},
        {"a move between two inventories of the sender", 80, OWNER, OWNER, true, SOURCE, TARGET},
        {"a move out of another player's inventory", 80, OWNER, HOSTILE, true, SOURCE, SOURCE},
        {"a move out of an inventory owned here", 80, OWNER, HERE, true, SOURCE, SOURCE},
        {"a move into an inventory the sender does not own", 80, HOSTILE, HOSTILE, true, SOURCE,
         SOURCE},
        {"a move of an item the source does not carry", 80, OWNER, OWNER, true, WORLD, WORLD},
    };
    for (const Case& c : cases) {
        Model_Entity_class* target = Replicated_Holder("target", OWNER);
        Model_Entity_class* source = Replicated_Holder("source", c.source_owner);
        Dynamic_Entity_class* item = Item("item");
        if (c.replicated_item)
            Replicate(item, OWNER);
        CInventory* places[] = {nullptr, &Inventory_Of(target), &Inventory_Of(source)};
        if (places[c.start])
            ASSERT_TRUE(places[c.start]->Add(item, true)) << c.what;
        if (c.number == 80)
            Receive(c.player, target, c.number,
                    {Rep_Int('d', source->Id()), Rep_Int('d', item->Id())});
        else
            Receive(c.player, target, c.number, {Rep_Int('d', item->Id())});
        EXPECT_EQ(item->inventory, places[c.end]) << c.what;
        EXPECT_EQ(Inventory_Of(target).Count(), c.end == TARGET ? 1 : 0) << c.what;
        EXPECT_EQ(Inventory_Of(source).Count(), c.end == SOURCE ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(Inventory_Of(target).Total_Mass(), c.end == TARGET ? Mass(item) : 0.0f)
            << c.what;
        EXPECT_EQ((item->fields.flags & ENTITY_PASSIVE) != 0, c.end != WORLD) << c.what;
        delete target;
        delete source;
        delete item;
    }
}

TEST_F(Inventory_Messages, AHitNamesItsWeaponOnlyByAnItemTheAttackerCarries) {
    Model_Entity_class* attacker = Replicated_Holder("attacker", HOSTILE);
    Dynamic_Entity_class* gun = Item("gun");
    ASSERT_TRUE(Inventory_Of(attacker).Add(gun, true));
    Inventory_Of(attacker).AddDeferred(ITEM_SHORT_DISTANCE_WEAPON, "Knife", "crate.tkm", 0);
    struct Case {
        const char* what;
        bool with_attacker;
        uint32_t index;
        bool applied;
        Model_Entity_class* weapon;
    } cases[] = {
        {"no weapon", true, 0xFFFFFFFFu, true, nullptr},
        {"the carried weapon", true, 0, true, gun},
        {"a deferred entry (nothing is made for it)", true, 1, false, nullptr},
        {"past the end of the inventory", true, 2, false, nullptr},
        {"far past the end", true, 0x7FFFFFFFu, false, nullptr},
        {"a negative index other than none", true, 0xFFFFFFFEu, false, nullptr},
        {"an index without an attacker", false, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        Model_Entity_class* victim = Replicated_Holder("victim", HERE);
        CBodyDesc* hull = victim->Model()->GetNodeHull(0);
        ASSERT_TRUE(hull);
        const int32_t before = hull->current_hit_points;
        const int objects = savefix::Object_Count(*kernel);
        Receive(HOSTILE, victim, MESSAGE_HIT_REQUEST,
                {Rep_Int('d', 0), Rep_Int('d', c.with_attacker ? attacker->Id() : 0),
                 Rep_Int('d', 100), Rep_Int('d', 0), Rep_Vector({0, 0, 0}), Rep_Int('d', 0),
                 Rep_Int('d', c.index)});
        hull = victim->Model()->GetNodeHull(0);
        EXPECT_EQ(hull->current_hit_points < before, c.applied) << c.what;
        EXPECT_EQ(victim->Last_Weapon(), c.weapon) << c.what;
        EXPECT_EQ(savefix::Object_Count(*kernel), objects) << c.what;
        EXPECT_TRUE(Inventory_Of(attacker).Deferred_At(1)) << c.what;
        delete victim;
    }
}
