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
// Damage, death, kills and respawn are in player_damage.cpp: the player dies when its hit
// points run out, and in a network game its owner's messages 63, 67 and 68 and a car request
// 46 reach its remote copies there.
//
// What waits for subsystems not built yet sits behind Player_Hooks (null: the service does not
// exist): the HUD's inventory line, pick-up strip and damage diagram, the services of the city,
// the kills info, the main menu, the mission list, the AI universe's district points, the
// final mission, the cars' drivers and doors, the robot walker and the elevator windows; trade
// with people reaches the barter window, the sellers, the missions and the behaviour states
// through Player_Trade_Hooks (player_use.cpp). Cars take the player through CHuman's car
// interface.
//
// Main thread only.
#pragma once

#include "entity/entity_replication.h"
#include "people/human.h"
#include "space/body_mover.h"
#include "world/placed_entities.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class Action_Sound_Device;
class CWeapon;
class CInventory;
class CCamera;
struct CDoorKeyRecord;
struct CServiceRecord;

constexpr uint16_t PLAYER_DRAW_ORDER = 5;
// Entity flags of the player's weapons: the view weapons (held in the view) and the empty hand.
constexpr uint32_t PLAYER_VIEW_WEAPON = 0x80000;
constexpr uint32_t PLAYER_VIEW_WEAPON_FLAGS = 0x898002;
constexpr uint32_t PLAYER_EMPTY_HAND_FLAGS = 0x90006;
inline constexpr char PLAYER_EMPTY_HAND[] = "Empty Hand";
inline constexpr char PLAYER_EMPTY_HAND_MODEL[] = "Data\\Models\\empty_hand.tkm";
inline constexpr char PLAYER_NAME[] = "Hand";
// The local player's kernel priority: it runs before the camera (100), which follows it in the
// same frame. A player made from a saved game gets it too (not the factory's 1000 of remote
// players), so a loaded game runs, and saves its entities, in the order the new game did.
constexpr int32_t PLAYER_PRIORITY = 10;
// The local player's binoculars and night-vision device (items of the carried inventory).
inline constexpr char PLAYER_BINOCULARS[] = "Binoculars";
inline constexpr char PLAYER_INFRAVISOR[] = "Infravisor";
inline constexpr char PLAYER_DEVICE_MODEL[] = "o-binokuliar_ig.tkm";
// The pointer toward the HUD's target: an entity of the outdoor world that only the HUD draws,
// into a rectangle at the top of the screen. Its model points along its own +x axis.
inline constexpr char PLAYER_MISSION_ARROW[] = "Mission Arrow";
inline constexpr char PLAYER_MISSION_ARROW_MODEL[] = "red_arrow.tkm";
constexpr uint32_t PLAYER_MISSION_ARROW_FLAGS = 0x8898006;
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
    PLAYER_MESSAGE_TAKE_CAR = 46,
    PLAYER_MESSAGE_CAR_DOOR = 48,
    PLAYER_MESSAGE_KILLED_BY = 67,
    PLAYER_MESSAGE_RESPAWNED = 68,
    PLAYER_MESSAGE_USED_PERSON = 82,
    PLAYER_MESSAGE_BARTER = 83,
    PLAYER_MESSAGE_LAUNCH = 85,
};
// The local message (kind 2, to every object) that names the entity the player has just used.
constexpr uint8_t PLAYER_MESSAGE_USED = 8;

// The use search (player_use.cpp): PLAYER_USE_PROBES segments of PLAYER_USE_REACH from the eye
// and the body, cast with PLAYER_USE_CAST_FLAGS (polygons, meshes, settled bodies, transform).
constexpr int PLAYER_USE_PROBES = 14;
constexpr float PLAYER_USE_REACH = 3.0f;
constexpr uint32_t PLAYER_USE_CAST_FLAGS = 275;
// Entity flag of an item lying loose in the world (the construction bit ENTITY_ALIVE): cleared
// while the item is carried, set again when it is dropped; with ENTITY_EXTRA_CLIP cleared on
// taking.
constexpr uint32_t PLAYER_LOOSE_ITEM = 0x40;
constexpr uint32_t PLAYER_TAKEN_CLEARS = 0x10040;
// Model flag of an entity the player takes only when forced.
constexpr uint32_t PLAYER_NOT_TAKEN_MODEL_FLAG = 0x80;
// An item whose model box measures at least this (width + depth + height, units) is taken only
// with a record of its own in the items table, even when forced.
constexpr float PLAYER_LARGE_ITEM_EXTENTS = 2.0f;
// A loose item moving faster than this (units per second) cannot be taken.
constexpr float PLAYER_TAKE_SPEED_LIMIT = 0.1f;
// The pick-up strip's ring of the last items picked up.
constexpr int PLAYER_PICKUP_SLOTS = 20;

// Frames a remote copy keeps firing after a start (message 78) without a stop.
constexpr int32_t PLAYER_REMOTE_FIRE_FRAMES = 10000;
// The CD track the first shot after a controls reset asks for.
constexpr int32_t PLAYER_SHOT_TRACK = 1;
// The shake a shot gives the zoomed view of a weapon with a sight.
constexpr float PLAYER_SIGHT_SHOT_SHAKE = 20.0f;
// The walking bob of the held weapon: side and vertical amplitudes (world units), and its rate:
// the bob phase advances by rate x pi per PLAYER_BOB_STEP walked (one side-to-side swing per
// two steps, one dip per step).
constexpr float PLAYER_BOB_SIDE = 0.05f;
constexpr float PLAYER_BOB_UP = 0.02f;
constexpr float PLAYER_BOB_RATE = 1.0f;
constexpr float PLAYER_BOB_STEP = 0.5f;
// The sound of a trigger pulled on an empty magazine.
inline constexpr char PLAYER_EMPTY_CLICK[] = "nobullet.wav";

