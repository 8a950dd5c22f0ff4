// Entity replication: the layouts of the kind-2 game messages (one table), packing and parsing
// them, the services the entity classes above the model entity fill for the receive side, and
// the links of the network transport to the model entity (Install_Entity_Replication).
//
// Payload of every kind-2 message (kernel/message.h): u32 length word (counting itself), u8
// message number, then one field per letter of the layout:
//   b u8 · w u16 · d u32 · f float32 · v three float32 · s text and a terminating zero
// Message 63 is a raw block instead (MESSAGE_APPEARANCE_SIZE bytes):
//   offset 0   u32   length word, 2012
//   offset 4   u32   63 (the number byte first, then three zero bytes)
//   offset 8   u32   count of used names, 0..10
//   offset 12  10 x 100 bytes   part names, each a text ending in a zero inside its slot
//   offset 1012 10 x 100 bytes  skin names, likewise
// Fields that name an object carry its kernel id (never an address), 0 for none. Texts that name
// model files, parts, skins or weapons are data names (Net_Is_Safe_Data_Name): a parsed message
// with an unsafe one is refused, as is one with a real that is not finite.
//
// Codes (Replication_Layout::code): bit 31 to the other players and not delivered here, bit 30
// at once, bit 29 guaranteed, bit 28 to the owner player of the sending entity.
//
// What a received message may change (Model_Entity_class::Message): the messages that carry the
// owner's view of an entity (state 40 and 41, cut 44, owner 45, end 53, hit 70, inventory 73, 74
// and 80, link 75, part removal 77) are taken only from the player that owns the entity, only
// for a replicated copy that is not owned here, and only while the transport delivers a packet
// of that player (Replication_Sending_Player); requests to the owner (hit 69, refresh 76) only
// for a replicated entity owned here, from any player of the session.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "space/geometry_storage.h"

#include <cstdint>
#include <string>
#include <vector>

class ExecuteObject;
class Model_Entity_class;
class Model_Part_Owner;
class Space_class;

// Codes of the kind-2 messages.
constexpr uint32_t REPLICATION_TO_OWNER_STATE = 0xC0000002u; // state 40: network, at once
constexpr uint32_t REPLICATION_TO_ALL = 0xE0000002u;         // network, at once, guaranteed
constexpr uint32_t REPLICATION_TO_OWNER = 0xF0000002u;       // the same, to the owner player
constexpr uint32_t REPLICATION_LOCAL = 0x40000002u;          // local, at once

// Message numbers the model entity sends or takes.
constexpr uint8_t MESSAGE_STATE = 40;
constexpr uint8_t MESSAGE_QUICK_STATE = 41;
constexpr uint8_t MESSAGE_CREATE = 42;
constexpr uint8_t MESSAGE_CUT_PART = 44;
constexpr uint8_t MESSAGE_SET_OWNER = 45;
constexpr uint8_t MESSAGE_DESTROY = 53;
constexpr uint8_t MESSAGE_APPEARANCE = 63;
constexpr uint8_t MESSAGE_HIT_REQUEST = 69;
constexpr uint8_t MESSAGE_HIT = 70;
constexpr uint8_t MESSAGE_INVENTORY_ADD = 73;
constexpr uint8_t MESSAGE_INVENTORY_REMOVE = 74;
constexpr uint8_t MESSAGE_LINK = 75;
constexpr uint8_t MESSAGE_REFRESH = 76;
constexpr uint8_t MESSAGE_REMOVE_PART = 77;
constexpr uint8_t MESSAGE_INVENTORY_MOVE = 80;

// The item type of a weapon (GetItemType of the physical entity): attaching one sends no link.
constexpr uint32_t REPLICATED_WEAPON_ITEM_TYPE = 3;

constexpr uint32_t MESSAGE_APPEARANCE_SIZE = 2012;
constexpr uint32_t MESSAGE_APPEARANCE_NAMES = 10;
constexpr uint32_t MESSAGE_APPEARANCE_SLOT = 100;

// One layout: the numbers first..last share it. Several layouts may share a number (state 40
// of the model entity, the physical entity and the player); parsing takes the first that fits.
struct Replication_Layout {
    uint8_t first, last;
    const char* letters; // the letters after the number byte; null: the raw block of 63
    uint32_t code;
    uint32_t id_fields;   // bit i: field i is a kernel object id (0 = none)
    uint32_t name_fields; // bit i: field i is a data name
    const char* what;
};
// Every kind-2 layout, by number.
const std::vector<Replication_Layout>& Replication_Layouts();

// One field. letter: its layout letter; integer for b, w, d (zero-extended); real for f;
// vector for v; text for s.
struct Replication_Value {
    char letter = 'd';
    uint32_t integer = 0;
    float real = 0;
    Vector3D vector{0, 0, 0};
    std::string text;
};
inline Replication_Value Rep_Int(char letter, uint32_t v) {
    Replication_Value r;
    r.letter = letter;
    r.integer = v;
    return r;
}
inline Replication_Value Rep_Real(float v) {
    Replication_Value r;
    r.letter = 'f';
    r.real = v;
    return r;
}
inline Replication_Value Rep_Vector(const Vector3D& v) {
    Replication_Value r;
    r.letter = 'v';
    r.vector = v;
    return r;
}
inline Replication_Value Rep_Text(std::string v) {
    Replication_Value r;
    r.letter = 's';
    r.text = std::move(v);
    return r;
}

struct Replication_Message {
    uint8_t number = 0;
    const Replication_Layout* layout = nullptr;
    // The fields after the number; for 63: the count (d), then the ten part names and the ten
    // skin names (s).
    std::vector<Replication_Value> fields;
};

