// Dynamic_Entity_class: the physically simulated world entity. A model entity with a velocity
// and an angular velocity, a physics level that chooses how much of the rigid-body step runs
// each frame, a sleep mechanism that takes resting bodies off the kernel's execute list, contact
// sounds chosen by material, the state message that replicates its motion, and its own part of
// a saved game. Items, weapons, humans, the player, the robot walker and cars derive from it.
//
// The velocity, angular velocity, physics level and physics flags are kept in the model
// entity's `fields` (Model_Entity_Fields), where the spatial database and the collision code
// read them; Velocity(), Angular_Velocity(), Physics_Level() and Physics_Flags() name them.
//
// The step itself (PhysicsStep, SimpleStep, MinimalStep, SetPhysicsLevel) lives in its own
// files; the step hooks declared here do nothing unless a subclass (a car) overrides them.
//
// Main thread only: the pool of physics state records, the frame's contact table and the
// step's process-wide values are unlocked.
#pragma once

#include "ai/ai_graph.h"
#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"
#include "entity/model_entity.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

class CMaterial;
struct HitList;
class Dynamic_Entity_class;

// Physics flags (Physics_Flags(), the spatial database's physics_state word).
constexpr uint32_t PHYSICS_NO_GRAVITY = 0x1;
constexpr uint32_t PHYSICS_RESTING = 0x4;
constexpr uint32_t PHYSICS_PINNED = 0x8;
constexpr uint32_t PHYSICS_HOLD = 0x10;
constexpr uint32_t PHYSICS_SUPPORTED = 0x20;
constexpr uint32_t PHYSICS_NO_ROTATION = 0x40;
constexpr uint32_t PHYSICS_SKIP_FORCES = 0x80;
constexpr uint32_t PHYSICS_TOUCHED = 0x100;
constexpr uint32_t PHYSICS_SIDE_CONTACT = 0x200;
constexpr uint32_t PHYSICS_FORWARD_KICK = 0x400;
constexpr uint32_t PHYSICS_UPWARD_KICK = 0x800;
constexpr uint32_t PHYSICS_WARM = 0x2000;
constexpr uint32_t PHYSICS_SERVICE_POINT = 0x8000;
constexpr uint32_t PHYSICS_ROAD_OBSTACLE = 0x10000;
constexpr uint32_t PHYSICS_SLEEP_COUNTDOWN = 0x20000;
// A new body: resting, pinned, skip forces once, warm.
constexpr uint32_t PHYSICS_CONSTRUCTION_FLAGS =
    PHYSICS_RESTING | PHYSICS_PINNED | PHYSICS_SKIP_FORCES | PHYSICS_WARM;
// What StopMotion keeps of the low bits (every bit from 0x1000 up is kept as well).
constexpr uint32_t PHYSICS_STOP_KEPT = 0x4B;

// The water level of a body out of reach of any water: the lowest float (UpdateImmersion
// tests for exactly this value).
constexpr float NO_WATER_LEVEL = -FLT_MAX;

// Physics levels.
constexpr uint8_t PHYSICS_LEVEL_FULL = 1;
constexpr uint8_t PHYSICS_LEVEL_SIMPLE = 2;
constexpr uint8_t PHYSICS_LEVEL_MINIMAL = 3;

// Model flag bit: the model has no gravity (read at construction).
constexpr uint32_t ENTITY_MODEL_NO_GRAVITY = 0x20;
// Model flags that keep a body awake.
constexpr uint32_t ENTITY_MODEL_KEEP_AWAKE = 0x2 | 0x40 | 0x80;

// Item types (GetItemType).
constexpr uint32_t ITEM_TYPE_PLAIN = 1;

// The byte that ends the physical entity's saved state.
constexpr uint8_t PHYSICS_SAVE_END = 150;
// Seconds before a resting body sleeps in a network session: owned here, owned elsewhere.
constexpr float PHYSICS_SLEEP_DELAY_OWNED = 10.0f;
constexpr float PHYSICS_SLEEP_DELAY_REMOTE = 1.0f;
// The state message's number.
constexpr uint8_t MESSAGE_PHYSICS_STATE = 40;

