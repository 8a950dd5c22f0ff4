// The software rasteriser: triangle set-up in double precision on snapped positions, exact
// integer edge functions for coverage, and a span pipeline that runs each stage (depth test,
// texture coordinates, mip level, sampling, colour and alpha operations, specular sum, alpha
// test, blending and writing) over up to 64 pixels at a time, with the variant of each stage
// chosen once per draw. Per-pixel values depend only on the triangle, the row and the pixel's
// distance from the start of its span, never on how a span is cut into chunks.
//
// Arithmetic: colours and depth step in 64-bit fixed point from a start value evaluated in
// double precision; texture coordinates in single precision, evaluated from the span start
// (start + step * k, no running sums). This file is compiled with -ffp-contract=off, and the
// device sets round-to-nearest around every draw.
#include "sys/gpu/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace gpu::detail {

namespace {

constexpr int CHUNK = 64;

// ---- tables ------------------------------------------------------------------------------

constexpr int Replicate(int q, int bits) {
    if (bits == 4)
        return q * 17;
    if (bits == 5)
        return (q << 3) | (q >> 2);
    return (q << 2) | (q >> 4); // 6 bits
}

constexpr Expand_Tables Make_Expand() {
    Expand_Tables t{};
    for (int q = 0; q < 16; ++q)
        t.from4[q] = uint8_t(Replicate(q, 4));
    for (int q = 0; q < 32; ++q)
        t.from5[q] = uint8_t(Replicate(q, 5));
    for (int q = 0; q < 64; ++q)
        t.from6[q] = uint8_t(Replicate(q, 6));
    return t;
}

// 4x4 ordered-dither thresholds 0..15, indexed [y & 3][x & 3].
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The n-bit value for an 8-bit channel c in dither cell `cell` (-1: nearest). Values whose
// replication is c itself map to that value in every cell, so reading and writing back never
// changes a pixel. Between two neighbours lo < hi (replications e_lo < c < e_hi) the nearest
// rule takes hi from the midpoint up; the dither rule takes hi when (c - e_lo) * 16 / (e_hi -
// e_lo), rounded down, exceeds the cell's threshold.
constexpr int Quantize(int c, int bits, int cell) {
    const int top = (1 << bits) - 1;
    int lo = 0;
    while (lo < top && Replicate(lo + 1, bits) <= c)
        ++lo;
    const int e_lo = Replicate(lo, bits);
    if (c == e_lo)
        return lo;
    const int e_hi = Replicate(lo + 1, bits);
    if (cell < 0)
        return 2 * (c - e_lo) >= e_hi - e_lo ? lo + 1 : lo;
    const int frac16 = (c - e_lo) * 16 / (e_hi - e_lo);
    return frac16 > BAYER[cell >> 2][cell & 3] ? lo + 1 : lo;
}

constexpr Quantize_Tables Make_Quantize(bool dither) {
    Quantize_Tables t{};
    for (int c = 0; c < 256; ++c) {
        const int n5 = Quantize(c, 5, -1), n6 = Quantize(c, 6, -1);
        for (int cell = 0; cell < 16; ++cell) {
            t.to5[cell][c] = uint8_t(dither ? Quantize(c, 5, cell) : n5);
            t.to6[cell][c] = uint8_t(dither ? Quantize(c, 6, cell) : n6);
        }
    }
    return t;
}

// ---- small helpers -----------------------------------------------------------------------

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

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

inline uint32_t Saturate(uint32_t v) { return v > 255 ? 255 : v; }

int64_t Floor_Div(int64_t n, int64_t d) { // d > 0
    int64_t q = n / d;
    if ((n % d) != 0 && n < 0)
        --q;
    return q;
}
int64_t Ceil_Div(int64_t n, int64_t d) { return -Floor_Div(-n, d); } // d > 0

// ---- depth stage -------------------------------------------------------------------------

template <Compare C> inline bool Passes(uint32_t value, uint32_t reference) {
    if constexpr (C == Compare::Always)
        return true;
    else if constexpr (C == Compare::Less_Equal)
        return value <= reference;
    else
        return value != reference;
}

using Depth_Test_Fn = void (*)(const uint8_t* row, int64_t start, int64_t step, int k0, int n,
                               uint32_t max, uint8_t* mask, uint32_t* z);
using Depth_Write_Fn = void (*)(uint8_t* row, int n, const uint8_t* mask, const uint32_t* z);

template <Depth_Format DF, Compare C>
void Depth_Test(const uint8_t* row, int64_t start, int64_t step, int k0, int n, uint32_t max,
                uint8_t* mask, uint32_t* z) {
    uint64_t z_fixed = uint64_t(Step(start, step, k0));
    for (int k = 0; k < n; ++k, z_fixed += uint64_t(step)) {
        const int64_t v = int64_t(z_fixed) >> 32;
        const uint32_t q = v < 0 ? 0u : v > int64_t(max) ? max : uint32_t(v);
        z[k] = q;
        uint32_t stored;
        if constexpr (DF == Depth_Format::D16)
            stored = Load16(row + 2 * k);
        else
            stored = Load32(row + 4 * k) >> 8;
        mask[k] = Passes<C>(q, stored) ? 1 : 0;
    }
}

template <Depth_Format DF>
void Depth_Write(uint8_t* row, int n, const uint8_t* mask, const uint32_t* z) {
    for (int k = 0; k < n; ++k) {
        if (!mask[k])
            continue;
        if constexpr (DF == Depth_Format::D16)
            Store16(row + 2 * k, uint16_t(z[k]));
        else
            Store32(row + 4 * k, z[k] << 8);
    }
}

template <Depth_Format DF> Depth_Test_Fn Depth_Test_For(Compare c) {
    switch (c) {
    case Compare::Always:
        return &Depth_Test<DF, Compare::Always>;
    case Compare::Less_Equal:
        return &Depth_Test<DF, Compare::Less_Equal>;
    case Compare::Not_Equal:
        return &Depth_Test<DF, Compare::Not_Equal>;
    }
    return &Depth_Test<DF, Compare::Always>;
}

// ---- texture stage -----------------------------------------------------------------------

template <Address A> inline int Address_Texel(int i, int size) {
    if constexpr (A == Address::Wrap) {
        return i & (size - 1);
    } else if constexpr (A == Address::Clamp) {
        return i < 0 ? 0 : i >= size ? size - 1 : i;
    } else {
        const int m = i & (2 * size - 1);
        return m < size ? m : 2 * size - 1 - m;
    }
}

// Channels of 0xAARRGGBB in four 16-bit lanes (blue, red, green, alpha) and back.
inline uint64_t Spread(uint32_t c) {
    const uint64_t x = c;
    return (x | (x << 24)) & 0x00FF00FF00FF00FFull;
}
inline uint32_t Gather(uint64_t x) {
    return uint32_t((x & 0x00FF00FFu) | ((x >> 24) & 0xFF00FF00u));
}
// Per lane round((a * (256 - f) + b * f) / 256), f in 0..255.
inline uint64_t Lerp_Lanes(uint64_t a, uint64_t b, uint32_t f) {
    const uint64_t r = a * (256 - f) + b * f + 0x0080008000800080ull;
    return (r >> 8) & 0x00FF00FF00FF00FFull;
}

using Sample_Fn = void (*)(const Sample_Texture& t, const float* u, const float* v,
                           const uint8_t* level, int n, uint32_t* out);

template <Filter F, Address AU, Address AV>
void Sample(const Sample_Texture& t, const float* u, const float* v, const uint8_t* level, int n,
            uint32_t* out) {
    for (int k = 0; k < n; ++k) {
        const Sample_Level& L = t.levels[level[k]];
        if constexpr (F == Filter::Point) {
            const int iu = Address_Texel<AU>(Floor_Int(u[k] * L.width_f), L.width);
            const int iv = Address_Texel<AV>(Floor_Int(v[k] * L.height_f), L.height);
            out[k] = L.texels[iv * L.width + iu];
        } else {
            // Texel centres sit at (i + 0.5) / size: the four texels around u * size - 0.5.
            const int fu = Floor_Int(u[k] * (L.width_f * 256.0f)) - 128;
            const int fv = Floor_Int(v[k] * (L.height_f * 256.0f)) - 128;
            const int u0 = fu >> 8, v0 = fv >> 8;
            const uint32_t au = uint32_t(fu & 255), av = uint32_t(fv & 255);
            const int x0 = Address_Texel<AU>(u0, L.width), x1 = Address_Texel<AU>(u0 + 1, L.width);
            const int y0 = Address_Texel<AV>(v0, L.height) * L.width;
            const int y1 = Address_Texel<AV>(v0 + 1, L.height) * L.width;
            const uint64_t top = Lerp_Lanes(Spread(L.texels[y0 + x0]), Spread(L.texels[y0 + x1]), au);
            const uint64_t bottom =
                Lerp_Lanes(Spread(L.texels[y1 + x0]), Spread(L.texels[y1 + x1]), au);
            out[k] = Gather(Lerp_Lanes(top, bottom, av));
        }
    }
}

template <Filter F, Address AU> Sample_Fn Sample_For_V(Address av) {
    switch (av) {
    case Address::Wrap:
        return &Sample<F, AU, Address::Wrap>;
    case Address::Clamp:
        return &Sample<F, AU, Address::Clamp>;
    case Address::Mirror:
        return &Sample<F, AU, Address::Mirror>;
    }
    return &Sample<F, AU, Address::Wrap>;
}
template <Filter F> Sample_Fn Sample_For_U(Address au, Address av) {
    switch (au) {
    case Address::Wrap:
        return Sample_For_V<F, Address::Wrap>(av);
    case Address::Clamp:
        return Sample_For_V<F, Address::Clamp>(av);
    case Address::Mirror:
        return Sample_For_V<F, Address::Mirror>(av);
    }
    return Sample_For_V<F, Address::Wrap>(av);
}

// Mip level for a squared footprint rho^2 (texels of level 0 per pixel): round(log2 rho), half
// up, from the exponent of 2 rho^2 (floor(log2(2 rho^2)) / 2 rounded down).
inline int Level_From_Rho2(float rho2, int max_level) {
    const uint32_t bits = std::bit_cast<uint32_t>(rho2 * 2.0f);
    const int e = int((bits >> 23) & 0xFF) - 127;
    const int level = e >> 1;
    return level < 0 ? 0 : level > max_level ? max_level : level;
}

// ---- colour stages -----------------------------------------------------------------------

struct Op_Arg1 {
    static uint32_t F(uint32_t a, uint32_t, uint32_t) { return a; }
};
struct Op_Arg2 {
    static uint32_t F(uint32_t, uint32_t b, uint32_t) { return b; }
};
struct Op_Modulate {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t) { return Mul8(a, b); }
};
struct Op_Modulate_2x {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t) { return Saturate(2 * Mul8(a, b)); }
};
struct Op_Add {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t) { return Saturate(a + b); }
};
struct Op_Blend_Diffuse_Alpha {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t da) { return Div255(a * da + b * (255 - da)); }
};