// Asks the CD player for a track (an input message to the first object that takes it).
void Player_Ask_Cd_Track(int32_t track);

// The short collision model: the model library's model of this file, whose first node is
// widened horizontally by HandModelRadius x PLAYER_COLLISION_WIDENING.
inline constexpr char PLAYER_COLLISION_MODEL[] = "Data\\Models\\System\\body.tkm";
constexpr float PLAYER_COLLISION_WIDENING = 1.1428572f; // 8 / 7
// Multiplies the x and y of every own point of the node's mesh (16-bit or float form; a mesh
// of shared points has none) and the radii of the element's and the node's spheres by
// factor, leaving z unchanged; a sphere that would then no longer hold every widened point
// takes the radius that holds them. The node's element and transform become the model's own and
// its cached hull points and box are dropped. False, with nothing changed, for a missing node
// or one without a geometry element the model can make its own.
bool Widen_Node_Horizontally(CModel& model, uint16_t node, float factor);

// The local message (kind 2, to every object, no fields) that the local player left a car
// owned here.
constexpr uint8_t PLAYER_MESSAGE_LEFT_CAR_LOCAL = 1;
// The local message (kind 2, to every object, no fields) that the local player gets into a car
// as its driver.
constexpr uint8_t PLAYER_MESSAGE_ENTERS_CAR_LOCAL = 3;
// The message (kind 2, to the peers, the player's id) that the player left the car it names.
constexpr uint8_t PLAYER_MESSAGE_LEFT_CAR = 51;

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

// The kill statistics of a network game, one record per player (owned by its CHand, handed on
// to the player that a respawn makes). A name list holds each name once with its count.
struct NameCount {
    std::string name;
    int32_t count = 0;
};
struct KillStats {
    int32_t kills = 0; // every kill, a suicide counting as one
    int32_t deaths = 0;
    int32_t frags = 0; // +1 for a kill of another player, -1 for a suicide
    float level = 0;   // the rank value
    std::vector<NameCount> victims, killers;
    // Adds one to the count of the name, appending it with count 1 when it is not listed.
    static void Add(std::vector<NameCount>& list, const std::string& name);
};
// How kills, deaths and suicides move the rank (the kills display's MULTIPLAYERLEVELS).
struct Kill_Rank_Parameters {
    float max_level = 100.0f;
    float kill_progress = 1.0f;
    float killed_progress = -1.0f;
    float suicide_progress = -1.0f;
};
// The reward of a kill: (victim's level + MaxLevel) x this.
constexpr float PLAYER_KILL_REWARD = 50.0f;
// The CD track that a death asks for.
constexpr int32_t PLAYER_DEATH_TRACK = 7;

// The players whose kill statistics the console lists: the player characters of the execute
// list, then of the sleeping list, that carry a kill-statistics record.
// The player's robot riding: fills Player_Hooks::ride_robot and the robot's quit_robot hook
// (player_robot.cpp).
void Install_Player_Robot();
std::vector<const class CHand*> Kill_Statistics_Players(const Base_server& kernel);
// The console's Frags table: "name frags kills killed\n", then "%s %d %d %d\n" a player
// (frags, kills, deaths).
std::string Frags_Text(const std::vector<const class CHand*>& players);
// The console's Statistics lists: "%s:\n" a player, then "    killed %s: %d\n" a victim and
// "    killed by %s: %d\n" a killer.
std::string Statistics_Text(const std::vector<const class CHand*>& players);

