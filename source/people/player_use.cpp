// CHand using the world: the use search in front of the player and the use of what it finds
// (doors, elevators, cars, the robot walker, people, containers, service points, items),
// taking items into the carried inventory, dropping and throwing them, the pick-up strip's
// ring, and trade with people. The DROP command's throw is DropSelected's
// (player_commands_extras.cpp), which takes the item out through DropItem.
//
// What the use search asks of subsystems above the player goes through Player_Hooks and
// Player_Trade_Hooks (player.h); without a service its step does nothing:
//   cars        - the car's door use (Player_Hooks::use_car) with the remembered door node;
//                 getting in and out is the cars' own work through CHuman's car interface;
//   robot       - Player_Hooks::ride_robot;
//   elevators   - Player_Hooks::elevator_window;
//   trade       - the barter window, the sellers, the missions, the behaviour states and the
//                 phrase table (Player_Trade_Hooks).
//
// Trade with a living person that is neither a seller nor taken by the missions goes by the
// kind of its behaviour state (its controller's Behaviour_State()->number); a person without a
// controller or without a behaviour state has nothing to offer: nothing opens and no phrase is
// shown.
//
// Units: world units and seconds. Main thread only.
#include "people/player.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/doors_closer.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/npc.h"
#include "space/segment_cast.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The angle between two neighbouring probes of the ring around the look direction (15 deg).
constexpr float USE_PROBE_STEP = 0.261799f;
// The state bit of a person that is busy (no phrase for the player).
constexpr uint32_t PERSON_BUSY = 0x40000000u;
// The entity flag that an item of a trading person's inventory loses when trade starts.
constexpr uint32_t TRADE_HELD_BACK = 0x200;
// The behaviour state kinds that trade reads: 1 trades, 6 is told of the use.
constexpr int32_t BEHAVIOUR_TRADES = 1;
constexpr int32_t BEHAVIOUR_TOLD_OF_USE = 6;

bool Starts_With(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}
const char* Model_File(const Model_Entity_class& e) {
    return e.Model() ? e.Model()->name.Text() : "";
}

// Whether the item has a record of its own in the items table. With the table's records at
// hand that is the answer; else an item without one shows the table's own picture.
bool Has_Own_Record(Model_Entity_class& item) {
    const Model_Entity_Services& s = Entity_Services();
    if (s.find_item_record) {
        Model_Entity_Item_Record record;
        return item.Model() && s.find_item_record(*item.Model(), item.Name().Text(), record);
    }
    Picture* table_picture = s.items_picture ? s.items_picture() : nullptr;
    if (!table_picture)
        return true; // no table: nothing tells an unknown item apart
    if (!item.Item_Picture())
        item.LookupItemPicture();
    return item.Item_Picture() != table_picture;
}

// A loose physical entity that the items table knows: usable (taken) even when the table made
// no pictures, which the model entity's own test reads.
bool Known_Loose_Item(Model_Entity_class& e) {
    return (e.Type_Bits() & CLASS_DYNAMIC_ENTITY) && (e.fields.flags & PLAYER_LOOSE_ITEM) &&
           Entity_Services().find_item_record && Has_Own_Record(e);
}

// The entity of the hit, or the first of its parents that is usable through the part it holds
// the child on; null when none.
Model_Entity_class* Usable_Of(Model_Entity_class* e, uint16_t& part) {
    const Player_Hooks& hooks = Player_Services();
    while (e) {
        if (e->IsUsable(part) || Known_Loose_Item(*e) ||
            (hooks.mission_item && hooks.mission_item(*e)))
            return e;
        part = e->Link_Index();
        e = e->Parent();
    }
    return nullptr;
}

} // namespace

int32_t Behaviour_Kind(const CHuman& person) {
    const HumanEntity* npc = HumanEntity::From_Execute(const_cast<CHuman*>(&person));
    const HumanController* brain = npc ? npc->Controller() : nullptr;
    const Npc_Behaviour_State* state = brain ? brain->Behaviour_State() : nullptr;
    return state ? state->number : -1;
}

