// CWeapon: the weapon item (item type 3). A physical entity that a human carries in its
// inventory and holds in its hand, with a primary and an optional alternate fire mode, each
// with its own magazine, ammunition type and accepted clips. It takes its kind from its name
// (SetKind), fires when its model's ACTIONS script sends the shot events, fires automatically
// at its rate while a mode is ready, reloads from the clips of the carrier's inventory, plays
// its sounds and makes NPCs hear its shots.
//
// Weapon parameters come from the model's body record when it is a weapon descriptor
// (CWeaponBodyDesc, type code bit 0x20), per fire mode block: damage per shot (the primary
// block's only), range, capacity (the clip size), spread in percent, single-shot value (1:
// re-arm after each shot) and rate of fire in shots per second; the descriptor's two vectors
// are where the player holds the weapon in the view (a position in the view frame: forward,
// left, up, world units) and how it is turned there (Euler angles, radians); the byte after
// the two vectors is the uses-ammunition flag, the next one the laser-sight byte; the
// descriptor's last f32 is the further value handed to the shot. Without a weapon descriptor:
// capacity 50 for both modes, no ammunition used, no damage, no automatic fire, held at the
// eye.
//
// Saved state, after the physical entity's (little-endian):
//   6 x u32   primary cartridges loaded, capacity, ammunition type; the same three of the
//             alternate mode
//   per mode  u32 weapon class, u16 kind bit, u32 shot type, u32 n (at most
//             WEAPON_MAX_ACCEPTED_CLIPS), n x u32 accepted clip types
//   u8 has alternate, u8 stopped, u8 alternate ready, u8 primary ready (each 0 or 1),
//   f32 fire timer (seconds), u32 shots fired, u8 WEAPON_SAVE_END
// A record cut short, a flag byte other than 0 or 1, too many clip types or a wrong end byte
// fails the load with an Engine_Error that names the weapon. A loaded weapon takes its
// parameters from its model again.
//
// The humans that carry and hold weapons, the inventory and the laser spot live above this
// library: the weapon reaches them through Weapon_Services() (a null hook: no such service).
//
// Main thread only.
#pragma once

#include "items/small_items.h"
#include "physics/dynamic_entity.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Entity_Create_Info;

// Kind bits of a fire mode (the primary mode's decides the weapon's rating).
constexpr uint16_t WEAPON_KIND_KNIFE = 1;
constexpr uint16_t WEAPON_KIND_PISTOL = 2;
constexpr uint16_t WEAPON_KIND_SHOTGUN = 4;
constexpr uint16_t WEAPON_KIND_SMG = 8;
constexpr uint16_t WEAPON_KIND_MACHINEGUN = 16;
constexpr uint16_t WEAPON_KIND_SNIPE = 32;
constexpr uint16_t WEAPON_KIND_MINIGUN = 64;
constexpr uint16_t WEAPON_KIND_GLAUNCHER = 128;
constexpr uint16_t WEAPON_KIND_RLAUNCHER = 256;
constexpr uint16_t WEAPON_KIND_ALTWEAPON = 512;
constexpr uint16_t WEAPON_KIND_GRENADE = 1024;
constexpr uint16_t WEAPON_KIND_ZOOM = 2048;

// Shot types.
constexpr uint32_t SHOT_BULLET = 0;
constexpr uint32_t SHOT_SHOTGUN = 1; // WEAPON_SHOTGUN_PELLETS pellets
constexpr uint32_t SHOT_NONE = 2;    // melee, empty hand, zoom
constexpr uint32_t SHOT_ROCKET = 3;
constexpr uint32_t SHOT_GRENADE = 4;
constexpr int WEAPON_SHOTGUN_PELLETS = 8;

// Entity flags of weapons: a weapon of the local player; an extra clip an NPC carries.
constexpr uint32_t ENTITY_LOCAL_PLAYER_WEAPON = 0x80000;
constexpr uint32_t ENTITY_EXTRA_CLIP = 0x10000;

// Capacity of a mode of a model without weapon parameters.
constexpr uint32_t WEAPON_DEFAULT_CAPACITY = 50;
// Radius of the shot noise NPCs hear (world units), and the noise message's number.
constexpr float WEAPON_SHOT_NOISE_RADIUS = 100.0f;
constexpr uint8_t MESSAGE_SHOT_NOISE = 107;
// The byte that ends a weapon's own saved state, and the most clip types a mode may list.
constexpr uint8_t WEAPON_SAVE_END = 0x98;
constexpr uint32_t WEAPON_MAX_ACCEPTED_CLIPS = 16;

