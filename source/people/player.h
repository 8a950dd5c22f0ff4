// CHand: the player character. The human body (people/human.h) driven by the user's input
// instead of an NPC brain. The local player (entity flag ENTITY_OWNED_HERE) takes the input
// manager's actions (kind 3 presses and releases, kind 4 analogue amounts) into control flags
// and accumulators; its frame step (player_step.cpp) turns them into motion of the body against
// the world through its own body mover: ramped inertia per direction, turning, looking, running,
// jumping, crouching with a blended eye height, landing dips and fall damage, pulling up,
// swimming and flying. In mode 1 the player is its own camera: it publishes the view of the
// frame (render/scene_view.h) from its eye point and look matrix. In a network game every other
// player is a CHand with ENTITY_OWNED_HERE clear that replays the small messages its owner
// sends (player_messages.cpp).
//
// Weapons: the player owns a set of view weapons (CWeapon, one per kind, entity flag
// PLAYER_VIEW_WEAPON), held in the view when selected, and the empty hand; a view weapon may be
// selected only while the player carries a weapon of the same name in its inventory (an item of
// type 3 without PLAYER_VIEW_WEAPON). Every weapon the player owns is carried in the inventory
// of its body model's first part.
//
// Received messages that carry an owner's view of the body (state 40, quick state 41, end 53)
// are refused for the local player whoever sends them, and taken for a remote copy only from
// the player that owns it (Replication_From_Owner).
//
// Saved state, after the human's (little-endian):
//   u8       on-foot flag
//   9 x f32  the look matrix, row by row
//   u32      save id of the held weapon, u32 save id of the empty hand
//   u8       PLAYER_SAVE_END
// A record cut short or a wrong end byte fails the load with an Engine_Error naming the player.
//
// What waits for subsystems not built yet sits behind Player_Hooks (null: the service does not
// exist): the HUD's inventory line and pick-up strip, the services of the city, the kills info,
// the final mission. Cars, doors and trade reach the player through CHuman's car interface.
//
// Main thread only.
#pragma once

#include "entity/entity_replication.h"
#include "people/human.h"
#include "space/body_mover.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWeapon;
class CInventory;
class CCamera;

constexpr uint16_t PLAYER_DRAW_ORDER = 5;
// Entity flags of the player's weapons: the view weapons (held in the view) and the empty hand.
constexpr uint32_t PLAYER_VIEW_WEAPON = 0x80000;
constexpr uint32_t PLAYER_VIEW_WEAPON_FLAGS = 0x898002;
constexpr uint32_t PLAYER_EMPTY_HAND_FLAGS = 0x90006;
inline constexpr char PLAYER_EMPTY_HAND[] = "Empty Hand";
inline constexpr char PLAYER_EMPTY_HAND_MODEL[] = "Data\\Models\\empty_hand.tkm";
inline constexpr char PLAYER_NAME[] = "Hand";
constexpr uint8_t PLAYER_SAVE_END = 0xE8;
// How near a car door (world units, horizontally) the player's use reaches.
constexpr float PLAYER_CAR_REACH = 3.0f;

// The kinds of the view weapons, with their models, in the order of the set.
struct Player_Weapon_Kind {
    const char* name;
    const char* model;
};
extern const Player_Weapon_Kind PLAYER_WEAPON_KINDS[11];

// The player's messages (first payload byte of the game channel).
enum Player_Message : uint8_t {
    PLAYER_MESSAGE_STOP = 54,
    PLAYER_MESSAGE_GO = 55,
    PLAYER_MESSAGE_RUN = 56,
    PLAYER_MESSAGE_LOOK = 57,
    PLAYER_MESSAGE_CROUCH = 58,
    PLAYER_MESSAGE_SWIM = 59,
    PLAYER_MESSAGE_CLIMB = 60,
    PLAYER_MESSAGE_PULL = 61,
    PLAYER_MESSAGE_FIRE_ANIMATION = 62,
    PLAYER_MESSAGE_JUMP = 65,
    PLAYER_MESSAGE_USE = 66,
    PLAYER_MESSAGE_WEAPON = 72,
    PLAYER_MESSAGE_START_FIRE = 78,
    PLAYER_MESSAGE_STOP_FIRE = 79,
};
// Frames a remote copy keeps firing after a start (message 78) without a stop.
constexpr int32_t PLAYER_REMOTE_FIRE_FRAMES = 10000;

