// The software rasteriser: triangle set-up in double precision on snapped positions, exact
// integer edge functions for coverage, and a span pipeline that runs each stage (depth test,
// texture coordinates, mip level, sampling, colour and alpha operations, specular sum, alpha
// test, blending and writing) over up to 64 pixels at a time, with the variant of each stage
// chosen once per draw. Per-pixel values depend only on the triangle, the row and the pixel's
// distance from the start of its span, never on how a span is cut into chunks.
//
// Speed: the state combinations the renderer draws most (see Choose_Fused) have fused loops
// (fused_span.inc, compiled in fused_<lanes>_<format>.cpp, one file per lane width and colour
// format) that walk a whole triangle and run every stage over eight pixels at a time
// with AVX2, four with SSE2 (with AVX-512 the walk is AVX2's and the shading takes sixteen
// pixels, two groups of the walk, per register), with the arithmetic of the stage functions,
// so the pixels do not change; they are chosen once per state and taken by each triangle whose
// colours fit 32-bit lanes. Every other state, and the GPU_SCALAR build, runs the stage functions:
// after the depth test a chunk keeps a list of the pixels still drawn, and every later stage works
// on those alone (a pixel's values do not depend on its neighbours); stages that dominate run on
// SSE2 lanes (AVX2 for the texel positions) with the very operations of the scalar code, which
// stays as the reference. The surface memory of the next row and of the next triangle's top rows is
// asked for ahead of its use. With several threads the triangles are queued and drawn in bands
// of rows (Rasterizer::Tiles).
//
// Arithmetic: colours and depth step in 64-bit fixed point from a start value evaluated in
// double precision; texture coordinates in single precision, evaluated from the span start
// (start + step * k, no running sums). This file is compiled with -ffp-contract=off, and the
// device sets round-to-nearest around every draw.
#include "sys/gpu/raster_inside.h"

namespace gpu::detail {

namespace {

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
inline void Store16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline void Store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

#if GPU_SSE2
// Floor_Int on four lanes.
inline __m128i Floor_Int4(__m128 x) {
    x = _mm_max_ps(x, _mm_set1_ps(-1073741824.0f)); // x > -2^30 ? x : -2^30 (also for NaN)
    x = _mm_min_ps(x, _mm_set1_ps(1073741824.0f));  // x < 2^30 ? x : 2^30
    const __m128i i = _mm_cvttps_epi32(x);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))));
}

// 2^(max(size_log2 - level, 0) + sub_bits) as floats: the size of the levels times 2^b.
inline __m128 Level_Scale4(__m128i level, int size_log2, int sub_bits) {
    __m128i e = _mm_sub_epi32(_mm_set1_epi32(size_log2), level);
    e = _mm_and_si128(e, _mm_cmpgt_epi32(e, _mm_setzero_si128()));
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(e, _mm_set1_epi32(127 + sub_bits)), 23));
}
#endif

// ---- depth stage -------------------------------------------------------------------------

template <Compare C> inline bool Passes(uint32_t value, uint32_t reference) {
    if constexpr (C == Compare::Always)
        return true;
    else if constexpr (C == Compare::Less_Equal)
        return value <= reference;
    else
        return value != reference;
}

template <Depth_Format DF, Compare C>
int Depth_Test(const uint8_t* row, int64_t start, int64_t step, int k0, int n, uint32_t max,
               uint8_t* alive, uint32_t* z) {
    int count = 0;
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
        alive[count] = uint8_t(k); // kept only when the pixel passes
        count += Passes<C>(q, stored) ? 1 : 0;
    }
    return count;
}

template <Depth_Format DF>
void Depth_Write(uint8_t* row, int count, const uint8_t* alive, const uint32_t* z) {
    for (int j = 0; j < count; ++j) {
        const int k = alive[j];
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

// round((a (256 - f) + b f) / 256) per channel, first across (au) on the top and bottom pairs,
// then down (av): the bilinear blend of four texels.
inline uint32_t Bilinear(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11, uint32_t au,
                         uint32_t av) {
#if GPU_SSE2
    // The same lerps on 16-bit lanes: the top pair in the low half, the bottom pair in the high
    // half; every sum stays below 2^16.
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    const __m128i left = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t00)), _mm_cvtsi32_si128(int(t10))), zero);
    const __m128i right = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t01)), _mm_cvtsi32_si128(int(t11))), zero);
    const __m128i h = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(short(256 - au))),
                                    _mm_mullo_epi16(right, _mm_set1_epi16(short(au)))),
                      round),
        8);
    const __m128i bottom = _mm_unpackhi_epi64(h, h);
    const __m128i r = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(h, _mm_set1_epi16(short(256 - av))),
                                    _mm_mullo_epi16(bottom, _mm_set1_epi16(short(av)))),
                      round),
        8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
#else
    const uint64_t top = Lerp_Lanes(Spread(t00), Spread(t01), au);
    const uint64_t bottom = Lerp_Lanes(Spread(t10), Spread(t11), au);
    return Gather(Lerp_Lanes(top, bottom, av));
#endif
}

