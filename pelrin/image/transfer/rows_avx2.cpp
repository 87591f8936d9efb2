// The block kernels of the vector row forms on 32-byte AVX2 registers. Only this file is compiled
// for AVX2; the switches choose the forms that use it when the processor has AVX2. Built for a
// processor without it, the table's kernels do no blocks and the narrower forms do the pixels.
// The 15/16-bit alpha blocks below are written in AVX2's own instructions: their byte shuffles
// and byte alignment have no counterpart in SSE2, so the shared kernel of rows_simd.h serves the
// 16-byte levels.
#include "pelrin/image/transfer/rows_simd.h"

#if defined(__AVX2__)
#include "pelrin/platform/vector_avx2.h"
#endif

namespace pelrin::simd {

namespace {

#if defined(__AVX2__)
using avx2::v256;

// A 32-bit source with alpha over 15/16-bit pixels, 16 pixels a block, by the same rule as the
// shared kernel (floor((s * a + d * (256 - a)) / 256) per channel, the destination widened with
// low bits 0, the result truncated to its field). With the field f widened as d = f << k
// (k = 8 - bits), the narrowed result is f + floor((s - d) * a / 2^(8 + k)): f plus a signed
// correction, the high half of (s - d) * (a << (8 - k)) (s - d lies in -252..255, the product
// never overflows). Every result stays within its field, so the corrections are added into the
// packed destination in place, each moved to its field's position. On 16 bits red's correction
// at bit 11 only matters modulo 2^5: it is bits 11-15 of the low half of (s - d) * a.
// - the source is loaded as pixels 0-3 and 8-11 in one register, 4-7 and 12-15 in the other, so
//   that byte shuffles within each 128-bit half, a dword blend and a byte alignment give the blue,
//   green, red and alpha planes (one byte per 16-bit lane) in pixel order;
// - alpha 0 makes every correction 0, which leaves the pixel as it was (on 15 bits a computed
//   pixel has bit 15 clear, one with alpha 0 keeps it). No block is skipped: the test for an
//   all-clear block costs more than the blocks it saves in mixed images.
template <unsigned G> size_t alpha16_avx2(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr char z = char(0x80); // a shuffle index that gives 0
    // per 128-bit half: m_bg takes blue to quarter 0 and green to quarter 1, m_gb the other way
    // round; m_ra red and alpha, m_ar the other way round
    const __m256i m_bg =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, z, 4, z, 8, z, 12, z, 1, z, 5, z, 9, z, 13, z));
    const __m256i m_gb =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, z, 5, z, 9, z, 13, z, 0, z, 4, z, 8, z, 12, z));
    const __m256i m_ra =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(2, z, 6, z, 10, z, 14, z, 3, z, 7, z, 11, z, 15, z));
    const __m256i m_ar =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, z, 7, z, 11, z, 15, z, 2, z, 6, z, 10, z, 14, z));
    const __m256i f8 = _mm256_set1_epi16(0xF8), g8 = _mm256_set1_epi16(G == 6 ? 0xFC : 0xF8);
    const __m256i top5 = _mm256_set1_epi16(short(0xF800)), low15 = _mm256_set1_epi16(0x7FFF);
    auto load2 = [](const uint8_t* lo, const uint8_t* hi) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t* p = s + 4 * i;
        const __m256i s0 = load2(p, p + 32), s1 = load2(p + 16, p + 48);
        const __m256i q0 = _mm256_shuffle_epi8(s0, m_ra), q1 = _mm256_shuffle_epi8(s1, m_ar);
        const __m256i a = _mm256_alignr_epi8(q1, q0, 8);
        const __m256i p0 = _mm256_shuffle_epi8(s0, m_bg), p1 = _mm256_shuffle_epi8(s1, m_gb);
        const __m256i sb = _mm256_blend_epi32(p0, p1, 0xCC), sg = _mm256_alignr_epi8(p1, p0, 8);
        const __m256i sr = _mm256_blend_epi32(q0, q1, 0xCC);
        const __m256i a5 = _mm256_slli_epi16(a, 5);
        __m256i* dp = reinterpret_cast<__m256i*>(d + 2 * i);
        const __m256i dv = _mm256_loadu_si256(dp);
        // the widened destination channels, each cut from the packed pixel with a shift and a mask
        const __m256i db = _mm256_and_si256(_mm256_slli_epi16(dv, 3), f8);
        const __m256i dg = _mm256_and_si256(_mm256_srli_epi16(dv, G == 6 ? 3 : 2), g8);
        const __m256i dr = _mm256_and_si256(_mm256_srli_epi16(dv, G == 6 ? 8 : 7), f8);
        const __m256i cb = _mm256_mulhi_epi16(_mm256_sub_epi16(sb, db), a5);
        const __m256i cg =
            _mm256_mulhi_epi16(_mm256_sub_epi16(sg, dg), G == 6 ? _mm256_add_epi16(a5, a5) : a5);
        __m256i out;
        if constexpr (G == 6) {
            // red's correction is bits 11-15 of (s - d) * a, in place already
            const __m256i cr = _mm256_and_si256(_mm256_mullo_epi16(_mm256_sub_epi16(sr, dr), a), top5);
            out = _mm256_add_epi16(_mm256_add_epi16(dv, cb), _mm256_add_epi16(_mm256_slli_epi16(cg, 5), cr));
        } else {
            const __m256i cr = _mm256_mulhi_epi16(_mm256_sub_epi16(sr, dr), a5);
            out = _mm256_add_epi16(_mm256_add_epi16(dv, cb),
                                   _mm256_add_epi16(_mm256_slli_epi16(cg, 5), _mm256_slli_epi16(cr, 10)));
            out =
                _mm256_and_si256(out, _mm256_or_si256(_mm256_cmpeq_epi16(a, _mm256_setzero_si256()), low15));
        }
        _mm256_storeu_si256(dp, out);
    }
    return i;
}

// The shared table with the 15/16-bit alpha kernels of this file.
constexpr block_kernels avx2_table() {
    block_kernels t = table_of<v256>();
    t.alpha15 = alpha16_avx2<5>;
    t.alpha16 = alpha16_avx2<6>;
    return t;
}
#endif

} // namespace

#if defined(__AVX2__)
constinit const block_kernels avx2_blocks = avx2_table();
#else
constinit const block_kernels avx2_blocks = no_blocks;
#endif

} // namespace pelrin::simd
