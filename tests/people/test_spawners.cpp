// What the people the game makes by itself are made of (the people table itself is tested in
// tests/mission): the starting equipment of an NPC's first frame (the table's items, then
// purchases within a budget of its strength, nothing for a copy or a loaded person); the money
// on its credit card, given once; the clips a dying person leaves; a seller's stock.
#include "npc_fixture.h"

#include "core/keyvalue_file.h"
#include "items/inventory.h"
#include "items/item_factory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "mission/people_table.h"
#include "mission/sellers_table.h"
#include "people/people_services.h"
#include "people/people_spawners.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "writers/demo_items.h"
#include "writers/game_tables_writer.h"
#include "writers/people_table_writer.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace peoplefix;

namespace {

std::vector<std::string> Entry_Names(const HumanEntity& n, uint32_t flag = 0) {
    std::vector<std::string> out;
    CInventory* own = n.Inventory();
    for (int i = 0; own && i < own->Count(); ++i) {
        if (const DeferredItem* d = own->Deferred_At(i)) {
            if (!flag || (d->entity_flags & flag))
                out.push_back(d->name.Text());
        } else if (Model_Entity_class* item = own->Real_At(i)) {
            if (!flag || (item->fields.flags & flag))
                out.push_back(item->Name().Text());
        }
    }
    return out;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

} // namespace

class People_Table_Test : public Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
        ASSERT_TRUE(Preferences_Table().Load("Data\\Preferences.dat"));
        People_Table().Clear();
    }
    void TearDown() override {
        People_Table().Clear();
        Items_Table().Clear();
        Preferences_Table().Clear();
        Npc_Floor_Test::TearDown();
    }
    void Load_Table(const std::vector<writers::People_Row>& rows, bool ok = true) {
        root.Write_File("data/humans.inf", writers::People_Table_Text(rows));
        EXPECT_EQ(People_Table().Load("Data\\humans.inf", "Data\\AI\\actors.cast"), ok);
    }
    // An NPC of a template of the demo's table, with a given strength.
    HumanEntity* Person(const char* type_name, int side, float strength) {
        HumanEntity* n = Npc(type_name, Vector3D(0, 0, 0), nullptr, side);
        if (CHumanCharacteristics* t = People_Table().FindTemplate(type_name))
            n->characteristics.MakeFromTemplate(*t);
        // Each of the seven parts of the strength at that share of its range.
        CHumanCharacteristics& c = n->characteristics;
        c.values[HV_HIT_POINTS] = 3000 * strength;
        c.Set_Walk_Speed(10 * strength);
        c.values[HV_FIELD_OF_VIEW] = c.values[HV_VIEW_DISTANCE] = 200 * strength;
        c.values[HV_HEAR_FACTOR] = 2 * strength;
        c.values[HV_THROW_DISTANCE] = c.values[HV_ACCURACY] = 100 * strength;
        EXPECT_NEAR(c.Strength(), strength, 1e-5f);
        return n;
    }
};

TEST_F(People_Table_Test, The_First_Frame_Buys_The_Starting_Equipment) {
    Load_Table(writers::Demo_People_Rows());
    struct Case {
        const char* what;
        const char* type_name;
        int side;
        float strength;
        bool owned, loaded;
        const char* entries; // after the first frame
    } cases[] = {
        // The bandit's pistol and clip from the table; a picklock (225 as bandits price it)
        // within a budget of 225 x 1.1 x strength.
        {"a strong bandit", "Bandit", 2, 1.0f, true, false,
         "Pistol, Pistol clip, Mechanical picklock, level 1"},
        {"a weak bandit", "Bandit", 2, 0.5f, true, false, "Pistol, Pistol clip"},
        {"another player's bandit", "Bandit", 2, 1.0f, false, false, ""},
        {"a bandit from a saved game", "Bandit", 2, 1.0f, true, true, ""},
        // Without preferences of its side a person buys nothing.
        {"a neutral", "Neutral", 1, 1.0f, true, false, ""},
    };
    for (const Case& c : cases) {
        HumanEntity* n = Person(c.type_name, c.side, c.strength);
        if (!c.owned)
            n->fields.flags &= ~ENTITY_OWNED_HERE;
        if (c.loaded)
            n->fields.flags |= ENTITY_LOADED;
        Npc_Frames(*n, 2);
        EXPECT_EQ(Joined(Entry_Names(*n)), c.entries) << c.what;
        // What it starts with is made at once: no entry waits to be made.
        CInventory* own = n->Inventory();
        for (int i = 0; own && i < own->Count(); ++i)
            EXPECT_NE(own->Real_At(i), nullptr) << c.what << " " << i;
    }
    // A strong civilian has no table items: it buys one weapon of the short-distance kind (the
    // first bought removes the kind), flagged as bought.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        Random_Seed(seed);
        HumanEntity* n = Person("Civilian", 0, 1.0f);
        Npc_Frames(*n, 1);
        const std::vector<std::string> bought = Entry_Names(*n, NPC_BOUGHT_ITEM);
        ASSERT_EQ(bought.size(), 1u) << Joined(Entry_Names(*n));
        EXPECT_TRUE(bought[0] == "Pistol" || bought[0] == "Shotgun") << bought[0];
    }
}

