// Inside of the software device: 8-bit colour arithmetic, pixel encodings and the triangle
// rasteriser. Not for use outside source/sys/gpu.
#pragma once

#include "sys/gpu/gpu.h"

#include <cstdint>

namespace gpu::detail {

// ---- 8-bit colour arithmetic -------------------------------------------------------------

// round(x / 255) for x in 0..65535, without a division.
inline uint32_t Div255(uint32_t x) {
    uint32_t t = x + 128;
    return (t + (t >> 8)) >> 8;
}
// round(a * b / 255) for channels a, b in 0..255.
inline uint32_t Mul8(uint32_t a, uint32_t b) {
    return Div255(a * b);
}

inline uint32_t Channel_A(uint32_t c) {
    return c >> 24;
}
inline uint32_t Channel_R(uint32_t c) {
    return (c >> 16) & 0xFF;
}
inline uint32_t Channel_G(uint32_t c) {
    return (c >> 8) & 0xFF;
}
inline uint32_t Channel_B(uint32_t c) {
    return c & 0xFF;
}

// ---- pixel encodings ---------------------------------------------------------------------

// Bit replication of n-bit channel values to 8 bits.
struct Expand_Tables {
    uint8_t from4[16];
    uint8_t from5[32];
    uint8_t from6[64];
};
extern const Expand_Tables EXPAND;

// 8-bit channel value -> n-bit value, for each of the 16 cells of the 4x4 dither pattern
// (cell = (y & 3) * 4 + (x & 3)); `nearest` has the undithered value in every cell.
struct Quantize_Tables {
    uint8_t to5[16][256];
    uint8_t to6[16][256];
};
extern const Quantize_Tables QUANTIZE_DITHER;
extern const Quantize_Tables QUANTIZE_NEAREST;

// A texel or pixel of a 16-bit format as 0xAARRGGBB (alpha 255 without an alpha channel).
uint32_t Decode_16(Pixel_Format format, uint16_t p);
// 0x00RRGGBB as an RGB565 pixel, nearest values.
uint16_t Encode_565_Nearest(uint32_t rgb);
// z (0..1, clamped) as a stored depth value of the format.
uint32_t Encode_Depth(Depth_Format format, float z);

// ---- rasteriser --------------------------------------------------------------------------

constexpr int MAX_LEVELS = 12; // 2048 x 2048 down to 1 x 1

// One texture level as the sampler reads it: 0xAARRGGBB texels in rows `pitch` texels apart.
// Rows are padded: texel `width` of a row repeats its texel 0 (so pitch >= width + 1), so the
// two texels of a bilinear pair wrapped across the row's end are side by side too.
struct Sample_Level {
    const uint32_t* texels = nullptr;
    int width = 1;
    int height = 1;
    int pitch = 2;
    float width_f = 1.0f;  // width as a float
    float height_f = 1.0f; // height as a float
};

struct Sample_Texture {
    Sample_Level levels[MAX_LEVELS];
    int level_count = 0;
};

// The surfaces a draw writes. Pixel rows are `pitch` bytes apart.
struct Target {
    uint8_t* color = nullptr;
    int color_pitch = 0;
    Pixel_Format color_format = Pixel_Format::RGB565;
    uint8_t* depth = nullptr;
    int depth_pitch = 0;
    Depth_Format depth_format = Depth_Format::D16;
    int width = 0;
    int height = 0;
};

// A vertex as the rasteriser takes it: the texture pair of the state's coordinate index.
struct Raster_Vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// Fused span loops on (the default) or off for the whole program: off, every span runs through
// the stage functions, which the fused loops match pixel for pixel (tests compare the two).
// Takes effect at the next `Rasterizer::Prepare`.
void Set_Fused_Spans(bool on);
// Whether this build has the fused span loops (not so with GPU_SCALAR, or off x86-64).
bool Fused_Spans_Built();

struct Triangle_Setup;
struct Span_Buffers;

// What a clear fills: `flags` of Clear_Flags; `color` and `depth` are 32-bit patterns of the
// surfaces' pixel values (a 16-bit value in both halves).
struct Clear_Values {
    Target target;
    unsigned flags = 0;
    uint32_t color = 0, depth = 0;
};

// Round-to-nearest, no flush of tiny values, for the time of a draw; the thread's mode back
// afterwards. The renderer may run with another rounding mode (it rounds toward minus infinity
// while it draws the world), which must not change a pixel.
class Float_Mode_Guard {
  public:
    Float_Mode_Guard();
    ~Float_Mode_Guard();
    Float_Mode_Guard(const Float_Mode_Guard&) = delete;
    Float_Mode_Guard& operator=(const Float_Mode_Guard&) = delete;

  private:
    unsigned saved;
};

// Draws triangles into the surfaces of the prepared target.
//
// One thread (the default): every triangle and clear is drawn at once, on the calling thread.
// More threads: they are queued and drawn at the next `Flush` by that many threads (the
// calling one among them), the surface cut into bands of rows that one thread draws at a time,
// each in submission order, so the pixels are the same as with one thread. Flush before the
// CPU reads or writes a surface and before anything that queued triangles read changes
// (texture texels); `Statistics` flushes. Queued work is also flushed when the queue is full.
// The threads are joined at destruction.
class Rasterizer {
  public:
    explicit Rasterizer(int threads = 1);
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Chooses the span stages for a state. `texture` is null for a stage without a texture;
    // it and the target must stay valid until the triangles drawn with them are flushed.
    void Prepare(const Target& target, const Render_State& state, const Sample_Texture* texture);
    // Draws one triangle with the prepared state (solid or wireframe).
    void Draw_Triangle(const Raster_Vertex& a, const Raster_Vertex& b, const Raster_Vertex& c);
    // A hint that a triangle with these screen positions (x, y pairs) comes soon: asks the
    // cache for the surface memory of its top rows. Changes no pixel; any values are allowed.
    void Prefetch_Triangle(const float* xy0, const float* xy1, const float* xy2) const;
    // Fills whole surfaces, in order with the triangles.
    void Clear(const Clear_Values& values);
    // Returns when everything queued is drawn.
    void Flush();
    int Threads() const;

    // Counters of everything drawn so far (flushes first).
    const Device_Statistics& Statistics();
    void Reset_Statistics();

    // Resolved state; public for the stage functions in raster.cpp.
    struct Pipeline;
    struct Tiles;

  private:
    Pipeline* pipe;         // the prepared state (owned by `tiles` when there are any)
    Span_Buffers* buffers;  // of the calling thread
    Tiles* tiles = nullptr; // null: one thread
    Device_Statistics stats;
};

} // namespace gpu::detail