using Op_Fn = void (*)(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* diffuse,
                       int n);

// ALPHA false: red, green and blue into `out` (alpha 0); true: adds the alpha to `out`.
template <bool ALPHA, class Op>
void Stage_Op(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* diffuse, int n) {
    for (int k = 0; k < n; ++k) {
        const uint32_t da = Channel_A(diffuse[k]);
        if constexpr (ALPHA) {
            out[k] |= Op::F(Channel_A(a[k]), Channel_A(b[k]), da) << 24;
        } else {
            const uint32_t r = Op::F(Channel_R(a[k]), Channel_R(b[k]), da);
            const uint32_t g = Op::F(Channel_G(a[k]), Channel_G(b[k]), da);
            const uint32_t bl = Op::F(Channel_B(a[k]), Channel_B(b[k]), da);
            out[k] = (r << 16) | (g << 8) | bl;
        }
    }
}

template <bool ALPHA> Op_Fn Op_For(Texture_Op op) {
    switch (op) {
    case Texture_Op::Select_Arg1:
        return &Stage_Op<ALPHA, Op_Arg1>;
    case Texture_Op::Select_Arg2:
        return &Stage_Op<ALPHA, Op_Arg2>;
    case Texture_Op::Modulate:
        return &Stage_Op<ALPHA, Op_Modulate>;
    case Texture_Op::Modulate_2x:
        return &Stage_Op<ALPHA, Op_Modulate_2x>;
    case Texture_Op::Add:
        return &Stage_Op<ALPHA, Op_Add>;
    case Texture_Op::Blend_Diffuse_Alpha:
        return &Stage_Op<ALPHA, Op_Blend_Diffuse_Alpha>;
    }
    return &Stage_Op<ALPHA, Op_Arg1>;
}

