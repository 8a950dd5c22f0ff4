// CActions: the per-object runtime of a model's ACTIONS script (model/action_script.h). It
// holds the object's state bits, the list of running actions and the sounds they queued,
// starts actions by name under their state conditions, steps them once per frame (the
// interpreter is in action_commands.cpp), drives the model's animation step (moving the
// owner by the motion of the model's centre where the script asks for it) and writes and
// reads its state in saved games.
//
// The runtime reaches the model, the owning entity and the sound device only through the
// three narrow interfaces below, which the model, the model entity and the sound layer
// implement:
//   Action_Target - the model instance: nodes, their animation players, living parts, the
//                   animation step, bounds and node placements;
//   Action_Owner  - the owning entity: kernel flags, wake-up, state words, events, motion,
//                   spawning physical objects;
//   Action_Sound_Device - voices on sounds (one process-wide device, null without sound).
//
// Saved record (little-endian): state bits (one byte per state), u32 record count, per
// record {u32 program counter, u32 timer bits, u32 definition index}, the node placements
// as the target writes them, u32 end mark 0x12345678.
//
// Main thread only. Sound end callbacks come from the sound device's update on the main
// thread.
#pragma once

#include "core/math3d.h"
#include "core/memory.h"
#include "model/action_script.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileClass;
class CActions;
class Space_class;

// Running-record flags.
constexpr uint32_t ACTION_RUNNING = 0x01;
constexpr uint32_t ACTION_TIMER_STARTED = 0x08;
constexpr uint32_t ACTION_SCRIPT_DEFINITION = 0x10;
constexpr uint32_t ACTION_WAITING_SOUND = 0x20;
// Set once the command bound of one step has been reported for the record (log only).
constexpr uint32_t ACTION_BOUND_REPORTED = 0x100;

// Most commands one call of CActions::RunAction executes, together with the actions it starts
// at once. A loop without a waiting command reaches it and yields; it goes on at the next step
// from where it stopped.
constexpr int ACTION_COMMAND_BOUND = 4096;

// Saved-record end mark.
constexpr uint32_t ACTION_STATE_END_MARK = 0x12345678;
// Most running records a saved record may announce (more is taken as a damaged record).
constexpr uint32_t ACTION_STATE_MAX_RECORDS = 65536;

// Entity bits the runtime reads or writes.
constexpr uint32_t ACTION_OWNER_TYPE_PHYSICAL = 0x4;
constexpr uint32_t ACTION_OWNER_TYPE_NPC = 0x10;
constexpr uint32_t ACTION_OWNER_TYPE_PLAYER = 0x800;
constexpr uint32_t ACTION_OWNER_STATE_BOUNDS = 0x8;
constexpr uint32_t ACTION_OWNER_STATE_MOVED = 0x10;
constexpr uint32_t ACTION_OWNER_STATE_HELD = 0x80000;
constexpr uint32_t ACTION_HUMAN_ANIMATION_SWITCH = 0x200000;
constexpr uint32_t ACTION_HUMAN_NO_CENTRE_MOTION = 0x4000;

// Animation channels of a node animation player.
constexpr int ACTION_CHANNEL_KEY = 1;
constexpr int ACTION_CHANNEL_MORPH = 2;
constexpr int ACTION_CHANNEL_TEXTURE = 3;
constexpr int ACTION_CHANNEL_BLENDING = 4;

// Sound voice flags.
constexpr uint32_t ACTION_VOICE_PLACED = 0x20;
constexpr uint32_t ACTION_VOICE_REPEAT = 0x1;
constexpr uint32_t ACTION_VOICE_AT_ONCE = 0xA0; // placed, released by the device at its end

// A running action. Records come from one process-wide pool (blocks of 256) and go back to
// it; they are never freed.
struct RunningAction {
    uint32_t flags = 0;
    int32_t program_counter = 0;
    const ActionCommand* animation_command = nullptr; // the last AnimationStart that ran
    const ActionDefinition* definition = nullptr;     // the script's; never owned here
    float timer = 0;                                  // seconds counted by WaitSeconds
};

