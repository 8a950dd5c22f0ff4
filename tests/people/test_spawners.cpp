// What the people the game makes by itself are made of: the people table (districts, templates,
// side words, inventory lists, a cut read), the spread of a template's values and the strength;
// the starting equipment of an NPC's first frame (the table's items, then purchases within a
// budget of its strength, nothing for a copy or a loaded person); the money on its credit card,
// given once; and the clips a dying person leaves.
#include "npc_fixture.h"

#include "core/keyvalue_file.h"
#include "items/inventory.h"
#include "items/item_factory.h"
#include "items/item_tables.h"
#include "items/weapon.h"
#include "people/people_services.h"
#include "people/people_spawners.h"
#include "people/people_table.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "writers/demo_items.h"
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
        EXPECT_EQ(People_Table().Load("Data\\humans.inf"), ok);
    }
    // An NPC of a template of the demo's table, with a given strength.
    HumanEntity* Person(const char* type_name, int side, float strength) {
        HumanEntity* n = Npc(type_name, Vector3D(0, 0, 0), nullptr, side);
        const Human_Template* t = People_Table().FindTemplate(type_name);
        if (t) {
            Make_From_Template(*t, n->characteristics);
        }
        n->characteristics.strength = strength;
        return n;
    }
};

TEST_F(People_Table_Test, Reads_Districts_Templates_Sides_And_Inventories) {
    Load_Table({
        {"Name", "Early"}, // before any district: skipped
        {"InventoryItem", "Knife"},
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"File", "civilian.tkm"},
        {"WalkSpeed", "4"},
        {"HitPointsDelta", "0.1"},
        {"PanickedPhrase", "Help!"}, // not kept here
        {"InventoryItem", "Knife"},
        {"District", "Harbour"},
        {"DistrictNumber", "2"},
        {"Name", "Bob"},
        {"Type", "Bandit"}, // side words are exact: neutral
        {"InventoryItem", "Pistol"},
        {"InventoryItem", "Pistol clip"},
        {"Name", "Any"},
        {"Type", "*"},
        {"Accuracy", "90"},
        {"Name", "Bob"},
        {"Type", "cop"},
        {"InventoryItem", "Shotgun"},
    });
    const auto& d = People_Table().Districts();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "Defaults");
    EXPECT_EQ(d[0].number, 0);
    EXPECT_EQ(d[1].number, 2);
    ASSERT_EQ(d[0].templates.size(), 1u);
    ASSERT_EQ(d[1].templates.size(), 3u);
    const Human_Template& civ = d[0].templates[0];
    EXPECT_EQ(civ.type, 0);
    EXPECT_EQ(civ.files, std::vector<std::string>{"civilian.tkm"});
    EXPECT_FLOAT_EQ(civ.walk_speed.value, 4.0f);
    EXPECT_FLOAT_EQ(civ.hit_points.delta, 0.1f);
    EXPECT_FLOAT_EQ(civ.hit_points.value, 1000.0f);
    EXPECT_EQ(d[1].templates[0].type, 1);
    EXPECT_EQ(d[1].templates[0].district_number, 2);
    EXPECT_EQ(d[1].templates[1].type, 5);
    EXPECT_FLOAT_EQ(d[1].templates[1].accuracy.value, 90.0f);
    EXPECT_EQ(d[1].templates[2].type, 3);
    // The first template of a name; the lists of a name and district number together.
    EXPECT_EQ(People_Table().FindTemplate("Bob"), &d[1].templates[0]);
    EXPECT_EQ(People_Table().FindTemplate("Early"), nullptr);
    EXPECT_EQ(Joined(People_Table().Inventory_Of("Bob", 2)), "Pistol, Pistol clip, Shotgun");
    // The second "Bob" follows a template without items: its items join the last list.
    EXPECT_EQ(People_Table().Inventories().size(), 2u);
    EXPECT_EQ(Joined(People_Table().Inventory_Of("Civ", 0)), "Knife");
    EXPECT_TRUE(People_Table().Inventory_Of("Bob", 0).empty());
}

TEST_F(People_Table_Test, A_Bad_File_Leaves_What_Was_Read) {
    Load_Table({{"District", "Defaults"},
                {"Name", "Civ"},
                {"Name", std::string(KEYVALUE_MAX_LINE + 10, 'x')},
                {"Name", "Late"}},
               false);
    ASSERT_EQ(People_Table().Districts().size(), 1u);
    EXPECT_NE(People_Table().FindTemplate("Civ"), nullptr);
    EXPECT_EQ(People_Table().FindTemplate("Late"), nullptr);
    EXPECT_FALSE(People_Table().Load("Data\\missing.inf"));
    EXPECT_TRUE(People_Table().Districts().empty());
    root.Write_File("data/humans.inf", "PEOPLE\nDistrict = X\n");
    EXPECT_FALSE(People_Table().Load("Data\\humans.inf"));
}

TEST_F(People_Table_Test, Values_Spread_Within_Their_Bounds) {
    struct Case {
        Human_Value v;
        float lo, hi;
        float least, most; // of the draws
    } cases[] = {
        {{0, 0.5f}, 0, 10, 0, 0},  // nothing spreads from 0
        {{5, 0}, 0, 10, 5, 5},     // no spread
        {{50, 0}, 0, 10, 10, 10},  // clamped to the bounds
        {{8, 0.5f}, 0, 10, 4, 10}, // the upper end 12 cut to 10
        {{1000, 0.4f}, 0, 3000, 600, 1400},
        // A table may say "nan" or "inf": such a value draws the lower bound.
        {{NAN, 0.4f}, 0, 3000, 0, 0},
        {{INFINITY, 0.4f}, 0, 100, 0, 0},
        {{50, NAN}, 10, 100, 10, 10},
    };
    for (const Case& c : cases) {
        float least = 1e9f, most = -1e9f;
        for (int i = 0; i < 2000; ++i) {
            const float x = Spread_Human_Value(c.v, c.lo, c.hi);
            least = std::min(least, x);
            most = std::max(most, x);
        }
        EXPECT_GE(least, c.least) << c.v.value;
        EXPECT_LE(most, c.most) << c.v.value;
        EXPECT_NEAR(least, c.least, (c.most - c.least) * 0.01f + 1e-6f) << c.v.value;
        EXPECT_NEAR(most, c.most, (c.most - c.least) * 0.01f + 1e-6f) << c.v.value;
    }
    // The mean of the seven parts: the defaults give 3.1833333 / 7.
    EXPECT_NEAR(Human_Strength(1000, 5, 120, 50, 1, 50, 50), 0.4547619f, 1e-5f);
    EXPECT_NEAR(Human_Strength(3000, 10, 200, 200, 2, 100, 100), 1.0f, 1e-5f);
    // A person of a template: its side, speeds from the walk and a strength of its draws.
    Human_Template t;
    t.name = "Runner";
    t.type = 2;
    t.walk_speed = {6, 0};
    t.hit_points = {300, 0};
    t.accuracy = {80, 0};
    Npc_Characteristics c;
    c.name = "Kept";
    Make_From_Template(t, c);
    EXPECT_EQ(c.type_name, "Runner");
    EXPECT_EQ(c.name, "Kept");
    EXPECT_EQ(c.preference_type, 2);
    EXPECT_FLOAT_EQ(c.walking_kmh, 6.0f);
    EXPECT_FLOAT_EQ(c.running_kmh, 24.0f);
    EXPECT_EQ(c.hit_points, 300);
    EXPECT_FLOAT_EQ(c.accuracy, 80.0f);
    EXPECT_GT(c.strength, 0.0f);
    EXPECT_LT(c.strength, 1.0f);
}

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
