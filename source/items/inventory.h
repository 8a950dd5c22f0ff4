// CInventory: the items that an entity carries on one part of its model (the player and every
// NPC on their first part; containers on theirs). An inventory is no entity: the part keeps it
// (CModelNode::inventory) and it lives until its holder goes (Install_Inventories makes the
// holder's destructor free it) or its part moves to a piece cut off the model (it follows).
//
// Entries, in order of addition, are either real items or deferred ones. A real item is a live
// entity that has left the world: its inventory pointer names this inventory, it is flagged
// ENTITY_PASSIVE, inactive in the spatial database and asleep, and its mass counts in the
// total. A deferred entry is a small record that names an item without making it (an NPC's
// stock); the item is made the first time the entry is read with a class mask that matches its
// type (GetItem). The inventory never owns real items: freeing it leaves them to the kernel.
//
// Money is the price field of the first real item named INVENTORY_MONEY_ITEM.
//
// Network messages (only in a network session; code REPLICATION_TO_ALL; the holder's kernel id
// as sender and target):
//   73 "bd"   an item was added: 73, the item's id       (not quiet, holder's creation sent)
//   74 "bd"   an item was removed: 74, the item's id     (not quiet, holder's creation sent)
//   80 "bdd"  an item moved in from another inventory: 80, the source holder's id, the item's
//             id (not quiet, holder replicated)
// The receiving side is Model_Entity_class::Message, through the services Install_Inventories
// fills: each change is refused unless the sending player owns the holder (and, for 80, the
// source holder too) and the item is a replicated entity.
//
// Main thread only.
#pragma once

#include "core/string_class.h"

#include <cstdint>
#include <memory>
#include <vector>

class CModel;
class Model_Entity_class;
class AmmoClipItem;

// The name of the carried item whose price is the holder's money.
inline constexpr char INVENTORY_MONEY_ITEM[] = "CreditCard";

// An item named but not yet made.
struct DeferredItem {
    uint32_t item_type = 0;    // the item table's type bits
    uint32_t entity_flags = 0; // given to the item when it is made
    String_class name;
    String_class model_file;
};

class CInventory {
  public:
    // The inventory of part `part` of `model`; the model's owner entity is the holder. The
    // part is not told: Make_Part_Inventory also stores it in the part.
    CInventory(CModel* model, uint16_t part);
    // Clears the inventory pointer of every real item (the items stay) and frees the deferred
    // records; the part forgets it.
    virtual ~CInventory();
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    // The live inventory at an address a part or an item keeps, or null.
    static CInventory* From(void* address);

    // Takes the item in: nothing (false) for null, the holder itself, or an item that already
    // sits in an inventory (moves go through Transfer). Otherwise the item is flagged
    // ENTITY_PASSIVE, made inactive in the spatial database, its part temperatures settle (a
    // physical entity's heat step of INVENTORY_HEAT_SECONDS), it sleeps, and its mass counts.
    // Message 73 unless quiet.
    bool Add(Model_Entity_class* item, bool quiet);
    // Puts a real entry back into the world at the holder's position plus the holder's
    // orientation times the part's position, in the holder's space; wakes it unless
    // keep_asleep; a physical entity starts still and falls (resting and pinned cleared).
    // Message 74 unless quiet. The item, or null (nothing changed) when it is no real entry.
    Model_Entity_class* Remove(Model_Entity_class* item, bool keep_asleep, bool quiet);
    // Takes the item out of the source (keeping it asleep, quietly; a source that the player
    // holds hands it over through Inventory_Services().player_drop when installed) and adds it
    // here quietly. Message 80 unless quiet. False when the item is no real entry of the
    // source or cannot be added.
    bool Transfer(CInventory& source, Model_Entity_class* item, bool quiet);
    // The entry at index: a real item whatever the mask; a deferred entry whose type shares a
    // bit with class_mask is made (CreateItemByName) in the holder's space at its pose, takes
    // the entry's place as a real item (with the record's entity flags) and is returned; a
    // deferred entry of another type, or an index out of range, gives null.
    Model_Entity_class* GetItem(int index, uint32_t class_mask);
    // Appends a deferred entry; no message, no mass.
    void AddDeferred(uint32_t item_type, const char* name, const char* model_file,
                     uint32_t entity_flags);
    // Takes the entry at index out. destroy: a deferred record is freed, a real item removed
    // (Remove with the flags) and deleted through the kernel; null. Otherwise the removed real
    // item, or the deferred item made in the world at the holder's pose (not carried). Null
    // for an index out of range.
    Model_Entity_class* DeleteAt(int index, bool keep_asleep, bool quiet, bool destroy);

