// The visual effects in the running game: the game object's start-up steps "Fires" (the fire
// system and the fire-type list), "Trails", "Breaches" (the decal manager), "Explosion
// pattern" and "Lens flare" (with the laser sight's driver), and every hook that the other
// subsystems left for the effects:
//   physics   the part fires of the heat code (Temperature_Services().fire), the hit effects
//             (Hit_Effects_Hooks: bullet holes, blood and splashes, splinters);
//   model     the splitting triangles and the explosion of a blown-up part, the rebinding of a
//             part's fire to the piece cut off (Damage_Hooks);
//   entity    the marks on model parts and their cooling (part_marks, fade_marks);
//   items     the laser spot of a weapon with a laser sight (Weapon_Services);
//   world     the cone of light in the air of a spot light (Draw_Spot_Beam) and the light cone
//             on the ground of a spot light flagged LIGHT_VISIBLE_BEAM (the spot-beam factory,
//             wrapped);
//   scene     the bullet holes of every space the world pass draws (Scene_Space_Decals);
//   camera    the free camera's splinter (Free_Camera_Splitting_Triangle).
//
// The fire-type list and the explosion pattern are plain objects: each is held by a small kernel
// object of its own ("Fire types", "Explosion pattern") that the kernel deletes at shutdown.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"

class CFireTypeList;
class CExplosionPattern;

// Installs the start-up steps and the hooks above (Main/engine_services.cpp calls it once).
void Install_Effects();

// The kernel objects that hold the plain effect objects (and delete them with themselves).
class Fire_Types_Holder : public ExecuteObject {
  public:
    explicit Fire_Types_Holder(CFireTypeList* list);
    ~Fire_Types_Holder() override;
    CFireTypeList* List() const { return list; }

  private:
    CFireTypeList* list;
};

class Explosion_Pattern_Holder : public ExecuteObject {
  public:
    explicit Explosion_Pattern_Holder(CExplosionPattern* pattern);
    ~Explosion_Pattern_Holder() override;

  private:
    CExplosionPattern* pattern;
};

// The laser sight of the local player (see effects/laser_spot.h): every frame, on foot, alive,
// in view mode 1, not in a car, holding a weapon with a laser spot, the spot is placed from the
// player's eye along its facing with the weapon's primary range.
class Laser_Sight_Driver : public ExecuteObject {
  public:
    Laser_Sight_Driver();
    void Execute(float dt) override;
};
