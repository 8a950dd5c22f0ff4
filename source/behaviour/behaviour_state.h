// The behaviour core of an NPC: the behaviour states and their numbers, the activity codes,
// the state history, the request queue, deferred (conditional) requests, timers and the
// hostility table, shared by every state of one NPC (BehaviourState), and the handler slots
// through which bodies, cars, the car AI, missions and the player reach the behaviour.
//
// States: 0 panicked, 1 frightened, 2 attacking, 3 fleeing, 4 seriously annoyed, 5 slightly
// annoyed, 6 neutral; 7 = none (request records only). A lower number is more urgent.
//
// The behaviour reaches its body only through Behaviour_Body (the running game's version
// stands over HumanEntity, behaviour_install.cpp; tests give their own), and the NPC's car AI
// only through Behaviour_Car_AI. Entities are Model_Entity_class pointers that the behaviour
// never owns; Behaviour_Body::Describe tells what one is.
//
// Random draws come from the game's 15-bit generator (Random_Int): a probability p succeeds
// when the draw is below p x 32768.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileClass;
class Model_Entity_class;
class CHumanCharacteristics;
class MovementProgram;
struct Around_Object;
struct HumanActionRequest;

// State numbers.
constexpr int STATE_PANICKED = 0;
constexpr int STATE_FRIGHTENED = 1;
constexpr int STATE_ATTACKING = 2;
constexpr int STATE_FLEEING = 3;
constexpr int STATE_SERIOUSLY_ANNOYED = 4;
constexpr int STATE_SLIGHTLY_ANNOYED = 5;
constexpr int STATE_NEUTRAL = 6;
constexpr int STATE_NONE = 7;
constexpr int STATE_COUNT_REAL = 7;

// NPC behaviour types (the human template's Type).
constexpr int NPC_TYPE_CIVILIAN = 0;
constexpr int NPC_TYPE_NEUTRAL = 1;
constexpr int NPC_TYPE_BANDIT = 2;
constexpr int NPC_TYPE_COP = 3;

// Target kinds of the hostility table: the NPC types, then the player and "no kind".
constexpr int TARGET_KIND_PLAYER = 4;
constexpr int TARGET_KIND_NONE = 5;
constexpr int TARGET_KIND_COUNT = 6;

// Flag bits of BehaviourState::flags.
constexpr uint32_t BF_FIRST_UPDATE = 0x1;
constexpr uint32_t BF_SUSPENDED = 0x4;
constexpr uint32_t BF_BADLY_HURT = 0x10;
constexpr uint32_t BF_CAR_BADLY_HIT = 0x20;
constexpr uint32_t BF_GUARD_PEACEFUL = 0x40;
constexpr uint32_t BF_GUARD_AGGRESSIVE = 0x80;
constexpr uint32_t BF_GUARD_WALKS = 0x100;
constexpr uint32_t BF_OBJECT_IN_CAR = 0x400;
constexpr uint32_t BF_APPROACHING = 0x800;
constexpr uint32_t BF_PERCEIVED = 0x2000;
constexpr uint32_t BF_DAMAGE_SEEN = 0x4000;
constexpr uint32_t BF_ASLEEP = 0x8000;
constexpr uint32_t BF_CAR_AIRBORNE = 0x10000;
constexpr uint32_t BF_HOME_LOCATED = 0x20000;
constexpr uint32_t BF_PROTECTED = 0x40000;
constexpr uint32_t BF_ATTACK_PLAYER_SEEN = 0x80000;
constexpr uint32_t BF_ATTACK_PLAYER_PERCEIVED = 0x100000; // also: a delivery ended
constexpr uint32_t BF_IGNORE_IN_CAR = 0x200000;
constexpr uint32_t BF_GATE_OPENED = 0x400000;
constexpr uint32_t BF_GUARD_ENTERED_GATE = 0x800000;