// One movement direction of the control block: the raw flag that the input sets, the flag the
// step applies and its inertia timer (seconds).
struct Player_Direction {
    uint8_t raw = 0;
    uint8_t applied = 0;
    float timer = 0;
};
enum Player_Direction_Index {
    PLAYER_FORWARD,
    PLAYER_BACK,
    PLAYER_STRAFE_LEFT,
    PLAYER_STRAFE_RIGHT,
    PLAYER_RUN,
    PLAYER_UP,
    PLAYER_DOWN,
    PLAYER_DIRECTIONS
};

// The ramp 0..1 of a direction with inertia setting I: r = clamp(1 - t / I, 0, 1), and 1 - r
// while the direction is applied; 1 with I = 0.
float Player_Ramp(const Player_Direction& d, float inertia);

// Services the player asks of subsystems above it (null: the service does not exist).
struct Player_Hooks {
    // The HUD's inventory line changed.
    void (*inventory_changed)(class CHand& player) = nullptr;
    // The final mission's frame step (local player with a final-mission record).
    void (*final_mission_step)(class CHand& player, float dt) = nullptr;
    // The render device's zoom factor (1 not zoomed); null: 1.
    float (*render_zoom)() = nullptr;
};
Player_Hooks& Player_Services();

class CHand : public CHuman {
  public:
    // The human's arguments, then whether the player is the local one. Unless a saved game is
    // loading, makes the empty hand and the view weapons (and, for the local player, the credit
    // card with InitialCash) in the carried inventory.
    CHand(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
          const Vector3D* position, const Matrix3D* orientation, CModel* model, int32_t priority,
          int skin, bool local);
    ~CHand() override;

    // The local player, or null.
    static CHand* Local();
    static CHand* From_Execute(ExecuteObject* object);