template <Filter F, Address AU, Address AV>
void Sample(const Sample_Texture& t, const int32_t* fu, const int32_t* fv, const int32_t* level,
            int n, uint32_t* out) {
    for (int k = 0; k < n; ++k) {
        const Sample_Level& L = t.levels[level[k]];
        if constexpr (F == Filter::Point) {
            const int iu = Address_Texel<AU>(fu[k], L.width);
            const int iv = Address_Texel<AV>(fv[k], L.height);
            out[k] = L.texels[iv * L.pitch + iu];
        } else {
            const int u0 = fu[k] >> 8, v0 = fv[k] >> 8;
            const uint32_t au = uint32_t(fu[k] & 255), av = uint32_t(fv[k] & 255);
            const int x0 = Address_Texel<AU>(u0, L.width), x1 = Address_Texel<AU>(u0 + 1, L.width);
            const int y0 = Address_Texel<AV>(v0, L.height) * L.pitch;
            const int y1 = Address_Texel<AV>(v0 + 1, L.height) * L.pitch;
            out[k] = Bilinear(L.texels[y0 + x0], L.texels[y0 + x1], L.texels[y1 + x0],
                              L.texels[y1 + x1], au, av);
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

enum class Texel_Mode { Affine, Perspective, Perspective_Mip };

// Texel positions of the `count` pixels k0 + alive[j] of a span: level[j] the mip level, and
// fu[j], fv[j] = floor(u W_l 2^b) - 2^b / 2 (and the same for v), b = `sub_bits`, W_l the size of
// the level. Perspective: q = max(1e-30, rhw) and u = (u rhw) / q per pixel; the level from the
// analytic footprint (`Level_From_Rho2`).
template <Texel_Mode MODE>
void Texel_Positions_Scalar(const Sample_Texture& t, const Span_Texturing& c, int k0, int j0,
                            int count, const uint8_t* alive, int32_t* fu, int32_t* fv,
                            int32_t* level) {
    const float su = c.sub_bits ? 256.0f : 1.0f;
    const int half = c.sub_bits ? 128 : 0;
    for (int j = j0; j < count; ++j) {
        const float kf = float(k0 + alive[j]);
        float u, v;
        int l = c.fixed_level;
        if constexpr (MODE == Texel_Mode::Affine) {
            u = c.tu0 + c.dtu * kf;
            v = c.tv0 + c.dtv * kf;
        } else {
            float q = c.tq0 + c.dtq * kf;
            q = q > 1e-30f ? q : 1e-30f;
            const float w = 1.0f / q;
            u = (c.tu0 + c.dtu * kf) * w;
            v = (c.tv0 + c.dtv * kf) * w;
            if constexpr (MODE == Texel_Mode::Perspective_Mip) {
                // d(u)/dx = (d(u rhw)/dx - u d(rhw)/dx) / rhw, and so on, in texels of level 0.
                const float dudx = (c.gux - u * c.gqx) * w * c.w0;
                const float dvdx = (c.gvx - v * c.gqx) * w * c.h0;
                const float dudy = (c.guy - u * c.gqy) * w * c.w0;
                const float dvdy = (c.gvy - v * c.gqy) * w * c.h0;
                const float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
                l = Level_From_Rho2(rx > ry ? rx : ry, c.max_level);
            }
        }
        const Sample_Level& L = t.levels[l];
        level[j] = l;
        fu[j] = Floor_Int(u * (L.width_f * su)) - half;
        fv[j] = Floor_Int(v * (L.height_f * su)) - half;
    }
}

#if GPU_SSE2
// The same as Texel_Positions_Scalar, four pixels at a time with the same operations in the
// same order; the buffers have room for a multiple of four entries.
template <Texel_Mode MODE>
void Texel_Positions(const Sample_Texture& t, const Span_Texturing& c, int k0, int count,
                     const uint8_t* alive, int32_t* fu, int32_t* fv, int32_t* level) {
    const __m128 tu0 = _mm_set1_ps(c.tu0), tv0 = _mm_set1_ps(c.tv0), tq0 = _mm_set1_ps(c.tq0);
    const __m128 dtu = _mm_set1_ps(c.dtu), dtv = _mm_set1_ps(c.dtv), dtq = _mm_set1_ps(c.dtq);
    const __m128i base = _mm_set1_epi32(k0), zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(c.sub_bits ? 128 : 0);
    const __m128i fixed_level = _mm_set1_epi32(c.fixed_level);
    const __m128i max_level = _mm_set1_epi32(c.max_level);
    for (int j = 0; j < count; j += 4) {
        uint32_t four;
        std::memcpy(&four, alive + j, 4);
        const __m128i k = _mm_add_epi32(
            base, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero));
        const __m128 kf = _mm_cvtepi32_ps(k);
        __m128 u, v;
        __m128i l = fixed_level;
        if constexpr (MODE == Texel_Mode::Affine) {
            u = _mm_add_ps(tu0, _mm_mul_ps(dtu, kf));
            v = _mm_add_ps(tv0, _mm_mul_ps(dtv, kf));
        } else {
            const __m128 q = _mm_max_ps(_mm_add_ps(tq0, _mm_mul_ps(dtq, kf)), _mm_set1_ps(1e-30f));
            const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), q);
            u = _mm_mul_ps(_mm_add_ps(tu0, _mm_mul_ps(dtu, kf)), w);
            v = _mm_mul_ps(_mm_add_ps(tv0, _mm_mul_ps(dtv, kf)), w);
            if constexpr (MODE == Texel_Mode::Perspective_Mip) {
                const __m128 w0 = _mm_set1_ps(c.w0), h0 = _mm_set1_ps(c.h0);
                const __m128 gqx = _mm_set1_ps(c.gqx), gqy = _mm_set1_ps(c.gqy);
                const __m128 dudx = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(c.gux), _mm_mul_ps(u, gqx)), w), w0);
                const __m128 dvdx = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(c.gvx), _mm_mul_ps(v, gqx)), w), h0);
                const __m128 dudy = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(c.guy), _mm_mul_ps(u, gqy)), w), w0);
                const __m128 dvdy = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(c.gvy), _mm_mul_ps(v, gqy)), w), h0);
                const __m128 rx = _mm_add_ps(_mm_mul_ps(dudx, dudx), _mm_mul_ps(dvdx, dvdx));
                const __m128 ry = _mm_add_ps(_mm_mul_ps(dudy, dudy), _mm_mul_ps(dvdy, dvdy));
                // Level_From_Rho2 of rx > ry ? rx : ry.
                const __m128i bits =
                    _mm_castps_si128(_mm_mul_ps(_mm_max_ps(rx, ry), _mm_set1_ps(2.0f)));
                const __m128i e =
                    _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)),
                                  _mm_set1_epi32(127));
                l = _mm_srai_epi32(e, 1);
                l = _mm_andnot_si128(_mm_srai_epi32(l, 31), l); // below 0: 0
                const __m128i above = _mm_cmpgt_epi32(l, max_level);
                l = _mm_or_si128(_mm_andnot_si128(above, l), _mm_and_si128(above, max_level));
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(level + j), l);
        const __m128 su = Level_Scale4(l, c.width_log2, c.sub_bits);
        const __m128 sv = Level_Scale4(l, c.height_log2, c.sub_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fu + j),
                         _mm_sub_epi32(Floor_Int4(_mm_mul_ps(u, su)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fv + j),
                         _mm_sub_epi32(Floor_Int4(_mm_mul_ps(v, sv)), half));
    }
}
#endif

#if GPU_AVX2
__attribute__((target("avx2"))) inline __m256i Floor_Int8(__m256 x) {
    x = _mm256_max_ps(x, _mm256_set1_ps(-1073741824.0f));
    x = _mm256_min_ps(x, _mm256_set1_ps(1073741824.0f));
    const __m256i i = _mm256_cvttps_epi32(x);
    return _mm256_add_epi32(
        i, _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

__attribute__((target("avx2"))) inline __m256 Level_Scale8(__m256i level, int size_log2,
                                                           int sub_bits) {
    __m256i e = _mm256_sub_epi32(_mm256_set1_epi32(size_log2), level);
    e = _mm256_and_si256(e, _mm256_cmpgt_epi32(e, _mm256_setzero_si256()));
    return _mm256_castsi256_ps(
        _mm256_slli_epi32(_mm256_add_epi32(e, _mm256_set1_epi32(127 + sub_bits)), 23));
}

// Texel_Positions eight pixels at a time, line for line.
template <Texel_Mode MODE>
__attribute__((target("avx2"))) void
Texel_Positions_Avx2(const Sample_Texture& t, const Span_Texturing& c, int k0, int count,
                     const uint8_t* alive, int32_t* fu, int32_t* fv, int32_t* level) {
    const __m256 tu0 = _mm256_set1_ps(c.tu0), tv0 = _mm256_set1_ps(c.tv0);
    const __m256 tq0 = _mm256_set1_ps(c.tq0), dtu = _mm256_set1_ps(c.dtu);
    const __m256 dtv = _mm256_set1_ps(c.dtv), dtq = _mm256_set1_ps(c.dtq);
    const __m256i base = _mm256_set1_epi32(k0);
    const __m256i half = _mm256_set1_epi32(c.sub_bits ? 128 : 0);
    const __m256i fixed_level = _mm256_set1_epi32(c.fixed_level);
    const __m256i max_level = _mm256_set1_epi32(c.max_level);
    for (int j = 0; j < count; j += 8) {
        const __m256i k = _mm256_add_epi32(base, _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                                     reinterpret_cast<const __m128i*>(alive + j))));
        const __m256 kf = _mm256_cvtepi32_ps(k);
        __m256 u, v;
        __m256i l = fixed_level;
        if constexpr (MODE == Texel_Mode::Affine) {
            u = _mm256_add_ps(tu0, _mm256_mul_ps(dtu, kf));
            v = _mm256_add_ps(tv0, _mm256_mul_ps(dtv, kf));
        } else {
            const __m256 q =
                _mm256_max_ps(_mm256_add_ps(tq0, _mm256_mul_ps(dtq, kf)), _mm256_set1_ps(1e-30f));
            const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), q);
            u = _mm256_mul_ps(_mm256_add_ps(tu0, _mm256_mul_ps(dtu, kf)), w);
            v = _mm256_mul_ps(_mm256_add_ps(tv0, _mm256_mul_ps(dtv, kf)), w);
            if constexpr (MODE == Texel_Mode::Perspective_Mip) {
                const __m256 w0 = _mm256_set1_ps(c.w0), h0 = _mm256_set1_ps(c.h0);
                const __m256 gqx = _mm256_set1_ps(c.gqx), gqy = _mm256_set1_ps(c.gqy);
                const __m256 dudx = _mm256_mul_ps(
                    _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(c.gux), _mm256_mul_ps(u, gqx)), w),
                    w0);
                const __m256 dvdx = _mm256_mul_ps(
                    _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(c.gvx), _mm256_mul_ps(v, gqx)), w),
                    h0);
                const __m256 dudy = _mm256_mul_ps(
                    _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(c.guy), _mm256_mul_ps(u, gqy)), w),
                    w0);
                const __m256 dvdy = _mm256_mul_ps(
                    _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(c.gvy), _mm256_mul_ps(v, gqy)), w),
                    h0);
                const __m256 rx =
                    _mm256_add_ps(_mm256_mul_ps(dudx, dudx), _mm256_mul_ps(dvdx, dvdx));
                const __m256 ry =
                    _mm256_add_ps(_mm256_mul_ps(dudy, dudy), _mm256_mul_ps(dvdy, dvdy));
                const __m256i bits =
                    _mm256_castps_si256(_mm256_mul_ps(_mm256_max_ps(rx, ry), _mm256_set1_ps(2.0f)));
                const __m256i e = _mm256_sub_epi32(
                    _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)),
                    _mm256_set1_epi32(127));
                l = _mm256_srai_epi32(e, 1);
                l = _mm256_andnot_si256(_mm256_srai_epi32(l, 31), l);
                const __m256i above = _mm256_cmpgt_epi32(l, max_level);
                l = _mm256_or_si256(_mm256_andnot_si256(above, l),
                                    _mm256_and_si256(above, max_level));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + j), l);
        const __m256 su = Level_Scale8(l, c.width_log2, c.sub_bits);
        const __m256 sv = Level_Scale8(l, c.height_log2, c.sub_bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fu + j),
                            _mm256_sub_epi32(Floor_Int8(_mm256_mul_ps(u, su)), half));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fv + j),
                            _mm256_sub_epi32(Floor_Int8(_mm256_mul_ps(v, sv)), half));
    }
    _mm256_zeroupper();
}

