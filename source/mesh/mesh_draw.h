// The model mesh pipeline: our own transform, lighting, clipping and projection of model meshes
// into pre-transformed vertices, collected in index batches that go to the render device at the
// end of each model.
//
// The model entity fills a Mesh_Draw_Context for a model (camera frame of every part, detail
// level, lights, colours, alpha), calls Mesh_Begin_Model, then Draw_Mesh_Element for each part
// it draws, then Flush_Mesh_Batches(MESH_FLUSH_ALL).
//
// Mesh records read here (16-bit form of CGeomObject, model/model_element.h):
//   positions   6 bytes: i16 x, y, z in 1/1024 model units
//   corners    10 bytes: u16 position, i16 u, i16 v (x texture scale), i8 normal x, y, z
//                        (unit x 127), u8 unread; a skinned mesh's corner holds in its first two
//                        normal bytes (u16) the corner of the named part whose normal and
//                        lighting frame it uses
//   triangles  16 bytes: u16 corners x 3; u16 link (low 14 bits: morph record, the same
//                        triangle at the next level, 0 none; 0x8000 two-sided); i8 face normal
//                        x, y, z (x 127); u8 unused; i16 plane distance (1/1024); u16 texture
//                        word (low 12 bits: index into the model's texture list)
//   skinned positions (format bit 0x2): {u16 part, u16 position in that part, u16 unused}
// Corner k uses position k for every k below the position count; the vertex cache relies on
// it. Meshes in the float form are not drawn (the model library compiles them at load).
//
// Vertex cache: a stamp table of MESH_CACHE_ENTRIES words indexed by corner and position index
// alike (low 16 bits stamp, high 16 bits slot). A mesh with MESH_CACHE_ENTRIES or more corners
// or positions does not fit; the model library rejects such meshes at load and the pipeline
// draws nothing of one built later (Mesh_Fits_Vertex_Cache). The vertex array holds
// MESH_VERTEX_SLOTS slots; a model that needs more is drawn in several flushes: before a
// triangle that might not fit, every batch is drawn, the slots start again at 0 and the stamp
// advances (every cached corner becomes stale).
//
// Choices made here: a requested level below 0 (nearer than the first detail band) draws level
// 0 without morphing; a triangle whose texture index lies beyond the model's list draws with the
// first texture and the mesh is not written (drawing never changes a shared model); projection
// uses the render device's focal length, inverse aspect and depth scale (camera depth_a), so
// models meet the world polygons; a seam triangle's reflection coordinates are moved past 1
// only for its own draw.
//
// State: one process-wide pipeline (Mesh_Pipeline_State), main thread only. The context given
// to Mesh_Begin_Model must live until the model's Flush_Mesh_Batches.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "model/model_element.h"

#include <cstddef>
#include <cstdint>

class CModel;
class CMaterialTable;
class D3DRenderDevice;
class Texture_class;

constexpr int MESH_VERTEX_SLOTS = 16384;
constexpr int MESH_TEXTURE_BATCHES = 32;
constexpr int MESH_BATCH_INDICES = 384;
constexpr int MESH_LIST_INDICES = 768;
constexpr int MESH_MAX_LIGHTS = 3;

// Vertex flags.
enum Mesh_Vertex_Flag : uint16_t {
    MESH_VERTEX_TRANSFORMED = 0x1, // camera-space position present
    MESH_VERTEX_FACE0 = 0x2,       // reflection on face 0 of the map
    MESH_VERTEX_FACE3 = 0x4,       // reflection on face 3 (with face 0: across the seam)
    MESH_VERTEX_GLARE = 0x8,
    MESH_VERTEX_COMPLETE = 0x10, // texture coordinates and colour present
    MESH_VERTEX_PROJECTED = 0x20,
};

// Element lighting bits (Mesh_Element_Colors::bits).
enum Mesh_Lighting_Bit : uint8_t {
    MESH_LIGHT_DIFFUSE = 0x1,
    MESH_LIGHT_REFLECTION = 0x2,
    MESH_LIGHT_GLARE = 0x4,
    MESH_LIGHT_TINT = 0x8,
};

// Flush bits.
enum Mesh_Flush_Bit : uint32_t {
    MESH_FLUSH_TEXTURES = 0x1,
    MESH_FLUSH_REFLECTION = 0x2,
    MESH_FLUSH_GLARE = 0x4,
    MESH_FLUSH_ALL = 0x7,
};