// ---- blending and writing ----------------------------------------------------------------

template <Blend B> inline uint32_t Term(uint32_t x, uint32_t sc, uint32_t sa, uint32_t dc) {
    if constexpr (B == Blend::Zero)
        return 0;
    else if constexpr (B == Blend::One)
        return x;
    else if constexpr (B == Blend::Src_Color)
        return Mul8(x, sc);
    else if constexpr (B == Blend::Inv_Src_Color)
        return Mul8(x, 255 - sc);
    else if constexpr (B == Blend::Src_Alpha)
        return Mul8(x, sa);
    else if constexpr (B == Blend::Inv_Src_Alpha)
        return Mul8(x, 255 - sa);
    else
        return Mul8(x, dc);
}

template <Blend S, Blend D> inline uint32_t Blend_Channel(uint32_t s, uint32_t d, uint32_t sa) {
    return Saturate(Term<S>(s, s, sa, d) + Term<D>(d, s, sa, d));
}

using Write_Fn = void (*)(uint8_t* row, int x0, int y, int n, const uint32_t* src,
                          const uint8_t* mask, const Quantize_Tables* q);

template <Pixel_Format PF, bool BLEND, Blend S, Blend D>
void Write(uint8_t* row, int x0, int y, int n, const uint32_t* src, const uint8_t* mask,
           const Quantize_Tables* q) {
    const int cell_row = (y & 3) << 2;
    for (int k = 0; k < n; ++k) {
        if (!mask[k])
            continue;
        const uint32_t c = src[k];
        uint32_t r = Channel_R(c), g = Channel_G(c), b = Channel_B(c);
        if constexpr (PF == Pixel_Format::XRGB8888) {
            uint8_t* p = row + 4 * k;
            if constexpr (BLEND) {
                const uint32_t d = Load32(p), sa = Channel_A(c);
                r = Blend_Channel<S, D>(r, Channel_R(d), sa);
                g = Blend_Channel<S, D>(g, Channel_G(d), sa);
                b = Blend_Channel<S, D>(b, Channel_B(d), sa);
            }
            Store32(p, (r << 16) | (g << 8) | b);
        } else {
            uint8_t* p = row + 2 * k;
            if constexpr (BLEND) {
                const uint32_t d = Load16(p), sa = Channel_A(c);
                r = Blend_Channel<S, D>(r, EXPAND.from5[d >> 11], sa);
                g = Blend_Channel<S, D>(g, EXPAND.from6[(d >> 5) & 63], sa);
                b = Blend_Channel<S, D>(b, EXPAND.from5[d & 31], sa);
            }
            const int cell = cell_row | ((x0 + k) & 3);
            Store16(p, uint16_t((q->to5[cell][r] << 11) | (q->to6[cell][g] << 5) | q->to5[cell][b]));
        }
    }
}