bool Have_Avx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#if GPU_AVX512
bool Have_Avx512() {
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return have;
}
#endif
#endif

#if !GPU_SSE2
template <Texel_Mode MODE>
void Texel_Positions(const Sample_Texture& t, const Span_Texturing& c, int k0, int count,
                     const uint8_t* alive, int32_t* fu, int32_t* fv, int32_t* level) {
    Texel_Positions_Scalar<MODE>(t, c, k0, 0, count, alive, fu, fv, level);
}
#endif

template <Texel_Mode MODE> Texel_Fn Texel_For() {
#if GPU_AVX2
    if (Have_Avx2())
        return &Texel_Positions_Avx2<MODE>;
#endif
    return &Texel_Positions<MODE>;
}

// ---- colour stages -----------------------------------------------------------------------

#if GPU_SSE2
// Div255 on eight 16-bit lanes of values 0..65025, and Mul8 on lanes of values 0..255.
inline __m128i Div255x8(__m128i x) {
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
inline __m128i Mul8x8(__m128i a, __m128i b) {
    return Div255x8(_mm_mullo_epi16(a, b));
}
#define GPU_OP_LANES(body)                                                                         \
    static __m128i V(__m128i a, __m128i b, __m128i da) {                                           \
        body                                                                                       \
    }
#else
#define GPU_OP_LANES(body)
#endif

// Each operation per 8-bit channel (F) and, with SSE2, on 16-bit lanes of channels (V).
struct Op_Arg1 {
    static uint32_t F(uint32_t a, uint32_t, uint32_t) { return a; }
    GPU_OP_LANES(return a;)
};
struct Op_Arg2 {
    static uint32_t F(uint32_t, uint32_t b, uint32_t) { return b; }
    GPU_OP_LANES(return b;)
};
struct Op_Modulate {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t) { return Mul8(a, b); }
    GPU_OP_LANES(return Mul8x8(a, b);)
};
struct Op_Modulate_2x {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t) { return Saturate(2 * Mul8(a, b)); }
    GPU_OP_LANES(const __m128i m = Mul8x8(a, b);
                 return _mm_min_epi16(_mm_add_epi16(m, m), _mm_set1_epi16(255));)
};
struct Op_Add {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t) { return Saturate(a + b); }
    GPU_OP_LANES(return _mm_min_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(255));)
};
struct Op_Blend_Diffuse_Alpha {
    static uint32_t F(uint32_t a, uint32_t b, uint32_t da) {
        return Div255(a * da + b * (255 - da));
    }
    GPU_OP_LANES(return Div255x8(_mm_add_epi16(
        _mm_mullo_epi16(a, da), _mm_mullo_epi16(b, _mm_sub_epi16(_mm_set1_epi16(255), da))));)
};
#undef GPU_OP_LANES

// Which channels a stage call makes.
enum class Op_Part {
    Color, // red, green and blue into `out` (alpha 0)
    Alpha, // adds the alpha to `out`
    Both,  // all four, when colour and alpha have the same operation and arguments
};

template <Op_Part PART, class Op>
void Stage_Op(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* diffuse, int n) {
    int k = 0;
#if GPU_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi32(PART == Op_Part::Alpha   ? int(0xFF000000u)
                                        : PART == Op_Part::Color ? 0x00FFFFFF
                                                                 : -1);
    for (; k + 2 <= n; k += 2) {
        auto load = [&](const uint32_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)),
                                     zero);
        };
        const __m128i d = load(diffuse);
        const __m128i da = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, 0xFF), 0xFF);
        const __m128i r = Op::V(load(a), load(b), da);
        __m128i packed = _mm_and_si128(_mm_packus_epi16(r, r), keep);
        __m128i* o = reinterpret_cast<__m128i*>(out + k);
        if constexpr (PART == Op_Part::Alpha)
            packed = _mm_or_si128(packed, _mm_loadl_epi64(o));
        _mm_storel_epi64(o, packed);
    }
#endif
    for (; k < n; ++k) {
        const uint32_t da = Channel_A(diffuse[k]);
        uint32_t alpha = 0;
        if constexpr (PART != Op_Part::Color)
            alpha = Op::F(Channel_A(a[k]), Channel_A(b[k]), da) << 24;
        if constexpr (PART == Op_Part::Alpha) {
            out[k] |= alpha;
        } else {
            const uint32_t r = Op::F(Channel_R(a[k]), Channel_R(b[k]), da);
            const uint32_t g = Op::F(Channel_G(a[k]), Channel_G(b[k]), da);
            const uint32_t bl = Op::F(Channel_B(a[k]), Channel_B(b[k]), da);
            out[k] = alpha | (r << 16) | (g << 8) | bl;
        }
    }
}

template <Op_Part PART> Op_Fn Op_For(Texture_Op op) {
    switch (op) {
    case Texture_Op::Select_Arg1:
        return &Stage_Op<PART, Op_Arg1>;
    case Texture_Op::Select_Arg2:
        return &Stage_Op<PART, Op_Arg2>;
    case Texture_Op::Modulate:
        return &Stage_Op<PART, Op_Modulate>;
    case Texture_Op::Modulate_2x:
        return &Stage_Op<PART, Op_Modulate_2x>;
    case Texture_Op::Add:
        return &Stage_Op<PART, Op_Add>;
    case Texture_Op::Blend_Diffuse_Alpha:
        return &Stage_Op<PART, Op_Blend_Diffuse_Alpha>;
    }
    return &Stage_Op<PART, Op_Arg1>;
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

#if GPU_SSE2

// Term<B> on the lanes of two pixels (16-bit lanes blue, green, red, alpha of each): sc the
// source channels, sa the source alpha in every lane of its pixel, dc the destination.
template <Blend B> inline __m128i Term8(__m128i x, __m128i sc, __m128i sa, __m128i dc) {
    const __m128i full = _mm_set1_epi16(255);
    if constexpr (B == Blend::Zero)
        return _mm_setzero_si128();
    else if constexpr (B == Blend::One)
        return x;
    else if constexpr (B == Blend::Src_Color)
        return Mul8x8(x, sc);
    else if constexpr (B == Blend::Inv_Src_Color)
        return Mul8x8(x, _mm_sub_epi16(full, sc));
    else if constexpr (B == Blend::Src_Alpha)
        return Mul8x8(x, sa);
    else if constexpr (B == Blend::Inv_Src_Alpha)
        return Mul8x8(x, _mm_sub_epi16(full, sa));
    else
        return Mul8x8(x, dc);
}

// Blend_Channel<S, D> on the red, green and blue of two pixels (0xAARRGGBB sources,
// 0x??RRGGBB destinations); the top bytes come out 0.
template <Blend S, Blend D> inline __m128i Blend_Two_8888(__m128i src, __m128i dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sc = _mm_unpacklo_epi8(src, zero), dc = _mm_unpacklo_epi8(dst, zero);
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sc, 0xFF), 0xFF);
    __m128i r = _mm_add_epi16(Term8<S>(sc, sc, sa, dc), Term8<D>(dc, sc, sa, dc));
    r = _mm_min_epi16(r, _mm_set1_epi16(255));
    return _mm_and_si128(_mm_packus_epi16(r, r), _mm_set1_epi32(0x00FFFFFF));
}
#endif

