// The weapon in saved games (form in weapon.h) and its lines in the entity and item factories.
#include "items/weapon.h"

#include "core/error.h"
#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "items/item_factory.h"

namespace {

// Writes the part of a fire mode that describes its kind, with the clip types after their count.
// Load_Kind must read the same fields in the same order and widths.
void Save_Kind(Item_State_Writer& out, const FireMode& m) {
    out.U32(m.weapon_class);
    out.U16(m.kind);
    out.U32(m.shot_type);
    out.U32(uint32_t(m.accepted_clips.size()));
    for (uint32_t type : m.accepted_clips)
        out.U32(type);
}

void Load_Kind(Item_State_Reader& in, FireMode& m, const Model_Entity_class& weapon) {
    m.weapon_class = in.U32();
    m.kind = in.U16();
    m.shot_type = in.U32();
    const uint32_t count = in.U32();
    // Checked before the loop, so a damaged count cannot drive a long run of reads and insertions.
    if (count > WEAPON_MAX_ACCEPTED_CLIPS)
        Throw_Format("Saved game: the record of entity '%s' is damaged: %u clip types for a "
                     "fire mode (at most %u).",
                     weapon.Name().Text(), count, WEAPON_MAX_ACCEPTED_CLIPS);
    // The mode may already hold clip types; without this the loaded ones would be added after
    // them.
    m.accepted_clips.clear();
    for (uint32_t i = 0; i < count; ++i)
        m.accepted_clips.push_back(in.U32());
}

// A weapon made by a factory takes its kind from its name.
CWeapon* Make(const char* model_file, const char* name, Space_class* space, uint16_t flags,
              const Vector3D* position, const Matrix3D* orientation, CModel* model,
              int32_t priority, int skin) {
    auto* weapon =
        new CWeapon(model_file, name, space, flags, position, orientation, model, priority, skin);
    // Both makers below go through here, so a weapon has its kind set before either factory hands
    // it out.
    weapon->SetKind(name);
    return weapon;
}

Dynamic_Entity_class* Make_Item_Weapon(const char* model_file, const char* name, Space_class* space,
                                       uint16_t flags, const Vector3D* position,
                                       const Matrix3D* orientation) {
    // The item factory passes no ready model, priority or skin, so fixed values stand in: null, 10
    // and -1.
    return Make(model_file, name, space, flags, position, orientation, nullptr, 10, -1);
}

ExecuteObject* Make_Entity_Weapon(uint32_t, const Entity_Create_Info& info) {
    return Make(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                info.position, info.orientation, info.model, info.priority, info.skin);
}

} // namespace

void CWeapon::SaveGameEntity(FileClass& file) {
    Dynamic_Entity_class::SaveGameEntity(file);
    Item_State_Writer out(file, *this);
    // The ammunition counts of both modes come first and the kinds follow in a second pass, so a
    // mode's data is not contiguous in the record.
    for (const FireMode* m : {&primary, &alternate}) {
        out.U32(m->cartridges);
        out.U32(m->capacity);
        out.U32(m->ammo_type);
    }
    Save_Kind(out, primary);
    Save_Kind(out, alternate);
    // The flags take one byte each. The alternate mode's ready flag precedes the primary's, the
    // reverse of the order used for the modes above.
    out.U8(has_alternate);
    out.U8(stopped);
    out.U8(alternate_ready);
    out.U8(primary_ready);
    out.F32(fire_timer);
    out.U32(shots_fired);
    out.U8(WEAPON_SAVE_END);
}

void CWeapon::LoadGameEntity(FileClass& file) {
    Dynamic_Entity_class::LoadGameEntity(file);
    // The parameters are not in the record. They are taken again from the model, after the base
    // class has loaded its part.
    parameters = Weapon_Parameters_Of(Model());
    Item_State_Reader in(file, *this);
    for (FireMode* m : {&primary, &alternate}) {
        m->cartridges = in.U32();
        m->capacity = in.U32();
        m->ammo_type = in.U32();
    }
    Load_Kind(in, primary, *this);
    Load_Kind(in, alternate, *this);
    has_alternate = in.Flag();
    stopped = in.Flag();
    alternate_ready = in.Flag();
    primary_ready = in.Flag();
    fire_timer = in.F32();
    shots_fired = in.U32();
    // Matches the end mark written last by SaveGameEntity; a field added to one method must be
    // added at the same place in the other.
    in.End(WEAPON_SAVE_END);
}

// Connects weapons to the entity factory, the item factory and the replication service. The last
// two are plain assignments that replace whatever was set before.
void Install_Weapons() {
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_WEAPON, Make_Entity_Weapon);
    Item_Factory().make_weapon = Make_Item_Weapon;
    Replication_Services().weapon_damage = Weapon_Hit_Bound;
}
