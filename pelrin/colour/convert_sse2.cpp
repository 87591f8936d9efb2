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
// Four pixels to four 16-bit results in 32-bit lanes. Red and blue are narrowed together: after
// the shift each sits in the low bits of its own 16-bit half, and one multiply-add places them.
template <bool Swap, bool To16> inline __m128i pack4(__m128i v) {
    constexpr int hi_shift = To16 ? 11 : 10;
    const __m128i m_rb = _mm_set1_epi32(0x001F001F);
    // Low half (blue) times its weight plus high half (red) times its weight.
    const __m128i weights = Swap ? _mm_set1_epi32(int32_t(1u << 16 | (1u << hi_shift)))
                                 : _mm_set1_epi32(int32_t((1u << hi_shift) << 16 | 1u));
    const __m128i m_g = _mm_set1_epi32(To16 ? 0x07E0 : 0x03E0);
    __m128i rb = _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(v, 3), m_rb), weights);
    __m128i g = _mm_and_si128(_mm_srli_epi32(v, To16 ? 5 : 6), m_g);
    return _mm_or_si128(rb, g);
}

// Eight results to eight 16-bit words. 16-bit results can exceed the signed range of the pack,
// so they are moved down by 0x8000 first and back up after.
template <bool To16> inline __m128i pack8(__m128i a, __m128i b) {
    if constexpr (To16) {
        const __m128i bias32 = _mm_set1_epi32(0x8000);
        const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
        return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32)), bias16);
    } else {
        return _mm_packs_epi32(a, b);
    }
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
    for (; i + 16 <= n; i += 16) {
        const uint8_t* p = s + 4 * i;
        __m128i a = pack4<Swap, To16>(load(p)), b = pack4<Swap, To16>(load(p + 16));
        __m128i c = pack4<Swap, To16>(load(p + 32)), e = pack4<Swap, To16>(load(p + 48));
        store(d + 2 * i, pack8<To16>(a, b));
        store(d + 2 * i + 16, pack8<To16>(c, e));
    }
    for (; i + 8 <= n; i += 8) {
        const uint8_t* p = s + 4 * i;
        store(d + 2 * i, pack8<To16>(pack4<Swap, To16>(load(p)), pack4<Swap, To16>(load(p + 16))));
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
