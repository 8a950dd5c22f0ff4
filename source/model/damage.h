// Damage to model parts and cutting parts off a model.
//
// Everything that hurts a model-driven entity ends in Model_ApplyDamage: it scales the damage
// for cars, replicates the hit in a network game, gives the entity's own damage operation the
// first word, takes the damage off the hit part's hull, heats the part, makes it scream, throws
// its items about, knocks off a part hanging below a joint and, when the part breaks or the hit
// is heavy, cuts off or blows up parts. Model_RemoveNode drops a part and leaves what hung on it
// free in place; Model_DetachPart cuts a part and everything under it off into a new model and
// a new physical entity, closing the holes of the cut with cap parts when the setting
// "CloseHoles" is on (Model_BuildCaps, from the cut outline through ContourBuilder).
//
// The model code does not know the entities. It reaches the entity that shows a model through
// Model_Part_Owner, which the entity subsystem implements, and the services above it (sound,
// effects, sellers table, the entity that a cut-off piece becomes) through Model_Damage_Hooks;
// a null hook means the service does not exist.
//
// Kernel messages (network games only, code MESSAGE_TO_OTHERS or MESSAGE_TO_MASTER, sender
// and target the entity's id):
//   44 "bsfbd"    part cut off: 44, the cut node's element name, force, no-caps flag, new id
//   69 "bddddvdd" a hit, to the player holding the master copy: 69, part index, attacker id,
//                 part damage, entity damage, hit point, weapon id, weapon inventory index
//   70 "bddddvdd" the same hit, from the master copy to every other player (byte 70 first)
//   77 "bw"       part removed: 77, node index
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <string>
#include <vector>

class CModel;
class CModelNode;
class CBodyDesc;
class CGeomObject;
class ContourBuilder;

// Message codes of the typed messages above.
constexpr uint32_t MESSAGE_TO_OTHERS = 0xE0000002u; // to every other player
constexpr uint32_t MESSAGE_TO_MASTER = 0xF0000002u; // to the player holding the master copy
constexpr uint8_t MESSAGE_PART_CUT = 44;
constexpr uint8_t MESSAGE_HIT_TO_MASTER = 69;
constexpr uint8_t MESSAGE_HIT_FROM_MASTER = 70;
constexpr uint8_t MESSAGE_PART_REMOVED = 77;

// Class bits of entities (the copy of their kernel type bits).
constexpr uint16_t OWNER_CLASS_MODEL = 0x2;
constexpr uint16_t OWNER_CLASS_DYNAMIC = 0x4;
constexpr uint16_t OWNER_CLASS_HUMAN = 0x8;
constexpr uint16_t OWNER_CLASS_NPC = 0x10;
constexpr uint16_t OWNER_CLASS_CAR = 0x40;
constexpr uint16_t OWNER_CLASS_PLAYER = 0x800;

// Entity flags word.
constexpr uint32_t OWNER_FLAG_MASTER = 0x80; // this machine holds the master copy
constexpr uint32_t OWNER_FLAG_TINTED = 0x800;
constexpr uint32_t OWNER_FLAG_REPLICATED = 0x4000;
constexpr uint32_t OWNER_FLAG_HIDE_1000 = 0x200000; // hides nodes with element flag 0x1000
// Second flags word.
constexpr uint32_t OWNER_FLAG2_HEATED = 0x40;

// Hull flags used here.
constexpr uint32_t HULL_EXPLODES = 0x8;
constexpr uint32_t HULL_COMES_OFF = 0x10;
constexpr uint32_t HULL_BLOWS_UP = 0x20;
constexpr uint32_t HULL_SCREAMS = 0x20000;
constexpr uint32_t HULL_SCREAM_LEFT = 0x40000;
constexpr uint32_t HULL_VITAL = 0x20000000;

// Node flag words used here.
constexpr uint32_t NODE_IN_PIECE = 0x4000;
// Element flags.
constexpr uint32_t ELEMENT_FLAG_JOINT = 0x200;

// The entity that shows a model, as damage and cutting see it (implemented by the entity
// subsystem). Pointers to other owners are valid for the duration of the call only.
class Model_Part_Owner {
  public:
    virtual ~Model_Part_Owner() = default;