// Mission flag bits.
constexpr int32_t MF_POST = 0x1;
constexpr int32_t MF_FACE_PARTNER = 0x2;
constexpr int32_t MF_POST_FOLLOWS = 0x4;
constexpr int32_t MF_NON_AGGRESSIVE = 0x8;
constexpr int32_t MF_AGGRESSIVE_GUARD = 0x10;
constexpr int32_t MF_VICTIM = 0x20;
constexpr int32_t MF_PLAYER_KILLER = 0x40;

// Activity flag: the body is turning to face the partner.
constexpr int32_t AF_TURNING = 0x100;

// Body action types the core requests (CHuman::RequestAction). The body's table, as the
// people's human runs it (human_requests.cpp): 1 stop, 2 run, 3 walk, 10 speak (show
// aggression: NPC type, level), 11 talk, 14 draw the named weapon, 17 put the weapon away,
// 18 drop the weapon (asked before ducking and before a frightened run), 20 afraid pose,
// 21-28 the aim and head controllers (21 aim in a body direction, 22 at a point, 23 at an
// entity, 24 look along a body direction, 26 keep the head on an entity, 27 stop aiming,
// 28 stop turning), 29 frightened run, 30 turn by an angle (radians), 31 stand afraid,
// 33 take a seat in a car, 35 lower the weapon of a mode (the byte: 0 primary, 1 alternate;
// both are asked at every switch), 37 and 38 the robot's main and normal stance, 39 the
// robot's burst switch (its cannons on or off; the alternate fire on a human body).
constexpr uint32_t ACTION_STOP = 1;
constexpr uint32_t ACTION_DRAW_WEAPON = 14;
constexpr uint32_t ACTION_PUT_AWAY = 17;
constexpr uint32_t ACTION_BEFORE_DUCK = 18;
constexpr uint32_t ACTION_FACE_ENTITY = 26;
constexpr uint32_t ACTION_STOP_AIMING = 27;
constexpr uint32_t ACTION_STOP_TURNING = 28;
constexpr uint32_t ACTION_TURN_BY = 30;
constexpr uint32_t ACTION_CANCELLED_AT_SWITCH = 33;
constexpr uint32_t ACTION_BYTE = 35;
constexpr uint32_t ACTION_ROBOT_STANCE = 37;
constexpr uint32_t ACTION_ROBOT_BURST = 39;

// Car AI command that brakes the car (posted when its driver dies).
constexpr int CAR_COMMAND_BRAKE = 7;

// Seconds of history kept and of the standard time-share window.
constexpr float HISTORY_WINDOW = 150.0f;

// The text of a state number ("unknown state" for any other).
const char* StateName(int state);
// The AI debug panel's label of an activity code 0..44 (null for others).
const char* ActivityName(int activity);

// What an NPC has been in recently: records newest first; the head is the current state.
class StateHistory {
  public:
    struct Record {
        int32_t state = STATE_NEUTRAL;
        float age = 0;      // seconds since the state was entered
        float duration = 0; // seconds spent in it
    };
    StateHistory();

    int Current() const { return records.front().state; }
    void Push(int state);
    void Tick(float dt);
    // Share of the last `window` seconds (-1: the standard window, cached) spent in the state;
    // 0 when the history covers no time yet.
    float TimeShare(int state, float window = -1.0f);

    void Save(FileClass& file) const;
    // Throws an Engine_Error (naming `who`) on a cut record or a count past the bytes left.
    void Load(FileClass& file, const char* who);

    std::vector<Record> records; // [0] newest
    float pending = 0;
    float cache[STATE_COUNT_REAL] = {};
    int32_t hflags = 1; // bit 0 cache stale, bit 1 time pending
};

// A request as callers file it (passed by value).
struct StateRequest {
    int state = STATE_NONE;
    const char* reason = "";
    Model_Entity_class* target = nullptr;
    std::optional<Vector3D> position;
    bool unconditional = false;
    bool raw = false; // skip the health and distance rewriting
    // An attack on a place without a human target (missions): the position is the place.
    bool kill_position = false;
};