TEST_F(People_Table_Test, Money_Is_Given_Once_And_Only_With_Preferences) {
    Load_Table(writers::Demo_People_Rows());
    struct Case {
        const char* type_name;
        int side;
        float least, most; // (0.5 S + 0.25) x (100 .. 500) x the side's money factor
    } cases[] = {
        {"Bandit", 2, 0.75f * 100 * 0.8f, 0.75f * 500 * 0.8f},
        {"Cop", 3, 0.75f * 100, 0.75f * 500},
        {"Neutral", 1, 0, 0},
    };
    for (const Case& c : cases) {
        HumanEntity* n = Person(c.type_name, c.side, 1.0f);
        n->RefillStock();
        CInventory* own = n->Inventory();
        const float money = own ? own->GetMoney() : 0.0f;
        EXPECT_GE(money, c.least) << c.type_name;
        EXPECT_LE(money, c.most) << c.type_name;
        EXPECT_EQ((n->state & HUMAN_MONEY_GIVEN) != 0, c.most > 0) << c.type_name;
        EXPECT_EQ(money, std::floor(money)) << c.type_name;
        // Once: a second refill keeps the money.
        for (int i = 0; i < 5; ++i)
            n->RefillStock();
        EXPECT_EQ(own ? own->GetMoney() : 0.0f, money) << c.type_name;
        EXPECT_EQ(own ? own->FindByName(INVENTORY_MONEY_ITEM) >= 0 : false, c.most > 0)
            << "one card, made with the money";
    }
}

// The player's trade asks the game's people services to refill a person's stock: an NPC's
// money, as its own refill gives it; a body that is no NPC has no stock to refill.
TEST_F(People_Table_Test, The_Trades_Refill_Is_The_Persons_Own) {
    const Player_Trade_Hooks kept_trade = Player_Trade_Services();
    const Inventory_Hooks kept_inventory = Inventory_Services();
    const Npc_Services_Hooks kept_npc = Npc_Services();
    const Robot_Services_Hooks kept_robot = Robot_Services();
    const Player_Hooks kept_player = Player_Services();
    Install_People_Services();
    ASSERT_NE(Player_Trade_Services().refill_stock, nullptr);
    Load_Table(writers::Demo_People_Rows());
    HumanEntity* n = Person("Cop", 3, 1.0f);
    Player_Trade_Services().refill_stock(*n);
    EXPECT_TRUE(n->state & HUMAN_MONEY_GIVEN);
    ASSERT_NE(n->Inventory(), nullptr);
    EXPECT_GT(n->Inventory()->GetMoney(), 0.0f);
    CHuman* body = Human("Body");
    Player_Trade_Services().refill_stock(*body);
    EXPECT_EQ(body->Inventory(), nullptr);
    Player_Trade_Services() = kept_trade;
    Inventory_Services() = kept_inventory;
    Npc_Services() = kept_npc;
    Robot_Services() = kept_robot;
    Player_Services() = kept_player;
}

