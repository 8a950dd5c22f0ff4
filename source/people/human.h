// CHuman: the body of every person in the city. A physical entity whose model carries an
// ACTIONS script that animates it; on top of the physical entity it keeps the state of a person
// (posture, medium, weapon, car, armour, the aim and head controllers), a queue of action
// requests and the action methods through which the player, the NPC behaviour, cars and the
// network replay drive it. The NPC human, the player character and the robot walker derive
// from it.
//
// The action methods start named actions of the model's script ("go", "run", "jump",
// "draw_%s", "death_stay_forward" ...) and keep the running action in one of four handles
// (gesture, movement, weapon, stance) and the death handle; OnActionFinished clears a handle
// when its action ends. Whether an animation plays is read from the script's states through the
// action table (CHumanActionTable).
//
// Saved state, after the physical entity's (little-endian; a string is a u32 length and the
// bytes; a save id is the entity's kernel id when saved, 0 none):
//   u32      state word with HUMAN_PASSENGER, HUMAN_IN_CAR and HUMAN_ARMOURED cleared (they are
//            restored by ReattachAfterLoad)
//   u32      controller flags
//   6 x u32  save ids of the weapon, the armour, the helmet, the car, the head target and the
//            aim target
//   u32      count of queued requests (at most HUMAN_SAVE_MAX_REQUESTS), then per request:
//            u32 type, u32 channel, and by type: 4, 5, 30, 32 an f32; 10 two u32 (the second
//            argument first); 14 a string (the weapon name, at most HUMAN_NAME_LIMIT bytes);
//            33 a save id (the car); 34, 35 one byte; others nothing
//   u8       HUMAN_SAVE_END
// A record cut short, a count past the limit or the bytes left, or an over-long name fails the
// load with an Engine_Error that names the entity. The end byte is read and not checked.
//
// Main thread only.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"
#include "core/string_class.h"
#include "physics/dynamic_entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RunningAction;
class ActionGroup;
class CActions;
class CHuman;
class CInventory;

// The skeleton figures' head cube: its side (world units) and colour (0xRRGGBB).
constexpr float HUMAN_SKELETON_HEAD_CUBE = 0.2f;
constexpr uint32_t HUMAN_SKELETON_HEAD_COLOR = 0xffffff;

// HumanStateWord bits.
constexpr uint32_t HUMAN_UNDER_WATER = 0x1;
constexpr uint32_t HUMAN_SWIMMING = 0x2;
constexpr uint32_t HUMAN_JUMPING = 0x4;
constexpr uint32_t HUMAN_MONEY_GIVEN = 0x10;
constexpr uint32_t HUMAN_PLAYER_BODY = 0x20;
constexpr uint32_t HUMAN_AIM_ON = 0x40;
constexpr uint32_t HUMAN_HEAD_ON = 0x80;
constexpr uint32_t HUMAN_CROUCHED = 0x100;
constexpr uint32_t HUMAN_BORED = 0x200;
constexpr uint32_t HUMAN_ARMOURED = 0x400;
constexpr uint32_t HUMAN_EXIT_SCHEDULED = 0x800;
constexpr uint32_t HUMAN_IN_CAR = 0x1000;
constexpr uint32_t HUMAN_DEAD = 0x2000;
constexpr uint32_t HUMAN_LOCAL_MOVE = 0x4000;
constexpr uint32_t HUMAN_FIRST_FRAME = 0x8000;
constexpr uint32_t HUMAN_ROLLING = 0x10000;
constexpr uint32_t HUMAN_AIRBORNE = 0x20000;
constexpr uint32_t HUMAN_PROGRAM = 0x40000;
constexpr uint32_t HUMAN_RENEW_PROBE = 0x80000;
constexpr uint32_t HUMAN_MAY_SCREAM = 0x100000;
constexpr uint32_t HUMAN_HIDE_PENDING = 0x200000;
constexpr uint32_t HUMAN_AIM_FRESH = 0x400000;
constexpr uint32_t HUMAN_FIRE_REQUESTED = 0x800000;
constexpr uint32_t HUMAN_MOVING = 0x1000000;
constexpr uint32_t HUMAN_HEAD_REACHED = 0x2000000;
constexpr uint32_t HUMAN_AIMED = 0x4000000;
constexpr uint32_t HUMAN_SELLER = 0x8000000;
constexpr uint32_t HUMAN_PASSENGER = 0x10000000;
constexpr uint32_t HUMAN_ALTERNATE_FIRE = 0x20000000;
constexpr uint32_t HUMAN_MARKED = 0x80000000;

