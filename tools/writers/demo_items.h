// The demo's item data: the item, preference, door-key and weapon combination tables, the
// pistol, shotgun and clip models with their ACTIONS scripts, and the weapon sounds. The same
// model builders make the weapon tests' fixtures.
#pragma once

#include "writers/model_writer.h"

#include <cstdint>
#include <string>

namespace writers {

// The values of a weapon body descriptor record (type 37) that the weapon reads, per fire
// mode block: damage (the primary's), range, capacity, spread (percent), single-shot value,
// rate (shots per second); the uses-ammunition and laser-sight bytes; the shot value.
struct Weapon_Desc_Values {
    float mass = 1.5f;
    int32_t damage = 100;
    float range[2] = {100, 100};
    int32_t capacity[2] = {10, 10};
    float spread[2] = {1, 1};
    int32_t single_shot[2] = {10, 10};
    float rate[2] = {10, 10};
    uint8_t uses_ammo = 1;
    uint8_t laser_sight = 0;
    float shot_value = 1.0f;
    // Where the player holds it in the view (forward, left, up) and how it is turned there.
    std::array<float, 3> view_position{0, 0, 0};
    std::array<float, 3> view_rotation{0, 0, 0};
};
std::string Weapon_Body_Desc(const Weapon_Desc_Values& values);

// A clip body descriptor record (type 69): a physical one of 0.5 kg with the clip section
// (second value, cartridges, ammunition type, 0.8, 100).
std::string Clip_Body_Desc(int32_t cartridges, int32_t second_value, uint32_t ammo_type);
// The box prop named "clip" with that record.
Tkm_Model Clip_Model(int32_t cartridges, int32_t second_value, uint32_t ammo_type);
// The key of the house ("Data\Models\key.tkm"): a 0.2 m box about its origin with a physical
// body descriptor of 0.1 kg.
Tkm_Model Key_Model();

// The medikit ("Data\Models\medikit.tkm"): a body of 0.5 kg whose 50 hit points are what it
// heals.
Tkm_Model Medikit_Model();

// A weapon model: a compound body node named `name`, a link "muzzle_link" at the muzzle point
// (`muzzle`, model units) and on it the small compound "muzzle" (the fire point), with the
// weapon descriptor of the values; its faces carry their normals (culled by the side seen).
Tkm_Model Weapon_Model(const char* name, const Weapon_Desc_Values& values,
                       std::array<float, 3> muzzle);

// The ACTIONS script of a firearm whose sound events begin with `prefix` ("pistol",
// "shotgun"): "start_fire" sends "ready" and then "do_shot" after `shot_delay` seconds,
// "stop_fire" sends "stop_fire", "shot_effect" sends "<prefix>_fire", "reload" sends
// "<prefix>_reload" and after 0.5 s "wait_reload".
std::string Firearm_Actions(const char* prefix, float shot_delay);
// The ACTIONS script of the grenade launcher: as a firearm's, but "start_fire" sends "launch"
// after `shot_delay` seconds, and "launch" makes the projectile of `projectile` (CreateObject)
// DEMO_GRENADE_AHEAD ahead of the spawn point at DEMO_GRENADE_SPEED forward and
// DEMO_GRENADE_RISE up (the spawn frame's axes).
std::string Launcher_Actions(const char* projectile, float shot_delay);
constexpr float DEMO_GRENADE_AHEAD = 0.5f;
constexpr float DEMO_GRENADE_SPEED = 10.0f;
constexpr float DEMO_GRENADE_RISE = 3.0f;
// The launched grenade: a 0.08 m box about its origin, a physical body of 0.3 kg.
Tkm_Model Grenade_Model();

// Writes everything under the data root (sys::Data_Root()): "Data\Items.dat",
// "Data\Preferences.dat", "Data\DoorKeys.dat", "Data\Weapons.dat", the models
// "Data\Models\pistol.tkm", "shotgun.tkm", "grenadelauncher.tkm" (the "Glauncher" of the view,
// 4 rounds) and "glauncher.tkm" (the same as an item), "launched_grenade.tkm" (its
// projectile), "clip.tkm" (12 pistol cartridges), "shells.tkm" (8 shotgun shells) and
// "key.tkm", and for the items to come "rifle.tkm" (with the rifle in the hand, "sniper.tkm"),
// "rifle_clip.tkm" (5 rifle rounds) and "medikit.tkm", each of the shape that says what it is
// (demo_models.h), with the weapons' ".act" scripts, and the weapon sounds in "Data\Sounds\".
// False with a reason in error when a file cannot be written.
bool Write_Demo_Items(std::string& error);

} // namespace writers