constexpr int BLEND_COUNT = 7;

template <Pixel_Format PF, int... I>
constexpr std::array<Write_Fn, sizeof...(I)> Make_Blend_Table(std::integer_sequence<int, I...>) {
    return {{&Write<PF, true, Blend(I / BLEND_COUNT), Blend(I % BLEND_COUNT)>...}};
}

constexpr auto BLEND_565 = Make_Blend_Table<Pixel_Format::RGB565>(
    std::make_integer_sequence<int, BLEND_COUNT * BLEND_COUNT>());
constexpr auto BLEND_8888 = Make_Blend_Table<Pixel_Format::XRGB8888>(
    std::make_integer_sequence<int, BLEND_COUNT * BLEND_COUNT>());

// ---- interpolation -----------------------------------------------------------------------

// Diffuse (4 channels a, r, g, b) or specular (3 channels r, g, b, alpha 0) colours of pixels
// k0 .. k0 + n - 1 of a span. Running sums equal start + step * k exactly.
template <int CHANNELS>
void Colors(const int64_t* start, const int64_t* step, int k0, int n, uint32_t* out) {
    uint64_t c[CHANNELS];
    for (int i = 0; i < CHANNELS; ++i)
        c[i] = uint64_t(Step(start[i], step[i], k0));
    for (int k = 0; k < n; ++k) {
        uint32_t v = 0;
        for (int i = 0; i < CHANNELS; ++i) {
            v = (v << 8) | Clamp_Channel(int64_t(c[i]));
            c[i] += uint64_t(step[i]);
        }
        out[k] = v;
    }
}

} // namespace

const Expand_Tables EXPAND = Make_Expand();
const Quantize_Tables QUANTIZE_DITHER = Make_Quantize(true);
const Quantize_Tables QUANTIZE_NEAREST = Make_Quantize(false);

uint32_t Decode_16(Pixel_Format format, uint16_t p) {
    switch (format) {
    case Pixel_Format::RGB565:
        return 0xFF000000u | uint32_t(EXPAND.from5[p >> 11]) << 16 |
               uint32_t(EXPAND.from6[(p >> 5) & 63]) << 8 | EXPAND.from5[p & 31];
    case Pixel_Format::ARGB1555:
        return ((p & 0x8000) ? 0xFF000000u : 0u) | uint32_t(EXPAND.from5[(p >> 10) & 31]) << 16 |
               uint32_t(EXPAND.from5[(p >> 5) & 31]) << 8 | EXPAND.from5[p & 31];
    case Pixel_Format::ARGB4444:
        return uint32_t(EXPAND.from4[p >> 12]) << 24 | uint32_t(EXPAND.from4[(p >> 8) & 15]) << 16 |
               uint32_t(EXPAND.from4[(p >> 4) & 15]) << 8 | EXPAND.from4[p & 15];
    case Pixel_Format::XRGB8888:
        break;
    }
    return 0;
}

uint16_t Encode_565_Nearest(uint32_t rgb) {
    const auto& q = QUANTIZE_NEAREST;
    return uint16_t((q.to5[0][Channel_R(rgb)] << 11) | (q.to6[0][Channel_G(rgb)] << 5) |
                    q.to5[0][Channel_B(rgb)]);
}

uint32_t Encode_Depth(Depth_Format format, float z) {
    double v = z;
    if (!(v > 0.0))
        v = 0.0;
    if (v > 1.0)
        v = 1.0;
    if (format == Depth_Format::D16)
        return uint32_t(std::floor(v * 65535.0 + 0.5));
    return uint32_t(std::floor(v * 16777215.0 + 0.5)) << 8;
}

