// Saved-game entity records: the common header every entity writes, the save ids by which
// records refer to each other, and the reading and writing of a saved game's entity list.
//
// Entity list (little-endian; strings as i32 length and the bytes; a Vector3D as three f32; a
// Matrix3D as nine f32 row by row):
//   u32          count of top-level records
//   count x      entity record
// Entity record = header, then the entity's own state (SaveGameEntity of its class, each
// class after its base's).
// Header:
//   u32          signature ENTITY_RECORD_SIGNATURE (read back and not checked)
//   u32          class mask (the entity's type bits)
//   u32          item type (of a physical entity; 0 otherwise)
//   string       model file name
//   string       entity name
//   u32          location id of the space that holds the entity
//   Vector3D     world position
//   Matrix3D     orientation
//   u32          skin index (0xFFFFFFFF: chosen by weight)
//   u8           1 when the kernel object is asleep
// Model entity state:
//   u32          save id (the entity's kernel id when it was saved)
//   Vector3D     world position
//   Matrix3D     orientation
//   u32          location id
//   f32          price
//   3 x u8       static light (red, green, blue)
//   3 x u8       tint (red, green, blue)
//   u32          spatial flags
//   u16          kernel flags (EXEC_GAME_LOADED cleared)
//   u32          entity flags
//   u32          model flags
//   u8           1 when the entity is the entity of its placement (Placed_Entity_Map), else 0
//   u32          its placement key (only with 1)
//   u32          1 when a referrers list exists, else 0
//   u32          referrer count (only when present)
//   count x u32  referrer save ids (0: none)
//   ...          the model's state (CModel::SaveState)
//   ...          the actions' state (CActions::SaveState), only when the model has actions
//   u8           1 when the entity hangs on a parent, else 0
//   u32          parent save id (only with a parent)
//   u16          link index (only with a parent)
//   u32          part count (the model's node count)
//   per part     u8 1 when the part carries an inventory, else 0; when 1: u32 n, then n entity
//                records of the inventory's items
//   u8           end mark ENTITY_RECORD_END_MARK
// A save id (WriteSaveId) is a u32, the referenced entity's kernel id, 0 for none.
//
// Reading is strict: a record cut short, an end mark that is not there, a byte that must be 0
// or 1 and is neither, a count larger than the bytes left, a model file name that would leave
// the data folder, records nested deeper than ENTITY_RECORD_MAX_DEPTH, or a class the factory
// cannot make (the record's own state has no length and cannot be skipped) fails the whole
// load with an Engine_Error that names the record; the entities that load made are deleted.
//
// Save ids are resolved after every record of a load was read, through a map from save id to
// the entity that was saved under it; a save id that names no loaded entity resolves to null.
//
// Main thread only; one load at a time.
#pragma once

#include "core/math3d.h"
#include "core/string_class.h"

#include <cstdint>
#include <functional>
#include <vector>

class Base_server;
class FileClass;
class Model_Entity_class;

constexpr uint32_t ENTITY_RECORD_SIGNATURE = 0x85476435u;
constexpr uint8_t ENTITY_RECORD_END_MARK = 0x95;
// Records inside records (items in the inventories of parts, and their items): the top-level
// record is depth 1.
constexpr int ENTITY_RECORD_MAX_DEPTH = 4;
// Kernel flags a loaded entity is made with: EXEC_NO_NAME_HASH (it joins the name lookup after
// the load, Register_Loaded_Entities), with EXEC_SLEEPING when it was saved asleep.
constexpr uint16_t ENTITY_LOAD_KERNEL_FLAGS = 0x10;

// The header of an entity's record as the entity fills it (GetSaveHeader).
struct Entity_Save_Header {
    // Not written. save: whether the record is written (0: the entity is left out of the
    // saved game); save_copy: whether loading a saved game replaces the entity (0: it stays).
    // Both 1 unless the entity is flagged ENTITY_NOT_SAVED; a class may leave its entities out
    // and still have a load replace them (save 0, save_copy 1).
    uint8_t save = 1;
    uint8_t save_copy = 1;
    uint32_t signature = ENTITY_RECORD_SIGNATURE;
    uint32_t class_mask = 0;
    uint32_t item_type = 0;
    String_class model_file;
    String_class name;
    uint32_t location = 0;
    Vector3D position;
    Matrix3D orientation = Matrix3D::Identity();
    uint32_t skin = 0xFFFFFFFFu;
    uint8_t asleep = 0;
};

