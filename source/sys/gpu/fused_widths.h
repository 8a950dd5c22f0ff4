// The lane types of the fused span loops (fused_span.inc) on x86-64: four lanes on SSE2
// (fused_sse2), eight on AVX2 (fused_avx2) and, for AVX-512, eight lanes for the walk with
// sixteen for the shading (fused_avx512::walk), each with the pixel arithmetic of
// fused_lanes.inc. Included by the fused loops' files (fused_<lanes>_<format>.cpp) after
// raster_inside.h. Not for use outside source/sys/gpu.
#pragma once

#include "sys/gpu/raster_inside.h"

namespace gpu::detail {

#if GPU_SSE2

// The lane operations whose intrinsics differ only in their width prefix P (_mm, _mm256) and
// integer-vector suffix V (si128, si256), for a lane type with I and F declared.
#define GPU_LANE_OPS(P, V)                                                                         \
    /* A lane constant as a value the compiler cannot see into, so that the loops keep it in a */  \
    /* register or read it from the stack instead of making it anew (three instructions) at  */    \
    /* every use; other values unchanged. */                                                       \
    template <class T> static T Held(T v, bool constant) {                                         \
        if (constant)                                                                              \
            asm("" : "+v"(v));                                                                     \
        return v;                                                                                  \
    }                                                                                              \
    static I Zero() {                                                                              \
        return P##_setzero_##V();                                                                  \
    }                                                                                              \
    static I Set(int v) {                                                                          \
        return Held(P##_set1_epi32(v), __builtin_constant_p(v));                                   \
    }                                                                                              \
    static I Set16(int v) {                                                                        \
        return Held(P##_set1_epi16(short(v)), __builtin_constant_p(v));                            \
    }                                                                                              \
    static F Setf(float v) {                                                                       \
        return Held(P##_set1_ps(v), __builtin_constant_p(v));                                      \
    }                                                                                              \
    static I Load(const void* p) {                                                                 \
        return P##_loadu_##V(static_cast<const I*>(p));                                            \
    }                                                                                              \
    static void Store(void* p, I v) {                                                              \
        P##_storeu_##V(static_cast<I*>(p), v);                                                     \
    }                                                                                              \
    static I Add(I a, I b) {                                                                       \
        return P##_add_epi32(a, b);                                                                \
    }                                                                                              \
    static I Mulhi_U16(I a, I b) {                                                                 \
        return P##_mulhi_epu16(a, b);                                                              \
    }                                                                                              \
    static I Sub(I a, I b) {                                                                       \
        return P##_sub_epi32(a, b);                                                                \
    }                                                                                              \
    static I And(I a, I b) {                                                                       \
        return P##_and_##V(a, b);                                                                  \
    }                                                                                              \
    static I Or(I a, I b) {                                                                        \
        return P##_or_##V(a, b);                                                                   \
    }                                                                                              \
    static I Andnot(I a, I b) {                                                                    \
        return P##_andnot_##V(a, b);                                                               \
    } /* ~a & b */                                                                                 \
    template <int B> static I Sra(I a) {                                                           \
        return P##_srai_epi32(a, B);                                                               \
    }                                                                                              \
    template <int B> static I Srl(I a) {                                                           \
        return P##_srli_epi32(a, B);                                                               \
    }                                                                                              \
    template <int B> static I Sll(I a) {                                                           \
        return P##_slli_epi32(a, B);                                                               \
    }                                                                                              \
    static I Add64(I a, I b) {                                                                     \
        return P##_add_epi64(a, b);                                                                \
    }                                                                                              \
    /* The high halves of the 64-bit lanes of a and b, two of each per 128 bits. */                \
    static I High32(I a, I b) {                                                                    \
        return P##_castps_##V(P##_shuffle_ps(P##_cast##V##_ps(a), P##_cast##V##_ps(b), 0xDD));     \
    }                                                                                              \
    static I Add16(I a, I b) {                                                                     \
        return P##_add_epi16(a, b);                                                                \
    }                                                                                              \
    static I Sub16(I a, I b) {                                                                     \
        return P##_sub_epi16(a, b);                                                                \
    }                                                                                              \
    static I Mul16(I a, I b) {                                                                     \
        return P##_mullo_epi16(a, b);                                                              \
    }                                                                                              \
    static I Min16(I a, I b) {                                                                     \
        return P##_min_epi16(a, b);                                                                \
    }                                                                                              \
    static I Max16(I a, I b) {                                                                     \
        return P##_max_epi16(a, b);                                                                \
    }                                                                                              \
    template <int B> static I Srl16(I a) {                                                         \
        return P##_srli_epi16(a, B);                                                               \
    }                                                                                              \
    template <int B> static I Sll16(I a) {                                                         \
        return P##_slli_epi16(a, B);                                                               \
    }                                                                                              \
    static I Unpack_Lo8(I a) {                                                                     \
        return P##_unpacklo_epi8(a, Zero());                                                       \
    }                                                                                              \
    static I Unpack_Hi8(I a) {                                                                     \
        return P##_unpackhi_epi8(a, Zero());                                                       \
    }                                                                                              \
    static I Unpack_Lo32(I a, I b) {                                                               \
        return P##_unpacklo_epi32(a, b);                                                           \
    }                                                                                              \
    static I Unpack_Hi32(I a, I b) {                                                               \
        return P##_unpackhi_epi32(a, b);                                                           \
    }                                                                                              \
    static I Packus16(I a, I b) {                                                                  \
        return P##_packus_epi16(a, b);                                                             \
    }                                                                                              \
    static F Addf(F a, F b) {                                                                      \
        return P##_add_ps(a, b);                                                                   \
    }                                                                                              \
    static F Subf(F a, F b) {                                                                      \
        return P##_sub_ps(a, b);                                                                   \
    }                                                                                              \
    static F Mulf(F a, F b) {                                                                      \
        return P##_mul_ps(a, b);                                                                   \
    }                                                                                              \
    static F Divf(F a, F b) {                                                                      \
        return P##_div_ps(a, b);                                                                   \
    }                                                                                              \
    static F Maxf(F a, F b) {                                                                      \
        return P##_max_ps(a, b);                                                                   \
    }                                                                                              \
    static F Minf(F a, F b) {                                                                      \
        return P##_min_ps(a, b);                                                                   \
    }                                                                                              \
    static F To_Float(I a) {                                                                       \
        return P##_cvtepi32_ps(a);                                                                 \
    }                                                                                              \
    static I To_Int(F a) {                                                                         \
        return P##_cvttps_epi32(a);                                                                \
    }                                                                                              \
    static I As_Int(F a) {                                                                         \
        return P##_castps_##V(a);                                                                  \
    }                                                                                              \
    static F As_Float(I a) {                                                                       \
        return P##_cast##V##_ps(a);                                                                \
    }

// The operations whose intrinsics have no 512-bit form of the same name: the 64-bit broadcast,
// and the comparisons, which give all-ones lanes in a vector register at these widths.
#define GPU_VECTOR_COMPARES(P, V)                                                                  \
    static I Set64(int64_t v) {                                                                    \
        return Held(P##_set1_epi64x(v), __builtin_constant_p(v));                                  \
    }                                                                                              \
    static I Gt(I a, I b) {                                                                        \
        return P##_cmpgt_epi32(a, b);                                                              \
    }                                                                                              \
    static I Eq(I a, I b) {                                                                        \
        return P##_cmpeq_epi32(a, b);                                                              \
    }                                                                                              \
    /* Bit i: lane i's top bit. */                                                                 \
    static int Mask_Bits(I m) {                                                                    \
        return P##_movemask_ps(P##_cast##V##_ps(m));                                               \
    }

namespace fused_sse2 {

// Four lanes on SSE2 (the operations SSE2 lacks made of others; texel and table reads one lane
// at a time).
struct S {
    using I = __m128i;
    using F = __m128;
    static constexpr int N = 4;
    static constexpr int FULL = 0xF;
    GPU_LANE_OPS(_mm, si128)
    GPU_VECTOR_COMPARES(_mm, si128)
    // Step(start, step, k) in 64-bit lanes for the pixels k of the first (0, 1) or the second
    // (2, 3) register of a pair whose high halves High32 puts in order.
    static I Depth_Lanes(int64_t start, int64_t step, bool first) {
        const int k = first ? 0 : 2;
        return _mm_set_epi64x(Step(start, step, k + 1), Step(start, step, k));
    }
    // step * lane, wrapping.
    static I Ramp(int32_t step) {
        const I s = Set(step);
        return _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(s, 4), _mm_slli_si128(s, 8)),
                             _mm_slli_si128(s, 12));
    }

    static I Lanes() { return _mm_setr_epi32(0, 1, 2, 3); }
    static I Load_U16(const void* p) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(static_cast<const __m128i*>(p)), Zero());
    }
    static void Store_U16(void* p, I v) { // lanes 0..65535
        const I biased = _mm_sub_epi32(v, Set(32768));
        const I packed = _mm_xor_si128(_mm_packs_epi32(biased, biased), Set16(-32768));
        _mm_storel_epi64(static_cast<__m128i*>(p), packed);
    }
    static int First(I v) { return _mm_cvtsi128_si32(v); }
    static constexpr bool LANE_LEVELS = false; // Gather and Sllv go lane by lane
    // The span starts go plane by plane (Color_Starts, Float_Starts, Depth_Start); never called.
    static constexpr bool ALL_STARTS = false;
    static void All_Starts(const All_Planes&, double, double, int64_t&, int32_t*, float*) {}
    static constexpr bool MULHRS = false; // no rounding high multiply before SSSE3
    // The low byte of each 32-bit lane of v in the four 16-bit lanes of its pixel: lo those of
    // the pixels Unpack_Lo8 widens, hi those of Unpack_Hi8.
    static void Spread_Low_Bytes(I v, I& lo, I& hi) {
        const I low = And(v, Set(255));
        const I twice = Or(low, Sll<16>(low));
        lo = Unpack_Lo32(twice, twice);
        hi = Unpack_Hi32(twice, twice);
    }
    static void Color_Starts(const Start_Planes& p, double ox, double oy, int32_t* out) {
        Color_Starts_Scalar(p, ox, oy, out);
    }
    static void Float_Starts(const Start_Planes& p, double ox, double oy, float* out) {
        Float_Starts_Scalar(p, ox, oy, out);
    }

    static I Blend(I mask, I a, I b) { return Or(And(mask, a), Andnot(mask, b)); }
    // The alpha lane of each pixel of 16-bit lanes (blue, green, red, alpha) in all four.
    static I Alpha16(I a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
    // The low halves of a's 32-bit lanes with the high halves of b's.
    static I Merge16(I a, I b) { return Or(And(a, Set(0xFFFF)), Andnot(Set(0xFFFF), b)); }
    static I Min(I a, I b) { return Blend(Gt(a, b), b, a); }
    static I Max(I a, I b) { return Blend(Gt(a, b), a, b); }
    static I Sll_Count(I a, int count) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(count)); }
    static I Sllv(I a, I count) {
        alignas(16) int32_t v[4], c[4];
        Store(v, a);
        Store(c, count);
        for (int i = 0; i < 4; ++i)
            v[i] = int32_t(uint32_t(v[i]) << c[i]);
        return Load(v);
    }
    static I Ltf(F a, F b) { return _mm_castps_si128(_mm_cmplt_ps(a, b)); }
    // floor(a) of values within +-2^30: the truncation, less one where it rose.
    static I Floor_Int(F a) {
        const I i = To_Int(a);
        return Add(i, Ltf(a, To_Float(i)));
    }

    // base[index] per lane.
    static I Gather(const uint32_t* base, I index) {
        alignas(16) int32_t i[4];
        Store(i, index);
        return _mm_setr_epi32(int(base[i[0]]), int(base[i[1]]), int(base[i[2]]), int(base[i[3]]));
    }
    // table[index] per lane for indices 0 .. 15.
    static I Lookup_16(const int32_t* table, I index) {
        return Gather(reinterpret_cast<const uint32_t*>(table), index);
    }
    // base[index] and base[index + 1] per lane.
    static void Gather_Pair(const uint32_t* base, I index, I& first, I& second) {
        first = Gather(base, index);
        second = Gather(base + 1, index);
    }
};

// The shading works on the walk's lanes.
using Shade_Lanes = S;
constexpr int JOIN = 1;
inline S::I Part_Of(S::I v, int) {
    return v;
}

#include "sys/gpu/fused_lanes.inc"

} // namespace fused_sse2

