// Placed entities: everything that lives in a space (model entities, lights, shadow
// projectors, sound voices, portal entities, ...). An entity carries a sphere, a type byte,
// flags and an owner space, and keeps itself registered in the spatial database as it moves,
// goes inactive, or is parked while its location is not loaded.
//
// The owner is a space, or, for a parked entity (SENT_PARKED), its Parked_Entity_Record; the
// two are kept in separate fields. Get_Space answers a parked entity with the one shared stub
// space: see there.
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "core/memory.h"
#include "kernel/execute_object.h"

#include <cstdint>

class Space_class;
class CModel;
class Light_class;
class Space_Entity_class;
struct View_Transform;
struct Space_Link;
struct Leaf_Link;
struct Leaf_List;
struct Parked_Entity_Record;

// Entity flags of the database (other bits belong to derived classes).
constexpr uint32_t SENT_OWNED_BY_SPACES = 0x1; // destroyed with the last space that holds it
constexpr uint32_t SENT_IN_LEAVES = 0x2;       // registered in leaves of plane trees
constexpr uint32_t SENT_COLLECTED = 0x4;       // collected by the running world query
constexpr uint32_t SENT_FIRST_PLACEMENT = 0x8; // next Move_To places without portals
constexpr uint32_t SENT_SPACE_CHANGED = 0x10;  // the last Move_To changed the owner space
constexpr uint32_t SENT_NO_PROPAGATE = 0x40;   // not propagated; skipped by QUERY 0x8
constexpr uint32_t SENT_MOVED = 0x100;         // a Move_To changed the sphere or the space
constexpr uint32_t SENT_HIDDEN = 0x200;        // hidden from queries
constexpr uint32_t SENT_IN_OUTSIDE = 0x400;    // registered in the world's outside space
constexpr uint32_t SENT_INACTIVE = 0x800;      // only in the owner's plain list
constexpr uint32_t SENT_NO_POSITION = 0x1000;  // has no position yet
constexpr uint32_t SENT_REPORTED = 0x2000;     // reported by the running query
constexpr uint32_t SENT_PARKED = 0x4000;       // its location is not loaded
constexpr uint32_t SENT_HEIGHT_SEEN = 0x8000;  // the last move crossed a secondary polygon
constexpr uint32_t SENT_DISMISS = 0x10000;     // spaces call Remove_From_Space, not delete

// Events of On_Space_Event.
enum Space_Event : int {
    SPACE_EVENT_PARKED = 0,
    SPACE_EVENT_UNPARKED = 1,
    SPACE_EVENT_LEFT_TO_OUTSIDE = 2, // the last loaded cell holding it was unloaded
    SPACE_EVENT_TAKEN_BY_CELL = 3,   // a newly loaded cell took it over from the outside space
};

// Class bits (copies of the kernel type bits that entity constructors store).
constexpr uint16_t CLASS_MODEL_ENTITY = 0x2;
constexpr uint16_t CLASS_DYNAMIC_ENTITY = 0x4;
constexpr uint16_t CLASS_HUMAN = 0x8;
constexpr uint16_t CLASS_NPC_HUMAN = 0x10;
constexpr uint16_t CLASS_CAR = 0x40;
constexpr uint16_t CLASS_ROBOT = 0x200;
constexpr uint16_t CLASS_PLAYER = 0x800;

// What the collision code reads and writes of a model entity and a dynamic entity. The
// entities subsystem keeps one in each of its entities and answers it from Model_Fields().
struct Model_Entity_Fields {
    CModel* model = nullptr; // an entity without a model is skipped by the volume queries
    Matrix3D orientation = Matrix3D::Identity(); // world = orientation x local + position
    Vector3D position;
    uint32_t flags = 0;                   // model-entity flag bits (0x400000 climbable, ...)
    uint32_t state = 0;                   // state word
    uint32_t second_state = 0;            // second state word
    uint8_t collision_off = 0;            // 0x2 seated in a car, 0x4 destroyed: casts pass through
    Space_Entity_class* parent = nullptr; // attached to a part of this entity, or null
    // Dynamic entities (class bit 0x4):
    Vector3D velocity; // world units per second
    Vector3D angular_velocity;
    uint8_t physics_level = 0; // 1 to 3; below 3 a moving platform
    uint32_t physics_state = 0;
    // How the world pass sees the entity (MODEL_VIEW_* bits) and a light entity's own light
    // (not owned).
    uint8_t view_flags = 0;
    Light_class* own_light = nullptr;
};

// Model_Entity_Fields::view_flags: visible with a model (its model's node lights have halos);
// a light entity (its own light has a halo).
constexpr uint8_t MODEL_VIEW_WITH_MODEL = 0x2;
constexpr uint8_t MODEL_VIEW_LIGHT_ENTITY = 0x80;

class Space_Entity_class : public Engine_Allocated {
  public:
    // With a sphere: registered in `space` (the world when null) and propagated, parked when
    // the space is a stub, or kept in its plain list when flags has SENT_INACTIVE.
    Space_Entity_class(const Sphere3D& sphere, Space_class* space, uint32_t type, uint32_t flags);
    // Without a sphere: centre 0, radius 0; unless flags has SENT_INACTIVE it adds
    // SENT_INACTIVE | SENT_NO_POSITION. Joins the plain list (parked for a stub space).
    Space_Entity_class(Space_class* space, uint32_t type, uint32_t flags);
    // The database part: counters down, then unpark, leave the plain list or free all links.
    virtual ~Space_Entity_class();
    Space_Entity_class(const Space_Entity_class&) = delete;
    Space_Entity_class& operator=(const Space_Entity_class&) = delete;

