// Global hits: the one place where a pellet's hit makes its sound, impulse, dent and visual
// effects, on the shooting machine and, through the global hit record (message 71), again on
// every other machine of a network game.
//
// GlobalHit (hit, replay): unless replaying, the hit goes to the other players as message 71
// (REPLICATION_TO_ALL from the shooter's id; see Send_Global_Hit). Then, here:
//   1. material: the common material of the target part's mesh when a polygon of a part was
//      hit, else the world surface's, else none (255);
//   2. with the effects flag and a sound device, a material with a bullet-hit sound plays it
//      at the hit point in the hit's space (voice flags 672, priority 100, distance 100);
//   3. a target that is not an NPC: Give_Hit_Impulse (physics/shots.h), then its model is
//      dented by the impulse at the touch point (Model_Entity_class::DentOnImpact);
//   4. with the effects flag, through Hit_Effects_Hooks: a bullet hole when a part or a world
//      surface was hit and it is not water (decal kind: the material's DamageType, 0 when it
//      lies outside 0..8 or the index is outside the table, 8 without a material); then blood
//      on a human, a splash on water, else splinters of the polygon hit.
//
// The record (fields after the number byte 71, letters "bbvdvvddddffdvdvfv"):
//   effects b, water b, hit point v, target id d (0 world), direction v, surface normal v,
//   shooter id d, hit kind d, target part d (65535 none), polygon d (the part's mesh face,
//   -1 none), decal u f, decal v f, location id d, reference point v (the world surface's
//   first corner), world surface index d (the surface's id in that location, 0 none),
//   touch point v (target body coordinates), effect value f, impulse v.
// The location is that of the shooter's space; the hit point and the surface are in it.
//
// The network carries the record from the shooter's id to the first object that accepts it
// (the shooter's copy declines number 71, the "Global messaging" object takes it). Replay_Hit
// (installed into CGlobalMessaging by Install_Global_Hit) takes a record only from the player
// that owns the shooter (a replicated copy not owned here) while the transport delivers that
// player's packet; it drops a record whose ids, part, polygon or world surface name nothing
// here, whose hit kind is unknown or whose direction is zero; the impulse is bounded by the
// largest a shot or push can give (Largest_Hit_Impulse).
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "physics/shots.h"

#include <cstdint>

class Model_Entity_class;
class Space_class;
struct WorldPolygon;

constexpr uint8_t MESSAGE_GLOBAL_HIT = 71;
// The letters of the record after its number byte.
inline constexpr char GLOBAL_HIT_LETTERS[] = "bbvdvvddddffdvdvfv";
// The material index that stands for none.
constexpr int HIT_NO_MATERIAL = 255;
// The decal kind of a hit without a material, and the largest kind.
constexpr int HIT_DECAL_NO_MATERIAL = 8;
// The bullet-hit voice: flags, priority, distance.
constexpr uint32_t HIT_VOICE_FLAGS_BULLET = 672;
constexpr float HIT_VOICE_PRIORITY = 100.0f;
constexpr float HIT_VOICE_DISTANCE = 100.0f;

// The drops of a hit, in the order the drops effect takes them.
struct Hit_Drops {
    int kind;       // 0 blood, 1 water
    float spread;   // of the drops' directions
    float speed;    // of the drops, m/s
    int count;      // of drops
    float size;     // of a drop, m
    float lifetime; // s
};
constexpr Hit_Drops HIT_BLOOD = {0, 0.3f, 0.7f, 100, 0.01f, 0.4f};
constexpr Hit_Drops HIT_SPLASH = {1, 0.5f, 1.5f, 200, 0.01f, 0.1f};

// The splinters of a broken polygon, in the order the splinter effect takes them.
struct Hit_Splinters {
    float settle_time; // s
    float size;        // m
    float impulse;     // of each splinter
    float life;        // s
    float lifetime;    // the lifetime value of the effect
    float gravity;     // m/s^2
};
constexpr Hit_Splinters HIT_SPLINTERS = {0.05f, 0.1f, 0.002f, 1.0f, 0.1f, 9.8f};

// The visual effects a hit makes; the effects subsystem fills them, each null (nothing) until
// then. `hit` is the hit as GlobalHit got it (on a replay: as unpacked here).
struct Hit_Effects_Services {
    // A bullet hole of a decal kind 0..8 at the hit, with the decal coordinates and a value.
    void (*bullet_hole)(const Shot_Hit& hit, int decal_kind, float u, float v,
                        float value) = nullptr;
    // Drops (blood or water) from the hit point.
    void (*drops)(const Shot_Hit& hit, const Hit_Drops& drops) = nullptr;
    // Splinters of the polygon hit (the part's face or the world surface).
    void (*splinters)(const Shot_Hit& hit, const Hit_Splinters& splinters) = nullptr;
};
Hit_Effects_Services& Hit_Effects_Hooks();

// See the top of this file.
void GlobalHit(const Shot_Hit& hit, bool replay);

// The largest impulse length a hit may carry: a shot of the strongest weapon of the model
// library (times BulletHit2Impulse) or a doubled push of the heaviest pushed body.
float Largest_Hit_Impulse();

// Replays a received record (see the top of this file); false when it was dropped.
bool Replay_Hit(uint32_t sender, const uint8_t* payload);

// Fills CGlobalMessaging's replay of message 71 (Global_Hit_Replay) with Replay_Hit.
void Install_Global_Hit();
