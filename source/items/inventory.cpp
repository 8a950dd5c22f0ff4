// The inventory (inventory.h): entries, money, moves, messages and its links to the entities.
#include "items/inventory.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "items/item_factory.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"

#include <cstring>
#include <unordered_set>

namespace {

// Every live inventory: addresses kept by parts and items are looked up here before use.
std::unordered_set<CInventory*>& Live_Inventories() {
    // The set is built on the first call, so it exists before the first inventory registers
    // itself, whenever that happens.
    static std::unordered_set<CInventory*> live;
    return live;
}

// An item without a model or body description weighs 0. Take_In adds this value while Remove and
// Forget subtract a fresh reading, so total_mass balances only if the body mass stays the same
// while the item is carried.
float Mass_Of(const Model_Entity_class& item) {
    const CModel* m = item.Model();
    return m && m->Body_Desc() ? m->Body_Desc()->mass : 0.0f;
}

float Radius_Of(Model_Entity_class& item) {
    return item.Model() ? item.Model()->radius : item.Sphere().radius;
}

// An item registered with a kernel has to go through Delete_Execute; one without a kernel is
// simply freed.
void Delete_Item(Model_Entity_class* item) {
    if (item->Kernel())
        Delete_Execute(item);
    else
        delete item;
}

} // namespace

// ---- the inventory ----

CInventory::CInventory(CModel* model_, uint16_t part_) : model(model_), part(part_) {
    Live_Inventories().insert(this);
}

CInventory::~CInventory() {
    // The address leaves the live set first, so From already answers null for it during the rest
    // of the teardown.
    Live_Inventories().erase(this);
    for (Entry& e : entries)
        if (e.item && e.item->inventory == this)
            e.item->inventory = nullptr;
    entries.clear();
    if (model) {
        // After Rebind, model and part name the new place. The slot is cleared only if it still
        // holds this inventory, so another one stored there is kept.
        const CModelNode* node = model->Node(part);
        if (node && node->inventory == this)
            model->SetNodeInventory(part, nullptr);
    }
}

// The address is only compared with the live set and never read through, so a pointer to an
// inventory already freed gives null. Links kept as plain addresses should pass through here
// before use.
CInventory* CInventory::From(void* address) {
    CInventory* candidate = static_cast<CInventory*>(address);
    return address && Live_Inventories().count(candidate) ? candidate : nullptr;
}

// The cast is unchecked: the owner of a model that carries an inventory has to be a
// Model_Entity_class.
Model_Entity_class* CInventory::Holder() const {
    return model ? static_cast<Model_Entity_class*>(model->owner) : nullptr;
}

// Entries, item pointers and mass stay as they are. No part's slot is written here, yet
// Part_Inventory finds the inventory only when the slot and these two fields agree.
void CInventory::Rebind(CModel* new_model, uint16_t new_part) {
    model = new_model;
    part = new_part;
}

void CInventory::Send(uint8_t number, uint32_t item_id, const uint32_t* source_id) const {
    Model_Entity_class* holder = Holder();
    if (!Settings().Multiplayer || !holder)
        return;
    // A holder not yet registered with a kernel sends through the current one.
    Base_server* kernel = holder->Kernel() ? holder->Kernel() : Current_Kernel();
    if (!kernel)
        return;
    const uint32_t id = holder->Id();
    // The pointer, not the value, selects the format: a source id of 0 still goes out as "bdd",
    // which Transfer uses for a source without a holder.
    if (source_id)
        Send_Message(kernel, REPLICATION_TO_ALL, id, id, "bdd", number, *source_id, item_id);
    else
        Send_Message(kernel, REPLICATION_TO_ALL, id, id, "bd", number, item_id);
}

// Shared by Add and GetItem, so an added item and a deferred one just made end in the same carried
// state. The caller has already put the item in its entry; this only changes the item and the
// mass.
void CInventory::Take_In(Model_Entity_class& item) {
    item.inventory = this;
    item.fields.flags |= ENTITY_PASSIVE;
    item.Set_Active(false);
    if (auto* body = dynamic_cast<Dynamic_Entity_class*>(&item))
        body->UpdateHeatGlow(INVENTORY_HEAT_SECONDS);
    item.Sleep();
    total_mass += Mass_Of(item);
}