// A queued request (owned by the queue).
struct QueuedRequest {
    int32_t state = STATE_NONE;
    Model_Entity_class* target = nullptr;
    std::optional<Vector3D> position;
    uint8_t unconditional = 0;
    int32_t original = STATE_NONE;
    const char* reason = ""; // not owned, not saved
    bool kill_position = false;
};

// The fifteen conditions of deferred requests, by their saved number (0 none). The states
// that own them register a test (Register_Deferred_Condition); the argument of a condition
// is the owning state object of the behaviour, which the test derives from the behaviour and
// the number, so nothing but the number is kept.
constexpr int DEFERRED_CONDITION_COUNT = 15;
constexpr int DEFERRED_NEVER = 6;
class BehaviourState;
using Deferred_Test = bool (*)(BehaviourState& behaviour, int condition, Model_Entity_class* target,
                               const Vector3D* position);
// Sets the test of a condition 1..15 (others are refused: false).
bool Register_Deferred_Condition(int condition, Deferred_Test test);
// Whether the number names a condition (1..15).
bool Is_Deferred_Condition(int condition);

struct DeferredRequest {
    int32_t first_state = STATE_NONE;
    const char* reason = "";
    Model_Entity_class* target = nullptr;
    std::optional<Vector3D> position;
    float period = 1.0f;
    int32_t max_failures = 1;
    int32_t condition = 0; // 1..15
    bool check_now = false;
    int32_t first_threshold = 0x7fffffff;
    int32_t second_state = STATE_NONE;
    int32_t second_threshold = 0x7fffffff;
    int32_t third_state = STATE_NONE;
    // Kept by the record.
    float elapsed = 0;
    int32_t failures = 0;
    int32_t checks = 0;
};

struct BehaviourTimer {
    int32_t id = 0;
    float period = 1.0f;
    float elapsed = 0;
};

// What the behaviour knows of an entity it deals with.
struct Behaviour_Target_Info {
    bool human = false;  // an NPC body or the player
    bool player = false; // the player character
    bool npc = false;    // an NPC body with a behaviour
    bool car = false;
    bool alive = true;
    int npc_type = -1;                    // of an NPC
    bool is_protected = false;            // an NPC whose behaviour carries BF_PROTECTED
    bool in_car = false;                  // a human sitting in a car
    bool passenger = false;               // a human in a car seated as a passenger
    bool player_car = false;              // a car the player drives, or the player in a car
    bool chased = false;                  // a car already chased by a cop
    bool employer = false;                // a mission employer
    bool referred = false;                // someone has picked it as a target (its referrers)
    float speed = 0;                      // a human's movement speed (units per second)
    Model_Entity_class* driver = nullptr; // a car's driver
    Vector3D position;
    // A human in a car: the car. A car: its owner (null none), its offence bits (0 a red
    // light, 1 and 2 movement rules) and its speed squared (units per second).
    Model_Entity_class* car_entity = nullptr;
    Model_Entity_class* car_owner = nullptr;
    uint32_t offences = 0;
    float car_speed2 = 0;
    // A car: its car AI's mode (-1: no car AI), whether it stands on all its wheels, and the
    // NPC walking to it to take it (null: free).
    int car_mode = -1;
    bool on_wheels = true;
    Model_Entity_class* claimant = nullptr;
    // A human that aims: whether it holds a weapon that can aim (an NPC's held weapon, the
    // player's current weapon other than the empty hand), the muzzle point and the aim
    // direction (unit, world).
    bool armed = false;
    Vector3D muzzle, aim;
    // An NPC's behaviour (valid for the frame it was described in; not owned).
    BehaviourState* behaviour = nullptr;
    // Half the larger of the model's bounding box extents in x and y, and its bounding
    // radius (the car's for a human in a car).
    float half_width = 0.25f;
    float radius = 0.5f;
    // The player: the best rating (0..1) of its weapons that have ammunition.
    float weapon_rating = 1.0f;
    // Guarded property: the entity carries the guarded flag (ENTITY_TAKEN_MARK: a car taken
    // over, an item taken as theft); a human carries such an item in its inventory.
    bool guarded = false;
    bool carries_guarded = false;
    // A car: where it stood when its current driver took the wheel (its parking place for
    // the owner who finds it driven off); false: nobody has taken it since it was made.
    bool has_entry_point = false;
    Vector3D entry_point;
    // A car: the point beside it where one gets out or in (GetCarExitPoint); false: not known
    // (the car's position stands for it).
    bool has_exit_point = false;
    Vector3D exit_point;
};