// HumanControllerFlags bits.
constexpr uint32_t CONTROL_AIM_WEAPON = 0x1;
constexpr uint32_t CONTROL_TURN_BODY = 0x2;
constexpr uint32_t CONTROL_REMEMBER_TARGET = 0x4;
constexpr uint32_t CONTROL_BODY_RELATIVE = 0x8;
constexpr uint32_t CONTROL_DIRECTION = 0x10;
constexpr uint32_t CONTROL_HEAD_DIRECTION = 0x20;
constexpr uint32_t CONTROL_HEAD_POINT = 0x40;
constexpr uint32_t CONTROL_HEAD_TURNS_BODY = 0x80;
constexpr uint32_t CONTROL_HEAD_PERMANENT = 0x100;
constexpr uint32_t CONTROL_WEAPON_ALONE = 0x200;
constexpr uint32_t CONTROL_AIM_ABOVE = 0x400;

// Request channels.
constexpr uint32_t HUMAN_CHANNEL_GESTURE = 1;
constexpr uint32_t HUMAN_CHANNEL_MOVEMENT = 2;
constexpr uint32_t HUMAN_CHANNEL_WEAPON = 3;
constexpr uint32_t HUMAN_CHANNEL_STANCE = 4;

// Request types whose argument the saved game keeps.
constexpr uint32_t HUMAN_REQUEST_DRAW_WEAPON = 14;
constexpr uint32_t HUMAN_REQUEST_ENTER_CAR = 33;

// The byte that ends the human's saved state; the limits of its records.
constexpr uint8_t HUMAN_SAVE_END = 0xEE;
constexpr uint32_t HUMAN_SAVE_MAX_REQUESTS = 4096;
constexpr uint32_t HUMAN_NAME_LIMIT = 256;

// Message numbers (first payload byte, kind-2 game channel) the human sends to the objects
// around it: a weapon was drawn, a shot was heard.
constexpr uint8_t MESSAGE_WEAPON_DRAWN = 102;
constexpr uint8_t MESSAGE_SHOT_HEARD = 103;
// The reach of those notices: a box of +-200 units around the human.
constexpr float HUMAN_NOTICE_REACH = 200.0f;

// How far (world units) a human puts a thing down in front of itself.
constexpr float HUMAN_PLACE_DISTANCE = 2.0f;
// A dropped item: the directions tried (every 0.314159 rad from ahead toward the left) and how
// far each is cast (world units).
constexpr int HUMAN_DROP_DIRECTIONS = 20;
constexpr float HUMAN_DROP_DISTANCE = 5.0f;

// What stays of a rocket launcher put down from the hand.
constexpr const char* HUMAN_ROCKET_LAUNCHER = "Rlauncher";
constexpr const char* HUMAN_EMPTY_LAUNCHER_MODEL = "low_rlauncher.tkm";
constexpr const char* HUMAN_EMPTY_LAUNCHER_NAME = "Empty rocket launcher";

// The root body's hull flag that enables its second threshold hook, a person's death; the
// threshold is 0 hit points.
constexpr uint32_t HUMAN_DEATH_HOOK_FLAG = 0x8000000;

// Inventory kinds of the armour entries (8, 16, 256, 512).
constexpr uint32_t HUMAN_ARMOUR_KINDS = 792;
// The root body flag of an armour suit's model; the body's hit points are its protection.
constexpr uint32_t HUMAN_SUIT_BODY_FLAG = 0x80;

