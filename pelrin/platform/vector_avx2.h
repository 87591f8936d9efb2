// The 32-byte register type of the AVX2 forms, which the kernels written once over a register
// type are instantiated with. Only files built for AVX2 (*_avx2.cpp) include it, where __AVX2__
// is defined.
//
// The type sits in an unnamed namespace: each file that includes it has its own copy, and so has
// every template instantiated with it, so no inline function compiled for AVX2 is shared with
// plain code (which would run it on a processor without AVX2).
#pragma once

#if !defined(__AVX2__)
#error "vector_avx2.h is for files built with AVX2"
#endif

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace pelrin::avx2 {
namespace {

struct v256 {
    using T = __m256i;
    static constexpr size_t lanes16 = 16, bytes = 32;
    static T load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void store(void* p, T v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T set8(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    static T set16(uint16_t v) { return _mm256_set1_epi16(short(v)); }
    static T set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static T set64(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
    static uint64_t low64(T v) { return uint64_t(_mm256_extract_epi64(v, 0)); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); } // ~a & b
    static T select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T mulhi_u16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T adds_u16(T a, T b) { return _mm256_adds_epu16(a, b); }
    static T subs_u16(T a, T b) { return _mm256_subs_epu16(a, b); }
    static T min_u16(T a, T b) { return _mm256_min_epu16(a, b); }
    static T min_i16(T a, T b) { return _mm256_min_epi16(a, b); }
    static T adds_u8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T subs_u8(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T cmpeq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
    static T cmpeq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    static T cmpeq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    template <int K> static T slli16(T a) { return _mm256_slli_epi16(a, K); }
    template <int K> static T srli16(T a) { return _mm256_srli_epi16(a, K); }
    template <int K> static T slli32(T a) { return _mm256_slli_epi32(a, K); }
    template <int K> static T srli32(T a) { return _mm256_srli_epi32(a, K); }
    template <int K> static T srai32(T a) { return _mm256_srai_epi32(a, K); }
    // The packing works within each 128-bit half; the 64-bit quarters are put back in order.
    static T pack32(T a, T b) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
    // The 32-bit lanes of a then b shifted right by Shift, each kept to its low 16 bits. The
    // callers' shifted lanes fit 16 bits, so the unsigned pack keeps them; it too works within
    // each 128-bit half.
    template <int Shift> static T narrow(T a, T b) {
        const T packed = _mm256_packus_epi32(_mm256_srli_epi32(a, Shift), _mm256_srli_epi32(b, Shift));
        return _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
    }
    static T swap_pairs32(T a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    // The bytes of the first or second half, in order, each in the high byte of a 16-bit lane.
    // The unpacking works within each 128-bit half: the quarters are put first so that each half
    // unpacks its own.
    static T spread_lo(T v) {
        return _mm256_unpacklo_epi8(_mm256_setzero_si256(), _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    static T spread_hi(T v) {
        return _mm256_unpackhi_epi8(_mm256_setzero_si256(), _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    // Each 64-bit quarter plus the quarters before it (16-bit lanes); the last quarter in all four.
    static T prefix64(T a) {
        const T halves = _mm256_add_epi16(a, _mm256_slli_si256(a, 8)); // within each 128-bit half
        const T low_total = _mm256_permute4x64_epi64(halves, _MM_SHUFFLE(1, 1, 1, 1));
        return _mm256_add_epi16(halves, _mm256_blend_epi32(low_total, _mm256_setzero_si256(), 0x0F));
    }
    static T last64(T a) { return _mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 3, 3, 3)); }
    static bool all_set(T m) { return _mm256_movemask_epi8(m) == -1; }
};

} // namespace
} // namespace pelrin::avx2
