// HumanEntity: every person in the city that the player does not control. A human body with a
// brain (HumanController, owned; null: the person stands and only reacts to what befalls it),
// the person's values (CHumanCharacteristics), detail levels by camera distance, its own fall,
// roll and rise, its own move over the floor (the body mover step), screams when hurt, and the
// loot it leaves at death.
//
// Saved state, after the human body's (little-endian):
//   u8       1 when a rise record follows, else 0
//   96 bytes the rise record: start orientation (9 x f32, rows), target orientation (9 x f32),
//            elapsed, duration, pause (f32 each), paused (u8), the rise action's name (11 bytes,
//            zero-padded; only "rise_left" or "rise_right" load)
//   u32      save id of the kept entity (0 none)
//   f32      vertical speed
//   the characteristics' record (CHumanCharacteristics::Save, mission/human_characteristics.h)
//   the controller's own record (what HumanController::Save writes; nothing without one)
//   u8       0xEE (read, not checked)
// A cut record, an over-long string or an unknown rise name fails the load with an
// Engine_Error that names the person.
//
// Main thread only; the one body mover serves every NPC.
#pragma once

#include "mission/human_characteristics.h"
#include "people/human.h"

#include <cstdint>
#include <string>
#include <vector>

class HumanEntity;
struct CItemInfo;
struct Square_Registration;

// What a brain shows of its current behaviour state to the AI debug panel (DrawHumanAI).
// The entities are the brain's (not owned; null: none); "" weapon names show as "<none>".
struct Npc_Behaviour_State {
    int32_t type = -1;     // behaviour type: 0..3 draw the name line, others none
    uint32_t flags = 0;    // 0x40 on guard, 0x80 off guard
    int32_t number = -1;   // state: 0 panicking .. 6 wandering, others no state line
    int32_t activity = -1; // the state's activity 0..44, others no activity line
    std::string reason;    // the reason text of the last switch request
    Model_Entity_class* attacked = nullptr;
    Model_Entity_class* object = nullptr;
    float fear = 0;
    float intensity = 0;
    // While attacking: the best primary and secondary weapons of the NPC and of its opponent.
    std::string my_weapons[2], opponent_weapons[2];
    // The spots its last attack position search tried and rejected: a point and its colour
    // (red, green, blue, alpha 0..255).
    struct Marker {
        Vector3D at;
        float rgba[4] = {0, 0, 0, 0};
    };
    std::vector<Marker> markers;
};

// What the body tells its brain.
enum class Npc_Notice {
    CAME_TO_REST,
    RISE_OVER,
    TOUCHED,
    DIED,
    SLEEP,
    WAKE,
    OBJECT_DESTROYED,
    // The aim controller found a fresh direction, or the body would have to turn to aim.
    AIMED,
    // The look-ahead probe of the body mover turned the body round an obstacle.
    PROBE_TURNED,
    // The car the NPC is about to get into has a driver already (the event "used").
    CAR_HAS_DRIVER,
    // The NPC is about to leave its car (still seated), and has left it (on foot beside it).
    LEAVING_CAR,
    LEFT_CAR,
};

// The brain of an NPC. The NPC owns it and deletes it with itself.
class HumanController {
  public:
    virtual ~HumanController() = default;
    // The brain's step of the frame (seconds), run while the NPC lives.
    virtual void Execute(HumanEntity& npc, float dt) {}
    // The distance (units) the NPC may walk this frame; negative: no limit.
    virtual float Walk_Distance(HumanEntity& npc, float dt) { return -1.0f; }
    virtual void Notify(HumanEntity& npc, Npc_Notice notice) {}
    // The brain's own record in the NPC's saved state.
    virtual void Save(FileClass& file) {}
    virtual void Load(FileClass& file) {}
    // The current behaviour state (null: none; the AI debug panel is then not drawn).
    virtual const Npc_Behaviour_State* Behaviour_State() const { return nullptr; }
    // The remaining route points of the movement program (null: no route).
    virtual const std::vector<Vector3D>* Route() const { return nullptr; }
    // The square the brain has registered its NPC in (ai/ai_world.h); null while it has made
    // no registration.
    virtual const Square_Registration* Registration() const { return nullptr; }
    // The robot walker's guard lets the player through its gate.
    virtual void Open_Gate_For_Player(HumanEntity& npc) {}
    // Whether the body mover may probe the way ahead of a walking NPC this frame.
    virtual bool Probe_Allowed(HumanEntity& npc) { return true; }
    // The floor height (world z) of the current route section at the NPC's place along it,
    // while the NPC follows a movement program; false when the brain has none.
    virtual bool Route_Height(HumanEntity& npc, float& height) { return false; }
    // A game message (kind 2) that reached the living NPC: the sender's kernel id and the
    // packed payload (message.h).
    virtual void Game_Message(HumanEntity& npc, uint32_t sender, const uint8_t* payload) {}
    // A watched object is going away: the brain forgets every reference to it.
    virtual void Object_Destroyed(HumanEntity& npc, ExecuteObject* dying) {}
    // The NPC was put into an AI world at a point (HumanEntity::EnterLocation); false when
    // the brain keeps no place in one.
    virtual bool Enter_World(HumanEntity& npc, const Vector3D& at, class AIWorldSmall* world) {
        return false;
    }
};