// One queued action request. The argument belongs to the request: a float, two words, a
// weapon name, an entity (request 33, the car; watched by the human) or a byte, by type.
struct HumanActionRequest {
    uint32_t type = 0;
    uint32_t channel = 0;
    float value = 0;                      // 4, 5, 30, 32
    uint32_t words[2] = {0, 0};           // 10
    std::string name;                     // 14
    Model_Entity_class* entity = nullptr; // 33
    uint8_t byte = 0;                     // 34, 35, 39
    // 21 to 28: the direction or point (world units) and the flags a to e of the aim and head
    // setters (the head requests read b and c as their two flags). The target entity of 23
    // and 26 is `entity`.
    Vector3D vector;
    uint8_t flags[5] = {0, 0, 0, 0, 0};
    // Queued from another player's message 81 (a copy not owned here takes only those).
    bool replayed = false;
};

// A procedural limb bend after a hit: the node, its initial override rotation, the bend angle
// (+-pi/4) and the time left (seconds, from 1.0).
struct HitBendRecord {
    uint16_t node = 0;
    Matrix3D initial = Matrix3D::Identity();
    float angle = 0;
    float remaining = 1.0f;
};

// The state and group indexes of one script (-1 absent). Two tables exist; each is filled once,
// from the first model constructed with it.
struct CHumanActionTable {
    enum State {
        GO,
        GO_BACK,
        RUN,
        RUN_BACK,
        CLIMB,
        SWIM,
        ROLLED,
        FLY,
        BORED,
        SHOOT_WEAPON,
        JUMP,
        TWO_HANDED,
        DYING,
        ROTATE,
        SHOOT,
        RELOAD,
        CONTROLLED,
        STATE_COUNT
    };
    enum Group { ALL, UPPER_PART, HEAD, ONLY_HEAD, GROUP_COUNT };
    bool initialised = false;
    int states[STATE_COUNT];
    int groups[GROUP_COUNT];

    // Fills the table from the script unless it already is.
    void Fill(const CActions& actions);
    // The first table, or the second for a non-zero table choice.
    static CHumanActionTable& Get(int choice);
    // Empties both (tests build models with different scripts).
    static void Reset_All();
};

// What the human asks of subsystems that sit above it (null hooks: the service does not exist).
struct Human_Services_Hooks {
    // The human detail multiplier of the options menu, used as LODDistanceMultiplier while a
    // human is drawn; null: the setting stays.
    float (*detail_multiplier)() = nullptr;
    // A human has just died (Die, once per death: it was not dead before); null: nobody is
    // told. The missions book kills and key characters here.
    void (*died)(CHuman& human) = nullptr;
    // A human has taken the driver's seat of a car (EnterCar as driver, after it sits in);
    // null: nobody is told. The behaviour marks a car the player takes over and tells the
    // guards around.
    void (*entered_car)(CHuman& human, Model_Entity_class& car) = nullptr;
};
Human_Services_Hooks& Human_Services();

// The weapon in a human's hand as the human drives it: the fire modes (0 primary, 1 alternate)
// and the weapon's parameters. The game's weapons (CWeapon) are driven through an adapter of
// the human's; any other held entity that is no Human_Weapon is drawn and held but never fires.
class Human_Weapon {
  public:
    virtual ~Human_Weapon() = default;
    virtual void StartFire(int mode) = 0;
    virtual void StopFire(int mode) = 0;
    // Takes clips from the holder's inventory.
    virtual void Reload(CHuman& holder) = 0;
    // One shot from the holder's position along the direction.
    virtual void ShotEffect(CHuman& holder, const Vector3D& origin, const Vector3D& direction) = 0;
    virtual bool HasHolder() const = 0;
    // The mode's range (units), capacity and single-shot flag.
    virtual float Range(int mode) const = 0;
    virtual int Capacity(int mode) const = 0;
    virtual int SingleShot(int mode) const = 0;
    // Cartridges loaded in the mode (a weapon that counts none is never empty).
    virtual int Loaded(int mode) const { return 1; }
    // Aim angle offsets (radians) given at the event "check_angle".
    virtual float YawOffset() const { return 0; }
    virtual float PitchOffset() const { return 0; }
};

// A developer's test script that drives a human body (the scene layer's human debug scripts,
// devtools/human_script.h). CHuman::Execute steps the script attached to the body every frame
// and stores back what Step returns: the script while it runs, null once it has ended. The
// script belongs to whoever attached it, which detaches it before it goes.
class Human_Debug_Script {
  public:
    virtual Human_Debug_Script* Step(Model_Entity_class* entity, float frame_time) = 0;

