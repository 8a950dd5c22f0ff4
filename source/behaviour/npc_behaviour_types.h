// The four NPC behaviour types (civilian 0, neutral 1, bandit 2, cop 3): each combines the
// state classes and mixins (the parts) around one shared BehaviourState, fixes the switch
// probabilities, writes its characteristic overrides over the template's values, clears
// entries of the hostility table, and dispatches every handler slot to the part that runs it
// (a fixed order of several parts, or one part picked by the current state and by whether the
// NPC sits in a car).
//
// A part that is not built yet is a plain BehaviourPart: its handlers do nothing, its switch
// probability is 0 and it has no saved block. A state class replaces it by deriving from
// BehaviourPart and being made by Make_Behaviour_Part.
//
// Saved block of a type: the blocks of its parts in Npc_Type_Parts order, the common block
// (behaviour_save.cpp) where PART_COMMON stands.
//
// Main thread only.
#pragma once

#include "behaviour/behaviour_state.h"

#include <array>
#include <memory>
#include <vector>

enum Part_Id : int {
    PART_COMMON, // the shared base (its own handlers and its saved block)
    PART_FEAR_LEVEL,
    PART_AIM_WATCHER,
    PART_PANIC,
    PART_PANIC_IN_CAR,
    PART_BERSERK,
    PART_FRIGHTENED,
    PART_NEUTRAL_STATE,
    PART_MISSION_REACTION,
    PART_GUARD,
    PART_ANNOYED,
    PART_ANNOYED_IN_CAR,
    PART_PURSUIT,
    PART_OFFENSIVE,
    PART_DRIVING,
    PART_AI_FLEEING,
    PART_COUNT,
    PART_NOTHING = -1
};
// The class name of a part ("FearLevel", "NeutralState" ...; "BehaviourState" for the base).
const char* Part_Name(Part_Id id);

// The handler slots that a type dispatches.
enum Npc_Slot : int {
    SLOT_MESSAGE,
    SLOT_OBJECT_DESTROYED,
    SLOT_REACT_TO_SEEN,
    SLOT_TIMER,
    SLOT_MOVE_STEP,
    SLOT_DEATH,
    SLOT_OBJECT_GONE,
    SLOT_CAR_DAMAGED,
    SLOT_SAW_ATTACK,
    SLOT_VAST_DAMAGE,
    SLOT_DAMAGED_BY,
    SLOT_AIMED_AT,
    // Slots that pick one part by the state.
    SLOT_EXECUTE,
    SLOT_DESTINATION_REACHED,
    SLOT_CAR_ARRIVED,
    SLOT_CAR_PARKING_FAILED,
    SLOT_CAR_PARKED,
    SLOT_CAR_NEXT_ROAD,
    SLOT_CAR_BRAKED,
    SLOT_LEAVING_CAR,
    SLOT_CANNOT_LEAVE_CAR,
    SLOT_LEFT_CAR,
    SLOT_CAR_LANDED,
    // Slots that only the driving state has.
    SLOT_CAR_WANDER_FAILED,
    SLOT_CAR_ROUTE_FAILED,
    SLOT_CAR_UNPARKED,
    SLOT_START_CAR_CHASE,
    // Slots that only the annoyed state has (the first two are picked by the state).
    SLOT_TARGET_REACHED,
    SLOT_TARGET_UNREACHABLE,
    SLOT_ADD_ANNOYANCE,
    SLOT_LEAVE_SERIOUSLY_ANNOYED,
    SLOT_ANNOYING_SOMEONE,
    SLOT_PUSHED,
    // The fear level's tick, and its reactions (to the panic states and the guard).
    SLOT_TICK_FEAR,
    SLOT_DAMAGE_SEEN,
    SLOT_HURT,
    SLOT_CAR_WRECKED,
    SLOT_CAR_HURT,
    // The frightened state's tick, enter and leave.
    SLOT_TICK_FRIGHT,
    SLOT_ENTER_FRIGHTENED,
    SLOT_LEAVE_FRIGHTENED,
    // The fleeing state's and the panic in car's enter handlers.
    SLOT_ENTER_FLEEING,
    SLOT_ENTER_PANICKED,
    // The attacking state's own slots.
    SLOT_ENTER_ATTACKING,
    SLOT_LEAVE_ATTACKING,
    SLOT_ADD_ATTACK_TARGET,
    // The guard's.
    SLOT_CAR_ALARM,
    SLOT_GUARDED_CAR_ENTERED,
    // The neutral state's: someone else took the car walked to.
    SLOT_CAR_OCCUPIED,
    // The attacking state's: its reserved spot is let go (the NPC changed space).
    SLOT_RELEASE_RESERVED_SPOT,
    SLOT_COUNT
};

