// The three text tables of what can be carried and bought: the item table (CItemsTable of
// CItemInfo records, "Data\Items.dat"), the people's buying preferences (CPreferences,
// "Data\Preferences.dat") and the door keys (CDoorKeys, "Data\DoorKeys.dat"); the pickers that
// fill a stock within a budget, and the money a seller is given.
//
// File form (the text tables of core/keyvalue_file.h, plain or scrambled): the header line
// ("ITEMS", "PREFERENCES", "DOORKEYS"), then key = value lines. Keys compare without regard to
// case, values (type words, names) with regard to it. A table is a flat run of records: one
// key opens a record ("Name", "Type", "Key"), every other known key sets a field of the record
// opened last; value keys before the first opening key and unknown keys are skipped. Numbers
// are floats; booleans are numbers other than 0.
//   ITEMS        Name (text), File (text, each line appends one more model file), Type (type
//                word, below), InventoryFile (text), InventoryPrice (f32), MissionPrice (f32),
//                Description (text), TakeAllowed (bool), InventoryAllowed (bool), ItemCenter
//                (three numbers), ItemAngles (three angles in degrees, kept in radians),
//                Sprite (texture, (x1; y1) - (x2; y2), (ox; oy)), DeliveryPrice (f32)
//   PREFERENCES  Type (people type word), ShortDistanceWeapon, LongDistanceWeapon,
//                ExplosiveWeapon, HeadArmor, BodyArmor, FirstAid, Clips, Devices, Money (f32
//                factors); Sort is accepted and ignored
//   DOORKEYS     Key (the name of the item that opens the door at the position), X, Y, Z
//                (f32), ReputationMultiplier (f32)
// A file that cannot be opened, lacks its header or holds a line that is too long leaves the
// records read before it (none for the first two).
//
// One global instance of each (Items_Table(), Preferences_Table(), Door_Keys_Table()), loaded
// at start-up. Main thread only.
#pragma once

#include "core/math3d.h"
#include "core/string_class.h"
#include "render/picture.h"

#include <cstdint>
#include <memory>
#include <vector>

class Model_Entity_class;

// Item type bits (the "Type" words).
constexpr uint32_t ITEM_SHORT_DISTANCE_WEAPON = 1;
constexpr uint32_t ITEM_LONG_DISTANCE_WEAPON = 2;
constexpr uint32_t ITEM_EXPLOSIVE_WEAPON = 4;
constexpr uint32_t ITEM_HEAD_ARMOR = 8;
constexpr uint32_t ITEM_HEAVY_BODY_ARMOR = 16;
constexpr uint32_t ITEM_MEDIKIT = 32;
constexpr uint32_t ITEM_DEVICE = 64;
constexpr uint32_t ITEM_AMMO = 128;
constexpr uint32_t ITEM_MEDIUM_BODY_ARMOR = 256;
constexpr uint32_t ITEM_LIGHT_BODY_ARMOR = 512;
constexpr uint32_t ITEM_NO_TYPE = 0xF0000000u;
constexpr uint32_t ITEM_WEAPON_MASK = 7;
constexpr uint32_t ITEM_BODY_ARMOR_MASK = 0x310;

// The fill value of the sprite's numbers that its value does not give.
constexpr int ITEM_SPRITE_FILL = 0x4352435;
// Longest sprite texture name, in characters.
constexpr int ITEM_SPRITE_NAME_MAX = 99;

// The inventory picture of an item as its "Sprite" value gives it.
struct Item_Sprite {
    String_class texture;
    int x1 = ITEM_SPRITE_FILL, y1 = ITEM_SPRITE_FILL, x2 = ITEM_SPRITE_FILL, y2 = ITEM_SPRITE_FILL,
        offset_x = ITEM_SPRITE_FILL, offset_y = ITEM_SPRITE_FILL;
};
// Parses a "Sprite" value; false when it has no comma or a texture name longer than
// ITEM_SPRITE_NAME_MAX (the sprite is then skipped). Numbers the value does not give keep
// ITEM_SPRITE_FILL.
bool Parse_Item_Sprite(const char* value, Item_Sprite& out);

// One item type of the item table.
struct CItemInfo {
    CItemInfo();
    ~CItemInfo();
    CItemInfo(const CItemInfo&) = delete;
    CItemInfo& operator=(const CItemInfo&) = delete;

    String_class name;
    std::vector<String_class> model_files;
    uint32_t type = ITEM_NO_TYPE;
    String_class inventory_file;
    float inventory_price = 0;
    float preference_price = 0; // inventory price times a buyer's factor; set before picking
    float mission_price = 1000.0f;
    String_class description{"Description missing."};
    bool take_allowed = false;
    bool inventory_allowed = false;
    Vector3D item_center;
    Vector3D item_angles; // radians
    bool has_sprite = false;
    Item_Sprite sprite;
    Picture* picture = nullptr; // owned; made from the sprite when a texture manager is given
    float delivery_price = 0;

    // Whether the record lists the model file (compared without regard to case). A name
    // without a folder (a loaded model keeps only its file name) matches a listed path by its
    // last component.
    bool Has_Model_File(const char* file) const;
};

// The exclusions of PickByPrice.
constexpr int ITEM_EXCLUDE_KNIFE = 1;
constexpr int ITEM_EXCLUDE_KNIFE_AND_SHOTGUN = 3;