// One fire mode.
struct FireMode {
    uint32_t cartridges = 0;   // loaded
    uint32_t capacity = 0;     // of the magazine
    uint32_t ammo_type = 0;    // 1 to 11, the clip table's (0 none)
    uint32_t weapon_class = 0; // 1 light, 2 heavy, 3 explosive
    uint16_t kind = 0;         // WEAPON_KIND_*
    std::vector<uint32_t> accepted_clips;
    uint32_t shot_type = SHOT_BULLET;

    bool Accepts(uint32_t clip_type) const;
    bool operator==(const FireMode&) const = default;
};

// What a weapon reads of its model's body record (see the file comment).
struct Weapon_Parameters {
    bool present = false; // the model has a weapon descriptor
    uint32_t damage = 0;  // per shot
    float range[2] = {0, 0};
    uint32_t capacity[2] = {WEAPON_DEFAULT_CAPACITY, WEAPON_DEFAULT_CAPACITY};
    float spread[2] = {0, 0}; // percent
    uint32_t single_shot[2] = {0, 0};
    float rate[2] = {0, 0}; // shots per second
    bool uses_ammo = false;
    bool laser_sight = false;
    float shot_value = 0;
    Vector3D view_position{0, 0, 0}; // the view frame's forward, left, up
    Vector3D view_rotation{0, 0, 0}; // Euler angles, radians
};
Weapon_Parameters Weapon_Parameters_Of(const CModel* model);

class CWeapon;

// A laser-sight spot of a weapon, made by the visual effects (owned by the weapon).
class Weapon_Laser_Spot : public Engine_Allocated {
  public:
    virtual ~Weapon_Laser_Spot() = default;
};

// What a weapon asks of a human. `alternate` names the fire mode where it matters.
enum Weapon_Human_Call {
    WEAPON_FINISH_RELOAD,   // the human finishes its reload
    WEAPON_SHOT_FIRED,      // the human is told that its shot went off
    WEAPON_RAISE,           // the human raises the weapon to fire
    WEAPON_HAND_START_FIRE, // the player's hand starts firing
    WEAPON_HAND_STOP_FIRE,  // the player's hand entity starts "stop_fire" / "stop_alt_fire"
    WEAPON_HAND_FIRE_SHOT,  // the player's hand fires one shot of the weapon
    WEAPON_HUMAN_FIRE_SHOT, // an NPC fires one shot of the weapon
    WEAPON_HUMAN_RELOAD,    // the holder reloads
    WEAPON_LAUNCH,          // the player launches the weapon's projectile itself
};

struct Weapon_Services_Hooks {
    // The items of an inventory in order, read with the class mask (deferred entries that
    // match it are created); nothing when the inventory has none.
    void (*inventory_items)(void* inventory, uint32_t class_mask,
                            std::vector<Model_Entity_class*>& out) = nullptr;
    // Takes the item out of the inventory and deletes it (a used-up clip).
    void (*discard_item)(void* inventory, Model_Entity_class& item) = nullptr;
    // The entity whose inventory it is, or null.
    Model_Entity_class* (*inventory_owner)(void* inventory) = nullptr;
    // The weapon the human holds now, or null.
    Model_Entity_class* (*current_weapon)(Model_Entity_class& human) = nullptr;
    // The local player, or null.
    Model_Entity_class* (*local_player)() = nullptr;
    void (*human_call)(Model_Entity_class& human, Weapon_Human_Call call, CWeapon& weapon,
                       bool alternate) = nullptr;
    // The laser spot of a weapon with a laser sight; null: none.
    Weapon_Laser_Spot* (*make_laser_spot)(CWeapon& weapon) = nullptr;
};
Weapon_Services_Hooks& Weapon_Services();

class CWeapon : public Dynamic_Entity_class {
  public:
    // The physical entity, then both modes empty, not ready, stopped; entity flag
    // ENTITY_NOT_CARRIED; the class-wide sounds (once per sound creator); the parameters of
    // the model; the laser spot when the parameters have a laser sight.
    CWeapon(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
            const Vector3D* position, const Matrix3D* orientation, CModel* model, int32_t priority,
            int skin);
    ~CWeapon() override;

    uint32_t GetItemType() override { return ITEM_TYPE_WEAPON; }

