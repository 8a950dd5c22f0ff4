// The item, preference and door-key tables (file form in item_tables.h).
#include "items/item_tables.h"

#include "core/keyvalue_file.h"
#include "entity/model_entity.h"
#include "model/action_script.h"
#include "render/picture.h"
#include "sys/random.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

// The table's own picture: "items.mt", x 44 to 81, y 0 to 31, offset (69, 9).
constexpr int TABLE_PICTURE_LEFT = 44, TABLE_PICTURE_RIGHT = 81, TABLE_PICTURE_TOP = 0,
              TABLE_PICTURE_BOTTOM = 31, TABLE_PICTURE_X = 69, TABLE_PICTURE_Y = 9;

// An integer as "%i" reads one (blanks skipped, sign, 0x for hex, 0 for octal), saturated at
// the int range; false when no digit follows.
bool Read_Int(const char*& p, int& out) {
    // The cast matters: isspace is undefined for negative char values, which bytes above 127 can
    // be.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 0);
    if (end == p)
        return false;
    // p moves past the number only on success; on failure both p and out keep their values, so the
    // caller can stop with the earlier numbers intact.
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    p = end;
    return true;
}

// The six numbers of "(%i; %i) - (%i; %i), (%i; %i)" in order, as far as the text matches
// the form: a blank of the form matches any run of blanks, other characters match themselves.
void Read_Sprite_Numbers(const char* p, int* numbers[6]) {
    static const char FORM[] = "(%; %) - (%; %), (%; %)";
    int n = 0;
    // Form and text are walked side by side, and the first mismatch ends the reading. "(44; 0) -
    // (81" fills three numbers and leaves the other three as they were. The end of the text is
    // such a mismatch too, so nothing is read past its terminator.
    for (const char* f = FORM; *f; ++f) {
        if (*f == '%') {
            if (!Read_Int(p, *numbers[n++]))
                return;
        } else if (*f == ' ') {
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
        } else if (*p++ != *f) {
            return;
        }
    }
}

Vector3D Degrees_To_Radians(const Vector3D& v) {
    return Vector3D(v.x * DEGREES_TO_RADIANS, v.y * DEGREES_TO_RADIANS, v.z * DEGREES_TO_RADIANS);
}

// A vector value: three numbers of one value ("1, 2, 3" in quotes), or the pieces of an
// unquoted value list, which the reader delivers one by one under the same key (component is
// the piece's index, counted by the caller).
void Set_Vector_Value(Vector3D& v, const KeyValueFile& file, int component) {
    const char* text = file.Value_Text();
    // A comma means the whole vector is in one value. Otherwise this is a single piece: piece 0
    // clears the vector first, so a short list leaves zeros and no remains of an earlier one, and
    // pieces from the fourth on are ignored.
    if (std::strchr(text, ',')) {
        v = ParseVector3(text);
        return;
    }
    float* parts[3] = {&v.x, &v.y, &v.z};
    if (component == 0)
        v = Vector3D(0, 0, 0);
    if (component < 3)
        *parts[component] = ParseVector3(text).x;
}

// Walks a table file: open(file) for every line whose key opens a record, field(file) for
// every other line; false when the file is not there, lacks its header or stops early.
template <class Open, class Field>
bool Read_Table(const char* file_name, const char* header, const char* opening_key, Open open,
                Field field) {
    KeyValueFile file;
    if (!file.Open(file_name, header))
        return false;
    // Field lines that come before the first opening key still reach field, so each callback has
    // to cope with having no record yet.
    while (file.Next_Line()) {
        if (file.Is_Key(opening_key))
            open(file);
        else
            field(file);
    }
    // Records read before an error stay in the table; a false result does not mean that it is
    // empty.
    return file.Error_Text().Length() == 0;
}

} // namespace

