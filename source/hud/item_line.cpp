// The HUD's item line (see item_line.h).
#include "hud/item_line.h"

#include "entity/model_entity.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"

#include <algorithm>

// Turns the carried inventory into a line of selectable entries and keeps the selection in step
// with the inventory. Item_Line_Slots makes one plain slot per inventory position, Rebuild
// condenses the slots into entries, and Next and Previous move along them. The selection lives
// twice, as an entry index here and as the caller's slot index, and Follow carries the first over
// to the second. The moves need the slots the entries were built from, since Follow finds the slot
// by its item pointer.
void CInventoryLine::Rebuild(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot) {
    entries.clear();
    selected = 0;
    first_visible = 0;
    bool matched = false;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Item_Line_Slot& s = slots[i];
        if (!s.icon || s.weapon)
            continue;
        const bool full = s.clip && s.cartridges == s.capacity;
        // Only full clips stack: of three alike clips holding 30, 12 and 30 of 30, the third
        // raises the first one's count and the second gets its own entry.
        if (full) {
            auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
                return e.full_clip && e.ammo_type == s.ammo_type && e.capacity == s.capacity &&
                       e.cartridges == s.cartridges;
            });
            if (same != entries.end()) {
                ++same->count;
                continue;
            }
        }
        CInventoryLineEntry entry;
        entry.icon = s.icon;
        entry.name = s.name;
        entry.item = s.item;
        entry.full_clip = full;
        entry.ammo_type = s.ammo_type, entry.capacity = s.capacity;
        entry.cartridges = s.cartridges;
        entries.push_back(std::move(entry));
        if (int32_t(i) == selected_slot) {
            selected = int(entries.size()) - 1;
            matched = true;
        }
    }
    // The selected slot opened no entry, so the first entry is taken and the caller's index moved
    // to it. With no entries that index stays as it is.
    if (!matched && !entries.empty()) {
        selected = 0;
        Follow(slots, selected_slot);
    }
}

void CInventoryLine::Follow(const std::vector<Item_Line_Slot>& slots,
                            int32_t& selected_slot) const {
    const CInventoryLineEntry* entry = Selected();
    if (!entry)
        return;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].item == entry->item) {
            selected_slot = int32_t(i);
            return;
        }
}

void CInventoryLine::Next(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot) {
    if (entries.empty())
        return;
    const int last = int(entries.size()) - 1;
    // A negative index means nothing is selected, and the step lands on the first entry. With
    // three entries, a step from index 2 goes to 0 when wrap is set and otherwise stays at 2.
    if (selected < 0)
        selected = 0;
    else if (++selected > last)
        selected = wrap ? 0 : last;
    Follow(slots, selected_slot);
}

void CInventoryLine::Previous(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot) {
    if (entries.empty())
        return;
    const int last = int(entries.size()) - 1;
    // With nothing selected, stepping back starts from the last entry.
    if (selected < 0)
        selected = last;
    else if (--selected < 0)
        selected = wrap ? last : 0;
    Follow(slots, selected_slot);
}

std::vector<Item_Line_Slot> Item_Line_Slots(const CInventory& inventory) {
    std::vector<Item_Line_Slot> slots;
    for (int i = 0; i < inventory.Count(); ++i) {
        Item_Line_Slot slot;
        Model_Entity_class* item = inventory.Real_At(i);
        if (item) {
            slot.item = item;
            slot.name = item->Name().Text();
            if (auto* body = dynamic_cast<Dynamic_Entity_class*>(item))
                slot.weapon = body->GetItemType() == ITEM_TYPE_WEAPON;
            // An item without a table entry gets no picture here, and Rebuild leaves slots without
            // an icon out of the line.
            if (const CItemInfo* info = Items_Table().Find(slot.name.c_str()))
                slot.icon = info->picture;
            if (auto* clip = dynamic_cast<AmmoClipItem*>(item)) {
                slot.clip = true;
                slot.ammo_type = clip->ammo_type;
                slot.cartridges = clip->cartridges;
                const CBodyDesc* body = clip->Model() ? clip->Model()->Body_Desc() : nullptr;
                // The type test must precede the static_cast, which checks nothing itself. The
                // clamp stops a negative number from becoming a huge unsigned capacity.
                if (body && body->Get_Type() == BODY_TYPE_69)
                    slot.capacity =
                        uint32_t(std::max(static_cast<const CBodyDesc69*>(body)->first, 0));
            }
        }
        // Empty positions are pushed too, so a slot's index equals its inventory index.
        slots.push_back(std::move(slot));
    }
    return slots;
}
