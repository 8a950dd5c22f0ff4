// The weapon: its parameters, kinds by name, the trigger, one shot, automatic fire, reload
// from clips, the animation events and sounds (weapon.h). Saved state and the factory lines
// are in weapon_save.cpp.
#include "items/weapon.h"

#include "core/saturate.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "items/item_factory.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "model/model_services.h"
#include "space/space.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The class-wide sounds, in the order of WEAPON_SOUND_NAMES.
constexpr const char* WEAPON_SOUND_NAMES[] = {
    "gun.wav",       "Put down gun.wav",   "Take out gun.wav",  "Reload gun.wav",
    "Shotgun.wav",   "Reload shotgun.wav", "together-loop.wav", "together-end.wav",
    "knife.wav",     "knife_get.wav",      "knife_remove.wav",  "pompa_fire.wav",
    "pompa_get.wav", "pompa_remove.wav"};
// Derived from the name table, so adding a sound there also grows the handle array and the load
// loop. SOUND_EVENTS refers to names by position, so a new name belongs at the end unless the
// indices there are changed too.
constexpr int WEAPON_SOUND_COUNT = int(sizeof WEAPON_SOUND_NAMES / sizeof WEAPON_SOUND_NAMES[0]);
// The code of a local game message to every entity in a box.
constexpr uint32_t MESSAGE_LOCAL_GAME_CODE = 0x40000002u;
// Distance factor of a weapon's one-shot voice.
constexpr float WEAPON_SOUND_DISTANCE = 1.0f;

// The handles, made by the creator that made them (a new creator makes them again; none
// without one).
struct Weapon_Sounds {
    // Remembers which creator filled the handles. Both start as null and zero, so a first call
    // without a creator returns early and leaves the handles at zero, which Play treats as no
    // sound.
    Model_Sound_Creator made_by = nullptr;
    uint32_t handles[WEAPON_SOUND_COUNT] = {};
};
Weapon_Sounds& Sounds() {
    static Weapon_Sounds sounds;
    return sounds;
}
// Runs for every weapon constructed but does work only when the creator has changed. If the
// creator has gone away, the handles are set back to zero so that Play does not use handles from
// the old one.
void Load_Sounds() {
    Weapon_Sounds& s = Sounds();
    const Model_Sound_Creator creator = Get_Model_Sound_Creator();
    if (creator == s.made_by)
        return;
    s.made_by = creator;
    for (int i = 0; i < WEAPON_SOUND_COUNT; ++i)
        s.handles[i] = creator ? creator(WEAPON_SOUND_NAMES[i]) : 0;
}

// The events that play a sound, and whether NPCs hear them as a shot.
struct Sound_Event {
    const char* name;
    // Index into WEAPON_SOUND_NAMES and the handle array. Play does not check its range, so it
    // must stay below WEAPON_SOUND_COUNT.
    int sound;
    bool noise;
};
constexpr Sound_Event SOUND_EVENTS[] = {
    {"pistol_fire", 0, true},    {"pistol_remove", 1, false},     {"pistol_get", 2, false},
    {"pistol_reload", 3, false}, {"shotgun_fire", 4, true},       {"shotgun_reload", 5, false},
    {"minigun_fire", 6, true},   {"minigun_fire_stop", 7, false}, {"knife_fire", 8, false},
    {"knife_get", 9, false},     {"knife_remove", 10, false},     {"pompa_fire", 11, true},
    {"pompa_get", 12, false},    {"pompa_remove", 13, false}};