bool CInventory::Add(Model_Entity_class* item, bool quiet) {
    // The inventory pointer doubles as the duplicate check: an item that sits in this or another
    // inventory is refused, so it cannot be listed or weighed twice.
    if (!item || item->inventory || item == Holder())
        return false;
    entries.push_back(Entry{item, nullptr});
    Take_In(*item);
    const Model_Entity_class* holder = Holder();
    // Until the holder's creation has been sent, other machines have no holder to add to;
    // SendContents announces the items later.
    if (!quiet && holder && (holder->fields.flags & ENTITY_CREATION_SENT))
        Send(MESSAGE_INVENTORY_ADD, item->Id());
    return true;
}

Model_Entity_class* CInventory::Remove(Model_Entity_class* item, bool keep_asleep, bool quiet) {
    // IndexOf gives -1 for null too, so a null item ends here.
    if (IndexOf(item) < 0)
        return nullptr;
    Model_Entity_class* holder = Holder();
    if (holder && model) {
        // The drop point: the part's place on the holder.
        Vector3D at = model->Transform(part).position;
        // The part's position is in model space, so it is turned by the holder's orientation
        // before the holder's position is added. With an unturned holder at (10, 5, 0) and a part
        // at (0, 0, 2), the item lands at (10, 5, 2).
        at.Rotate(holder->fields.orientation);
        at += holder->fields.position;
        item->fields.position = at;
        item->Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
        item->Set_Position(at, Radius_Of(*item), Space_Entity_class::Get_Space(holder));
    }
    if (!keep_asleep)
        item->Wake();
    item->fields.flags &= ~ENTITY_PASSIVE;
    item->Set_Active(true);
    // Transfer depends on this: Add refuses an item whose inventory pointer is still set.
    item->inventory = nullptr;
    if (auto* body = dynamic_cast<Dynamic_Entity_class*>(item)) {
        body->Velocity() = Vector3D(0, 0, 0);
        body->Angular_Velocity() = Vector3D(0, 0, 0);
        body->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    }
    total_mass -= Mass_Of(*item);
    if (!quiet && holder && (holder->fields.flags & ENTITY_CREATION_SENT))
        Send(MESSAGE_INVENTORY_REMOVE, item->Id());
    // The index is looked up afresh instead of being kept from the check at the top, so if a call
    // in between changed the list, the erase still hits this item's entry or nothing.
    const int index = IndexOf(item);
    if (index >= 0)
        entries.erase(entries.begin() + index);
    return item;
}

bool CInventory::Transfer(CInventory& source, Model_Entity_class* item, bool quiet) {
    // These cases are refused before the source is touched. The holder, for one, would be turned
    // away by Add only after it had left the source.
    if (&source == this || !item || item == Holder() || source.IndexOf(item) < 0)
        return false;
    Model_Entity_class* source_holder = source.Holder();
    Model_Entity_class* taken = nullptr;
    auto drop = Inventory_Services().player_drop;
    if (source_holder && (source_holder->Type_Bits() & CLASS_PLAYER) && drop)
        taken = drop(*source_holder, *item);
    else
        taken = source.Remove(item, true, true);
    // From here on the code uses taken, the item the drop or Remove handed back; null means the
    // source did not give it up.
    if (!taken || !Add(taken, true))
        return false;
    const Model_Entity_class* holder = Holder();
    if (!quiet && holder && (holder->fields.flags & ENTITY_REPLICATED)) {
        const uint32_t source_id = source_holder ? source_holder->Id() : 0;
        Send(MESSAGE_INVENTORY_MOVE, taken->Id(), &source_id);
    }
    return true;
}

