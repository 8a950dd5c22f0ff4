// What the visual effects share: their random draws, the infravision ("fog") colour they take
// while the player's infravisor is on, the screen-convexity test of their quads, the
// distance fade and the small ring builders of their polygons.
//
// Random numbers: every effect draws from the process-wide 15-bit generator (sys/random.h) in
// the order its algorithm lists the draws; a uniform r in 0..1 is the draw over 32767, both ends
// included. Tests seed the generator.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "render/clip.h"
#include "render/render_state.h"
#include "sys/random.h"

#include <cstdint>

class RenderDevice;
class Space_class;
class Space_Entity_class;

// r in [0, 1].
inline float Effects_Random() {
    return float(Random_Int()) / 32767.0f;
}
// a + r (b - a).
inline float Effects_Uniform(float a, float b) {
    return a + Effects_Random() * (b - a);
}
// R(0.8, 1.2): 0.8 + rand x 0.4 / 32767.
inline float Effects_Factor_08_12() {
    return 0.8f + float(Random_Int()) * 0.4f / 32767.0f;
}
// floor(x), plus 1 when a draw falls below (x - floor(x)) x 32767 (the random carry).
int Effects_Random_Carry(float x);

// The fog switch of the device (the player's infravisor): while it is on the effects draw in
// the infravision colour of a distance instead of their own.
bool Effects_Fog_On(const RenderDevice& device);
// The infravision colour (0..255 a channel) of a distance (RenderDevice::Get_Fog_Color).
void Effects_Fog_Color(const RenderDevice& device, float distance, float rgb[3]);
// The distance whose infravision colour stands for "the device's current fog distance": the
// infravision start distance (the colour of the nearest warm things).
float Effects_Current_Fog_Distance(const RenderDevice& device);

// Whether the ring's corners, projected by the device (under its current object transform),
// turn the same way all round. A ring with a corner at or behind the eye is not judged here
// (true): the clipper takes what lies behind the camera off. Rings of fewer than three corners
// are not convex.
bool Is_Ring_Convex(const RenderDevice& device, const Vertex_Ring_Node* ring);

// Distance fade of a point (Distance_Fade_Factor of the physics step: 0 from radius x scale x
// the zoom factor on, whole up to 70 % of that reach). 1 without a render device.
float Effects_Distance_Fade(const Vector3D& point, float radius, float scale);

// The space an entity lies in as it stands: its owner, or for a parked one the stub of its
// location (use at once, never keep).
Space_class* Effects_Space_Of(Space_Entity_class* entity);

// A ring of up to 8 corners over its own storage: the positions with the word after them 0
// (stamp 0: transformed at the next draw), the nodes linked in order, two attributes a node.
struct Effects_Ring {
    static constexpr int MAX_CORNERS = 8;
    Device_Vertex vertices[MAX_CORNERS];
    Vertex_Ring_Node nodes[MAX_CORNERS];
    int count = 0;

    Effects_Ring() = default;
    Effects_Ring(const Effects_Ring&) = delete;
    Effects_Ring& operator=(const Effects_Ring&) = delete;
    // Appends a corner (nothing beyond MAX_CORNERS); the ring stays closed.
    void Add(const Vector3D& p, float a0 = 0, float a1 = 0, float a2 = 0);
    Vertex_Ring_Node* First() { return count ? &nodes[0] : nullptr; }
};

// A render-state record of the thirteen values in their order (render/render_state.h).
Render_State_Record Effects_State(int depth_mode, int fog_mode, int texture_blend, int alpha_blend,
                                  float alpha, Texture_class* texture0,
                                  Texture_class* texture1 = nullptr, float u0 = 0, float v0 = 0,
                                  float u1 = 255.9375f, float v1 = 255.9375f, uint32_t address0 = 0,
                                  uint32_t address1 = 0);

// A texture of the current texture manager by name (null without a manager or a name), and
// its release (the pointer becomes null).
Texture_class* Effects_Fetch_Texture(const char* name);
void Effects_Release_Texture(Texture_class*& texture);