bool Barter_Window_Open() {
    Base_server* kernel = Current_Kernel();
    return kernel && kernel->Find_Execute_By_Name(PLAYER_BARTER_WINDOW) != nullptr;
}

Player_Trade_Hooks& Player_Trade_Services() {
    static Player_Trade_Hooks hooks;
    return hooks;
}

void CHand::Send_Used(Model_Entity_class& entity) {
    Base_server* kernel = Kernel();
    uint8_t buffer[32];
    if (kernel &&
        Pack_Replication(PLAYER_MESSAGE_USED, {Rep_Int('d', entity.Id())}, buffer, sizeof buffer))
        kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, Id(), MESSAGE_TO_ALL, buffer);
}

// ---- the use search ----

void CHand::Use(bool forced) {
    const Player_Hooks& hooks = Player_Services();
    if (!forced) {
        const bool was_open = hooks.close_message_windows && hooks.close_message_windows();
        if (was_open)
            return;
    }
    const Vector3D eye = Eye_Point();
    const Matrix3D view = View_Frame();
    const Vector3D forward = view.Column(0), side = view.Column(1), up = view.Column(2);

    Model_Entity_class* best = nullptr;
    Model_Entity_class* car_used = nullptr;
    uint16_t best_part = 0xFFFF;
    float best_distance = FLT_MAX;
    Vector3D best_point;
    for (int probe = 0; probe < PLAYER_USE_PROBES; ++probe) {
        Vector3D from = eye, direction = forward;
        if (probe == PLAYER_USE_PROBES - 1) {
            from = fields.position;
            direction = fields.orientation.Column(0);
        } else if (probe > 0) {
            const float a = float(probe - 1) * USE_PROBE_STEP;
            direction = forward * 0.5f + side * (0.05f * std::cos(a)) + up * (0.05f * std::sin(a));
        }
        const Vector3D to = from + direction.Normalized() * PLAYER_USE_REACH;
        const CastResult* hit =
            WorldCollision::Cast_Segment(this, nullptr, from, to, PLAYER_USE_CAST_FLAGS);
        if (!hit || hit->kind == CAST_KIND_POLYGON)
            continue;
        auto* hit_entity = dynamic_cast<Model_Entity_class*>(hit->entity);
        uint16_t part = hit->node;
        const float distance = hit->fraction * PLAYER_USE_REACH;
        const Vector3D point = from + (to - from) * hit->fraction;
        Model_Entity_class* usable = Usable_Of(hit_entity, part);
        if (!usable || usable == this)
            continue;
        if (usable == car_used)
            continue;
        if (probe == 0 && (usable->Type_Bits() & CLASS_CAR)) {
            // The car straight ahead is used at once, and only once in the search (the other
            // probes would meet it again); the probes go on.
            used_entity = Watch(usable);
            used_part = part;
            use_point = point;
            use_frame = usable->fields.orientation;
            car_used = usable;
            OnEvent("used");
            continue;
        }
        if (distance < best_distance) {
            best = usable;
            best_part = part;
            best_distance = distance;
            best_point = point;
        }
    }
    if (!best)
        return;

    used_entity = Watch(best);
    used_part = best_part;
    use_point = best_point;
    use_frame = best->fields.orientation;
    const uint16_t type = best->Type_Bits();
    const char* name = best->Name().Text();
    const char* file = Model_File(*best);

    if (type & CLASS_CAR) {
        Send_To_Peers(PLAYER_MESSAGE_USE, {Rep_Real(0)});
        OnEvent("used");
        return;
    }
    if (type & CLASS_ROBOT) {
        // An AI-driven robot (or none that can be ridden) is not taken: nothing at all.
        if (!hooks.ride_robot || !hooks.ride_robot(*this, *best))
            return;
    } else if (type & CLASS_NPC_HUMAN) {
        CHuman* person = CHuman::From_Execute(best);
        if (person && (best->fields.flags & ENTITY_OWNED_HERE)) {
            const Player_Trade_Hooks& trade = Player_Trade_Services();
            if (Behaviour_Kind(*person) == BEHAVIOUR_TOLD_OF_USE) {
                if (trade.used_by_player)
                    trade.used_by_player(*person, *this);
            } else {
                StartBarter(person);
            }
        } else {
            Send_To_Peers(PLAYER_MESSAGE_USED_PERSON, {Rep_Int('d', best->Id())});
        }
    } else if (best->Actions() && best->Actions()->FindAction("on_use")) {
        best->Actions()->StartAction("on_use");
    } else if (Starts_With(name, "e_door")) {
        Send_To_Peers(PLAYER_MESSAGE_USE, {Rep_Real(0)});
        OnEvent("used"); // sends the message
        return;
    } else if (hooks.final_mission_use && hooks.final_mission_use(*this, *best)) {
        return;
    } else if (Contains(file, "door") || Contains(name, "door")) {
        // A door listed in the door-key table opens only for the carrier of its key.
        CInventory* carried = Carried();
        const auto carries = [carried](const char* key) {
            return carried && carried->FindByName(key) >= 0;
        };
        if (Door_Keys_Table().CheckDoorsNear(best->fields.position, carries)) {
            Send_To_Peers(PLAYER_MESSAGE_USE, {Rep_Real(0)});
            OnEvent("used"); // sends the message
            if (CDoorsCloser* closer = Doors_Closer())
                closer->AddDoor(best);
            return;
        }
    } else if (Starts_With(name, "elevator")) {
        Send_To_Peers(PLAYER_MESSAGE_USE, {Rep_Real(0)});
        OnEvent("used"); // sends the message
        return;
    } else if ((type & CLASS_DYNAMIC_ENTITY) &&
               (static_cast<Dynamic_Entity_class*>(best)->Physics_Flags() &
                PHYSICS_SERVICE_POINT) &&
               Behaviour_Services().service_on_request &&
               Behaviour_Services().service_on_request(*best)) {
        if (std::find(service_queue.begin(), service_queue.end(), best) == service_queue.end()) {
            if (service_queue.empty())
                service_wait = 0;
            service_queue.push_back(best);
        }
    } else if (best->Model() && best->Model()->Node(best_part) &&
               best->Model()->Node(best_part)->inventory) {
        best->OnBarter(this, 0, best_part, nullptr);
    } else if (Is_Loose_Item(*best)) {
        Take_Loose_Item(*best, true);
    }
    Send_Used(*best);
}

