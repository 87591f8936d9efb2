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
#include <emmintrin.h>

namespace pelrin::sse2 {
namespace {

struct v128 {
    using T = __m128i;
    static constexpr size_t lanes16 = 8, bytes = 16;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set16(uint16_t v) { return _mm_set1_epi16(short(v)); }
    static T set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); } // ~a & b
    static T select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T mulhi_u16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T madd16(T a, T b) { return _mm_madd_epi16(a, b); }
    static T adds_u16(T a, T b) { return _mm_adds_epu16(a, b); }
    static T subs_u16(T a, T b) { return _mm_subs_epu16(a, b); }
    static T min_u16(T a, T b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); } // a - (a - b if above)
    static T adds_u8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subs_u8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T cmpeq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    template <int K> static T slli16(T a) { return _mm_slli_epi16(a, K); }
    template <int K> static T srli16(T a) { return _mm_srli_epi16(a, K); }
    template <int K> static T slli32(T a) { return _mm_slli_epi32(a, K); }
    template <int K> static T srli32(T a) { return _mm_srli_epi32(a, K); }
    template <int K> static T srai32(T a) { return _mm_srai_epi32(a, K); }
    static T pack32(T a, T b) { return _mm_packs_epi32(a, b); }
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