  protected:
    ~Human_Debug_Script() = default;
};

class CHuman : public Dynamic_Entity_class {
  public:
    // The physical entity's arguments; then the table choice (non-zero: the second table and no
    // speed measurement), a reserved word and the owned-locally flag (0 clears
    // ENTITY_OWNED_HERE).
    CHuman(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
           const Vector3D* position, const Matrix3D* orientation, CModel* model, int32_t priority,
           int skin, int table_choice = 0, uint32_t reserved = 0, bool owned_locally = true);
    ~CHuman() override;

    // The human behind a kernel object, or null.
    static CHuman* From_Execute(ExecuteObject* object);
    // Every human that exists, in the order made: the constructor adds it, the destructor
    // removes it. The traffic looks here for the people on foot in its way.
    static const std::vector<CHuman*>& Existing();
    // Standing or walking in the open: alive, not in a car, not carried by another entity.
    bool On_Foot() const;

    // ---- overridden operations of the entity ----
    // The physical entity's drawing with LODDistanceMultiplier replaced by the human detail
    // multiplier (Human_Services) for its length; with the setting DebugLevel on, the skeleton
    // figures instead (DrawSkeleton).
    bool Draw(const Entity_Placement* placement) override;
    // The developer's figures of the body: a line from every node of the model's tree to its
    // parent (the render device's default colour) and a wire cube of HUMAN_SKELETON_HEAD_CUBE
    // around the first node of the only-head group.
    void DrawSkeleton();
    float GetFactor() override { return movement_rate; }
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;
    void OnActionFinished(const RunningAction& action) override;
    // The car's position while in a car.
    Vector3D GetPosition() const override;
    // The link transform of the model entity, then the worn suit follows the body.
    void UpdateLinkTransform(float time_step) override;
    bool IsWarm() override { return !(state & HUMAN_DEAD); }
    // The script's weapon and movement events ("check_angle", "null_angle", "hide_weapon",
    // "drop_weapon", "local_move", "throw_grenade", "show_grenade"); every other event goes to
    // the physical entity.
    void OnEvent(const char* event) override;