// A sound that a running action queued.
struct DelayedSound : public Engine_Allocated {
    void* voice = nullptr;
    uint32_t sound = 0;
    float delay = 0;
    float distance = 1.0f;
    bool repeat = false;
    RunningAction* action = nullptr;
    CActions* actions = nullptr;
    bool releasing = false; // its voice is being released: a late end callback is ignored
};

// The model instance as the runtime drives it. Node indices are 16-bit; the runtime skips
// MODEL_NO_NODE, indices at or beyond Node_Count() and nodes for which Node_Exists is false.
// The per-node player operations are those of the node's animation player (CNodeAnimation);
// they are only called for nodes for which Has_Player answered true.
class Action_Target {
  public:
    virtual ~Action_Target() = default;

    virtual int Node_Count() const = 0;
    virtual bool Node_Exists(uint16_t node) const = 0;
    virtual bool Is_Compound(uint16_t node) const = 0;

    // Gets or makes the node's animation player; false when the node can have none.
    virtual bool Has_Player(uint16_t node) = 0;
    virtual int32_t Group_State(uint16_t node) = 0;
    virtual void Set_Group_State(uint16_t node, int32_t state) = 0;
    // The living part the node's player belongs to (-1: none) and the nodes of a part.
    virtual bool Has_Living_Parts() const = 0;
    virtual int Living_Part(uint16_t node) = 0;
    virtual std::vector<uint16_t> Living_Part_Nodes(int part) const = 0;
    // Starts ranges with the key state held by the caller; returns that key state or null.
    virtual void* Start_Detached(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                                 int32_t blending) = 0;
    virtual void Attach_Key_State(uint16_t node, void* key_state) = 0;
    // Registers the node among the animated nodes and starts its player.
    virtual void Start_Node_Animation(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                                      int32_t blending) = 0;
    virtual void Set_Speed(uint16_t node, int32_t range, float speed, int channel) = 0;
    virtual bool Is_Playing(uint16_t node, int32_t key, int32_t morph, int32_t texture,
                            int32_t blending) = 0;
    // 0..1, or -1 when the range does not play on that channel.
    virtual float Get_Progress(uint16_t node, int32_t range, int channel) = 0;
    virtual void Stop(uint16_t node) = 0;
    // The player's list of running key states becomes empty; states held by the runtime or a
    // living part are not freed (a player's own states, mode 0, are: nothing else holds them).
    virtual void Drop_Key_States(uint16_t node) = 0;

    // The off switch of ElementOff / ElementOn: node-table flag 0x400 (NODE_OFF in model.h, the
    // same bit as the no-damage flag: a part switched off takes no damage).
    virtual void Set_Node_Off(uint16_t node, bool off) = 0;
    virtual void Start_Light_Animation(uint16_t node, int32_t state) = 0;
    virtual void Set_Light_Speed(uint16_t node, float speed) = 0;
    // Compound nodes: the animation transform back to the element's stored placement.
    virtual void Reset_Node_Transform(uint16_t node) = 0;
    virtual void Set_Node_To_Key(uint16_t node, int32_t pose) = 0;
    // The refresh operation of every node whose node-table flag 0x80 is set.
    virtual void Refresh_Placed_Nodes() = 0;
    // First rotation and position of the node's transform block.
    virtual void Node_Transform(uint16_t node, Matrix3D& rotation, Vector3D& position) = 0;
    // (last - first + 1) / frame count of the range with that id of the node element's key
    // (channel 1) or morph (channel 2) animation; false when the element has no such range.
    virtual bool Range_Fraction(uint16_t node, int channel, int32_t id, float& fraction) = 0;

    // The model's animation step. centre_motion (null: no centre motion) receives the motion
    // of the model's centre in model space; human_switch is the animation step's global
    // switch for humans. True when the step changed something.
    virtual bool Update_Animations(float dt, bool force, Vector3D* centre_motion,
                                   bool human_switch) = 0;
    // The model's animated-node list exists and is not empty.
    virtual bool Has_Animated_Nodes() const = 0;
    virtual void Compute_Bounds() = 0;