template <Pixel_Format PF, bool BLEND, Blend S, Blend D>
void Write(uint8_t* row, int x0, int y, int count, const uint32_t* src, const uint8_t* alive,
           const Quantize_Tables* q) {
    const int cell_row = (y & 3) << 2;
    int j = 0;
#if GPU_SSE2
    if constexpr (PF == Pixel_Format::XRGB8888 && BLEND) {
        for (; j + 2 <= count; j += 2) {
            uint8_t* p0 = row + 4 * alive[j];
            uint8_t* p1 = row + 4 * alive[j + 1];
            const __m128i dst = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(Load32(p0))),
                                                   _mm_cvtsi32_si128(int(Load32(p1))));
            const __m128i out = Blend_Two_8888<S, D>(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)), dst);
            Store32(p0, uint32_t(_mm_cvtsi128_si32(out)));
            Store32(p1, uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 4))));
        }
    } else if constexpr (BLEND) {
        // The blend two pixels at a time on their widened channels; reading and writing the
        // 16-bit pixels as below.
        auto widen = [](uint32_t d) {
            return uint32_t(EXPAND.from5[d >> 11]) << 16 |
                   uint32_t(EXPAND.from6[(d >> 5) & 63]) << 8 | EXPAND.from5[d & 31];
        };
        for (; j + 2 <= count; j += 2) {
            const int ka = alive[j], kb = alive[j + 1];
            uint8_t* p0 = row + 2 * ka;
            uint8_t* p1 = row + 2 * kb;
            const __m128i dst = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(widen(Load16(p0)))),
                                                   _mm_cvtsi32_si128(int(widen(Load16(p1)))));
            const __m128i out = Blend_Two_8888<S, D>(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)), dst);
            const uint32_t c0 = uint32_t(_mm_cvtsi128_si32(out));
            const uint32_t c1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
            const int cell0 = cell_row | ((x0 + ka) & 3), cell1 = cell_row | ((x0 + kb) & 3);
            Store16(p0,
                    uint16_t((q->to5[cell0][Channel_R(c0)] << 11) |
                             (q->to6[cell0][Channel_G(c0)] << 5) | q->to5[cell0][Channel_B(c0)]));
            Store16(p1,
                    uint16_t((q->to5[cell1][Channel_R(c1)] << 11) |
                             (q->to6[cell1][Channel_G(c1)] << 5) | q->to5[cell1][Channel_B(c1)]));
        }
    }
#endif
    for (; j < count; ++j) {
        const int k = alive[j];
        const uint32_t c = src[j];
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
            Store16(p,
                    uint16_t((q->to5[cell][r] << 11) | (q->to6[cell][g] << 5) | q->to5[cell][b]));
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

// Diffuse (4 channels a, r, g, b) or specular (3 channels r, g, b, alpha 0) colours of the
// `count` pixels k0 + alive[j] of a span, each evaluated as start + step * k.
template <int CHANNELS>
void Colors(const int64_t* start, const int64_t* step, int k0, int count, const uint8_t* alive,
            uint32_t* out) {
    for (int j = 0; j < count; ++j) {
        const int k = k0 + alive[j];
        uint32_t v = 0;
        for (int i = 0; i < CHANNELS; ++i)
            v = (v << 8) | Clamp_Channel(Step(start[i], step[i], k));
        out[j] = v;
    }
}

#if GPU_SSE2
// The same colours for every pixel k0 .. k0 + m - 1 of a chunk into out[k], for a span whose
// values start + step * k all lie in 32 bits (then 32-bit sums that wrap give the same values).
// Lanes blue, green, red, alpha.
template <int CHANNELS>
void Colors_Chunk(const int64_t* start, const int64_t* step, int k0, int m, uint32_t* out) {
    int32_t lane_start[4] = {0, 0, 0, 0}, lane_step[4] = {0, 0, 0, 0};
    for (int i = 0; i < CHANNELS; ++i) {
        lane_start[CHANNELS - 1 - i] = int32_t(Step(start[i], step[i], k0));
        lane_step[CHANNELS - 1 - i] = int32_t(uint32_t(uint64_t(step[i])));
    }
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane_start));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane_step));
    for (int k = 0; k < m; ++k) {
        const __m128i c = _mm_srai_epi32(v, 16);
        // Saturating packs clamp to 0 .. 255, as Clamp_Channel.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c, c), c);
        out[k] = uint32_t(_mm_cvtsi128_si32(packed));
        v = _mm_add_epi32(v, d);
    }
}
#endif