// One row of the kinds by name: the primary mode, and the alternate when alt_kind is set.
struct Kind_Row {
    const char* name;
    uint16_t kind;
    uint32_t weapon_class, shot_type, ammo_type;
    std::vector<uint32_t> clips;
    // SetKind decides by this flag whether to set the alternate mode; the alt_ values are not read
    // when it is false.
    bool has_alt;
    uint16_t alt_kind;
    uint32_t alt_class, alt_shot_type, alt_ammo_type;
};
// Built on first use and then shared, because the rows hold vectors and cannot be constexpr like
// the sound tables. SetKind takes the first row whose name matches, so names must be unique
// without regard to case.
const std::vector<Kind_Row>& Kind_Rows() {
    static const std::vector<Kind_Row> rows = {
        {"Empty Hand", 0, 0, SHOT_NONE, 0, {}, false, 0, 0, 0, 0},
        {"Knife", WEAPON_KIND_KNIFE, 1, SHOT_NONE, 0, {}, false, 0, 0, 0, 0},
        {"Pistol", WEAPON_KIND_PISTOL, 1, SHOT_BULLET, 1, {1}, false, 0, 0, 0, 0},
        {"Shotgun", WEAPON_KIND_SHOTGUN, 1, SHOT_SHOTGUN, 2, {2}, false, 0, 0, 0, 0},
        {"Smg", WEAPON_KIND_SMG, 1, SHOT_BULLET, 3, {3}, false, 0, 0, 0, 0},
        {"Machinegun",
         WEAPON_KIND_MACHINEGUN,
         2,
         SHOT_BULLET,
         4,
         {4, 10},
         true,
         WEAPON_KIND_GRENADE,
         2,
         SHOT_GRENADE,
         11},
        {"Snipe",
         WEAPON_KIND_SNIPE,
         2,
         SHOT_BULLET,
         5,
         {5},
         true,
         WEAPON_KIND_ZOOM,
         0,
         SHOT_NONE,
         0},
        {"Minigun", WEAPON_KIND_MINIGUN, 2, SHOT_BULLET, 6, {6}, false, 0, 0, 0, 0},
        {"Glauncher", WEAPON_KIND_GLAUNCHER, 3, SHOT_GRENADE, 7, {7}, false, 0, 0, 0, 0},
        {"Rlauncher", WEAPON_KIND_RLAUNCHER, 3, SHOT_ROCKET, 8, {8}, false, 0, 0, 0, 0},
        {"Altweapon", WEAPON_KIND_ALTWEAPON, 3, SHOT_ROCKET, 9, {9}, false, 0, 0, 0, 0},
        {"Grenade", WEAPON_KIND_GRENADE, 3, SHOT_GRENADE, 10, {10}, false, 0, 0, 0, 0},
    };
    return rows;
}

// Prefers the kernel the object belongs to and falls back to the current one. The result can still
// be null, so callers test it.
Base_server* The_Kernel(const ExecuteObject& o) {
    return o.Kernel() ? o.Kernel() : Current_Kernel();
}

// These class tests accept null and answer false, which lets callers pass Carrier() straight in
// for a weapon that nobody carries.
bool Is_Npc(const Model_Entity_class* e) {
    return e && (e->Type_Bits() & CLASS_NPC_HUMAN);
}
bool Is_Player(const Model_Entity_class* e) {
    return e && (e->Type_Bits() & CLASS_PLAYER);
}
bool Is_Human(const Model_Entity_class* e) {
    return e && (e->Type_Bits() & CLASS_HUMAN);
}

// A missing human or a missing hook makes the request vanish silently; callers get no sign of
// whether it was delivered.
void Call(Model_Entity_class* human, Weapon_Human_Call call, CWeapon& weapon, bool alternate) {
    if (human && Weapon_Services().human_call)
        Weapon_Services().human_call(*human, call, weapon, alternate);
}

// The weapon the human holds now, or null.
Model_Entity_class* Current_Weapon_Of(Model_Entity_class* human) {
    return human && Weapon_Services().current_weapon ? Weapon_Services().current_weapon(*human)
                                                     : nullptr;
}

// Whether the ACTIONS of the player's current weapon list the action.
bool Player_Weapon_Lists(Model_Entity_class* player, const char* action) {
    Model_Entity_class* weapon = Current_Weapon_Of(player);
    return weapon && weapon->Actions() && weapon->Actions()->IsActionListed(action);
}

// Body record numbers are signed. Converting -1 directly would give 4294967295 rounds or points of
// damage, so negative values become 0 instead.
uint32_t Non_Negative(int32_t v) {
    return v > 0 ? uint32_t(v) : 0;
}

} // namespace

bool FireMode::Accepts(uint32_t clip_type) const {
    return std::find(accepted_clips.begin(), accepted_clips.end(), clip_type) !=
           accepted_clips.end();
}

