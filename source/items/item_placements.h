// The world file's placements that are items: the factories of placement classes 2 (an item by
// its model file), 5, 6 and 7 (the pistol, shotgun and sniper rifle clips) and 9 (an item by
// its model file, marked as a service point), entered into the world layer's placement table
// (Placed_Entity_Factories) by Install_Item_Placements.
//
// An item by model file (classes 2 and 9) is the item of the item table's records that list
// the placement's model file (CItemsTable::CollectForFile): the record named as the placement
// is, else the first such record in table order. CreateItemByName makes it from the model file
// under that record's name and with its item type, so a pistol is a weapon and a clip a clip.
// Class 2 is made with the kernel flags PLACED_ITEM_KERNEL_FLAGS (asleep, no name lookup): it
// lies where it is placed until something wakes it. Class 9 is made with
// PLACED_MARKED_ITEM_KERNEL_FLAGS (awake) and gets the physics flag PHYSICS_SERVICE_POINT. A
// model file that no record lists makes nothing and is logged.
//
// A clip (classes 5 to 7) is CreateClipItem's clip of ammunition type 1, 2 or 5: the item
// table's record of "Pistol clip", "Shotgun clip" or "Sniper Rifle Clip" gives its model (the
// inventory file) and name; the placement gives the space, position and orientation. Unless its
// body descriptor has PLACED_CLIP_NO_DROP_HULL_FLAG it is dropped onto the floor below it
// (searched PLACED_CLIP_DROP_SEARCH up and down, its bottom PLACED_CLIP_DROP_OFFSET above the
// floor); then it loses PHYSICS_PINNED, so that it falls and rests like a loose body. A table
// without that record makes nothing (logged).
//
// Main thread only.
#pragma once

#include <cstdint>

class Placed_Entity;
struct Placement_Request;

// The kernel flags of the two item-by-model classes: class 2 asleep and without name lookup
// (EXEC_SLEEPING | EXEC_NO_NAME_HASH), class 9 without name lookup only.
constexpr uint16_t PLACED_ITEM_KERNEL_FLAGS = 0x18;
constexpr uint16_t PLACED_MARKED_ITEM_KERNEL_FLAGS = 0x10;
// The physics flag a class-9 item gets (PHYSICS_SERVICE_POINT).
constexpr uint32_t PLACED_MARKED_ITEM_PHYSICS_FLAGS = 0x8000;
// A clip whose body descriptor's flag word has this bit stays at its placed height.
constexpr uint32_t PLACED_CLIP_NO_DROP_HULL_FLAG = 0x100000;
// The drop of a placed clip: how far up and down the floor is searched, and how far above it
// the clip's bottom comes to lie (metres).
constexpr float PLACED_CLIP_DROP_SEARCH = 0.5f;
constexpr float PLACED_CLIP_DROP_OFFSET = 0.01f;

// The entities of the item placement classes (null when the record makes nothing).
Placed_Entity* Create_Placed_Item(const Placement_Request& request);        // class 2
Placed_Entity* Create_Placed_Marked_Item(const Placement_Request& request); // class 9
Placed_Entity* Create_Placed_Clip(const Placement_Request& request);        // classes 5 to 7

// Fills the slots of classes 2, 5, 6, 7 and 9 of Placed_Entity_Factories.
void Install_Item_Placements();