// One goods entry of a seller's stock: the item as the item factory makes it, its item type,
// the quantity left and the items shown for it while a barter window is open (not owned).
struct Npc_Stock_Record {
    std::string item_name, model_file;
    uint32_t item_type = 0;
    int32_t quantity = 0;
    std::vector<Model_Entity_class*> shown;
};
// The most items of one stock record a barter window shows.
constexpr int32_t NPC_SHOWN_STOCK_LIMIT = 100;
// The barter window's modes as a seller's trade passes them.
constexpr int NPC_BARTER_SELLING = 0;
constexpr int NPC_BARTER_TRADING = 1;
// The behaviour state kinds of a seller's trade.
constexpr int32_t NPC_KIND_TRADES = 1;
constexpr int32_t NPC_KIND_SELLS = 6;

// The rise after a roll (saved raw in the layout above).
struct HumanRiseRecord {
    Matrix3D start = Matrix3D::Identity();
    Matrix3D target = Matrix3D::Identity();
    float elapsed = 0;
    float duration = 0;
    float pause = 0;
    uint8_t paused = 0;
    char action[11] = {};
};
constexpr uint32_t HUMAN_RISE_RECORD_SIZE = 96;

// One move of the body over the floor: from the position to the target with the kept vertical
// speed (units per second, updated), in dt seconds.
struct Npc_Floor_Move {
    Vector3D result;
    bool floor = false;
    Vector3D floor_velocity; // units per second at the contact point (zero unless a body)
    uint8_t floor_material = 255;
};

// One look-ahead probe of the way: from the position along a horizontal direction for a
// length, walls and other bodies in the way, falling from a vertical speed of 0.
struct Npc_Probe {
    Vector3D end; // the point the probe reached
    uint8_t floor_material = 255;
    float turn_angle = 0; // radians about z the way turns round an obstacle
    bool turned = false;
    bool blocked = false; // no way of the length in any direction
};