// The pooled contact record of a physical entity (the contact fields are the collision code's).
struct PhysicsState {
    // The other body (none for the world); the free-list link while the record is free.
    Dynamic_Entity_class* other = nullptr;
    Matrix3D other_orientation = Matrix3D::Identity();
    Vector3D other_position;
    int32_t touched_part = -1;     // this entity's touched part, -1 none yet
    float contact_fraction = 1.1f; // 1.1: none
    Vector3D contact_point;        // this body's coordinates
    Vector3D contact_normal;       // world axes
    Vector3D other_point;          // the other body's coordinates
    uint32_t material = 0;         // this part's material index
    uint32_t other_material = 0;   // the other part's material or the surface's (255 none)
    int32_t other_touched_part = -1;
    const CMaterial* polygon_material = nullptr; // of the world polygon hit, none
};

// Two snapshots of the body's transform that the step's resting test compares.
struct TransformHistory {
    float accumulated_time = 0; // seconds
    float snapshot_time = 0;    // seconds
    Vector3D position_a;
    Matrix3D orientation_a = Matrix3D::Identity();
    Vector3D position_b;
    Matrix3D orientation_b = Matrix3D::Identity();

    // Both positions (-11111, -222222, -333333), A's orientation identity, B's all zero; the
    // two times stay.
    void Reset();
};

// PhysicsState records carved from chunks of 64, each chunk aligned to 32 bytes; freed records
// go onto a free list through their `other` word. One global instance (Physics_State_Pool()).
class PhysicsStatePool {
  public:
    static constexpr int CHUNK_RECORDS = 64;
    static constexpr size_t CHUNK_ALIGNMENT = 32;

    // Makes the first chunk.
    PhysicsStatePool();
    ~PhysicsStatePool();
    PhysicsStatePool(const PhysicsStatePool&) = delete;
    PhysicsStatePool& operator=(const PhysicsStatePool&) = delete;

    // A record initialised as allocation sets it (other none, part indexes -1, both material
    // indexes 0, material record none): the free list first, else the next record of the
    // current chunk, else the next chunk (kept chunks are reused in order).
    PhysicsState* Allocate();
    // Back onto the free list; null is ignored.
    void Free(PhysicsState* state);

    int In_Use() const { return in_use; }
    int Chunk_Count() const { return chunks.Count(); }

  private:
    struct Chunk; // CHUNK_RECORDS records, aligned
    DArray<Chunk*> chunks{DARRAY_OWNER | 10u};
    int current_chunk = 0; // the chunk handing out fresh records
    int next_in_chunk = 0; // its next fresh record
    PhysicsState* free_list = nullptr;
    int in_use = 0;
};
PhysicsStatePool& Physics_State_Pool();

// The camera's view of an entity: eye point and look offset in the entity's frame, the near
// distance and near height.
struct CameraAnchor {
    Vector3D eye_point;
    Vector3D look_offset;
    float near_distance = 1.0f;
    float near_height = 0.7f;
};

// One contact-sound voice of a body: the sound device's voice and the material it sounds for
// (slip or hit; -1 none). Deleting it releases the voice.
struct Contact_Sound : public Engine_Allocated {
    Contact_Sound(void* voice_) : voice(voice_) {}
    ~Contact_Sound();
    Contact_Sound(const Contact_Sound&) = delete;
    Contact_Sound& operator=(const Contact_Sound&) = delete;
    void* voice;
    int slip_material = -1;
    int hit_material = -1;
};

// A record of the services table that names a physical entity (opaque here).
struct CServiceRecord;

// The state message (40, format "bvvdvvbd"): what SendState packs and Message parses.
struct Physics_State_Message {
    Vector3D position;
    Vector3D angles; // Matrix3D::To_Euler
    uint32_t location = 0;
    Vector3D velocity;
    Vector3D angular_velocity;
    uint8_t sleeping = 0;
    int32_t hit_points = 0;
};
// Packs the message (number 40 first) into buffer; the packed length, 0 when it does not fit.
uint32_t Pack_Physics_State(const Physics_State_Message& message, uint8_t* buffer,
                            uint32_t capacity);
// Parses a packed payload; false when it is not a whole message 40.
bool Parse_Physics_State(const uint8_t* payload, uint32_t capacity, Physics_State_Message& out);

// A growable byte block that the saved state is written into (little-endian).
class Physics_Save_Writer {
  public:
    template <class T> void Put_Value(T value);
    void Put_Vector(const Vector3D& v);
    void Put_Matrix(const Matrix3D& m);
    const std::vector<uint8_t>& Bytes() const { return bytes; }

  private:
    std::vector<uint8_t> bytes;
};

