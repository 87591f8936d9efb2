// Vector forms of the effects kernels (SSE2 where the processor has it, the same results in
// portable code elsewhere). Whole 4-byte groups of the count are processed, as the vector forms
// step 8 bytes and then 4.
#include "pelrin/image/effects/fx_forms.h"
#include "pelrin/image/effects/fx_kernels.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/transfer/rows_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

namespace {

using simd::avx2_blocks;
using simd::sse2_blocks;

#if defined(__SSE2__)
inline __m128i ldu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void stu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i ld32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
#endif

// Every byte times its lane factor shifted right by 8: bright for colour bytes and, with Fourth,
// 256 for byte 3 of each 4-byte group, which so stays as it was.
template <bool Fourth> inline uint32_t factor_of(uint32_t i, uint32_t bright) {
    return Fourth && (i & 3) == 3 ? 256u : bright;
}

// Whole 4-byte groups: blocks of the wide kernel (none without one), of 16 bytes, then bytes.
template <bool Fourth>
void brightness_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright, simd::bright_blocks wide) {
    const uint32_t bytes = count & ~3u;
    if (bytes == 0) return;
    const uint8_t* s = ptr48(src, bytes);
    uint8_t* d = ptr48(dst, bytes);
    const simd::bright_blocks narrow = Fourth ? sse2_blocks.bright32 : sse2_blocks.bright24;
    size_t groups = wide ? wide(s, d, bytes / 4, bright) : 0;
    groups += narrow(s + 4 * groups, d + 4 * groups, bytes / 4 - groups, bright);
    for (uint32_t i = uint32_t(4 * groups); i < bytes; ++i) d[i] = uint8_t(s[i] * factor_of<Fourth>(i, bright) >> 8);
}

// Saturating byte subtraction of the colour, whose fourth byte is 0.
void fade32_vec(TSelOfs32 row, uint32_t count, uint32_t colour) {
    const uint32_t bytes = count & ~3u;
    if (bytes == 0) return;
    uint8_t* p = ptr48(row, bytes);
    colour &= 0xFFFFFF;
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(int32_t(colour));
    for (; i + 16 <= bytes; i += 16) stu(p + i, _mm_subs_epu8(ldu(p + i), c));
#endif
    for (; i < bytes; ++i) {
        const uint32_t k = colour >> (8 * (i & 3)) & 0xFF;
        p[i] = uint8_t(p[i] > k ? p[i] - k : 0);
    }
}

// All four bytes filtered: the sums of the row's old pixel, its right neighbour and the pixel below
// are formed two pixels at a time; the left-to-right chain then runs on four 16-bit lanes.
void blur32_vec(TSelOfs32 row, uint32_t n, uint32_t stride) {
    if (n < 3) return;
    uint8_t* p = ptr48(row, stride + n * 4);
    const uint8_t* below = p + stride;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto w = [&](const uint8_t* q) { return _mm_unpacklo_epi8(ld32(q), zero); };
    __m128i prev =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(w(p), 1), w(p + 4)), w(below)), 2);
    __m128i out = _mm_packus_epi16(prev, zero);
    uint32_t x = 1;
    // Pixel x - 1 is written only after the sums for x and x + 1 have read the old row.
    for (; x + 2 < n; x += 2) {
        const __m128i cur =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * x)), zero);
        const __m128i nxt =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * x + 4)), zero);
        const __m128i dn =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + 4 * x)), zero);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(cur, nxt), dn); // pixels x and x + 1
        std::memcpy(p + 4 * (x - 1), &out, 4);
        prev = _mm_srli_epi16(_mm_add_epi16(prev, sum), 2);
        const __m128i first = prev;
        prev = _mm_srli_epi16(_mm_add_epi16(prev, _mm_srli_si128(sum, 8)), 2);
        const __m128i two = _mm_packus_epi16(_mm_unpacklo_epi64(first, prev), zero);
        int32_t a = _mm_cvtsi128_si32(two), b = _mm_cvtsi128_si32(_mm_srli_si128(two, 4));
        std::memcpy(p + 4 * x, &a, 4);
        out = _mm_cvtsi32_si128(b); // pixel x + 1, written next step
    }
    std::memcpy(p + 4 * (x - 1), &out, 4);
    for (; x + 1 < n; ++x) {
        prev = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(prev, w(p + 4 * x)),
                                            _mm_add_epi16(w(p + 4 * x + 4), w(below + 4 * x))),
                              2);
        out = _mm_packus_epi16(prev, zero);
        std::memcpy(p + 4 * x, &out, 4);
    }
    prev = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(w(p + 4 * (n - 1)), 1), prev), w(below + 4 * (n - 1))), 2);
    out = _mm_packus_epi16(prev, zero);
    std::memcpy(p + 4 * (n - 1), &out, 4);
#else
    fx::blur_row<fx::fx32, 4>(p, below, n);
#endif
}

} // namespace

void brightness_24_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness_vec<false>(s, d, n, b, nullptr);
}
void brightness_32_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness_vec<true>(s, d, n, b, nullptr);
}
void brightness_24_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness_vec<false>(s, d, n, b, avx2_blocks.bright24);
}
void brightness_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness_vec<true>(s, d, n, b, avx2_blocks.bright32);
}
void fadeout_32_mmx(TSelOfs32 row, uint32_t count, uint32_t colour) { fade32_vec(row, count, colour); }
void blur_32_mmx(TSelOfs32 row, uint32_t pixels, uint32_t stride) { blur32_vec(row, pixels, stride); }

} // namespace pelrin