// Services the player asks of subsystems above it (null: the service does not exist).
struct Player_Hooks {
    // The HUD's inventory line changed.
    void (*inventory_changed)(class CHand& player) = nullptr;
    // The final mission's frame step (local player with a final-mission record).
    void (*final_mission_step)(class CHand& player, float dt) = nullptr;
    // The render device's zoom factor (1 not zoomed); null: 1.
    float (*render_zoom)() = nullptr;
    // ---- death, kills and respawn (player_damage.cpp) ----
    // The kills display's rank parameters; null: Kill_Rank_Parameters' defaults.
    void (*rank_parameters)(Kill_Rank_Parameters& out) = nullptr;
    // The kills display announces a kill of a network game (killer and second party may be
    // null).
    void (*announce_kill)(Model_Entity_class* killer, Model_Entity_class* second,
                          CHand& victim) = nullptr;
    // The driver of a vehicle (type bit CLASS_CAR), or null.
    Model_Entity_class* (*vehicle_driver)(Model_Entity_class& vehicle) = nullptr;
    // A new single-player game begins with this local player (its PLAYER_NEW_GAME_FRAME-th
    // frame, not in a network game nor for a player of a saved game or a respawn): the story
    // mission starts.
    void (*new_game)(class CHand& player) = nullptr;
    // The mission list hides the current mission (at a respawn, and when the local player is
    // deleted: also at the game's end, when the mission list may already be gone).
    void (*hide_current_mission)() = nullptr;
    // The HUD's human damage diagram shows this player (the one a respawn made).
    void (*show_damage_diagram)(CHand& player) = nullptr;
    // A random point of the multiplayer districts (the setting MultiplayerDistrict) from the AI
    // universe; false when there is none.
    bool (*district_point)(Vector3D& out) = nullptr;
    // Cars (message 46): whether a player has left the car (its car flag 0x80); the car opens
    // its door for the user; the user walks to that door.
    bool (*car_left_by_player)(Model_Entity_class& car) = nullptr;
    void (*use_car_door)(Model_Entity_class& car, CHand& user, const char* door) = nullptr;
    void (*approach_car_door)(CHand& user, Model_Entity_class& car, const char* door) = nullptr;
    // The player's own camera (the debug views of modes 2 and 3): made following the player and
    // reset behind it (its kernel id, 0 when none is made); deleted by its id when it still
    // exists. Null: the player has no camera of its own.
    uint32_t (*make_own_camera)(class CHand& player) = nullptr;
    void (*delete_own_camera)(uint32_t camera_id) = nullptr;
    // The final mission's text box in the screen centre, and the end of the game (the main
    // menu made), at the final mission's end and at a death in single play without
    // resurrection. Null: nothing is shown / the end flag alone is kept (a dead player stays
    // dead).
    void (*final_mission_message)(const char* text) = nullptr;
    void (*final_mission_end)() = nullptr;
    // The final mission's guard turns to attack the player (its behaviour state switched to
    // attacking, with the reason text); null: nothing happens until NPCs have behaviour.
    void (*final_mission_attack)(Model_Entity_class& guard, class CHand& player,
                                 const char* reason) = nullptr;
    // Whether a Shift key is held (the binoculars zoom out with it); null: never.
    bool (*shift_held)() = nullptr;
    // Closes every message window and UI message box; true when one was open (a use by the
    // user then stops there).
    bool (*close_message_windows)() = nullptr;
    // The pick-up strip shows the item in ring slot `slot`.
    void (*pickup_shown)(class CHand& player, Model_Entity_class& item, int slot) = nullptr;
    // The car's door use with the player (door node `part`); true when the car took the player.
    bool (*use_car)(class CHand& player, Model_Entity_class& car, uint16_t part) = nullptr;
    // The robot walker takes the player as its rider; false when it cannot be taken.
    bool (*ride_robot)(class CHand& player, Model_Entity_class& robot) = nullptr;
    // The elevator window for an elevator door ("e_door") or an elevator ("elevator").
    void (*elevator_window)(class CHand& player, Model_Entity_class& entity, bool door) = nullptr;
    // The final mission's use of an entity; true when it took the use (the search ends).
    bool (*final_mission_use)(class CHand& player, Model_Entity_class& entity) = nullptr;
    // Whether the entity is the item of a mission event of kind 2 (usable as such).
    bool (*mission_item)(Model_Entity_class& entity) = nullptr;
    // ---- the AI world under the player (people_services.cpp gives the game's) ----
    // Whether the player stands on a road of its location's AI world; null: never.
    bool (*on_road)(const class CHand& player) = nullptr;
    // The population square under the player: a key that differs from square to square, its
    // ambient sound number (-1 none) and that sound's file name ("" none). False when no AI
    // world covers the player; null: never covered.
    bool (*population_square)(const class CHand& player, uint64_t& square, int32_t& sound,
                              std::string& sound_name) = nullptr;
    // ---- the service points (player_service_points.cpp) ----
    // Opens the question box of a service point: the text (its price already written in) in
    // the record's rectangle, for the record's time, with the record's buttons; the answer
    // comes back to the player as MESSAGE_BOX_RESULT_SENDER's input message. The box's kernel
    // id; 0 when none opened (null: no box is ever shown).
    uint32_t (*open_service_box)(class CHand& player, const CServiceRecord& record,
                                 const std::string& text) = nullptr;
    // The price of a car service for the car the player sits in: kind 0 a repair, 1 a new car.
    // False when the car has no such price (null: no car service is offered).
    bool (*car_service_price)(Model_Entity_class& car, int32_t kind, float& price) = nullptr;
    // ---- the car side of the car services (Install_Cars gives the game's) ----
    // What the offers read of the car the player sits in; false when it is no car (null: no
    // car service is offered by OfferCarService).
    bool (*car_service_state)(Model_Entity_class& car, struct Player_Car_State& state) = nullptr;
    // The car remembers that its driver refused the service of the kind (0 the repair, 1 a new
    // car), so that the offer is not repeated.
    void (*refuse_car_service)(Model_Entity_class& car, int32_t kind) = nullptr;
    // The repair: the root part's hit points set to their maximum; false when the car has none.
    bool (*repair_car)(Model_Entity_class& car) = nullptr;
    // A new car in the old one's place (its model, name, space, orientation, colour, root part
    // and plate; dropped to the floor); the old car is left as it stands. Null when none could
    // be made.
    Model_Entity_class* (*new_car_for)(Model_Entity_class& old_car) = nullptr;
};
Player_Hooks& Player_Services();

// The car the player sits in, as the car services see it.
struct Player_Car_State {
    float hit_points = 0, maximum = 0; // the root part's current and full hit points
    bool repair_refused = false;       // the car flag of a refused repair (0x40000)
    bool new_car_refused = false;      // the car flag of a refused new car (0x80000)
    bool wheel_missing = false;        // a wheel part is gone (the car's physics flag 0x4000)
};