// Returns the defaults with present false when there is no model, no body record or no weapon
// descriptor. Callers therefore need no separate check before reading the parameters.
Weapon_Parameters Weapon_Parameters_Of(const CModel* model) {
    Weapon_Parameters p;
    const CBodyDesc* body = model ? model->Body_Desc() : nullptr;
    const auto* weapon =
        body && (body->Get_Type() & 0x20) ? dynamic_cast<const CWeaponBodyDesc*>(body) : nullptr;
    if (!weapon)
        return p;
    p.present = true;
    // Both modes share this one damage value, taken from the primary block, while the loop below
    // reads the other figures separately for each mode: index 0 primary, index 1 alternate.
    p.damage = Non_Negative(weapon->primary.value_100);
    const Weapon_Fire_Mode* blocks[2] = {&weapon->primary, &weapon->alternate};
    for (int i = 0; i < 2; ++i) {
        p.range[i] = blocks[i]->value_100f;
        p.capacity[i] = Non_Negative(blocks[i]->clip_size);
        p.spread[i] = blocks[i]->value_1;
        p.single_shot[i] = Non_Negative(blocks[i]->value_10);
        p.rate[i] = blocks[i]->value_10a;
    }
    p.uses_ammo = weapon->after_vectors[0] != 0;
    p.laser_sight = weapon->after_vectors[1] != 0;
    p.shot_value = weapon->value_1;
    p.view_position = weapon->vectors[0];
    p.view_rotation = weapon->vectors[1];
    return p;
}

// Gives an upper limit, so factors below 1 are ignored rather than allowed to lower it. With
// damage 30, a largest shooter factor of 2 and a largest car factor of 1.5, the bound is 30 x 2 x
// 1.5 = 90.
int32_t Weapon_Hit_Bound(Model_Entity_class& entity) {
    const auto* weapon = dynamic_cast<const CWeapon*>(&entity);
    if (!weapon)
        return -1;
    const GameSettings& s = Settings();
    float shooter = 1.0f;
    for (float f : {s.DamageHandShootsNPC, s.DamageHandShootsCar, s.DamageNPCShootsHand,
                    s.DamageNPCShootsNPC, s.DamageNPCShootsCar})
        shooter = std::max(shooter, f);
    const float car = std::max({1.0f, s.DamageCar, s.DamageOurCar});
    // The product is formed in double, since damage is a full 32-bit unsigned number and the
    // factors could carry it beyond the range of the signed result.
    return Saturating_Cast<int32_t>(double(weapon->Parameters().damage) * shooter * car);
}

// Two headers each define this item type number; the build stops if one is changed without the
// other.
static_assert(ITEM_TYPE_WEAPON == REPLICATED_WEAPON_ITEM_TYPE);

// One shared table for the whole program, handed out by reference so that the layer above can fill
// it in. Hooks may still be null, so every use in this file tests the one it needs before calling
// it.
Weapon_Services_Hooks& Weapon_Services() {
    static Weapon_Services_Hooks hooks;
    return hooks;
}

CWeapon::CWeapon(const char* model_file, const char* name, Space_class* space,
                 uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation,
                 CModel* model, int32_t priority, int skin)
    : Dynamic_Entity_class(model_file, name, space, kernel_flags, position, orientation, model,
                           priority, skin) {
    fields.flags |= ENTITY_NOT_CARRIED;
    Load_Sounds();
    // The parameters have to be read before the laser test below and before SetKind, because
    // Set_Mode copies the magazine capacity from them.
    parameters = Weapon_Parameters_Of(Model());
    if (parameters.laser_sight && Weapon_Services().make_laser_spot)
        laser_spot.reset(Weapon_Services().make_laser_spot(*this));
}

CWeapon::~CWeapon() = default;

// The holder is stored as an id and looked up on each call, so the weapon keeps no pointer that
// could outlive the human. Id 0 stands for no holder.
Model_Entity_class* CWeapon::Holder() const {
    Base_server* kernel = The_Kernel(*this);
    return holder_id && kernel
               ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(holder_id))
               : nullptr;
}

void CWeapon::Set_Holder(Model_Entity_class* human) {
    holder_id = human ? human->Id() : 0;
}

// The carrier is derived from the inventory the weapon lies in, independently of the holder: a
// weapon may have one without the other, and OnEvent chooses between them.
Model_Entity_class* CWeapon::Carrier() const {
    return inventory && Weapon_Services().inventory_owner
               ? Weapon_Services().inventory_owner(inventory)
               : nullptr;
}

// Having a holder is not enough: the human may have switched to another weapon since, so the
// holder's current weapon is compared with this one.
bool CWeapon::Holder_Holds_This() const {
    Model_Entity_class* holder = Holder();
    return holder && Current_Weapon_Of(holder) == this;
}

// Seconds between automatic shots: a rate of 10 gives 0.1. A rate of zero or less gives 0, which
// Execute takes to mean no automatic fire instead of dividing by zero.
float CWeapon::Period(bool alt) const {
    const float rate = parameters.rate[alt ? 1 : 0];
    return rate > 0 ? 1.0f / rate : 0.0f;
}

// ---- kinds ----

