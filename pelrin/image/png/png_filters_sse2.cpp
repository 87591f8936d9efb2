// Average and Paeth filters for 4-byte pixels with SSE2: one pixel per step in 16-bit
// lanes, the same arithmetic as the plain loops (the x86-64 baseline; elsewhere the plain loops
// serve).
#include "pelrin/image/png/png_filters_simd.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pelrin::pnglib {

namespace {

inline __m128i load_pixel(const uint8_t* p, uint32_t b) {
    uint32_t v = 0;
    std::memcpy(&v, p, b);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

inline void store_pixel(uint8_t* p, __m128i v, uint32_t b) {
    const uint32_t w = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    std::memcpy(p, &w, b);
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Pixels are stepped B bytes at a time (B <= 4).
template <uint32_t B> void average_sse2(uint8_t* row, const uint8_t* prior, uint32_t n) {
    const __m128i mask = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + B <= n; i += B) {
        const __m128i up = load_pixel(prior + i, B), x = load_pixel(row + i, B);
        a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, up), 1)), mask);
        store_pixel(row + i, a, B);
    }
    for (; i < n; ++i) row[i] = uint8_t(row[i] + (((i >= B ? row[i - B] : 0) + prior[i]) >> 1));
}

template <uint32_t B> void paeth_sse2(uint8_t* row, const uint8_t* prior, uint32_t n) {
    const __m128i mask = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + B <= n; i += B) {
        const __m128i b = load_pixel(prior + i, B), x = load_pixel(row + i, B);
        const __m128i db = _mm_sub_epi16(b, c), da = _mm_sub_epi16(a, c);
        // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|
        const __m128i pa = abs16(db), pb = abs16(da), pc = abs16(_mm_add_epi16(da, db));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i use_a = _mm_cmpeq_epi16(pa, smallest), use_b = _mm_cmpeq_epi16(pb, smallest);
        const __m128i b_or_c = _mm_or_si128(_mm_and_si128(use_b, b), _mm_andnot_si128(use_b, c));
        const __m128i pred = _mm_or_si128(_mm_and_si128(use_a, a), _mm_andnot_si128(use_a, b_or_c));
        c = b;
        a = _mm_and_si128(_mm_add_epi16(x, pred), mask);
        store_pixel(row + i, a, B);
    }
    for (; i < n; ++i) {
        const int pa0 = i >= B ? row[i - B] : 0, pb0 = prior[i], pc0 = i >= B ? prior[i - B] : 0;
        const int p = pa0 + pb0 - pc0;
        const int da = p > pa0 ? p - pa0 : pa0 - p, db = p > pb0 ? p - pb0 : pb0 - p,
                  dc = p > pc0 ? p - pc0 : pc0 - p;
        row[i] = uint8_t(row[i] + ((da <= db && da <= dc) ? pa0 : (db <= dc ? pb0 : pc0)));
    }
}

} // namespace

// Only 4-byte pixels gain: with 3-byte pixels the partial loads and stores cost more than the
// vector arithmetic saves (measured: twice as slow as the plain loop).
bool averagefilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    if (b != 4) return false;
    average_sse2<4>(row, prior, n);
    return true;
}

bool paethfilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    if (b != 4) return false;
    paeth_sse2<4>(row, prior, n);
    return true;
}

} // namespace pelrin::pnglib

#else

namespace pelrin::pnglib {
bool averagefilt_decode_simd(uint8_t*, const uint8_t*, uint32_t, uint32_t) { return false; }
bool paethfilt_decode_simd(uint8_t*, const uint8_t*, uint32_t, uint32_t) { return false; }
} // namespace pelrin::pnglib

#endif
