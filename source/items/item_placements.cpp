// The placement factories of items and clips (see item_placements.h).
#include "items/item_placements.h"

#include "core/log.h"
#include "entity/entity_factory.h"
#include "items/item_factory.h"
#include "items/item_tables.h"
#include "kernel/execute_object.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"
#include "space/world_feature.h"
#include "world/placed_entities.h"

#include <cstring>

// The header writes these flags as plain numbers; the assertions stop the build if they ever drift
// from the kernel and physics constants they stand for.
static_assert(PLACED_ITEM_KERNEL_FLAGS == (EXEC_SLEEPING | EXEC_NO_NAME_HASH));
static_assert(PLACED_MARKED_ITEM_KERNEL_FLAGS == EXEC_NO_NAME_HASH);
static_assert(PLACED_MARKED_ITEM_PHYSICS_FLAGS == PHYSICS_SERVICE_POINT);

namespace {

// The item record of a placement: among the records that list its model file, the one named as
// the placement is, else the first; null when none lists it.
const CItemInfo* Item_Record_Of(const Placement_Request& request) {
    // The listing is only a view: its records belong to Items_Table(), so the pointer returned
    // stays valid after the listing is destroyed on return.
    CItemsTable listing;
    listing.CollectForFile(request.model_file, Items_Table());
    if (listing.Count() == 0)
        return nullptr;
    // Several records may share one model file, and the placement's name then decides between
    // them. A null name, or one that differs even in letter case, falls back to the first.
    for (int i = 0; i < listing.Count(); ++i)
        if (request.name && std::strcmp(listing.Record(i)->name.Text(), request.name) == 0)
            return listing.Record(i);
    return listing.Record(0);
}

Dynamic_Entity_class* Make_Item_By_Model(const Placement_Request& request, uint16_t kernel_flags) {
    const CItemInfo* record = Item_Record_Of(request);
    if (!record) {
        Log_Printf("No item of the model %s: its placement %u makes nothing\n", request.model_file,
                   unsigned(request.key));
        return nullptr;
    }
    // The model comes from the placement, not from the record's inventory file; the record
    // supplies just the name and the type that choose the class.
    return CreateItemByName(request.model_file, record->name.Text(), request.space, kernel_flags,
                            &request.position, &request.orientation, false, record->type);
}

} // namespace

Placed_Entity* Create_Placed_Item(const Placement_Request& request) {
    return Make_Item_By_Model(request, PLACED_ITEM_KERNEL_FLAGS);
}

Placed_Entity* Create_Placed_Marked_Item(const Placement_Request& request) {
    Dynamic_Entity_class* item = Make_Item_By_Model(request, PLACED_MARKED_ITEM_KERNEL_FLAGS);
    // The item is null when no record lists the model, so the flag is added only to an item that
    // was made.
    if (item)
        item->Physics_Flags() |= PLACED_MARKED_ITEM_PHYSICS_FLAGS;
    return item;
}

Placed_Entity* Create_Placed_Clip(const Placement_Request& request) {
    uint32_t ammo_type = 0;
    // The class is read from the world record, which lets one function serve three slots of the
    // factory table. A request without a record ends in the default case and returns null without
    // a log line.
    switch (request.record ? request.record->feature_class : 0) {
    case PLACEMENT_PISTOL_CLIP:
        ammo_type = 1;
        break;
    case PLACEMENT_SHOTGUN_CLIP:
        ammo_type = 2;
        break;
    case PLACEMENT_SNIPER_CLIP:
        ammo_type = 5;
        break;
    default:
        return nullptr;
    }
    // Model file and name stay unset here because CreateClipItem takes both from the item table's
    // record.
    Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
    info.space = request.space;
    info.position = &request.position;
    info.orientation = &request.orientation;
    Dynamic_Entity_class* clip = CreateClipItem(ammo_type, info);
    if (!clip) {
        Log_Printf("No item \"%s\" in the item table: its placement %u makes nothing\n",
                   Clip_Item_Name(ammo_type), unsigned(request.key));
        return nullptr;
    }
    const CModel* model = clip->Model();
    // A clip whose model or body descriptor is missing counts as not staying, so it is dropped.
    const bool stays = model && model->Body_Desc() &&
                       (model->Body_Desc()->hull_flags & PLACED_CLIP_NO_DROP_HULL_FLAG);
    if (!stays)
        clip->DropToFloor(PLACED_CLIP_DROP_SEARCH, PLACED_CLIP_DROP_OFFSET, false, false);
    // Unpinned in both cases, also when the clip kept its placed height.
    clip->Physics_Flags() &= ~PHYSICS_PINNED;
    return clip;
}

// Has to run before the world's placements are made, since they are looked up through these slots.
void Install_Item_Placements() {
    Placed_Entity_Factories[PLACEMENT_ITEM] = Create_Placed_Item;
    Placed_Entity_Factories[PLACEMENT_PISTOL_CLIP] = Create_Placed_Clip;
    Placed_Entity_Factories[PLACEMENT_SHOTGUN_CLIP] = Create_Placed_Clip;
    Placed_Entity_Factories[PLACEMENT_SNIPER_CLIP] = Create_Placed_Clip;
    Placed_Entity_Factories[PLACEMENT_MARKED_ITEM] = Create_Placed_Marked_Item;
}