// ---- set-up ------------------------------------------------------------------------------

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
    int64_t X[3], Y[3];      // snapped positions, in the original vertex order
    int order[3];            // counter-clockwise order (positive area) of the vertices
    double rx = 0, ry = 0;   // reference point: the first vertex, in pixels
    Plane z;
    Plane channel[7];        // diffuse a, r, g, b; specular r, g, b
    Plane tu, tv, tq;        // u rhw, v rhw, rhw (perspective) or u, v (affine)
    Edge edge[3];
    int fixed_level = 0;     // mip level of an affine mapping
};

struct Span_Buffers {
    uint8_t mask[CHUNK];
    uint8_t level[CHUNK];
    uint32_t z[CHUNK];
    uint32_t texel[CHUNK];
    uint32_t diffuse[CHUNK];
    uint32_t specular[CHUNK];
    uint32_t color[CHUNK];
    float u[CHUNK], v[CHUNK], w[CHUNK];
};

struct Rasterizer::Pipeline {
    Target target;
    Render_State state;
    const Sample_Texture* texture = nullptr; // null: no sampling
    bool need_diffuse = false;
    bool per_pixel_level = false;
    int max_level = 0;
    double depth_scale = 65535.0;
    uint32_t depth_max = 65535;
    int depth_bytes = 2;
    int color_bytes = 2;
    Depth_Test_Fn depth_test = nullptr;
    Depth_Write_Fn depth_write = nullptr;
    Sample_Fn sample = nullptr;
    Op_Fn color_op = nullptr;
    Op_Fn alpha_op = nullptr;
    Write_Fn write = nullptr;
    const Quantize_Tables* quantize = &QUANTIZE_NEAREST;
    uint32_t white[CHUNK];
    uint32_t factor[CHUNK];
};

Rasterizer::Rasterizer() : pipe(new Pipeline), buffers(new Span_Buffers) {
    std::fill(std::begin(pipe->white), std::end(pipe->white), 0xFFFFFFFFu);
}

Rasterizer::~Rasterizer() {
    delete pipe;
    delete buffers;
}

namespace {

bool Reads_Arg(Texture_Op op, const Render_State&, int which) {
    if (op == Texture_Op::Select_Arg1)
        return which == 1;
    if (op == Texture_Op::Select_Arg2)
        return which == 2;
    return true;
}

bool Uses(const Render_State& s, Texture_Arg arg) {
    return (Reads_Arg(s.color_op, s, 1) && s.color_arg1 == arg) ||
           (Reads_Arg(s.color_op, s, 2) && s.color_arg2 == arg) ||
           (Reads_Arg(s.alpha_op, s, 1) && s.alpha_arg1 == arg) ||
           (Reads_Arg(s.alpha_op, s, 2) && s.alpha_arg2 == arg);
}

} // namespace

void Rasterizer::Prepare(const Target& target, const Render_State& state,
                         const Sample_Texture* texture) {
    Pipeline& p = *pipe;
    p.target = target;
    p.state = state;

    const bool uses_texture = Uses(state, Texture_Arg::Texture);
    p.texture = uses_texture && texture && texture->level_count > 0 ? texture : nullptr;
    p.need_diffuse = Uses(state, Texture_Arg::Diffuse) ||
                     state.color_op == Texture_Op::Blend_Diffuse_Alpha ||
                     state.alpha_op == Texture_Op::Blend_Diffuse_Alpha;
    p.max_level = p.texture && state.mip_filter == Mip_Filter::Point ? p.texture->level_count - 1 : 0;
    p.per_pixel_level = p.max_level > 0 && state.perspective;
    if (p.texture)
        p.sample = state.filter == Filter::Point
                       ? Sample_For_U<Filter::Point>(state.address_u, state.address_v)
                       : Sample_For_U<Filter::Linear>(state.address_u, state.address_v);

    if (target.depth_format == Depth_Format::D16) {
        p.depth_scale = 65535.0;
        p.depth_max = 65535;
        p.depth_bytes = 2;
        p.depth_test = Depth_Test_For<Depth_Format::D16>(state.depth_compare);
        p.depth_write = &Depth_Write<Depth_Format::D16>;
    } else {
        p.depth_scale = 16777215.0;
        p.depth_max = 16777215;
        p.depth_bytes = 4;
        p.depth_test = Depth_Test_For<Depth_Format::D24X8>(state.depth_compare);
        p.depth_write = &Depth_Write<Depth_Format::D24X8>;
    }

    p.color_op = Op_For<false>(state.color_op);
    p.alpha_op = Op_For<true>(state.alpha_op);
    std::fill(std::begin(p.factor), std::end(p.factor), state.texture_factor);

    const bool is_565 = target.color_format == Pixel_Format::RGB565;
    p.color_bytes = is_565 ? 2 : 4;
    p.quantize = state.dither ? &QUANTIZE_DITHER : &QUANTIZE_NEAREST;
    if (!state.blend) {
        p.write = is_565 ? &Write<Pixel_Format::RGB565, false, Blend::One, Blend::Zero>
                         : &Write<Pixel_Format::XRGB8888, false, Blend::One, Blend::Zero>;
    } else {
        const int index = int(state.blend_source) * BLEND_COUNT + int(state.blend_dest);
        p.write = is_565 ? BLEND_565[size_t(index)] : BLEND_8888[size_t(index)];
    }
}