#if GPU_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace fused_avx2 {

// Eight lanes on AVX2.
struct S {
    using I = __m256i;
    using F = __m256;
    static constexpr int N = 8;
    static constexpr int FULL = 0xFF;
    GPU_LANE_OPS(_mm256, si256)
    GPU_VECTOR_COMPARES(_mm256, si256)
    // As for SSE2; 128-bit halves work apart, so the first register holds the pixels 0, 1, 4,
    // 5 and the second 2, 3, 6, 7.
    static I Depth_Lanes(int64_t start, int64_t step, bool first) {
        const int k = first ? 0 : 2;
        return _mm256_set_epi64x(Step(start, step, k + 5), Step(start, step, k + 4),
                                 Step(start, step, k + 1), Step(start, step, k));
    }
    static I Ramp(int32_t step) { return _mm256_mullo_epi32(Set(step), Lanes()); }

    static I Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static I Load_U16(const void* p) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(static_cast<const __m128i*>(p)));
    }
    static void Store_U16(void* p, I v) { // lanes 0..65535
        const I packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
        _mm_storeu_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
    static int First(I v) { return _mm256_cvtsi256_si32(v); }
    static constexpr bool LANE_LEVELS = true;
    static constexpr bool ALL_STARTS = false; // as for SSE2
    static void All_Starts(const All_Planes&, double, double, int64_t&, int32_t*, float*) {}
    // (a b + 2^14) >> 15 of signed 16-bit lanes (the product's rounded high half).
    static constexpr bool MULHRS = true;
    static I Mulhrs16(I a, I b) { return _mm256_mulhrs_epi16(a, b); }
    static void Spread_Low_Bytes(I v, I& lo, I& hi) { // as for SSE2, one byte shuffle each
        const char z = char(0x80);
        lo = _mm256_shuffle_epi8(v,
                                 _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z, 0,
                                                  z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z));
        hi = _mm256_shuffle_epi8(v, _mm256_setr_epi8(8, z, 8, z, 8, z, 8, z, 12, z, 12, z, 12, z,
                                                     12, z, 8, z, 8, z, 8, z, 8, z, 12, z, 12, z,
                                                     12, z, 12, z));
    }
    // The planes' values at (ox, oy), with the operations of Plane::Eval.
    static __m256d Evals(const Start_Planes& p, double ox, double oy) {
        const __m256d x = _mm256_mul_pd(_mm256_load_pd(p.dx), _mm256_set1_pd(ox));
        const __m256d y = _mm256_mul_pd(_mm256_load_pd(p.dy), _mm256_set1_pd(oy));
        return _mm256_add_pd(_mm256_add_pd(_mm256_load_pd(p.at), x), y);
    }
    // Color_Starts_Scalar on the four lanes at once: To_Fixed's limits (max and min give the
    // lower limit for a value that is not a number) and floor; the floors lie within 32 bits.
    static void Color_Starts(const Start_Planes& p, double ox, double oy, int32_t* out) {
        const __m256d half = _mm256_set1_pd(0.5);
        __m256d t = _mm256_add_pd(
            _mm256_mul_pd(_mm256_add_pd(Evals(p, ox, oy), half), _mm256_set1_pd(COLOR_ONE)), half);
        t = _mm256_max_pd(t, _mm256_set1_pd(-COLOR_LIMIT));
        t = _mm256_min_pd(t, _mm256_set1_pd(COLOR_LIMIT));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(_mm256_floor_pd(t)));
    }
    static void Float_Starts(const Start_Planes& p, double ox, double oy, float* out) {
        _mm_storeu_ps(out, _mm256_cvtpd_ps(Evals(p, ox, oy)));
    }

    static I Blend(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }
    static I Alpha16(I a) { // one byte shuffle
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14,
                                                       15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15,
                                                       14, 15, 14, 15, 14, 15));
    }
    static I Merge16(I a, I b) { return _mm256_blend_epi16(a, b, 0xAA); }
    static I Min(I a, I b) { return _mm256_min_epi32(a, b); }
    static I Max(I a, I b) { return _mm256_max_epi32(a, b); }
    static I Sll_Count(I a, int count) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(count)); }
    static I Sllv(I a, I count) { return _mm256_sllv_epi32(a, count); }

    static I Ltf(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
    static I Floor_Int(F a) { return To_Int(_mm256_floor_ps(a)); }

    static I Gather(const uint32_t* base, I index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
    }
    // table[index] per lane for indices 0 .. 15: two lane permutes instead of a gather.
    static I Lookup_16(const int32_t* table, I index) {
        const I low = _mm256_permutevar8x32_epi32(Load(table), index);
        const I high = _mm256_permutevar8x32_epi32(Load(table + 8), index);
        return Blend(Gt(index, Set(7)), high, low);
    }
    // base[index] and base[index + 1] per lane, as 64-bit reads (lanes 0, 1, 4, 5 and 2, 3, 6,
    // 7 read apart, so that the halves unzip in order).
    static void Gather_Pair(const uint32_t* base, I index, I& first, I& second) {
        const I order =
            _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
        const long long* pairs = reinterpret_cast<const long long*>(base);
        const F a =
            _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(order), 4));
        const F b = _mm256_castsi256_ps(
            _mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(order, 1), 4));
        first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
        second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
    }
};