// What the NPC asks of the subsystems around it (null: the service does not exist).
struct Npc_Services_Hooks {
    // Whether a seller offers the goods of its sellers-table entry (the missions' weapon and
    // picklock limits); null: it offers them all.
    bool (*seller_offers)(const CItemInfo& item) = nullptr;
    // The floor move; null: the shared body mover, height only.
    void (*move)(HumanEntity& npc, const Vector3D& from, const Vector3D& target, float dt,
                 Npc_Floor_Move& out) = nullptr;
    // The look-ahead probe; null: the shared body mover with its obstacle search.
    void (*probe)(HumanEntity& npc, const Vector3D& from, const Vector3D& to, float dt,
                  Npc_Probe& out) = nullptr;
    // Whether water covers the NPC's feet; null: the water surfaces of its space are probed.
    bool (*in_water)(HumanEntity& npc) = nullptr;
    // The squared distance from the camera when the NPC is in the camera's current space
    // (Install_Npc_Services gives the game's camera view).
    bool (*camera_distance2)(const HumanEntity& npc, float& d2) = nullptr;
    // Plays a sound of the data folder at a world point.
    void (*play_sound)(const char* name, const Vector3D& at) = nullptr;
    // The brain of an NPC made without one (owned by the NPC; null: none), by the NPC's
    // action table choice (0 the people's own).
    HumanController* (*make_controller)(HumanEntity& npc, int table_choice) = nullptr;
    // Gives the NPC's behaviour a guard post (aggressive or peaceful, walking or standing, the
    // post point, its radius and the guarded radius); null: the NPC stands where it was put.
    void (*set_guard_post)(HumanEntity& npc, bool aggressive, bool walking, float x, float y,
                           float radius, float guarded_radius) = nullptr;
    // Gives a robot walker made without a brain one that guards a post (aggressive, walking;
    // the post point, its radius and the guarded radius) and attacks the player on sight;
    // null: the robot stands and only the player may ride it.
    void (*make_robot_guard)(HumanEntity& robot, float x, float y, float radius,
                             float guarded_radius) = nullptr;
    // An NPC without the persistent mark (entity flag 0x1) died; the killer may be null.
    void (*human_gone)(HumanEntity& npc, Model_Entity_class* killer) = nullptr;
    // Someone sat down at the wheel of a car: the NPC walking to take it hears of it.
    void (*car_occupied)(Model_Entity_class& car, Model_Entity_class& by) = nullptr;
    // A car trader's car: a car of the car table's kind of that name at a free parking spot
    // of the trader's location, kept in the city (entity flag 0x1) with its unset lock and
    // alarm values drawn on its first frame; null when the table lacks the kind or no spot is
    // free (null hook: car traders offer nothing).
    Model_Entity_class* (*place_trader_car)(HumanEntity& trader, const char* car_name) = nullptr;
};
Npc_Services_Hooks& Npc_Services();

// The debug figures of HumanEntity::Draw that the render device does not draw itself (null:
// not drawn). Colours: red, green, blue (and alpha) 0..255.
struct Npc_Draw_Hooks {
    // The model-label overlay (DrawModelLabels): clears the NPC's label, sets its colour, adds
    // a line of the given size.
    void (*clear_label)(HumanEntity& npc) = nullptr;
    void (*label_color)(HumanEntity& npc, float r, float g, float b) = nullptr;
    void (*label_line)(HumanEntity& npc, const char* text, float size, float r, float g,
                       float b) = nullptr;
    // The marker sphere at a point with a direction vector and an angle (radians).
    void (*draw_sphere)(const Vector3D& at, const Vector3D& direction, float angle,
                        const float* rgba) = nullptr;
    // The cube that marks a route point.
    void (*draw_cube)(const Vector3D& at, float size, float height, const float* rgba) = nullptr;
};
Npc_Draw_Hooks& Npc_Draw_Services();

// The name of a behaviour activity 0..44 (null for other numbers); of a state 0..6 likewise.
const char* Npc_Activity_Name(int32_t activity);
const char* Npc_State_Name(int32_t state);

// The radius of an NPC's footprint (units); the relay message to an NPC's owner.
constexpr float NPC_FOOTPRINT_RADIUS = 0.45f;
constexpr uint8_t MESSAGE_NPC_RELAY = 84;
constexpr uint32_t NPC_RELAY_CODE = 0xF0000002u;

// Detail levels.
constexpr uint8_t NPC_DETAIL_NEAR = 1, NPC_DETAIL_MIDDLE = 2, NPC_DETAIL_FAR = 3;

// The NPC humans that ran their frame at each detail level (index 0: level 1) since the counts
// were last set to 0; the live ones are HumanEntity::Instance_Count().
struct Npc_Statistics {
    int frames_at_level[3] = {0, 0, 0};
};
Npc_Statistics& Npc_Stats();

// The look-ahead probe: at most this long (units), halved while blocked down to the shortest.
constexpr float NPC_PROBE_LONGEST = 3.0f;
constexpr float NPC_PROBE_SHORTEST = 0.5f;
// How far (units) the push-out moves an NPC along its forward axis at a time, and how many
// times at most in a frame.
constexpr float NPC_PUSH_OUT_STEP = 0.5f;
constexpr int NPC_PUSH_OUT_LIMIT = 20;
// The flag of stock items and of items that are not loot.
constexpr uint32_t ENTITY_STOCK_ITEM = 0x80000000u;
// The entity flag of the weapons and armour an NPC bought for its start.
constexpr uint32_t NPC_BOUGHT_ITEM = 0x10000u;