    // ---- added operations, in slot order ----
    // Aim angles toward a world point: body yaw (with the weapon yaw offset), the remainder the
    // body must turn, the pitch. Changes nothing.
    virtual void GetAimAngles(const Vector3D& point, float& yaw, float& remainder, float& pitch);
    virtual void AttachWeaponToHand();
    virtual void DetachWeaponFromHand();
    virtual void EnterMainPosition() {}
    virtual void EnterNormalMode() {}
    // Runs the queued requests whose channels are free (human_requests.cpp).
    virtual void ProcessActionQueue();
    virtual bool PlaceObjectInFront(Model_Entity_class* object, const Vector3D* direction);
    virtual bool DropItem(Model_Entity_class* item);
    virtual void DropAllItems();
    virtual bool DropWeapon();
    virtual void StartReadyAnimation();
    virtual void Climb(float speed);
    virtual void ReservedMotion(float) {}
    virtual void Swim(float speed, bool under_water);
    virtual void FearAndRun(float speed);
    // Seats the human on the car's link node as its driver (human_cars.cpp).
    virtual void SitInCar(Model_Entity_class* car, uint16_t link);
    virtual void ApplyAimAngles(float yaw, float pitch);
    virtual bool AimAt(const Vector3D& point, bool turn_body, bool smooth, bool aim_weapon);
    virtual void SetControlled(bool on);
    // Puts the human on foot beside the car's left (or right) door, behind it when jumping
    // out; the result of AlignToLink (HUMAN_EXIT_BLOCKED: still in the car).
    virtual int LeaveCar(bool left, bool jump_out = false, bool front = false);
    // Leaves by the left door (the right when `right`, or when the left spot is blocked),
    // opening a closed door first; 1 when an exit is under way or done.
    virtual int UseCarDoorToLeave(bool right);
    virtual void Kick();
    virtual void Pull();
    virtual void ShowAggression(int kind, int level);
    virtual void ReservedGestureA() {}
    virtual void ReservedGestureB() {}
    virtual void Use();
    virtual void Take();
    virtual void ReservedGestureC() {}
    virtual void Talk();
    virtual void Jump();
    virtual void ToggleCrouch();
    virtual void StandAfraid();
    virtual void SetAlternateFire(bool on);
    virtual void HideWeapon();
    virtual void DrawWeapon(const char* name);
    // hit_direction: world axes; running: the running variants; name: replaces the chosen one.
    virtual void Die(const Vector3D& hit_direction, bool running, const char* name);
    virtual void StandNormal(bool afraid);
    virtual void Fear();
    virtual void Stop();
    virtual void Rotate(float angle);
    virtual float GetRunSpeed();
    virtual void CancelCarEntry();
    virtual void BendOnHit(const Vector3D& hit_direction, uint16_t node);
    virtual void FireShot();
    virtual void Run(float speed);
    virtual void Go(float speed);
    // As driver: into the driver's seat at once; the local player tells every object
    // (PLAYER_MESSAGE_ENTERS_CAR_LOCAL) and takes the wheel. Not as driver: the human turns to
    // the car's side it stands on and makes the use gesture, whose "used" event opens the door
    // (Car_Entry_Used); it sits in once the door is open (a pending car operation). 1 when under
    // way.
    virtual int EnterCar(Model_Entity_class* car, bool as_driver = false);
    virtual void Reload();
    virtual void LowerWeapon(int mode);
    virtual void RaiseWeapon(int mode);
    virtual bool PlayFireAnimation(bool alternate);
    virtual void FinishReload();
    // A held weapon whose primary mode has no cartridge loaded is reloaded (CHuman::Reload),
    // unless the "shoot_weapon" state is set (the NPC's frame step).
    void Reload_Empty_Weapon();
    virtual void OnShotFired() {}
    // Boards as a passenger: on a free "Passenger link", or hidden inside.
    virtual void SitAsPassenger(Model_Entity_class* car);
    virtual void DropCorpseFromCar();
    virtual void PutOnArmour(Model_Entity_class* suit, bool quiet);
    // Takes a request by the rules of the queue (human_requests.cpp); the queue keeps its own
    // copy, the caller's argument stays the caller's.
    virtual void RequestAction(const HumanActionRequest& request);
    virtual void CancelRequests();
    // Removes every queued request of that type.
    void CancelRequests(uint32_t type);
    virtual float GetMoveSpeed();
    virtual void SetMoveSpeed(float speed);
    virtual void PutOnHelmet(Model_Entity_class* helmet);

    // ---- the kernel object's operations ----
    void Execute(float dt) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    void OnGameLoaded() override;
    // Messages 75 (armour attached) and 81 (a replayed request), then the physical entity's.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // ---- the aim and head controllers' setters (npc_aim.cpp) ----
    // The aim: a body-space direction, a world point or an entity, reached over a 0.5 s blend.
    // a: aim with the weapon; b: the body may turn; c: do not remember a target the body would
    // have to turn to; d: leave the weapon alone; e: aim 2 units above the entity's aim node.
    void AimInDirection(const Vector3D& direction, bool a, bool b, bool c, bool d);
    void AimAtPoint(const Vector3D& point, bool a, bool b, bool c, bool d);
    void AimAtEntity(Model_Entity_class* target, bool a, bool b, bool c, bool d, bool e);
    // The head: a body-space direction, a world point or an entity. turns_body: the head may
    // turn the body; permanent: the head follows for good.
    void HeadInDirection(const Vector3D& direction, bool turns_body, bool permanent);
    void HeadAtPoint(const Vector3D& point, bool turns_body, bool permanent);
    void HeadAtEntity(Model_Entity_class* target, bool turns_body, bool permanent);
    // Turns the head toward a world direction within MaxHeadViewAngle and +-pi/4 of pitch; the
    // rest turns the body when allowed. True when less than 0.05 rad is left to turn.
    bool LookAtHead(const Vector3D& direction, bool turn_body, bool smooth);
    // Requests 21 to 28 on the setters above.
    void Run_Look_Request(const HumanActionRequest& request);