// True when start + step * k lies in 32 bits for k = 0 .. n - 1 (checked at both ends).
inline bool Fits_32(int64_t start, int64_t step, int n) {
    const int64_t end = Step(start, step, n - 1);
    return start >= INT32_MIN && start <= INT32_MAX && end >= INT32_MIN && end <= INT32_MAX;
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

namespace {

// Vertex positions are snapped to 1/256 pixel; a triangle with a position farther off than
// SNAP_GUARD pixels (or not a number) is not drawn.
constexpr double SNAP_GUARD = 1048576.0; // 2^20 pixels
inline int64_t Snap(float position) {
    return int64_t(std::floor(double(position) * 256.0 + 0.5));
}

// The rows first .. last of a solid triangle with snapped vertex rows Y that hold pixel
// centres, cut to 0 .. height - 1.
void Covered_Rows(const int64_t* Y, int height, int64_t& first, int64_t& last) {
    const int64_t y_min = std::min({Y[0], Y[1], Y[2]});
    const int64_t y_max = std::max({Y[0], Y[1], Y[2]});
    first = std::max<int64_t>(0, Ceil_Div(y_min - 128, 256));
    last = std::min<int64_t>(height - 1, Floor_Div(y_max - 128, 256));
}

// The limit of the RGB565 rounding: an 8-bit channel c rounds up from its value lo (the largest
// whose replication e_lo is not above c) when 16 (c - e_lo) >= limit (e_hi - e_lo). Dithered:
// the cell's threshold plus one (floor(16 (c - e_lo) / (e_hi - e_lo)) above the threshold);
// nearest: 8 (from the midpoint up). Quantize makes the tables this way; checked below.
constexpr int Quantize_Limit(bool dither, int cell) {
    return dither ? BAYER[cell >> 2][cell & 3] + 1 : 8;
}
constexpr int Quantize_By_Limit(int c, int bits, int limit) {
    const int low = 8 - bits, top = 2 * bits - 8;
    int lo = c >> low;
    if ((c >> bits) > (c & ((1 << low) - 1)))
        --lo;
    const int e_lo = (lo << low) | (lo >> top), e_hi = ((lo + 1) << low) | ((lo + 1) >> top);
    return lo + (16 * (c - e_lo) >= limit * (e_hi - e_lo) ? 1 : 0);
}
constexpr bool Quantize_Limits_Match(int bits, int cell) {
    for (int c = 0; c < 256; ++c)
        if (Quantize_By_Limit(c, bits, Quantize_Limit(cell >= 0, cell < 0 ? 0 : cell)) !=
            Quantize(c, bits, cell))
            return false;
    return true;
}
// One constant evaluation per channel width and cell (undithered is cell -1), so that each
// stays within the compilers' evaluation step limits.
template <int Bits, int Cell>
inline constexpr bool Quantize_Limit_Holds = Quantize_Limits_Match(Bits, Cell);
template <int Bits, int... Cells>
constexpr bool Quantize_Limits_Hold(std::integer_sequence<int, Cells...>) {
    return (Quantize_Limit_Holds<Bits, Cells - 1> && ...);
}
static_assert(Quantize_Limits_Hold<5>(std::make_integer_sequence<int, 17>{}));
static_assert(Quantize_Limits_Hold<6>(std::make_integer_sequence<int, 17>{}));

// True when every colour channel the pipeline interpolates stays within +-32000 at every
// pixel centre of the triangle's bounding box (inside the surface): then start + step * k
// of every span lies in 32 bits (the fixed-point rounding adds at most 0.5 + k / 2 units).
bool Narrow_Colors(const Rasterizer::Pipeline& p, const Triangle_Setup& s) {
    const int first = p.need_diffuse ? 0 : 4, end = p.state.specular ? 7 : 4;
    if (first >= end)
        return true;
    const Target& t = p.target;
    auto pixel = [](int64_t v, int64_t size) {
        return double(std::clamp<int64_t>(v >> 8, 0, size - 1)) + 0.5;
    };
    const double xs[2] = {pixel(std::min({s.X[0], s.X[1], s.X[2]}), t.width),
                          pixel(std::max({s.X[0], s.X[1], s.X[2]}), t.width)};
    const double ys[2] = {pixel(std::min({s.Y[0], s.Y[1], s.Y[2]}), t.height),
                          pixel(std::max({s.Y[0], s.Y[1], s.Y[2]}), t.height)};
    for (int i = first; i < end; ++i)
        for (double x : xs)
            for (double y : ys)
                if (!(std::fabs(s.channel[i].Eval(x - s.rx, y - s.ry)) < 32000.0))
                    return false;
    return true;
}

} // namespace

// ---- fused span loops --------------------------------------------------------------------

namespace {

// Off: every span runs through the stage functions (tests compare the two; see raster.h).
std::atomic<bool> g_fused_spans{true};

} // namespace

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

#if GPU_SSE2
// The product form of a stage (Fused_Combine::Product): the colour operation and the alpha
// operation each multiply the texture by one other argument or select one argument, and the
// other arguments they read are one and the same (the diffuse colour or the factor). Then each
// channel is (texel | texel_fill) * (second | second_fill): a selection fills the side it leaves
// out with 255, and Mul8 (x, 255) = x. Fills the pipeline's fields; false for any other stage.
bool Product_Form(const Render_State& st, Rasterizer::Pipeline& p) {
    struct Half {
        bool ok = false;
        uint32_t texel_fill = 0, second_fill = 0; // 0 or 0xFF
        bool has_second = false;
        Texture_Arg second = Texture_Arg::Diffuse;
    };
    auto half = [](Texture_Op op, Texture_Arg a1, Texture_Arg a2) {
        Half h;
        if (op == Texture_Op::Modulate) {
            if ((a1 == Texture_Arg::Texture) == (a2 == Texture_Arg::Texture))
                return h; // texture by texture, or no texture side
            h.ok = h.has_second = true;
            h.second = a1 == Texture_Arg::Texture ? a2 : a1;
        } else if (op == Texture_Op::Select_Arg1 || op == Texture_Op::Select_Arg2) {
            const Texture_Arg a = op == Texture_Op::Select_Arg1 ? a1 : a2;
            h.ok = true;
            if (a == Texture_Arg::Texture) {
                h.second_fill = 0xFF;
            } else {
                h.texel_fill = 0xFF;
                h.has_second = true;
                h.second = a;
            }
        }
        return h;
    };
    const Half color = half(st.color_op, st.color_arg1, st.color_arg2);
    const Half alpha = half(st.alpha_op, st.alpha_arg1, st.alpha_arg2);
    if (!color.ok || !alpha.ok ||
        (color.has_second && alpha.has_second && color.second != alpha.second))
        return false;
    const bool has_second = color.has_second || alpha.has_second;
    const Texture_Arg second = color.has_second ? color.second : alpha.second;
    p.texel_fill = alpha.texel_fill << 24 | color.texel_fill * 0x010101u;
    p.second_fill = alpha.second_fill << 24 | color.second_fill * 0x010101u;
    p.second = has_second && second == Texture_Arg::Factor ? st.texture_factor : 0xFFFFFFFFu;
    return true;
}

// The fused loop for a prepared pipeline, or null when the state needs a stage the loops do not
// have (alpha test, not-equal depth test, mirrored addressing).
// The renderer's usual state, for which the fused loops have variants with its choices fixed:
// textured, perspective-correct with a mip level per pixel, wrapped in u and v, no specular
// sum, depth tested less-or-equal and written.
bool Usual_State(const Rasterizer::Pipeline& p) {
    const Render_State& st = p.state;
    return p.texture && st.perspective && p.per_pixel_level && st.address_u == Address::Wrap &&
           st.address_v == Address::Wrap && !st.specular && st.depth_test &&
           st.depth_compare == Compare::Less_Equal && st.depth_write;
}

Fused_Fn Choose_Fused(const Rasterizer::Pipeline& p, bool product) {
    const Render_State& st = p.state;
    if (!g_fused_spans.load(std::memory_order_relaxed))
        return nullptr;
    if (st.alpha_test && st.alpha_compare != Compare::Always)
        return nullptr;
    if (st.depth_test && st.depth_compare == Compare::Not_Equal)
        return nullptr;
    if (p.texture && (st.address_u == Address::Mirror || st.address_v == Address::Mirror))
        return nullptr;
    const Fused_Texture texture = !p.texture                   ? Fused_Texture::None
                                  : st.filter == Filter::Point ? Fused_Texture::Point
                                                               : Fused_Texture::Linear;
    const Fused_Combine combine = product ? Fused_Combine::Product : Fused_Combine::Any;
    const Fused_Blend blend =
        !st.blend ? Fused_Blend::None
        : st.blend_source == Blend::Src_Alpha && st.blend_dest == Blend::Inv_Src_Alpha
            ? Fused_Blend::Alpha
            : Fused_Blend::Any;
    const bool usual = Usual_State(p);
    const bool c565 = p.target.color_format == Pixel_Format::RGB565;
    Fused_Chooser choose = c565 ? Fused_Sse2_565 : Fused_Sse2_8888;
#if GPU_AVX2
    if (Have_Avx2())
        choose = c565 ? Fused_Avx2_565 : Fused_Avx2_8888;
#endif
#if GPU_AVX512
    if (Have_Avx512())
        choose = c565 ? Fused_Avx512_565 : Fused_Avx512_8888;
#endif
    return choose(texture, combine, blend, usual);
}
#endif

} // namespace

// The pipeline Prepare fills when drawing is tiled (defined with the tiles below).
Rasterizer::Pipeline* Next_Pipeline(Rasterizer::Tiles& tiles);

void Rasterizer::Prepare(const Target& target, const Render_State& state,
                         const Sample_Texture* texture) {
    if (tiles)
        pipe = Next_Pipeline(*tiles);
    Pipeline& p = *pipe;
    p.target = target;
    p.state = state;

    const bool uses_texture = Uses(state, Texture_Arg::Texture);
    p.texture = uses_texture && texture && texture->level_count > 0 ? texture : nullptr;
    p.need_diffuse = Uses(state, Texture_Arg::Diffuse) ||
                     state.color_op == Texture_Op::Blend_Diffuse_Alpha ||
                     state.alpha_op == Texture_Op::Blend_Diffuse_Alpha;
    p.max_level =
        p.texture && state.mip_filter == Mip_Filter::Point ? p.texture->level_count - 1 : 0;
    p.per_pixel_level = p.max_level > 0 && state.perspective;
    if (p.texture) {
        p.texel_positions = !state.perspective  ? Texel_For<Texel_Mode::Affine>()
                            : p.per_pixel_level ? Texel_For<Texel_Mode::Perspective_Mip>()
                                                : Texel_For<Texel_Mode::Perspective>();
        p.width_log2 = std::countr_zero(unsigned(p.texture->levels[0].width));
        p.height_log2 = std::countr_zero(unsigned(p.texture->levels[0].height));
    }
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

    if (state.color_op == state.alpha_op && state.color_arg1 == state.alpha_arg1 &&
        state.color_arg2 == state.alpha_arg2) {
        p.color_op = Op_For<Op_Part::Both>(state.color_op);
        p.alpha_op = nullptr;
    } else {
        p.color_op = Op_For<Op_Part::Color>(state.color_op);
        p.alpha_op = Op_For<Op_Part::Alpha>(state.alpha_op);
    }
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

    for (int row = 0; row < 4; ++row)
        for (int phase = 0; phase < 4; ++phase)
            for (int lane = 0; lane < 8; ++lane)
                p.dither_limit[row][phase][lane] =
                    Quantize_Limit(state.dither, row * 4 + ((phase + lane) & 3));
    p.fused = nullptr;
#if GPU_SSE2
    if (p.texture)
        for (int l = 0; l < p.texture->level_count; ++l) {
            const Sample_Level& level = p.texture->levels[l];
            p.level_offset[l] = int32_t(level.texels - p.texture->levels[0].texels);
            p.level_width_log2[l] = std::countr_zero(unsigned(level.width));
            p.level_width_mask[l] = level.width - 1;
            p.level_height_mask[l] = level.height - 1;
        }
    const bool product = Product_Form(state, p);
    p.fused = Choose_Fused(p, product);
    p.generic = !p.fused || !product;
#endif
}

void Set_Fused_Spans(bool on) {
    g_fused_spans.store(on, std::memory_order_relaxed);
}

bool Fused_Spans_Built() {
    return GPU_SSE2 != 0;
}