// A trip's home: the AI world (location id) and the road section (its road key and its index
// among the world's sections of that key) where the car stood, and the direction on it.
struct Car_Home {
    int32_t location = -1; // -1: no world
    bool has_section = false;
    int32_t road_key = 0;
    int32_t index = -1;    // -1: not found
    int32_t direction = 1; // +1 or -1
};

// A command to the car AI: 1 unpark; 2 wander (`report_roads`: report every road); 3 drive to
// the home; 4 drive to a point with the chase id; 6 park; 7 brake.
struct Car_AI_Command {
    int command = 0;
    uint8_t report_roads = 0;
    Car_Home home;
    float x = 0, y = 0;
    int32_t chase_id = -1;
    uint8_t replan = 0; // command 4 of a pursuit: 1 when the route is planned again
};
constexpr int CAR_COMMAND_UNPARK = 1;
constexpr int CAR_COMMAND_WANDER = 2;
constexpr int CAR_COMMAND_HOME = 3;
constexpr int CAR_COMMAND_POINT = 4;
constexpr int CAR_COMMAND_PARK = 6;
constexpr int CAR_COMMAND_FRENZY_CHASE = 8;
// Car AI modes the driver reads.
constexpr int CAR_MODE_STANDING = 2;
constexpr int CAR_MODE_PARKED = 3;
constexpr int CAR_MODE_FLYING = 6;

// The NPC's car and its AI, as far as the behaviour commands them (the traffic's car AI and
// the vehicles' car in the running game).
class Behaviour_Car_AI {
  public:
    virtual ~Behaviour_Car_AI() = default;
    virtual void ClearCommands() = 0;
    virtual void Post_Command(const Car_AI_Command& command) = 0;
    virtual int Mode() = 0;
    // Where the car stands: its home world, and its road section or the nearest one.
    virtual Car_Home Locate() = 0;
    virtual Vector3D Position() = 0;
    // The car's emergency flag, its passenger places, its actions ("pursuit_start" ...).
    virtual void Set_Emergency(bool on) = 0;
    virtual bool Passenger_Places_Empty() = 0;
    virtual void Start_Car_Action(const char* name) = 0;
    // Opens the doors and lets the passengers out; closes them again.
    virtual void Begin_Unloading() = 0;
    virtual void End_Unloading() = 0;
};