// The service offers: nothing is offered for this long after the start and after an answer;
// an offer waits the record's time plus PLAYER_SERVICE_WAIT_EXTRA before the next one, or
// PLAYER_SERVICE_MOVING_WAIT while the player's car moves at PLAYER_SERVICE_MOVING_SPEED or
// more (metres per second).
constexpr float PLAYER_SERVICE_OFFER_DELAY = 10.0f;
constexpr float PLAYER_SERVICE_WAIT_EXTRA = 10.0f;
constexpr float PLAYER_SERVICE_MOVING_WAIT = 5.0f;
constexpr float PLAYER_SERVICE_MOVING_SPEED = 0.1f;
// The sender of the question box's answer (the HUD's message box, MESSAGE_BOX_RESULT_SENDER).
constexpr uint32_t PLAYER_SERVICE_BOX_SENDER = 7;
// The offers of a car service wherever the player's car stands (OfferCarService): every
// PLAYER_CAR_SERVICE_PERIOD seconds while the player drives, to a car whose squared speed is at
// most PLAYER_CAR_SERVICE_STANDING (m2/s2); the price is the car service's price plus
// PLAYER_CAR_SERVICE_FEE; a car below PLAYER_CAR_BADLY_DAMAGED of its full hit points is badly
// damaged. Once agreed, the car is towed to a random road point PLAYER_TOW_INNER to
// PLAYER_TOW_OUTER metres from the service point, within PLAYER_TOW_HEIGHT of its height, and
// the tow's video plays.
constexpr float PLAYER_CAR_SERVICE_PERIOD = 1.0f;
constexpr float PLAYER_CAR_SERVICE_STANDING = 0.1f;
constexpr float PLAYER_CAR_SERVICE_FEE = 50.0f;
constexpr float PLAYER_CAR_BADLY_DAMAGED = 0.3f;
constexpr float PLAYER_TOW_INNER = 50.0f;
constexpr float PLAYER_TOW_OUTER = 1000.0f;
constexpr float PLAYER_TOW_HEIGHT = 100.0f;
inline constexpr char PLAYER_TOW_VIDEO[] = "data\\evacu.avi";
// The box that tells the player its money does not pay an agreed car service.
inline constexpr char PLAYER_NOT_ENOUGH_MONEY[] = "Not enough money";
// A new car drops to the floor from up to this far above or below it (metres).
constexpr float PLAYER_NEW_CAR_DROP = 1.5f;

// The appearance chosen in the menu for the player's body: model part names and the skin
// names that replace them, pair by pair (CHand::ApplyNameLists takes them).
struct Player_Appearance_Lists {
    std::vector<std::string> parts, skins;
};
Player_Appearance_Lists& Player_Texture_Lists();

// Asks the CD player (the first acceptor of a track request, input message 6) for a track.
void Ask_Cd_Track(Base_server* kernel, int32_t track);
// The CD track the player's quiet asks for PLAYER_CALM_TRACK_DELAY seconds after its last
// shot (and once at the start).
constexpr int32_t PLAYER_CALM_TRACK = 4;
constexpr float PLAYER_CALM_TRACK_DELAY = 10.0f;
// The local player's frame (counted from 1) on which a new game begins (the new_game service).
constexpr uint32_t PLAYER_NEW_GAME_FRAME = 15;
// The voice of a district's ambient sound (looped, not placed) and its volume.
constexpr uint32_t PLAYER_AMBIENT_VOICE_FLAGS = 0x40601;
constexpr float PLAYER_AMBIENT_VOLUME = 100.0f;
// The mark that the barter window gives items taken from a container or from a car the
// player does not drive; a road under the player clears it.
constexpr uint32_t ENTITY_TAKEN_MARK = 0x2000000;
// The player's own sounds, made when the player is built with a sound device, in this order
// (a player made without one plays none of them).
extern const char* const PLAYER_SOUND_SET[19];

// What trade with people asks of the subsystems above (null: the service does not exist).
struct Player_Trade_Hooks {
    // Whether the person is in the sellers table; null: the person's HUMAN_SELLER bit.
    bool (*is_seller)(const CHuman& person) = nullptr;
    // The seller's own trade with the player.
    void (*seller_barter)(CHuman& seller, class CHand& player) = nullptr;
    // The person's stock is made full again.
    void (*refill_stock)(CHuman& person) = nullptr;
    // The missions' part of trade (event items, employers); true when it took the trade.
    bool (*mission_trade)(class CHand& player, CHuman& person) = nullptr;
    // The person's behaviour state is told that the player used it.
    void (*used_by_player)(CHuman& person, class CHand& player) = nullptr;
    // The barter window between the player's carried inventory and the other one (mode 0 or 1).
    void (*open_barter)(class CHand& player, CInventory& other, int mode) = nullptr;
    // The phrase table's line of the person for its behaviour state kind (null: no line).
    const char* (*phrase)(CHuman& person, int kind) = nullptr;
    // Shows a phrase in a UI message box (the open ones closed first).
    void (*show_phrase)(const char* text) = nullptr;
};
Player_Trade_Hooks& Player_Trade_Services();
// The kernel object whose presence means that a barter window is open.
inline constexpr char PLAYER_BARTER_WINDOW[] = "Barter Dialog Window";
// Whether such an object exists in the current kernel.
bool Barter_Window_Open();
// The kind of a person's behaviour state (its controller's Behaviour_State()->number), or -1
// when it has none.
int32_t Behaviour_Kind(const CHuman& person);

class CHand : public CHuman {
  public:
    // The human's arguments, then whether the player is the local one. Unless a saved game is
    // loading, makes the empty hand and the view weapons (and, for the local player, the credit
    // card with InitialCash) in the carried inventory.
    CHand(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
          const Vector3D* position, const Matrix3D* orientation, CModel* model, int32_t priority,
          int skin, bool local);
    // Off the input; a player in a car lets it go (Let_Car_Go); off the list of players; the
    // full body back in place and the collision model deleted; for the local player the mission
    // list hides the current mission; the local-player pointer cleared when it is this one.
    ~CHand() override;

    // The local player, or null.
    static CHand* Local();
    static CHand* From_Execute(ExecuteObject* object);