void Rasterizer::Prefetch_Triangle(const float* xy0, const float* xy1, const float* xy2) const {
    if (tiles) // the bands are drawn later, each from memory it has just used
        return;
    const Pipeline& p = *pipe;
    const Target& t = p.target;
    const float x_min = std::min({xy0[0], xy1[0], xy2[0]}),
                x_max = std::max({xy0[0], xy1[0], xy2[0]});
    const float y_min = std::min({xy0[1], xy1[1], xy2[1]});
    // Inside the surface (this also turns away values that are not numbers).
    if (!(x_max >= 0.0f && x_min < float(t.width) && y_min >= 0.0f && y_min < float(t.height)))
        return;
    // Limited in floating point first, so every conversion is in range.
    const int64_t lo = x_min > 0.0f ? int64_t(x_min) : 0;
    const int64_t hi = x_max < float(t.width - 1) ? int64_t(x_max) : t.width - 1;
    const int64_t row = int64_t(y_min);
    Prefetch_Row(t, p.depth_bytes, p.color_bytes, row, lo, hi);
    if (row + 1 < t.height)
        Prefetch_Row(t, p.depth_bytes, p.color_bytes, row + 1, lo, hi);
}

namespace {

// Set-up of a triangle for the prepared pipeline; false when it draws nothing (a vertex that
// is not finite or lies too far off, no area).
bool Set_Up(const Rasterizer::Pipeline& p, const Raster_Vertex& a, const Raster_Vertex& b,
            const Raster_Vertex& c, Triangle_Setup& s) {
    const Raster_Vertex* v[3] = {&a, &b, &c};
    for (const Raster_Vertex* p : v) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z) ||
            !std::isfinite(p->rhw) || std::fabs(p->x) > SNAP_GUARD || std::fabs(p->y) > SNAP_GUARD)
            return false;
    }

    for (int i = 0; i < 3; ++i) {
        s.X[i] = Snap(v[i]->x);
        s.Y[i] = Snap(v[i]->y);
    }
    const int64_t area =
        (s.X[1] - s.X[0]) * (s.Y[2] - s.Y[0]) - (s.Y[1] - s.Y[0]) * (s.X[2] - s.X[0]);
    if (area == 0)
        return false;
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

    if (p.state.depth_test)
        s.z_step = To_Fixed(s.z.dx * p.depth_scale, DEPTH_ONE, Depth_Limit(p));
    for (int i = p.need_diffuse ? 0 : 4; i < (p.state.specular ? 7 : 4); ++i)
        s.c_step[i] = To_Fixed(s.channel[i].dx, COLOR_ONE, COLOR_LIMIT);

    // Edges of the counter-clockwise order.
    for (int e = 0; e < 3; ++e) {
        const int i = s.order[e], j = s.order[(e + 1) % 3];
        Edge& E = s.edge[e];
        E.a = -(s.Y[j] - s.Y[i]);
        E.b = s.X[j] - s.X[i];
        E.c = -E.b * s.Y[i] - E.a * s.X[i];
        E.bias = (E.a > 0 || (E.a == 0 && E.b > 0)) ? 0 : 1;
    }

    s.narrow = p.fused && p.state.fill == Fill_Mode::Solid && Narrow_Colors(p, s);
    return true;
}

// Pixels written by a draw: all of them, and those of the generic paths (the stage functions,
// or a fused loop with the generic combine).
struct Pixel_Counts {
    uint64_t drawn = 0, generic = 0;
};

// One span through the stage functions: pixels x_first .. x_last of row y.
void Draw_Span(const Rasterizer::Pipeline& p, Span_Buffers& b, const Triangle_Setup& s, int y,
               int x_first, int x_last, Pixel_Counts& pixels) {
    const Render_State& st = p.state;
    const int n = x_last - x_first + 1;
    const double ox = (double(x_first) + 0.5) - s.rx, oy = (double(y) + 0.5) - s.ry;

    // Fixed-point starts (the steps are made once per triangle).
    int64_t z_start = 0;
    const int64_t z_step = s.z_step;
    if (st.depth_test)
        z_start = Depth_Start(p, s, ox, oy);
    int64_t c_start[7];
    const int64_t* const c_step = s.c_step;
    const int first_channel = p.need_diffuse ? 0 : 4, end_channel = st.specular ? 7 : 4;
    for (int i = first_channel; i < end_channel; ++i)
        c_start[i] = Color_Start(s.channel[i], ox, oy);
    bool narrow_diffuse = true, narrow_specular = true;
    for (int i = first_channel; i < end_channel; ++i)
        (i < 4 ? narrow_diffuse : narrow_specular) &= Fits_32(c_start[i], c_step[i], n);
    Span_Texturing tex;
    if (p.texture) {
        Texture_Start(s, ox, oy, tex);
        Texture_Constants(p, s, tex);
    }

    const Target& t = p.target;
    uint8_t* color_row = t.color + size_t(y) * size_t(t.color_pitch);
    uint8_t* depth_row = t.depth + size_t(y) * size_t(t.depth_pitch);
    const uint32_t* args[3] = {p.white, b.diffuse, p.factor};

    for (int k0 = 0; k0 < n; k0 += CHUNK) {
        const int m = std::min(CHUNK, n - k0);
        const int x0 = x_first + k0;
        uint8_t* const alive = b.alive;

        // From here on only the pixels in `alive` are worked on: every value of a pixel depends
        // on its offset alone, so leaving out the others changes nothing.
        int count;
        if (st.depth_test) {
            count = p.depth_test(depth_row + size_t(x0) * size_t(p.depth_bytes), z_start, z_step,
                                 k0, m, p.depth_max, alive, b.z);
            if (count == 0)
                continue;
        } else {
            for (int k = 0; k < m; ++k)
                alive[k] = uint8_t(k);
            count = m;
        }

        args[0] = p.white;
        if (p.texture) {
            p.texel_positions(*p.texture, tex, k0, count, alive, b.fu, b.fv, b.level);
            p.sample(*p.texture, b.fu, b.fv, b.level, count, b.texel);
            args[0] = b.texel;
        }
        if (p.need_diffuse) {
#if GPU_SSE2
            if (narrow_diffuse) {
                Colors_Chunk<4>(c_start, c_step, k0, m, b.chunk);
                for (int j = 0; j < count; ++j)
                    b.diffuse[j] = b.chunk[alive[j]];
            } else
#endif
                Colors<4>(c_start, c_step, k0, count, alive, b.diffuse);
        }

        p.color_op(b.color, args[int(st.color_arg1)], args[int(st.color_arg2)], b.diffuse, count);
        if (p.alpha_op)
            p.alpha_op(b.color, args[int(st.alpha_arg1)], args[int(st.alpha_arg2)], b.diffuse,
                       count);

        if (st.specular) {
#if GPU_SSE2
            if (narrow_specular) {
                Colors_Chunk<3>(c_start + 4, c_step + 4, k0, m, b.chunk);
                for (int j = 0; j < count; ++j)
                    b.specular[j] = b.chunk[alive[j]];
            } else
#endif
                Colors<3>(c_start + 4, c_step + 4, k0, count, alive, b.specular);
            for (int j = 0; j < count; ++j) {
                const uint32_t c = b.color[j], sp = b.specular[j];
                b.color[j] = (c & 0xFF000000u) | Saturate(Channel_R(c) + Channel_R(sp)) << 16 |
                             Saturate(Channel_G(c) + Channel_G(sp)) << 8 |
                             Saturate(Channel_B(c) + Channel_B(sp));
            }
        }

        if (st.alpha_test && st.alpha_compare != Compare::Always) {
            // Drops the failing pixels from the list, keeping the colours in step with it.
            const uint32_t ref = st.alpha_reference;
            const bool less_equal = st.alpha_compare == Compare::Less_Equal;
            int kept = 0;
            for (int j = 0; j < count; ++j) {
                const uint32_t a = Channel_A(b.color[j]);
                alive[kept] = alive[j];
                b.color[kept] = b.color[j];
                kept += (less_equal ? a <= ref : a != ref) ? 1 : 0;
            }
            count = kept;
            if (count == 0)
                continue;
        }

        if (st.depth_test && st.depth_write)
            p.depth_write(depth_row + size_t(x0) * size_t(p.depth_bytes), count, alive, b.z);
        p.write(color_row + size_t(x0) * size_t(p.color_bytes), x0, y, count, b.color, alive,
                p.quantize);
        pixels.drawn += uint64_t(count);
        pixels.generic += uint64_t(count);
    }
}

