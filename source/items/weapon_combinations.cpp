// The weapon combination table (weapon_combinations.h).
#include "items/weapon_combinations.h"

#include "core/keyvalue_file.h"
#include "items/item_tables.h"
#include "items/weapon.h"
#include "model/model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// A whole number from its text (decimal, or hexadecimal after "0x"), saturated; 0 when the
// text holds none. Read from the text, not the table's float, so no bit of a key is lost.
uint32_t Key_Of(const char* text) {
    while (text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    // strtoull accepts a minus sign and wraps the value around, so "-1" would saturate to
    // 0xFFFFFFFF; it gives 0 here instead.
    if (!text || *text == '-')
        return 0;
    const unsigned long long v = std::strtoull(text, nullptr, 0);
    // Clamped rather than cut to 32 bits: 0x100000000 becomes 0xFFFFFFFF, where a plain cast would
    // give 0.
    return uint32_t(std::min<unsigned long long>(v, UINT32_MAX));
}

} // namespace

bool CWeaponCombinations::Load(const char* file_name) {
    Clear();
    KeyValueFile file;
    if (!file.Open(file_name, "WEAPONS"))
        return false;
    while (file.Next_Line()) {
        if (file.Is_Key("Combination")) {
            records.emplace_back();
            records.back().key = Key_Of(file.Value_Text());
            continue;
        }
        // back() on an empty vector is undefined, so value lines need an open record.
        if (records.empty())
            continue;
        CWeaponCombination& r = records.back();
        // The chain stops at the first key that matches. The max keeps a count of 2 when "From1"
        // comes after "From2".
        if (file.Get_Float("From1", r.from1))
            r.ranges = std::max(r.ranges, 1u);
        else if (file.Get_Float("From2", r.from2))
            r.ranges = 2;
        else if (!file.Get_Float("To1", r.to1) && !file.Get_Float("To2", r.to2) &&
                 !file.Get_Float("Effectiveness1", r.effectiveness1))
            file.Get_Float("Effectiveness2", r.effectiveness2);
    }
    // The loop ends the same way at the end of the file and on a bad line, so the error text tells
    // the two apart.
    return file.Error_Text().Length() == 0;
}

// Linear search in file order, so an earlier duplicate hides later ones. The pointer goes into the
// vector and is invalid after the next Load or Clear.
const CWeaponCombination* CWeaponCombinations::Find(uint32_t key) const {
    for (const CWeaponCombination& r : records)
        if (r.key == key)
            return &r;
    return nullptr;
}

uint32_t CWeaponCombinations::Armament_Of(Model_Entity_class& human) {
    void* inventory = human.Model() ? human.Model()->GetRootInventory() : nullptr;
    if (!inventory || !Weapon_Services().inventory_items)
        return 0;
    std::vector<Model_Entity_class*> items;
    Weapon_Services().inventory_items(inventory, ITEM_WEAPON_MASK, items);
    // Within a class the numerically largest kind wins and kinds are not merged: light kinds 2 and
    // 4 give 4, not 6.
    uint16_t light = 0, heavy = 0;
    for (Model_Entity_class* item : items) {
        auto* weapon = dynamic_cast<CWeapon*>(item);
        if (!weapon || (weapon->fields.flags & ENTITY_LOCAL_PLAYER_WEAPON))
            continue;
        if (weapon->primary.weapon_class == 1)
            light = std::max(light, weapon->primary.kind);
        else if (weapon->primary.weapon_class == 2)
            heavy = std::max(heavy, weapon->primary.kind);
    }
    return uint32_t(light | heavy);
}

const CWeaponCombination* CWeaponCombinations::Compare(Model_Entity_class& a,
                                                       Model_Entity_class& b) const {
    // The order of the sides matters: armaments 0x0004 and 0x0102 give key 0x00040102, swapped
    // 0x01020004, and no second lookup tries the swapped key.
    return Find(Armament_Of(a) << 16 | Armament_Of(b));
}

CWeaponCombinations& Weapon_Combinations() {
    static CWeaponCombinations table;
    return table;
}
