// Polygon light sampling: the per-vertex light table of a world polygon (its day and night
// vertex colours and the dynamic lights that touch it), the colour of a lightmap texel, and the
// small lightmap record a lit polygon points to.
//
// The light table is one static array of 256 colours (0xAARRGGBB), one per polygon vertex;
// every call overwrites it. Main thread only.
#pragma once

#include "space/world_polygon.h"

#include <cstdint>

class Texture_class;
struct Lightmap_UV_Transform;
struct Dynamic_Lightmap_Record;

// A dynamic light as its links see it: intensity and colour (0..255 floats).
struct Polygon_Light_Source {
    float intensity = 0;
    float red = 0, green = 0, blue = 0;
};

enum Polygon_Light_Link_Flags : uint16_t {
    LIGHT_LINK_SKIP = 0x40,
    LIGHT_LINK_SHADED = 0x100,
};

// One dynamic light touching a polygon: an intensity per polygon vertex.
struct Polygon_Light_Link {
    const float* intensities = nullptr; // vertex_count floats
    uint16_t flags = 0;
    Polygon_Light_Link* next = nullptr;
    const Polygon_Light_Source* light = nullptr;
};

// The pool of lightmap blocks: a free list and the count of blocks handed out.
struct Lightmap_Block_Pool {
    void* free_head = nullptr;
    int count = 0;
    // A block from the free list, else a new one of LIGHTMAP_BLOCK_BYTES.
    void* Take();
    // Pushes a block back and decrements the count; null is ignored.
    void Give(void* block);
};
constexpr size_t LIGHTMAP_BLOCK_BYTES = 2048;
extern Lightmap_Block_Pool Lightmap_Blocks;

// The texel layout of a polygon's dynamic lightmaps (world/dynamic_light_manager.h), shared by
// every light's record on the polygon. Texture coordinate of a point P: offset + gradient . P.
// Texel (column c, row r) samples origin + (r + 1) first_step + c second_step.
struct Dynamic_Lightmap_Mapping {
    float u_offset = 0, v_offset = 0;
    Vector3D u_gradient, v_gradient;
    Vector3D origin;
    Vector3D first_step, second_step;
    // Width 4 << (code & 7), height 4 << ((code >> 3) & 7).
    uint8_t size_code = 0;
};

// One per lit polygon, shared by use count. The hash table, texture slots and lights belong to
// the world's lighting code.
struct PolygonLightmap {
    PolygonLightmap* next = nullptr; // next record of the same hash bucket
    int16_t use_count = 0;
    uint8_t slot_choice = 255;    // 255 none, else which texture slot is current
    uint32_t key = 0;             // hashed as (key + key / 4096) mod the table size
    void* block = nullptr;        // from Lightmap_Blocks, or null
    void* second_block = nullptr; // Memory_New, or null
    uint32_t zero_word = 0;
    int16_t texture_slots[2] = {-1, -1};
    uint32_t word = 0;
    Polygon_Light_Link* lights = nullptr;
    // Static lightmaps (world/lightmap.h): the region's transform (shared by every copy of
    // the polygon), the night shift in 1/256 of a texture (bit 0 of u_shift: applied), and
    // the texture of the current set (slot_choice), null when none.
    Lightmap_UV_Transform* uv = nullptr;
    uint8_t u_shift = 0, v_shift = 0;
    Texture_class* texture = nullptr;
    // Dynamic lightmaps: the head of the records of the lights that touch the polygon (the
    // dynamic light manager's) and their mapping (owned; freed with the reference).
    Dynamic_Lightmap_Record* dynamic_records = nullptr;
    Dynamic_Lightmap_Mapping* dynamic_mapping = nullptr;

    static void Init(PolygonLightmap* record, uint32_t key);
    // Returns the block to Lightmap_Blocks, frees the second block and the dynamic mapping,
    // has Dynamic_Records_Orphaned release records still on it, sets the key to -1.
    static void Clear(PolygonLightmap* record);
};

// Releases the dynamic lightmap records of a reference that is being freed (installed by the
// dynamic light manager while it exists; null: there are none).
extern void (*Dynamic_Records_Orphaned)(PolygonLightmap* record);

constexpr int LIGHT_TABLE_SIZE = 256;

// The polygon's per-vertex colours for day and night levels D and N (normally 1, 0 by day and
// 0, 1 by night). All white while the setting "StaticLighting" is off; all zero when D or N is
// negative.
const uint32_t* Make_Polygon_Light_Table(const WorldPolygon* polygon, bool shaded, float day,
                                         float night, bool daytime);

// out = red, green, blue, alpha of the texel at (u, v) of the texture's top level (0..255
// scale as the pixel format gives it; alpha -1 for RGB565); all zero for a null texture.
float* Texel_Color_At(float out[4], float u, float v, Texture_class* texture);

// One texel of a texture's top level (log2 size less the skipped levels), read through the
// current texture manager's lock and unlocked again. x = (trunc(w u) + 2^26) mod w and
// likewise y; with mirror_u, x = (trunc(2 w u) + 2^26) mod 2w folded back into [0, w), with
// mirror_v, y = (trunc((2 v + 1) h) + 2^26) mod 2h folded likewise. False (texel 0) when the
// texture or its top level cannot be reached.
bool Read_Top_Texel(Texture_class* texture, float u, float v, bool mirror_u, bool mirror_v,
                    uint16_t& texel, uint8_t& pixel_format);