class CItemsTable {
  public:
    CItemsTable() = default;
    ~CItemsTable();
    CItemsTable(const CItemsTable&) = delete;
    CItemsTable& operator=(const CItemsTable&) = delete;

    // Replaces the records with those of the file (header "ITEMS"); makes the table's own
    // picture "items.mt" and the records' sprites when a texture manager is given. False when
    // the file could not be read to its end (the records read so far stay).
    bool Load(const char* file_name, TextureManager* textures = nullptr);
    void Clear();
    // First record with exactly that name, or null.
    CItemInfo* Find(const char* name) const;
    // Makes this a view of the source's records that list the model file, each once, in
    // table order; a view does not own its records.
    void CollectForFile(const char* model_file, const CItemsTable& source);
    // Appends every record with inventory allowed, exactly the type bit and a preference price
    // p with 0.1 x budget < p <= budget; the exclusions skip "Knife" (1) or "Knife" and
    // "Shotgun" (3).
    void PickByPrice(std::vector<CItemInfo*>& out, float budget, uint32_t type_bit,
                     int exclusion) const;
    // A random record (the game's generator): any record, or with only_takeable one of the
    // records that may be taken; null when none is eligible.
    CItemInfo* PickRandom(bool only_takeable) const;
    // The record of that type with the highest preference price (the first of equals), or null.
    CItemInfo* FindBestOfType(uint32_t type_bit) const;

    int Count() const { return int(records.size()); }
    CItemInfo* Record(int i) const { return records[size_t(i)]; }
    bool Is_View() const { return view; }
    Picture* Table_Picture() const { return table_picture.get(); }

  private:
    std::vector<CItemInfo*> records; // owned unless view
    bool view = false;
    std::unique_ptr<Picture> table_picture;
};

// People types of the preferences.
constexpr uint32_t PEOPLE_CIVILIAN = 0;
constexpr uint32_t PEOPLE_NEUTRAL = 1;
constexpr uint32_t PEOPLE_BANDIT = 2;
constexpr uint32_t PEOPLE_COP = 3;
constexpr uint32_t PEOPLE_ANY = 5;

// The factors of one people type, in their stored order.
enum Preference_Factor {
    PREFER_SHORT_DISTANCE_WEAPON,
    PREFER_LONG_DISTANCE_WEAPON,
    PREFER_EXPLOSIVE_WEAPON,
    PREFER_HEAD_ARMOR,
    PREFER_BODY_ARMOR,
    PREFER_FIRST_AID,
    PREFER_CLIPS,
    PREFER_DEVICES,
    PREFER_MONEY,
    PREFERENCE_FACTOR_COUNT
};

struct CPreferenceRecord {
    uint32_t people_type = PEOPLE_NEUTRAL;
    float factors[PREFERENCE_FACTOR_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The factor of an item type bit (1.0 for a type no factor names).
    float Factor_Of_Type(uint32_t type_bit) const;
};

class CPreferences {
  public:
    // Header "PREFERENCES"; false as CItemsTable::Load.
    bool Load(const char* file_name);
    void Clear() { records.clear(); }
    // First record of that people type, or null.
    const CPreferenceRecord* Find(uint32_t people_type) const;
    int Count() const { return int(records.size()); }
    const CPreferenceRecord& Record(int i) const { return *records[size_t(i)]; }

  private:
    std::vector<std::unique_ptr<CPreferenceRecord>> records;
};

struct CDoorKeyRecord {
    String_class key_name;
    Vector3D position;
    float reputation_multiplier = 1.0f;
};

class CDoorKeys {
  public:
    // Header "DOORKEYS"; false as CItemsTable::Load.
    bool Load(const char* file_name);
    void Clear() { records.clear(); }
    // The record whose key name equals the entity's name, or null.
    const CDoorKeyRecord* Find(const Model_Entity_class& entity) const;
    // For every door within distance 2 of the position: true at the first whose key the
    // carrier has (carries(key name)); false when a door is near and none of their keys is
    // carried; true when no door is near (an unlisted door needs no key).
    template <class Carries> bool CheckDoorsNear(const Vector3D& position, Carries carries) const {
        bool near = false;
        for (const auto& r : records) {
            const Vector3D d = r->position - position;
            if (d.x * d.x + d.y * d.y + d.z * d.z > 4.0f)
                continue;
            if (carries(r->key_name.Text()))
                return true;
            near = true;
        }
        return !near;
    }
    int Count() const { return int(records.size()); }
    const CDoorKeyRecord& Record(int i) const { return *records[size_t(i)]; }

  private:
    std::vector<std::unique_ptr<CDoorKeyRecord>> records;
};

// The first name of the list that begins the text (the text cut to the name's length equals
// the name); -1 when none.
int Find_Named_Record(const std::vector<String_class>& names, const char* text);

// The money a seller gets once: (0.5 strength + 0.25) x (100 + Random_Int() x 25 / 2048) x money
// factor, truncated to a whole number (one draw of the game's generator).
int32_t Seller_Money(float strength, const CPreferenceRecord& preferences);

// Puts the global item table into the model entities' services (Entity_Services()): an
// entity takes the mission price, description and picture of the record of its name that
// lists its model's file; the table's own picture; the picture of a record by name.
void Install_Item_Table_Services();

// The global tables (empty until loaded).
CItemsTable& Items_Table();
CPreferences& Preferences_Table();
CDoorKeys& Door_Keys_Table();