// The rows row_lo .. row_hi of a triangle's edges (a developer view).
void Wire_Rows(const Rasterizer::Pipeline& p, Span_Buffers& b, const Triangle_Setup& s,
               int64_t row_lo, int64_t row_hi, Pixel_Counts& pixels) {
    const Target& t = p.target;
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
            const int64_t row = x_major ? int64_t(j) : i, column = x_major ? i : int64_t(j);
            if (row >= row_lo && row <= row_hi)
                Draw_Span(p, b, s, int(row), int(column), int(column), pixels);
        }
    }
}

// The rows row_lo .. row_hi (inside the surface) of a solid triangle.
void Fill_Rows(const Rasterizer::Pipeline& p, Span_Buffers& b, const Triangle_Setup& s,
               int64_t row_lo, int64_t row_hi, Pixel_Counts& pixels) {
    const Target& t = p.target;
    int64_t first, last;
    Covered_Rows(s.Y, t.height, first, last);
    first = std::max(first, row_lo);
    last = std::min(last, row_hi);
    if (first > last)
        return;
#if GPU_SSE2
    if (s.narrow) {
        const uint64_t drawn = p.fused(p, s, first, last);
        pixels.drawn += drawn;
        if (p.generic)
            pixels.generic += drawn;
        return;
    }
#endif
    // Each row's pixels are found one row ahead, so that their memory is on its way while
    // the row before is drawn.
    Row_Walk walk(s, first, t.width);
    int64_t lo = 0, hi = -1;
    walk.Next(lo, hi);
    if (lo <= hi)
        Prefetch_Row(t, p.depth_bytes, p.color_bytes, first, lo, hi);
    for (int64_t row = first; row <= last; ++row) {
        int64_t next_lo = 0, next_hi = -1;
        if (row < last) {
            walk.Next(next_lo, next_hi);
            if (next_lo <= next_hi)
                Prefetch_Row(t, p.depth_bytes, p.color_bytes, row + 1, next_lo, next_hi);
        }
        if (lo <= hi)
            Draw_Span(p, b, s, int(row), int(lo), int(hi), pixels);
        lo = next_lo;
        hi = next_hi;
    }
}

void Draw_Rows(const Rasterizer::Pipeline& p, Span_Buffers& b, const Triangle_Setup& s,
               int64_t row_lo, int64_t row_hi, Pixel_Counts& pixels) {
    if (p.state.fill == Fill_Mode::Wireframe)
        Wire_Rows(p, b, s, row_lo, row_hi, pixels);
    else
        Fill_Rows(p, b, s, row_lo, row_hi, pixels);
}

// The rows a triangle with snapped vertex rows Y may draw on, cut to the surface (last < first:
// none).
void Touched_Rows(const Rasterizer::Pipeline& p, const int64_t* Y, int64_t& first, int64_t& last) {
    if (p.state.fill == Fill_Mode::Solid) {
        Covered_Rows(Y, p.target.height, first, last);
        return;
    }
    // An edge pixel lies in the row of a point of the edge, or next to it.
    first = std::max<int64_t>(0, Floor_Div(std::min({Y[0], Y[1], Y[2]}), 256) - 1);
    last = std::min<int64_t>(p.target.height - 1, Floor_Div(std::max({Y[0], Y[1], Y[2]}), 256) + 1);
}

// Fills rows row_lo .. row_hi of a clear's surfaces with its values.
void Clear_Rows(const Clear_Values& c, int row_lo, int row_hi) {
    auto fill = [&](uint8_t* surface, int pitch, uint32_t pattern) {
        uint8_t* p = surface + size_t(row_lo) * size_t(pitch);
        const size_t n = size_t(row_hi - row_lo + 1) * size_t(pitch);
        size_t i = 0;
#if defined(__x86_64__)
        // One string store of the 32-bit pattern: the processor fills whole cache lines at a
        // time, about twice as fast as a loop of 8-byte stores.
        {
            uint8_t* dst = p;
            size_t words = n / 4;
            asm volatile("rep stosl" : "+D"(dst), "+c"(words) : "a"(pattern) : "memory");
            i = n & ~size_t(3);
        }
#else
        const uint64_t wide = uint64_t(pattern) * 0x100000001ull;
        for (; i + 8 <= n; i += 8)
            std::memcpy(p + i, &wide, 8);
#endif
        for (; i + 4 <= n; i += 4)
            std::memcpy(p + i, &pattern, 4);
        if (i + 2 <= n)
            std::memcpy(p + i, &pattern, 2);
    };
    if (c.flags & CLEAR_COLOR)
        fill(c.target.color, c.target.color_pitch, c.color);
    if (c.flags & CLEAR_DEPTH)
        fill(c.target.depth, c.target.depth_pitch, c.depth);
}

} // namespace

// ---- drawing: at once, or queued and tiled -----------------------------------------------

Float_Mode_Guard::Float_Mode_Guard() {
#ifdef GPU_HAVE_MXCSR
    saved = _mm_getcsr();
    constexpr unsigned WANTED = 0x1F80; // all exceptions masked, nearest, no FTZ/DAZ
    if ((saved & ~0x3Fu) != WANTED)
        _mm_setcsr(WANTED | (saved & 0x3Fu));
    else
        saved = ~0u;
#else
    const int mode = std::fegetround();
    saved = mode == FE_TONEAREST ? ~0u : unsigned(mode);
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
#endif
}

Float_Mode_Guard::~Float_Mode_Guard() {
    if (saved == ~0u)
        return;
#ifdef GPU_HAVE_MXCSR
    _mm_setcsr(saved | (_mm_getcsr() & 0x3Fu));
#else
    std::fesetround(int(saved));
#endif
}

// A hint, in a wait loop, that the thread spins.
inline void Pause() {
#if defined(GPU_HAVE_MXCSR)
    _mm_pause();
#endif
}

// Tiled drawing. The surface is cut into bands of rows; every queued triangle (and
// clear) is listed in each band it touches, by the rows of its snapped vertices. Flush has the
// threads first set up the queued triangles, a chunk at a time, then take bands in turn and
// draw each band's list in submission order. A band is drawn by one thread alone, and every
// value of a pixel depends only on its triangle, row and span, so the picture is the one drawn
// triangle by triangle. Pipelines stay alive until the triangles that use them are drawn.
struct Rasterizer::Tiles {
    // Bands: about BANDS_PER_THREAD for each thread, of a multiple of MIN_BAND_ROWS rows. Each
    // triangle a band lists costs a start of its walk; with more bands than that, those starts
    // cost more than the balance of the threads' shares saves (measured: two threads draw a
    // frame of bands of 8 rows in about the time of one thread, of 240 rows in 0.6 of it).
    static constexpr int BANDS_PER_THREAD = 2;
    static constexpr int MIN_BAND_ROWS = 8;
    static constexpr size_t MAX_QUEUED = size_t(1) << 14; // triangles or pipelines before a flush
    static constexpr uint32_t CLEAR_ITEM = 0x80000000u;
    static constexpr size_t SETUP_CHUNK = 32;          // triangles a thread sets up at a time
    static constexpr uint32_t NOT_DRAWN = 0xFFFFFFFFu; // the pipeline of a rejected set-up

    struct alignas(64) Worker {
        Span_Buffers buffers;
        Pixel_Counts pixels;
        uint64_t triangles = 0; // set up
    };
    // A triangle as submitted, with the pipeline it is set up and drawn with.
    struct Queued {
        Raster_Vertex v[3];
        uint32_t pipeline;
    };

    // Draws with as many of `wanted` threads as the system gives (at least the calling one).
    explicit Tiles(int wanted) {
        pipelines.push_back(std::make_unique<Pipeline>());
        work.push_back(std::make_unique<Worker>());
        for (int i = 1; i < wanted; ++i) {
            work.push_back(std::make_unique<Worker>());
            try {
                pool.emplace_back([this, i] { Serve(i); });
            } catch (const std::system_error&) {
                work.pop_back();
                break;
            }
        }
        threads = int(work.size());
    }