void Rasterizer::Draw_Triangle(const Raster_Vertex& a, const Raster_Vertex& b,
                               const Raster_Vertex& c) {
    const Raster_Vertex* v[3] = {&a, &b, &c};
    constexpr double GUARD = 1048576.0; // 2^20 pixels
    for (const Raster_Vertex* p : v) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z) ||
            !std::isfinite(p->rhw) || std::fabs(p->x) > GUARD || std::fabs(p->y) > GUARD)
            return;
    }

    Triangle_Setup s;
    for (int i = 0; i < 3; ++i) {
        s.X[i] = int64_t(std::floor(double(v[i]->x) * 256.0 + 0.5));
        s.Y[i] = int64_t(std::floor(double(v[i]->y) * 256.0 + 0.5));
    }
    const int64_t area = (s.X[1] - s.X[0]) * (s.Y[2] - s.Y[0]) - (s.Y[1] - s.Y[0]) * (s.X[2] - s.X[0]);
    if (area == 0)
        return;
    s.order[0] = 0;
    s.order[1] = area > 0 ? 1 : 2;
    s.order[2] = area > 0 ? 2 : 1;

    // Planes over the snapped positions, referred to vertex 0.
    const double x0 = double(s.X[0]) / 256.0, y0 = double(s.Y[0]) / 256.0;
    const double ex1 = double(s.X[1]) / 256.0 - x0, ey1 = double(s.Y[1]) / 256.0 - y0;
    const double ex2 = double(s.X[2]) / 256.0 - x0, ey2 = double(s.Y[2]) / 256.0 - y0;
    const double inv_det = 1.0 / (ex1 * ey2 - ex2 * ey1);
    s.rx = x0;
    s.ry = y0;
    auto plane = [&](double a0, double a1, double a2) {
        const double d1 = a1 - a0, d2 = a2 - a0;
        Plane pl;
        pl.at = a0;
        pl.dx = (d1 * ey2 - d2 * ey1) * inv_det;
        pl.dy = (d2 * ex1 - d1 * ex2) * inv_det;
        return pl;
    };
    const Pipeline& p = *pipe;
    if (p.state.depth_test)
        s.z = plane(v[0]->z, v[1]->z, v[2]->z);
    if (p.need_diffuse) {
        for (int i = 0; i < 4; ++i) {
            const int shift = 24 - 8 * i;
            s.channel[i] = plane(double((v[0]->diffuse >> shift) & 0xFF),
                                 double((v[1]->diffuse >> shift) & 0xFF),
                                 double((v[2]->diffuse >> shift) & 0xFF));
        }
    }
    if (p.state.specular) {
        for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            s.channel[4 + i] = plane(double((v[0]->specular >> shift) & 0xFF),
                                     double((v[1]->specular >> shift) & 0xFF),
                                     double((v[2]->specular >> shift) & 0xFF));
        }
    }
    if (p.texture) {
        if (p.state.perspective) {
            s.tu = plane(double(v[0]->u) * v[0]->rhw, double(v[1]->u) * v[1]->rhw,
                         double(v[2]->u) * v[2]->rhw);
            s.tv = plane(double(v[0]->v) * v[0]->rhw, double(v[1]->v) * v[1]->rhw,
                         double(v[2]->v) * v[2]->rhw);
            s.tq = plane(v[0]->rhw, v[1]->rhw, v[2]->rhw);
        } else {
            s.tu = plane(v[0]->u, v[1]->u, v[2]->u);
            s.tv = plane(v[0]->v, v[1]->v, v[2]->v);
            if (p.max_level > 0) {
                const float w0 = p.texture->levels[0].width_f, h0 = p.texture->levels[0].height_f;
                const float dudx = float(s.tu.dx) * w0, dvdx = float(s.tv.dx) * h0;
                const float dudy = float(s.tu.dy) * w0, dvdy = float(s.tv.dy) * h0;
                const float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
                s.fixed_level = Level_From_Rho2(rx > ry ? rx : ry, p.max_level);
            }
        }
    }

    // Edges of the counter-clockwise order.
    for (int e = 0; e < 3; ++e) {
        const int i = s.order[e], j = s.order[(e + 1) % 3];
        Edge& E = s.edge[e];
        E.a = -(s.Y[j] - s.Y[i]);
        E.b = s.X[j] - s.X[i];
        E.c = -E.b * s.Y[i] - E.a * s.X[i];
        E.bias = (E.a > 0 || (E.a == 0 && E.b > 0)) ? 0 : 1;
    }

    ++stats.triangles;
    if (p.state.fill == Fill_Mode::Wireframe)
        Wire(s);
    else
        Fill(s);
}

