// The demo folder's visual effects (make_demo calls Write_Demo_Effects after the city, the
// props and the materials):
// - textures: the decal atlases "Breach-1.mt" .. "Breach-4.mt", "Blood.mt", "Water-Drop.mt",
//   the explosion's "Explosion-spot.mt", "Explosion-sprite.mt" (4 x 4 frames),
//   "Explosion-smoke.mt", "Explosion-fire.mt" and the shards' "blackness.mt", the lens
//   flare's "lensflare.mt", "lensflare-1.mt" .. "lensflare-4.mt", "moon.mt", "moon-halo.mt",
//   the spot beams' "lcone-00.mt" .. "lcone-09.mt", "lightning.mt", the flames' "fire.mt"
//   (2 x 2 frames) and "smoke.mt" (2 x 2 frames);
// - the fire types "Data\Fires\1.fir" (flames without smoke: the materials' default type),
//   "2_fuel.fir" (the fuel drum's fire, flames and smoke) and "3_smoke.fir" (the explosions'
//   smoke, written in the scrambled "TM" form);
// - the explosion's model "data\models\explosion.tkm" (a sphere of radius 1) and its sound
//   "data\sounds\Explosion.wav";
// - the material "fuel" appended to "Data\materials.std" (DEMO_FUEL_MATERIAL: it kindles at
//   40 degrees and burns with fire type 2), and the city's barrel ("data\models\barrel.tkm")
//   written again as a fuel drum of that material whose part explodes (strength
//   DEMO_BARREL_EXPLOSION) when the drum's hit points run out: a few shots set it burning,
//   the fire and more shots blow it up;
// - the city's lamp post ("data\models\lamp.tkm") written again with a spot light under its
//   head that shines at night and throws its light cone onto the pavement.
#pragma once

#include "writers/model_writer.h"

#include <string>

namespace writers {

// The index of the fuel material in the demo's materials table (after asphalt, body, glass and
// wood) and the fuel drum's fire type and explosion strength.
constexpr int DEMO_FUEL_MATERIAL = 4;
constexpr int DEMO_FUEL_FIRE_TYPE = 2;
constexpr float DEMO_BARREL_EXPLOSION = 3.0f;
// The drum's part of fuel: its hit points (a shot takes its damage from them, the demo pistol's
// 60, and a burning part loses 10 a second: a pistol hit near its middle sets it burning, two
// leave it the 30 that its fire burns in 3 s) and its mass (a light part heats fast: each pistol
// hit near its middle raises its temperature by up to 60 / mass degrees).
constexpr int32_t DEMO_BARREL_HIT_POINTS = 150;
constexpr float DEMO_BARREL_PART_MASS = 4.0f;
// The lamp's spot: its full cone angle (radians), range and light flags (a spot with a visible
// beam, off by day).
constexpr float DEMO_LAMP_SPOT_CONE = 1.4f;
constexpr float DEMO_LAMP_SPOT_RANGE = 8.0f;
constexpr uint32_t DEMO_LAMP_SPOT_FLAGS = 0x40000000u | 0x8000u | 0x800000u;

// The explosion's model: a sphere of radius 1 about the origin.
Tkm_Model Demo_Explosion_Model();
// The fuel drum (the city's barrel as a drum of fuel that burns and explodes): a foot ring,
// its joint and the drum itself, part DEMO_FUEL_DRUM_PART.
Tkm_Model Demo_Fuel_Drum_Model();
constexpr uint16_t DEMO_FUEL_DRUM_PART = 2;
// The lamp post of the city (Demo_Lamp_Model) with its spot light node.
Tkm_Model Demo_Lamp_With_Cone_Model();
// The text of a fire type file by number (1, 2 or 3).
std::string Demo_Fire_Text(int type);

// Writes everything above under the data folder root (a host path). False with error set when a
// file cannot be written.
bool Write_Demo_Effects(const std::string& root, std::string& error);

} // namespace writers