// Element flag bits read here.
constexpr uint32_t MESH_ELEMENT_LIT = 0x400;
constexpr uint32_t MESH_ELEMENT_BIAS_NEAR = 0x1000;
constexpr uint32_t MESH_ELEMENT_BIAS_FAR = 0x10000;

// A pre-transformed vertex: the 64-byte layout of gpu::Vertex_TL5 (screen x, y, depth, rhw,
// diffuse, specular, five coordinate pairs), whose last two pairs hold the pipeline's own
// fields. The drawing device reads only the first three pairs of a mesh vertex.
struct Mesh_Vertex {
    float x, y, z, rhw; // screen position (pixels), depth 0..1, reciprocal camera depth
    uint32_t diffuse;   // 0xAARRGGBB
    // While a triangle is clipped: the slot of the next vertex of its ring. After projection:
    // the model's fog colour.
    uint32_t specular;
    float u0, v0;           // texture
    float u1, v1;           // reflection map
    float u2, v2;           // glare strip
    uint16_t flags;         // Mesh_Vertex_Flag
    uint16_t position_slot; // the slot holding this corner's camera-space position
    float cx, cy, cz;       // camera-space position (right, up, depth)
};
static_assert(sizeof(Mesh_Vertex) == 64);
static_assert(offsetof(Mesh_Vertex, diffuse) == 16 && offsetof(Mesh_Vertex, u0) == 24 &&
              offsetof(Mesh_Vertex, u2) == 40 && offsetof(Mesh_Vertex, flags) == 48);

// The camera frame of one part (its lighting context): rotation from the part's model space to
// camera space, the camera position in the part's model space, the reflection frame (three
// rows) and the vertex light vectors in the part's model space (unit, pointing to the light).
struct Mesh_Part_Frame {
    Matrix3D to_camera = Matrix3D::Identity();
    Vector3D camera_position;
    Matrix3D reflection = Matrix3D::Identity();
    Vector3D light_vectors[MESH_MAX_LIGHTS];
};

// A texture of the model's texture list as the pipeline draws it: the render device's handle
// (null: triangles of this entry are not drawn) and the batch it fills (1-based, 0 none).
struct Mesh_Texture_Entry {
    Texture_class* texture = nullptr;
    uint16_t batch = 0;
};

// What the model entity prepares for one model. Every pointer is borrowed for the draw.
struct Mesh_Draw_Context {
    CModel* model = nullptr;
    Mesh_Texture_Entry* textures = nullptr; // the model's texture list, in order
    int texture_count = 0;
    // Frames indexed by node index (skinned meshes take the frames of the parts they name).
    const Mesh_Part_Frame* frames = nullptr;
    int frame_count = 0;

    int level = 0;           // requested level of detail
    float morph = 0.0f;      // blend towards the next level, 0..1
    uint64_t plane_mask = 0; // planes the model is known to lie inside (bit i: skip plane i)

    uint8_t alpha_byte = 255; // 255 opaque
    float opacity = 1.0f;     // 1 opaque
    uint32_t fog_color = 0;   // specular word of projected vertices

    // Lighting inputs (the model entity's frame state).
    bool lighting = false; // lighting enabled for the model
    bool tint = false;     // a tinted entity
    float ambient[3] = {0, 0, 0};
    uint32_t ambient_color = 0; // 0xRRGGBB
    uint8_t tint_bytes[3] = {255, 255, 255};
    uint32_t tint_base_color = 0; // 0xRRGGBB
    float reflection_strength = 0.0f;
    float glare_strength = 0.0f;
    int light_count = 0;
    float light_colors[MESH_MAX_LIGHTS][3] = {};

    // Device and library inputs.
    const CMaterialTable* materials = nullptr; // null: every material at its defaults
    bool heat_view = false;
    float default_temperature = 25.0f;
    Texture_class* reflection_texture = nullptr;
    bool wireframe = false;
};

// Colour state of the element being drawn (valid while one element is drawn).
struct Mesh_Element_Colors {
    uint8_t bits = 0;
    uint32_t base_color = 0xFFFFFF;
    uint32_t alpha_word = 0xFF000000;
    float scales[3] = {1, 1, 1};
    uint8_t reflection_alpha = 0;
    float glare = 0.0f;
    float glare_top = 0.7421875f;
    bool animated = false;
    uint32_t animated_color = 0;
    // The colour track's alpha-blend mode (1: opaque) and texture blend, which its sorted
    // polygons are drawn with.
    uint8_t track_modes[2] = {0, 0};
    float u_offset = 0.0f, v_offset = 0.0f;
    bool translucent = false;
    // Material values read by the lighting.
    float glare_lower = 0.0f, glare_upper = 0.0f, glare_scale = 0.0f, glare_offset = 0.0f;
};

