// The item, preference and door-key tables read from text files made at run time (plain and
// scrambled), their lookups and pickers, the sprites of the item
// table, and the money a seller is given.
#include "items/item_tables.h"

#include "core/log.h"
#include "entity/model_entity.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/keyvalue_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Knife is the last record, so a line added after this text belongs to Knife. Pistol clip, Shotgun
// and Knife have InventoryAllowed, but only Pistol clip and Knife have TakeAllowed. The pickers'
// expected results rest on that difference.
const char* const ITEMS_TEXT = R"T(ITEMS
Type = Ammo
Name = Pistol clip
File = clip.tkm
Type = Ammo
InventoryFile = clip.tkm
InventoryPrice = 15
TakeAllowed = 1
InventoryAllowed = 1
ItemCenter = "0.5, -1, 2"
Sprite = "inv.mt, (1; 2) - (33; 34), (5; 6)"
DeliveryPrice = 2.5
Name = Shotgun
File = shotgun.tkm
File = Shotgun_World.TKM
Type = LongDistanceWeapon
InventoryPrice = 300
MissionPrice = 250
Description = "A short, loud gun."
ItemAngles = 90, 0, 180
InventoryAllowed = 1
Unknown = 7
Name = Strange thing
Type = Gadget
Name = Knife
Type = ShortDistanceWeapon
InventoryAllowed = 1
TakeAllowed = 1
)T";

// Each test gets a data root of its own, into which it writes the table files it loads, so no test
// sees another's tables.
class ItemTables : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
    }
    // TearDown runs before the fixture's members are destroyed, so the log is taken off its file
    // while root still exists.
    void TearDown() override {
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    test::Temp_Data_Root root;
};

TEST_F(ItemTables, ItemTableLoadsEveryFieldInEachForm) {
    // Windows line ends are the text reader's (its own tests); the scrambled form as well, but
    // the tables are read through it in both forms.
    const std::string forms[] = {ITEMS_TEXT, writers::Scramble_KeyValue_Text(ITEMS_TEXT)};
    for (const std::string& form : forms) {
        root.Write_File("data/Items.dat", form);
        // A new table for each form, so a field that the scrambled text failed to deliver cannot
        // be covered by a value left from the plain one.
        CItemsTable table;
        ASSERT_TRUE(table.Load("Data\\Items.dat"));
        ASSERT_EQ(table.Count(), 4) << "the Type line before the first Name opens nothing";

        const CItemInfo* clip = table.Find("Pistol clip");
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->type, ITEM_AMMO);
        // InventoryFile is kept in a field of its own and does not count as a second model file,
        // though it names the same file here.
        EXPECT_EQ(clip->model_files.size(), 1u);
        EXPECT_STREQ(clip->inventory_file.Text(), "clip.tkm");
        EXPECT_EQ(clip->inventory_price, 15.0f);
        // The clip has no MissionPrice and no Description line, so this price and the text below
        // are the values a record starts with.
        EXPECT_EQ(clip->mission_price, 1000.0f);
        EXPECT_STREQ(clip->description.Text(), "Description missing.");
        EXPECT_TRUE(clip->take_allowed);
        EXPECT_TRUE(clip->inventory_allowed);
        EXPECT_EQ(clip->item_center.x, 0.5f);
        EXPECT_EQ(clip->item_center.y, -1.0f);
        EXPECT_EQ(clip->item_center.z, 2.0f);
        ASSERT_TRUE(clip->has_sprite);
        EXPECT_STREQ(clip->sprite.texture.Text(), "inv.mt");
        // The sprite's value is read as (x1; y1) - (x2; y2), (offset_x; offset_y). From "(1; 2) -
        // (33; 34), (5; 6)" come x1 = 1, y2 = 34 and offset_y = 6.
        EXPECT_EQ(clip->sprite.x1, 1);
        EXPECT_EQ(clip->sprite.y2, 34);
        EXPECT_EQ(clip->sprite.offset_y, 6);
        EXPECT_EQ(clip->delivery_price, 2.5f);

        const CItemInfo* gun = table.Find("Shotgun");
        ASSERT_TRUE(gun);
        EXPECT_EQ(gun->type, ITEM_LONG_DISTANCE_WEAPON);
        ASSERT_EQ(gun->model_files.size(), 2u) << "a second File line appends";
        EXPECT_EQ(gun->mission_price, 250.0f);
        EXPECT_STREQ(gun->description.Text(), "A short, loud gun.");
        // The file gives angles in degrees and the record holds radians: 90 becomes 1.5708 and 180
        // becomes 3.1416.
        EXPECT_NEAR(gun->item_angles.x, 1.5708f, 1e-4f);
        EXPECT_EQ(gun->item_angles.y, 0.0f);
        EXPECT_NEAR(gun->item_angles.z, 3.1416f, 1e-4f);
        // A flag without a line of its own stays false: Shotgun has InventoryAllowed but no
        // TakeAllowed.
        EXPECT_FALSE(gun->take_allowed);

        // A type word the table does not know still leaves a record that can be found, only
        // without a type. The Unknown line in Shotgun's record likewise does not stop the load.
        EXPECT_EQ(table.Find("Strange thing")->type, ITEM_NO_TYPE);
        EXPECT_EQ(table.Find("shotgun"), nullptr) << "names compare with regard to case";
        // The beginning of a name is not enough here, unlike in Find_Named_Record, where a
        // record's name may be just the beginning of the text.
        EXPECT_EQ(table.Find("Shot"), nullptr);
    }
}