TEST_F(People_Table_Test, A_Dying_Person_Leaves_Clips_Of_Its_Weapons) {
    Install_Weapons();
    Load_Table(writers::Demo_People_Rows());
    for (uint32_t seed : {11u, 12u, 13u, 14u, 15u}) {
        Random_Seed(seed);
        HumanEntity* n = Person("Bandit", 2, 1.0f);
        Dynamic_Entity_class* pistol =
            CreateItemByName("Data\\Models\\pistol.tkm", "Pistol", world.get(), 0, nullptr, nullptr,
                             false, ITEM_SHORT_DISTANCE_WEAPON);
        ASSERT_NE(dynamic_cast<CWeapon*>(pistol), nullptr);
        Carry(*n, *pistol);
        const int added = n->AddDeathClips();
        // 1 + floor(r x 0.75 x 1.2 x 4): one to four for a bandit of strength 1.
        EXPECT_GE(added, 1);
        EXPECT_LE(added, 4);
        const std::vector<std::string> names = Entry_Names(*n);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Pistol clip"), added) << Joined(names);
    }
    // A side without preferences leaves none.
    HumanEntity* n = Person("Neutral", 1, 1.0f);
    Carry(*n, *CreateItemByName("Data\\Models\\pistol.tkm", "Pistol", world.get(), 0, nullptr,
                                nullptr, false, ITEM_SHORT_DISTANCE_WEAPON));
    EXPECT_EQ(n->AddDeathClips(), 0);
}

TEST_F(People_Table_Test, A_Killed_Person_Keeps_Its_Body_And_Drops_Money_And_Clips) {
    Install_Weapons();
    Load_Table(writers::Demo_People_Rows());
    HumanEntity* n = Person("Cop", 3, 1.0f);
    Npc_Frames(*n, 1);
    Dynamic_Entity_class* pistol =
        CreateItemByName("Data\\Models\\pistol.tkm", "Pistol", world.get(), 0, nullptr, nullptr,
                         false, ITEM_SHORT_DISTANCE_WEAPON);
    Carry(*n, *pistol);
    n->Damage(100000, nullptr, nullptr, nullptr, nullptr, false, 0);
    ASSERT_TRUE(n->state & HUMAN_DEAD);
    EXPECT_FALSE(n->Has_Flags(EXEC_DELETED)) << "the body stays for the disappear list";
    EXPECT_TRUE(n->state & HUMAN_MONEY_GIVEN);
    // What was carried and is neither a weapon nor stock lies in the world now.
    const std::vector<std::string> left = Entry_Names(*n);
    EXPECT_EQ(std::count(left.begin(), left.end(), "Pistol clip"), 0) << Joined(left);
    EXPECT_EQ(std::count(left.begin(), left.end(), "CreditCard"), 0) << Joined(left);
    // The weapons stay: the one carried and the table's (not made yet).
    EXPECT_EQ(std::count(left.begin(), left.end(), "Pistol"), 2) << Joined(left);
    EXPECT_NE(kernel->Find_Execute_By_Name("Pistol clip"), nullptr);
}

TEST_F(People_Table_Test, Spawners_Name_Their_Kinds_And_Spawn_Nobody_Without_A_Player) {
    struct Case {
        int kind;
        const char* suffix;
        const char* type_name;
        const char* model;
    } cases[] = {
        {0, " the civilian", "Civilian", "civilian.tkm"},
        {1, " the neutral", "Neutral", "docent.tkm"},
        {2, " the bandit", "Bandit", "docent.tkm"},
        {3, " the cop", "Cop", "cop.tkm"},
    };
    for (const Case& c : cases) {
        const Spawn_Kind* k = Spawn_Kind_Of(c.kind);
        ASSERT_NE(k, nullptr) << c.kind;
        EXPECT_STREQ(k->suffix, c.suffix);
        EXPECT_STREQ(k->type_name, c.type_name);
        EXPECT_STREQ(k->model_file, c.model);
    }
    EXPECT_EQ(Spawn_Kind_Of(4), nullptr);
    EXPECT_EQ(Spawn_Kind_Of(-1), nullptr);
    // No player: no spawn point, nobody.
    Vector3D at;
    Space_class* space = nullptr;
    EXPECT_FALSE(Spawn_Point(at, space));
    EXPECT_EQ(Spawn_Human_By_Kind(2, false, false, 1.0f, 0), nullptr);
    for (int count : {-1, 0, 3})
        EXPECT_EQ(Spawn_Humans(count, 2), 0) << count;
    EXPECT_EQ(Spawn_Final_Mission_Robot(nullptr), nullptr);
}