// The item is made in the world and is not yet carried: GetItem follows with Take_In, while
// DeleteAt hands it out as it is. Without a holder it is made at the origin, unturned and in no
// space.
Model_Entity_class* CInventory::Make_Deferred(const DeferredItem& record) {
    Model_Entity_class* holder = Holder();
    const Vector3D position = holder ? holder->fields.position : Vector3D(0, 0, 0);
    const Matrix3D orientation = holder ? holder->fields.orientation : Matrix3D::Identity();
    Space_class* space = holder ? Space_Entity_class::Get_Space(holder) : nullptr;
    Model_Entity_class* item =
        CreateItemByName(record.model_file.Text(), record.name.Text(), space, 0, &position,
                         &orientation, false, record.item_type);
    if (!item)
        return nullptr;
    // The record's flags are added to those the creation set; none are cleared.
    item->fields.flags |= record.entity_flags;
    return item;
}

Model_Entity_class* CInventory::GetItem(int index, uint32_t class_mask) {
    if (index < 0 || index >= Count())
        return nullptr;
    Entry& entry = entries[size_t(index)];
    if (entry.item)
        return entry.item;
    // One shared bit is enough: a record of type 4 is made for mask 6 but not for mask 3.
    if (!entry.deferred || !(entry.deferred->item_type & class_mask))
        return nullptr;
    // The record leaves the entry before the item is made, so a nested read of the same index
    // during creation finds an empty entry and returns null instead of making a second item.
    std::unique_ptr<DeferredItem> record = std::move(entry.deferred);
    Model_Entity_class* item = Make_Deferred(*record);
    if (!item) {
        // The entry is indexed again because creation may have added entries and moved the
        // vector's storage, leaving the earlier reference dangling. The record goes back, so a
        // later read can try again.
        entries[size_t(index)].deferred = std::move(record);
        return nullptr;
    }
    entries[size_t(index)].item = item;
    Take_In(*item);
    return item;
}

void CInventory::AddDeferred(uint32_t item_type, const char* name, const char* model_file,
                             uint32_t entity_flags) {
    auto record = std::make_unique<DeferredItem>();
    record->item_type = item_type;
    record->entity_flags = entity_flags;
    record->name = String_class(name ? name : "");
    record->model_file = String_class(model_file ? model_file : "");
    // The entry counts in Count() and holds its index from now on, so making the item later does
    // not shift the others.
    entries.push_back(Entry{nullptr, std::move(record)});
}

Model_Entity_class* CInventory::DeleteAt(int index, bool keep_asleep, bool quiet, bool destroy) {
    if (index < 0 || index >= Count())
        return nullptr;
    Model_Entity_class* item = entries[size_t(index)].item;
    if (item) {
        // Remove also erases the entry and clears the item's inventory pointer, so nothing here
        // refers to the item when it is deleted below.
        Remove(item, keep_asleep, quiet);
        if (!destroy)
            return item;
        Delete_Item(item);
        return nullptr;
    }
    // The record is moved out first because the erase destroys the entry. The entry is gone even
    // if making the item then fails, and keep_asleep and quiet have no effect on this path.
    std::unique_ptr<DeferredItem> record = std::move(entries[size_t(index)].deferred);
    entries.erase(entries.begin() + index);
    return record && !destroy ? Make_Deferred(*record) : nullptr;
}

int CInventory::FindByName(const char* name, int start) const {
    const char* wanted = name ? name : "";
    // A negative start searches from 0, and a start at or beyond the count finds nothing.
    for (int i = start < 0 ? 0 : start; i < Count(); ++i) {
        const Entry& e = entries[size_t(i)];
        // An entry whose deferred item is being made at this moment has neither item nor record;
        // its null name is passed over.
        const char* have = e.item       ? e.item->Name().Text()
                           : e.deferred ? e.deferred->name.Text()
                                        : nullptr;
        if (have && std::strcmp(have, wanted) == 0)
            return i;
    }
    return -1;
}

int CInventory::IndexOf(const Model_Entity_class* item) const {
    // Without this test null would match the first deferred entry, whose item pointer is null as
    // well.
    if (!item)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].item == item)
            return int(i);
    return -1;
}

Model_Entity_class* CInventory::FindCreditCard() const {
    for (const Entry& e : entries)
        if (e.item && std::strcmp(e.item->Name().Text(), INVENTORY_MONEY_ITEM) == 0)
            return e.item;
    return nullptr;
}

