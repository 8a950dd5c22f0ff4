// CInventoryLine: the HUD's line of carried items that the item panel shows and the
// INVENTORY_NEXT and INVENTORY_PREV actions step through. Weapons and items without an
// inventory picture are left out; full clips of one kind, capacity and cartridges share one
// entry with a count. One entry is visible (the selected one); the line does not wrap.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInventory;
class Picture;

// One inventory slot as the line sees it.
struct Item_Line_Slot {
    const void* item = nullptr;    // the slot's item (compared, never followed)
    const Picture* icon = nullptr; // the item's inventory picture, or none
    bool weapon = false;
    bool clip = false;
    uint32_t ammo_type = 0, capacity = 0, cartridges = 0; // clips
    std::string name;
};

struct CInventoryLineEntry {
    const Picture* icon = nullptr;
    int count = 1;
    std::string name;
    const void* item = nullptr;
    bool full_clip = false;
    uint32_t ammo_type = 0, capacity = 0, cartridges = 0;
};

class CInventoryLine {
  public:
    // Rebuilds the entries from the slots; `selected_slot` is the inventory's selected slot,
    // updated to the first entry's slot when no entry matched it (the line not empty).
    void Rebuild(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot);
    // The next / previous entry (stops at the ends); the inventory's selected slot follows.
    void Next(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot);
    void Previous(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot);
    bool Empty() const { return entries.empty(); }
    const CInventoryLineEntry* Selected() const {
        return selected >= 0 && selected < int(entries.size()) ? &entries[size_t(selected)]
                                                               : nullptr;
    }

    std::vector<CInventoryLineEntry> entries;
    int selected = 0;
    int first_visible = 0;
    int visible_count = 1;
    bool wrap = false;

  private:
    void Follow(const std::vector<Item_Line_Slot>& slots, int32_t& selected_slot) const;
};

// The slots of a real inventory: each item's picture from the item table, weapons and clips
// by their item type (a clip's capacity: the cartridges its model gives a new clip).
std::vector<Item_Line_Slot> Item_Line_Slots(const CInventory& inventory);
