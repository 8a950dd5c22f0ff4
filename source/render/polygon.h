// Polygon submission types: the device vertex with its lazily computed screen fields, the
// format words of D3DRenderDevice::Draw_Polygon, world-polygon flags, polygon batches and the
// stored polygons drawn back to front.
//
// 3D polygons reach the drawing device as pre-transformed, pre-lit screen vertices. Each
// Device_Vertex is projected at most once per vertex-cache stamp (RenderDevice::Transform_Vertex)
// and its screen position and depth are kept packed in 9 bytes.
#pragma once

#include "render/render_state.h"
#include "sys/gpu/gpu.h"

#include <cstdint>
#include <cstring>

// A vertex in the frame of the current object transform, with its screen fields (36 bytes,
// shared with the span visibility and the shadows).
struct Device_Vertex {
    float x = 0, y = 0, z = 0;
    // Vertex-cache stamp under which the screen fields were computed; 0 forces a transform.
    uint32_t stamp = 0;
    // Screen x, screen y and depth, each the top 24 bits of the float's bit pattern.
    uint8_t packed[9] = {};
    uint8_t unused[7] = {};
    float rhw = 0; // reciprocal depth
};
static_assert(sizeof(Device_Vertex) == 36);

// Packs a float into 3 bytes (its bit pattern >> 8) and back (<< 8).
inline void Pack_Float24(uint8_t* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits >>= 8;
    out[0] = uint8_t(bits), out[1] = uint8_t(bits >> 8), out[2] = uint8_t(bits >> 16);
}
inline float Unpack_Float24(const uint8_t* in) {
    const uint32_t bits = (uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16) << 8;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
inline float Vertex_Screen_X(const Device_Vertex& v) {
    return Unpack_Float24(v.packed);
}
inline float Vertex_Screen_Y(const Device_Vertex& v) {
    return Unpack_Float24(v.packed + 3);
}
// Depth 0..1; a negative packed depth reads as 0.
inline float Vertex_Depth(const Device_Vertex& v) {
    const float d = Unpack_Float24(v.packed + 6);
    return d < 0.0f ? 0.0f : d;
}

// Flags word of the format record of D3DRenderDevice::Draw_Polygon (see there for the optional
// words that follow it).
enum Polygon_Format_Flag : uint32_t {
    POLYGON_KIND_MASK = 0x1F,       // kind 1..8 for Apply_Polygon_Blend
    POLYGON_SPECULAR = 0x40,        // a specular colour word follows
    POLYGON_BATCH = 0x80,           // queue into a batch when it fits
    POLYGON_DEPTH_MINUS_2 = 0x2000, // depth - 2 x bias
    POLYGON_DEPTH_PLUS_2 = 0x8000,  // depth + 2 x bias
    POLYGON_STORE = 0x400000,       // stored for Draw_Sorted_Polygons
    POLYGON_GREY = 0x800000,        // the constant colour is one grey value
    POLYGON_TEXTURE1 = 0x20000000,  // a word with the texture source of set 1 follows
    POLYGON_DEPTH_MINUS_1 = 0x40000000,
    POLYGON_DEPTH_ONE = 0x80000000,
};
// Source fields of the flags word: texture (bits 8-12), colour (16-20), alpha (24-28).
// 0..29 an attribute index, 30 constant (or planar generator), 31 none / white / opaque.
constexpr int POLYGON_SOURCE_CONSTANT = 30;
constexpr int POLYGON_SOURCE_NONE = 31;
inline int Polygon_Texture_Source(uint32_t flags) {
    return int((flags >> 8) & 31);
}
inline int Polygon_Color_Source(uint32_t flags) {
    return int((flags >> 16) & 31);
}
inline int Polygon_Alpha_Source(uint32_t flags) {
    return int((flags >> 24) & 31);
}

// A planar texture generator: u = g0 + g2 x + g3 y + g4 z, v = g1 + g5 x + g6 y + g7 z over the
// vertex position (world polygons add 1.0 to v).
struct Planar_Generator {
    float g[8];
};

// The format record of D3DRenderDevice::Draw_Polygon. The record of the original layout is a
// flags word followed by optional words; here every optional word has its own field (texture
// handles and generators are pointers), and the flags tell which fields are read:
// specular (POLYGON_SPECULAR), texture (texture source 0..30), generator (texture source 30),
// color (colour source 30: color[0] alone when POLYGON_GREY), alpha (alpha source 30),
// texture1_word (POLYGON_TEXTURE1; its bits 8-12 give the texture source of set 1).
struct Polygon_Format {
    uint32_t flags = 0;
    uint32_t specular = 0;
    Texture_class* texture = nullptr;
    const Planar_Generator* generator = nullptr;
    float color[3] = {255, 255, 255};
    float alpha = 255.0f; // 0..255
    uint32_t texture1_word = 0;
};

// Flags of D3DRenderDevice::Draw_World_Polygon.
enum World_Polygon_Flag : uint32_t {
    WORLD_LAYER_COUNT_MASK = 0xFF,
    WORLD_STORE = 0x40000,
    WORLD_LIT_FOGGED = 0x80000,
    WORLD_DARKENING = 0x100000,
    WORLD_FOG_BY_ALPHA = 0x200000,
};
// One texture layer of a world polygon: colour in bits 0-23 of `word`, coordinate set in 24-31.
struct World_Layer {
    Texture_class* texture = nullptr;
    uint32_t word = 0;
};

// State word of a polygon batch.
enum Batch_State : uint32_t {
    BATCH_WORLD = 0x80000000,
    BATCH_DEFERRED = 0x40000000,
    BATCH_BLENDED = 0x20000000,
    BATCH_RING = 0x10000000,
};

constexpr int BATCH_COUNT = 64;
constexpr int BATCH_VERTICES = 128;
constexpr int BATCH_INDICES = 256;

struct Polygon_Batch {
    gpu::Vertex_TL1 vertices[BATCH_VERTICES];
    uint16_t indices[BATCH_INDICES];
    Texture_class* texture = nullptr;
    uint16_t vertex_count = 0;
    uint16_t index_count = 0;
    uint32_t state = 0;
    int next = 0; // next batch (1-based) of the same texture, 0 none
};

// Flags of a stored polygon.
enum Stored_Polygon_Flag : uint8_t {
    STORED_WORLD = 0x80,
    STORED_RING = 0x40, // kind in bits 0-4
    STORED_GLARE = 0x08,
};

// A polygon kept for back-to-front drawing. Its vertices are 32-byte TL vertices of the
// device's stored-vertex pool (vertices_tl1) or 64-byte ones written by other drawers
// (vertices_tl5); exactly one is set.
struct Stored_Polygon {
    gpu::Vertex_TL1* vertices_tl1 = nullptr;
    gpu::Vertex_TL5* vertices_tl5 = nullptr;
    uint8_t vertex_count = 0;
    uint8_t flags = 0;
    uint8_t alpha = 0; // alpha-blend mode when texture_blend is given, else a glare strength
    uint8_t texture_blend = 0; // 0: by the texture
    Texture_class* texture = nullptr;
    uint32_t depth_key = 0; // mean reciprocal depth x 2^24, truncated
};

// Depth key of a polygon from its reciprocal depths.
uint32_t Depth_Key(float rhw_sum, int count);
