// The smoke of a fire (CFireSmoke): rotating textured squares that rise from the fire's
// triangles, drift, grow and fade, and start again in place until the fire marks them dying.
// Each particle belongs to one triangle of its fire (of a model part: its owner, part and
// triangle index, read through the part's and the owner's transform; of a free fire triangle:
// corners and normal stored) and reads the fire type. A companion "axis point" rises with the
// particle without its random spread and marks the column's axis; the drag grows with the
// distance from it, so the column stays together.
//
// Decision kept here: a particle whose centre lies at or behind the near distance (it projects
// with the scale -1) is not drawn.
//
// Main thread only; random draws from the process-wide generator in the order of the steps.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class CFireType;
class CFieryTrianglesSystem;
class Model_Entity_class;
class RenderDevice;

constexpr float FIRE_SMOKE_FOG_DISTANCE = 30.0f;

class CFireSmoke {
  public:
    CFireSmoke() = default;

    void Start(CFieryTrianglesSystem* system, const CFireType* type, float area, float opacity,
               float delay);
    // The owner is named by its kernel id (the particle never keeps a pointer to it).
    void StartOnPart(uint32_t owner_id, uint16_t part, int triangle, float area,
                     CFieryTrianglesSystem* system, const CFireType* type, float opacity,
                     float delay);
    void StartOnTriangle(const Vector3D& c0, const Vector3D& c1, const Vector3D& c2,
                         const Vector3D& normal, float area, CFieryTrianglesSystem* system,
                         const CFireType* type, float opacity, float delay);
    void NewDelay();
    void NewBrightness();
    void Step(float dt);
    void Draw(RenderDevice& device);

    Vector3D position, velocity;
    Vector3D axis_point, axis_velocity;
    float brightness = 0, base_brightness = 0;
    float opacity = 255;
    int frame_counter = 0;
    float frames_per_second = 0;
    int frame_row = 0, frame_column = 0;
    uint32_t owner_id = 0; // 0 for a free fire triangle
    uint16_t part = 0xFFFF;
    int triangle = -1;
    const CFireType* type = nullptr;
    CFieryTrianglesSystem* system = nullptr;
    float delay = 0, life = 0;
    bool dying = false, dead = false;
    float fire_intensity = 1.0f;
    float area = 0;
    float size = 0;
    float age = 0, drag_change_age = 0;
    float rotation = 0, spin = 0;
    Vector3D corners[3];
    Vector3D normal;

  private:
    void Emit();
    // The triangle in world space: from the owner's part when it has an owner, else stored.
    bool World_Triangle(Vector3D out[3], Vector3D& out_normal, Model_Entity_class*& owner) const;
};
