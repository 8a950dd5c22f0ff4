// The records that the two light elements add after the geometry object record, and the
// run-time behaviour of the dynamic light: its spot volume and its keyed animation of colour,
// range, cone and intensity.
//
// Light source (kind 3), after the geometry object record, little-endian:
//   u32 point count N, N x Vector3D (12 bytes): the extra points
//   u32 red, u32 green, u32 blue, u32 light type (low 16 bits: 1 omni, 2 spot, 3 plane),
//   u32 light word, f32 cone angle, f32 range
//   Vector3D position
//   [element flag 0x100000] 7 x f32 extended parameters
//   Loading keeps the range squared term the constructor gave.
//
// Dynamic light (kind 10), after the geometry object record:
//   String_class halo texture name (i32 length, bytes)
//   f32 range (dropped), f32 cone angle, f32 range (kept), u32 light flags, f32 red, green, blue
//   [element flag 0x4]  f32 spot parameter, width, height, inner cone, outer cone
//   [element flag 0x40] f32 light parameter
//   [element flag 0x80] f32 second spot parameter
//   [element flag 0x800] light key block: the animation block (node_animation.h), u32 key
//       count K, K keys of 29 bytes {i32 frame, f32 red, green, blue, range, cone angle,
//       intensity, u8 interpolate}
//   [section bit 0x400] u8 light group (the writer always writes it)
//
// Readers return false at the first short read or count that does not fit the bytes left;
// nothing throws. Main thread only.
#pragma once

#include "core/math3d.h"
#include "core/string_class.h"
#include "model/node_animation.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileClass;
struct Dynamic_Lightmap_Record;

namespace anim {

class Dynamic_Light_Record;

// One entry of a dynamic light's portal transform cache: the transform that carries the light
// from its own space into a space reached through portals (p' = R p + t), and the key by which
// the dynamic light manager finds it again (its position in the cache plus one).
struct Dynamic_Light_Portal_Transform {
    Vector3D translation;
    Matrix3D rotation = Matrix3D::Identity();
    uint32_t key = 0;
};

// Called when a dynamic light that still has dynamic lightmap records goes (installed by the
// dynamic light manager while it exists; it releases the records).
extern void (*Dynamic_Light_Records_Release)(Dynamic_Light_Record& light);

// Element flags of the light source.
constexpr uint32_t LIGHT_EXTENDED_PARAMETERS = 0x100000;
// Element flags of the dynamic light.
constexpr uint32_t DYNAMIC_SPOT_FIELDS = 0x4;
constexpr uint32_t DYNAMIC_LIGHT_PARAMETER = 0x40;
constexpr uint32_t DYNAMIC_SECOND_SPOT_PARAMETER = 0x80;
constexpr uint32_t DYNAMIC_LIGHT_KEYS = 0x800;
// Model file section bit of the light group byte.
constexpr uint32_t SECTION_LIGHT_GROUP = 0x400;

// Light flags of the dynamic light.
constexpr uint32_t LIGHT_FLAG_SPOT = 0x40000000;
constexpr uint32_t LIGHT_FLAG_PLANE = 0x100000;
constexpr uint32_t LIGHT_FLAG_USE_INTENSITY = 0x80000000;
constexpr uint32_t LIGHT_FLAG_NIGHT_ONLY = 0x800000;
constexpr uint32_t LIGHT_FLAG_DAY_ONLY = 0x80000;
constexpr uint32_t LIGHT_FLAG_COLOUR_CHANGED = 0x200000;
constexpr uint32_t LIGHT_FLAG_SHAPE_CHANGED = 0x2000000;

// What a light source adds to the geometry object.
struct Light_Source_Record {
    // Colour truncated to integers; range squared term = range x range x 0.0390625.
    explicit Light_Source_Record(float r = 0, float g = 0, float b = 0, float range = 0);
    bool Read(FileClass& file, uint32_t element_flags);
    bool Write(FileClass& file, uint32_t element_flags) const;