// The NPC's body as the behaviour sees it.
class Behaviour_Body {
  public:
    virtual ~Behaviour_Body() = default;
    virtual Model_Entity_class* Self() = 0;
    virtual CHumanCharacteristics& Characteristics() = 0;
    virtual int Hit_Points() = 0;
    virtual int Max_Hit_Points() = 0;
    virtual bool Dead() = 0;
    virtual bool In_Car() = 0;
    virtual bool Passenger() = 0;
    virtual Vector3D Position() = 0;
    // Whether the held or a usable carried weapon has its class bit (class - 1) in the mask.
    virtual bool Has_Weapon_Of_Class(int mask) = 0;
    virtual void Request_Action(const HumanActionRequest& request) = 0;
    virtual void Cancel_Action(uint32_t type) = 0;
    virtual void Reset_Movement_Mode() = 0;
    virtual Behaviour_Target_Info Describe(Model_Entity_class* entity) = 0;
    // Whether the NPC is in the player's space within `range` units (3D) of the player.
    virtual bool Near_Player(float range) = 0;
    // The NPC's car AI while it sits in a car (null otherwise).
    virtual Behaviour_Car_AI* Car_AI() = 0;
    // The live entity of a kernel id carried by a message (null: none, or not an entity).
    virtual Model_Entity_class* Resolve(uint32_t kernel_id) = 0;
    // Perception: the eye point and view direction (unit), the humans registered around the
    // NPC within `reach` of the eye (the player among them when he is inside the box), and
    // whether nothing hides the target point from the eye (walls on the NPC's level, portals
    // between levels, the world for the player).
    virtual void Eye(Vector3D& eye, Vector3D& direction) = 0;
    // Whether this is the body's first frame (perception then runs at once).
    virtual bool First_Frame() = 0;
    virtual void Candidates(const Vector3D& eye, float reach,
                            std::vector<Model_Entity_class*>& out) = 0;
    virtual bool Line_Clear(const Vector3D& eye, Model_Entity_class* target,
                            const Vector3D& point) = 0;
    // The walking layer: a route to within 2.5 units of the point (false: none), whether the
    // body walks a program whose last waypoint lies within 2.5 units of the point, and the stop.
    virtual bool Walk_Near(const Vector3D& point, bool check_free_space) = 0;
    virtual bool Walking_Near(const Vector3D& point) = 0;
    virtual void Start_Walking(int pace) = 0;
    virtual void Stop_Walking() = 0;
    // Whether the body still walks a program after it got up, and the walk resumed.
    virtual bool Walking_Program() { return false; }
    virtual void Resume_Walking() {}

    // The services' view of the body (defaults: a body that holds and carries nothing).
    // The heading of the forward axis (radians about z).
    virtual float Facing() { return 0.0f; }
    // The part of the ground-plane segment free of obstacles on the body's level (0..1).
    virtual float Free_Fraction(const Vector3D& from, const Vector3D& to) { return 1.0f; }
    // Whether the held weapon's class bit is in the mask; whether the hands hold anything;
    // the names of the usable carried weapons whose class bit is in the mask.
    virtual bool Holds_Weapon_Of_Class(int mask) { return false; }
    virtual bool Holds_Anything() { return false; }
    virtual std::vector<std::string> Weapons_Of_Class(int mask) { return {}; }
    // The body's turn-complete flag (set when a turn to face an entity is done).
    virtual bool Turn_Complete() { return false; }
    virtual void Clear_Turn_Complete() {}
    // Opens the barter window between the player and this NPC.
    virtual void Start_Barter(Model_Entity_class* player) {}
    // The behaviour keeps a reference to the entity: it must hear of its destruction
    // (OnObjectDestroyed).
    virtual void Watch(Model_Entity_class* entity) {}
    // The driver asks to leave its car (false: it cannot); marks the body as reinforcement.
    virtual bool Leave_Car() { return false; }
    virtual void Mark_Reinforcement() {}
    // Marks a car as pursued by a cop (read back as Behaviour_Target_Info::chased).
    virtual void Mark_Pursued(Model_Entity_class* car) {}
    // The car the NPC sits in (null: none) and its root body's hit points (false: none).
    virtual Model_Entity_class* Car() { return nullptr; }
    virtual bool Car_Health(int& hit_points, int& max_hit_points) { return false; }
    // What an aim at the NPC must pass through: the point (its car's position when it sits in
    // one, else its own), half the diagonal of the bounding box, half the smaller of its x and
    // y extents (false: no shape, nothing can aim at it).
    virtual bool Target_Shape(Vector3D& point, float& sphere, float& core) { return false; }