    // ---- the entity's operations ----
    // The local living player on foot in mode 1 is the eye of the view: its body is not drawn,
    // only the weapon held in the view; in every other case the body is drawn as a human's.
    bool Draw(const Entity_Placement* placement) override;
    void SendState() override;
    // The creation of the model entity (42 and the inventory's and children's messages), then
    // the held weapon's name (72) and the appearance lists (SendWeaponList, 63).
    void SendCreate() override;
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;
    void OnActionFinished(const RunningAction& action) override;
    void OnEvent(const char* event) override;
    // The body's damage (player_damage.cpp): the hit flash grows by the amount (at most 255)
    // while the body lives; with Invulnerability nothing more; else the physical entity's
    // damage, then every part with a hull loses a random share and the root's hit points stop
    // at 0.
    void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                uint32_t extra) override;
    // The body's second threshold is the player's death (OnKilled with the hit vector, the
    // attacker as killer, the weapon as second party and no_apply as the skip flag); the third
    // and fourth (breaking and shattering) do nothing to a player.
    void OnDamageThreshold2(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                            Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                            uint32_t extra) override;
    void OnDamageThreshold3(int32_t, const Vector3D*, Model_Entity_class*, Model_Entity_class*,
                            uint8_t*, bool, uint32_t) override {}
    void OnDamageThreshold4(int32_t, const Vector3D*, Model_Entity_class*, Model_Entity_class*,
                            uint8_t*, bool, uint32_t) override {}
    void UpdateLinkTransform(float time_step) override;
    void OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) override;
    // Look offset (0, 0, 0.75), near distance 0.3 and height 0.15.
    void GetCameraAnchor(CameraAnchor& anchor) override;
    // The physical entity's hit base of the impulse times ImpulseToHitHand.
    float ImpulseToDamage(float impulse) override;
    // ---- the human's operations ----
    void FireShot() override;
    float GetMoveSpeed() override;
    // Takes the item out of the carried inventory into the world (not stored, loose); the
    // pick-up strip forgets it. False when the player does not carry it.
    bool DropItem(Model_Entity_class* item) override;
    // ---- added, in slot order ----
    virtual void AddShake(float amount);
    // Takes the item into the carried inventory (player_use.cpp); the item taken (for a credit
    // card, the card already carried, which holds the sum), or null when it is refused.
    virtual Model_Entity_class* AddItem(Model_Entity_class* item, bool forced, bool quiet);
    virtual void StartFire(bool alternate, bool remote);
    virtual void StopFire(bool alternate, bool remote);
    // ---- the kernel object ----
    void Execute(float dt) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    // The view weapons are found again among the loaded items of the carried inventory.
    void OnGameLoaded() override;

    // ---- using things (player_use.cpp) ----
    // The human's use gesture (a remote copy's replay of message 66).
    using CHuman::Use;
    // The use search in front of the player and the use of what it finds. Not forced (the
    // user's USE), it first closes the open message windows and stops when one was open.
    void Use(bool forced);
    // The remembered used entity acted on (the event "used").
    void On_Used();
    // Trade with a person (a seller, a mission person, anyone by its behaviour state).
    void StartBarter(CHuman* person);
    // Puts the item into the next slot of the pick-up strip's ring.
    void ShowPickup(Model_Entity_class* item);

    // ---- the full body and the short collision model ----
    // The physics step's bracket around every full step of a body (true before, false after):
    // the short collision model is the entity's model while on, the full body model otherwise.
    // Nothing changes for a player without a collision model.
    void SwitchBodyModel(bool on) override;
    // The blast damage of the physical entity, taken by the full body model.
    float ApplyBlastDamage(float power, const Vector3D& centre, const Vector3D* hit_point,
                           bool no_total, Model_Entity_class* attacker,
                           Model_Entity_class* weapon) override;
    // The player characters that exist, in order of construction (the list whose bodies the
    // physics step switches).
    static const std::vector<CHand*>& Players();
    CModel* Full_Body_Model() const { return full_body_model; }
    CModel* Collision_Model() const { return collision_model; }

    // ---- plain operations ----
    void ResetControls();
    // The player thrown out of the car it sits in (the car goes away, or the player dies in
    // it): on foot at once where it sat, taking the car's velocity unless the car moved slower
    // than 2 x HumanSteadySpeed (then at rest), and finding at once the water above it (the
    // probe of 100 up); the car's engine stops and the car stands parked, awake, without input.
    // The local player of a network game tells the peers (PLAYER_MESSAGE_LEFT_CAR with its id);
    // for a car owned here every object hears PLAYER_MESSAGE_LEFT_CAR_LOCAL. Passenger or
    // driver alike. Nothing happens for a car the player is not in.
    void EjectFromCar(Model_Entity_class* vehicle);
    // PLAYER_MESSAGE_LEFT_CAR_LOCAL to every object, for a car owned here.
    void Tell_Left_Car(Model_Entity_class& vehicle);
    // Selection by name (a view weapon of that name) and of a weapon; see player_messages.cpp.
    void SelectWeaponByName(const char* name, bool forced);
    void SelectWeapon(Model_Entity_class* weapon, bool forced);
    // True for the empty hand; else whether a carried weapon (no view weapon) has the name.
    bool HasWeapon(const char* name) const;
    // The eye point and the look direction in world space; returns the held weapon.
    Model_Entity_class* GetPointAhead(Vector3D& point, Vector3D& direction) const;
    // The melee or weapon shot of the player; see player_messages.cpp.
    void FireShot(bool melee, bool kick);
    // ---- the weapon side (player_weapons.cpp) ----
    // The held weapon placed in the view (each frame on foot, outside a car, alive): at the
    // eye point plus the view frame applied to the weapon's position and the walking bob
    // (sin(phase) x PLAYER_BOB_SIDE sideways, -0.5 x that forward, sin(2 phase) x PLAYER_BOB_UP
    // up), turned by the view frame and the weapon's rotation (Euler angles, radians). Position
    // and rotation are the settings' WeaponPositionX..WeaponRotationZ while
    // WeaponPositionOverride is on, else the weapon descriptor's. The phase advances with the
    // horizontal distance walked since the last frame. A weapon that sleeps runs its frame here.
    void PlaceHeldWeapon(float dt);
    // "nobullet.wav" when the held weapon's mode (the alternate with `alternate`) has an empty
    // magazine; true when it played (or would have, without a sound device).
    bool PlayEmptyClick(bool alternate);
    // The projectile of a launcher held by the player. The local player (point null): the
    // launcher's spawn-valid flag cleared, its action "launch" started (its CreateObject makes
    // the projectile) and the launch told to the peers (85: the spawn position and the Euler
    // angles of the spawn rotation, or the eye point and the view frame when the action made
    // nothing at once). A replay (point and angles of message 85): the launcher's spawn
    // transform set from them with the spawn override, then "launch". Nothing for a launcher
    // without actions.
    void LaunchProjectile(CWeapon& launcher, const Vector3D* point, const Vector3D* angles);
    // Message 63 of the two appearance lists (at most MESSAGE_APPEARANCE_NAMES pairs; a name
    // that does not fit its slot goes empty).
    void SendWeaponList();
    // Every view weapon but the held one reloads its primary, then its alternate mode from the
    // carried inventory; the walk starts again whenever a reload used up a clip.
    void ReloadSpareWeapons();
    // A barter window closed: the spare weapons reload and the HUD's damage diagram shows the
    // player again.
    void ReleaseHud();
    // The held weapon out of rounds (its magazine empty): reloaded from the carried inventory;
    // when that fails, the next view weapon in inventory order (then the one before, backwards)
    // that the player carries and that shoots without ammunition (a knife) or has rounds is
    // held instead, else the empty hand; a new weapon with an empty magazine is reloaded at
    // once unless it has a sight. True when another weapon was selected.
    bool Rounds_Step();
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

    // ---- death, kills and respawn (player_damage.cpp) ----
    // The death step: the weapon hidden, the death view and animation (the hit vector or, with
    // none, against the forward axis), the kill announced and, for the local player of a network
    // game, counted and told to the peers (message 67), and two thirds of the money lost with
    // the credit card dropped beside the body. Nothing when skip is set or the body is dead.
    void OnKilled(const Vector3D* hit_direction, Model_Entity_class* killer,
                  Model_Entity_class* second, bool skip);
    // The statistics of this (killed) player and, for another killer, the killer's CountKill.
    // A null killer counts the death alone.
    void CountDeath(CHand* killer);
    // The statistics and the reward of this (killing) player.
    void CountKill(CHand& victim);
    // The player that continues after a death: this one (keep_body with the body whole), a new
    // CHand that replaces it (this one is deleted), or null (the game ends, or a copy not
    // owned here that no message made). remote: made on another player's message 68 with
    // new_id, which the caller has checked.
    CHand* Respawn(bool keep_body, bool announce, bool remote, uint32_t new_id);
    // The player's name in statistics: the network player name of its owner, or the setting
    // PlayerName.
    std::string Network_Player_Name() const;
    // ---- the robot walker (player_robot.cpp) ----
    // The player becomes the robot's rider: the robot takes the input, the player rests on
    // its root part off the input and off its feet. False (nothing changes) for a robot with a
    // behaviour state of its own.
    bool RideRobot(class CRobot& robot);
    // The rider steps off beside the robot (2 m along its side axis, 0.2 above its floor) when
    // there is room there; false while it must stay on.
    bool QuitRobot(class CRobot& robot);
    // The rank parameters in force (the kills display's, or the defaults).
    static Kill_Rank_Parameters Rank_Parameters();
    // The view of a dead player: from the death view's circle toward its centre, world up,
    // pulled in before a world polygon between the centre and the circle.
    void Death_View(Vector3D& point, Matrix3D& frame) const;
    // ---- movement beyond the floor (player_move_extras.cpp) ----
    // The pull onto a ledge ahead: only with the empty hand, while no pull runs and the last
    // one has finished; the body mover's ledge test from the position to HandPullLength ahead
    // and HandPullHeight up, at least HandMinPullHeight above the feet. True when it starts.
    bool PullUp();
    // Whether the body swims: in water, not on the floor, not flying, not on a ladder.
    bool Swimming() const;
    // The step sound of a move of that length (units) at that run ramp: in water "swim1.wav"
    // or "swim2.wav", else "step.wav"-like floor steps of the human.
    void PlayStepSound(float distance, float run_ramp);
    // One of the player's sounds at the body (skipped without a sound device), or one of
    // several chosen at random.
    void Play_Sound(const char* name);
    void Play_One_Of(std::initializer_list<const char*> names);
    // The seconds the body may stay with its eye under water (the root part's air time).
    float Air_Time() const;
    // The damage per second while the eye stays under water beyond the air time (taken each
    // frame, at least one hit point a frame).
    static constexpr float DROWNING_DAMAGE_PER_SECOND = 150.0f;

    // ---- the frame's services (player_step.cpp) ----
    // Whether the player stands on a road; on the frame that turns true the taken mark
    // (ENTITY_TAKEN_MARK) leaves every item of the player's part inventories and, in a car,
    // the car and the items of its part inventories.
    void UpdateOnRoad();
    // The district's sound when the population square under the player changed: a CD track
    // (the sound number + 1) with CDBackgroundMusic, else the square's ambient sound looped.
    void District_Sound_Step();
    // Every loose item within HandTakeRadius (a box of that half size) is taken, as if picked
    // up: off the disappear list and into the pick-up strip.
    void Pick_Up_Step();
    // The automatic use: an entity that stays AutoUseTime seconds within AutoUseDistance
    // straight ahead of the eye is used once (forced).
    void Auto_Use_Step(float dt);
    // Whether the item lies loose where the player may take it: a body that is no car and no
    // person, with PLAYER_LOOSE_ITEM, on no parent, slower than PLAYER_TAKE_SPEED_LIMIT.
    static bool Is_Loose_Item(Model_Entity_class& item);
    // Takes a loose item (AddItem) and, when taken, off the disappear list and into the
    // pick-up strip; the item taken or null.
    Model_Entity_class* Take_Loose_Item(Model_Entity_class& item, bool forced);
    uint8_t on_road = 0;
    // The CD's calm track was asked for since the last shot.
    uint8_t calm_track_sent = 0;
    // The population square of the last district sound (known once a frame looked) and the
    // ambient voice playing (on the device that made it).
    uint64_t district_square = 0;
    uint8_t district_known = 0;
    void* ambient_voice = nullptr;
    Action_Sound_Device* ambient_device = nullptr;
    // The handles of PLAYER_SOUND_SET, made when the player was built with a sound device.
    uint32_t sound_handles[19] = {};
    // The automatic use: the kernel id of the entity ahead (0 none) and the time left.
    uint32_t auto_use_id = 0;
    float auto_use_timer = 0;

    // ---- commands beyond movement (player_commands_extras.cpp) ----
    // Throws the inventory's selected item ahead along the look direction.
    bool DropSelected();
    // Binoculars: with shift the zoom-out toggles, else the zoom-in. Needs "Binoculars".
    bool ToggleBinoculars(bool shift);
    // Night vision: needs "Infravisor"; toggles the render device's flag and the item's mark.
    bool ToggleInfravision();
    // Uses the inventory's selected item: a "Medikit..." heals the body up to its maximum.
    bool UseSelectedItem();
    // The debug keys: the next mode (1 to 3) with the own camera, and the fly mode.
    void NextDebugMode();
    void ToggleFly();
    // The final mission's frame step (local player with a final-mission record).
    void FinalMissionStep(float dt);
    // The scripted ride of the final mission: the player rides the carrier's root node in
    // mode 3 with its own camera until the carrier's script has ended; then FinalBotTalk puts
    // the player ashore facing the final bot.
    void StartSwim(Model_Entity_class* carrier);
    void FinalBotTalk();
    // The ride's frame step (local player with a carrier); true while the ride runs.
    bool Ride_Step();
    // The carried item of a name (no view weapon), or null.
    Model_Entity_class* Carried_Item(const char* name) const;

    // ---- pull, ladder, water ----
    uint8_t pulling = 0;
    float pull_time = 0;
    Vector3D pull_start, pull_end;
    uint8_t was_on_ladder = 0;
    uint8_t floor_material = 255; // the material under the feet (255 none)
    float under_water_time = 0;
    uint8_t slide = 0;
    float drift_friction = 2.7777778f;
    uint32_t own_camera = 0; // kernel id of the player's own camera, 0 none
    uint32_t carrier = 0;    // kernel id of the carrier of a scripted ride, 0 none
    // The final mission: the boss found by name, then the three flags.
    struct FinalMissionState {
        uint32_t boss_id = 0;
        uint8_t countdown_started = 0, game_finished = 0, cave_doors_opened = 0;
        float countdown = 0; // seconds left until the end (120 at the start)
    };
    std::unique_ptr<FinalMissionState> final_mission;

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
    Vector3D bob_from; // where the bob phase last advanced from
    uint8_t bob_from_set = 0;
    uint32_t frame_count = 0;
    // Whether the player's PLAYER_NEW_GAME_FRAME-th frame begins a new game (the new_game
    // service); cleared for a player loaded from a saved game or made by a respawn.
    uint8_t begins_game = 1;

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
    // The death view: the camera circles the centre at radius and height (world units) from the
    // angle (radians).
    Vector3D death_centre;
    float death_angle = 0, death_height = -0.1f, death_radius = 0.3f;

    // The people this player killed, by the person's preference type (0 civilian, 1 neutral,
    // 2 bandit, 3 cop); counted by the person's death. Not part of the player's saved record.
    int32_t people_killed[4] = {};

    // ---- network game ----
    std::unique_ptr<KillStats> kill_stats = std::make_unique<KillStats>();
    // The name in the statistics; taken again (Network_Player_Name) on the first frame, when
    // the owner of a remote copy is known.
    std::string player_name;
    // The player's experience (the console's Experience sets it; missions and ranks read it).
    // Not part of the player's saved record.
    float experience = 0;
    uint8_t name_pending = 1;
    // Where a respawn of the local player may put it (the multiplayer world fills the list).
    std::vector<Respawn_Point> respawn_points;
    // The appearance lists (model part and skin names), applied to the model as a texture set.
    std::vector<std::string> appearance_parts, appearance_skins;
    // Takes the menu's appearance lists (Player_Texture_Lists), applies them to the model
    // and, in a network game, announces them (the player's creation message carries them).
    void ApplyNameLists();
    // The body model's file (a respawn makes the new body of it).
    std::string model_file;

    // Standing and crouched heights (eye, foot, head, knee).
    float stand_eye = 0, stand_foot = 0, stand_head = 0, stand_knee = 0;
    float crouch_eye = 0, crouch_foot = -0.5f, crouch_head = 0.2f, crouch_knee = 0.2f;

    BodyMover mover;

    // ---- using things ----
    Model_Entity_class* used_entity = nullptr; // remembered by the use search (watched)
    // Makes the entity the one used last (watched), as the elevator window does on arrival.
    void Set_Used_Entity(Model_Entity_class* entity) { used_entity = Watch(entity); }
    uint16_t used_part = 0xFFFF;
    Vector3D use_point;
    Matrix3D use_frame = Matrix3D::Identity();
    // The ring of the pick-up strip and its next slot.
    Model_Entity_class* pickup_ring[PLAYER_PICKUP_SLOTS] = {};
    int pickup_next = 0;
    // The door-key records of the carried keys (the table's, not owned) and the best
    // reputation multiplier among them.
    std::vector<const CDoorKeyRecord*> door_keys;
    float door_key_multiplier = 1.0f;
    // Service points the player asked for (not owned) and the wait before the next offer.
    std::vector<Model_Entity_class*> service_queue;
    float service_wait = 0;
    // The service points around the player (each frame of the local player): see
    // player_service_points.cpp.
    void OfferServices(float dt);
    // Nothing is offered until this runs out (seconds; set again when an offer is answered).
    float service_offer_timer = PLAYER_SERVICE_OFFER_DELAY;
    // The point last taken from the queue and its record (not owned; cleared when it goes).
    Model_Entity_class* offered_service = nullptr;
    const CServiceRecord* offered_record = nullptr;
    // The kernel id of the open service question box (0 none).
    uint32_t service_box_id = 0;
    // Whether that box still exists.
    bool Service_Box_Open() const;
    // The points of kinds 0 and 1 that joined the queue while the player was on foot: on foot
    // each joins only once.
    std::vector<Model_Entity_class*> services_met_on_foot;
    // The price of the offered car service, and whether the car is first towed near the
    // offering point (evacuation_target, its position at the offer): set by OfferCarService,
    // forgotten with the offer.
    float service_price = 0;
    bool evacuation = false;
    Vector3D evacuation_target;
    // Every PLAYER_CAR_SERVICE_PERIOD while the player drives (the timer that EnterCar starts
    // through Start_Car_Service_Offers): with no point queued and no box open, a standing car is
    // offered a repair (a wrecked car that has not refused one) or a new car (a badly damaged
    // one that has not refused one) by the nearest service point of that kind in the game;
    // a price the money does not exceed is refused on the car's behalf.
    void OfferCarService();
    void Start_Car_Service_Offers();
    // The answer to the service question box (yes or no): see player_service_points.cpp.
    void Answer_Service(bool yes);
    // The mission arrow (a kernel entity named by its id: null when its model could not be
    // read or once it went).
    Model_Entity_class* Mission_Arrow() const;
    uint32_t mission_arrow_id = 0;

  private:
    // The full body model: the entity's own model as it was made (owned by the model entity).
    CModel* full_body_model = nullptr;
    // The short collision model (owned here; null when its file does not exist).
    CModel* collision_model = nullptr;
    // Makes the collision model of PLAYER_COLLISION_MODEL.
    void Make_Collision_Model();
    // Makes the mission arrow in the outdoor world.
    void Make_Mission_Arrow();
    // The player that goes away while it sits in a car, as its driver or beside nobody at the
    // wheel: every object hears PLAYER_MESSAGE_LEFT_CAR_LOCAL when the car is owned here, the
    // car lets go of the wheel (no player inside, pedals up, off the input, parked) and its
    // engine stops. A passenger beside another driver leaves the car as it is.
    void Let_Car_Go();
    // The full body model is the entity's model until the scope ends, then the model it had.
    struct Full_Body_Scope {
        CHand& player;
        CModel* kept;
        explicit Full_Body_Scope(CHand& p);
        ~Full_Body_Scope() { player.fields.model = kept; }
    };
    // The local message PLAYER_MESSAGE_USED with the entity's id to every object.
    void Send_Used(Model_Entity_class& entity);
    void Make_Weapon_Set();
    void Publish_View(const Vector3D& moved_from, float dt);
    void Move_Step(float dt);
    void Crouch_Step(float dt);
    // player_move_extras.cpp: the pull's rise, the water state of the eye, the body's drift,
    // the water probe of a move; the axis of a direction in the current medium.
    bool Pull_Step(float dt);
    void Eye_Water_Step(float dt);
    void Drift_Step(float dt);
    void Water_Probe();
    Vector3D Direction_Axis(int direction) const;
    // Under water only the knife, the grenade and the empty hand are held.
    void Keep_Underwater_Weapon();
    // Makes the handles of PLAYER_SOUND_SET (with a sound device).
    void Load_Sounds();
    // Stops the district's ambient voice.
    void Stop_Ambient();
    // player_commands_extras.cpp: the presses of this file; true when handled.
    bool Extra_Press(uint32_t action);
    void Apply_Press(uint32_t action);
    void Apply_Flag(uint32_t action, bool press);
    bool Game_Message(uint32_t sender, uint32_t target, const uint8_t* payload);
    void Send_To_Peers(uint8_t number, const std::vector<Replication_Value>& fields);
    bool Select_Next(bool forward);
    // Messages 46, 63, 67 and 68 of the owner of a remote copy (player_damage.cpp).
    bool Network_Message(uint8_t number, const uint8_t* payload);
    void Apply_Appearance();
};

// Installs the weapons' calls into the player's hand (after Install_Human_Weapon_Services: the
// calls for other humans go on to the hooks found) and the weapons' local-player hook.
void Install_Player();
// The remote players of a network game: a creation message of the player's class makes a CHand
// not owned here (installed by Install_Player, after the physical entities').
void Install_Remote_Players();
// The local player of the settings (BodyModel; PlayerX, PlayerY, PlayerZ, PlayerAngle) in the
// space, dropped onto the floor below it; registered with the current kernel.
CHand* Make_Local_Player(Space_class* space);