// Packs a message of `number` whose fields follow `fields` (their letters) into buffer: the
// packed length, or 0 when it does not fit, a letter is unknown, or 63's count or names do not
// fit their slots.
uint32_t Pack_Replication(uint8_t number, const std::vector<Replication_Value>& fields,
                          uint8_t* buffer, uint32_t capacity);
// Reads a payload (its length word first; capacity = the bytes readable at it) by the first
// layout of its number that the payload fills exactly. False for a number without a layout, no
// fitting layout, an unsafe data name or a real that is not finite.
bool Parse_Replication(const uint8_t* payload, uint32_t capacity, Replication_Message& out);
// The same by one layout's letters (the number byte is not checked against them).
bool Parse_Replication_As(const uint8_t* payload, uint32_t capacity, const char* letters,
                          Replication_Message& out);

// The player whose packet the network transport is delivering now; 0 outside a delivery (a
// local message).
uint32_t Replication_Sending_Player();
// This machine's player id (0 without a connected transport).
uint32_t Replication_Own_Player();

// The one rule on what a received message may change, for every class that takes one. Both
// ask that the message names the entity as its sender and target and that the entity is a
// replicated one. The owner's view of a copy (Replication_From_Owner): the copy is not owned
// here and the transport delivers a packet of the player that owns it. A request to the owner
// (Replication_To_Owner): the entity is owned here and the transport delivers a packet of any
// player of the session.
bool Replication_From_Owner(const Model_Entity_class& entity, uint32_t sender, uint32_t target);
bool Replication_To_Owner(const Model_Entity_class& entity, uint32_t sender, uint32_t target);

// What the factory gets for a remote entity (messages 42).
struct Replicated_Entity_Info {
    uint32_t class_mask = 0;
    uint32_t item_type = 0;
    std::string name;
    std::string model_file;
    Space_class* space = nullptr;
    uint16_t kernel_flags = 0;
    Vector3D position{0, 0, 0};
    Matrix3D orientation = Matrix3D::Identity();
    int32_t skin = 0;
};
// The default factory: a model entity (priority 10) registered with the current kernel.
ExecuteObject* Make_Replicated_Model_Entity(const Replicated_Entity_Info& info);

// The services of the classes above the model entity (null: the service does not exist).
struct Entity_Replication_Services {
    // The entity of a class mask for a creation message; the entity factory fills it.
    ExecuteObject* (*make_entity)(const Replicated_Entity_Info& info) =
        Make_Replicated_Model_Entity;
    // GetItemType of a physical entity; null or a model entity: 0.
    uint32_t (*item_type)(Model_Entity_class& entity) = nullptr;
    // The entity as the model's damage and cutting code sees it; null: none (a hit then works
    // on the hull hit points alone; a part is not cut off).
    Model_Part_Owner* (*part_owner)(Model_Entity_class& entity) = nullptr;
    // The entity's Damage (amount, point, attacker, weapon); null: the root body's hit points
    // are lowered by the amount.
    void (*damage)(Model_Entity_class& entity, int32_t amount, const Vector3D& point,
                   Model_Entity_class* attacker, Model_Entity_class* weapon) = nullptr;
    // The largest damage a hit of the weapon may carry, negative for an entity that is no
    // weapon; null or negative: a hit is bounded by the hit points of the part it names.
    int32_t (*weapon_damage)(Model_Entity_class& weapon) = nullptr;
    // The item at an index of the inventory on the holder's first part, or null (any index
    // outside the inventory).
    Model_Entity_class* (*inventory_item)(Model_Entity_class& holder, int32_t index) = nullptr;
    // The other way: the index of an item in the inventory on the holder's first part, -1 when
    // it is not there (the weapon's index that a hit carries).
    int32_t (*inventory_index_of)(const Model_Entity_class& holder,
                                  const Model_Entity_class& item) = nullptr;
    // Inventory changes on the first part of the holder; each false when it cannot be done.
    bool (*inventory_add)(Model_Entity_class& holder, Model_Entity_class& item) = nullptr;
    bool (*inventory_remove)(Model_Entity_class& holder, Model_Entity_class& item) = nullptr;
    bool (*inventory_move)(Model_Entity_class& from, Model_Entity_class& to,
                           Model_Entity_class& item) = nullptr;
    // The inventory on the first part announces its items (after the holder's creation).
    void (*announce_inventory)(Model_Entity_class& holder) = nullptr;
};
Entity_Replication_Services& Replication_Services();

// A replicated entity of a kernel id, or null (no object, not an entity).
Model_Entity_class* Replication_Entity(uint32_t id);

// The flags with which a received location id is turned into its space (urgent, stamped as
// used, loaded when it is not).
constexpr uint32_t REPLICATION_LOCATION_FLAGS = STORAGE_URGENT | STORAGE_STAMP_USED | STORAGE_LOAD;
// Puts an entity where a received message says: position, orientation from the Euler angles,
// and its place in the spatial database with its model's radius, in `space` (null: the space
// it is in, following portals); marks it moved.
void Replication_Place(Model_Entity_class& entity, const Vector3D& position, const Vector3D& angles,
                       Space_class* space);

// Whether the indices of a parsed global hit record (message 71) name what exists here: a
// target id of 0 (a world hit, no polygon) or of an entity with a model; then a part index of
// 65535 (none) or of a part of the target; a polygon of -1 (none) or one of that part's
// polygons (counted from the part's first polygon). The world surface index is checked by the
// surface lookup in its location.
bool Replication_Hit_Record_Valid(const Replication_Message& hit);

// Fills the transport's hooks (Network_Game_Hooks) and the model entity's own player id with
// the model entity's replication: owner, attached, creation, hand-over and remote creation.
void Install_Entity_Replication();