    uint32_t light_word = 1;
    int32_t red = 0, green = 0, blue = 0;
    float range_squared_term = 0;
    float range = 0;
    float cone_angle = 3.14159012f; // the float of bits 0x40490FD0
    float distance_scale = 100.0f;  // not stored
    int32_t light_type = 1;
    float extended[7] = {1.0f, 1.0f, 1.5707964f, 0.31415927f, 1.0f, 0.1f, 1.0f};
    std::vector<Vector3D> extra_points;
    Vector3D position{0, 0, 0};
    Matrix3D orientation = Matrix3D::Identity();
};

// Values a light key sets or adds, in file order.
enum Light_Value : int {
    LIGHT_RED = 0,
    LIGHT_GREEN,
    LIGHT_BLUE,
    LIGHT_RANGE,
    LIGHT_CONE,
    LIGHT_INTENSITY,
    LIGHT_VALUES,
};

struct Light_Key {
    int32_t frame = 0;
    float values[LIGHT_VALUES] = {};
    // 0: the values are assigned when the frame is reached; 1: they are added every frame
    // from this key on.
    uint8_t interpolate = 0;
};

class Light_Key_Block : public CAnimationBlock {
  public:
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file, const Block_Read_Options& options = {}) override;
    std::vector<Light_Key> keys;
};

// The pyramid of a spot light in its own frame: apex at the origin, opening along -z.
struct Spot_Volume {
    float tangent = 0;
    Vector3D corners[8];
    Plane3D planes[5];
    int plane_count = 0;
};

// What a dynamic light adds to the geometry object, with its animation.
class Dynamic_Light_Record {
  public:
    explicit Dynamic_Light_Record(float r = 0, float g = 0, float b = 0, float range = 0);
    // A copy for copy on write: every field, the spot volume built again, a fresh play state;
    // the key block is shared (shallow) or copied (deep); no attached light.
    Dynamic_Light_Record(const Dynamic_Light_Record& source, bool deep);
    Dynamic_Light_Record& operator=(const Dynamic_Light_Record&) = delete;
    // Hands records still made by this light to Dynamic_Light_Records_Release.
    ~Dynamic_Light_Record();

    bool Read(FileClass& file, uint32_t element_flags, uint32_t section_mask);
    bool Write(FileClass& file, uint32_t element_flags) const;

    void BuildSpotVolume();
    // Starts a range of the key block by id (the first range with that id); false when there
    // is no such range, no keys or no play state.
    bool StartAnimation(int32_t range_id);
    // The animate slot: advances the light animation by dt seconds; true while it plays.
    bool Animate(float dt);

    std::shared_ptr<Light_Key_Block> key_block;
    std::unique_ptr<CKeyAnimationState> play_state; // cursor: the key in effect
    String_class halo_texture;
    float range = 0;
    float cone_angle = 0;
    uint32_t light_flags = 0;
    float intensity = 1.0f;
    float spot_parameter = 1.0f;
    float light_parameter = 1.0f;
    float width = 0.3f;
    float height = 0.05f;
    float inner_cone = 0.174f;
    float outer_cone = 1.22f;
    float red = 0, green = 0, blue = 0;
    uint8_t light_group = 0;
    Spot_Volume spot;
    float second_spot_parameter = 1.0f;
    // The light object made from this element by the model entity (not owned).
    void* attached_light = nullptr;
    // Radius of the spot cone per unit of length (the dynamic light manager's reach box); the
    // tangent of the half cone, set with the spot volume.
    float cone_width_factor = 0;
    // The dynamic light manager's state of this light: the head of its lightmap records and
    // the portal transforms of its last update. Not copied.
    Dynamic_Lightmap_Record* dynamic_records = nullptr;
    std::vector<Dynamic_Light_Portal_Transform> portal_transforms;

  private:
    float* Value(int i);
};

} // namespace anim
