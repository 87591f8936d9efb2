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
// Four pixels to four results in 32-bit lanes. Masked in place, red and blue sit in bits 3-7 of
// their 16-bit halves and one multiply-add moves both next to the green bits, which stay where
// they are: the packed value lands at bit 5 (16-bit) or bit 6 (15-bit) of the lane.
template <bool Swap, bool To16> inline __m128i pack4(__m128i v) {
    const __m128i m_rb = _mm_set1_epi32(0x00F800F8);
    const __m128i m_g = _mm_set1_epi32(To16 ? 0xFC00 : 0xF800);
    constexpr uint32_t low_weight = To16 ? 4 : 8; // to the low field
    constexpr uint32_t high_weight = 8192;        // to the high field
    // Lanes: blue in the low half, red in the high half.
    const __m128i weights = Swap ? _mm_set1_epi32(int32_t(low_weight << 16 | high_weight))
                                 : _mm_set1_epi32(int32_t(high_weight << 16 | low_weight));
    return _mm_or_si128(_mm_madd_epi16(_mm_and_si128(v, m_rb), weights), _mm_and_si128(v, m_g));
}

// Eight lanes to eight 16-bit words. 16-bit values are moved to the top of their lanes and
// shifted back with sign, so that the signed pack keeps their bits.
template <bool To16> inline __m128i pack8(__m128i a, __m128i b) {
    if constexpr (To16) {
        a = _mm_srai_epi32(_mm_slli_epi32(a, 11), 16);
        b = _mm_srai_epi32(_mm_slli_epi32(b, 11), 16);
    } else {
        a = _mm_srli_epi32(a, 6);
        b = _mm_srli_epi32(b, 6);
    }
    return _mm_packs_epi32(a, b);
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

template <bool Swap, bool To16> void from32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 2);
    uint32_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels a step, walking pointers (index arithmetic costs as much as the work here).
    i = n - n % 16;
    for (const uint8_t* end = s + 4 * size_t(i); s != end; s += 64, d += 32) {
        __m128i a = pack4<Swap, To16>(load(s)), b = pack4<Swap, To16>(load(s + 16));
        __m128i c = pack4<Swap, To16>(load(s + 32)), e = pack4<Swap, To16>(load(s + 48));
        store(d, pack8<To16>(a, b));
        store(d + 16, pack8<To16>(c, e));
    }
    if (n - i >= 8) {
        store(d, pack8<To16>(pack4<Swap, To16>(load(s)), pack4<Swap, To16>(load(s + 16))));
        s += 32, d += 16, i += 8;
    }
#endif
    convert32_row<Swap, To16>(s, d, n - i);
}

} // namespace

void conv_32to15_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<false, false>(s, d, n); }
void conv_32to15_mmx_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<true, false>(s, d, n); }
void conv_32to16_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<false, true>(s, d, n); }
void conv_32to16_mmx_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<true, true>(s, d, n); }

} // namespace pelrin