    // The first index from start whose name (a real item's kernel name, a deferred record's
    // name) equals name with regard to case, or -1. Makes nothing.
    int FindByName(const char* name, int start = 0) const;
    int IndexOf(const Model_Entity_class* item) const;
    bool Contains(const Model_Entity_class* item) const { return IndexOf(item) >= 0; }
    // The first real item named INVENTORY_MONEY_ITEM (deferred entries are not looked at).
    Model_Entity_class* FindCreditCard() const;
    float GetMoney() const;
    // Nothing without a real credit card.
    void SetMoney(float value);
    // For every real item that is replicated: its creation, then message 73 for it.
    void SendContents();

    int Count() const { return int(entries.size()); }
    // The real item at index, or null (deferred or out of range); makes nothing.
    Model_Entity_class* Real_At(int index) const;
    // The deferred record at index, or null.
    const DeferredItem* Deferred_At(int index) const;
    // The sum of the body masses of the real items.
    float Total_Mass() const { return total_mass; }
    // The holder: the owner entity of the inventory's model, or null.
    Model_Entity_class* Holder() const;
    CModel* Model() const { return model; }
    uint16_t Part() const { return part; }
    // The part moved to another model (a piece cut off); the holder is that model's owner.
    void Rebind(CModel* new_model, uint16_t new_part);
    // An item that is being destroyed leaves without a trace: entry and mass only.
    void Forget(Model_Entity_class* item);

    // Kept for the users (HUD, player); -1 at construction.
    int32_t selection = -1;

  private:
    struct Entry {
        Model_Entity_class* item = nullptr;     // a real item, or null
        std::unique_ptr<DeferredItem> deferred; // a deferred entry
    };
    // The record's item in the holder's space at its pose, with the record's entity flags.
    Model_Entity_class* Make_Deferred(const DeferredItem& record);
    void Take_In(Model_Entity_class& item);
    void Send(uint8_t number, uint32_t item_id, const uint32_t* source_id = nullptr) const;

    std::vector<Entry> entries;
    CModel* model = nullptr;
    uint16_t part = 0;
    float total_mass = 0;
};

// The heat step, seconds, with which a carried item's part temperatures settle.
constexpr float INVENTORY_HEAT_SECONDS = 100.0f;

// The inventory of a part of the holder's model, or null.
CInventory* Part_Inventory(const Model_Entity_class& holder, uint16_t part);
// The same, made and stored in the part when it has none (null without such a part).
CInventory* Make_Part_Inventory(Model_Entity_class& holder, uint16_t part);

// The first clip (item type 2) of the inventory whose ammunition type is one of the `count`
// accepted types; every entry is read with class mask -1 first, so deferred entries are made.
// Its index, or -1.
int Find_Accepted_Clip(CInventory& inventory, const uint32_t* accepted, int count);
// Reloads a magazine from the first accepted clip: loaded += the clip's cartridges; above
// capacity the magazine is full and the clip keeps the excess, otherwise the clip is removed
// and deleted. False (nothing changed) when no clip is accepted.
bool Take_Clip_Cartridges(CInventory& inventory, const uint32_t* accepted, int count,
                          uint32_t& loaded, uint32_t capacity);

// The services above the inventory (null: the service does not exist).
struct Inventory_Hooks {
    // The player hands an item of its own inventory over (its drop); null: Remove.
    Model_Entity_class* (*player_drop)(Model_Entity_class& player,
                                       Model_Entity_class& item) = nullptr;
};
Inventory_Hooks& Inventory_Services();

// Connects the inventory to the entities: saved games (the items of a part and adding them
// quietly), the received messages 73, 74, 80 and the inventory index of a hit (69, 70) both
// ways, the creation's announcement of the contents, the player's carried items, a destroyed
// item leaving its inventory, a holder's inventories freed with it, the items a hit throws off
// a part, and parts cut off the model.
void Install_Inventories();