TEST_F(ItemTables, PicturesAreMadeWithATextureManager) {
    root.Write_File("data/Items.dat", std::string(ITEMS_TEXT));
    // Declared before the table, the manager is destroyed after it and so outlives the table that
    // was loaded with it.
    TextureManager textures("Data\\Textures\\");
    CItemsTable table;
    ASSERT_TRUE(table.Load("Data\\Items.dat", &textures));
    // The table has one picture of its own besides those of its records. Its texture name,
    // rectangle and offsets stand nowhere in ITEMS_TEXT, so they do not depend on the file's
    // contents.
    const Picture* own = table.Table_Picture();
    ASSERT_TRUE(own);
    EXPECT_STREQ(own->name, "items.mt");
    EXPECT_EQ(own->source.left, 44);
    EXPECT_EQ(own->source.right, 81);
    EXPECT_EQ(own->source.top, 0);
    EXPECT_EQ(own->source.bottom, 31);
    EXPECT_EQ(own->offset_x, 69);
    EXPECT_EQ(own->offset_y, 9);
    const Picture* sprite = table.Find("Pistol clip")->picture;
    ASSERT_TRUE(sprite);
    EXPECT_STREQ(sprite->name, "inv.mt");
    // The sprite's first pair becomes the left and top of the source rectangle, the second pair
    // its right and bottom, and the third the picture's offset.
    EXPECT_EQ(sprite->source.left, 1);
    EXPECT_EQ(sprite->source.top, 2);
    EXPECT_EQ(sprite->source.right, 33);
    EXPECT_EQ(sprite->source.bottom, 34);
    EXPECT_EQ(sprite->offset_x, 5);
    EXPECT_EQ(sprite->offset_y, 6);
    // Knife has no Sprite line, so even with a manager it gets no picture. Code that draws items
    // has to expect null.
    EXPECT_EQ(table.Find("Knife")->picture, nullptr);
    // Without a manager the sprite is kept as read, and no picture is made.
    CItemsTable plain;
    ASSERT_TRUE(plain.Load("Data\\Items.dat"));
    EXPECT_EQ(plain.Find("Pistol clip")->picture, nullptr);
    EXPECT_TRUE(plain.Find("Pistol clip")->has_sprite);
}