float CInventory::GetMoney() const {
    const Model_Entity_class* card = FindCreditCard();
    // A result of 0 can mean an empty card or no real card; FindCreditCard tells them apart.
    return card ? card->price : 0.0f;
}

void CInventory::SetMoney(float value) {
    if (Model_Entity_class* card = FindCreditCard())
        card->price = value;
}

void CInventory::SendContents() {
    // A creation may reach back into the inventory: the items are listed first.
    std::vector<Model_Entity_class*> items;
    for (const Entry& e : entries)
        if (e.item && (e.item->fields.flags & ENTITY_REPLICATED))
            items.push_back(e.item);
    for (Model_Entity_class* item : items) {
        // An item that left while an earlier one was being sent is skipped; the check compares
        // pointers only, so it does not touch the item.
        if (IndexOf(item) < 0)
            continue;
        // The creation goes first, since message 73 carries only an id and the receiver needs an
        // entity to match it.
        item->SendCreate();
        Send(MESSAGE_INVENTORY_ADD, item->Id());
    }
}

Model_Entity_class* CInventory::Real_At(int index) const {
    return index >= 0 && index < Count() ? entries[size_t(index)].item : nullptr;
}

const DeferredItem* CInventory::Deferred_At(int index) const {
    return index >= 0 && index < Count() ? entries[size_t(index)].deferred.get() : nullptr;
}

void CInventory::Forget(Model_Entity_class* item) {
    const int index = IndexOf(item);
    if (index < 0)
        return;
    // The mass is read from the item itself, so this must run while the item's model can still be
    // read.
    total_mass -= Mass_Of(*item);
    entries.erase(entries.begin() + index);
    if (item->inventory == this)
        item->inventory = nullptr;
}

// ---- parts, clips ----

CInventory* Part_Inventory(const Model_Entity_class& holder, uint16_t part) {
    const CModel* m = holder.Model();
    const CModelNode* node = m ? m->Node(part) : nullptr;
    CInventory* inventory = node ? CInventory::From(node->inventory) : nullptr;
    // The slot and the inventory's own link must agree. An inventory that is live but bound to
    // another model or part is not reported as this part's.
    return inventory && inventory->Model() == m && inventory->Part() == part ? inventory : nullptr;
}

CInventory* Make_Part_Inventory(Model_Entity_class& holder, uint16_t part) {
    if (CInventory* inventory = Part_Inventory(holder, part))
        return inventory;
    CModel* m = holder.Model();
    const CModelNode* node = m ? m->Node(part) : nullptr;
    // A part that keeps something else in its inventory slot is not taken over.
    if (!node || node->inventory)
        return nullptr;
    // The part's slot keeps the only link to the new inventory; Release_Holder_Inventories later
    // finds it there and frees it.
    auto* inventory = new CInventory(m, part);
    m->SetNodeInventory(part, inventory);
    return inventory;
}

// Inventory order decides, not the order of the accepted list: with accepted types 5 and 3, a type
// 3 clip at index 0 wins over a type 5 clip at index 1. The walk stops at the first match, so
// deferred entries behind it stay unmade. A null list or a count of 0 gives -1.
int Find_Accepted_Clip(CInventory& inventory, const uint32_t* accepted, int count) {
    for (int i = 0; i < inventory.Count(); ++i) {
        auto* clip = dynamic_cast<AmmoClipItem*>(inventory.GetItem(i, 0xFFFFFFFFu));
        if (!clip)
            continue;
        for (int k = 0; k < count; ++k)
            if (accepted && accepted[k] == clip->ammo_type)
                return i;
    }
    return -1;
}

bool Take_Clip_Cartridges(CInventory& inventory, const uint32_t* accepted, int count,
                          uint32_t& loaded, uint32_t capacity) {
    const int index = Find_Accepted_Clip(inventory, accepted, count);
    // Real_At is enough here, because the search has already turned a deferred clip into a real
    // item.
    auto* clip = index >= 0 ? dynamic_cast<AmmoClipItem*>(inventory.Real_At(index)) : nullptr;
    if (!clip)
        return false;
    // A true result means the clip is used up; after DeleteAt the clip pointer is dead.
    if (Load_From_Clip(*clip, loaded, capacity))
        inventory.DeleteAt(index, false, false, true);
    return true;
}