// Writes the entity's header and then its state. Throws an Engine_Error when a write fails.
void SaveEntityHeader(FileClass& file, Model_Entity_class& entity);

// Reads one record (header and state) and makes its entity, which is returned. Throws an
// Engine_Error on a damaged record (the entities made for it are deleted first). Outside a
// load (Load_Entities) the save ids it read are resolved before it returns.
Model_Entity_class* LoadEntity(FileClass& file);

// A save id: the entity's kernel id, 0 for none; a reference to an entity is logged
// "SaveId: %u - %s (%s).\n" (id, entity name, model file), an empty one is not.
void WriteSaveId(FileClass& file, const Model_Entity_class* entity);
// Reads a save id; when it is not 0, `fill` is called with the entity saved under it (null
// when none) once the load's save ids are resolved. Throws on a short read.
void ReadSaveId(FileClass& file, std::function<void(Model_Entity_class*)> fill);
// The two halves of these for a class that keeps a save id inside a state of its own: the id
// WriteSaveId writes (and logs) for an entity, and what ReadSaveId does with an id it read.
uint32_t Save_Id_Of(const Model_Entity_class* entity);
void Resolve_Save_Id(uint32_t id, std::function<void(Model_Entity_class*)> fill);

// The entities that a saved game stores of a kernel: every entity of the execute list and then
// of the sleeping list whose save byte is 1 and that no inventory carries.
std::vector<Model_Entity_class*> Entities_To_Save(const Base_server& kernel);
// Writes the count and the record of every entity that Entities_To_Save lists.
void Save_Entities(FileClass& file, const Base_server& kernel);
// Reads the count and the records, resolves the save ids and re-attaches the children
// (OnGameLoaded on every object of the current kernel). Returns the top-level entities in the
// order read. Throws on damage, after deleting every entity it made.
std::vector<Model_Entity_class*> Load_Entities(FileClass& file);
// The entities that the last Load_Entities made from placements take their placement keys in
// Placed_Entity_Map, and those saved in the kernel's name lookup join it (the saved game calls
// it once they have replaced the running entities, so that a load that fails leaves the running
// entities' keys and names alone).
void Register_Loaded_Entities();

// Reads the end mark of a class's state: throws when the byte is not `mark`; `what` names the
// record in the text ("entity 'crate'").
void Read_End_Mark(FileClass& file, uint8_t mark, const char* what);
// Whether a file name from a saved game or a peer stays inside the data folder: no host
// absolute path, no drive letter, no "." or ".." part, no control bytes.
bool Is_Data_Name(const String_class& name);

// How saved games reach the inventories of parts. The inventory installs both; while it is
// absent, the saved-game code keeps a plain list on each part that a record filled, so that
// what the record held is written again by the next save.
struct Entity_Inventory_Hooks {
    // The items of a part's inventory (CModelNode::inventory), in order.
    void (*items)(void* inventory, std::vector<Model_Entity_class*>& out) = nullptr;
    // Adds the item quietly to the inventory of the holder's part (made when the part has
    // none); false when it cannot be placed.
    bool (*add_quietly)(Model_Entity_class& holder, uint16_t part,
                        Model_Entity_class& item) = nullptr;
};
Entity_Inventory_Hooks& Entity_Inventory_Services();
// Through the hooks, or the saved-game code's own list while they are absent (the item is
// then flagged stored and its inventory is that list).
bool Add_To_Part_Inventory(Model_Entity_class& holder, uint16_t part, Model_Entity_class& item);
std::vector<Model_Entity_class*> Part_Inventory_Items(const Model_Entity_class& holder,
                                                      uint16_t part);