    virtual uint32_t Owner_Id() const = 0;
    virtual const char* Owner_Name() const = 0;
    virtual uint16_t Class_Bits() const = 0;
    virtual uint32_t Owner_Flags() const = 0;
    virtual void Set_Owner_Flags(uint32_t flags) = 0;
    virtual uint32_t Owner_Flags2() const { return 0; }
    virtual void Set_Owner_Flags2(uint32_t flags) {}
    // The model the entity shows (may be null).
    virtual CModel* Owner_Model() const = 0;
    // world = rotation x local + position.
    virtual Matrix3D Rotation() const { return Matrix3D::Identity(); }
    virtual Vector3D Position() const { return {0, 0, 0}; }
    // The entity's space in the spatial database (opaque here), or null.
    virtual void* Space() const { return nullptr; }

    // The entity's own damage operation; it sets *handled (when given) to 0 first.
    virtual void Damage(int32_t amount, const Vector3D* hit_point, Model_Part_Owner* attacker,
                        Model_Part_Owner* weapon, uint8_t* handled, bool quiet, uint32_t hook) = 0;
    // Deferred deletion of the entity (Delete_Execute).
    virtual void Delete_Owner() = 0;
    virtual void Wake() {}

    // Cars: the driver, or null.
    virtual Model_Part_Owner* Driver() const { return nullptr; }
    // The entity to whose part this one is attached, or null.
    virtual Model_Part_Owner* Attached_To() const { return nullptr; }
    // Simulated entities: the recorded originator (null: none).
    virtual Model_Part_Owner* Originator() const { return nullptr; }
    virtual Vector3D Velocity() const { return {0, 0, 0}; }
    virtual void Add_Velocity(const Vector3D& v) {}
    virtual void Set_Angular_Velocity(const Vector3D& w) {}
    virtual uint8_t Physics_Level() const { return 3; }
    // Clears and sets bits of the physics state word.
    virtual void Clear_Physics_Flags(uint32_t mask) {}
    virtual void Add_Heated_Part(uint16_t part) {}
    virtual void Set_Linked_Entity(Model_Part_Owner* other, float a, float b) {}
    // The inventory index of an item in the inventory of this entity's root part, or -1.
    virtual int Inventory_Index_Of(const Model_Part_Owner* item) const { return -1; }
    // Takes the first item out of a part's inventory (CInventory::DeleteAt) and makes it a
    // real entity; null when the inventory is empty.
    virtual Model_Part_Owner* Take_First_Item(uint16_t part) { return nullptr; }

    // Cutting: what a new piece takes from its owner.
    virtual uint32_t Owning_Player() const { return 0; }
    virtual uint32_t Color() const { return 0; }
    virtual void Set_Owning_Player(uint32_t player) {}
    virtual void Set_Color(uint32_t color) {}
    virtual void Set_Id(uint32_t id) {}
    // Joins the kernel's disappear list (weight > 0; a distance limit below 0: none).
    virtual void Add_To_Disappear_List(float weight, float distance_limit) {}
    // The entity's model changed its radius: update the spatial database (Set_Position).
    virtual void Update_Radius() {}
    // Entities hung on link nodes of this entity's model.
    virtual void Detach_Entity_From_Link(uint16_t link, Model_Part_Owner* new_holder) {}
};

// The services damage and cutting call above the model code.
struct Model_Damage_Hooks {
    // Forces the network game's behaviour without the setting Multiplayer (tests).
    bool network_game = false;
    // The player's entity (null: none).
    Model_Part_Owner* player = nullptr;
    // The sellers table finds a seller type that is a prefix of the name.
    bool (*seller_prefix_of)(const char* name) = nullptr;
    // Whether a kernel object of that name exists (null: the current kernel is asked).
    bool (*object_exists)(const char* name) = nullptr;
    // A voice of a sound (flags, 0, 100.0), placed at a world position with a velocity in a
    // space; returns the voice handle for the part (null: none made).
    void* (*create_voice)(uint32_t sound, uint32_t flags, const Vector3D& position,
                          const Vector3D& velocity, void* space) = nullptr;
    void (*stop_voice)(void* voice) = nullptr;
    // One splitting triangle of a blown-up part (triangle index of level 0 of its element).
    void (*splitting_triangle)(void* space, CModel& model, uint16_t part, int triangle,
                               Model_Part_Owner* victim, const Vector3D& world, float a, float b,
                               float c, float d, const Vector3D& g) = nullptr;
    void (*explosion)(const Vector3D& position, float strength, Model_Part_Owner* originator,
                      Model_Part_Owner* victim, void* space) = nullptr;
    // The physical entity a cut-off piece becomes (Dynamic_Entity_class with name, space,
    // model, position, orientation); it takes ownership of the model. Null: no entity made.
    Model_Part_Owner* (*create_piece)(const char* name, void* space, CModel* model,
                                      const Vector3D& position, const Matrix3D& rotation) = nullptr;
    // The render device's current frame stamp.
    float (*frame_stamp)() = nullptr;
    // Bind the inventory of a part to the model it moved to (CInventory (node, model)).
    void (*rebind_inventory)(void* inventory, uint16_t node, CModel* model) = nullptr;
    // Drop the run-time light object of a dynamic light node that goes with a piece.
    void (*drop_light_object)(CModel& model, uint16_t node) = nullptr;
    // Bind the fire of a part to a new entity and model (null: parts have no fires).
    void (*rebind_fire)(void* fire, Model_Part_Owner* entity, uint16_t node,
                        CModel* model) = nullptr;
};
Model_Damage_Hooks& Damage_Hooks();
// Whether hits and cuts are replicated: the setting Multiplayer, or the hooks' network_game.
bool Damage_Network_Game();