class HumanEntity : public CHuman {
  public:
    // controller: owned (may be null). special: a seller or other placed person. table_choice:
    // the human's action table (non-zero: the second, for scripts of another kind of body).
    HumanEntity(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
                const Vector3D* position, const Matrix3D* orientation, int preference_type,
                bool special, bool owned_locally, HumanController* controller = nullptr,
                int table_choice = 0);
    ~HumanEntity() override;

    static HumanEntity* From_Execute(ExecuteObject* object);
    static int Instance_Count();

    // ---- overridden operations ----
    void Execute(float dt) override;
    void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                uint32_t extra) override;
    // The NPC's death.
    void OnDamageThreshold2(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                            Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                            uint32_t extra) override;
    void OnEvent(const char* event) override;
    // The NPC's range test (the scene's and the shadow's): a passenger is out of range unless
    // "DrawPassengers" is on; otherwise in range within radius + the frame's human view
    // distance, and an attached NPC within radius + the frame's human-in-car distance too.
    bool Is_In_Range(float squared_distance) override;
    // The end of the use gesture of a pending sit-in stands for its "used" event when the
    // action script raised none: the door is opened then (Open_Car_Door_For_Entry).
    void OnActionFinished(const RunningAction& action) override;
    void OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) override;
    bool CanSleep() override { return (state & HUMAN_DEAD) != 0; }
    float ImpulseToDamage(float impulse) override;
    void UpdateLinkTransform(float) override {}
    void ClearMovedFlag() override {}
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    // Game messages 8, 100 and 102 to 109 go on to the brain while the NPC lives; message 84
    // that reaches a copy not owned here goes on to its owner (npc_messages.cpp).
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Enters the AI world of the space's location (the brain's Enter_World).
    void EnterLocation(const Vector3D& position, Space_class* space, void* cell) override;
    // The brain hears of the leaving before (LEAVING_CAR) and, when the NPC got out, after
    // (LEFT_CAR).
    int LeaveCar(bool left, bool jump_out = false, bool front = false) override;
    void Sleep() override;
    void Wake() override;
    // The body, the AI debug panel and route, the held weapon, the action and state texts and
    // the reinforcement marker, as the developer settings ask (npc_draw.cpp).
    bool Draw(const Entity_Placement* placement) override;

    // ---- added operations ----
    virtual bool FireOnce() { return PlayFireAnimation(false); }
    // The ground-plane circle the movement programs keep clear of: the position and
    // NPC_FOOTPRINT_RADIUS.
    virtual void GetFootprint(float& x, float& y, float& radius) const;
    // Called on an NPC partner when a barter window closes: a copy not owned here tells its
    // owner (message 84 "b", code NPC_RELAY_CODE).
    void SendRelay();
    // The aim target and the node to aim at on it (npc_aim.cpp): a person's root node; else
    // the part of the target's "all" group (all its parts without one) with the fewest hit
    // points below 500000, MODEL_NO_NODE when none. Null without a target.
    virtual Model_Entity_class* GetAimNode(uint16_t& node);
    // The starting equipment of the first frame (npc_equipment.cpp): the people table's items
    // of the person's template, then purchases within a budget of the strength.
    void BuyStartingEquipment();
    // The money on the credit card, once per person (HUMAN_MONEY_GIVEN); nothing when the
    // person's side has no preference record.
    void RefillStock();
    // The extra clips a dying person leaves: 1 + floor(r (0.5 S + 0.25) x Clips x 4), one per
    // carried weapon and round. The number added.
    int AddDeathClips();
    // A seller's stock (npc_stock.cpp): the goods of the sellers table's entry of its name, one
    // record per goods entry with its quantity; nothing for a name the table lacks. A car
    // trader instead places one car per goods entry and count (Npc_Services().place_trader_car,
    // the goods' item name naming the car kind) and carries its door key, marked
    // ENTITY_STOCK_ITEM, which the barter sells at the car's price.
    void BuildSellerStock();
    // The stock's items made and put into the inventory, marked ENTITY_STOCK_ITEM (at most
    // NPC_SHOWN_STOCK_LIMIT of one record).
    void Show_Seller_Stock();
    // Once no barter window is open: the records lose what was sold, and the stock items left
    // in the inventory are deleted.
    void Barter_Clean_Up();
    // The seller's own trade with the player, by the kind of its behaviour state: 6 shows the
    // stock, holds back its own items and opens the barter window selling (mode 0); 1 holds
    // back the stock and opens it trading (mode 1); no behaviour state: nothing.
    void StartBarter(class CHand& player);

    // ---- plain operations ----
    // Level changes by the squared camera distance (hysteresis 784 / 900 / 1225 / 1600).
    void UpdateDetailLevel(float d2);
    bool DropToFloor() { return Dynamic_Entity_class::DropToFloor(1.5f, 0.01f, false, false); }
    HumanController* Controller() const { return controller; }
    void Set_Controller(HumanController* c);
    // The fall, roll and rise step of one frame.
    void Fall_Roll_Rise(float dt);
    // The move over the floor from the position before this frame's animation (remembered),
    // with the distance the brain lets the NPC walk this frame (negative: no limit).
    void Body_Mover_Step(const Vector3D& remembered, float walk_distance, float dt);
    // The look-ahead probe toward the target (near NPCs that walk): renewed when the target
    // leaves the last probe; turns the body round what is in the way.
    void Look_Ahead_Probe(const Vector3D& target, float walk_distance, float dt);
    // Moves the NPC forward by NPC_PUSH_OUT_STEP while its vertical axis passes through
    // anything but the player.
    void Push_Out(float lowest, float highest);
    // After a move that went through a portal into another space (the last spatial move changed
    // the space): the position follows into that space's frame, as the orientation did, and
    // the body is placed there. The spatial move keeps the portal's transform only until the
    // next move, so every move of the frame step is followed by this.
    void Follow_Crossed_Portal();
    // The event "used" of an NPC on its way into a car (a pending sit-in): the brain hears of
    // a driver already in it; the door on the NPC's side is chosen and opened, and the NPC
    // sits in once the car's script reports it open.
    void Open_Car_Door_For_Entry();
    // One line of the NPC's label in the model-label overlay (with DrawModelLabels on).
    void Draw_AI_Debug_Label(const char* text, float size, float r, float g, float b);
    // The route of the movement program (DrawHumanPaths).
    void DrawPath();
    // The aim and head controllers' steps of one frame (npc_aim.cpp).
    void Aim_Step(float dt);
    void Head_Step(float dt);

    // ---- fields ----
    std::unique_ptr<HumanRiseRecord> rise;
    Model_Entity_class* kept_entity = nullptr;
    float linear_braking = 2.5f;
    float angular_braking = 2.0f;
    float roll_timer = 0;
    float fall_time = 0;
    uint8_t detail_level = NPC_DETAIL_FAR;
    float vertical_speed = 0;
    float behaviour_countdown = 0;
    float behaviour_timer = -1.0f;
    // The person's values, made from its people type (the people table's template).
    CHumanCharacteristics characteristics;
    uint8_t floor_material = 255;
    // The last look-ahead probe: where it started and ended (horizontal) and its length.
    float probe_start[2] = {-1.0f, -1.0f};
    float probe_end[2] = {1.0f, 1.0f};
    float probe_length = 0;
    // The model's height offset: the animated height of its root node in this frame over its
    // height in the model's own pose (units; kept at construction).
    float height_offset = 0;
    float root_rest_height = 0;
    // The floor's velocity at the last move (units per second).
    Vector3D last_floor_velocity;
    // The scream chosen at the last hurt ("" none).
    std::string last_scream;
    // A seller's stock: its goods and how many of each are left, and whether they are shown.
    std::vector<Npc_Stock_Record> seller_stock;
    bool stock_shown = false;
    // The game's time scale (tenths; 10 normal).
    static int time_scale;

  private:
    HumanController* controller = nullptr;
};

// The entity factory's line of the NPC human (class bit CLASS_NPC_HUMAN): saved games and other
// players' NPCs come back as neutral persons without a brain.
void Install_Npc_Class();
// The NPCs' view of the game: the squared distance from the frame's camera (render/scene_view.h)
// to an NPC in the camera's space, which sets its detail level.
void Install_Npc_Services();
