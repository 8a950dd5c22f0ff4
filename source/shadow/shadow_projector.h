// Dynamic shadows: a CShadowProjector is a spatial entity (type ENTITY_TYPE_SHADOW) that holds
// copies of the world polygons below its owner model entity, clipped to the shadow's volume
// along the light, each vertex with a darkness, and a texture projected onto them: the one
// texture "shadow" (fixed-texture mode, setting Shadows == 1) or a 64 x 64 silhouette of the
// owner's model drawn from the light into one of 99 pooled textures (any other non-zero value).
//
// Interface for the model entity's draw: when shadows are on and the entity is lit and within
// ShadowDistance, it calls Shadow_Update_Or_Create(*this). The entity owns its projector
// (Model_Entity_class::shadow_projector, deleted by the entity's destructor); the projector's
// destructor clears that pointer.
//
// Interface for the scene renderer: it publishes the shadow range every frame (Frame_View,
// render/frame_view.h), prints
// Shadow_Projector_Count() in its statistics, and the world pass draws each projector found in
// a visible space with Draw_In_Space (the space being drawn and the portal transform, or null).
// The game object and the render re-initialisation call Shadow_Pool_Create; the kernel's
// destruction Shadow_Pool_Free.
//
// The owner's fields used: the placement-changed flag SHADOW_PLACEMENT_CHANGED of its flags
// word (set whenever its link transform is recomputed; Update clears it), its sunlight level
// sun_exposure[0] (0..255, 0: the sun does not reach it), position, orientation, model radius
// and bounds, and its own range test.
//
// Main thread only: the build's working state is process-wide, one build at a time.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "render/polygon.h"
#include "space/space_entity.h"
#include "space/world_polygon.h"

#include <cstdint>

class Model_Entity_class;
class Space_class;
class Texture_class;
struct Rigid_Transform;

// The owner's flags-word bit that says its placement changed since the last update.
constexpr uint32_t SHADOW_PLACEMENT_CHANGED = 0x20000000;

// Mode flags of a projector.
constexpr uint8_t SHADOW_FROM_SUN = 0x1;
constexpr uint8_t SHADOW_FIXED_TEXTURE = 0x4;

constexpr int SHADOW_MASK_SIZE = 64;
// Mask coordinates beyond this (in texels) drop the triangle.
constexpr float SHADOW_MASK_LIMIT = 1.0e6f;
constexpr int SHADOW_POOL_SIZE = 100; // entry 0: "shadow"; 1..99 silhouettes
constexpr int SHADOW_MAX_RECORD_VERTICES = 5;
// The shadow's format record flags word (see D3DRenderDevice::Draw_Polygon).
constexpr uint32_t SHADOW_POLYGON_FLAGS = 0x001F3E84;

// A vertex of the shadow's polygon copies: the device vertex with its darkness (8..128) and
// the number of records that use it.
struct Shadow_Vertex {
    Device_Vertex device;
    uint8_t darkness = 128;
    uint16_t references = 0;
};

// One receiving polygon (or a fan piece of one), in the space it lies in.
struct Shadow_Polygon {
    Shadow_Polygon* next = nullptr;
    Space_class* space = nullptr;
    uint8_t vertex_count = 0; // 1..5
    Shadow_Vertex* vertices[SHADOW_MAX_RECORD_VERTICES] = {};
};

// The texture coordinates of a world point P: u = u_gradient . P + u_offset, likewise v.
struct Shadow_Texture_Planes {
    float u_offset = 0, v_offset = 0;
    Vector3D u_gradient, v_gradient;
};

class CShadowProjector : public Space_Entity_class {
  public:
    // Registers in the owner's space, then runs Update; one more live projector.
    explicit CShadowProjector(Model_Entity_class* owner);
    // Frees the polygons, clears the owner's pointer, gives back the pool entry.
    ~CShadowProjector() override;