void Rasterizer::Fill(const Triangle_Setup& s) {
    const Target& t = pipe->target;
    const int64_t y_min = std::min({s.Y[0], s.Y[1], s.Y[2]});
    const int64_t y_max = std::max({s.Y[0], s.Y[1], s.Y[2]});
    const int64_t first = std::max<int64_t>(0, Ceil_Div(y_min - 128, 256));
    const int64_t last = std::min<int64_t>(t.height - 1, Floor_Div(y_max - 128, 256));
    for (int64_t row = first; row <= last; ++row) {
        const int64_t py = 256 * row + 128;
        int64_t lo = 0, hi = t.width - 1;
        for (const Edge& e : s.edge) {
            // E at the centre of pixel i of this row: 256 a i + g.
            const int64_t g = e.a * 128 + e.b * py + e.c;
            if (e.a == 0) {
                if (g < e.bias)
                    lo = hi + 1;
            } else if (e.a > 0) {
                lo = std::max(lo, Ceil_Div(e.bias - g, 256 * e.a));
            } else {
                hi = std::min(hi, Floor_Div(g - e.bias, -256 * e.a));
            }
        }
        if (lo <= hi)
            Span(s, int(row), int(lo), int(hi));
    }
}

void Rasterizer::Wire(const Triangle_Setup& s) {
    const Target& t = pipe->target;
    for (int e = 0; e < 3; ++e) {
        // Edge from vertex e to the next, in the order given; centres in [start, end).
        const double xa = double(s.X[e]) / 256.0, ya = double(s.Y[e]) / 256.0;
        const double xb = double(s.X[(e + 1) % 3]) / 256.0, yb = double(s.Y[(e + 1) % 3]) / 256.0;
        const double dx = xb - xa, dy = yb - ya;
        const bool x_major = std::fabs(dx) >= std::fabs(dy);
        const double major_a = x_major ? xa : ya, major_b = x_major ? xb : yb;
        const double slope = x_major ? dy / dx : dx / dy;
        const double minor_a = x_major ? ya : xa;
        const int major_size = x_major ? t.width : t.height;
        const int minor_size = x_major ? t.height : t.width;
        int64_t from, to; // major pixel indices, inclusive, increasing
        if (major_b > major_a) {
            from = int64_t(std::ceil(major_a - 0.5));
            to = int64_t(std::ceil(major_b - 0.5)) - 1;
        } else if (major_b < major_a) {
            from = int64_t(std::floor(major_b - 0.5)) + 1;
            to = int64_t(std::floor(major_a - 0.5));
        } else {
            continue;
        }
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, major_size - 1);
        for (int64_t i = from; i <= to; ++i) {
            const double minor = minor_a + (double(i) + 0.5 - major_a) * slope;
            const double j = std::floor(minor);
            if (!(j >= 0.0) || j >= double(minor_size))
                continue;
            if (x_major)
                Span(s, int(j), int(i), int(i));
            else
                Span(s, int(i), int(j), int(j));
        }
    }
}