void CWeapon::Set_Mode(bool alt, uint16_t kind, uint32_t weapon_class, uint32_t shot_type,
                       uint32_t ammo_type, std::vector<uint32_t> clips) {
    FireMode& m = Mode(alt);
    m.kind = kind;
    m.weapon_class = weapon_class;
    m.shot_type = shot_type;
    m.ammo_type = ammo_type;
    m.accepted_clips = std::move(clips);
    m.capacity = parameters.capacity[alt ? 1 : 0];
    // Setting a mode always fills its magazine, so calling SetKind on a weapon in use discards its
    // current cartridge count.
    m.cartridges = m.capacity;
    if (alt)
        has_alternate = 1;
    // The shot measures energies against the strongest weapon the library has seen.
    if (shot_type <= SHOT_NONE) {
        if (CModelLibrary* library = Game_Model_Library()) {
            // A shotgun counts by the single pellet, with integer division: damage 84 over 8
            // pellets enters as 10.
            const uint32_t damage = shot_type == SHOT_SHOTGUN
                                        ? parameters.damage / WEAPON_SHOTGUN_PELLETS
                                        : parameters.damage;
            library->maximum_weapon_value = std::max(library->maximum_weapon_value, float(damage));
        }
    }
}

// Needs the model's parameters, so it runs after construction. A null or unknown name changes
// nothing.
void CWeapon::SetKind(const char* name) {
    if (!name)
        return;
    for (const Kind_Row& row : Kind_Rows()) {
        if (strcasecmp(name, row.name) != 0)
            continue;
        Set_Mode(false, row.kind, row.weapon_class, row.shot_type, row.ammo_type, row.clips);
        if (row.has_alt)
            Set_Mode(true, row.alt_kind, row.alt_class, row.alt_shot_type, row.alt_ammo_type, {});
        if (row.kind == 0)
            SetItemPicture(nullptr);
        return;
    }
}

// Compares the whole primary kind with single bits, so a value with several bits set, or the empty
// hand's 0, rates 0. The alternate mode adds nothing: a Machinegun rates 0.7 despite its grenade
// mode.
float CWeapon::GetRating() const {
    switch (primary.kind) {
    case WEAPON_KIND_KNIFE:
        return 0.1f;
    case WEAPON_KIND_PISTOL:
        return 0.3f;
    case WEAPON_KIND_SHOTGUN:
        return 0.9f;
    case WEAPON_KIND_SMG:
        return 0.6f;
    case WEAPON_KIND_MACHINEGUN:
        return 0.7f;
    case WEAPON_KIND_SNIPE:
    case WEAPON_KIND_MINIGUN:
    case WEAPON_KIND_GLAUNCHER:
    case WEAPON_KIND_ALTWEAPON:
        return 0.8f;
    case WEAPON_KIND_RLAUNCHER:
        return 1.0f;
    case WEAPON_KIND_GRENADE:
        return 0.6f;
    default:
        return 0.0f;
    }
}

// Estimates damage per second for the primary mode. At distance 50 with 1 percent spread the
// circle measures 0.5, so r is 0.5 and h is 0.25; with damage 20 and rate 5 the result is 0.25 x
// 20 x 5 = 25.
float CWeapon::EffectivenessAt(float distance) const {
    if (distance > parameters.range[0])
        return 0;
    const float a = distance * parameters.spread[0] * 0.01f;
    float h = 1.0f;
    // Guards the division for zero distance or zero spread, where the full effect stays. The cap
    // of 1 keeps a circle narrower than 0.25 from raising the result above damage times rate.
    if (a > 0) {
        const float r = 0.25f / a;
        h = std::min(1.0f, r * r);
    }
    return h * float(parameters.damage) * parameters.rate[0];
}

// An alternate mode that does not exist is not empty, and neither is a zoom mode, which has no use
// for cartridges.
bool CWeapon::Empty(bool alt) const {
    return (!alt || has_alternate) && parameters.uses_ammo && Mode(alt).cartridges == 0 &&
           Mode(alt).kind != WEAPON_KIND_ZOOM;
}

// The alternate bits count only while has_alternate is set. For the Snipe this tests 32 | 2048,
// which contains the zoom bit.
bool CWeapon::Has_Sight() const {
    return ((primary.kind | (has_alternate ? alternate.kind : 0)) & WEAPON_KIND_ZOOM) != 0;
}

// ---- the trigger ----