    // Node placements of the saved record: every node below the loaded model's node count that
    // exists and is not detached, 80 bytes each (CModel::WriteNodePlacement). False at the
    // first failed write or short read.
    virtual bool Write_Placements(FileClass& file) = 0;
    virtual bool Read_Placements(FileClass& file) = 0;
};

// A physical object that CreateObject spawned.
class Action_Spawned {
  public:
    virtual ~Action_Spawned() = default;
    // Bit 0x2000000 of the hull flags of its model's body descriptor.
    virtual bool Turns_Along_Velocity() const = 0;
    virtual void Set_Velocity(const Vector3D& velocity) = 0;
    virtual void Set_Angular_Velocity(const Vector3D& velocity) = 0;
    virtual void Clear_Physics_Bits(uint32_t bits) = 0;
    // Orientation from a direction vector.
    virtual void Set_Rotation(const Vector3D& direction) = 0;
};

// The owning entity as the runtime sees it.
class Action_Owner {
  public:
    virtual ~Action_Owner() = default;

    virtual bool Is_Deleted() const = 0; // kernel flag 0x1
    virtual void Wake() = 0;
    // Second state word bit 0x80.
    virtual void Set_Animating(bool on) = 0;
    virtual uint32_t Type_Bits() const = 0;
    virtual uint32_t State_Bits() const = 0;
    virtual void Set_State_Bits(uint32_t bits) = 0; // ORs bits in
    virtual uint32_t Human_State_Bits() const { return 0; }
    // The player's centre-motion switch (asked only for the player).
    virtual bool Player_Centre_Motion() const { return true; }

    virtual void On_Event(const char* name) = 0;
    virtual float Animation_Speed() const { return 1.0f; }
    virtual void On_Action_Finished(const RunningAction& record) { (void)record; }

    virtual Vector3D Position() const = 0;
    virtual void Set_Position(const Vector3D& position) = 0;
    virtual Matrix3D Orientation() const = 0;
    virtual void Set_Velocity(const Vector3D& velocity) = 0;
    // The space sounds are placed in (the parked owner's space when parked; null: the sound
    // layer's default space).
    virtual Space_class* Sound_Space() const = 0;

    // CreateObject. The player's point ahead and view rotation (used while the owner is held).
    virtual Vector3D Player_Point_Ahead() const = 0;
    virtual Matrix3D Player_View_Rotation() const = 0;
    virtual Matrix3D Player_Orientation() const = 0;
    // CHuman::GetMoveSpeed of the owner (asked only when the owner is the player).
    virtual float Move_Speed() const { return 0; }
    virtual int Item_Type() const { return 0; }
    // When linked to a parent that is the player: its orientation and moving speed.
    virtual bool Parent_Player(Matrix3D& orientation, float& speed) const {
        (void)orientation, (void)speed;
        return false;
    }
    // A physical entity of the model file, named so, in the owner's space; null on failure.
    virtual Action_Spawned* Spawn_Object(const char* model_file, const char* name,
                                         const Vector3D& position, const Matrix3D& orientation) = 0;
    // Links the object to the owner (or its holder while held) with the two values.
    virtual void Link_Spawned(Action_Spawned& object, float first, float second) = 0;
    // The object's creator: the owner's linked parent when attached through a link, else the
    // owner.
    virtual void Set_Spawned_Creator(Action_Spawned& object) = 0;
    virtual const char* Name() const = 0;
};

// The sound device's voices.
class Action_Sound_Device {
  public:
    virtual ~Action_Sound_Device() = default;
    // A new voice on the sound, or null when none can be made.
    virtual void* Create_Voice(uint32_t sound, uint32_t flags, float value, float distance) = 0;
    virtual void Set_Position(void* voice, const Vector3D& position, const Vector3D& velocity,
                              Space_class* space) = 0;
    // time < 0: call back when the sound ends.
    virtual void Set_End_Callback(void* voice, float time, void (*callback)(void* data),
                                  void* data) = 0;
    // Stops and frees the voice.
    virtual void Release_Voice(void* voice) = 0;
};