    // ---- plain operations ----
    // ---- cars (human_cars.cpp) ----
    // The exit spot beside a car standing at `position` in `orientation`: HUMAN_EXIT_ON_FLOOR,
    // HUMAN_EXIT_NO_FLOOR (free, no floor found) or HUMAN_EXIT_BLOCKED. Sets exit_floor_height.
    int AlignToLink(Model_Entity_class* car, const Vector3D& position, const Matrix3D& orientation,
                    bool right, bool back, bool front);
    // Whether the human carries a key that fits the car ("AllCarKeys" counts only where the
    // developer settings allow it).
    bool HasKeyFor(Model_Entity_class& car);
    // The highest level of each kind of picklock the human carries (0 when none).
    void GetPicklockLevels(int& mechanical, int& electrical, int& alarm);
    // The pending car operation, once the car's script reports the awaited state.
    void Car_Operation_Step();
    // The use of the nearest car door within `reach` (world units) of the human; true when a
    // car took the use.
    bool Use_Nearest_Car(float reach);
    // The walk to a car door the car let the human through ("door_l_f", "door_r_f" or the
    // saddle "sedlo_f"): the pending operation sits in once the door stands open.
    void Approach_Car_Door(Model_Entity_class* car, const char* door);
    // One of the floor material's step sounds, chosen at random, at a world point (voice flags
    // HUMAN_POINT_VOICE_FLAGS, reach HUMAN_POINT_VOICE_DISTANCE); nothing for material 255 or
    // without a sound device.
    void PlayStepSound(uint8_t material, const Vector3D& at);
    // The car's part of the "used" event of a human on its way into a car (EnterCar not as
    // driver; nothing otherwise): the pending operation is armed for the door on the side the
    // human stands (its offset from the car along the car's left axis: "door_l_f" and
    // "left_door_open" on the left, "door_r_f" and "right_door_open" on the right), the car
    // opens that door unless it stands open, and, on the right side, the car becomes the human's
    // linked entity.
    void Car_Entry_Used();
    // Whether the human stands on the car's left side.
    bool On_Left_Of(const Model_Entity_class& car) const;
    // Turns the human upright to face the car's side it stands on.
    void Face_Car_Side(const Model_Entity_class& car);
    void TakeOffArmour(bool into_inventory);
    void UpdateArmour();
    void EquipBestArmour();
    // Whether a state of the action table is set (an index of -1 is not).
    bool Table_State(CHumanActionTable::State which) const;
    // The human's own items: the inventory of its model's first part, or null.
    CInventory* Inventory() const;
    // The first item of a name in the inventory that is not the local player's weapon (a
    // deferred entry is made), or null.
    Model_Entity_class* Find_Item(const char* name);
    // Takes the item out of the human's inventory when it is in it (it stays asleep).
    void Take_From_Inventory(Model_Entity_class& item);
    // The held weapon's fire interface, or null.
    Human_Weapon* Weapon_Ops();
    // The highest CWeapon::GetRating among the held and carried weapons that have ammunition
    // (loaded, or rounds for it in the inventory); 0 without one.
    float GetBestWeaponRating();
    // The weapon's name for the "%s" forms, lower-cased ("" without a weapon).
    std::string Weapon_Form(const char* format) const;
    const std::vector<HumanActionRequest>& Requests() const { return requests; }
    const std::vector<HitBendRecord>& Hit_Bends() const { return hit_bends; }
    const CHumanActionTable& Action_Table() const { return *table; }
    const ActionGroup* All_Group() const { return all_group; }