// Reads the saved state back; a read past the end, or a float that is not finite, fails the
// reader and returns zeros.
class Physics_Save_Reader {
  public:
    Physics_Save_Reader(const uint8_t* data_, size_t size_) : data(data_), size(size_) {}
    template <class T> T Get_Value();
    Vector3D Get_Vector();
    Matrix3D Get_Matrix();
    bool Ok() const { return !failed; }
    size_t Position() const { return position; }

  private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool failed = false;
};

// Resolves a launcher to and from the saved game's ids (installed by the saved-game code; null
// hooks save 0 and load none).
struct Physics_Save_Ids {
    uint32_t (*save_id_of)(Model_Entity_class* entity) = nullptr;
    Model_Entity_class* (*entity_of)(uint32_t save_id) = nullptr;
};

// The services above the physical entity (null hooks: the service does not exist).
struct Dynamic_Entity_Services {
    // The volume of a contact-sound voice, 0..1.
    void (*set_voice_volume)(void* voice, float volume) = nullptr;
    // The services table's record of a name.
    CServiceRecord* (*find_service)(const char* name) = nullptr;
    // Enters the entity at its service point (population cell list and the game's entry).
    void (*enter_service_point)(Dynamic_Entity_class& entity, CServiceRecord* record) = nullptr;
    // Marks the entity's service-point entry absent and leaves the cell's service list.
    void (*leave_service_point)(Dynamic_Entity_class& entity, CServiceRecord* record) = nullptr;
    // The saved game's ids.
    Physics_Save_Ids save_ids;
};
Dynamic_Entity_Services& Dynamic_Services();

// The step's process-wide values that Translate also moves.
struct Physics_Step_Globals {
    Vector3D candidate_position; // the step's candidate position
    Vector3D translation_sum;    // what Translate moved since the step last cleared it
    int push_count = 0;
    // The scratch polygon MakeGroundQuad fills: corners, plane normal and distance, material.
    Vector3D ground_quad[4];
    Vector3D ground_normal{0, 0, 1};
    float ground_distance = 0;
    const CMaterial* ground_material = nullptr;
};
Physics_Step_Globals& Physics_Step();
// The console variable BoomPath: a factor of the physical entities' step (1 at start, 0..1).
extern float Physics_Boom_Path;
// The developer's box-only switch of the physical entities' drawing (off at start).
extern bool Physics_Draw_Boxes_Only;
// The physics markers' size (world units) and colours (red, green, blue, alpha 0..255).
constexpr float PHYSICS_MARKER_SIZE = 0.1f;
inline constexpr float PHYSICS_MARKER_TEXT_COLOR[3] = {255, 255, 0};
inline constexpr float PHYSICS_MARKER_HISTORY_A[4] = {0, 255, 255, 255};
inline constexpr float PHYSICS_MARKER_HISTORY_B[4] = {0, 0, 255, 255};
inline constexpr float PHYSICS_MARKER_CONTACT[4] = {255, 0, 255, 255};

// Puts the physical entity into the entity factory (class bit CLASS_DYNAMIC_ENTITY, item type
// ITEM_TYPE_PLAIN and every item type without a line of its own), and into the replication:
// the item type of a creation message, and remote creations of physical entities made by the
// factory. Saved games and other players then make physical entities of their records. A part
// cut off a model (Damage_Hooks().create_piece) becomes a physical entity that owns the
// piece's model and flies off at once: debris, left out of saved games (a load replaces it) and
// not announced to a player who joins later (what hangs on it is, on its own). The damage code
// lists the parts a hit heats with the physical entity (AddHeatedPart) and credits a blown-up
// part's explosion to its launcher (Model_Entity_class::Behaviour_Services()).
void Install_Physical_Entities();
// Installs what the running game gives the rigid-body step (Rigid_Step_Hooks, contacts.h): the
// distance fade of the drag by the render device in use (step_services.cpp; every body counts
// as near the viewer while there is no device), and the console's BoomPath entry.
void Install_Rigid_Step_Services();

class Dynamic_Entity_class : public Model_Entity_class {
  public:
    // The model entity's constructor arguments; then type bit CLASS_DYNAMIC_ENTITY, the fields
    // at their construction values and the road user.
    Dynamic_Entity_class(const char* model_file, const char* name, Space_class* space,
                         uint16_t kernel_flags, const Vector3D* position,
                         const Matrix3D* orientation, CModel* model, int32_t priority, int skin);
    ~Dynamic_Entity_class() override;

    // Live physical entities.
    static int Instance_Count();
    // The physical entity behind a kernel object, or null.
    static Dynamic_Entity_class* From_Execute(ExecuteObject* object);