    // Rebuilds the shadow when the owner's placement changed (or a silhouette has no pool
    // entry) and the light, pose or radius moved past the thresholds.
    void Update();
    // Draws the records of `space` through the render device (Render_Device); the portal
    // transform carries the owner's space into the drawn one, or null.
    void Draw_In_Space(Space_class* space, const Rigid_Transform* portal);
    // The world pass's draw without a portal: the records of the owner's space.
    void Draw() override;
    // Strength 0..255 at a squared distance from the camera; 0: not drawn.
    bool Is_In_Range(float squared_distance) override { return Strength(squared_distance) != 0; }
    uint8_t Strength(float squared_distance);

    Model_Entity_class* Owner_Entity() const { return owner; }
    Shadow_Polygon* Polygons() const { return polygons; }
    const Shadow_Texture_Planes& Texture_Planes() const { return planes; }
    const Vector3D& Light_Position() const { return light; }
    uint8_t Mode() const { return mode; }
    uint8_t Pool_Slot() const { return pool_slot; }
    uint64_t Last_Drawn() const { return last_drawn; }
    void Set_Last_Drawn(uint64_t frame) { last_drawn = frame; }
    // The number of rebuilds (for tests and the statistics).
    int Build_Count() const { return builds; }

  private:
    friend void Shadow_Pool_Free();
    void Free_Polygons();
    void Build();
    void Draw_Silhouette(const Vector3D& local_light);
    void Take_Pool_Slot();
    void Write_Mask_To_Texture();

    Shadow_Texture_Planes planes;
    Shadow_Polygon* polygons = nullptr;
    Model_Entity_class* owner;
    Vector3D light;
    Vector3D built_position;
    uint8_t mode = 0;
    uint8_t pool_slot = 0;
    float built_radius = 0;
    Matrix3D built_orientation = Matrix3D::Identity();
    uint64_t last_drawn = 0;
    int builds = 0;
};

// The model entity's call from its draw: Update on its projector, or a new one.
void Shadow_Update_Or_Create(Model_Entity_class& entity);

// The pool of silhouette textures (see the file comment). Create frees an existing pool first.
void Shadow_Pool_Create();
void Shadow_Pool_Free();
bool Shadow_Pool_Exists();
Texture_class* Shadow_Pool_Texture(int slot);
CShadowProjector* Shadow_Pool_Owner(int slot);

// Live projectors.
int Shadow_Projector_Count();

// The process-wide pools of the projectors' records and vertices (chunks of
// SHADOW_RECORDS_PER_CHUNK records and SHADOW_VERTICES_PER_CHUNK vertices, aligned to
// SHADOW_CHUNK_ALIGNMENT bytes; chunks are kept until exit, given-back entries are taken
// first). A vertex shared by the records of one fan goes back when its last record does.
constexpr int SHADOW_RECORDS_PER_CHUNK = 256;
constexpr int SHADOW_VERTICES_PER_CHUNK = 1024;
constexpr size_t SHADOW_CHUNK_ALIGNMENT = 64;
BlockPool& Shadow_Record_Pool();
BlockPool& Shadow_Vertex_Pool();

// The silhouette's cache of projected model points: the first SHADOW_POINT_CACHE_SIZE points
// of a geometry node are projected once per stamp; the stamp advances per node, and when it
// wraps around to 0 it restarts at 1 with the cache cleared. The stamp may be set (tests).
constexpr int SHADOW_POINT_CACHE_SIZE = 256;
uint32_t Shadow_Point_Stamp();
void Shadow_Set_Point_Stamp(uint32_t stamp);

// The 64 x 64 silhouette mask of the last build: row r, column c is bit (c & 31) of word
// [r][c >> 5].
using Shadow_Mask = uint32_t[SHADOW_MASK_SIZE][2];
Shadow_Mask& Shadow_Working_Mask();
void Shadow_Clear_Mask();
// Fills the mask with the triangle of mask coordinates (u_i, v_i) (columns, rows).
void Shadow_Rasterize_Triangle(const float u[3], const float v[3]);

// The light frame of a light vector L in the owner's frame: W = -L normalised, U and V across.
struct Shadow_Light_Frame {
    Vector3D u, v, w;
};
Shadow_Light_Frame Shadow_Make_Light_Frame(const Vector3D& local_light);
