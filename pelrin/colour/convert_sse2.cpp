// Vector forms of the 32 -> 15/16-bit converters: eight pixels per step, the same pixels as the
// plain forms. Without SSE2 the portable rows stand in.
#include "pelrin/colour/pixel_formats.h"
#include "pelrin/colour/pl_col.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

using namespace colour_detail;

namespace {

#if defined(__SSE2__)
template <bool Swap, bool To16> inline __m128i pack4(__m128i v) {
    const __m128i m_hi = _mm_set1_epi32(To16 ? 0xF800 : 0x7C00);
    const __m128i m_g = _mm_set1_epi32(To16 ? 0x07E0 : 0x03E0);
    const __m128i m_lo = _mm_set1_epi32(0x001F);
    __m128i hi, lo;
    if constexpr (Swap) {
        hi = _mm_and_si128(_mm_slli_epi32(v, To16 ? 8 : 7), m_hi);
        lo = _mm_and_si128(_mm_srli_epi32(v, 19), m_lo);
    } else {
        hi = _mm_and_si128(_mm_srli_epi32(v, To16 ? 8 : 9), m_hi);
        lo = _mm_and_si128(_mm_srli_epi32(v, 3), m_lo);
    }
    __m128i g = _mm_and_si128(_mm_srli_epi32(v, To16 ? 5 : 6), m_g);
    __m128i r = _mm_or_si128(_mm_or_si128(hi, g), lo);
    // Sign-extend the 16-bit results so that the signed pack keeps their bits.
    if constexpr (To16) r = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
    return r;
}
#endif

template <bool Swap, bool To16> void from32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 2);
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
        __m128i o = _mm_packs_epi32(pack4<Swap, To16>(a), pack4<Swap, To16>(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), o);
    }
#endif
    convert32_row<Swap, To16>(s + 4 * i, d + 2 * i, n - i);
}

} // namespace

void conv_32to15_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<false, false>(s, d, n); }
void conv_32to15_mmx_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<true, false>(s, d, n); }
void conv_32to16_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<false, true>(s, d, n); }
void conv_32to16_mmx_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<true, true>(s, d, n); }

} // namespace pelrin