// One state class or mixin of a type. The arguments of the handlers are those of the slots
// of the same names on BehaviourState.
class BehaviourPart {
  public:
    BehaviourPart(BehaviourState& base, Part_Id id) : base(base), id(id) {}
    virtual ~BehaviourPart() = default;
    Part_Id Id() const { return id; }

    virtual void Save(FileClass& file) {}
    virtual void Load(FileClass& file) {}
    // The switch probability this part gives for a requested state (Panic for 0, Frightened
    // for 1, Offensive for 2, Annoyed for 4 and 5, FearLevel's tolerance for 6 from panic).
    virtual float Probability(int state, Model_Entity_class* target, const Vector3D* position) {
        return 0.0f;
    }
    // One handler call of a slot; `args` carries the slot's arguments (see Npc_Slot_Args).
    virtual void Handle(Npc_Slot slot, const struct Npc_Slot_Args& args) {}
    // The fear level's number and source (other parts: none).
    virtual float Fear_Level_Now() { return 0.0f; }
    virtual Model_Entity_class* Fear_Source() { return nullptr; }

  protected:
    BehaviourState& base;
    Part_Id id;
};

// The arguments of one handler call (unused fields stay at their defaults).
struct Npc_Slot_Args {
    float dt = 0;
    int number = 0; // message number, timer id; an aim: 1 when strong
    const uint8_t* payload = nullptr;
    size_t size = 0;
    Model_Entity_class* first = nullptr;  // sender, object, culprit, attacker
    Model_Entity_class* second = nullptr; // victim, source
    float value = 0;                      // damage fraction, fear, aim time (s)
    Vector3D point;
    bool is_entity = false, is_human = false;
};

// Makes the part of a type; the states register their classes here (null: a plain part).
using Part_Maker = std::unique_ptr<BehaviourPart> (*)(BehaviourState& base, Part_Id id);
void Register_Behaviour_Part(Part_Id id, Part_Maker maker);

// The parts of a type in saved order (PART_COMMON where the common block stands).
const std::vector<Part_Id>& Npc_Type_Parts(int type);
// The parts a multi-part slot runs, in order (PART_COMMON: the base's own version).
const std::vector<Part_Id>& Npc_Slot_Order(int type, Npc_Slot slot);
// The one part a state-picked slot runs (PART_NOTHING: none). `flags` and `mission_flags`
// are the behaviour's (guard flags, mission post).
Part_Id Npc_Slot_Pick(int type, Npc_Slot slot, int state, bool in_car, uint32_t flags,
                      int32_t mission_flags);

// The characteristic overrides of a type (written at construction and at the first update).
struct Npc_Type_Overrides {
    float state_panic, state_attack, state_fear, reaction_command;
    int hostility_cleared[2]; // target kinds cleared (-1 none)
};
const Npc_Type_Overrides& Npc_Overrides(int type);

// The per-type parameters that the parts read.
struct Npc_Type_Parameters {
    float fear_threshold;
    float panic_run_time_base, panic_random_run_chance, panic_run_time_spread, panic_fear_cap,
        panic_run_sector, panic_run_distance_spread;
    bool berserk_panic_run; // SwitchToPanicRun is Berserk's (else Panic's)
    float berserk_shoot_around_chance, berserk_fire_at_offender_chance,
        berserk_run_and_shoot_chance, berserk_shoot_around_time;
    float frightened_fear_floor;
    float guard_weapon_toggle_chance;
};
const Npc_Type_Parameters& Npc_Parameters(int type);

// One NPC behaviour type object.
class NpcBehaviour : public BehaviourState {
  public:
    NpcBehaviour(Behaviour_Body& body, int type);
    ~NpcBehaviour() override;

    int GetNpcType() const override { return type; }
    float GetSwitchProbability(int state, Model_Entity_class* target,
                               const Vector3D* position) override;
    void Execute(float dt) override;
    void FirstUpdate() override;
    void ReactToSeen(float dt) override;
    void OnTimer(int id) override;
    void OnMessage(Model_Entity_class* sender, int number, const uint8_t* payload,
                   size_t size) override;
    void OnObjectDestroyed(Model_Entity_class* object, bool is_entity, bool is_human) override;
    void OnDeath() override;
    void OnObjectGone() override;
    void OnCarOccupied() override;
    void ReleaseReservedSpot() override;
    void OnCarLanded() override;
    void OnCannotLeaveCar() override { OnCarEvent(SLOT_CANNOT_LEAVE_CAR); }
    void Save(FileClass& file) override;
    void Load(FileClass& file) override;

