// The Sub, Average and Paeth filters on 16-byte SSE2 registers (the x86-64 baseline; elsewhere the
// plain loops serve), instantiated from png_filters_steps_simd.h.
#include "pelrin/image/png/png_filters_simd.h"
#include "pelrin/image/png/png_filters_steps_simd.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pelrin::pnglib {

namespace {

struct v128 {
    using T = __m128i;
    static constexpr size_t bytes = 16;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set8(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static T set16(uint16_t v) { return _mm_set1_epi16(short(v)); }
    static T from32(uint32_t v) { return _mm_cvtsi32_si128(int(v)); }
    static uint32_t to32(T v) { return uint32_t(_mm_cvtsi128_si32(v)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T add8(T a, T b) { return _mm_add_epi8(a, b); }
    static T sub8(T a, T b) { return _mm_sub_epi8(a, b); }
    static T avg_u8(T a, T b) { return _mm_avg_epu8(a, b); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T max_i16(T a, T b) { return _mm_max_epi16(a, b); }
    static T min_i16(T a, T b) { return _mm_min_epi16(a, b); }
    static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    template <int K> static T slli_bytes(T a) { return _mm_slli_si128(a, K); }
    template <int K> static T srli_bytes(T a) { return _mm_srli_si128(a, K); }
};
using steps = filter_steps<v128>;

} // namespace

bool subfilt_decode_simd(uint8_t* row, uint32_t n, uint32_t b) {
    switch (b) {
    case 1:
        steps::sub<1>(row, n);
        return true;
    case 2:
        steps::sub<2>(row, n);
        return true;
    case 3:
        steps::sub<3>(row, n);
        return true;
    default:
        return false; // 4-byte pixels: the plain loop is already as fast
    }
}

// Single-byte pixels keep the plain loops: a vector step per byte costs more than it saves.
bool averagefilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 2:
        steps::average<2>(row, prior, n);
        return true;
    case 3:
        steps::average<3>(row, prior, n);
        return true;
    case 4:
        steps::average<4>(row, prior, n);
        return true;
    default:
        return false;
    }
}

bool paethfilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 2:
        steps::paeth<2>(row, prior, n);
        return true;
    case 3:
        steps::paeth<3>(row, prior, n);
        return true;
    case 4:
        steps::paeth<4>(row, prior, n);
        return true;
    default:
        return false;
    }
}

} // namespace pelrin::pnglib

#else

namespace pelrin::pnglib {
bool subfilt_decode_simd(uint8_t*, uint32_t, uint32_t) { return false; }
bool averagefilt_decode_simd(uint8_t*, const uint8_t*, uint32_t, uint32_t) { return false; }
bool paethfilt_decode_simd(uint8_t*, const uint8_t*, uint32_t, uint32_t) { return false; }
} // namespace pelrin::pnglib

#endif