// Statistics counters (never reset here: the caller clears them when it likes).
struct Mesh_Statistics {
    int triangles = 0;
    int vertices_lit = 0;
    int clip_passes = 0;
    int draw_calls = 0;
};

struct Mesh_Batch {
    Texture_class* texture = nullptr;
    Mesh_Texture_Entry* entry = nullptr;
    uint16_t count = 0;
    uint16_t indices[MESH_BATCH_INDICES];
};

// The process-wide pipeline state. Exposed for the model entity and the tests.
struct Mesh_Pipeline_State {
    Mesh_Vertex vertices[MESH_VERTEX_SLOTS];
    uint32_t stamps[MESH_CACHE_ENTRIES];
    uint16_t stamp = 0;
    uint16_t slot_count = 0;

    Mesh_Batch batches[MESH_TEXTURE_BATCHES];
    int batch_count = 0;
    uint16_t reflection[MESH_LIST_INDICES];
    int reflection_front = 0, reflection_back = MESH_LIST_INDICES;
    uint16_t glare[MESH_LIST_INDICES];
    int glare_count = 0;

    Mesh_Statistics stats;
    Mesh_Element_Colors colors;

    // The element being drawn.
    Mesh_Draw_Context* context = nullptr;
    const CGeomObject* element = nullptr;
    uint16_t node = 0;
    float morph = 0.0f; // the element's morph factor after the level choice
    float normal_scale = 1.0f / 127.0f;
    float depth_bias = 0.0f;
};
Mesh_Pipeline_State& Mesh_Pipeline();

// True when the mesh's corner and position indices lie below the stamp table's size.
inline bool Mesh_Fits_Vertex_Cache(const CGeomObject& element) {
    return element.vertex_count < MESH_CACHE_ENTRIES && element.point_count < MESH_CACHE_ENTRIES;
}

// Starts a model: the slots from 0, no batches, every texture entry without a batch.
void Mesh_Begin_Model(Mesh_Draw_Context& context);
// Draws one mesh element (the node's element) of the context's model.
void Draw_Mesh_Element(Mesh_Draw_Context& context, uint16_t node);
// Draws what is collected: MESH_FLUSH_TEXTURES, MESH_FLUSH_REFLECTION, MESH_FLUSH_GLARE.
void Flush_Mesh_Batches(uint32_t bits);

// The four triangle preparations over the current element (Draw_Mesh_Element sets it): the
// triangle's three slots in `ring` and the OR of their flags, or false when it is culled.
bool Prepare_Triangle_Plain(const Mesh_Triangle& triangle, uint16_t ring[3], uint16_t& flags);
bool Prepare_Triangle_Morph(const Mesh_Triangle& triangle, uint16_t ring[3], uint16_t& flags);
bool Prepare_Triangle_Skinned(const Mesh_Triangle& triangle, uint16_t ring[3], uint16_t& flags);
bool Prepare_Triangle_Skinned_Morph(const Mesh_Triangle& triangle, uint16_t ring[3],
                                    uint16_t& flags);

// Camera space to screen (once per slot: flag MESH_VERTEX_PROJECTED), with the render
// device's viewport and depth range (Render_Device must be set).
void Project_Vertex(Mesh_Vertex& vertex);

// Clips the ring that starts at `first` (linked through the specular words) against the
// device's active camera-space planes whose bit in `mask` is 0. New vertices take the next
// free slots. Returns the first slot of the kept ring, or -1 when nothing is left.
// interpolate_reflection / interpolate_glare select the coordinate pairs carried.
int Clip_Mesh_Ring(int first, uint64_t mask, bool interpolate_reflection, bool interpolate_glare);

// Element colour set-up (step 4 of Draw_Mesh_Element) into Mesh_Pipeline().colors.
void Setup_Element_Colors(Mesh_Draw_Context& context, uint16_t node, const CGeomObject& element);
// Colour, reflection and glare coordinates of a corner: N the corner normal (already scaled
// to unit length and flipped for a back face), P its model-space position, frame the lighting
// context of its part.
void Light_Mesh_Vertex(Mesh_Vertex& vertex, const Vector3D& normal, const Vector3D& position,
                       const Mesh_Part_Frame& frame);