    // Virtual operations, in slot order.
    // Runs the database part of the destructor on a live object; the entity is then in no
    // space and no list (used for entities with SENT_DISMISS).
    virtual void Remove_From_Space();
    // Moves to a sphere, in `space` or, when null, following portals from the current one.
    virtual void Move_To(const Sphere3D& sphere, Space_class* space);
    virtual void Draw();
    virtual void On_Space_Event(int code);
    // Called by queries with QUERY_ON_FOUND when the entity was reached through a portal: with
    // the link's view transform (its position and rotation as the holding space sees them), or
    // null inside a portal-following query, where Current_View_Transform() carries the
    // querying space into the space that holds the link.
    virtual void On_Found(const View_Transform* view);
    virtual bool Is_In_Range(float squared_distance);
    // The model-entity fields, or null for entities that are not model entities.
    virtual Model_Entity_Fields* Model_Fields();

    // ---- Asked by the segment casts of dynamic entities (the entities subsystem fills it) ----
    // Sets the physics level of a dynamic entity; 0 is the automatic choice (cars pick a level
    // by distance). Other entities do nothing.
    virtual void SetPhysicsLevel(int level) {}

    // Move_To with that sphere; when the move changed the space, the orientation of
    // Model_Fields() (when present) is rotated by the new view transform.
    void Set_Position(const Vector3D& position, float radius, Space_class* space);
    // By the view transform, when there is one.
    void Local_To_World(Vector3D& point) const;
    void Rotate_To_World(Vector3D& vector) const;
    void Transform_Matrix_To_World(Matrix3D& matrix) const;
    void Set_Active(bool active);
    void Park();
    void Unpark(Space_class* space);
    // Removes every registration (and, with SENT_IN_LEAVES, every leaf link).
    void Unlink_All();
    Leaf_Link* Create_Leaf_Link(Leaf_List* list);
    static void Free_Leaf_Link(Leaf_Link* link);
    // Frees the entity's leaf links whose list belongs to `owner` (null: all).
    void Free_Leaf_Links_Of(const Space_class* owner);

    // The owner space; for a parked entity the shared stub space with its id set to the parked
    // location id. The stub is rewritten by every call: use the result at once and never
    // store it (the database itself never keeps it: an entity created or moved into it is
    // parked under its id before the call returns).
    static Space_class* Get_Space(Space_Entity_class* entity);
    // The location id the entity belongs to (its parked location id when parked); safe to keep.
    uint32_t Location_Id() const;

    uint32_t Flags() const { return flags; }
    uint32_t Type() const { return type; }
    int Group() const { return int(type >> 4); }
    const Sphere3D& Sphere() const { return sphere; }
    Space_class* Owner() const { return owner; } // null while parked
    Parked_Entity_Record* Parked() const { return parked; }
    const View_Transform* View() const { return view; }
    Space_Link* Links() const { return links; }
    Leaf_Link* Leaf_Links() const { return leaf_links; }
    // The kernel object this entity also is (an Executable_Entity_class), or null: what the
    // casts read of an entity of a leaf (its flags) without a run-time type look-up.
    const ExecuteObject* Kernel_Object() const { return kernel_object; }

    uint32_t flags;
    uint8_t type;
    int8_t draw_byte = -128; // the drawing code's; the database only sets it
    uint16_t class_bits = 0;

  protected:
    const ExecuteObject* kernel_object = nullptr; // set by Executable_Entity_class

  private:
    friend class Space_class;
    void Construct(Space_class* space);
    void Join_Plain_List();
    void Leave_Plain_List();
    void Database_Part();

    View_Transform* view = nullptr;
    Space_class* owner = nullptr;
    Parked_Entity_Record* parked = nullptr;
    Sphere3D sphere;
    // Inactive: the owner's plain list. Active: leaf links and space links.
    Space_Entity_class* plain_prev = nullptr;
    Space_Entity_class* plain_next = nullptr;
    Leaf_Link* leaf_links = nullptr;
    Space_Link* links = nullptr;
    bool counted = false; // the database part has not run yet
};

// A placed entity that is also a kernel object: type 32, flags SENT_IN_LEAVES and
// SENT_FIRST_PLACEMENT, inactive without a position until its first Move_To.
class Executable_Entity_class : public Space_Entity_class, public ExecuteObject {
  public:
    Executable_Entity_class(const char* name, Space_class* space, int32_t priority,
                            uint16_t kernel_flags = 0);
    ~Executable_Entity_class() override;
    // Both bases' Draw: empty; drawable classes override it.
    void Draw() override {}
};

// The shared stub space (kind 0, SPACE_STUB) that Get_Space hands out for parked entities.
Space_class* Stub_Space();

// Debug counters: live entities and live entities per type group (16).
int Live_Entity_Count();
int Live_Entity_Count_Of_Group(int group);
// Logs one line "Now bounds type %d = %d" per group: the developer overlay's listing.
void Log_Entity_Counters();