    ~Tiles() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        start.notify_all();
        for (std::thread& t : pool)
            t.join();
    }

    bool Empty() const { return queued.empty() && clears.empty(); }

    // Bands for a target `rows` high (flushed before it changes).
    void Size_Bins(int rows) {
        height = rows;
        const int64_t wanted = Ceil_Div(rows, threads * BANDS_PER_THREAD);
        band_rows =
            int(std::max<int64_t>(MIN_BAND_ROWS, Ceil_Div(wanted, MIN_BAND_ROWS) * MIN_BAND_ROWS));
        bins.resize(size_t(Ceil_Div(rows, band_rows)));
    }

    // A triangle listed in the bands of rows first .. last (none when last < first).
    void Queue_Triangle(const Raster_Vertex& a, const Raster_Vertex& b, const Raster_Vertex& c,
                        int64_t first, int64_t last) {
        const uint32_t index = uint32_t(queued.size());
        queued.push_back({{a, b, c}, uint32_t(current)});
        current_used = true;
        if (first > last)
            return;
        for (int64_t band = first / band_rows; band <= last / band_rows; ++band)
            bins[size_t(band)].push_back(index);
    }

    void Queue_Clear(const Clear_Values& c) {
        const uint32_t index = CLEAR_ITEM | uint32_t(clears.size());
        clears.push_back(c);
        for (auto& bin : bins)
            bin.push_back(index);
    }

    bool Full() const {
        return queued.size() >= MAX_QUEUED || clears.size() >= MAX_QUEUED ||
               pipelines.size() >= MAX_QUEUED;
    }

    // A pipeline to prepare: the current one, unless queued triangles use it.
    Pipeline* Next_Pipeline() {
        if (current_used) {
            ++current;
            if (current == pipelines.size())
                pipelines.push_back(std::make_unique<Pipeline>());
            current_used = false;
        }
        return pipelines[current].get();
    }

    // Draws everything queued and adds the triangles set up and the pixels written to `stats`.
    // The current pipeline stays.
    void Run(Device_Statistics& stats) {
        if (setups.size() < queued.size())
            setups.resize(queued.size());
        {
            std::lock_guard<std::mutex> lock(mutex);
            next_setup.store(0, std::memory_order_relaxed);
            set_up.store(0, std::memory_order_relaxed);
            next_band.store(0, std::memory_order_relaxed);
            running = threads - 1;
            ++generation;
        }
        start.notify_all();
        Draw(0);
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [this] { return running == 0; });
        }
        for (auto& w : work) {
            stats.pixels += w->pixels.drawn;
            stats.generic_pixels += w->pixels.generic;
            stats.triangles += w->triangles;
            w->pixels = Pixel_Counts();
            w->triangles = 0;
        }
        queued.clear();
        clears.clear();
        for (auto& bin : bins)
            bin.clear();
        std::swap(pipelines[0], pipelines[current]);
        current = 0;
        current_used = false;
    }

    Pipeline* Current() { return pipelines[current].get(); }

  private:
    void Serve(int index) {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                start.wait(lock, [&] { return quit || generation != seen; });
                if (quit)
                    return;
                seen = generation;
            }
            Draw(index);
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0)
                done.notify_one();
        }
    }

    // The share of thread `index` of a Run: set-ups, then, once every triangle is set up, bands.
    void Draw(int index) {
        Float_Mode_Guard guard;
        Worker& w = *work[size_t(index)];
        const size_t queued_count = queued.size();
        for (size_t from; (from = next_setup.fetch_add(SETUP_CHUNK, std::memory_order_relaxed)) <
                          queued_count;) {
            const size_t to = std::min(queued_count, from + SETUP_CHUNK);
            for (size_t i = from; i < to; ++i) {
                const Queued& q = queued[i];
                Triangle_Setup& s = setups[i];
                s = Triangle_Setup{};
                const bool drawn = Set_Up(*pipelines[q.pipeline], q.v[0], q.v[1], q.v[2], s);
                s.pipeline = drawn ? q.pipeline : NOT_DRAWN;
                w.triangles += drawn;
            }
            set_up.fetch_add(to - from, std::memory_order_release);
        }
        // The last set-ups are a chunk's time away at most: wait without giving up the core
        // for a while, then let others run.
        for (int spins = 0; set_up.load(std::memory_order_acquire) < queued_count; ++spins) {
            if (spins < 4096)
                Pause();
            else
                std::this_thread::yield();
        }
        const int count = int(bins.size());
        for (int band; (band = next_band.fetch_add(1, std::memory_order_relaxed)) < count;) {
            const int row_lo = band * band_rows, row_hi = std::min(height, row_lo + band_rows) - 1;
            for (const uint32_t item : bins[size_t(band)]) {
                if (item & CLEAR_ITEM) {
                    Clear_Rows(clears[item & ~CLEAR_ITEM], row_lo, row_hi);
                } else if (const Triangle_Setup& s = setups[item]; s.pipeline != NOT_DRAWN) {
                    Draw_Rows(*pipelines[s.pipeline], w.buffers, s, row_lo, row_hi, w.pixels);
                }
            }
        }
    }

  public:
    int threads = 1;               // the calling one among them
    int height = -1;               // rows of the target the bins are made for
    int band_rows = MIN_BAND_ROWS; // rows of each band (the last may have fewer)

  private:
    std::vector<Queued> queued;
    std::vector<Triangle_Setup> setups; // of queued, made by Run (it keeps the storage)
    std::vector<Clear_Values> clears;
    std::vector<std::vector<uint32_t>> bins; // per band: triangle indices or CLEAR_ITEM | index
    std::vector<std::unique_ptr<Pipeline>> pipelines;
    size_t current = 0;                        // the pipeline Prepare filled last
    bool current_used = false;                 // queued triangles use it
    std::vector<std::unique_ptr<Worker>> work; // [0]: the thread that flushes
    std::vector<std::thread> pool;
    std::mutex mutex;
    std::condition_variable start, done;
    uint64_t generation = 0; // of the last Run
    int running = 0;         // pool threads still drawing the current generation
    bool quit = false;
    std::atomic<size_t> next_setup{0}; // first queued triangle no thread has taken to set up
    std::atomic<size_t> set_up{0};     // queued triangles set up
    std::atomic<int> next_band{0};
};

Rasterizer::Pipeline* Next_Pipeline(Rasterizer::Tiles& tiles) {
    return tiles.Next_Pipeline();
}

Rasterizer::Rasterizer(int threads) : buffers(new Span_Buffers()) {
    if (threads > 1) {
        tiles = new Tiles(threads);
        pipe = tiles->Current();
    } else {
        pipe = new Pipeline;
    }
}

Rasterizer::~Rasterizer() {
    if (tiles)
        delete tiles;
    else
        delete pipe;
    delete buffers;
}

int Rasterizer::Threads() const {
    return tiles ? tiles->threads : 1;
}

void Rasterizer::Draw_Triangle(const Raster_Vertex& a, const Raster_Vertex& b,
                               const Raster_Vertex& c) {
    if (!tiles) {
        Triangle_Setup s;
        if (!Set_Up(*pipe, a, b, c, s))
            return;
        ++stats.triangles;
        Pixel_Counts counts;
        Draw_Rows(*pipe, *buffers, s, 0, pipe->target.height - 1, counts);
        stats.pixels += counts.drawn;
        stats.generic_pixels += counts.generic;
        return;
    }
    // Queued for the threads to set up and draw. A position that is not a number or lies too
    // far off is never set up; the rows are those Set_Up's snapped positions touch.
    int64_t Y[3];
    const Raster_Vertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i]->y) <= SNAP_GUARD))
            return;
        Y[i] = Snap(v[i]->y);
    }
    int64_t first, last;
    Touched_Rows(*pipe, Y, first, last);
    if (tiles->height != pipe->target.height) {
        Flush();
        tiles->Size_Bins(pipe->target.height);
    }
    tiles->Queue_Triangle(a, b, c, first, last);
    if (tiles->Full())
        Flush();
}

void Rasterizer::Clear(const Clear_Values& values) {
    if (!tiles) {
        Clear_Rows(values, 0, values.target.height - 1);
        return;
    }
    if (tiles->height != values.target.height) {
        Flush();
        tiles->Size_Bins(values.target.height);
    }
    tiles->Queue_Clear(values);
    if (tiles->Full())
        Flush();
}

void Rasterizer::Flush() {
    if (!tiles || tiles->Empty())
        return;
    tiles->Run(stats);
    pipe = tiles->Current();
}

const Device_Statistics& Rasterizer::Statistics() {
    Flush();
    return stats;
}

void Rasterizer::Reset_Statistics() {
    Flush();
    stats = Device_Statistics{};
}

} // namespace gpu::detail
