// Inside of the software rasteriser shared by raster.cpp and the fused span loops' own
// translation units (fused_<lanes>_<format>.cpp): the build's lane widths, the triangle set-up,
// the resolved pipeline, the row walk and the span starts. Not for use outside source/sys/gpu.
//
// The fused loops are compiled apart, one file per lane width and colour format, so that no one
// compile holds every instantiation of them at once.
#pragma once

#include "sys/gpu/raster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define GPU_HAVE_MXCSR 1
#else
#include <cfenv>
#endif

// SSE2 (always there on x86-64) runs some stages four pixels at a time, with exactly the
// operations of the scalar code; GPU_SCALAR forces the scalar code everywhere.
#if defined(__SSE2__) && !defined(GPU_SCALAR)
#include <emmintrin.h>
#define GPU_SSE2 1
#else
#define GPU_SSE2 0
#endif
// On x86-64 with GCC or Clang the texel positions also have an AVX2 variant (eight pixels at a
// time, the same operations again), used when the processor has it.
#if GPU_SSE2 && !defined(GPU_NO_AVX2) && defined(__x86_64__) &&                                    \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GPU_AVX2 1
#else
#define GPU_AVX2 0
#endif
// And an AVX-512 variant of the fused span loops (unless GPU_NO_AVX512), used when the
// processor has AVX-512 F, BW, DQ and VL.
#if GPU_AVX2 && !defined(GPU_NO_AVX512)
#define GPU_AVX512 1
#else
#define GPU_AVX512 0
#endif

namespace gpu::detail {

constexpr int CHUNK = 64;

// floor(x) as an int, with x limited to +-2^30 first (not a number counts as -2^30).
inline int Floor_Int(float x) {
    x = x > -1073741824.0f ? x : -1073741824.0f;
    x = x < 1073741824.0f ? x : 1073741824.0f;
    const int i = int(x);
    return i - (x < float(i) ? 1 : 0);
}

// round(v * one) (half up) as a 64-bit fixed-point value, limited to +-limit (not a number
// counts as -limit); the limits keep start + step * k inside 64 bits for any span.
inline int64_t To_Fixed(double v, double one, double limit) {
    double t = v * one + 0.5;
    if (!(t > -limit))
        t = -limit;
    if (t > limit)
        t = limit;
    const int64_t i = int64_t(t);
    return i - (double(i) > t ? 1 : 0);
}

// start + step * k with wrap-around instead of overflow (in range for every covered pixel).
inline int64_t Step(int64_t start, int64_t step, int k) {
    return int64_t(uint64_t(start) + uint64_t(step) * uint64_t(int64_t(k)));
}

inline uint32_t Clamp_Channel(int64_t fixed16) {
    const int64_t v = fixed16 >> 16;
    return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v);
}

inline uint32_t Saturate(uint32_t v) {
    return v > 255 ? 255 : v;
}

inline int64_t Floor_Div(int64_t n, int64_t d) { // d > 0
    int64_t q = n / d;
    if ((n % d) != 0 && n < 0)
        --q;
    return q;
}
inline int64_t Ceil_Div(int64_t n, int64_t d) {
    return -Floor_Div(-n, d);
} // d > 0

// The depth test of pixels k0 .. k0 + n - 1 of a span (`row` points at pixel k0): stores every
// pixel's quantised depth in z[k] and the offsets k (0 .. n - 1, ascending) of the pixels that
// pass in `alive`; returns their number.
using Depth_Test_Fn = int (*)(const uint8_t* row, int64_t start, int64_t step, int k0, int n,
                              uint32_t max, uint8_t* alive, uint32_t* z);
// Writes z[k] for the `count` pixels k listed in `alive`.
using Depth_Write_Fn = void (*)(uint8_t* row, int count, const uint8_t* alive, const uint32_t* z);

// Filtered texels of `n` pixels from their texel positions (see `Texel_Positions`) and levels.
using Sample_Fn = void (*)(const Sample_Texture& t, const int32_t* fu, const int32_t* fv,
                           const int32_t* level, int n, uint32_t* out);