    // ---- the entity's operations ----
    // The local living player on foot in mode 1 is the eye of the view: its body is not drawn,
    // only the weapon held in the view; in every other case the body is drawn as a human's.
    bool Draw(const Entity_Placement* placement) override;
    void SendState() override;
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;
    void OnActionFinished(const RunningAction& action) override;
    void OnEvent(const char* event) override;
    // The body's damage; the hit flash grows by the amount (at most 255).
    void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                uint32_t extra) override;
    // The body's second threshold is the player's death (the human's death animation, the
    // death view); the third and fourth (breaking and shattering) do nothing to a player.
    void OnDamageThreshold2(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                            Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                            uint32_t extra) override;
    void OnDamageThreshold3(int32_t, const Vector3D*, Model_Entity_class*, Model_Entity_class*,
                            uint8_t*, bool, uint32_t) override {}
    void OnDamageThreshold4(int32_t, const Vector3D*, Model_Entity_class*, Model_Entity_class*,
                            uint8_t*, bool, uint32_t) override {}
    // ---- the human's operations ----
    void FireShot() override;
    float GetMoveSpeed() override;
    // ---- added, in slot order ----
    virtual void AddShake(float amount);
    virtual bool AddItem(Model_Entity_class* item, bool forced, bool quiet);
    virtual void StartFire(bool alternate, bool remote);
    virtual void StopFire(bool alternate, bool remote);
    // ---- the kernel object ----
    void Execute(float dt) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    // The view weapons are found again among the loaded items of the carried inventory.
    void OnGameLoaded() override;

    // ---- plain operations ----
    void ResetControls();
    // Selection by name (a view weapon of that name) and of a weapon; see player_messages.cpp.
    void SelectWeaponByName(const char* name, bool forced);
    void SelectWeapon(Model_Entity_class* weapon, bool forced);
    // True for the empty hand; else whether a carried weapon (no view weapon) has the name.
    bool HasWeapon(const char* name) const;
    // The eye point and the look direction in world space; returns the held weapon.
    Model_Entity_class* GetPointAhead(Vector3D& point, Vector3D& direction) const;
    // The melee or weapon shot of the player; see player_messages.cpp.
    void FireShot(bool melee, bool kick);
    // The carried inventory (the body model's first part), made when missing; null without a
    // model.
    CInventory* Carried() const;
    // The view weapon of a name, or null.
    CWeapon* View_Weapon(const char* name) const;
    float GetMoney() const;
    void SetMoney(float value);
    // Moves the body toward the wanted point through the body mover: floor, landing, falls.
    void MoveBody(const Vector3D& wanted, float dt);
    // The eye point (position + eye height along the body's up axis + depth offset).
    Vector3D Eye_Point() const;
    // The view frame: orientation x look matrix.
    Matrix3D View_Frame() const;
    bool Local_Player() const { return (fields.flags & ENTITY_OWNED_HERE) != 0; }

    // ---- the control block (written by Message) ----
    Player_Direction directions[PLAYER_DIRECTIONS];
    uint8_t turn_left = 0, turn_right = 0;
    uint8_t view_up = 0, view_down = 0;
    uint8_t strafe_modifier = 0;
    // The strafe flags of the modifier form (TURN_LEFT / RIGHT held with STRAFE).
    uint8_t modifier_strafe_left = 0, modifier_strafe_right = 0;
    uint8_t strafe_left_key = 0, strafe_right_key = 0;
    uint8_t run_key = 0;
    uint8_t fire = 0, secondary_fire = 0;
    uint8_t crouch_request = 0, stand_request = 0;
    uint8_t run_mode = 0;
    // Analogue accumulators of the frame (turn, look, move).
    float analog_turn = 0, analog_look = 0, analog_move = 0;

    // ---- posture and motion ----
    int mode = 1;
    uint8_t on_foot = 1;
    uint8_t on_floor = 1;
    uint8_t was_on_floor = 1;
    uint8_t in_water = 0, under_water = 0, entered_water = 0;
    uint8_t on_ladder = 0;
    uint8_t crouched = 0;
    uint8_t control_possible = 1;
    float airborne_time = 0;
    float vertical_speed = 0;
    float landing_timer = 0, landing_speed = 0;
    float crouch_timer = 0.5f; // seconds since the last crouch change (the blend runs 0.5 s)
    float eye_height = 0, foot_height = 0, head_height = 0, knee_height = 0;
    float depth_offset = 0;
    float water_surface = 0;
    Matrix3D look = Matrix3D::Identity();
    Matrix3D facing = Matrix3D::Identity();
    float look_pitch = 0;
    uint8_t stop_step = 0;
    float step_distance = 0;
    float bob_phase = 0;
    uint32_t frame_count = 0;

    // ---- weapons ----
    Model_Entity_class* held = nullptr; // the view weapon held (the empty hand when none)
    Model_Entity_class* empty_hand = nullptr;
    Model_Entity_class* pending = nullptr; // the view weapon being switched to
    std::vector<Model_Entity_class*> view_weapons;
    float time_since_shot = 10.0f;
    uint8_t empty_hand_striking = 0;
    uint8_t pending_fire = 0;
    uint8_t first_shot = 1;
    int32_t remote_fire_countdown = 0;
    uint8_t remote_fire_kind = 0;
    float fire_hold_time = 0;
    uint32_t shots = 0; // shots the player fired

    // ---- view ----
    uint8_t zoom_in = 0, zoom_out = 0, binoculars = 1;
    float zoom = 1.0f;
    float shake = 0;
    Vector3D shake_offset;
    float hit_flash = 0;
    float death_time = 0;

    // Standing and crouched heights (eye, foot, head, knee).
    float stand_eye = 0, stand_foot = 0, stand_head = 0, stand_knee = 0;
    float crouch_eye = 0, crouch_foot = -0.5f, crouch_head = 0.2f, crouch_knee = 0.2f;

    BodyMover mover;

  private:
    void Make_Weapon_Set();
    void Publish_View(const Vector3D& moved_from, float dt);
    void Move_Step(float dt);
    void Crouch_Step(float dt);
    void Apply_Press(uint32_t action);
    void Apply_Flag(uint32_t action, bool press);
    bool Game_Message(uint32_t sender, uint32_t target, const uint8_t* payload);
    void Send_To_Peers(uint8_t number, const std::vector<Replication_Value>& fields);
    bool Select_Next(bool forward);
};

// Installs the weapons' calls into the player's hand (after Install_Human_Weapon_Services: the
// calls for other humans go on to the hooks found) and the weapons' local-player hook.
void Install_Player();
// The local player of the settings (BodyModel; PlayerX, PlayerY, PlayerZ, PlayerAngle) in the
// space, dropped onto the floor below it; registered with the current kernel.
CHand* Make_Local_Player(Space_class* space);