bool Parse_Item_Sprite(const char* value, Item_Sprite& out) {
    // Reset first, so a failed parse leaves a default sprite and numbers missing from the text
    // keep their defaults. The result is true as soon as a texture name of allowed length stands
    // before a comma, even if no number could be read.
    out = Item_Sprite();
    const char* comma = value ? std::strchr(value, ',') : nullptr;
    if (!comma || comma - value > ITEM_SPRITE_NAME_MAX)
        return false;
    out.texture = String_class(std::string(value, size_t(comma - value)).c_str());
    // Read from the second character after the comma; a comma that ends the text has none.
    const char* numbers_text = comma[1] ? comma + 2 : comma + 1;
    // In "items.mt, (44; 0) - (81; 31), (69; 9)" reading starts at the first bracket, past the
    // comma and one blank. The form begins with that bracket, so a second blank there would end
    // the reading at once. The order of this array is the order of the numbers in the text.
    int* numbers[6] = {&out.x1, &out.y1, &out.x2, &out.y2, &out.offset_x, &out.offset_y};
    Read_Sprite_Numbers(numbers_text, numbers);
    return true;
}

CItemInfo::CItemInfo() = default;

// The record owns its picture; the pointers that the entity services hand out are borrowed from
// it.
CItemInfo::~CItemInfo() {
    delete picture;
}

bool CItemInfo::Has_Model_File(const char* file) const {
    if (!file)
        return false;
    const auto last_component = [](const char* path) {
        const char* last = path;
        for (const char* c = path; *c; ++c)
            if (*c == '\\' || *c == '/')
                last = c + 1;
        return last;
    };
    // A bare file name is also compared with the last path component of each listed file:
    // "clip.mdl" finds "items\clip.mdl". A name with a directory has to match a listed path in
    // full, because the same file name may occur in several directories.
    const bool bare = last_component(file) == file;
    for (const String_class& f : model_files)
        if (strcasecmp(f.Text(), file) == 0 ||
            (bare && strcasecmp(last_component(f.Text()), file) == 0))
            return true;
    return false;
}

CItemsTable::~CItemsTable() {
    Clear();
}

void CItemsTable::Clear() {
    // A view borrows its records from another table, so only an owning table deletes them. Views
    // into this table dangle once it is cleared or loaded again.
    if (!view)
        for (CItemInfo* r : records)
            delete r;
    records.clear();
    view = false;
}