// The one sound device (null: the game runs without sound). Returns the previous one.
Action_Sound_Device* Set_Action_Sound_Device(Action_Sound_Device* device);
Action_Sound_Device* Get_Action_Sound_Device();

class CActions : public Engine_Allocated {
  public:
    // The runtime of one object over a parsed script shared with the loaded model (null: an
    // empty script). State bits and the model-centre flag are copied from the script.
    explicit CActions(std::shared_ptr<const Action_Script> script, Action_Target* target = nullptr,
                      Action_Owner* owner = nullptr);
    ~CActions();
    CActions(const CActions&) = delete;
    CActions& operator=(const CActions&) = delete;

    void SetOwner(Action_Owner* owner_) { owner = owner_; }
    void SetTarget(Action_Target* target_) { target = target_; }
    Action_Owner* Owner() const { return owner; }
    Action_Target* Target() const { return target; }
    const Action_Script& Script() const { return *script; }

    // Starting and stopping.
    RunningAction* StartAction(const char* name);
    RunningAction* StartAutorun() { return StartAction("autorun"); }
    void Execute(float dt);
    // The interpreter of one running action (action_commands.cpp).
    void RunAction(RunningAction& record, bool start, float dt);

    // Queries, by exact name.
    bool GetState(const char* name) const;
    void SetState(const char* name, bool on);
    int FindStateIndex(const char* name) const;
    int FindGroupIndex(const char* name) const;
    const ActionGroup* FindGroup(const char* name) const;
    const ActionDefinition* FindAction(const char* name) const;
    bool IsActionListed(const char* name) const;
    bool IsActionRunning(const char* name) const;
    // Names of the set states / of the listed records, joined by ", ".
    std::string GetStateNames() const;
    std::string GetRunningActionNames() const;
    float GetActionLength(const ActionDefinition& definition) const;
    bool ActionConditionsHold(const ActionDefinition& definition) const;
    void LinkTo(CActions* other, const char* link_name) { (void)other, (void)link_name; }
    bool Unlink() { return false; }

    // Saved games.
    bool SaveState(FileClass& file) const;
    bool LoadState(FileClass& file);

    // The sound device's end callback (data: the DelayedSound).
    static void OnSoundEnded(void* data);

    // State bits (bit 0: on), one per state of the script.
    std::vector<uint8_t> state_bits;
    bool move_model_center = false;
    // Spawn transform of the last CreateObject, or one given from outside.
    bool spawn_override = false;
    bool spawn_valid = false;
    Vector3D spawn_position{0, 0, 0};
    Matrix3D spawn_rotation = Matrix3D::Identity();

    const std::vector<RunningAction*>& Running() const { return running; }
    const std::vector<std::unique_ptr<DelayedSound>>& Delayed_Sounds() const { return sounds; }

  private:
    friend struct Action_Interpreter;
    bool State_On(int32_t index) const {
        return index >= 0 && size_t(index) < state_bits.size() && (state_bits[size_t(index)] & 1);
    }
    void Set_State_Bit(int32_t index, bool on);
    bool Listed(const RunningAction* record) const;
    void Release_Sound(size_t index);
    void Step_Sounds(float dt);
    void Step_Model(float dt);
    void Clear_Running();

    std::shared_ptr<const Action_Script> script;
    Action_Target* target = nullptr;
    Action_Owner* owner = nullptr;
    std::vector<RunningAction*> running;
    std::vector<std::unique_ptr<DelayedSound>> sounds;
};

// Pool of running records (process-wide). Live counts for tests and leak checks.
RunningAction* Running_Action_Alloc();
void Running_Action_Free(RunningAction* record);
int Running_Action_Live_Count();
