// The entity factory's table of classes and CreateEntity.
#include "entity/entity_factory.h"

#include "core/error.h"
#include "core/log.h"
#include "entity/model_entity.h"

#include <map>
#include <new>
#include <utility>

namespace {

// The class bits the factory knows, highest first.
constexpr uint32_t KNOWN_CLASS_BITS[] = {CLASS_PLAYER,    CLASS_ROBOT,          CLASS_CAR,
                                         CLASS_NPC_HUMAN, CLASS_DYNAMIC_ENTITY, CLASS_MODEL_ENTITY};

// Uses only the general values of the info; its class values and bytes are not passed on, and the
// item type is ignored.
ExecuteObject* Make_Model_Entity(uint32_t, const Entity_Create_Info& info) {
    return new Model_Entity_class(info.model_file.Text(), info.name.Text(), info.space,
                                  info.kernel_flags, info.position, info.orientation, info.model,
                                  info.priority, info.skin);
}

using Class_Key = std::pair<uint32_t, uint32_t>; // class bit, item type

// The table is a local static, so it exists from its first use, even when another file registers a
// class while globals are still being set up.
std::map<Class_Key, Entity_Class_Maker>& Class_Table() {
    static std::map<Class_Key, Entity_Class_Maker> table = {
        {{CLASS_MODEL_ENTITY, ENTITY_ANY_ITEM_TYPE}, Make_Model_Entity}};
    return table;
}

// Isolates the lowest set bit and clears it until the mask is empty, so the last bit taken is the
// highest: 0x14 gives 0x4, then 0x10. A mask of 0 gives 0.
uint32_t Highest_Bit(uint32_t mask) {
    uint32_t bit = 0;
    while (mask) {
        bit = mask & (~mask + 1);
        mask &= mask - 1;
    }
    return bit;
}

} // namespace

Entity_Create_Info::Entity_Create_Info(uint32_t class_mask) {
    // The member defaults are already in place here, so other masks keep priority 10.
    if (Highest_Bit(class_mask) == CLASS_PLAYER)
        priority = 1000;
}

Entity_Class_Maker Register_Entity_Class(uint32_t class_bit, uint32_t item_type,
                                         Entity_Class_Maker maker) {
    if (class_bit != CLASS_DYNAMIC_ENTITY)
        item_type = ENTITY_ANY_ITEM_TYPE;
    auto& table = Class_Table();
    const Class_Key key(class_bit, item_type);
    auto it = table.find(key);
    // Read before the table changes, because the erase below would leave the iterator invalid.
    // Taking away a line that is not there changes nothing and returns null.
    Entity_Class_Maker previous = it == table.end() ? nullptr : it->second;
    if (maker)
        table[key] = maker;
    else if (it != table.end())
        table.erase(it);
    return previous;
}

// Only the highest bit counts: an unknown bit above a known one gives the model entity, not the
// lower class.
uint32_t Entity_Class_Bit(uint32_t class_mask) {
    const uint32_t highest = Highest_Bit(class_mask);
    for (uint32_t bit : KNOWN_CLASS_BITS)
        if (bit == highest)
            return bit;
    return CLASS_MODEL_ENTITY;
}

ExecuteObject* CreateEntity(uint32_t class_mask, uint32_t item_type,
                            const Entity_Create_Info& info) {
    const uint32_t bit = Entity_Class_Bit(class_mask);
    const auto& table = Class_Table();
    auto it = table.find({bit, bit == CLASS_DYNAMIC_ENTITY ? item_type : ENTITY_ANY_ITEM_TYPE});
    // The second search matters for a dynamic entity whose item type has no line; for other
    // classes it repeats the same key.
    if (it == table.end())
        it = table.find({bit, ENTITY_ANY_ITEM_TYPE});
    if (it == table.end()) {
        Log_Printf("CreateEntity: no entity class for class mask 0x%x, item type %u ('%s').\n",
                   class_mask, item_type, info.name.Text());
        return nullptr;
    }
    // Only these two kinds of exception become null; others pass through to the caller.
    try {
        return it->second(item_type, info);
    } catch (const Engine_Error& e) {
        Log_Printf("CreateEntity: '%s' (%s) was not made: %s\n", info.name.Text(),
                   info.model_file.Text(), e.Text());
    } catch (const std::bad_alloc&) {
        Log_Printf("CreateEntity: '%s' (%s) was not made: out of memory\n", info.name.Text(),
                   info.model_file.Text());
    }
    return nullptr;
}