void CWeapon::StartFire(bool alt) {
    CActions* actions = Actions();
    if (!actions)
        return;
    // Cleared before an action is started, because OnEvent ignores "start_fire" and
    // "start_alt_fire" while the weapon is stopped. It stays cleared even if the checks below
    // refuse to fire.
    stopped = 0;
    Model_Entity_class* carrier = Carrier();
    if (alt) {
        // A zoom passes without cartridges. For a player the reload check looks at the weapon now
        // in hand, which need not be this one; the last test covers this weapon's own script.
        if ((alternate.cartridges > 0 || alternate.kind == WEAPON_KIND_ZOOM) &&
            !(Is_Player(carrier) && Player_Weapon_Lists(carrier, "alt_reload")) &&
            !actions->IsActionRunning("alt_reload"))
            actions->StartAction("start_alt_fire");
        return;
    }
    // The knife is the one kind that may start with no cartridge loaded.
    if (primary.cartridges == 0 && primary.kind != WEAPON_KIND_KNIFE)
        return;
    if (Is_Player(carrier) && Player_Weapon_Lists(carrier, "reload"))
        return;
    if (!actions->IsActionRunning("reload"))
        actions->StartAction("start_fire");
    // An NPC's weapon is armed here directly, without waiting for the script's "ready" event. The
    // timer starts at a full period, so a weapon with a positive rate is due to fire at its next
    // Execute instead of after a delay.
    if (Is_Npc(carrier)) {
        primary_ready = 1;
        fire_timer = Period(false);
        Open_Burst();
    }
}

void CWeapon::StopFire(bool alt) {
    CActions* actions = Actions();
    if (!actions)
        return;
    // While a reload is listed no stop action is started, leaving the reload undisturbed; the
    // weapon is merely marked stopped.
    if (!actions->IsActionListed(alt ? "alt_reload" : "reload")) {
        const bool started = actions->StartAction(alt ? "stop_alt_fire" : "stop_fire") != nullptr;
        // If the script has no stop action to run, nothing will report its end, so the primary
        // mode is disarmed at once. Otherwise OnActionFinished or the "stop_fire" event does it
        // later. The alternate mode is disarmed by "alt_stop_fire".
        if (!started && !alt)
            primary_ready = 0;
    }
    stopped = 1;
}

void CWeapon::OnActionFinished(const RunningAction& action) {
    if (action.definition && action.definition->name == String_class("stop_fire"))
        primary_ready = 0;
}

// ---- shots ----

void CWeapon::Open_Burst() {
    burst_open = false;
}

void CWeapon::ShotEffect(Model_Entity_class* shooter, const Vector3D& origin,
                         const Vector3D& direction, bool flag, bool value, bool alt) {
    FireMode& m = Mode(alt);
    if (alt && !has_alternate)
        return;
    // Refuses a shot from an empty magazine or an unarmed mode, before any effect, count or
    // cartridge is touched. This also keeps the decrement below from wrapping past zero.
    if ((parameters.uses_ammo && m.cartridges == 0) || !(alt ? alternate_ready : primary_ready))
        return;
    if (Parent() && Actions())
        Actions()->StartAction("shot_effect");
    if (parameters.uses_ammo)
        --m.cartridges;
    // A single-shot mode disarms itself after the shot and needs a new "ready" or "alt_ready"
    // event. NPC carriers are exempt and keep firing at the rate.
    if (parameters.single_shot[alt ? 1 : 0] == 1 && !Is_Npc(Carrier()))
        (alt ? alternate_ready : primary_ready) = 0;
    // Rockets and grenades get 0 here: the shot still uses a cartridge, counts and makes noise,
    // but FireProjectiles is not called. Melee's SHOT_NONE falls into the last case and sends one
    // projectile.
    const int pellets = m.shot_type == SHOT_SHOTGUN ? WEAPON_SHOTGUN_PELLETS
                        : m.shot_type == SHOT_ROCKET || m.shot_type == SHOT_GRENADE ? 0
                                                                                    : 1;
    ++shots_fired;
    if (!burst_open) {
        // The finished burst's rate has to be saved before its counters are overwritten. A burst
        // of a single shot has no rate, so the older value is kept.
        if (burst_shots >= 2)
            last_burst_rate = Burst_Rate();
        burst_open = true;
        burst_first = clock;
        burst_shots = 0;
    }
    ++burst_shots;
    burst_last = clock;
    // Damage is shared among the pellets, 80 over 8 giving 10 each. The test for zero also
    // protects that division.
    if (pellets > 0)
        FireProjectiles(pellets, origin, direction, flag, parameters.range[alt ? 1 : 0], shooter,
                        float(parameters.damage) / float(pellets), parameters.spread[alt ? 1 : 0],
                        parameters.shot_value, int(m.shot_type), value);
    if (parameters.uses_ammo)
        Shot_Noise();
}