TEST_F(People_Table_Test, AvoidCollisionSpawnsNobodyWithoutAPlayer) {
    EXPECT_FALSE(Spawn_Avoid_Collision());
}

// A special person whose name begins with a seller type stocks that type's goods (no car
// trader, no one the table lacks); shown, the goods are in its inventory; once the barter is
// over, what was taken counts as sold and the rest leaves the inventory.
TEST_F(People_Table_Test, A_Seller_Stocks_The_Goods_Of_Its_Type) {
    root.Write_File("data/sellers.inf", writers::Table_Text(writers::SELLERS_TABLE_HEADER,
                                                            {{"SellerType", "Gunsmith"},
                                                             {"Item", "Pistol"},
                                                             {"Quantity", "2"},
                                                             {"Item", "Pistol clip"},
                                                             {"Quantity", "150"},
                                                             {"Item", "Shotgun"},
                                                             {"Quantity", "0"},
                                                             {"SellerType", "Car dealer"},
                                                             {"CarTrader", "1"},
                                                             {"Item", "Pistol"}}));
    ASSERT_TRUE(Sellers_Table().Load("data\\sellers.inf"));
    const auto stock = [](const HumanEntity& n) {
        std::string s;
        for (const Npc_Stock_Record& r : n.seller_stock)
            s += (s.empty() ? "" : ", ") + r.item_name + " x " + std::to_string(r.quantity);
        return s;
    };
    const struct {
        const char* name;
        bool special;
        const char* stock;
    } cases[] = {
        {"Gunsmith Orvel", true, "Pistol x 2, Pistol clip x 150"},
        {"Gunsmith Orvel", false, ""}, // only special persons sell
        {"Car dealer Mott", true, ""},
        {"Walker", true, ""},
    };
    for (const auto& c : cases) {
        const Vector3D at(0, 0, 0);
        auto* n =
            new HumanEntity("human.tkm", c.name, world.get(), 0, &at, nullptr, 1, c.special, true);
        EXPECT_EQ(stock(*n), c.stock) << c.name << (c.special ? " special" : "");
        Delete_Execute(n);
    }
    HumanEntity* seller = nullptr;
    const Vector3D at(0, 0, 0);
    seller =
        new HumanEntity("human.tkm", "Gunsmith Orvel", world.get(), 0, &at, nullptr, 1, true, true);
    seller->Show_Seller_Stock();
    CInventory* own = seller->Inventory();
    ASSERT_NE(own, nullptr);
    const std::vector<std::string> shown = Entry_Names(*seller, ENTITY_STOCK_ITEM);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Pistol"), 2);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Pistol clip"), NPC_SHOWN_STOCK_LIMIT);
    // The player takes one pistol; the barter ends.
    ASSERT_EQ(seller->seller_stock[0].shown.size(), 2u);
    Model_Entity_class* taken = seller->seller_stock[0].shown[0];
    own->DeleteAt(own->IndexOf(taken), false, true, true);
    seller->Barter_Clean_Up();
    EXPECT_EQ(stock(*seller), "Pistol x 1, Pistol clip x 150");
    EXPECT_TRUE(Entry_Names(*seller, ENTITY_STOCK_ITEM).empty());
    Sellers_Table().Clear();
}

// A person takes its name into its characteristics: one named like a template starts with the
// items of that template's list, though nothing made it from the template.
TEST_F(People_Table_Test, A_Person_Starts_With_The_Items_Of_Its_Name) {
    Load_Table(writers::Demo_People_Rows());
    HumanEntity* n = Npc("Cop", Vector3D(0, 0, 0), nullptr, 1);
    EXPECT_EQ(n->characteristics.name, "Cop");
    EXPECT_EQ(n->characteristics.type, 1);
    Npc_Frames(*n, 1);
    EXPECT_EQ(Joined(Entry_Names(*n)), "Pistol");
}