// Texture coordinates of one span: u rhw, v rhw and rhw (perspective) or u and v (affine) at
// its first pixel and their steps along the row, the gradients of the planes for the mip level,
// and how texel positions are made from a level's size.
struct Span_Texturing {
    float tu0 = 0, tv0 = 0, tq0 = 0, dtu = 0, dtv = 0, dtq = 0;
    float gux = 0, guy = 0, gvx = 0, gvy = 0, gqx = 0, gqy = 0;
    float w0 = 1, h0 = 1;                // size of level 0
    int width_log2 = 0, height_log2 = 0; // of level 0
    int max_level = 0;
    int fixed_level = 0; // the level when it is not chosen per pixel
    int sub_bits = 0;    // 8: positions in 1/256 texel, less half a texel (bilinear)
};

using Texel_Fn = void (*)(const Sample_Texture& t, const Span_Texturing& c, int k0, int count,
                          const uint8_t* alive, int32_t* fu, int32_t* fv, int32_t* level);

using Op_Fn = void (*)(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* diffuse,
                       int n);

// Writes src[j] (blended with the pixel under it) into the pixel x0 + alive[j] of `row` for the
// `count` listed pixels; `row` points at pixel x0.
using Write_Fn = void (*)(uint8_t* row, int x0, int y, int count, const uint32_t* src,
                          const uint8_t* alive, const Quantize_Tables* q);

