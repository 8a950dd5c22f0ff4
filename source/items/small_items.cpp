// The clip, the picklock and the door key: construction, the key's fitting, their saved state
// (form in small_items.h) and their lines in the entity factory.
#include "items/small_items.h"

#include "core/error.h"
#include "core/file.h"
#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "kernel/base_server.h"
#include "model/body_desc.h"
#include "model/model.h"

#include <algorithm>
#include <string>

namespace {

// The three item classes share this one body because their constructors take the same nine
// arguments in the same order. The first parameter is unnamed because the template argument
// already fixes the class.
template <class Item> ExecuteObject* Make_Item(uint32_t, const Entity_Create_Info& info) {
    return new Item(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                    info.position, info.orientation, info.model, info.priority, info.skin);
}

} // namespace

// ---- the item state writer and reader ----

void Item_State_Writer::Check(bool written) {
    // The writer's methods pass their result through here, so the first failed write ends the save
    // by throwing; bytes written before it stay in the file.
    if (!written)
        Throw_Format("Saved game: the record of entity '%s' cannot be written: %s",
                     entity.Name().Text(), file.Error_Message().Text());
}

// The name is copied, so messages keep the name the entity had when the reader was made.
Item_State_Reader::Item_State_Reader(FileClass& f, const Model_Entity_class& e)
    : file(f), who(e.Name().Text()) {}

// Short() does not return, so a caller gets a value only after a complete read and never the
// initial 0 of a failed one.
uint32_t Item_State_Reader::U32() {
    uint32_t v = 0;
    if (!file.Read_UInt32(v))
        Short();
    return v;
}

uint16_t Item_State_Reader::U16() {
    uint16_t v = 0;
    if (!file.Read_UInt16(v))
        Short();
    return v;
}

float Item_State_Reader::F32() {
    float v = 0;
    if (!file.Read_Float(v))
        Short();
    return v;
}

uint8_t Item_State_Reader::Flag() {
    uint8_t v = 0;
    if (!file.Read_Byte(v))
        Short();
    // A flag can decide whether a text follows, as in the key's record, so a byte such as 2 stops
    // the load here rather than letting the reads behind it run out of step.
    if (v > 1)
        Throw_Format("Saved game: the record of entity '%s' is damaged: a flag byte of its "
                     "item state is %u.",
                     who.c_str(), unsigned(v));
    return v;
}

String_class Item_State_Reader::Text() {
    String_class s;
    if (!s.Read(file))
        Throw_Format("Saved game: the record of entity '%s' is damaged: a bad text in its "
                     "item state.",
                     who.c_str());
    return s;
}

void Item_State_Reader::End(uint8_t mark) {
    const std::string what = "entity '" + who + "'";
    Read_End_Mark(file, mark, what.c_str());
}

void Item_State_Reader::Short() {
    Throw_Format("Saved game: the record of entity '%s' is damaged: cut short in its item "
                 "state.",
                 who.c_str());
}

// The hooks are built on the first call, so code that runs during static initialisation can set
// them too.
Item_Services_Hooks& Item_Services() {
    static Item_Services_Hooks hooks;
    return hooks;
}

void Install_Item_Classes() {
    Install_Physical_Entities();
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_CLIP, Make_Item<AmmoClipItem>);
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_PICKLOCK, Make_Item<PicklockItem>);
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_DOOR_KEY, Make_Item<DoorKeyItem>);
}

// ---- the clip ----

AmmoClipItem::AmmoClipItem(const char* model_file, const char* name, Space_class* space,
                           uint16_t kernel_flags, const Vector3D* position,
                           const Matrix3D* orientation, CModel* model, int32_t priority, int skin)
    : Dynamic_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                           priority, skin) {
    const CModel* m = Model();
    const CBodyDesc* body = m ? m->Body_Desc() : nullptr;
    // The type must be tested before the cast below, since static_cast does not check that the
    // descriptor really is a CBodyDesc69. Without a model or with another descriptor the three
    // fields stay 0.
    if (body && body->Get_Type() == BODY_TYPE_69) {
        // The descriptor's first value (stored after the second) is the cartridges; a model
        // with a negative count gives an empty clip, not one of four billion cartridges.
        const auto* clip = static_cast<const CBodyDesc69*>(body);
        cartridges = uint32_t(std::max(clip->first, 0));
        second_value = uint32_t(std::max(clip->second, 0));
        ammo_type = clip->word;
    }
}

// The fields carry no tags: their order is the format, so a change here needs the same change in
// LoadGameEntity.
void AmmoClipItem::SaveGameEntity(FileClass& file) {
    Dynamic_Entity_class::SaveGameEntity(file);
    Item_State_Writer out(file, *this);
    out.U32(cartridges);
    out.U32(second_value);
    out.U32(ammo_type);
    out.U8(ITEM_SAVE_END);
}

void AmmoClipItem::LoadGameEntity(FileClass& file) {
    Dynamic_Entity_class::LoadGameEntity(file);
    Item_State_Reader in(file, *this);
    // The saved values replace those the constructor took from the model, so a clip built with 30
    // cartridges and saved with 12 left comes back with 12.
    cartridges = in.U32();
    second_value = in.U32();
    ammo_type = in.U32();
    in.End(ITEM_SAVE_END);
}

// ---- the picklock ----