// Counts the intervals, not the shots: 5 shots from 2.0 to 2.5 seconds give 4 / 0.5 = 8 per
// second. Shots within one frame share the same clock value, which would divide by zero, hence the
// second test.
float CWeapon::Burst_Rate() const {
    if (burst_shots < 2 || !(burst_last > burst_first))
        return 0;
    return float(double(burst_shots - 1) / (burst_last - burst_first));
}

// During the first shot of a new burst there is no interval to measure yet, so the previous
// burst's rate is reported until the second shot.
float CWeapon::GetAverageFireRate() const {
    return burst_shots >= 2 ? Burst_Rate() : last_burst_rate;
}

void CWeapon::Shot_Noise() {
    Base_server* kernel = The_Kernel(*this);
    Space_class* space = Space_Entity_class::Get_Space(this);
    if (!kernel || !space)
        return;
    uint8_t buffer[64];
    const std::vector<Replication_Value> message = {
        Rep_Vector(fields.position), Rep_Real(WEAPON_SHOT_NOISE_RADIUS), Rep_Int('b', 1)};
    // The message is packed once and the same bytes go to every hearer; if it does not fit the
    // buffer, nobody is told.
    if (!Pack_Replication(MESSAGE_SHOT_NOISE, message, buffer, sizeof buffer))
        return;
    // Ids first: a hearer may delete others while it handles the noise.
    const std::vector<uint32_t> hearers =
        Entity_Ids_Near(space, fields.position, WEAPON_SHOT_NOISE_RADIUS);
    Model_Entity_class* carrier = Carrier();
    // The carrier is named as the sender so that hearers can tell whose shot it was; 0 means the
    // weapon has no carrier.
    const uint32_t sender = carrier ? carrier->Id() : 0;
    for (uint32_t target : hearers)
        kernel->Message(MESSAGE_LOCAL_GAME_CODE, sender, target, buffer);
}

// Silently does nothing without a sound device or a loaded handle. The voice is placed at the
// weapon's position in its own space.
void CWeapon::Play(int sound) {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    const uint32_t handle = Sounds().handles[sound];
    if (!device || !handle)
        return;
    if (void* voice =
            device->Create_Voice(handle, ACTION_VOICE_AT_ONCE, 0.0f, WEAPON_SOUND_DISTANCE))
        device->Set_Position(voice, fields.position, {0, 0, 0},
                             Space_Entity_class::Get_Space(this));
}

// ---- automatic fire ----

void CWeapon::Fire_Automatic(bool alt) {
    // The local player's shots go through the hand. Among other weapons just those carried by an
    // NPC fire automatically, so one lying loose or carried by another player does nothing here.
    if (fields.flags & ENTITY_LOCAL_PLAYER_WEAPON) {
        Call(Holder(), WEAPON_HAND_FIRE_SHOT, *this, alt);
        return;
    }
    Model_Entity_class* carrier = Carrier();
    if (!Is_Npc(carrier))
        return;
    if (alt)
        carrier->OnEvent("do_alt_shot");
    else
        Call(carrier, WEAPON_HUMAN_FIRE_SHOT, *this, false);
}

void CWeapon::Execute(float dt) {
    fields.flags |= ENTITY_MOVED;
    Dynamic_Entity_class::Execute(dt);
    if (fields.flags & ENTITY_LOCAL_PLAYER_WEAPON) {
        // The holder is refreshed each frame, so the weapon follows a change of local player; a
        // null player clears it.
        if (Weapon_Services().local_player)
            Set_Holder(Weapon_Services().local_player());
        Set_Flags(EXEC_WATCHED);
    }
    // One timer serves both modes; it grows once a frame while either is ready.
    const bool ready = primary_ready || alternate_ready;
    // The primary mode comes first and takes its period out of the shared timer, so with both
    // modes ready the alternate sees what is left. Each mode fires at most once a frame.
    for (bool alt : {false, true}) {
        if (!(alt ? alternate_ready : primary_ready))
            continue;
        const float period = Period(alt);
        if (period > 0 && fire_timer >= period) {
            // Subtracting the period instead of resetting to zero keeps the remainder, so the rate
            // does not drift with frame length: a period of 0.1 reached at 0.12 leaves 0.02
            // towards the next shot.
            fire_timer -= period;
            Fire_Automatic(alt);
        }
    }
    if (ready)
        fire_timer += dt;
    // Advanced after firing, so shots in this frame carry the time at which the frame began.
    clock += dt;
}