    // The modes by name (compared without regard to case): "Empty Hand", "Knife", "Pistol",
    // "Shotgun", "Smg", "Machinegun", "Snipe", "Minigun", "Glauncher", "Rlauncher",
    // "Altweapon", "Grenade"; another name leaves the modes as they are. A mode set is full.
    void SetKind(const char* name);
    // The trigger pressed and released (the weapon's ACTIONS "start_fire", "stop_fire" and
    // their alternates); nothing for a model without actions.
    void StartFire(bool alternate);
    void StopFire(bool alternate);
    // One shot of a mode from the origin along the direction (Dynamic_Entity_class::
    // FireProjectiles); `flag` is the shot flag, `value` its double-push flag.
    void ShotEffect(Model_Entity_class* shooter, const Vector3D& origin, const Vector3D& direction,
                    bool flag, bool value, bool alternate);
    // Reloads the mode from the first accepted clip of the inventory; false when refused.
    bool Reload(void* inventory, bool alternate);
    // Clips of the inventory the mode accepts (once per accepted type matched), and their
    // cartridges plus those loaded.
    int CountClips(void* inventory, bool alternate) const;
    uint32_t CountRounds(void* inventory, bool alternate) const;
    // A clip of the mode's first accepted type in the weapon's space (entity flag
    // ENTITY_EXTRA_CLIP), or null when the weapon uses no ammunition or accepts none.
    Dynamic_Entity_class* CreateClipItem(const Entity_Create_Info& info, bool alternate);
    // Damage per shot x rate, less where the spread circle is wider than 0.25; 0 beyond range.
    float EffectivenessAt(float distance) const;
    float GetRating() const;
    // The mode exists, uses ammunition and has no cartridge loaded (a pulled trigger clicks).
    bool Empty(bool alternate) const;
    // A mode of the weapon is a telescopic sight (kind WEAPON_KIND_ZOOM).
    bool Has_Sight() const;
    // Shots per second of the last burst (its first to its last shot); 0 before two shots.
    float GetAverageFireRate() const;

    void OnEvent(const char* event) override;
    void OnActionFinished(const RunningAction& action) override;
    void Execute(float dt) override;
    void SaveGameEntity(FileClass& file) override;
    void LoadGameEntity(FileClass& file) override;

    // The human whose hand holds the weapon (kept by its id), or null.
    Model_Entity_class* Holder() const;
    void Set_Holder(Model_Entity_class* human);
    // The entity whose inventory carries the weapon, or null.
    Model_Entity_class* Carrier() const;
    const Weapon_Parameters& Parameters() const { return parameters; }
    Weapon_Laser_Spot* Laser_Spot() const { return laser_spot.get(); }

    FireMode primary;
    FireMode alternate;
    uint8_t has_alternate = 0;
    uint8_t stopped = 1;
    uint8_t alternate_ready = 0;
    uint8_t primary_ready = 0;
    float fire_timer = 0; // seconds towards the next automatic shot
    uint32_t shots_fired = 0;

  private:
    FireMode& Mode(bool alt) { return alt ? alternate : primary; }
    const FireMode& Mode(bool alt) const { return alt ? alternate : primary; }
    float Period(bool alt) const;
    void Set_Mode(bool alt, uint16_t kind, uint32_t weapon_class, uint32_t shot_type,
                  uint32_t ammo_type, std::vector<uint32_t> clips);
    void Play(int sound);
    void Shot_Noise();
    void Fire_Automatic(bool alt);
    bool Holder_Holds_This() const;
    void Clips_Of(void* inventory, bool alt, std::vector<AmmoClipItem*>& out) const;
    void Open_Burst();
    float Burst_Rate() const;

    Weapon_Parameters parameters;
    uint32_t holder_id = 0;
    std::unique_ptr<Weapon_Laser_Spot> laser_spot;
    bool in_start_fire = false; // "start_fire" handling restarts the trigger at most once
    // The burst measure: game time of this weapon, and its last burst's first and last shot.
    double clock = 0;
    double burst_first = 0, burst_last = 0;
    uint32_t burst_shots = 0;
    bool burst_open = false;
    float last_burst_rate = 0; // of the burst before the current one
};

// The most damage that one hit of a weapon can carry: its damage per shot (a pellet carries
// at most that) times the largest of the settings' shooter-and-target factors and of the car
// factors (each counted as at least 1); -1 for an entity that is no weapon.
int32_t Weapon_Hit_Bound(Model_Entity_class& entity);

// The weapon's line in the entity factory (item type 3; the weapon takes its kind from its
// name), the item factory's weapon class, and the bound of a received hit by a weapon
// (Replication_Services().weapon_damage: Weapon_Hit_Bound).
void Install_Weapons();