bool CItemsTable::Load(const char* file_name, TextureManager* textures) {
    Clear();
    // Without a texture manager no pictures are made, but the sprite names and numbers are still
    // read into the records.
    if (textures) {
        Picture_Source source;
        source.left = TABLE_PICTURE_LEFT;
        source.right = TABLE_PICTURE_RIGHT;
        source.top = TABLE_PICTURE_TOP;
        source.bottom = TABLE_PICTURE_BOTTOM;
        table_picture = std::make_unique<Picture>(textures, "items.mt", source, TABLE_PICTURE_X,
                                                  TABLE_PICTURE_Y);
    }
    CItemInfo* r = nullptr;
    // The piece index of an unquoted vector list: the key of the line before and its count.
    String_class last_key;
    int piece = 0;
    Vector3D degrees; // the angles as the lines give them
    // Forgetting the last key at each new record makes the piece count start at 0 there, even if
    // the previous record ended with the same key.
    const auto open = [&](KeyValueFile& f) {
        records.push_back(new CItemInfo);
        r = records.back();
        f.Get_String("Name", r->name);
        last_key = String_class();
    };
    const auto field = [&](KeyValueFile& f) {
        if (!r)
            return;
        // Consecutive lines with one key count up: an unquoted ItemCenter of three numbers arrives
        // as pieces 0, 1 and 2, and any other key in between starts again at 0.
        piece = KeyValueFile::Same_Key(last_key.Text(), f.Key()) ? piece + 1 : 0;
        last_key = String_class(f.Key());
        String_class text;
        // Each Get call both tests the key and stores the value, so the chain ends at the first
        // key that fits the line. File may occur repeatedly and adds one model file each time.
        if (f.Get_String("File", text)) {
            r->model_files.push_back(text);
        } else if (f.Is_Key("Type")) {
            static const struct {
                const char* word;
                uint32_t bit;
            } TYPES[] = {{"ShortDistanceWeapon", ITEM_SHORT_DISTANCE_WEAPON},
                         {"LongDistanceWeapon", ITEM_LONG_DISTANCE_WEAPON},
                         {"ExplosiveWeapon", ITEM_EXPLOSIVE_WEAPON},
                         {"HeadArmor", ITEM_HEAD_ARMOR},
                         {"HeavyBodyArmor", ITEM_HEAVY_BODY_ARMOR},
                         {"MediumBodyArmor", ITEM_MEDIUM_BODY_ARMOR},
                         {"LightBodyArmor", ITEM_LIGHT_BODY_ARMOR},
                         {"Medikit", ITEM_MEDIKIT},
                         {"Device", ITEM_DEVICE},
                         {"Ammo", ITEM_AMMO}};
            // Words are compared with letter case. The bit is assigned, not added, so a record has
            // a single type: the last known word wins, and an unknown one changes nothing.
            for (const auto& t : TYPES)
                if (std::strcmp(f.Value_Text(), t.word) == 0)
                    r->type = t.bit;
        } else if (f.Get_String("InventoryFile", r->inventory_file) ||
                   f.Get_Float("InventoryPrice", r->inventory_price) ||
                   f.Get_Float("MissionPrice", r->mission_price) ||
                   f.Get_String("Description", r->description) ||
                   f.Get_Bool("TakeAllowed", r->take_allowed) ||
                   f.Get_Bool("InventoryAllowed", r->inventory_allowed) ||
                   f.Get_Float("DeliveryPrice", r->delivery_price)) {
        } else if (f.Is_Key("ItemCenter")) {
            Set_Vector_Value(r->item_center, f, piece);
        } else if (f.Is_Key("ItemAngles")) {
            Set_Vector_Value(degrees, f, piece);
            // Converted again after each piece from the separate degrees. Converting the stored
            // angles in place would scale the earlier components once more with every further
            // piece.
            r->item_angles = Degrees_To_Radians(degrees);
        } else if (f.Is_Key("Sprite")) {
            Item_Sprite sprite;
            if (!Parse_Item_Sprite(f.Value_Text(), sprite))
                return;
            r->has_sprite = true;
            r->sprite = sprite;
            if (textures) {
                Picture_Source source;
                source.left = sprite.x1;
                source.top = sprite.y1;
                source.right = sprite.x2;
                source.bottom = sprite.y2;
                // A repeated Sprite line replaces the picture, so the earlier one is freed first.
                delete r->picture;
                r->picture = new Picture(textures, sprite.texture.Text(), source, sprite.offset_x,
                                         sprite.offset_y);
            }
        }
    };
    return Read_Table(file_name, "ITEMS", "Name", open, field);
}

// Exact comparison with letter case; of records with the same name the first in file order is
// found.
CItemInfo* CItemsTable::Find(const char* name) const {
    for (CItemInfo* r : records)
        if (std::strcmp(r->name.Text(), name ? name : "") == 0)
            return r;
    return nullptr;
}

void CItemsTable::CollectForFile(const char* model_file, const CItemsTable& source) {
    Clear();
    // Set after Clear, which resets the flag and needs its old value to know whether the present
    // records are to be deleted. From here on the table must not delete what it holds.
    view = true;
    for (CItemInfo* r : source.records)
        if (r->Has_Model_File(model_file ? model_file : ""))
            records.push_back(r);
}

// Appends to out without clearing it, so several types can be gathered by repeated calls. The
// price tested is preference_price, which Load does not read from the file; it has to be set
// before this call.
void CItemsTable::PickByPrice(std::vector<CItemInfo*>& out, float budget, uint32_t type_bit,
                              int exclusion) const {
    for (CItemInfo* r : records) {
        if (!r->inventory_allowed || r->type != type_bit)
            continue;
        const float p = r->preference_price;
        // The price must lie above a tenth of the budget and at most at the budget: with 1000, a
        // price of 100 is refused and 1000 accepted. Written as a negated test, it also refuses a
        // price that is not a number.
        if (!(p > 0.1f * budget && p <= budget))
            continue;
        const bool knife = std::strcmp(r->name.Text(), "Knife") == 0;
        const bool shotgun = std::strcmp(r->name.Text(), "Shotgun") == 0;
        if ((exclusion == ITEM_EXCLUDE_KNIFE && knife) ||
            (exclusion == ITEM_EXCLUDE_KNIFE_AND_SHOTGUN && (knife || shotgun)))
            continue;
        out.push_back(r);
    }
}