// ---- reload ----

void CWeapon::Clips_Of(void* inventory_, bool alt, std::vector<AmmoClipItem*>& out) const {
    // Cleared ahead of the early returns, so callers get an empty list, not stale entries, when
    // there is no mode, inventory or hook.
    out.clear();
    if ((alt && !has_alternate) || !inventory_ || !Weapon_Services().inventory_items)
        return;
    std::vector<Model_Entity_class*> items;
    Weapon_Services().inventory_items(inventory_, 0xFFFFFFFFu, items);
    const FireMode& m = Mode(alt);
    for (Model_Entity_class* item : items)
        if (auto* clip = dynamic_cast<AmmoClipItem*>(item))
            for (uint32_t type : m.accepted_clips)
                if (clip->ammo_type == type)
                    out.push_back(clip);
}

int CWeapon::CountClips(void* inventory_, bool alt) const {
    std::vector<AmmoClipItem*> clips;
    Clips_Of(inventory_, alt, clips);
    return int(clips.size());
}

uint32_t CWeapon::CountRounds(void* inventory_, bool alt) const {
    std::vector<AmmoClipItem*> clips;
    Clips_Of(inventory_, alt, clips);
    // Summed in 64 bits and capped at the end, so very large clip counts give the 32-bit maximum
    // instead of wrapping to a small number.
    uint64_t rounds = Mode(alt).cartridges;
    for (const AmmoClipItem* clip : clips)
        rounds += clip->cartridges;
    return uint32_t(std::min<uint64_t>(rounds, UINT32_MAX));
}

bool CWeapon::Reload(void* inventory_, bool alt) {
    if (alt && !has_alternate)
        return false;
    FireMode& m = Mode(alt);
    // A full magazine is refused before anything changes, so the weapon stays armed.
    if (m.cartridges >= m.capacity)
        return false;
    // Reloading either mode disarms the primary one, which must be armed again by a "ready" event
    // or an NPC's StartFire.
    primary_ready = 0;
    if (!parameters.uses_ammo)
        return false;
    const char* action = alt ? "alt_reload" : "reload";
    // Kept as a lambda because starting the action has an effect: it must run only once the
    // conditions written before it hold.
    const auto start_reload = [&] {
        return Actions() && Actions()->StartAction(action) != nullptr;
    };
    std::vector<AmmoClipItem*> clips;
    Clips_Of(inventory_, alt, clips);
    if (!clips.empty()) {
        AmmoClipItem* clip = clips.front();
        // A weapon in hand must be able to start its reload action, or no cartridges move. One
        // that is not in hand, or has a melee mode, loads without an animation.
        if (Holder_Holds_This() && m.shot_type != SHOT_NONE && !start_reload())
            return false;
        // Load_From_Clip fills the magazine through the reference, and the clip is discarded only
        // when it returns true. The clip must not be touched after the discard, which deletes it.
        if (Load_From_Clip(*clip, m.cartridges, m.capacity) && Weapon_Services().discard_item)
            Weapon_Services().discard_item(inventory_, *clip);
        return true;
    }
    const bool npc = Is_Npc(Carrier());
    // With no matching clip, reloading goes on just for NPCs or under the unlimited ammunition
    // setting.
    if (!Settings().UnlimitedAmmo && !npc)
        return false;
    const bool held = Holder_Holds_This();
    // The magazine is filled once the reload action has started. A passive entity is filled even
    // if no action could start.
    if (((held || npc) && start_reload()) || (fields.flags & ENTITY_PASSIVE))
        m.cartridges = m.capacity;
    return true;
}

Dynamic_Entity_class* CWeapon::CreateClipItem(const Entity_Create_Info& info, bool alt) {
    const FireMode& m = Mode(alt);
    if (!parameters.uses_ammo || m.accepted_clips.empty())
        return nullptr;
    // The caller's info is constant, so a copy is changed to place the clip in the weapon's own
    // space, whatever space the caller named.
    Entity_Create_Info here = info;
    here.space = Space_Entity_class::Get_Space(this);
    // The leading :: selects the free function from the item factory; without it the name would
    // find this member function.
    Dynamic_Entity_class* clip = ::CreateClipItem(m.accepted_clips.front(), here);
    if (clip)
        clip->fields.flags |= ENTITY_EXTRA_CLIP;
    return clip;
}