void Rasterizer::Span(const Triangle_Setup& s, int y, int x_first, int x_last) {
    Pipeline& p = *pipe;
    Span_Buffers& b = *buffers;
    const Render_State& st = p.state;
    const int n = x_last - x_first + 1;
    const double ox = (double(x_first) + 0.5) - s.rx, oy = (double(y) + 0.5) - s.ry;

    // Fixed-point starts and steps: depth in 1/2^32 of a depth unit, colours in 1/65536.
    constexpr double TWO32 = 4294967296.0;
    int64_t z_start = 0, z_step = 0;
    if (st.depth_test) {
        const double limit = p.depth_scale * TWO32 * 4.0;
        z_start = To_Fixed(s.z.Eval(ox, oy) * p.depth_scale + 0.5, TWO32, limit);
        z_step = To_Fixed(s.z.dx * p.depth_scale, TWO32, limit);
    }
    constexpr double COLOR_LIMIT = 1099511627776.0; // 2^40
    int64_t c_start[7], c_step[7];
    const int first_channel = p.need_diffuse ? 0 : 4, end_channel = st.specular ? 7 : 4;
    for (int i = first_channel; i < end_channel; ++i) {
        c_start[i] = To_Fixed(s.channel[i].Eval(ox, oy) + 0.5, 65536.0, COLOR_LIMIT);
        c_step[i] = To_Fixed(s.channel[i].dx, 65536.0, COLOR_LIMIT);
    }
    float tu0 = 0, tv0 = 0, tq0 = 0, dtu = 0, dtv = 0, dtq = 0;
    if (p.texture) {
        tu0 = float(s.tu.Eval(ox, oy));
        tv0 = float(s.tv.Eval(ox, oy));
        tq0 = float(s.tq.Eval(ox, oy));
        dtu = float(s.tu.dx);
        dtv = float(s.tv.dx);
        dtq = float(s.tq.dx);
    }

    const Target& t = p.target;
    uint8_t* color_row = t.color + size_t(y) * size_t(t.color_pitch);
    uint8_t* depth_row = t.depth + size_t(y) * size_t(t.depth_pitch);
    const uint32_t* args[3] = {p.white, b.diffuse, p.factor};

    for (int k0 = 0; k0 < n; k0 += CHUNK) {
        const int m = std::min(CHUNK, n - k0);
        const int x0 = x_first + k0;
        uint8_t* const mask = b.mask;

        if (st.depth_test) {
            p.depth_test(depth_row + size_t(x0) * size_t(p.depth_bytes), z_start, z_step, k0, m,
                         p.depth_max, mask, b.z);
            bool any = false;
            for (int k = 0; k < m; ++k)
                any |= mask[k] != 0;
            if (!any)
                continue;
        } else {
            std::memset(mask, 1, size_t(m));
        }

        args[0] = p.white;
        if (p.texture) {
            if (st.perspective) {
                for (int k = 0; k < m; ++k) {
                    const float kf = float(k0 + k);
                    float q = tq0 + dtq * kf;
                    q = q > 1e-30f ? q : 1e-30f;
                    const float w = 1.0f / q;
                    b.u[k] = (tu0 + dtu * kf) * w;
                    b.v[k] = (tv0 + dtv * kf) * w;
                    b.w[k] = w;
                }
            } else {
                for (int k = 0; k < m; ++k) {
                    const float kf = float(k0 + k);
                    b.u[k] = tu0 + dtu * kf;
                    b.v[k] = tv0 + dtv * kf;
                }
            }
            if (p.per_pixel_level) {
                // d(u)/dx = (d(u rhw)/dx - u d(rhw)/dx) / rhw, and so on, in texels of level 0.
                const float w0 = p.texture->levels[0].width_f, h0 = p.texture->levels[0].height_f;
                const float gux = float(s.tu.dx), guy = float(s.tu.dy);
                const float gvx = float(s.tv.dx), gvy = float(s.tv.dy);
                const float gqx = float(s.tq.dx), gqy = float(s.tq.dy);
                for (int k = 0; k < m; ++k) {
                    const float u = b.u[k], v = b.v[k], w = b.w[k];
                    const float dudx = (gux - u * gqx) * w * w0, dvdx = (gvx - v * gqx) * w * h0;
                    const float dudy = (guy - u * gqy) * w * w0, dvdy = (gvy - v * gqy) * w * h0;
                    const float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
                    b.level[k] = uint8_t(Level_From_Rho2(rx > ry ? rx : ry, p.max_level));
                }
            } else {
                std::memset(b.level, s.fixed_level, size_t(m));
            }
            p.sample(*p.texture, b.u, b.v, b.level, m, b.texel);
            args[0] = b.texel;
        }
        if (p.need_diffuse)
            Colors<4>(c_start, c_step, k0, m, b.diffuse);

        p.color_op(b.color, args[int(st.color_arg1)], args[int(st.color_arg2)], b.diffuse, m);
        p.alpha_op(b.color, args[int(st.alpha_arg1)], args[int(st.alpha_arg2)], b.diffuse, m);

        if (st.specular) {
            Colors<3>(c_start + 4, c_step + 4, k0, m, b.specular);
            for (int k = 0; k < m; ++k) {
                const uint32_t c = b.color[k], sp = b.specular[k];
                b.color[k] = (c & 0xFF000000u) | Saturate(Channel_R(c) + Channel_R(sp)) << 16 |
                             Saturate(Channel_G(c) + Channel_G(sp)) << 8 |
                             Saturate(Channel_B(c) + Channel_B(sp));
            }
        }

        if (st.alpha_test) {
            const uint32_t ref = st.alpha_reference;
            switch (st.alpha_compare) {
            case Compare::Always:
                break;
            case Compare::Less_Equal:
                for (int k = 0; k < m; ++k)
                    mask[k] &= Channel_A(b.color[k]) <= ref ? 1 : 0;
                break;
            case Compare::Not_Equal:
                for (int k = 0; k < m; ++k)
                    mask[k] &= Channel_A(b.color[k]) != ref ? 1 : 0;
                break;
            }
        }

        if (st.depth_test && st.depth_write)
            p.depth_write(depth_row + size_t(x0) * size_t(p.depth_bytes), m, mask, b.z);
        p.write(color_row + size_t(x0) * size_t(p.color_bytes), x0, y, m, b.color, mask,
                p.quantize);

        uint64_t written = 0;
        for (int k = 0; k < m; ++k)
            written += mask[k];
        stats.pixels += written;
    }
}

} // namespace gpu::detail