    // The attacking state's links: the body refers to a target (on) or no longer (off); how
    // many bodies that refer to the entity have a behaviour of the type.
    virtual void Refer(Model_Entity_class* target, bool on) {}
    virtual int Referrers_Of_Type(Model_Entity_class* target, int type) { return 0; }
    // The held weapon's range (units), spread (percent) and the muzzle point (false: no
    // weapon in hand), and the body's aim direction (unit).
    virtual bool Weapon_Cone(float& range, float& spread, Vector3D& muzzle) { return false; }
    virtual Vector3D Aim_Direction() { return Vector3D(1, 0, 0); }
    // The weapon combination of the two bodies' armaments: the number of ranges (0 none)
    // and the ranges [from, to]; false when the game has no combination table.
    virtual bool Combination(Model_Entity_class* target, int& ranges, float from[2], float to[2]) {
        return false;
    }
    // The effectiveness (CWeapon::EffectivenessAt) of the first usable carried weapon of a
    // class 1 or 2 at a distance; the name of the held weapon ("" none).
    virtual float Effectiveness(int weapon_class, float distance) { return 0.0f; }
    virtual std::string Held_Weapon_Name() { return ""; }
    // The guards' view: the local player (null: none), whether the body carries a key that
    // fits the entity, and whether the body is a gate guard.
    virtual Model_Entity_class* Player() { return nullptr; }
    virtual bool Has_Key_For(Model_Entity_class* entity) { return false; }
    virtual bool Gate_Guard() { return false; }
    // The robot walker's body: its attack keeps the robots' distance, fires in bursts and
    // plans no timed moves.
    virtual bool Robot() { return false; }
    // Whether the segment (in the body's space) hits the world or a body (the robot's burst
    // line test; false: nothing in the way).
    virtual bool Segment_Blocked(const Vector3D& from, const Vector3D& to) { return false; }
    // Whether the target stands in another AI world than the NPC's walking world (false: the
    // same one, or either has none), and a run to the target's place through the portals into
    // its world (false: no route).
    virtual bool In_Other_World(Model_Entity_class* target) { return false; }
    virtual bool Walk_Into_World_Of(Model_Entity_class* target) { return false; }
    // Whether a portal of the body's space lies on the segment (a spot that sees its target
    // only through a portal is no spot to attack from).
    virtual bool Portal_Between(const Vector3D& from, const Vector3D& to) { return false; }
    // The walk to a car: the cars within `reach` (a box round the NPC, on its level) whose car
    // AI is in the mode; the points beside the car's front doors where one gets in (0 to 2
    // written, left door first); the NPC's claim on a car (true: it walks to take it; false:
    // it gives the car up).
    virtual void Cars_In_Mode(float reach, int mode, std::vector<Model_Entity_class*>& out) {}
    virtual int Car_Door_Points(Model_Entity_class* car, Vector3D points[2]) { return 0; }
    virtual void Claim_Car(Model_Entity_class* car, bool claimed) {}
    // Forgets the body's pending entry into a car (its car link).
    virtual void Cancel_Car_Entry() {}

    // Where the object stands for a walk around it (walking.h); false: nothing to walk
    // around (no entity the body knows).
    virtual bool Around_Place(Model_Entity_class* object, Around_Object& out) { return false; }
    // A program of the walking layer to a spot `distance` from the object
    // (MovementProgram::BuildAroundObject: mode, route check); null: no walking layer, nothing
    // to walk around, or no spot serves.
    std::unique_ptr<MovementProgram> Program_Around(Model_Entity_class* object, int mode,
                                                    float distance, bool check);

    // The NPC's walking layer (walking.h; owned by its controller; null: none).
    struct Walking_Layer* walking = nullptr;
};

// The marker position that missions use for "attack, kill at this place" requests without a
// human target. It is told apart from real positions by its address, never by its value.
const Vector3D& Kill_Position_Marker();