PicklockItem::PicklockItem(const char* model_file, const char* name, Space_class* space,
                           uint16_t kernel_flags, const Vector3D* position,
                           const Matrix3D* orientation, CModel* model, int32_t priority, int skin)
    : Dynamic_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                           priority, skin) {}

void PicklockItem::SaveGameEntity(FileClass& file) {
    Dynamic_Entity_class::SaveGameEntity(file);
    Item_State_Writer out(file, *this);
    out.U32(kind);
    out.U32(level);
    out.U8(ITEM_SAVE_END);
}

void PicklockItem::LoadGameEntity(FileClass& file) {
    Dynamic_Entity_class::LoadGameEntity(file);
    Item_State_Reader in(file, *this);
    kind = in.U32();
    level = in.U32();
    in.End(ITEM_SAVE_END);
}

// ---- the door key ----

DoorKeyItem::DoorKeyItem(const char* model_file, const char* name, Space_class* space,
                         uint16_t kernel_flags, const Vector3D* position,
                         const Matrix3D* orientation, CModel* model, int32_t priority, int skin)
    : Dynamic_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                           priority, skin) {}

void DoorKeyItem::Set_Own_Description(const char* text) {
    // The flag tells that the current description was allocated here and may be deleted; without
    // it the pointer belongs elsewhere. The old text goes before the new one is copied, so the
    // argument must not point into it.
    if (fields.flags & ENTITY_OWN_DESCRIPTION)
        delete const_cast<String_class*>(item_description);
    item_description = new String_class(text);
    fields.flags |= ENTITY_OWN_DESCRIPTION;
}

void DoorKeyItem::SetDoor(Model_Entity_class& entity) {
    target_id = entity.Id();
    std::string what = entity.Name().Text();
    if (entity.Type_Bits() & CLASS_CAR) {
        car_key = 1;
        const char* car = Item_Services().car_name_of ? Item_Services().car_name_of(entity) : "";
        car_name = String_class(car ? car : "");
        what += std::string(" #") + car_name.Text();
    } else {
        // Clears what an earlier SetDoor on a car left behind; otherwise Fits would go on
        // demanding a car.
        car_key = 0;
        car_name = String_class();
    }
    Rename_Execute(this, ("Key of the " + what).c_str());
    Set_Own_Description(("This is the key of the " + what).c_str());
    price = entity.price;
}

bool DoorKeyItem::Fits(const Model_Entity_class& entity) const {
    // The test for 0 keeps a key without a target from matching an entity whose id is 0.
    if (target_id == 0 || entity.Id() != target_id)
        return false;
    if (!car_key)
        return true;
    if (!(entity.Type_Bits() & CLASS_CAR))
        return false;
    // The name is asked for anew and compared with the one stored by SetDoor. A missing hook or a
    // null name counts as an empty name in both places, so such a key still fits by id alone. The
    // const_cast is there because the hook takes a non-const reference.
    const char* car = Item_Services().car_name_of
                          ? Item_Services().car_name_of(const_cast<Model_Entity_class&>(entity))
                          : "";
    return car_name == String_class(car ? car : "");
}

void DoorKeyItem::SaveGameEntity(FileClass& file) {
    Dynamic_Entity_class::SaveGameEntity(file);
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    // The target is looked up by id instead of being held by pointer, so one that has since gone
    // yields null and not a dangling pointer.
    Model_Entity_class* target =
        target_id && kernel
            ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(target_id))
            : nullptr;
    Item_State_Writer out(file, *this);
    out.U32(Save_Id_Of(target));
    out.U8(car_key);
    out.Text(car_name);
    // Only a description the key owns is written; the byte tells the loader whether a text
    // follows.
    const bool own = (fields.flags & ENTITY_OWN_DESCRIPTION) && item_description;
    out.U8(own);
    if (own)
        out.Text(*item_description);
    out.U8(ITEM_SAVE_END);
}

void DoorKeyItem::LoadGameEntity(FileClass& file) {
    Dynamic_Entity_class::LoadGameEntity(file);
    Item_State_Reader in(file, *this);
    const uint32_t target_save_id = in.U32();
    car_key = in.Flag();
    car_name = in.Text();
    if (in.Flag())
        Set_Own_Description(in.Text().Text());
    // The end byte is checked before the target is resolved, so a damaged record throws before a
    // callback holding this key is handed out.
    in.End(ITEM_SAVE_END);
    target_id = 0;
    // The key fits nothing until the callback sets the id. The callback captures a bare this, so
    // the key must still exist when it runs.
    Resolve_Save_Id(target_save_id,
                    [this](Model_Entity_class* target) { target_id = target ? target->Id() : 0; });
}

bool Load_From_Clip(AmmoClipItem& clip, uint32_t& loaded, uint32_t capacity) {
    const uint64_t total = uint64_t(loaded) + clip.cartridges;
    if (total > capacity) {
        // With 5 loaded, 30 in the clip and a capacity of 30, the total of 35 leaves 5 in the
        // clip. While loaded is no more than capacity, the excess cannot exceed the clip's former
        // count, so the narrowing loses nothing.
        clip.cartridges = uint32_t(total - capacity);
        loaded = capacity;
        return false;
    }
    // An exact fill ends here too: 10 loaded and 20 in the clip at capacity 30 give a full
    // magazine, an empty clip and true.
    loaded = uint32_t(total);
    clip.cartridges = 0;
    return true;
}