// A car trader's stock is its cars: every goods entry and count places a car through the hook
// (a car without a free spot is left out) and puts that car's key, marked as stock and priced
// like the car, into the trader's inventory; a barter shows no item of its own for it, and its
// end leaves the unsold keys with the trader.
TEST_F(People_Table_Test, A_Car_Trader_Carries_The_Keys_Of_Its_Placed_Cars) {
    root.Write_File("data/caritems.dat",
                    writers::Table_Text("ITEMS", {{"Name", "Duneway"},
                                                  {"File", "Data\\Models\\key.tkm"},
                                                  {"Type", "Device"},
                                                  {"Name", "Pistol"},
                                                  {"File", "Data\\Models\\key.tkm"},
                                                  {"Type", "Device"}}));
    ASSERT_TRUE(Items_Table().Load("data\\caritems.dat"));
    root.Write_File("data/sellers.inf", writers::Table_Text(writers::SELLERS_TABLE_HEADER,
                                                            {{"SellerType", "Car dealer"},
                                                             {"CarTrader", "1"},
                                                             {"Item", "Duneway"},
                                                             {"Quantity", "3"},
                                                             {"Item", "No such car"},
                                                             {"Quantity", "2"}}));
    ASSERT_TRUE(Sellers_Table().Load("data\\sellers.inf"));
    static std::vector<std::string> asked;
    static std::vector<Model_Entity_class*> cars;
    static Space_class* space = nullptr;
    asked.clear();
    cars.clear();
    space = world.get();
    Npc_Services_Hooks& hooks = Npc_Services();
    const Npc_Services_Hooks kept = hooks;
    // The second car finds no free spot.
    hooks.place_trader_car = [](HumanEntity&, const char* name) -> Model_Entity_class* {
        asked.push_back(name);
        if (asked.size() == 2)
            return nullptr;
        const Vector3D at(10.0f * float(asked.size()), 0, 0);
        auto* car =
            new Dynamic_Entity_class("human.tkm", name, space, 0, &at, nullptr, nullptr, 10, 0);
        car->Set_Type_Bits(uint16_t(car->Type_Bits() | CLASS_CAR));
        car->price = 4000.0f + float(asked.size());
        cars.push_back(car);
        return car;
    };
    const Vector3D at(0, 0, 0);
    auto* trader = new HumanEntity("human.tkm", "Car dealer Mott", world.get(), 0, &at, nullptr, 1,
                                   true, true);
    EXPECT_EQ(Joined(asked), "Duneway, Duneway, Duneway");
    EXPECT_TRUE(trader->seller_stock.empty());
    ASSERT_EQ(cars.size(), 2u);
    const auto keys = [&] {
        std::vector<DoorKeyItem*> out;
        CInventory* own = trader->Inventory();
        for (int i = 0; own && i < own->Count(); ++i)
            if (auto* key = dynamic_cast<DoorKeyItem*>(own->Real_At(i)))
                out.push_back(key);
        return out;
    };
    std::vector<DoorKeyItem*> made = keys();
    ASSERT_EQ(made.size(), 2u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_TRUE(made[i]->fields.flags & ENTITY_STOCK_ITEM) << i;
        EXPECT_TRUE(made[i]->Fits(*cars[i])) << i;
        EXPECT_FALSE(made[i]->Fits(*cars[1 - i])) << i;
        EXPECT_FLOAT_EQ(made[i]->price, cars[i]->price) << i;
        EXPECT_EQ(std::string(made[i]->Name().Text()).rfind("Key of the Duneway", 0), 0u)
            << made[i]->Name().Text();
    }
    // A barter shows and sells the keys as they are; its end keeps the unsold ones.
    const int before = trader->Inventory()->Count();
    trader->Show_Seller_Stock();
    EXPECT_EQ(trader->Inventory()->Count(), before);
    trader->Barter_Clean_Up();
    EXPECT_EQ(keys(), made);
    // Without the hook a car trader places nothing.
    hooks.place_trader_car = nullptr;
    auto* other = new HumanEntity("human.tkm", "Car dealer Vesk", world.get(), 0, &at, nullptr, 1,
                                  true, true);
    EXPECT_EQ(asked.size(), 3u);
    hooks = kept;
    Delete_Execute(other);
    Delete_Execute(trader);
    for (Model_Entity_class* car : cars)
        Delete_Execute(car);
    Sellers_Table().Clear();
}