// The base of every NPC's behaviour: the common record and the handler slots. The NPC types
// (npc_behaviour_types.h) supply the slots that the base leaves to them.
class BehaviourState {
  public:
    explicit BehaviourState(Behaviour_Body& body);
    virtual ~BehaviourState();
    BehaviourState(const BehaviourState&) = delete;
    BehaviourState& operator=(const BehaviourState&) = delete;

    // ---- handler slots left to the NPC type ----
    virtual int GetNpcType() const = 0;
    virtual float GetSwitchProbability(int state, Model_Entity_class* target,
                                       const Vector3D* position) = 0;
    virtual void Execute(float dt) = 0;
    virtual void FirstUpdate() = 0;
    virtual void ReactToSeen(float dt) {}
    virtual void OnTimer(int id) {}
    virtual void TickFearLevel(float dt) {}
    virtual void TickFright(float dt) {}
    virtual void AddAttackTarget(Model_Entity_class* target) {}
    virtual void AddAnnoyance(Model_Entity_class* object) {}
    virtual void EnterNeutral() {}
    virtual void EnterSlightlyAnnoyed() {}
    virtual void EnterSeriouslyAnnoyed() {}
    virtual void EnterAttacking() {}
    virtual void EnterFleeing() {}
    virtual void EnterFrightened() {}
    virtual void EnterPanicked() {}
    virtual void LeaveNeutral() {}
    virtual void LeaveSlightlyAnnoyed() {}
    virtual void LeaveSeriouslyAnnoyed() {}
    virtual void LeaveAttacking() {}
    virtual void LeaveFleeing() {}
    virtual void LeaveFrightened() {}
    virtual void LeavePanicked() {}
    virtual void OnObjectGone() {}
    // Someone else got into the car this NPC walks to (or stands at to take).
    virtual void OnCarOccupied() {}
    // Lets go of the spot reserved to stand at (the attacking state's); nothing by default.
    virtual void ReleaseReservedSpot() {}
    virtual void OnNoise(int kind, Model_Entity_class* source, int value) {}
    virtual void OnCarAlarm(Model_Entity_class* car, Model_Entity_class* culprit) {}
    // Someone (the entity) has got in at the wheel of a car that carries the guarded flag.
    virtual void OnGuardedCarEntered(Model_Entity_class* entity) {}
    virtual void OnEnteredCarHook(Model_Entity_class* car) {}
    virtual void OnTargetReached() {}
    virtual void OnTargetUnreachable() {}
    // A state's request to leave the car failed.
    virtual void OnCannotLeaveCar() {}
    // Another NPC (its body) has started to be annoyed at this one.
    virtual void OnAnnoyingSomeone(Model_Entity_class* annoyed) {}
    // Pushed by a human or a car; `fraction` is the damage as a share of the maximum hit
    // points.
    virtual void OnPushed(Model_Entity_class* culprit, float fraction) {}

    // ---- handler slots with a base behaviour ----
    // Message 104 (noise: f32 radius, u8 kind, i32 value) and 109 (car alarm: the culprit's
    // entity). `payload` starts after the message number; `size` bounds it.
    virtual void OnMessage(Model_Entity_class* sender, int number, const uint8_t* payload,
                           size_t size);
    virtual void OnObjectDestroyed(Model_Entity_class* object, bool is_entity, bool is_human);
    virtual void OnEnteredCar(Model_Entity_class* car);
    virtual void OnKnockedDown() { flags |= BF_SUSPENDED; }
    virtual void OnGotUp();
    virtual void OnDeath();
    virtual void OnCarAirborne() { flags |= BF_CAR_AIRBORNE; }
    virtual void OnCarLanded() { flags &= ~BF_CAR_AIRBORNE; }
    virtual void OnSleep();
    virtual void OnWake() { flags &= ~BF_ASLEEP; }
    virtual void SetUnprotected(bool unprotected);
    virtual void SetGuardPost(bool aggressive, bool walking, float x, float y, float radius,
                              float guarded_radius) {}
    virtual float GetIntensity() { return 1.0f; }
    // The accumulated fear and its strongest source (none: null).
    virtual float GetFearLevel() { return 0.0f; }
    virtual Model_Entity_class* GetFearSource() { return nullptr; }
    virtual bool IsLineOfFireClear() { return true; }
    virtual Model_Entity_class* GetAttackTarget() { return nullptr; }
    // The whole behaviour's saved block; the base's version writes the common block.
    virtual void Save(FileClass& file);
    virtual void Load(FileClass& file);

