// LightCone: the pool of light that a spot light throws onto the world. The spot's cone is cut
// with the world polygons around it; the parts of those polygons that the cone reaches become
// patches, textured with "spot.mt" (the texture the scene renderer keeps loaded) and shaded by
// a brightness ramp, that are drawn over the world.
//
// The cone is a placed entity (type 64, draw key 1), not a kernel object: it has no step of its
// own. Its spot light makes it (spot lights flagged LIGHT_VISIBLE_BEAM, through the effects'
// spot-beam factory, effects_install.cpp), rebuilds it whenever the light moves and deletes it
// with itself. Between rebuilds the patches do not change.
//
// Geometry: apex, unit axis, full opening angle (half angle h = angle / 2), strength `scale`:
// the cone reaches L = 50 x scale along its axis, and its brightness factor is 10 x scale. For
// every polygon whose plane has the apex in front, the plane section of the cone is an ellipse
// (the cone meets the plane all round) or an open curve (the plane is steeper than the cone's
// edge); the polygon is clipped to the box of the section (ellipse: 6 planes, open: 4) and the
// result is cut into a fan of patches of at most 5 corners. Patch corners are clip vertices of
// a shared vertex pool with reference counts (a corner shared by two patches of one fan counts
// 2); patches come from a shared patch pool (effects/light_cone.cpp).
//
// A cone without patches (its apex behind every plane, or nothing in reach) is taken out of the
// spatial database (kept inactive in its space's plain list) until a rebuild finds patches
// again: the sphere of its empty box would be 10^20 wide.
//
// Draw draws the patches that lie on the space the world pass is drawing now (scene/render_all.h:
// Scene_Drawing_Space); nothing while the render device's fog switch (infravision) is on.
//
// Main thread only: the pools, the polygon list and the clip working storage are shared by all
// cones, and builds must not overlap.
#pragma once

#include "core/math3d.h"
#include "render/polygon.h"
#include "space/space_entity.h"

#include <cstdint>

class BlockPool;
class Space_class;

constexpr uint32_t LIGHT_CONE_TYPE = 64;
constexpr int8_t LIGHT_CONE_DRAW_KEY = 1;
constexpr int LIGHT_CONE_PATCH_CORNERS = 5;
// The cone's reach and brightness per unit of strength.
constexpr float LIGHT_CONE_REACH = 50.0f;
constexpr float LIGHT_CONE_BRIGHTNESS = 10.0f;
inline constexpr char LIGHT_CONE_TEXTURE[] = "spot.mt";
// The style word of the patches: planar texture, constant colour, alpha from attribute 0.
constexpr uint32_t LIGHT_CONE_POLYGON_FLAGS = 0x401e1e87;

// A corner of a patch: the device's vertex, its brightness (0..255) and the patches that use it.
struct Light_Cone_Vertex {
    Device_Vertex vertex;
    uint16_t references = 0;
    uint8_t brightness = 0;
};

// A lit patch: up to five corners in order, the space (or entity) whose polygon it lies on, and
// the planar texture mapping of that polygon (u = u0 + X . u_axis, v = v0 + X . v_axis).
struct LightConePatch {
    LightConePatch* next = nullptr;
    int32_t count = 0;
    const void* owner = nullptr;
    Light_Cone_Vertex* vertices[LIGHT_CONE_PATCH_CORNERS] = {};
    float u0 = 0, v0 = 0;
    Vector3D u_axis, v_axis;
};

class LightCone : public Space_Entity_class {
  public:
    // Builds nothing: the creator calls Rebuild next.
    LightCone(Space_class* space, const Vector3D& apex, const Vector3D& direction, float angle,
              float scale, float red, float green, float blue);
    ~LightCone() override;

    // New apex, unit axis, full angle, strength and colour (kept for the next build).
    void Set(const Vector3D& apex, const Vector3D& direction, float angle, float scale, float red,
             float green, float blue);
    // ReleasePatches, then BuildPatches in `space`.
    void Rebuild(Space_class* space);
    // Every corner loses a reference (one that reaches 0 goes back to the vertex pool), every
    // patch goes back to the patch pool; the list is empty.
    void ReleasePatches();
    // The bounding box of the cone (apex and the four corners of the far square).
    void ComputeBounds();

    void Draw() override;
    // Always: the scene decides by the draw owner.
    bool Is_In_Range(float) override { return true; }

    const LightConePatch* Patches() const { return patches; }
    int Patch_Count() const;
    const Vector3D& Box_Min() const { return box_min; }
    const Vector3D& Box_Max() const { return box_max; }
    const Vector3D& Apex() const { return apex; }
    const Vector3D& Direction() const { return direction; }
    float Angle() const { return angle; }
    float Scale() const { return scale; }

  private:
    void BuildPatches(Space_class* space);

    LightConePatch* patches = nullptr;
    Vector3D box_min{1e20f, 1e20f, 1e20f}, box_max{-1e20f, -1e20f, -1e20f};
    Vector3D apex;
    Vector3D direction{1, 0, 0};
    float angle = 0;
    float scale = 0;
    float color[3] = {0, 0, 0};
};

// The shared pools (256 patches a block aligned on 64, 1024 vertices a block aligned on 32).
BlockPool& Light_Cone_Patch_Pool();
BlockPool& Light_Cone_Vertex_Pool();