TEST_F(ItemTables, MissingFileOrHeaderLeavesTheTablesEmpty) {
    // The file can be read but has another table's header. Its Name line would make a Knife record
    // if the item table ignored the header, which the search for Knife below would show.
    root.Write_File("data/wrong.dat", std::string("PREFERENCES\nName = Knife\n"));
    CItemsTable items;
    EXPECT_FALSE(items.Load("Data\\Nothing.dat"));
    EXPECT_FALSE(items.Load("data\\wrong.dat"));
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.Find("Knife"), nullptr);
    // On an empty table the pickers give null, so a failed load needs no special case before a
    // pick.
    EXPECT_EQ(items.PickRandom(false), nullptr);
    EXPECT_EQ(items.FindBestOfType(ITEM_SHORT_DISTANCE_WEAPON), nullptr);
    CPreferences preferences;
    EXPECT_FALSE(preferences.Load("Data\\Nothing.dat"));
    EXPECT_EQ(preferences.Find(PEOPLE_NEUTRAL), nullptr);
    CDoorKeys keys;
    EXPECT_FALSE(keys.Load("data\\wrong.dat"));
    EXPECT_EQ(keys.Count(), 0);
}

TEST_F(ItemTables, CollectForFileFindsARecordByAnyOfItsModelFilesOnce) {
    // The added line falls into the last record, Knife, so shotgun.tkm is now listed by two
    // records.
    root.Write_File("data/Items.dat", std::string(ITEMS_TEXT) + "File = shotgun.tkm\n");
    CItemsTable table;
    ASSERT_TRUE(table.Load("Data\\Items.dat"));
    struct Case {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"shotgun_world.tkm", {"Shotgun"}},
        {"SHOTGUN.TKM", {"Shotgun", "Knife"}},
        {"clip.tkm", {"Pistol clip"}},
        {"none.tkm", {}},
    };
    for (const Case& c : cases) {
        // The view is destroyed at the end of each pass. It must not take the main table's records
        // with it, or the next pass and the check after the loop would read freed records.
        CItemsTable view;
        view.CollectForFile(c.file, table);
        EXPECT_TRUE(view.Is_View());
        std::vector<std::string> names;
        for (int i = 0; i < view.Count(); ++i)
            names.push_back(view.Record(i)->name.Text());
        // Comparing whole lists checks order and repeats as well: records come in table order, and
        // Pistol clip comes once though both its File and its InventoryFile name clip.tkm. File
        // names match without regard to case, unlike item names.
        EXPECT_EQ(names, c.names) << c.file;
    }
    // The view is gone; the main table's records are still whole.
    EXPECT_STREQ(table.Find("Shotgun")->name.Text(), "Shotgun");
}

TEST_F(ItemTables, SpriteValuesOutsideTheFormKeepTheFillValue) {
    // The value a number keeps when the text does not supply it. Reading stops at the first place
    // that departs from the form, so the numbers before it are kept and those after it stay at the
    // fill value.
    const int F = ITEM_SPRITE_FILL;
    struct Case {
        const char* value;
        bool parsed;
        const char* texture;
        int numbers[6];
    } cases[] = {
        {"items.mt, (0; 1) - (2; 3), (4; 5)", true, "items.mt", {0, 1, 2, 3, 4, 5}},
        {"items.mt,(0; 1) - (2; 3), (4; 5)", true, "items.mt", {F, F, F, F, F, F}},
        {"items.mt, (0x10; 1) - (2; 3)", true, "items.mt", {16, 1, 2, 3, F, F}},
        {"items.mt, (99999999999; 1)", true, "items.mt", {2147483647, 1, F, F, F, F}},
        {"items.mt,", true, "items.mt", {F, F, F, F, F, F}}, // nothing after the comma
        {"items.mt", false, "", {F, F, F, F, F, F}},
        {"", false, "", {F, F, F, F, F, F}},
    };
    // The comma after the texture name decides the result: with it the parse succeeds even if no
    // number follows, without it the parse fails and the texture stays empty. The blank after the
    // comma matters too, since "items.mt,(0; 1)" yields no numbers. A number too large for an int
    // is held at 2147483647.
    for (const Case& c : cases) {
        Item_Sprite s;
        EXPECT_EQ(Parse_Item_Sprite(c.value, s), c.parsed) << c.value;
        EXPECT_STREQ(s.texture.Text(), c.texture) << c.value;
        const int got[6] = {s.x1, s.y1, s.x2, s.y2, s.offset_x, s.offset_y};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], c.numbers[i]) << c.value << ", number " << i;
    }
    // The limit from both sides: 99 characters before the comma are accepted, 100 are refused.
    Item_Sprite s;
    EXPECT_TRUE(Parse_Item_Sprite((std::string(99, 'a') + ",").c_str(), s));
    EXPECT_FALSE(Parse_Item_Sprite((std::string(100, 'a') + ",").c_str(), s))
        << "a texture name of 100 characters is outside the form";
}