void CHand::OnEvent(const char* event) {
    const std::string word = event ? event : "";
    if (word == "weapon_remove_complete") {
        if (pending) {
            held = pending;
            pending = nullptr;
        }
        return;
    }
    if (word == "used") {
        if (Local_Player())
            On_Used();
        return;
    }
    CHuman::OnEvent(event);
}

void CHand::On_Used() {
    Model_Entity_class* e = used_entity;
    if (!e)
        return;
    const Player_Hooks& hooks = Player_Services();
    const char* name = e->Name().Text();
    const char* file = Model_File(*e);
    if (e->Type_Bits() & CLASS_CAR) {
        // The cars' door use; the walk to the door and the seat are the cars' work.
        if (hooks.use_car && hooks.use_car(*this, *e, used_part))
            Send_Used(*e);
        return;
    }
    Send_Used(*e);
    if (Contains(name, "e_door") || Contains(name, "e-door")) {
        if (hooks.elevator_window)
            hooks.elevator_window(*this, *e, true);
    } else if (Contains(file, "door") || Contains(name, "door")) {
        if (CActions* a = e->Actions())
            a->StartAction("open_or_close_door");
    } else if (Starts_With(name, "elevator")) {
        if (hooks.elevator_window)
            hooks.elevator_window(*this, *e, false);
    }
}

// ---- items ----

