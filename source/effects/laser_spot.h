// CLaserSpot: the red dot that a weapon's laser sight makes where its beam meets the world. A
// weapon whose parameters have the laser-sight flag owns one (items/weapon.h: make_laser_spot);
// while the local player aims that weapon the spot is placed anew every frame by a cast from the
// player's eye along its facing (Place); it is drawn once after each placement and then waits
// for the next, so it vanishes as soon as the placements stop.
//
// A placed entity (type 32, flags 0x42, draw key 4). The dot grows by a third of its size at one
// metre per further metre of the beam and fades out towards the beam's end.
//
// Decision kept here: the player code has no step of its own for the sight, so the effects'
// "Laser sight" object (Laser_Sight_Driver, effects_install.cpp) runs it every frame: on foot,
// alive, in view mode 1, not in a car, holding a weapon with a laser spot, the spot is placed
// from CHand::GetPointAhead with the weapon's primary range and the factors 1 and 1.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "items/weapon.h"
#include "render/polygon.h"
#include "space/space_entity.h"

#include <cstdint>

class Space_class;

constexpr uint32_t LASER_SPOT_TYPE = 32;
constexpr uint32_t LASER_SPOT_FLAGS = 0x42;
constexpr int8_t LASER_SPOT_DRAW_KEY = 4;
constexpr uint32_t LASER_SPOT_CAST_FLAGS = 0x213;
constexpr uint32_t LASER_SPOT_POLYGON_FLAGS = 0x5e1e0008;
constexpr float LASER_SPOT_FOG_DISTANCE = 100.0f;

class CLaserSpot : public Space_Entity_class, public Weapon_Laser_Spot {
  public:
    // The device is not kept: the dot draws through the render device of the moment (the
    // device may be made anew while the weapon lives).
    explicit CLaserSpot(Space_class* space);

    // Casts from start along the unit direction up to length (the caster left out) and shows
    // the dot where it hits; false (not placed) without a hit within the beam.
    bool Place(Space_Entity_class* caster, const Vector3D& start, const Vector3D& direction,
               float length, float size_factor, float intensity);
    void Draw() override;

    bool Placed() const { return placed; }
    float Alpha() const { return alpha; }
    float Radius() const { return radius; }
    const Vector3D& Center() const { return center; }
    const Vector3D& Normal() const { return normal; }
    const Vector3D& Corner(int i) const { return corners[i]; }

  private:
    float alpha = 0;
    float radius = 0;
    Vector3D center;
    Vector3D normal;
    Vector3D corners[4];
    Space_class* space = nullptr;
    float color[3] = {255, 0, 0};
    bool placed = false;
};