TEST_F(ItemTables, PickersChooseByPriceTypeAndTakeability) {
    root.Write_File("data/Items.dat", std::string(ITEMS_TEXT));
    CItemsTable table;
    ASSERT_TRUE(table.Load("Data\\Items.dat"));
    // Find gives the table's own record, not a copy, so the prices, types and flags written
    // through these pointers are what the pickers see.
    CItemInfo* knife = table.Find("Knife");
    CItemInfo* gun = table.Find("Shotgun");
    const struct Case {
        float price;
        bool taken;
    } prices[] = {{100, true}, {11, true}, {10, false}, {100.5f, false}, {10.01f, true}};
    // With 100 passed in, a price is taken when it is above 10 and at most 100: 10.01 and 100 are
    // in, 10 and 100.5 are out. Shotgun is still a long distance weapon here, so Knife alone can
    // match.
    for (const Case& c : prices) {
        knife->preference_price = c.price;
        std::vector<CItemInfo*> out;
        table.PickByPrice(out, 100, ITEM_SHORT_DISTANCE_WEAPON, 0);
        EXPECT_EQ(out.size(), c.taken ? 1u : 0u) << "price " << c.price;
    }
    knife->preference_price = 50;
    gun->type = ITEM_SHORT_DISTANCE_WEAPON;
    gun->preference_price = 60;
    const struct {
        int exclusion;
        size_t count;
    } exclusions[] = {{0, 2}, {1, 1}, {2, 2}, {3, 0}};
    // Knife at 50 and Shotgun at 60 are both in the price range, so only the exclusion changes the
    // count. Its values do not add up like separate bits: 1 drops one record and 2 drops none, yet
    // 3 drops both.
    for (const auto& e : exclusions) {
        std::vector<CItemInfo*> out;
        table.PickByPrice(out, 100, ITEM_SHORT_DISTANCE_WEAPON, e.exclusion);
        EXPECT_EQ(out.size(), e.count) << "exclusion " << e.exclusion;
    }
    gun->inventory_allowed = false;
    std::vector<CItemInfo*> out;
    table.PickByPrice(out, 100, ITEM_SHORT_DISTANCE_WEAPON, 0);
    EXPECT_EQ(out, std::vector<CItemInfo*>{knife}) << "only records sellers may stock";

    // Shotgun wins at 60 against 50 although sellers may not stock it any more: this search does
    // not look at inventory_allowed.
    EXPECT_EQ(table.FindBestOfType(ITEM_SHORT_DISTANCE_WEAPON), gun);
    knife->preference_price = 60;
    EXPECT_EQ(table.FindBestOfType(ITEM_SHORT_DISTANCE_WEAPON), gun) << "the first of equals";
    EXPECT_EQ(table.FindBestOfType(ITEM_MEDIKIT), nullptr);

    // Random picks: the index is floor(n x Random_Int() / 32768) over all or the takeable records.
    for (bool only_takeable : {false, true}) {
        // The global generator and the copy start from the same seed, so the copy foretells the
        // draws. Each pick must use exactly one draw, or every later pick would be out of step.
        Random_Seed(42);
        std::vector<const CItemInfo*> expected;
        sys::Random15 copy(42);
        std::vector<const CItemInfo*> eligible;
        for (int i = 0; i < table.Count(); ++i)
            if (!only_takeable || table.Record(i)->take_allowed)
                eligible.push_back(table.Record(i));
        // A draw lies below 32768, so the index stays below the number of records. With all 4
        // eligible, a draw of 16384 gives 4 x 16384 / 32768 = 2, the third record.
        for (int i = 0; i < 20; ++i)
            expected.push_back(eligible[size_t(int64_t(eligible.size()) * copy.Next() / 32768)]);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(table.PickRandom(only_takeable), expected[size_t(i)]);
    }
    for (int i = 0; i < table.Count(); ++i)
        table.Record(i)->take_allowed = false;
    // With nothing takeable the pick is null instead of falling back to a record that may not be
    // taken.
    EXPECT_EQ(table.PickRandom(true), nullptr);
}