    // ---- overridden operations of the model entity ----
    // Nothing for a passive body; only its model's box (white, alpha 92) while
    // Physics_Draw_Boxes_Only is on; otherwise the model, and with the setting DebugInfo on the
    // physics markers (Draw_Physics_Markers).
    bool Draw(const Entity_Placement* placement) override;
    // The model's box in the world as a wire box, white with alpha 92.
    void Draw_Entity_Debug_Box() const;
    // At the body's place on the screen a text "awake"/"rest", "L" the physics level, "P" the
    // physics flags, "R" the root part's flags, "M" the model flags (hexadecimal); crosses at
    // the transform history's two positions and at the last contact point, with a line along
    // the contact normal.
    void Draw_Physics_Markers() const;
    void SendState() override { SendState(false); }
    // Message 40 to the other players (network only).
    void SendState(bool sleeping);
    // Unlinks the road user first.
    bool AttachTo(Model_Entity_class* parent, uint16_t link, bool quiet) override;
    // The "heat" events, then the model entity's.
    void OnEvent(const char* event) override { OnHeatEvent(event); }

    // ---- damage (the model entity's behaviour calls these) ----
    // The model entity's damage of the root body with its threshold hooks (amount; hit point or
    // null; attacker and weapon or null; destroyed: out flag, may be null; no_apply: the hit
    // points stay; extra: passed on); then, but for NPC humans, a body whose hit points fell
    // below its breaking threshold is marked broken once. A deleted entity only reports
    // destroyed.
    void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                uint32_t extra) override;
    void OnDamageThreshold1(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                            Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                            uint32_t extra) override {
        StartSimulation();
    }
    void OnDamageThreshold4(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                            Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                            uint32_t extra) override {
        Shatter(destroyed, extra != 0);
    }

    // ---- added operations, in slot order ----
    virtual uint32_t GetItemType() { return ITEM_TYPE_PLAIN; }
    // Shot ballistics: the number of pellets fired.
    virtual int FireProjectiles(int pellets, const Vector3D& origin, const Vector3D& direction,
                                bool shot, float range, Model_Entity_class* shooter,
                                float damage_per_pellet, float spread, float effect_value,
                                int shot_type, bool double_push);
    // The steps of levels 1, 2 and 3 (frame time, seconds).
    virtual void PhysicsStep(float dt);
    virtual void SimpleStep(float dt);
    virtual void MinimalStep(float dt);
    // Stops and frees every contact-sound voice.
    virtual void StopContactSounds();
    // A touch at a point (body coordinates) with an impulse (world axes).
    virtual void OnTouch(const Vector3D& point, const Vector3D& impulse, int flag);
    virtual void GetCameraAnchor(CameraAnchor& anchor);
    virtual bool IsWarm() { return true; }
    // Step hooks: nothing by default.
    virtual void PrepareSubstep(float substep) {}
    virtual void UpdateDrive(float step) {}
    virtual void AddExtraForces(Vector3D& force, Vector3D& torque) {}
    virtual void ExtendContactBox(OrientedBox3D& oriented, Box3D& box) {}
    virtual void AdjustContacts(const Vector3D& candidate_position, HitList* list) {}
    virtual void AddWheelForces(float step, Vector3D& force, Vector3D& torque, bool& grounded,
                                HitList* list) {}
    virtual void ExtendSweptBox(const Vector3D& reference, const Matrix3D& candidate_orientation,
                                OrientedBox3D& oriented, Box3D& box) {}
    virtual void AfterPhysics(float dt) {}
    virtual void OnFullPhysics() {}
    virtual void OnReducedPhysics() {}
    virtual void AfterSimpleStep() {}
    // SimpleStep moved the body back off an obstacle it ran into: (x, y) is where it now stands,
    // in its space (a car hands it to its AI so that the driver steers on from there).
    virtual void PushedBack(float x, float y) {}
    virtual void BeginSubstep() {}
    virtual bool CanSleep() { return true; }
    virtual void Substep(float substep) {}
    virtual bool AllowQuickRest() { return true; }
    // Zeroes the motion, the contact materials and the one-shot flags (see PHYSICS_STOP_KEPT),
    // sets skip forces, and resets the transform history.
    virtual void StopMotion();
    // The spatial database's operation: level 1 to 3; 0 is the automatic choice (cars).
    void SetPhysicsLevel(int level) override;
    // abs(impulse x 0.000096) x ImpulseToHit.
    virtual float ImpulseToDamage(float impulse);

    // ---- the kernel object's operations ----
    void Execute(float dt) override;
    // Message 40 here; everything else goes to the model entity.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Stops the contact sounds, then the kernel's sleep.
    void Sleep() override;
    // Forgets a dying launcher, then the model entity's.
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // ---- plain operations ----
    // Copies what is given, marks the entity moved for each and re-applies lights.
    void SetTransform(const Vector3D* position, const Matrix3D* orientation);
    // Adds v to the position (keep_height: not its height) and to the step's candidate
    // position and translation sum; counts a push; marks moved and wakes.
    void Translate(const Vector3D& v, bool keep_height);
    // Places the body on the floor within h below (or above with upward) it, a above it;
    // false when no floor was found or there is no model.
    bool DropToFloor(float h, float a, bool align, bool upward);
    // The damage hooks: sets the body going; bursts it and deletes it.
    void StartSimulation();
    void Shatter(uint8_t* destroyed, bool already_handled);
    // The "heat" events, then the model entity's OnEvent.
    void OnHeatEvent(const char* event);
    void ResetTransformHistory();
    // The entity credited with what this one does (watched; cleared when it dies).
    void Set_Launcher(Model_Entity_class* entity);
    // A received state: moves, sleeps or wakes the entity and applies lost hit points as
    // damage; false when the location space does not exist here.
    bool Apply_State(const Physics_State_Message& state);
    void ApplyImpulse(const Vector3D& impulse, const Vector3D* torque = nullptr,
                      Vector3D* velocity = nullptr, Vector3D* angular_velocity = nullptr);
    void MakeGroundQuad();
    void AllocPhysicsState();
    void FreePhysicsState();
    // The part temperatures' step (seconds) and the water immersion update.
    void UpdateHeatGlow(float dt);
    void UpdateImmersion();
    // The heated-part list: rebuilt from the parts' targets; a part appended unless listed;
    // the parts near a point (body coordinates) heated by an amount (physics/temperatures.h).
    void RebuildHeatedParts();
    void AddHeatedPart(uint16_t part);
    void HeatNearPoint(float amount, const Vector3D& point);
    // Heat damage below one hit point, carried to the next temperature step.
    float heat_damage_carry = 0;

    // The physical state of a saved game, after the model entity's; false on a short or
    // damaged record (the end byte must be 150).
    void Save_Physical_State(Physics_Save_Writer& out) const;
    bool Load_Physical_State(Physics_Save_Reader& in);
    // The saved-game record (dynamic_entity_save.cpp): the header with the item type, then the
    // model entity's state and the physical state, whose launcher is a save id of the saved
    // game. Loading throws an Engine_Error that names the entity on a short or damaged state.
    void GetSaveHeader(Entity_Save_Header& header) override;
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;

    // ---- fields (the motion lives in `fields`) ----
    Vector3D& Velocity() { return fields.velocity; }
    const Vector3D& Velocity() const { return fields.velocity; }
    Vector3D& Angular_Velocity() { return fields.angular_velocity; }
    const Vector3D& Angular_Velocity() const { return fields.angular_velocity; }
    uint8_t& Physics_Level() { return fields.physics_level; }
    uint8_t Physics_Level() const { return fields.physics_level; }
    uint32_t& Physics_Flags() { return fields.physics_state; }
    uint32_t Physics_Flags() const { return fields.physics_state; }
    const DArray<Contact_Sound*>* Contact_Sounds() const { return contact_sounds; }

    float floor_offset = 0;
    float density_factor = 3.0f;
    PhysicsState* physics_state = nullptr;
    Vector3D pending_displacement;
    DArray<Contact_Sound*>* contact_sounds = nullptr; // owning
    float surface_friction = 1.0f;
    float sleep_countdown = 0; // seconds
    CServiceRecord* service_point = nullptr;
    // physics level, physics flags, velocity, angular velocity: see fields
    TransformHistory* transform_history = nullptr; // owned
    Model_Entity_class* launcher = nullptr;        // set through Set_Launcher
    float forward_speed = 0;
    // World height of the water surface that applies to the body; NO_WATER_LEVEL for none.
    float water_level = NO_WATER_LEVEL;
    uint8_t immersion = 0;
    DArray<uint16_t>* heated_parts = nullptr; // owned (not owning its plain elements)
    DRoadUser road_user;

  private:
    // Marks the model for relighting after a move.
    void Reapply_Lights();
    void Run_Contact_Sounds();
    bool Run_Part_Timers(float dt);
};