Model_Entity_class* CHand::AddItem(Model_Entity_class* item, bool forced, bool quiet) {
    CInventory* inventory = Carried();
    if (!item || !inventory)
        return nullptr;
    if (inventory->Contains(item))
        return item;
    if ((item->model_flags & PLAYER_NOT_TAKEN_MODEL_FLAG) && !forced)
        return nullptr;
    const Player_Hooks& hooks = Player_Services();
    if (item->Name() == String_class(INVENTORY_MONEY_ITEM))
        if (Model_Entity_class* card = inventory->FindCreditCard()) {
            card->price += item->price;
            Delete_Execute(item);
            return card;
        }
    const bool view_weapon = (item->fields.flags & PLAYER_VIEW_WEAPON) != 0;
    if (!view_weapon) {
        float extents = 0;
        if (const CModel* m = item->Model())
            extents = (m->bounds.max.x - m->bounds.min.x) + (m->bounds.max.y - m->bounds.min.y) +
                      (m->bounds.max.z - m->bounds.min.z);
        if ((!forced || extents >= PLAYER_LARGE_ITEM_EXTENTS) && !Has_Own_Record(*item)) {
            if (hooks.inventory_changed && Local_Player())
                hooks.inventory_changed(*this);
            return nullptr;
        }
        if (item->fields.flags & PLAYER_LOOSE_ITEM)
            item->fields.flags &= ~PLAYER_TAKEN_CLEARS;
    }
    if (!inventory->Add(item, quiet))
        return nullptr;
    item->SetStored(true);
    if (const CDoorKeyRecord* key = Door_Keys_Table().Find(*item);
        key && std::find(door_keys.begin(), door_keys.end(), key) == door_keys.end()) {
        door_keys.push_back(key);
        door_key_multiplier = std::max(door_key_multiplier, key->reputation_multiplier);
    }
    if (hooks.inventory_changed)
        hooks.inventory_changed(*this);
    return item;
}

bool CHand::DropItem(Model_Entity_class* item) {
    CInventory* inventory = Carried();
    if (!item || !inventory || !inventory->Remove(item, false, false))
        return false;
    item->SetStored(false);
    item->fields.flags |= PLAYER_LOOSE_ITEM;
    for (Model_Entity_class*& slot : pickup_ring)
        if (slot == item)
            slot = nullptr;
    if (Player_Services().inventory_changed)
        Player_Services().inventory_changed(*this);
    return true;
}

void CHand::ShowPickup(Model_Entity_class* item) {
    if (!item)
        return;
    const int slot = pickup_next;
    pickup_ring[slot] = item;
    pickup_next = (pickup_next + 1) % PLAYER_PICKUP_SLOTS;
    if (Player_Services().pickup_shown)
        Player_Services().pickup_shown(*this, *item, slot);
}

// ---- trade ----

void CHand::StartBarter(CHuman* person) {
    if (!person || !Local_Player())
        return;
    const Player_Trade_Hooks& trade = Player_Trade_Services();
    if (person->state & HUMAN_DEAD) {
        // A body in a car with an open door falls out of it.
        const CActions* car_actions = person->car ? person->car->Actions() : nullptr;
        if ((person->state & HUMAN_IN_CAR) && car_actions &&
            (car_actions->GetState("left_door_open") || car_actions->GetState("right_door_open")))
            person->DropCorpseFromCar();
        return;
    }
    if (trade.refill_stock)
        trade.refill_stock(*person);
    CInventory* stock = person->Inventory();
    if (stock)
        for (int i = 0; i < stock->Count(); ++i)
            if (Model_Entity_class* item = stock->Real_At(i))
                item->fields.flags &= ~TRADE_HELD_BACK;
    const bool seller =
        trade.is_seller ? trade.is_seller(*person) : (person->state & HUMAN_SELLER) != 0;
    if (seller) {
        if (Barter_Window_Open())
            return;
        if (trade.seller_barter)
            trade.seller_barter(*person, *this);
        EquipBestArmour();
        return;
    }
    if (trade.mission_trade && trade.mission_trade(*this, *person))
        return;
    const int32_t kind = Behaviour_Kind(*person);
    if (kind < 0)
        return;
    if (kind == BEHAVIOUR_TRADES) {
        if (trade.refill_stock)
            trade.refill_stock(*person);
        if (CInventory* goods = Make_Part_Inventory(*person, 0); goods && trade.open_barter)
            trade.open_barter(*this, *goods, 1);
        return;
    }
    if (person->state & PERSON_BUSY)
        return;
    if (const char* line = trade.phrase ? trade.phrase(*person, kind) : nullptr)
        if (trade.show_phrase)
            trade.show_phrase(line);
}
