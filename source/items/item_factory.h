// The item factory: an item name and its table type bits made into the right class of entity
// (picklocks by name, clips by the ammunition type, weapons by a weapon bit, anything else a
// plain physical entity), and the clip of an ammunition type made from the item table.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class Dynamic_Entity_class;
class Space_class;
struct Entity_Create_Info;

// The weapon class, installed by the weapons (null: a weapon item is a plain physical entity).
// It makes the weapon and gives it its kind from its name; the factory then sets entity flag
// ITEM_WEAPON_ENTITY_FLAG and marks it stored.
struct Item_Factory_Hooks {
    Dynamic_Entity_class* (*make_weapon)(const char* model_file, const char* name,
                                         Space_class* space, uint16_t kernel_flags,
                                         const Vector3D* position,
                                         const Matrix3D* orientation) = nullptr;
};
Item_Factory_Hooks& Item_Factory();

constexpr uint32_t ITEM_WEAPON_ENTITY_FLAG = 0x2;

// Whether the item name names a picklock (the prefixes below, any letter case); its kind and
// the level that follows the prefix (0 when no number follows).
bool Picklock_Of_Name(const char* name, uint32_t& kind, uint32_t& level);

// With plain set, a plain physical entity. Otherwise in order: a name that begins (any letter
// case) with "Mechanical picklock, level", "Electrical picklock, level" or "Alarm picklock,
// level" makes a PicklockItem of kind 1, 2 or 3 with the level that follows (0 when no number
// follows); type ITEM_AMMO an AmmoClipItem; a type with a weapon bit the installed weapon; else
// a plain physical entity. Made in the space at the position and orientation from the model
// file under the name.
Dynamic_Entity_class* CreateItemByName(const char* model_file, const char* name, Space_class* space,
                                       uint16_t kernel_flags, const Vector3D* position,
                                       const Matrix3D* orientation, bool plain, uint32_t item_type);
// The same from a create info (its model file, name, space, kernel flags, position and
// orientation).
Dynamic_Entity_class* CreateItemFromInfo(uint32_t item_type, const Entity_Create_Info& info);
// The clip of an ammunition type (1 "Pistol clip" to 10 "Grenade Box"; 7 and 8 both "Grenade
// launcher clip") as the item table names it: the record's inventory file and name, in the
// info's space at its position and orientation. Null for another type or a name the table
// lacks.
Dynamic_Entity_class* CreateClipItem(uint32_t ammo_type, const Entity_Create_Info& info);
// The clip item name of an ammunition type, or null.
const char* Clip_Item_Name(uint32_t ammo_type);
