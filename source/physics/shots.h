// Shots and pushes: the pellet ballistics of Dynamic_Entity_class::FireProjectiles.
//
// A pellet carries an energy in percent of the strongest weapon (100 x damage / the model
// library's maximum weapon value). Each surface it meets resists by its material's rigidity
// in percent of the greatest rigidity of the materials table: a pellet with more than twice
// that goes through and loses it, one below it (or below 20, or a melee blow) stops, any other
// ricochets off the surface and loses the resistance scaled by how squarely it hit. A push (the
// shot flag clear) is a probe that only pushes the physical body it meets.
//
// Every hit is reported through the hit service; without one it goes to GlobalHit
// (physics/global_hit.h), which gives its impulse (Give_Hit_Impulse) and makes its effects. A hit
// on the world tells the entities within SHOT_WORLD_HIT_REACH at once (message
// MESSAGE_SHOT_WORLD_HIT, local, "bddbdv": 100, shooter id, damage per pellet, 0, 0, hit point).
// Part damage and heat go through their services: by default a shot's part damage is the
// model's (Damage_Model_Part: the NPC bends under it first, then Model_ApplyDamage, which
// replicates it in a network game and may end the pellet in the body); without a damage service
// the body's own Damage takes the hit.
//
// Main thread only: the casts share one result record.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class Model_Entity_class;
class Space_class;
struct WorldPolygon;

// How a pellet's hit ended it.
constexpr int HIT_THROUGH = 0;
constexpr int HIT_STOPPED = 1;
constexpr int HIT_RICOCHET = 2;
// What shot types 1 and 2 report instead.
constexpr int HIT_SHOT_TYPE_1 = 3;
constexpr int HIT_MELEE = 4;
// Shot type of a melee weapon: it never goes through or ricochets and gives no impulse.
constexpr int SHOT_TYPE_MELEE = 2;
// The cast flags of a pellet: polygons with the secondary ones, meshes, see-through texels,
// the hit normal.
constexpr uint32_t SHOT_CAST_FLAGS = 539;
// At most this many surfaces are met by one pellet.
constexpr int SHOT_MAXIMUM_HITS = 64;
// The message that a shot hit the world nearby, and how far it is heard (world units).
constexpr uint8_t MESSAGE_SHOT_WORLD_HIT = 100;
constexpr float SHOT_WORLD_HIT_REACH = 200.0f;
// The kind bit of a root body descriptor's type that marks armour worn by a human.
constexpr uint32_t SHOT_ARMOUR_KIND = 0x80;

// One hit of a pellet, as the hit service gets it.
struct Shot_Hit {
    bool effects = false;                 // a shot (sound and visual effects), not a push
    bool water = false;                   // the surface hit is water (surface flag 0x10000)
    Vector3D point;                       // in the hit's space
    Space_class* space = nullptr;         // the space of the hit
    Model_Entity_class* target = nullptr; // none for a world surface
    Vector3D direction;                   // of the pellet when it hit, unit length
    Vector3D normal;                      // of the surface hit
    Model_Entity_class* shooter = nullptr;
    int kind = HIT_STOPPED;
    uint16_t part = 0xFFFF;          // the target's part hit, 0xFFFF none
    int32_t face = -1;               // the part's mesh face hit, -1 none
    WorldPolygon* polygon = nullptr; // the world surface hit
    float decal_u = 0, decal_v = 0;
    Vector3D touch_point; // on the target, in its body coordinates
    float effect_value = 0;
    Vector3D impulse;   // given to the target
    int32_t damage = 0; // dealt by this hit (after the shooter-and-target factors)
    float energy = 0;   // the pellet's energy left after the hit, percent
};

struct Shot_Services {
    // Takes the hit instead of GlobalHit (physics/global_hit.h); null: GlobalHit.
    void (*global_hit)(const Shot_Hit& hit) = nullptr;
    // Damages a part of the target; true when the pellet ends in the body (default:
    // Damage_Model_Part). Null: the target's Damage, if it is a physical entity.
    bool (*damage_part)(Model_Entity_class& target, uint16_t part, int32_t damage,
                        const Vector3D& point, const Vector3D& direction,
                        Model_Entity_class* shooter, Model_Entity_class* weapon) = nullptr;
    // An NPC bends the hit part of its body under a shot (the humans install it); null: none.
    void (*bend_on_hit)(Model_Entity_class& npc, uint16_t part,
                        const Vector3D& direction) = nullptr;
    // Heats the target around a point in its body coordinates (default: a physical target's
    // HeatNearPoint); null: no heat.
    void (*heat_near_point)(Model_Entity_class& target, const Vector3D& point,
                            float heat) = nullptr;
    // A pellet fired by the player (type bit CLASS_PLAYER) hit an NPC: `weapon` is the entity
    // that fired, `share` the damage per pellet over the NPC's full hit points. The NPC's
    // behaviour hears of it when the weapon is the one the player holds. Null: nobody is told.
    void (*tell_player_shot)(Model_Entity_class& npc, Model_Entity_class& player,
                             Model_Entity_class& weapon, float share) = nullptr;
    // A shot hit armour (root body kind SHOT_ARMOUR_KIND) that hangs on an NPC: the NPC is told
    // of the attack by the shooter (none for a shot without one). Null: nobody is told.
    void (*tell_attack)(Model_Entity_class& npc, Model_Entity_class* shooter) = nullptr;
    // A pellet of the player hit a point (world or entity) in a space. Null: nobody hears.
    void (*player_hit)(Space_class* space, const Vector3D& point) = nullptr;
};
Shot_Services& Shot_Hooks();

// A shot's damage to a part of the target's model: a link part passes it to the part it hangs
// from; an NPC bends under it (Shot_Services::bend_on_hit); then Model_ApplyDamage with the
// damage as part and entity damage, the hit point (world), the direction, the shooter and the
// weapon. True when the target's own damage took the hit, which ends the pellet in the body.
// False, with nothing done, for a target without a model or that part.
bool Damage_Model_Part(Model_Entity_class& target, uint16_t part, int32_t damage,
                       const Vector3D& point, const Vector3D& direction,
                       Model_Entity_class* shooter, Model_Entity_class* weapon);

// The actions' CreateObject makes physical entities (Model_Entity_Services::spawn_object): a
// Dynamic_Entity_class of the model file in the owner's space at the position and orientation,
// priority 10, a skin chosen by weight; a model that cannot be read makes none.
void Install_Shots();

// The impulse of a hit: a physical target owned here (not an NPC) gets a touch at the touch
// point, with the impulse as it is at physics level 1 and its horizontal direction at its full
// length at level 2; a level-3 body is not touched.
void Give_Hit_Impulse(const Shot_Hit& hit);
