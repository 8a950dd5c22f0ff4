// The HUD's item line: which slots make entries, full clips counted together, and the
// selection that stops at the ends and that the inventory's selected slot follows.
#include "hud/item_line.h"
#include "render/picture.h"

#include <gtest/gtest.h>

namespace {

struct Slots {
    Picture icon;
    int things[16] = {};
    std::vector<Item_Line_Slot> slots;
    void Item(const char* name, bool with_icon = true, bool weapon = false) {
        Item_Line_Slot s;
        s.item = &things[slots.size()];
        s.icon = with_icon ? &icon : nullptr;
        s.weapon = weapon;
        s.name = name;
        slots.push_back(s);
    }
    void Clip(uint32_t cartridges, uint32_t capacity = 12, uint32_t kind = 1) {
        Item("Clip");
        slots.back().clip = true;
        slots.back().cartridges = cartridges, slots.back().capacity = capacity;
        slots.back().ammo_type = kind;
    }
};

} // namespace

TEST(Item_Line, FullClipsShareAnEntryAndWeaponsAndItemsWithoutPicturesStayOut) {
    Slots s;
    s.Clip(12);
    s.Item("Pistol", true, true);
    s.Clip(12);
    s.Item("Note", false);
    s.Clip(6);
    s.Clip(12);
    s.Clip(12, 12, 2); // another kind
    CInventoryLine line;
    int32_t selected_slot = 5;
    line.Rebuild(s.slots, selected_slot);
    ASSERT_EQ(line.entries.size(), 3u);
    EXPECT_EQ(line.entries[0].count, 3); // the three full clips of kind 1
    EXPECT_EQ(line.entries[1].count, 1); // the half-empty one
    EXPECT_EQ(line.entries[2].count, 1);
    // Slot 5 was merged into the first entry: no entry matched it, so the first entry's slot
    // becomes the selected one.
    EXPECT_EQ(line.selected, 0);
    EXPECT_EQ(selected_slot, 0);
    // Slot 4 (the half-empty clip) is an entry of its own.
    selected_slot = 4;
    line.Rebuild(s.slots, selected_slot);
    EXPECT_EQ(line.selected, 1);
    EXPECT_EQ(selected_slot, 4);
}

TEST(Item_Line, SelectionStopsAtTheEnds) {
    Slots s;
    for (const char* name : {"A", "B", "C", "D", "E"})
        s.Item(name);
    CInventoryLine line;
    int32_t selected_slot = 4;
    line.Rebuild(s.slots, selected_slot);
    ASSERT_EQ(line.selected, 4);
    line.Next(s.slots, selected_slot);
    EXPECT_EQ(line.selected, 4);
    line.Previous(s.slots, selected_slot);
    EXPECT_EQ(line.selected, 3);
    EXPECT_EQ(selected_slot, 3);
    for (int i = 0; i < 6; ++i)
        line.Previous(s.slots, selected_slot);
    EXPECT_EQ(line.selected, 0);
    EXPECT_EQ(selected_slot, 0);
    // An empty line does nothing.
    CInventoryLine empty;
    int32_t untouched = 7;
    empty.Next({}, untouched);
    EXPECT_EQ(untouched, 7);
}