// The hull values the damage code reads (kept in one place, damage.cpp): the factor on the
// entity damage of a hit on the part, the divisor of the heat a hit gives (1 when the stored
// value is not above 0) and the strength of the part's explosion.
float Hull_Entity_Damage_Factor(const CBodyDesc& hull);
float Hull_Heat_Divisor(const CBodyDesc& hull);
float Hull_Explosion_Strength(const CBodyDesc& hull);

// ---- Damage -------------------------------------------------------------------------------

// A hit on part `node` of a model shown by `victim` (see damage.cpp for the steps). handled
// (optional) tells the caller that the entity's damage operation took the hit. from_network:
// the hit came as message 69 or 70 and is applied here.
void Model_ApplyDamage(CModel& model, uint16_t node, int32_t part_damage, int32_t entity_damage,
                       const Vector3D* hit_point, Model_Part_Owner* victim,
                       Model_Part_Owner* attacker, Model_Part_Owner* weapon, uint8_t* handled,
                       bool quiet, uint32_t hook, const Vector3D* direction, bool skip_hook,
                       bool from_network);

// The destruction effects of a part: splitting triangles of its drawn level-0 triangles and,
// for a hull with flag 0x8, an explosion (for a car's "fuel_tank" scaled by the fuel left,
// which is emptied).
void Node_Explode(CModel& model, uint16_t node, Model_Part_Owner* victim, const Vector3D& world,
                  float a, float b, float c, float d, const Vector3D& g);

// Blows the part up at its place and removes it; deletes the entity when no part is left.
void Node_Destroy(CModel& model, uint16_t node, Model_Part_Owner* victim);

// ---- Cutting parts off (cut_parts.cpp) -------------------------------------------------------

// Drops a compound, dynamic light or link node (true); any other kind: false, nothing changed.
bool Model_RemoveNode(CModel& model, uint16_t node, Model_Part_Owner* owner);

// Cuts the node and everything under it off into a new entity (returned), or null when the cut
// is refused or only a light was removed. entity_id: the new entity's id given by message 44,
// else 0. push: optional impulse.
Model_Part_Owner* Model_DetachPart(CModel& model, uint16_t node, Model_Part_Owner* owner,
                                   float force, bool no_caps, uint32_t entity_id,
                                   const Vector3D* push);

// Builds the caps of a cut (nodes of the piece marked NODE_IN_PIECE): new nodes appended to the
// model, their indices returned (MODEL_NO_NODE when no cap was made on that side).
void Model_BuildCaps(CModel& model, uint16_t cut_node, uint16_t& parent_cap, uint16_t& piece_cap);

// The mesh of a cap from the contour builder's tables (16-bit form): n points, the builder's
// vertices and triangles (texture word set to `texture`, face normals computed), everything in
// detail level 0, vertices renumbered so that point i's first vertex is vertex i. The n origin
// entries {tag, index, index} of the points (the node and point a cut point came from, 0xFFFF
// for a new point) follow the points as the element's extra point entries; Cap_Point_Origin
// reads them back.
void Build_Cap_Mesh(CGeomObject& element, const ContourBuilder& contour, uint16_t texture,
                    CModel* model, uint16_t node);
bool Cap_Point_Origin(const CGeomObject& element, int point, uint16_t& node, uint16_t& index);

// The name of a piece cut off: the element name with its first letter upper-cased, " of ", the
// owner's name, then nothing or " (#1)", " (#2)" ... the first that no kernel object bears
// (exists: null asks the current kernel).
std::string Piece_Name(const char* element_name, const char* owner_name,
                       bool (*exists)(const char* name));
