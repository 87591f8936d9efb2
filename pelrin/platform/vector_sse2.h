// The 16-byte register type of the SSE2 forms (the x86-64 baseline), which the kernels written
// once over a register type (image/transfer/rows_simd.h, colour/convert_simd.h, ...) are
// instantiated with. Only files built for SSE2 (*_sse2.cpp) include it, where __SSE2__ is defined.
//
// The type sits in an unnamed namespace: each file that includes it has its own copy, and so has
// every template instantiated with it, so no inline function compiled for SSE2 is shared with
// files built for other instruction sets.
#pragma once

#if !defined(__SSE2__)
#error "vector_sse2.h is for files built with SSE2"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace pelrin::sse2 {
namespace {

struct v128 {
    using T = __m128i;
    static constexpr size_t lanes16 = 8, bytes = 16;
    static T load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, T v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static T load_aligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    static void store_aligned(void* p, T v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    // The first 4 or 8 bytes, the rest 0; stores of the first 4 or 8 bytes.
    static T load32(const void* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    static T load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    static void store32(void* p, T v) {
        const int32_t w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, 4);
    }
    static void store64(void* p, T v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    static T from32(uint32_t v) { return _mm_cvtsi32_si128(int(v)); } // in the first lane, the rest 0
    static uint32_t to32(T v) { return uint32_t(_mm_cvtsi128_si32(v)); }    // the first lane
    static T zero() { return _mm_setzero_si128(); }
    static T set8(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static T set16(uint16_t v) { return _mm_set1_epi16(short(v)); }
    static T set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static T set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    static T set64x2(uint64_t lo, uint64_t hi) { return _mm_set_epi64x(int64_t(hi), int64_t(lo)); } // halves in order
    static T setr32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { // lanes in this order
        return _mm_setr_epi32(int(a), int(b), int(c), int(d));
    }
    static uint64_t low64(T v) { return uint64_t(_mm_cvtsi128_si64(v)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); } // ~a & b
    static T select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static T add8(T a, T b) { return _mm_add_epi8(a, b); }
    static T sub8(T a, T b) { return _mm_sub_epi8(a, b); }
    static T avg_u8(T a, T b) { return _mm_avg_epu8(a, b); } // rounded up
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T mulhi_u16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T madd16(T a, T b) { return _mm_madd_epi16(a, b); }
    static T adds_u16(T a, T b) { return _mm_adds_epu16(a, b); }
    static T subs_u16(T a, T b) { return _mm_subs_epu16(a, b); }
    static T min_u16(T a, T b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); } // a - (a - b if above)
    static T min_i16(T a, T b) { return _mm_min_epi16(a, b); }
    static T max_i16(T a, T b) { return _mm_max_epi16(a, b); }
    static T adds_u8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subs_u8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T cmpeq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T cmpgt16(T a, T b) { return _mm_cmpgt_epi16(a, b); } // signed
    static T cmpeq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    template <int K> static T slli16(T a) { return _mm_slli_epi16(a, K); }
    template <int K> static T srli16(T a) { return _mm_srli_epi16(a, K); }
    template <int K> static T slli32(T a) { return _mm_slli_epi32(a, K); }
    template <int K> static T srli32(T a) { return _mm_srli_epi32(a, K); }
    template <int K> static T srai32(T a) { return _mm_srai_epi32(a, K); }
    template <int K> static T slli_bytes(T a) { return _mm_slli_si128(a, K); } // the register shifted by bytes
    template <int K> static T srli_bytes(T a) { return _mm_srli_si128(a, K); }
    static T pack32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    // The bytes (32-bit lanes, 64-bit halves) of the low or high halves of a and b interleaved, a's first.
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T unpacklo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T unpacklo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T unpackhi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    // 32-bit lane D first, then C, B, A.
    template <int A, int B, int C, int D> static T shuffle32(T a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(A, B, C, D)); }
    // The bytes of the first or second half, in order, each in the high byte of a 16-bit lane.
    static T spread_lo(T v) { return _mm_unpacklo_epi8(_mm_setzero_si128(), v); }
    static T spread_hi(T v) { return _mm_unpackhi_epi8(_mm_setzero_si128(), v); }
    // Each 64-bit half plus the halves before it (16-bit lanes); the last half in both.
    static T prefix64(T a) { return _mm_add_epi16(a, _mm_slli_si128(a, 8)); }
    static T last64(T a) { return _mm_unpackhi_epi64(a, a); }
    // The 32-bit lanes of a then b shifted right by Shift, each kept to its low 16 bits: moved to
    // the top of their lanes and shifted back with sign, so that the signed pack keeps their bits.
    template <int Shift> static T narrow(T a, T b) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16 - Shift), 16),
                               _mm_srai_epi32(_mm_slli_epi32(b, 16 - Shift), 16));
    }
    static T swap_pairs32(T a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static bool all_set(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }
};

} // namespace
} // namespace pelrin::sse2
