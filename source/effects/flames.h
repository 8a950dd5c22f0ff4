// The flames of a fire: flame centres (CFireCenter), invisible points that crawl over a burning
// triangle with a strength that falls off from the triangle's middle towards its corners, and
// flame tongues (CFireTongue), small textured triangles that circle around a centre along a
// flame-shaped outline and carry the fire type's colour ramp.
//
// They live by value in arrays that their fire allocates once (a fire on a model part or a free
// fire triangle); every particle refers to its triangle (three corners and a unit normal in
// world space, owned by the fire), the fire's volatility, the fire type and the fire's centre
// array through pointers, which stay valid while the fire lives. The fire steps them (Update)
// from its Execute and moves and draws them from its Draw: a fire that is not drawn only
// counts time, and a tongue catches up the time it missed through its pending time and steps.
//
// The flame outline around an anchor A at angle theta above the horizontal (-pi/2 .. pi/2) and
// scale s: A + u cos(theta) E(theta) s + z sin(theta) E(theta) s, with E(theta) =
// 1 / sqrt(cos^2 + sin^2 / K1^2) below the anchor and 1 / sqrt(cos^2 + sin^2 / K2^2) +
// AL 0.9 theta tan(0.9 theta) above it, u the tongue's horizontal direction, z up.
//
// Decisions kept here:
// - tongues need centres: a tongue of a fire without centres is never placed nor drawn;
// - the tongue's frame angle is its outline angle in degrees less TextureFirstFrameAngle, as
//   the texture's frame angles (-90 .. 90 by default) are degrees.
//
// Main thread only; random draws from the process-wide generator in the order of the steps.
#pragma once

#include "core/math3d.h"
#include "render/polygon.h"

#include <cstdint>

class CFireType;
class CFieryTrianglesSystem;
class RenderDevice;

// The triangle a particle burns on: its corners and unit normal, owned by the fire.
struct Fire_Triangle_Ref {
    const Vector3D* normal = nullptr;
    const Vector3D* corners[3] = {nullptr, nullptr, nullptr};
};

// Style words of the tongues: textured (texture, colour, alpha) and untextured (colour, alpha).
constexpr uint32_t FIRE_TONGUE_FLAGS = 0x1e1e0004;
constexpr uint32_t FIRE_TONGUE_UNTEXTURED_FLAGS = 0x1e1e1f04;
constexpr float FIRE_TONGUE_FOG_DISTANCE = 1000.0f;

class CFireCenter {
  public:
    CFireCenter() = default;

    // Places the centre on the triangle (nothing while dying).
    void Place(const Fire_Triangle_Ref& triangle, const float* volatility, int count,
               CFireCenter* centres, CFieryTrianglesSystem* system, const CFireType* type);
    void Update(float dt) { age += dt; }
    // At every draw of the fire: climbs and wanders, placed anew when too old, too close to
    // another or too dim.
    void Move();

    Vector3D position;
    float strength = 0;
    float age = 0, age_at_last_move = 0;
    float first_strength = 0;
    float falloff = 0;
    bool dying = false;
    bool moved = false;
    Vector3D previous_position;
    CFieryTrianglesSystem* system = nullptr;
    const CFireType* type = nullptr;
    Fire_Triangle_Ref triangle;
    const float* volatility = nullptr;
    CFireCenter* centres = nullptr;
    int count = 0;
    Vector3D centroid;

  private:
    void Compute_Strength();
};

class CFireTongue {
  public:
    CFireTongue() = default;

    // Attaches the tongue to a centre chosen by strength (nothing while dying).
    void Start(const Fire_Triangle_Ref& triangle, const float* volatility, CFireCenter* centres,
               CFieryTrianglesSystem* system, int first, int count, const CFireType* type);
    void Update(float dt) {
        pending_time += dt;
        pending_steps += 1;
    }
    // At every draw of the fire: moves along the outline and draws its two triangles.
    void MoveAndDraw(RenderDevice* device);

    Vector3D P1, P2, P3;
    Vector3D W;
    float brightness = 0;
    int center = 0;
    bool visible = false;
    float ramp_position = 0, frame_angle = 0;
    float angular_speed = 0;
    float pending_time = 0;
    int pending_steps = 0;
    bool attached = false;
    Vector3D anchor;
    Vector3D direction{1, 0, 0}; // the horizontal direction of the outline (kept when it has none)
    bool dying = false;
    CFieryTrianglesSystem* system = nullptr;
    const CFireType* type = nullptr;
    Fire_Triangle_Ref triangle;
    const float* volatility = nullptr;
    int first = 0, count = 0;
    CFireCenter* centres = nullptr;

  private:
    void Restart() { Start(triangle, volatility, centres, system, first, count, type); }
};

// A random point of a triangle: s = U, t = U, both taken as 1 - s and 1 - t when s + t > 1.
void Fire_Random_Point(float& s, float& t);
// The outline radius E(theta) of a type.
float Fire_Outline_Radius(const CFireType& type, float theta);
