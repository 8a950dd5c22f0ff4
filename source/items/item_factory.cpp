// The item factory (item_factory.h).
#include "items/item_factory.h"

#include "entity/entity_factory.h"
#include "items/item_tables.h"
#include "items/small_items.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The level after a picklock prefix: blanks, then a decimal number (saturated); 0 when none.
uint32_t Level_After(const char* text) {
    // strtoll skips leading blanks itself and leaves end equal to text when there is no digit to
    // read, which is the case tested next.
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    // The value is clamped to the int range before it turns unsigned: "3000000000" gives
    // 2147483647, while "-1" wraps to 4294967295.
    return uint32_t(int32_t(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v));
}

} // namespace

// Only the start of the name is compared, so "alarm picklock, level 3" gives PICKLOCK_ALARM and 3,
// and text after the number is ignored. When the result is false, kind and level are left
// unwritten.
bool Picklock_Of_Name(const char* name, uint32_t& kind, uint32_t& level) {
    static const struct {
        const char* prefix;
        uint32_t kind;
    } PICKLOCKS[] = {{"Mechanical picklock, level", PICKLOCK_MECHANICAL},
                     {"Electrical picklock, level", PICKLOCK_ELECTRICAL},
                     {"Alarm picklock, level", PICKLOCK_ALARM}};
    const char* n = name ? name : "";
    for (const auto& p : PICKLOCKS) {
        const size_t length = std::strlen(p.prefix);
        if (strncasecmp(n, p.prefix, length) != 0)
            continue;
        kind = p.kind;
        level = Level_After(n + length);
        return true;
    }
    return false;
}

// The one set of hooks, built on the first call. CreateItemByName reads it anew for each weapon,
// so a hook installed later applies from the next item on.
Item_Factory_Hooks& Item_Factory() {
    static Item_Factory_Hooks hooks;
    return hooks;
}

Dynamic_Entity_class* CreateItemByName(const char* model_file, const char* name, Space_class* space,
                                       uint16_t kernel_flags, const Vector3D* position,
                                       const Matrix3D* orientation, bool plain,
                                       uint32_t item_type) {
    const char* n = name ? name : "";
    // The name is tested before the type, so a picklock name wins whatever type bits the table
    // gives the item.
    if (!plain) {
        uint32_t kind = 0, level = 0;
        if (Picklock_Of_Name(n, kind, level)) {
            auto* picklock = new PicklockItem(model_file, n, space, kernel_flags, position,
                                              orientation, nullptr, 10, -1);
            picklock->Set(kind, level);
            return picklock;
        }
        // Ammunition must equal ITEM_AMMO exactly, whereas the weapon test below accepts a type
        // with any bit of the mask. Without a hook a weapon type falls through to the plain entity
        // at the end.
        if (item_type == ITEM_AMMO)
            return new AmmoClipItem(model_file, n, space, kernel_flags, position, orientation,
                                    nullptr, 10, -1);
        if ((item_type & ITEM_WEAPON_MASK) && Item_Factory().make_weapon) {
            Dynamic_Entity_class* weapon = Item_Factory().make_weapon(
                model_file, n, space, kernel_flags, position, orientation);
            // A null from the hook is handed on to the caller; it is not replaced by a plain
            // entity.
            if (weapon) {
                weapon->fields.flags |= ITEM_WEAPON_ENTITY_FLAG;
                weapon->SetStored(true);
            }
            return weapon;
        }
    }
    return new Dynamic_Entity_class(model_file, n, space, kernel_flags, position, orientation,
                                    nullptr, 10, -1);
}

Dynamic_Entity_class* CreateItemFromInfo(uint32_t item_type, const Entity_Create_Info& info) {
    return CreateItemByName(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                            info.position, info.orientation, false, item_type);
}

const char* Clip_Item_Name(uint32_t ammo_type) {
    // Indexed directly by ammunition type, so the order is fixed; slot 0 is null because types
    // start at 1.
    static const char* const NAMES[] = {nullptr,
                                        "Pistol clip",
                                        "Shotgun clip",
                                        "Smg Clip",
                                        "Machine Gun Clip",
                                        "Sniper Rifle Clip",
                                        "Minigun clip",
                                        "Grenade launcher clip",
                                        "Grenade launcher clip",
                                        "Auto Rocket Launcher Ammo",
                                        "Grenade Box"};
    // The array has 11 slots, so type 10 is the last with a name and 11 already gives null.
    return ammo_type < sizeof NAMES / sizeof NAMES[0] ? NAMES[ammo_type] : nullptr;
}

Dynamic_Entity_class* CreateClipItem(uint32_t ammo_type, const Entity_Create_Info& info) {
    const char* clip_name = Clip_Item_Name(ammo_type);
    // Find compares letter case too, so the mixed spellings in Clip_Item_Name ("Pistol clip" but
    // "Smg Clip") have to equal the table's names exactly.
    const CItemInfo* record = clip_name ? Items_Table().Find(clip_name) : nullptr;
    if (!record)
        return nullptr;
    return new AmmoClipItem(record->inventory_file.Text(), record->name.Text(), info.space,
                            info.kernel_flags, info.position, info.orientation, nullptr, 10, -1);
}