Inventory_Hooks& Inventory_Services() {
    static Inventory_Hooks hooks;
    return hooks;
}

// ---- the links to the entities ----

namespace {

CInventory* First_Part_Inventory(Model_Entity_class& holder) {
    return Part_Inventory(holder, 0);
}

// A received change of an inventory names a replicated item; for a move the sending player
// owns the source holder as well (Model_Entity_class::Message has checked the holder).
bool Received_Item(const Model_Entity_class& holder, const Model_Entity_class& item) {
    return (item.fields.flags & ENTITY_REPLICATED) && &item != &holder;
}

bool Sent_By_Owner_Of(const Model_Entity_class& entity) {
    const uint32_t from = Replication_Sending_Player();
    // The entity must be replicated, run by another machine and owned by the sender: with
    // owner_player 3, only a message from player 3 passes. A sender of 0 is refused.
    return from != 0 && (entity.fields.flags & ENTITY_REPLICATED) &&
           !(entity.fields.flags & ENTITY_OWNED_HERE) && entity.owner_player == from;
}

void Saved_Items(void* address, std::vector<Model_Entity_class*>& out) {
    CInventory* inventory = CInventory::From(address);
    if (!inventory)
        return;
    // A saved game holds entities only: deferred entries are made first, so that they come
    // back as items of the inventory after loading.
    for (int i = 0; i < inventory->Count(); ++i)
        if (Model_Entity_class* item = inventory->GetItem(i, 0xFFFFFFFFu))
            out.push_back(item);
}

bool Add_Loaded_Item(Model_Entity_class& holder, uint16_t part, Model_Entity_class& item) {
    CInventory* inventory = Make_Part_Inventory(holder, part);
    return inventory && inventory->Add(&item, true);
}

void Forget_Destroyed_Item(void* address, Model_Entity_class& item) {
    // The address may be that of an inventory already freed; From then gives null and nothing is
    // done.
    if (CInventory* inventory = CInventory::From(address))
        inventory->Forget(&item);
}

void Release_Holder_Inventories(Model_Entity_class& holder) {
    const CModel* m = holder.Model();
    if (!m)
        return;
    // Deleting null is harmless, so parts without an inventory need no test. The destructor
    // empties the slot and leaves the items alive.
    for (int i = 0; i < m->Node_Count(); ++i)
        delete Part_Inventory(holder, uint16_t(i));
}

void Carry_Items(Model_Entity_class& player) {
    const CModel* m = player.Model();
    if (!m)
        return;
    for (int i = 0; i < m->Node_Count(); ++i) {
        CInventory* inventory = Part_Inventory(player, uint16_t(i));
        for (int k = 0; inventory && k < inventory->Count(); ++k) {
            // Real_At makes nothing, so moving the player does not bring deferred stock into
            // being.
            Model_Entity_class* item = inventory->Real_At(k);
            if (!item || (item->fields.flags & ENTITY_NOT_CARRIED))
                continue;
            item->fields.position = player.fields.position;
            item->Set_Position(player.fields.position, 1.0f,
                               Space_Entity_class::Get_Space(&player));
        }
    }
}

Model_Entity_class* Received_Item_At(Model_Entity_class& holder, int32_t index) {
    CInventory* inventory = First_Part_Inventory(holder);
    // The reverse of Sent_Item_Index. Both use part 0, so an index means the same item only while
    // the two machines hold the entries in the same order; -1 gives null.
    return inventory ? inventory->Real_At(index) : nullptr;
}

int32_t Sent_Item_Index(const Model_Entity_class& holder, const Model_Entity_class& item) {
    const CInventory* inventory = Part_Inventory(holder, 0);
    return inventory ? inventory->IndexOf(&item) : -1;
}

// The items of a hit part fly off (Model_ApplyDamage): the first entry goes into the world
// awake. Quietly: the hit itself is replicated, so every machine takes the item out. A deferred
// entry whose item cannot be made is gone, and the next entry is taken.
Model_Entity_class* Take_First_Item(Model_Entity_class& holder, uint16_t part) {
    CInventory* inventory = Part_Inventory(holder, part);
    // The loop ends because each DeleteAt(0) takes an entry out, whether or not it yields an item.
    while (inventory && inventory->Count() > 0)
        if (Model_Entity_class* item = inventory->DeleteAt(0, false, true, false))
            return item;
    return nullptr;
}

bool Received_Add(Model_Entity_class& holder, Model_Entity_class& item) {
    if (!Received_Item(holder, item))
        return false;
    CInventory* inventory = Make_Part_Inventory(holder, 0);
    // The received changes are applied quietly; otherwise each receiver would send the same change
    // out again.
    return inventory && inventory->Add(&item, true);
}

bool Received_Remove(Model_Entity_class& holder, Model_Entity_class& item) {
    CInventory* inventory = First_Part_Inventory(holder);
    return Received_Item(holder, item) && inventory && inventory->Remove(&item, false, true);
}

bool Received_Move(Model_Entity_class& from, Model_Entity_class& to, Model_Entity_class& item) {
    if (!Received_Item(to, item) || !Sent_By_Owner_Of(from))
        return false;
    CInventory* source = First_Part_Inventory(from);
    // The target's inventory is made only once the source has one, so a move that cannot happen
    // leaves no empty inventory behind.
    CInventory* target = source ? Make_Part_Inventory(to, 0) : nullptr;
    return target && target->Transfer(*source, &item, true);
}

void Announce_Contents(Model_Entity_class& holder) {
    if (CInventory* inventory = First_Part_Inventory(holder))
        inventory->SendContents();
}

void Rebind_Cut_Part(void* address, uint16_t node, CModel* new_model) {
    if (CInventory* inventory = CInventory::From(address))
        inventory->Rebind(new_model, node);
}

// The weapon's view of the inventory it sits in (Weapon_Services): its items in order, a
// used-up clip taken out and deleted, and its holder.
void Weapon_Inventory_Items(void* address, uint32_t class_mask,
                            std::vector<Model_Entity_class*>& out) {
    CInventory* inventory = CInventory::From(address);
    if (!inventory)
        return;
    for (int i = 0; i < inventory->Count(); ++i)
        if (Model_Entity_class* item = inventory->GetItem(i, class_mask))
            out.push_back(item);
}

void Weapon_Discard_Item(void* address, Model_Entity_class& item) {
    CInventory* inventory = CInventory::From(address);
    const int index = inventory ? inventory->IndexOf(&item) : -1;
    if (index >= 0)
        inventory->DeleteAt(index, false, false, true);
}

Model_Entity_class* Weapon_Inventory_Owner(void* address) {
    CInventory* inventory = CInventory::From(address);
    return inventory ? inventory->Holder() : nullptr;
}

} // namespace