// ---- events ----

void CWeapon::OnEvent(const char* event) {
    if (!event)
        return;
    // Event names are matched without regard to case, except "do_shot" and "launch", which are
    // compared exactly further down. A differently written "Do_Shot" therefore goes to the sound
    // table and is then passed on to the carrier.
    const auto is = [event](const char* name) { return strcasecmp(event, name) == 0; };
    Model_Entity_class* carrier = Carrier();
    Model_Entity_class* holder = Holder();
    // An NPC reloads as the carrier; for the rest, including the player, the request goes to the
    // holder.
    Model_Entity_class* reloader = Is_Npc(carrier) ? carrier : holder;
    bool told_carrier = false;

    if (is("ready")) {
        primary_ready = 1;
        // A full period on the timer makes the first automatic shot due at the next Execute.
        fire_timer = Period(false);
        Open_Burst();
    } else if (is("alt_ready")) {
        alternate_ready = 1;
        fire_timer = Period(true);
        Open_Burst();
    } else if (is("stop_fire")) {
        primary_ready = 0;
        if (Current_Weapon_Of(holder))
            Call(holder, WEAPON_HAND_STOP_FIRE, *this, false);
    } else if (is("alt_stop_fire")) {
        alternate_ready = 0;
        Call(holder, WEAPON_HAND_STOP_FIRE, *this, true);
    } else if (is("wait_reload")) {
        Call(reloader, WEAPON_FINISH_RELOAD, *this, false);
    } else if (is("next_grenade")) {
        if (Actions())
            Actions()->SetState("next_grenade", true);
    } else if (is("wait_fire")) {
        if (!Is_Npc(carrier))
            Call(Is_Human(carrier) ? carrier : holder, WEAPON_SHOT_FIRED, *this, false);
    } else if (is("start_fire")) {
        // A start that restarts the trigger may start the script's "start_fire" again, which
        // sends this event again: that second one is not followed.
        if (!stopped && !in_start_fire) {
            // For a player StartFire may start the action that sends this event again. The nested
            // call finds the flag set, skips this block and still reaches the forwarding at the
            // end.
            in_start_fire = true;
            Call(reloader, WEAPON_FINISH_RELOAD, *this, false);
            if (!carrier)
                Call(holder, WEAPON_HAND_START_FIRE, *this, false);
            else if (Is_Player(carrier))
                StartFire(false);
            else if (Is_Human(carrier))
                Call(carrier, WEAPON_RAISE, *this, false);
            else
                Call(holder, WEAPON_HAND_START_FIRE, *this, false);
            in_start_fire = false;
        }
    } else if (is("start_alt_fire")) {
        if (!stopped) {
            Call(Is_Human(carrier) ? carrier : holder, WEAPON_FINISH_RELOAD, *this, true);
            if (Is_Human(carrier))
                Call(carrier, WEAPON_RAISE, *this, true);
            else
                Call(holder, WEAPON_HAND_START_FIRE, *this, true);
        }
    } else if (is("reload_started")) {
        Call(holder, WEAPON_HUMAN_RELOAD, *this, false);
    } else if (is("zoom_in")) {
        if (holder)
            holder->OnEvent(event);
    } else if (std::strcmp(event, "do_shot") == 0) {
        // The carrier is told once, with the mode that is ready.
        told_carrier = true;
        // The primary mode wins when both are ready. With neither ready the event stops here,
        // because told_carrier also suppresses the forwarding below.
        if (carrier && primary_ready)
            carrier->OnEvent("do_shot");
        else if (carrier && alternate_ready)
            carrier->OnEvent("do_alt_shot");
    } else if (std::strcmp(event, "launch") == 0) {
        if (Settings().Multiplayer && Is_Player(carrier))
            Call(carrier, WEAPON_LAUNCH, *this, false);
        else if (Actions())
            Actions()->StartAction("launch");
    } else {
        // Reached only by names not handled above; an unknown name plays nothing but is still
        // passed on below.
        for (const Sound_Event& s : SOUND_EVENTS) {
            if (!is(s.name))
                continue;
            Play(s.sound);
            if (s.noise)
                Shot_Noise();
            break;
        }
    }
    OnHeatEvent(event);
    // The calls above may have marked the carrier for deletion, so the flag is tested before it
    // receives the event.
    if (!told_carrier && carrier && !carrier->Has_Flags(EXEC_DELETED))
        carrier->OnEvent(event);
}