    // ---- perception ----
    void Perceive(float dt);
    // Distance and cone test of a point from the eye (the cone is skipped on request).
    bool IsPointInView(const Vector3D& point, bool ignore_field_of_view);
    bool CanSee(Model_Entity_class* entity, bool ignore_field_of_view);

    // ---- services ----
    // 0 unreachable, 1 new route started, 2 current route still good, 3 arrived.
    int CheckApproach(bool forced);
    void ApproachObject();
    bool RecheckApproach();
    void StopApproach() { flags &= ~BF_APPROACHING; }

    void TurnToPoint(float x, float y);
    void TurnToOpenSpace(float distance);
    // Draws a weapon whose class bit (class - 1) is in the mask; false when there is none.
    bool DrawWeapon(int mask);
    bool HasWeaponOfClass(int mask) { return body.Has_Weapon_Of_Class(mask); }
    // The barter sequence when the player uses the NPC.
    virtual void OnUsedByPlayer(Model_Entity_class* player);
    virtual bool TickBarterStart();
    virtual bool TurnToPartner();
    virtual void StopTurningToPartner();

    // ---- requests and switching ----
    void RequestStateSwitch(StateRequest request);
    void RequestDeferredState(DeferredRequest request);
    bool IsRequestValid(int state, Model_Entity_class*& target, const Vector3D*& position);
    bool DoSwitch(const QueuedRequest& request);
    void Update(float dt);
    bool ReturnToNeutral(const char* reason, bool unconditional);
    void OpenGateForPlayer();

    // ---- timers ----
    void AddTimer(int id, float period);
    void RemoveTimer(int id);
    void ResetTimer(int id);
    void AdvanceTimer(int id, float seconds);

    // ---- the common block of the saved game ----
    void SaveCommon(FileClass& file) const;
    // Throws an Engine_Error naming the NPC on a cut block, a count past the bytes left or
    // an unknown deferred condition.
    void LoadCommon(FileClass& file);

    int Current() const { return history.Current(); }
    Behaviour_Body& Body() { return body; }

    // ---- the common record ----
    Model_Entity_class* object = nullptr;
    Vector3D object_point;
    Model_Entity_class* second_entity = nullptr;
    uint32_t flags = BF_FIRST_UPDATE;
    Model_Entity_class* user = nullptr;
    std::vector<QueuedRequest> queue;
    std::vector<DeferredRequest> deferred;
    std::vector<BehaviourTimer> timers;
    int32_t activity = 0;
    int32_t activity_flags = 0;
    float activity_time = 0;
    float activity_duration = 0;
    int32_t original_request = STATE_NONE;
    int32_t mission_flags = 0;
    float object_check_timer = 0;
    float perception_timer = 0;
    int32_t spare_word = 0;
    Model_Entity_class* partner = nullptr;
    std::vector<Model_Entity_class*> seen;
    int32_t visible_count = 0;
    int32_t hostility[TARGET_KIND_COUNT] = {1, 1, 1, 1, 1, 1};
    StateHistory history;
    std::string reason;

  protected:
    Behaviour_Body& body;

  private:
    void Run_Approach_Check(bool forced);
    float Value(int index);
    void Run_Deferred(float dt);
    bool Test_Condition(DeferredRequest& record);
    void Leave(int state);
    void Enter(int state, Model_Entity_class* target);
};
