// Placed entities: the live entities made from the placement records of the world file (a
// cell's placements in the world root space, a location geometry's in each logic location that
// uses it). Create_Placed_Entity turns one record into an entity, or into nothing, by the
// record's class, the model's time of day and the network role; Placed_Entity_Map remembers
// what each placement made so that a placement never makes two entities.
//
// The entity classes live in the entity subsystems. They reach this layer through one table of
// factories indexed by placement class (Placed_Entity_Factories), which those subsystems fill:
// an empty slot makes nothing. The physics fills class 1 (Install_Physical_Placements). A factory
// makes the entity of its class in the request's space, with its model file, name, position and
// orientation, and does the steps of its own class (physics flags, dropping to the floor, the
// clip's ammunition). The steps that every placed entity shares are done here, through the small
// interface Placed_Entity that a made entity offers:
//   - spatial flag SENT_OWNED_BY_SPACES (the entity goes with the last space holding it),
//   - its placement key stored in the entity,
//   - for classes 3 to 7 and 9 a placement at its position with the model's radius,
//   - entity flag PLACED_ENTITY_REPLICATED (it exists on every machine of a network game),
//   - its entry in Placed_Entity_Map.
// The entity's destructor calls Forget_Placed_Entity with its key.
//
// Presence by time of day (the model's flag word): PLACEMENT_MODEL_DAY_ONLY absent at night,
// PLACEMENT_MODEL_NIGHT_ONLY absent by day, both: a draw r of the 15-bit generator with
// r / 32767 < 0.5 means absent, drawn anew at every evaluation.
//
// Network games: class 8 placements are respawn points; when the setting Multiplayer is on and
// the point lies in a multiplayer district (Placement_District_Test) it joins
// Placement_Respawn_Points, on the host and on a client alike. A client (Host off) makes no
// entity at all: the host's arrive by replication.
//
// Decisions kept here:
// - a placement whose key already has an entity gives that entity before the presence rule
//   is applied (no draw is made): asking twice gives the same entity even for a model of
//   both day/night bits; deleting an entity of the wrong time of day is the re-evaluation's;
// - the model of a record is the model library's prototype of its model-list file name; a
//   record whose model cannot be had (no library, or the library throws) makes nothing, as a
//   record without a model does;
// - the model file "dv_stul-b.tkm" is never placed, compared by its file-name part in any
//   letter case (CModelLibrary::Key_Of);
// - a respawn point equal to one already listed (same position and orientation) is not listed
//   again, so that cells placed again and day/night re-evaluations do not weight a point twice;
// - Forget_Placed_Entity removes an entry only while it holds that entity: an entity deleted
//   by the day/night re-evaluation, whose key was already made free and perhaps taken by a new
//   entity, does not remove the new one; key 0 (placement id 0 outdoors) works like any key;
// - without a multiplayer district test (Placement_District_Test null, as long as no AI world
//   knows the districts) no point lies in a district;
// - a made entity whose model has a "traffic_light" element is handed to
//   Placed_Traffic_Light_Made, which the AI world fills (its lamps show their codes on it).
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <map>
#include <vector>

class CModel;
class CElevator;
class DDoorObject;
class Space_class;
class Space_Entity_class;
struct WorldFeature;

// Placement classes (the record's class field).
constexpr int PLACEMENT_PHYSICAL = 1;      // a physically simulated object
constexpr int PLACEMENT_ITEM = 2;          // an item by model name
constexpr int PLACEMENT_PEDESTRIAN = 3;    // a pedestrian
constexpr int PLACEMENT_CAR = 4;           // a car
constexpr int PLACEMENT_PISTOL_CLIP = 5;   // a "Pistol clip"
constexpr int PLACEMENT_SHOTGUN_CLIP = 6;  // a "Shotgun clip"
constexpr int PLACEMENT_SNIPER_CLIP = 7;   // a "Sniper Rifle Clip"
constexpr int PLACEMENT_RESPAWN_POINT = 8; // a network respawn point, no entity
constexpr int PLACEMENT_MARKED_ITEM = 9;   // an item by model name with physics flag 0x8000
constexpr int PLACEMENT_CLASS_COUNT = 10;  // slots of Placed_Entity_Factories (0 unused)

// Bits of the placed model's flag word (CModel::flags).
constexpr uint32_t PLACEMENT_MODEL_DAY_ONLY = 0x80000;
constexpr uint32_t PLACEMENT_MODEL_NIGHT_ONLY = 0x100000;
constexpr uint32_t PLACEMENT_MODEL_DAY_NIGHT =
    PLACEMENT_MODEL_DAY_ONLY | PLACEMENT_MODEL_NIGHT_ONLY;