    // The other slots of the type's tables.
    void OnMoveStep();
    void OnCarDamaged(Model_Entity_class* culprit, float fraction);
    void OnSawAttack(Model_Entity_class* attacker, Model_Entity_class* victim);
    void OnVastDamage(float fear, const Vector3D& point, Model_Entity_class* source);
    void OnDamagedBy(Model_Entity_class* attacker);
    // An aim at this NPC: whether it is strong, and how long it has lasted (seconds).
    void OnAimedAt(Model_Entity_class* aimer, bool strong = false, float aim_time = 0);
    void OnTargetReached() override;
    void OnTargetUnreachable() override;
    void AddAnnoyance(Model_Entity_class* object) override;
    void LeaveSeriouslyAnnoyed() override;
    void OnAnnoyingSomeone(Model_Entity_class* annoyed) override;
    void OnPushed(Model_Entity_class* culprit, float fraction) override;
    void TickFearLevel(float dt) override;
    void TickFright(float dt) override;
    void EnterFrightened() override;
    void LeaveFrightened() override;
    void EnterFleeing() override;
    void EnterPanicked() override;
    float GetFearLevel() override;
    Model_Entity_class* GetFearSource() override;
    // The attacking state's slots (Offensive; a type without it attacks nothing).
    void EnterAttacking() override;
    void LeaveAttacking() override;
    void AddAttackTarget(Model_Entity_class* target) override;
    Model_Entity_class* GetAttackTarget() override;
    bool IsLineOfFireClear() override;
    float GetIntensity() override;
    // The guard post (Guard; a type without it has none).
    void SetGuardPost(bool aggressive, bool walking, float x, float y, float radius,
                      float guarded_radius) override;
    bool GetGuardPost(int32_t& location, int32_t& level, float& x, float& y, float& radius,
                      float& guarded_radius);
    void OnCarAlarm(Model_Entity_class* car, Model_Entity_class* culprit) override;
    void OnGuardedCarEntered(Model_Entity_class* entity) override;
    // The fear level's reactions: damage seen since the last report, the NPC hurt (badly hit
    // or low on health), its car wrecked or damaged. `culprit` may be null.
    void OnDamageSeen(const Vector3D& point, Model_Entity_class* culprit);
    void OnHurt(const Vector3D& point, Model_Entity_class* culprit);
    void OnCarWrecked(const Vector3D& point, Model_Entity_class* culprit);
    void OnCarHurt(const Vector3D& point, Model_Entity_class* culprit);
    void OnDestinationReached();
    void OnCarEvent(Npc_Slot slot);
    // A delivery of reinforcements to a point (the AI world's police dispatch).
    void StartCarChase(int32_t id, float x, float y);

    BehaviourPart* Part(Part_Id id) { return parts[id].get(); }
    // Puts another object in a part's place (the states' tests use recording parts).
    void Replace_Part(Part_Id id, std::unique_ptr<BehaviourPart> part);
    // Writes the type's characteristic overrides into the body's values.
    void Apply_Overrides();

  private:
    void Run(Npc_Slot slot, const Npc_Slot_Args& args);
    void Pick(Npc_Slot slot, const Npc_Slot_Args& args);
    void To_Annoyed(Npc_Slot slot, Model_Entity_class* entity, float value = 0);
    void To_Part(Part_Id id, Npc_Slot slot, const Npc_Slot_Args& args);
    void To_Part(Part_Id id, Npc_Slot slot, const Vector3D& point, Model_Entity_class* culprit);
    int type;
    std::array<std::unique_ptr<BehaviourPart>, PART_COUNT> parts;
};

// The states built so far: driving.cpp, annoyed.cpp, fear_level.cpp, aim_watcher.cpp,
// frightened.cpp, fleeing.cpp, panic.cpp, berserk.cpp, panic_in_car.cpp, annoyed_in_car.cpp.
std::unique_ptr<BehaviourPart> Make_Driving(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Annoyed(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Fear_Level(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Aim_Watcher(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Frightened(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Fleeing(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Panic(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Berserk(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Panic_In_Car(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Annoyed_In_Car(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Pursuit(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Offensive(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Guard(BehaviourState& base, Part_Id id);
std::unique_ptr<BehaviourPart> Make_Mission_Reaction(BehaviourState& base, Part_Id id);

// The behaviour of a type 0..3 (null for any other type: a body without behaviour).
std::unique_ptr<BehaviourState> Make_Npc_Behaviour(Behaviour_Body& body, int type);
