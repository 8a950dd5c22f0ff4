// CBlood ("Blood"): a burst of small textured triangles from a hit point - blood ("Blood.mt")
// from a body that bleeds, or a splash ("Water-Drop.mt", half transparent) from water. The
// drops fly along the hit direction within a cone, spin, fall under gravity (the "G" setting)
// and vanish; water drops bounce once on the surface (the spawn point's height) with six times
// their horizontal speed and die at the next touch. The effect is a world entity and a kernel
// object (priority 1, draw key 8) that deletes itself when its last drop is gone.
//
// Decision kept here: the drops' render state carries the alpha 1 (the device takes 0..1); what
// each drop shows comes from its polygon style (127.5 for water, 255 for blood).
//
// Main thread only; random draws from the process-wide generator in the order of the steps.
#pragma once

#include "core/math3d.h"
#include "space/space_entity.h"

#include <cstdint>
#include <memory>
#include <vector>

class Space_class;
class Texture_class;

inline constexpr char BLOOD_NAME[] = "Blood";
constexpr int32_t BLOOD_PRIORITY = 1;
constexpr int8_t BLOOD_DRAW_KEY = 8;
constexpr uint32_t BLOOD_POLYGON_FLAGS = 0x1e1f0004;
constexpr uint32_t BLOOD_FOG_POLYGON_FLAGS = 0x1e1e0004;
constexpr int BLOOD_KIND = 0, WATER_KIND = 1;

struct BloodDrop {
    Vector3D corners[3]; // world coordinates
    Texture_class* texture = nullptr;
    int kind = BLOOD_KIND;
    bool bounced = false;
    float ground = 0; // water: the surface height
    float alpha = 255;
    float delay = 0; // seconds before it moves and shows
    Vector3D centroid;
    float cull_radius = 0;
    Vector3D velocity;
    float gravity = 9.8f;
    float drag = 0.01f;
    float spin[3] = {0, 0, 0};
    Vector3D center; // what it turns about and what moves with the velocity
    float life = 0;

    // One step of dt (see blood.cpp).
    void Step(float dt);
    void Update_Bounds();
};

class CBlood : public Executable_Entity_class {
  public:
    // kind 0 blood, 1 water; P the hit point, direction unit; height and duration set the
    // launch speed sqrt(2 G height) and the lives; count drops of size `size` within the cone
    // of `spread` radians.
    CBlood(int kind, const Vector3D& P, const Vector3D& direction, Space_class* space, float height,
           float duration, int count, float size, float spread);
    ~CBlood() override;

    void Execute(float dt) override;
    void Draw() override;

    int Drop_Count() const { return int(drops.size()); }
    // A slot's drop, or null once it died.
    const BloodDrop* Drop(int i) const { return drops[size_t(i)].get(); }
    int Alive_Count() const;
    Texture_class* Texture() const { return texture; }

  private:
    std::vector<std::unique_ptr<BloodDrop>> drops;
    Texture_class* texture = nullptr;
};