using Shade_Lanes = S;
constexpr int JOIN = 1;
inline S::I Part_Of(S::I v, int) {
    return v;
}

#include "sys/gpu/fused_lanes.inc"

} // namespace fused_avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if GPU_AVX512
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"))),   \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl")
// The compiler's own AVX-512 intrinsics start from undefined registers, which it then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace fused_avx512 {

// Sixteen lanes on AVX-512 for the shading: the walk and the depth test run eight lanes wide
// (AVX2, with AVX-512's registers), and two groups of the walk are shaded in each register,
// so that lanes a wide group would leave idle at span ends are not shaded. Masks stay all-ones
// lanes in vector registers, as on the narrower widths; compares go through a mask register.
struct S {
    using I = __m512i;
    using F = __m512;
    static constexpr int N = 16;
    static constexpr int FULL = 0xFFFF;
    GPU_LANE_OPS(_mm512, si512)
    static I Set64(int64_t v) { return Held(_mm512_set1_epi64(v), __builtin_constant_p(v)); }
    static I Gt(I a, I b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
    static I Eq(I a, I b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
    static int Mask_Bits(I m) { return int(_mm512_movepi32_mask(m)); }
    static int First(I v) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(v)); }
    static constexpr bool LANE_LEVELS = true;
    static constexpr bool MULHRS = true;
    static I Mulhrs16(I a, I b) { return _mm512_mulhrs_epi16(a, b); }
    // A byte shuffle repeated in every 128 bits.
    static I Shuffle_Bytes(I v, __m128i pattern) {
        return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(pattern));
    }
    static void Spread_Low_Bytes(I v, I& lo, I& hi) {
        const char z = char(0x80);
        lo = Shuffle_Bytes(v, _mm_setr_epi8(0, z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z));
        hi = Shuffle_Bytes(v, _mm_setr_epi8(8, z, 8, z, 8, z, 8, z, 12, z, 12, z, 12, z, 12, z));
    }

    // The bytes of a where mask's byte has its top bit set, else those of b.
    static I Blend(I mask, I a, I b) {
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(mask), b, a);
    }
    static I Alpha16(I a) {
        return Shuffle_Bytes(a,
                             _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    }
    static I Merge16(I a, I b) { return _mm512_mask_blend_epi16(0xAAAAAAAAu, a, b); }
    static I Min(I a, I b) { return _mm512_min_epi32(a, b); }
    static I Max(I a, I b) { return _mm512_max_epi32(a, b); }
    static I Sll_Count(I a, int count) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(count)); }
    static I Sllv(I a, I count) { return _mm512_sllv_epi32(a, count); }
    static I Floor_Int(F a) {
        return To_Int(_mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }

    static I Gather(const uint32_t* base, I index) {
        return _mm512_i32gather_epi32(index, base, 4);
    }
    // table[index] per lane for indices 0 .. 15: one lane permute.
    static I Lookup_16(const int32_t* table, I index) {
        return _mm512_permutexvar_epi32(index, Load(table));
    }
    // base[index] and base[index + 1] per lane, as 64-bit reads ordered as for AVX2.
    static void Gather_Pair(const uint32_t* base, I index, I& first, I& second) {
        const I order = _mm512_permutexvar_epi32(
            _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15), index);
        const F a =
            _mm512_castsi512_ps(_mm512_i32gather_epi64(_mm512_castsi512_si256(order), base, 4));
        const F b = _mm512_castsi512_ps(
            _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(order, 1), base, 4));
        first = _mm512_castps_si512(_mm512_shuffle_ps(a, b, 0x88));
        second = _mm512_castps_si512(_mm512_shuffle_ps(a, b, 0xDD));
    }
};

