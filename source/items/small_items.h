// The small item classes: the ammunition clip AmmoClipItem (item type 2), the picklock
// PicklockItem (item type 100) and the key of a door or car DoorKeyItem (item type 101). Each is
// a physical entity with a few fields of its own, made by the entity factory by item type
// (Install_Item_Classes) and by the item factory by name (items/item_factory.h).
//
// Saved state, after the physical entity's (little-endian; a string is a u32 length and the
// bytes):
//   clip      u32 cartridges, u32 second value, u32 ammunition type, u8 ITEM_SAVE_END
//   picklock  u32 kind, u32 level, u8 ITEM_SAVE_END
//   door key  u32 save id of the door or car it opens (0 none), u8 car key (0 or 1), string car
//             name, u8 own description (0 or 1), string description (only when 1),
//             u8 ITEM_SAVE_END
// A loaded key fits the entity that was saved under its target's save id (none when that was
// not saved). A record cut short, a byte that must be 0 or 1 and is neither, or a wrong end
// byte fails the load with an Engine_Error that names the entity.
//
// Main thread only.
#pragma once

#include "physics/dynamic_entity.h"

#include "core/file.h"

#include <cstdint>
#include <string>

constexpr uint32_t ITEM_TYPE_CLIP = 2;
constexpr uint32_t ITEM_TYPE_WEAPON = 3;
constexpr uint32_t ITEM_TYPE_PICKLOCK = 100;
constexpr uint32_t ITEM_TYPE_DOOR_KEY = 101;

// The byte that ends each small item's own saved state.
constexpr uint8_t ITEM_SAVE_END = 0x97;

// Picklock kinds.
constexpr uint32_t PICKLOCK_MECHANICAL = 1;
constexpr uint32_t PICKLOCK_ELECTRICAL = 2;
constexpr uint32_t PICKLOCK_ALARM = 3;

class AmmoClipItem : public Dynamic_Entity_class {
  public:
    // The physical entity; then cartridges, second value and ammunition type from the clip
    // model's body record (the type-69 descriptor), all 0 when the model has none; negative
    // counts give 0.
    AmmoClipItem(const char* model_file, const char* name, Space_class* space,
                 uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation,
                 CModel* model, int32_t priority, int skin);
    uint32_t GetItemType() override { return ITEM_TYPE_CLIP; }
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;

    uint32_t cartridges = 0;
    uint32_t second_value = 0;
    uint32_t ammo_type = 0; // 1 to 10, as CreateClipItem's table
};

// Reloads a magazine of `capacity` holding `loaded` cartridges from the clip: above capacity
// the magazine is full and the clip keeps the excess, otherwise every cartridge moves and the
// clip is left empty. The sum is taken in 64 bits, so counts near the 32-bit limit do not
// wrap. True when the clip is used up (the caller discards it).
bool Load_From_Clip(AmmoClipItem& clip, uint32_t& loaded, uint32_t capacity);

class PicklockItem : public Dynamic_Entity_class {
  public:
    // Kind and level 0 until Set.
    PicklockItem(const char* model_file, const char* name, Space_class* space,
                 uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation,
                 CModel* model, int32_t priority, int skin);
    uint32_t GetItemType() override { return ITEM_TYPE_PICKLOCK; }
    void Set(uint32_t kind_, uint32_t level_) { kind = kind_, level = level_; }
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;

    uint32_t kind = 0; // PICKLOCK_MECHANICAL, PICKLOCK_ELECTRICAL, PICKLOCK_ALARM
    uint32_t level = 0;
};

class DoorKeyItem : public Dynamic_Entity_class {
  public:
    // Fits nothing until SetDoor.
    DoorKeyItem(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
                const Vector3D* position, const Matrix3D* orientation, CModel* model,
                int32_t priority, int skin);
    uint32_t GetItemType() override { return ITEM_TYPE_DOOR_KEY; }
    // Makes the key fit the door or car: its kernel id, for a car (CLASS_CAR) the car's name
    // (Item_Services().car_name_of); renames the key "Key of the <name>[ #<car name>]", gives
    // it its own description "This is the key of the <name>[ #<car name>]" and the entity's
    // price.
    void SetDoor(Model_Entity_class& entity);
    // The entity's kernel id is the target's, and the key is no car key or the entity is a car
    // of the key's car name.
    bool Fits(const Model_Entity_class& entity) const;
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;

    uint32_t target_id = 0; // kernel id of the door or car; 0 none
    uint8_t car_key = 0;
    String_class car_name;

  private:
    // Replaces the description with an own copy of text (ENTITY_OWN_DESCRIPTION).
    void Set_Own_Description(const char* text);
};

// Writes the fields of an item's own saved state; a failed write throws a text that names
// the entity.
class Item_State_Writer {
  public:
    Item_State_Writer(FileClass& f, const Model_Entity_class& e) : file(f), entity(e) {}
    void U32(uint32_t v) { Check(file.Write_UInt32(v)); }
    void U16(uint16_t v) { Check(file.Write_UInt16(v)); }
    void U8(uint8_t v) { Check(file.Write_Byte(v)); }
    void F32(float v) { Check(file.Write_Float(v)); }
    void Text(const String_class& s) { Check(s.Write(file)); }

  private:
    void Check(bool written);
    FileClass& file;
    const Model_Entity_class& entity;
};

// Reads them back; a short read, a flag byte other than 0 or 1, a bad text or a wrong end
// byte throws a text that names the entity.
class Item_State_Reader {
  public:
    Item_State_Reader(FileClass& f, const Model_Entity_class& e);
    uint32_t U32();
    uint16_t U16();
    float F32();
    uint8_t Flag();
    String_class Text();
    void End(uint8_t mark);
    [[noreturn]] void Short();

  private:
    FileClass& file;
    std::string who;
};

// The services above the small items (null hooks: the service does not exist).
struct Item_Services_Hooks {
    // The car's name from its car table record; null: every car key has an empty car name.
    const char* (*car_name_of)(Model_Entity_class& car) = nullptr;
};
Item_Services_Hooks& Item_Services();

// Puts the physical entity (Install_Physical_Entities) and the clip, picklock and door key
// lines (item types 2, 100, 101) into the entity factory.
void Install_Item_Classes();