CItemInfo* CItemsTable::PickRandom(bool only_takeable) const {
    if (!only_takeable) {
        if (records.empty())
            return nullptr;
        // Scales a draw below 32768 to an index below the record count: with 10 records a draw of
        // 16384 gives index 5. The product is formed in 64 bits so that it cannot overflow.
        return records[size_t(int64_t(records.size()) * Random_Int() / 32768)];
    }
    int64_t takeable = 0;
    for (const CItemInfo* r : records)
        takeable += r->take_allowed;
    if (takeable == 0)
        return nullptr;
    // Draws a position among the takeable records only. With 3 of them a draw of 20000 gives 60000
    // / 32768 = 1, the second one.
    int64_t n = takeable * Random_Int() / 32768;
    // The countdown runs only for takeable records, because && skips it for the others.
    for (CItemInfo* r : records)
        if (r->take_allowed && n-- == 0)
            return r;
    return nullptr;
}

CItemInfo* CItemsTable::FindBestOfType(uint32_t type_bit) const {
    CItemInfo* best = nullptr;
    // The strict comparison keeps the earlier record when two have the same price.
    for (CItemInfo* r : records)
        if (r->type == type_bit && (!best || r->preference_price > best->preference_price))
            best = r;
    return best;
}

// The three body armour types share one factor. A type that is not exactly one of these bits, such
// as 0 or a combination, gets the neutral 1.
float CPreferenceRecord::Factor_Of_Type(uint32_t type_bit) const {
    switch (type_bit) {
    case ITEM_SHORT_DISTANCE_WEAPON:
        return factors[PREFER_SHORT_DISTANCE_WEAPON];
    case ITEM_LONG_DISTANCE_WEAPON:
        return factors[PREFER_LONG_DISTANCE_WEAPON];
    case ITEM_EXPLOSIVE_WEAPON:
        return factors[PREFER_EXPLOSIVE_WEAPON];
    case ITEM_HEAD_ARMOR:
        return factors[PREFER_HEAD_ARMOR];
    case ITEM_HEAVY_BODY_ARMOR:
    case ITEM_MEDIUM_BODY_ARMOR:
    case ITEM_LIGHT_BODY_ARMOR:
        return factors[PREFER_BODY_ARMOR];
    case ITEM_MEDIKIT:
        return factors[PREFER_FIRST_AID];
    case ITEM_AMMO:
        return factors[PREFER_CLIPS];
    case ITEM_DEVICE:
        return factors[PREFER_DEVICES];
    default:
        return 1.0f;
    }
}

bool CPreferences::Load(const char* file_name) {
    Clear();
    CPreferenceRecord* r = nullptr;
    const auto open = [&](KeyValueFile& f) {
        records.push_back(std::make_unique<CPreferenceRecord>());
        r = records.back().get();
        static const struct {
            const char* word;
            uint32_t type;
        } PEOPLE[] = {{"civilian", PEOPLE_CIVILIAN},
                      {"neutral", PEOPLE_NEUTRAL},
                      {"bandit", PEOPLE_BANDIT},
                      {"cop", PEOPLE_COP},
                      {"*", PEOPLE_ANY}};
        // Set before the search so that an unknown word leaves the record neutral.
        r->people_type = PEOPLE_NEUTRAL;
        for (const auto& p : PEOPLE)
            if (std::strcmp(f.Value_Text(), p.word) == 0)
                r->people_type = p.type;
    };
    const auto field = [&](KeyValueFile& f) {
        // The position in this list is the index into factors, so the order has to agree with the
        // PREFER_ constants that Factor_Of_Type and Seller_Money use.
        static const char* const KEYS[PREFERENCE_FACTOR_COUNT] = {"ShortDistanceWeapon",
                                                                  "LongDistanceWeapon",
                                                                  "ExplosiveWeapon",
                                                                  "HeadArmor",
                                                                  "BodyArmor",
                                                                  "FirstAid",
                                                                  "Clips",
                                                                  "Devices",
                                                                  "Money"};
        if (!r)
            return;
        for (int i = 0; i < PREFERENCE_FACTOR_COUNT; ++i)
            if (f.Get_Float(KEYS[i], r->factors[i]))
                return;
    };
    return Read_Table(file_name, "PREFERENCES", "Type", open, field);
}