#include "sys/gpu/fused_lanes.inc"

namespace walk {

// The walk's eight lanes, with the span starts of a row made in one register of doubles.
struct S : fused_avx2::S {
    static constexpr bool ALL_STARTS = true;
    // The starts at (ox, oy): the depth, the diffuse channels c[0..3] and the texture
    // coordinates t[0..2] (t[3] is overwritten).
    static void All_Starts(const All_Planes& p, double ox, double oy, int64_t& z, int32_t* c,
                           float* t) {
        const __m512d x = _mm512_mul_pd(_mm512_load_pd(p.dx), _mm512_set1_pd(ox));
        const __m512d y = _mm512_mul_pd(_mm512_load_pd(p.dy), _mm512_set1_pd(oy));
        const __m512d v = _mm512_add_pd(_mm512_add_pd(_mm512_load_pd(p.at), x), y);
        const __m512d half = _mm512_set1_pd(0.5), limit = _mm512_load_pd(p.limit);
        __m512d f = _mm512_add_pd(
            _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(v, _mm512_load_pd(p.scale)), half),
                          _mm512_load_pd(p.one)),
            half);
        // To_Fixed's limits (max and min give the lower limit for a value that is not a
        // number) and floor.
        f = _mm512_max_pd(f, _mm512_sub_pd(_mm512_setzero_pd(), limit));
        f = _mm512_min_pd(f, limit);
        const __m512i fixed =
            _mm512_cvttpd_epi64(_mm512_roundscale_pd(f, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        static_assert(All_Planes::COLOR == 0 && All_Planes::TEXTURE == 4 && All_Planes::DEPTH == 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c),
                         _mm256_castsi256_si128(_mm512_cvtepi64_epi32(fixed)));
        _mm_storeu_ps(t, _mm256_extractf128_ps(_mm512_cvtpd_ps(v), 1));
        z = _mm_extract_epi64(_mm512_extracti64x2_epi64(fixed, 3), 1);
    }
};
using Shade_Lanes = fused_avx512::S;
constexpr int JOIN = 2;
// Two groups of the walk in one register of the shading, and back.
inline Shade_Lanes::I Join(__m256i a, __m256i b) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
}
inline Shade_Lanes::F Join(__m256 a, __m256 b) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(a), b, 1);
}
inline __m256i Part_Of(__m512i v, int j) {
    return j ? _mm512_extracti64x4_epi64(v, 1) : _mm512_castsi512_si256(v);
}

} // namespace walk

} // namespace fused_avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
#endif // GPU_AVX512
#endif // GPU_AVX2

#undef GPU_LANE_OPS
#undef GPU_VECTOR_COMPARES

#endif // GPU_SSE2

} // namespace gpu::detail
