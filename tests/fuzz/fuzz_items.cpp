// Fuzz target of the item tables. Each input becomes "data\fuzz.dat" under a private data root
// and is read as the item table, the preferences and the door keys (the seeds carry each
// header, plain, with Windows line ends and scrambled); every record read is then visited,
// the lookups and pickers run over it, and the sprite parser is fed the input's text. The same
// input is read as the weapon combination table too.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "items/item_tables.h"
#include "items/weapon_combinations.h"
#include "sys/random.h"
#include "writers/keyvalue_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The game's spelling of the path that the entry point writes as "data/fuzz.dat". Both must name
// the same file, since each loader here opens it by this constant.
const char* const FILE_NAME = "data\\fuzz.dat";

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The first record repeats File, so one item owns two model files. The second has no File line,
// and its Sprite lines stop early: one after the comma, one after a single pair.
const std::string ITEMS = "ITEMS\n"
                          "Name = Pistol clip\nFile = clip.tkm\nFile = clip2.tkm\nType = Ammo\n"
                          "InventoryPrice = 15\nTakeAllowed = 1\nInventoryAllowed = 1\n"
                          "ItemCenter = \"0.5, -1, 2\"\nItemAngles = 90, 0, 180\n"
                          "Sprite = \"inv.mt, (1; 2) - (33; 34), (5; 6)\"\n"
                          "Name = Knife\nType = ShortDistanceWeapon\nDescription = \"Sharp.\"\n"
                          "Sprite = \"x,\"\nSprite = \"y,(1; 2)\"\n";
const std::string PREFERENCES = "PREFERENCES\nType = bandit\nMoney = 2\nClips = 0.5\n"
                                "Type = police\nSort = 1\nType = *\nBodyArmor = 3\n";
// A From1 line stands ahead of the first Combination. The numbers cover decimal (131074 is
// 0x20002), hexadecimal, negative and one too large for 32 bits; the two ranges of the first
// combination meet at 20.
const std::string WEAPONS = "WEAPONS\nFrom1 = 3\nCombination = 131074\nFrom1 = 0\nTo1 = 20\n"
                            "Effectiveness1 = 0.5\nFrom2 = 20\nTo2 = 40\nCombination = 0x120002\n"
                            "Combination = -4\nCombination = 99999999999\n";
const std::string DOOR_KEYS = "DOORKEYS\nKey = Red key\nX = 1\nY = 2\nZ = 3\n"
                              "ReputationMultiplier = 2\nKey = Blue key\n";

// strlen stops at the first zero byte, so a stored length of 5 over "Kn", a zero and "fe" would
// measure 2 and fail.
void Check_Text(const String_class& s) {
    if (std::strlen(s.Text()) != size_t(s.Length()))
        fuzz::Fail("fuzz_items", "a text's length differs from its characters");
}

void Visit_Items() {
    CItemsTable table;
    table.Load(FILE_NAME);
    for (int i = 0; i < table.Count(); ++i) {
        CItemInfo* r = table.Record(i);
        Check_Text(r->name);
        Check_Text(r->description);
        Check_Text(r->inventory_file);
        Check_Text(r->sprite.texture);
        if (r->sprite.texture.Length() > ITEM_SPRITE_NAME_MAX)
            fuzz::Fail("fuzz_items", "a sprite texture name is too long");
        for (const String_class& f : r->model_files) {
            Check_Text(f);
            // A new view for each file, so that records collected for an earlier file cannot
            // satisfy the count.
            CItemsTable view;
            view.CollectForFile(f.Text(), table);
            if (view.Count() == 0)
                fuzz::Fail("fuzz_items", "a record is not found by its own model file");
        }
        // Asks only for some record, not for this one, because an input may give two records the
        // same name.
        if (table.Find(r->name.Text()) == nullptr)
            fuzz::Fail("fuzz_items", "a record is not found by its own name");
        r->preference_price = r->inventory_price;
    }
    std::vector<CItemInfo*> out;
    table.PickByPrice(out, 1000, ITEM_AMMO, 3);
    // A fixed seed makes the same input draw the same numbers on every run, so a failure can be
    // repeated.
    Random_Seed(1);
    for (int i = 0; i < 4; ++i) {
        // i & 1 gives 0, 1, 0, 1, so both values of the argument are tried twice. The results are
        // dropped: the pickers only have to return, also when the input gave no records.
        table.PickRandom(i & 1);
    }
    table.FindBestOfType(ITEM_SHORT_DISTANCE_WEAPON);
}

void Visit_Others() {
    CPreferences preferences;
    preferences.Load(FILE_NAME);
    for (int i = 0; i < preferences.Count(); ++i)
        if (preferences.Record(i).people_type > PEOPLE_ANY)
            fuzz::Fail("fuzz_items", "a people type outside the list");
    CDoorKeys keys;
    keys.Load(FILE_NAME);
    for (int i = 0; i < keys.Count(); ++i)
        Check_Text(keys.Record(i).key_name);
    // The point is exactly the place of "Red key" in the door key seed, and the callback accepts
    // names beginning with R, so it would take that key and refuse "Blue key".
    keys.CheckDoorsNear(Vector3D(1, 2, 3), [](const char* name) { return name[0] == 'R'; });
    CWeaponCombinations combinations;
    combinations.Load(FILE_NAME);
    for (int i = 0; i < combinations.Count(); ++i) {
        const CWeaponCombination& r = combinations.Record(i);
        if (r.ranges > 2)
            fuzz::Fail("fuzz_items", "a combination with more than two ranges");
        // Compares keys rather than addresses, since a repeated key may lead to another record
        // that holds it.
        const CWeaponCombination* found = combinations.Find(r.key);
        if (!found || found->key != r.key)
            fuzz::Fail("fuzz_items", "a combination is not found by its own key");
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {
        {"items", Bytes_Of(ITEMS)},
        {"items-crlf", Bytes_Of("ITEMS\r\nName = Knife\r\nFile = knife.tkm\r\n")},
        {"items-scrambled", Bytes_Of(writers::Scramble_KeyValue_Text(ITEMS))},
        {"preferences", Bytes_Of(PREFERENCES)},
        {"door-keys", Bytes_Of(DOOR_KEYS)},
        {"weapons", Bytes_Of(WEAPONS)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/fuzz.dat", data, size);
    // Every input goes through all the loaders whatever its header, so the items seed is also read
    // as preferences, door keys and combinations. An Engine_Error from any of them fails the
    // target: text of the wrong kind must load without throwing.
    try {
        Visit_Items();
        Visit_Others();
        // The input's text straight into the sprite parser.
        const std::string text(reinterpret_cast<const char*>(data), size);
        Item_Sprite sprite;
        // The string supplies the terminating zero that the raw input lacks; a zero byte inside
        // the input ends the parsed text there.
        Parse_Item_Sprite(text.c_str(), sprite);
    } catch (const Engine_Error& e) {
        std::string what = std::string("unexpected error: ") + e.Text();
        fuzz::Fail("fuzz_items", what.c_str());
    }
    return 0;
}