// A placement in a location has the key id + location id x PLACEMENT_LOCATION_KEY_STEP.
constexpr uint32_t PLACEMENT_LOCATION_KEY_STEP = 0x40000;
// The entity flag every placed entity gets: it exists on every machine.
constexpr uint32_t PLACED_ENTITY_REPLICATED = 0x4000;
// The model file that is never placed.
inline constexpr const char* PLACEMENT_NEVER_PLACED_MODEL = "dv_stul-b.tkm";

// What an entity made from a placement offers this layer. The entity classes implement it;
// the object stays owned by its class (the kernel, its spaces).
class Placed_Entity {
  public:
    // The entity in the spatial database (never null while it lives).
    virtual Space_Entity_class* Placed_Space_Entity() = 0;
    // Stores the placement key in the entity's key field.
    virtual void Set_Placement_Key(uint32_t key) = 0;
    // Deletes the entity the way its class is deleted (the kernel's deferred deletion for a
    // kernel object). Its destructor then calls Forget_Placed_Entity.
    virtual void Delete_Placed_Entity() = 0;

  protected:
    ~Placed_Entity() = default;
};

// What a factory is given. Pointers stay valid for the call only.
struct Placement_Request {
    const WorldFeature* record = nullptr;
    Space_class* space = nullptr; // where the entity is made
    CModel* model = nullptr;      // the model library's prototype of the record's model
    const char* model_file = "";  // the record's model-list file name
    const char* name = "";        // the entity name (the record's; "feature" in cells)
    Vector3D position;
    Matrix3D orientation = Matrix3D::Identity(); // From_Euler of the record's three angles
    uint32_t key = 0;
};

// A factory of one placement class: the new entity, or null for none.
using Placed_Entity_Factory = Placed_Entity* (*)(const Placement_Request& request);
// One slot per placement class; the entity subsystems fill theirs. Slots 0 and 8 stay empty.
extern Placed_Entity_Factory Placed_Entity_Factories[PLACEMENT_CLASS_COUNT];

// An entry of Placed_Entity_Map: the entity of a placement key, and the elevator or the door
// object that the AI world registers under the same key (any may be null). An entry holding
// none of them is removed.
struct Placed_Entity_Entry {
    Placed_Entity* entity = nullptr;
    CElevator* elevator = nullptr;
    DDoorObject* door = nullptr;
};
std::map<uint32_t, Placed_Entity_Entry>& Placed_Entity_Map();

// A respawn point of a network game, as the multiplayer world hands it to a joining player.
struct Respawn_Point {
    Vector3D position;
    Matrix3D orientation = Matrix3D::Identity();
};
// The respawn points the class 8 placements gave, in the order they were placed.
std::vector<Respawn_Point>& Placement_Respawn_Points();
// Whether a point lies in a multiplayer district of the current AI world; set by the work that
// knows the districts. Null: no point does.
extern bool (*Placement_District_Test)(const Vector3D& position);

// The key of a placement id in a space: the bare id in the world root space (or any space that
// is not a location), id + location id x PLACEMENT_LOCATION_KEY_STEP in a location.
uint32_t Placement_Key(uint32_t placement_id, const Space_class* space);

// Whether a model with this flag word may exist now (the setting IsDay; draws once from the
// process-wide generator when both day/night bits are set).
bool Placement_Present_Now(uint32_t model_flags);

// The placed model of a record (see the decisions above), or null.
CModel* Placement_Model(const WorldFeature& record);

// Makes the entity of a placement record in a space, or returns the one its key already has.
// Null when the record makes nothing (no model, absent at this time of day, a respawn point, a
// network client, the never-placed model, a class outside the table or an empty slot).
Placed_Entity* Create_Placed_Entity(const WorldFeature& record, Space_class* space);

// The entry of the key forgets this entity when it holds it (the entity's destructor calls it);
// the entry goes when the AI world registered nothing under the key. Nothing otherwise.
void Forget_Placed_Entity(uint32_t key, const Placed_Entity* entity);

// The day/night re-evaluation of placements made in a space: for each record whose model has
// day/night bits, a missing entity is made (Create_Placed_Entity applies the presence rule),
// and an existing one that may not exist now leaves the map and is deleted.
void Reevaluate_Placements(const WorldFeature* records, int count, Space_class* space);

// Called, when set, for each placed entity made whose model has a "traffic_light" element
// (MODEL_TRAFFIC_LIGHT), with the space it was made in and its position.
extern void (*Placed_Traffic_Light_Made)(Placed_Entity* entity, Space_class* space,
                                         const Vector3D& position);

// Called for each entity a cell's placement makes, when set: the dynamic light manager
// registers the lights of the entity's model (and computes its static lighting).
extern void (*Register_Placed_Entity_Lights)(Placed_Entity* entity);

// Installs Create_Placed_Entity as the spaces' placement factory (CreatePlacedEntity), which
// logic locations call for their geometry's placements when they load.
void Install_Placed_Entities();