// Asks the cache for the line at p (a hint only). An instruction the compiler must keep: it
// takes a function of nothing but prefetch builtins for one without effects and drops the
// calls to it.
inline void Prefetch_Line(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// Asks the cache for the bytes first .. last of a surface: the lines of both ends (most spans
// lie in one or two lines; the lines between them the processor's own prefetch finds, and
// asking for each costs more than it saves).
inline void Prefetch_Bytes(const uint8_t* first, const uint8_t* last) {
    Prefetch_Line(first);
    Prefetch_Line(last);
}

// The colour and depth bytes of pixels lo .. hi of a row.
inline void Prefetch_Row(const Target& t, int depth_bytes, int color_bytes, int64_t row, int64_t lo,
                         int64_t hi) {
    const uint8_t* c = t.color + size_t(row) * size_t(t.color_pitch);
    Prefetch_Bytes(c + size_t(lo) * size_t(color_bytes), c + size_t(hi) * size_t(color_bytes));
    const uint8_t* d = t.depth + size_t(row) * size_t(t.depth_pitch);
    Prefetch_Bytes(d + size_t(lo) * size_t(depth_bytes), d + size_t(hi) * size_t(depth_bytes));
}

// A value interpolated over the triangle: value at the reference point and its gradients.
struct Plane {
    double at = 0, dx = 0, dy = 0;
    double Eval(double ox, double oy) const { return at + dx * ox + dy * oy; }
};

// Edge function E(Px, Py) = a Px + b Py + c over positions in 1/256 pixel; a pixel centre is
// on the inner side when E >= bias (0 on top and left edges, 1 on the others).
struct Edge {
    int64_t a = 0, b = 0, c = 0, bias = 0;
};

struct Triangle_Setup {
    int64_t X[3], Y[3];    // snapped positions, in the original vertex order
    int order[3];          // counter-clockwise order (positive area) of the vertices
    double rx = 0, ry = 0; // reference point: the first vertex, in pixels
    Plane z;
    Plane channel[7]; // diffuse a, r, g, b; specular r, g, b
    Plane tu, tv, tq; // u rhw, v rhw, rhw (perspective) or u, v (affine)
    Edge edge[3];
    int fixed_level = 0; // mip level of an affine mapping
    // Fixed-point steps along a row (see Draw_Span), the same for every span.
    int64_t z_step = 0;
    int64_t c_step[7] = {};
    bool narrow = false;   // drawn by the pipeline's fused loop (see Narrow_Colors)
    uint32_t pipeline = 0; // queued: the pipeline it is drawn with
};

// Fixed point of the spans: depth in 1/2^32 of a depth unit, colours in 1/65536, limited to
// +-4 depth ranges and +-2^40.
constexpr double DEPTH_ONE = 4294967296.0; // 2^32
constexpr double COLOR_ONE = 65536.0;
constexpr double COLOR_LIMIT = 1099511627776.0; // 2^40

// Work arrays of one chunk of a span. `alive` lists the offsets k in the chunk of the pixels
// still drawn (ascending); z is indexed by k, every other array by the position j in `alive`.
struct Span_Buffers {
    uint8_t alive[CHUNK];
    uint32_t z[CHUNK];
    int32_t level[CHUNK], fu[CHUNK], fv[CHUNK];
    uint32_t texel[CHUNK];
    uint32_t diffuse[CHUNK];
    uint32_t specular[CHUNK];
    uint32_t color[CHUNK];
    uint32_t chunk[CHUNK]; // indexed by k
};

// The fused span loops (fused_span.inc): what a loop does with the texture, the stage
// operations and the blend; everything else it reads from the pipeline as it runs.
enum class Fused_Texture : uint8_t { None, Point, Linear };
enum class Fused_Combine : uint8_t {
    // Each channel = (texel | texel_fill) * (second | second_fill) (see Product_Operands): the
    // texel modulated by the diffuse colour or the texture factor, or either selected alone.
    Product,
    Any, // the state's operations and arguments
};
enum class Fused_Blend : uint8_t {
    None,
    Alpha, // source alpha / inverse source alpha
    Any,   // the state's factors
};
// Draws rows first .. last (inside the surface) of a triangle whose colours fit 32 bits (see
// Narrow_Colors); returns the pixels written.
using Fused_Fn = uint64_t (*)(const Rasterizer::Pipeline& p, const Triangle_Setup& s, int64_t first,
                              int64_t last);

struct Rasterizer::Pipeline {
    Target target;
    Render_State state;
    const Sample_Texture* texture = nullptr; // null: no sampling
    bool need_diffuse = false;
    bool per_pixel_level = false;
    int max_level = 0;
    int width_log2 = 0, height_log2 = 0; // of the texture's level 0
    double depth_scale = 65535.0;
    uint32_t depth_max = 65535;
    int depth_bytes = 2;
    int color_bytes = 2;
    Depth_Test_Fn depth_test = nullptr;
    Depth_Write_Fn depth_write = nullptr;
    Texel_Fn texel_positions = nullptr;
    Sample_Fn sample = nullptr;
    Op_Fn color_op = nullptr;
    Op_Fn alpha_op = nullptr; // null: `color_op` makes the alpha too
    Write_Fn write = nullptr;
    const Quantize_Tables* quantize = &QUANTIZE_NEAREST;
    Fused_Fn fused = nullptr; // null: the stage functions draw every span
    bool generic = true;      // drawn by the stage functions or the generic combine
    // Of a state whose stage has the product form (Fused_Combine::Product): per channel
    // (0xAARRGGBB bytes, each 0 or 0xFF) the fills of the texel and of the second operand, and
    // the second operand when it is not the diffuse colour (the texture factor, or white when
    // both halves select the texel).
    uint32_t texel_fill = 0, second_fill = 0, second = 0xFFFFFFFFu;
    // Texels from level 0 to each level; 16 entries (the rest 0) for Lookup_16.
    int32_t level_offset[16] = {};
    static_assert(MAX_LEVELS <= 16);
    // Of each level: log2 of its width, its width and height less one.
    int32_t level_width_log2[MAX_LEVELS] = {};
    int32_t level_width_mask[MAX_LEVELS] = {}, level_height_mask[MAX_LEVELS] = {};
    // Rounding limits of the RGB565 write (see Quantize_Limit) for pixel row y & 3 and the
    // lanes from pixel column x on, x & 3 = phase: [y & 3][phase][lane].
    alignas(32) int32_t dither_limit[4][4][8] = {};
    uint32_t white[CHUNK];
    uint32_t factor[CHUNK];

    Pipeline() { std::fill(std::begin(white), std::end(white), 0xFFFFFFFFu); }
};

// The covered pixels lo .. hi of the rows of a triangle (lo > hi: none) in turn, from a first
// row on. At the centre of pixel i of a row an edge function is 256 a i + g; the bound of an
// edge with a != 0 is ceil((bias - g) / 256 a) or floor((g - bias) / -256 a). Its numerator
// changes by a constant from row to row, so quotient and remainder are stepped exactly instead
// of divided anew: the pixels of a row do not depend on the row the walk started at.
class Row_Walk {
  public:
    Row_Walk(const Triangle_Setup& s, int64_t first, int64_t width) : s(s), width(width) {
        for (int i = 0; i < 3; ++i) {
            const Edge& e = s.edge[i];
            Walk& w = walk[i];
            const int64_t g = e.a * 128 + e.b * (256 * first + 128) + e.c;
            if (e.a == 0) {
                w.g = g;
                w.dg = 256 * e.b;
                continue;
            }
            const int64_t numerator = e.a > 0 ? e.bias - g : g - e.bias;
            const int64_t step = e.a > 0 ? -256 * e.b : 256 * e.b;
            w.d = e.a > 0 ? 256 * e.a : -256 * e.a;
            w.q = Floor_Div(numerator, w.d);
            w.r = numerator - w.q * w.d;
            w.dq = Floor_Div(step, w.d);
            w.dr = step - w.dq * w.d;
        }
    }

    // The pixels of the current row; then steps to the next.
    void Next(int64_t& lo, int64_t& hi) {
        lo = 0;
        hi = width - 1;
        for (int i = 0; i < 3; ++i) {
            const Edge& e = s.edge[i];
            Walk& w = walk[i];
            if (e.a == 0) {
                if (w.g < e.bias)
                    lo = hi + 1;
                w.g += w.dg;
                continue;
            }
            if (e.a > 0)
                lo = std::max(lo, w.q + (w.r != 0 ? 1 : 0)); // ceil
            else
                hi = std::min(hi, w.q); // floor
            w.r += w.dr;
            const int64_t carry = w.r >= w.d ? 1 : 0;
            w.q += w.dq + carry;
            w.r -= carry * w.d;
        }
    }

  private:
    struct Walk {
        int64_t g = 0, dg = 0;       // a == 0: the edge function and its step per row
        int64_t q = 0, r = 0, d = 1; // otherwise: numerator = q d + r, 0 <= r < d
        int64_t dq = 0, dr = 0;      // step of the numerator = dq d + dr, 0 <= dr < d
    };
    const Triangle_Setup& s;
    int64_t width;
    Walk walk[3];
};

// The bound To_Fixed holds the depth and its step within: four times the surface's depth range.
inline double Depth_Limit(const Rasterizer::Pipeline& p) {
    return p.depth_scale * DEPTH_ONE * 4.0;
}
// Fixed-point starts of a span whose first pixel centre lies (ox, oy) from the reference
// point: the depth and a colour channel.
inline int64_t Depth_Start(const Rasterizer::Pipeline& p, const Triangle_Setup& s, double ox,
                           double oy) {
    return To_Fixed(s.z.Eval(ox, oy) * p.depth_scale + 0.5, DEPTH_ONE, Depth_Limit(p));
}
inline int64_t Color_Start(const Plane& channel, double ox, double oy) {
    return To_Fixed(channel.Eval(ox, oy) + 0.5, COLOR_ONE, COLOR_LIMIT);
}

// The texture coordinates of a span: those of its first pixel, and those of the triangle.
inline void Texture_Start(const Triangle_Setup& s, double ox, double oy, Span_Texturing& tex) {
    tex.tu0 = float(s.tu.Eval(ox, oy));
    tex.tv0 = float(s.tv.Eval(ox, oy));
    tex.tq0 = float(s.tq.Eval(ox, oy));
}
// Up to four planes side by side, for making their span starts together (unused lanes 0).
struct Start_Planes {
    alignas(32) double at[4] = {}, dx[4] = {}, dy[4] = {};
};
// The span starts of the four diffuse channels, the three texture planes and the depth side by
// side: lane i's start is ((Eval * scale + 0.5) * one + 0.5), limited to +-limit and floored
// (the colours and the depth, as Color_Start and Depth_Start make them), or Eval itself as a
// float (the texture planes, as Texture_Start).
struct All_Planes {
    static constexpr int COLOR = 0, TEXTURE = 4, DEPTH = 7; // first lanes
    alignas(64) double at[8], dx[8], dy[8];
    alignas(64) double scale[8], one[8], limit[8];
};
inline All_Planes All_Planes_Of(const Rasterizer::Pipeline& p, const Triangle_Setup& s) {
    const Plane* planes[8] = {&s.channel[0], &s.channel[1], &s.channel[2], &s.channel[3],
                              &s.tu,         &s.tv,         &s.tq,         &s.z};
    All_Planes r;
    for (int i = 0; i < 8; ++i) {
        r.at[i] = planes[i]->at;
        r.dx[i] = planes[i]->dx;
        r.dy[i] = planes[i]->dy;
        r.scale[i] = 1.0;
        r.one[i] = i < All_Planes::TEXTURE ? COLOR_ONE : 1.0;
        r.limit[i] = i < All_Planes::TEXTURE ? COLOR_LIMIT : 1.0;
    }
    r.scale[All_Planes::DEPTH] = p.depth_scale;
    r.one[All_Planes::DEPTH] = DEPTH_ONE;
    r.limit[All_Planes::DEPTH] = Depth_Limit(p);
    return r;
}
inline Start_Planes Side_By_Side(std::initializer_list<const Plane*> planes) {
    Start_Planes r;
    int i = 0;
    for (const Plane* pl : planes) {
        r.at[i] = pl->at;
        r.dx[i] = pl->dx;
        r.dy[i] = pl->dy;
        ++i;
    }
    return r;
}
// The starts of four planes one at a time: Color_Start as 32 bits (the fused loops' colours
// fit them) and Texture_Start's float values.
inline void Color_Starts_Scalar(const Start_Planes& p, double ox, double oy, int32_t* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = int32_t(Color_Start(Plane{p.at[i], p.dx[i], p.dy[i]}, ox, oy));
}
inline void Float_Starts_Scalar(const Start_Planes& p, double ox, double oy, float* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = float(Plane{p.at[i], p.dx[i], p.dy[i]}.Eval(ox, oy));
}
inline void Texture_Constants(const Rasterizer::Pipeline& p, const Triangle_Setup& s,
                              Span_Texturing& tex) {
    tex.dtu = float(s.tu.dx);
    tex.dtv = float(s.tv.dx);
    tex.dtq = float(s.tq.dx);
    tex.gux = float(s.tu.dx), tex.guy = float(s.tu.dy);
    tex.gvx = float(s.tv.dx), tex.gvy = float(s.tv.dy);
    tex.gqx = float(s.tq.dx), tex.gqy = float(s.tq.dy);
    tex.w0 = p.texture->levels[0].width_f;
    tex.h0 = p.texture->levels[0].height_f;
    tex.width_log2 = p.width_log2;
    tex.height_log2 = p.height_log2;
    tex.max_level = p.max_level;
    tex.fixed_level = s.fixed_level;
    tex.sub_bits = p.state.filter == Filter::Linear ? 8 : 0;
}

// The fused loops of one lane width and colour format, each defined in its own file: the loop
// for the choices (see Fused_Triangle in fused_span.inc), or null for a combination without one.
using Fused_Chooser = Fused_Fn (*)(Fused_Texture texture, Fused_Combine combine, Fused_Blend blend,
                                   bool usual);
#define GPU_FUSED_CHOOSERS(LANES)                                                                  \
    Fused_Fn Fused_##LANES##_565(Fused_Texture, Fused_Combine, Fused_Blend, bool usual);           \
    Fused_Fn Fused_##LANES##_8888(Fused_Texture, Fused_Combine, Fused_Blend, bool usual);
#if GPU_SSE2
GPU_FUSED_CHOOSERS(Sse2)
#endif
#if GPU_AVX2
GPU_FUSED_CHOOSERS(Avx2)
#endif
#if GPU_AVX512
GPU_FUSED_CHOOSERS(Avx512)
#endif
#undef GPU_FUSED_CHOOSERS

} // namespace gpu::detail