    // ---- fields ----
    std::vector<HitBendRecord> hit_bends;
    String_class awaited_car_state;
    uint8_t car_operation_armed = 0;
    Model_Entity_class* operation_car = nullptr;
    uint16_t door_node = MODEL_NO_NODE;
    uint32_t car_operation = 0;
    std::vector<HumanActionRequest> requests;
    RunningAction* gesture_action = nullptr;
    RunningAction* movement_action = nullptr;
    RunningAction* weapon_action = nullptr;
    RunningAction* stance_action = nullptr;
    RunningAction* death_action = nullptr;
    // The developer's test script that drives this body, or null (none after construction).
    Human_Debug_Script* debug_script = nullptr;
    Vector3D head_start_direction{1, 0, 0};
    float request_wait = 0;   // seconds
    float movement_speed = 0; // units per second
    float death_turn_rate = 0;
    float aim_body_yaw = 0;
    Vector3D floor_velocity;
    float boredom_interval = 0; // seconds
    float boredom_countdown = 0;
    float climb_speed = 0;
    float jump_rate = 0;
    float swim_speed = 0;
    float exit_floor_height = 0;
    float movement_rate = 1.0f;
    float step_length = 0;
    float weapon_motion_rate = 1.0f;
    float weapon_yaw_offset = 0, weapon_pitch_offset = 0;
    const ActionGroup* upper_part_group = nullptr;
    const ActionGroup* only_head_group = nullptr;
    const ActionGroup* head_group = nullptr;
    const ActionGroup* all_group = nullptr;
    Model_Entity_class* car = nullptr;
    std::vector<uint16_t> armour_nodes, body_nodes;
    OrientedBox3D body_box{{0, 0, 0}, {0, 0, 0}, Matrix3D::Identity()};
    Model_Entity_class* aim_target = nullptr;
    Model_Entity_class* aimed_at = nullptr;
    Vector3D aim_point;
    Vector3D aim_direction;
    float aim_blend = 0;
    uint32_t controller_flags = 0;
    Vector3D aim_body_direction;
    float head_blend = 0;
    Vector3D head_point;
    Model_Entity_class* head_target = nullptr;
    float walk_speed = 0; // units per second, animation 18
    float run_speed = 0;  // animation 22
    Model_Entity_class* weapon = nullptr;
    Model_Entity_class* armour = nullptr;
    Model_Entity_class* helmet = nullptr;
    uint32_t state = 0;
    float delayed_exit = 0;
    Vector3D look_direction{1, 0, 0};
    float death_turn_time = 0;
    // The human's accuracy, 0..100 (the NPC and the player set theirs).
    float accuracy = 100.0f;
    // Walking and running speed (km/h) of the person for GetRunSpeed.
    float walking_kmh = 5.0f, running_kmh = 15.0f;

  protected:
    // Starts a named action; the handle it is kept in, when given, receives the result.
    RunningAction* Start(const char* name, RunningAction** handle = nullptr);
    bool Script_State(const char* name) const;
    // The rate written to the animation players of the "all" group.
    void Apply_Movement_Rate();
    void Reset_Boredom();
    void Local_Move_Off();
    // The common start of Go and Run: false while jumping; else local move off, boredom reset,
    // moving on, and whether the speed asks for an animation (not 0).
    bool Begin_Move(float speed);
    // Kind-2 notice (one byte) to every object in the box of HUMAN_NOTICE_REACH.
    void Send_Notice(uint8_t number);
    Model_Entity_class* Watch(Model_Entity_class* other);
    // The body dies (OnDamageThreshold2) when its hit points run out: the hook flag and a
    // threshold of 0 on the model's own root body.
    void Arm_Death_Hook();
    // The script's events "controlled", "set_modifier", "bored" and "do_alt_shot"
    // (human_requests.cpp); false for any other text.
    bool On_Body_Event(const std::string& event);

  private:
    CHumanActionTable* table = nullptr;
    // The held CWeapon as a Human_Weapon (made on first use).
    std::unique_ptr<Human_Weapon> weapon_adapter;
};

// The voice of a sound played once at a world point: its flags and reach (world units).
constexpr uint32_t HUMAN_POINT_VOICE_FLAGS = 672;
constexpr float HUMAN_POINT_VOICE_DISTANCE = 100.0f;
// The polygon mask of the water surfaces (the secondary polygons).
constexpr uint32_t HUMAN_WATER_MASK = 0x20;

// The first water surface that the segment from `top` down to `bottom` crosses in the space:
// its height (world z) in `surface`; false when it crosses none (or there is no space).
bool Water_Surface_Between(Space_class* space, const Vector3D& top, const Vector3D& bottom,
                           float& surface);

// The weapons' calls into the humans that hold or carry them (Weapon_Services: the current
// weapon of a human, and its finish-reload, shot-fired, raise, fire-shot and reload calls).
// The game's services install it once.
void Install_Human_Weapon_Services();