// Matches the type exactly. A "*" record is found only when PEOPLE_ANY is asked for, so falling
// back to it is up to the caller.
const CPreferenceRecord* CPreferences::Find(uint32_t people_type) const {
    for (const auto& r : records)
        if (r->people_type == people_type)
            return r.get();
    return nullptr;
}

bool CDoorKeys::Load(const char* file_name) {
    Clear();
    CDoorKeyRecord* r = nullptr;
    const auto open = [&](KeyValueFile& f) {
        records.push_back(std::make_unique<CDoorKeyRecord>());
        r = records.back().get();
        f.Get_String("Key", r->key_name);
    };
    const auto field = [&](KeyValueFile& f) {
        // A chain of alternatives: the first key that fits stores its value and ends the chain,
        // and lines before the first record are skipped by the test of r.
        if (r && !f.Get_Float("X", r->position.x) && !f.Get_Float("Y", r->position.y) &&
            !f.Get_Float("Z", r->position.z))
            f.Get_Float("ReputationMultiplier", r->reputation_multiplier);
    };
    return Read_Table(file_name, "DOORKEYS", "Key", open, field);
}

const CDoorKeyRecord* CDoorKeys::Find(const Model_Entity_class& entity) const {
    for (const auto& r : records)
        if (r->key_name == entity.Name())
            return r.get();
    return nullptr;
}

int Find_Named_Record(const std::vector<String_class>& names, const char* text) {
    // Compares only as many characters as the listed name has, so text may go on after it. The
    // first match wins: with "Key" listed before "Key 2", the text "Key 2" gives the index of
    // "Key".
    for (size_t i = 0; i < names.size(); ++i)
        if (std::strncmp(text, names[i].Text(), size_t(names[i].Length())) == 0)
            return int(i);
    return -1;
}

int32_t Seller_Money(float strength, const CPreferenceRecord& preferences) {
    // A draw of 0 to 32767 becomes 0 to 399. With strength 1 and a draw of 16384 the sum is 0.75 *
    // (100 + 200) = 225, times the money factor.
    const int draw = Random_Int() * 25 / 2048;
    const float money =
        (0.5f * strength + 0.25f) * float(100 + draw) * preferences.factors[PREFER_MONEY];
    // Converting a float outside the int32 range is undefined, so such sums are saturated first.
    // The negated comparisons also catch a value that is not a number, which gives 0.
    if (!(money > float(INT32_MIN)) || !(money < float(INT32_MAX)))
        return money > 0 ? INT32_MAX : money < 0 ? INT32_MIN : 0;
    return int32_t(std::trunc(money));
}

void Install_Item_Table_Services() {
    Model_Entity_Services& s = Entity_Services();
    // Name and model file must both fit, so records that share a name are told apart by their
    // models. The description and picture handed out still belong to the table and last until it
    // is cleared or reloaded; out is untouched when nothing fits.
    s.find_item_record = [](const CModel& model, const char* name, Model_Entity_Item_Record& out) {
        const CItemsTable& table = Items_Table();
        for (int i = 0; i < table.Count(); ++i) {
            const CItemInfo* r = table.Record(i);
            if (std::strcmp(r->name.Text(), name ? name : "") == 0 &&
                r->Has_Model_File(model.name.Text())) {
                out.mission_price = r->mission_price;
                out.description = &r->description;
                out.picture = r->picture;
                return true;
            }
        }
        return false;
    };
    // The services fetch the table at each call and keep no copy, so they may be installed before
    // it is loaded.
    s.items_picture = [] { return Items_Table().Table_Picture(); };
    s.item_picture_of = [](const char* name) -> Picture* {
        const CItemInfo* r = Items_Table().Find(name);
        return r ? r->picture : nullptr;
    };
}

CItemsTable& Items_Table() {
    static CItemsTable table;
    return table;
}

CPreferences& Preferences_Table() {
    static CPreferences table;
    return table;
}

CDoorKeys& Door_Keys_Table() {
    static CDoorKeys table;
    return table;
}