// The handlers sit in an unnamed namespace, so other code reaches them only through these
// pointers. Inventory_Services().player_drop is not set here; while it is null, Transfer uses
// Remove for a player's items too.
void Install_Inventories() {
    Weapon_Services_Hooks& weapons = Weapon_Services();
    weapons.inventory_items = Weapon_Inventory_Items;
    weapons.discard_item = Weapon_Discard_Item;
    weapons.inventory_owner = Weapon_Inventory_Owner;
    Entity_Inventory_Hooks& saved = Entity_Inventory_Services();
    saved.items = Saved_Items;
    saved.add_quietly = Add_Loaded_Item;
    Model_Entity_Services& entity = Entity_Services();
    entity.remove_from_inventory = Forget_Destroyed_Item;
    entity.release_inventories = Release_Holder_Inventories;
    entity.carry_inventory_items = Carry_Items;
    Entity_Replication_Services& replication = Replication_Services();
    replication.inventory_item = Received_Item_At;
    replication.inventory_index_of = Sent_Item_Index;
    replication.inventory_add = Received_Add;
    replication.inventory_remove = Received_Remove;
    replication.inventory_move = Received_Move;
    replication.announce_inventory = Announce_Contents;
    Damage_Hooks().rebind_inventory = Rebind_Cut_Part;
    Model_Entity_class::Behaviour_Services().take_first_item = Take_First_Item;
}