TEST_F(ItemTables, PreferencesKeepTheirPeopleTypesAndFactors) {
    root.Write_File("data/Preferences.dat", std::string(R"(PREFERENCES
Money = 9
Type = bandit
ShortDistanceWeapon = 2
BodyArmor = 0.5
Clips = 3
Money = 1.5
Sort = 4
Type = police
Type = Cop
Type = cop
Devices = 0.25
Type = *
FirstAid = 7
)"));
    CPreferences table;
    ASSERT_TRUE(table.Load("Data\\Preferences.dat"));
    // Money = 9 stands before the first Type and opens no record. The type words are matched with
    // regard to case: "police" and "Cop" are unknown and become neutral, and only "cop" is a cop.
    const uint32_t types[] = {PEOPLE_BANDIT, PEOPLE_NEUTRAL, PEOPLE_NEUTRAL, PEOPLE_COP,
                              PEOPLE_ANY};
    ASSERT_EQ(table.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.Record(i).people_type, types[i]) << "record " << i;
    const CPreferenceRecord* bandit = table.Find(PEOPLE_BANDIT);
    ASSERT_TRUE(bandit);
    const struct {
        uint32_t type_bit;
        float factor;
    } factors[] = {{ITEM_SHORT_DISTANCE_WEAPON, 2},
                   {ITEM_LONG_DISTANCE_WEAPON, 1},
                   {ITEM_HEAVY_BODY_ARMOR, 0.5f},
                   {ITEM_MEDIUM_BODY_ARMOR, 0.5f},
                   {ITEM_LIGHT_BODY_ARMOR, 0.5f},
                   {ITEM_AMMO, 3},
                   {ITEM_MEDIKIT, 1},
                   {ITEM_NO_TYPE, 1}};
    // One line can serve several item types: BodyArmor sets all three armours, and Clips sets
    // ammunition. A type with no line of its own keeps the factor 1, which leaves a price as it is
    // when multiplied.
    for (const auto& f : factors)
        EXPECT_EQ(bandit->Factor_Of_Type(f.type_bit), f.factor) << "type " << f.type_bit;
    EXPECT_EQ(bandit->factors[PREFER_MONEY], 1.5f);
    EXPECT_EQ(table.Find(PEOPLE_COP)->factors[PREFER_DEVICES], 0.25f);
    EXPECT_EQ(table.Find(PEOPLE_ANY)->factors[PREFER_FIRST_AID], 7.0f);
    EXPECT_EQ(table.Find(PEOPLE_NEUTRAL), &table.Record(1)) << "the first of its type";
    // The record for "*" is found only when asked for as PEOPLE_ANY. Find does not fall back to
    // it, so a caller must handle null for a type that is not listed.
    EXPECT_EQ(table.Find(PEOPLE_CIVILIAN), nullptr);
}

// A seller's money: (0.5 s + 0.25) x (100 + Random_Int() x 25 / 2048) x money factor, truncated.
TEST_F(ItemTables, SellerMoneyFollowsStrengthDrawAndFactor) {
    CPreferenceRecord r;
    const struct {
        float strength, factor;
        uint32_t seed;
    } cases[] = {{0, 1, 1}, {1, 1, 7}, {0.5f, 2.5f, 123}, {1, 0, 9}, {3, 1e30f, 5}};
    for (const auto& c : cases) {
        r.factors[PREFER_MONEY] = c.factor;
        sys::Random15 copy(c.seed);
        // The integer division keeps the draw from 0 to 399, as 32767 x 25 / 2048 is 399. At
        // strength 0 and factor 1 the money so lies between 0.25 x 100 = 25 and 0.25 x 499,
        // truncated to 124.
        const int draw = copy.Next() * 25 / 2048;
        ASSERT_LT(draw, 400);
        const double expected = (0.5 * c.strength + 0.25) * (100 + draw) * c.factor;
        Random_Seed(c.seed);
        const int32_t money = Seller_Money(c.strength, r);
        // The case with factor 1e30 comes here. The branch also keeps the test from converting a
        // float beyond the integer range, which C++ leaves undefined.
        if (expected >= 2147483647.0)
            EXPECT_EQ(money, INT32_MAX) << "a money beyond the integer range saturates";
        else
            EXPECT_EQ(money, int32_t(std::trunc(float(expected)))) << c.strength << " " << c.factor;
    }
}

TEST_F(ItemTables, DoorKeysFindDoorsNearAndTheKeysThatOpenThem) {
    root.Write_File("data/DoorKeys.dat", std::string(R"(DOORKEYS
X = 5
Key = Red key
X = 10
Y = 0
Z = 1
ReputationMultiplier = 2.5
Key = Blue key
X = 10
Y = 1.5
Z = 1
Key = Far key
X = -100
)"));
    CDoorKeys keys;
    ASSERT_TRUE(keys.Load("Data\\DoorKeys.dat"));
    // X = 5 before the first Key opens no record, and Far key counts although it gives only its X.
    ASSERT_EQ(keys.Count(), 3);
    EXPECT_EQ(keys.Record(0).reputation_multiplier, 2.5f);
    EXPECT_EQ(keys.Record(1).reputation_multiplier, 1.0f);
    EXPECT_EQ(keys.Record(0).position.z, 1.0f);
    // A door is near up to and including a distance of 2. From (10, 0, 1) the red door is 0 away
    // and the blue one 1.5, and the key of either is enough. From y = -2.01 the red door is 2.01
    // away, so nothing is near and the answer is true.
    struct Case {
        Vector3D at;
        std::vector<std::string> carried;
        bool open;
    } cases[] = {
        {{10, 0, 1}, {}, false},          // two doors near, no key
        {{10, 0, 1}, {"Blue key"}, true}, // the second near door's key
        {{10, 0, 1}, {"Far key"}, false}, // a key of a door that is not near
        {{10, -2, 1}, {}, false},         // exactly 2 away from the red door
        {{10, -2.01f, 1}, {}, true},      // no door near: no key needed
        {{0, 0, 0}, {"Red key", "Blue key"}, true},
    };
    for (const Case& c : cases) {
        // The table knows nothing of inventories: it asks this callback about a key by name, and
        // the callback compares the text, not the pointers.
        const bool open = keys.CheckDoorsNear(c.at, [&](const char* key) {
            for (const std::string& k : c.carried)
                if (k == key)
                    return true;
            return false;
        });
        EXPECT_EQ(open, c.open) << c.at.x << ", " << c.at.y << " carrying " << c.carried.size();
    }
}

TEST_F(ItemTables, NamedRecordsMatchTheBeginningOfTheText) {
    const std::vector<String_class> names = {String_class("Gun shop"), String_class("Gun"),
                                             String_class("Bank")};
    // Both "Gun shop" and "Gun" begin this text. The result is the longer name, which also stands
    // first in the list.
    EXPECT_EQ(Find_Named_Record(names, "Gun shop 2"), 0);
    EXPECT_EQ(Find_Named_Record(names, "Gunsmith"), 1);
    EXPECT_EQ(Find_Named_Record(names, "Bank"), 2);
    // The text must hold the whole name: "Ban" is shorter than "Bank" and matches nothing. No
    // match is -1, since 0 is a valid index.
    EXPECT_EQ(Find_Named_Record(names, "Ban"), -1);
    EXPECT_EQ(Find_Named_Record(names, "gun"), -1);
}

} // namespace
