// The block kernels of the vector row forms on 32-byte AVX2 registers. Only this file is compiled
// for AVX2; the switches choose the forms that use it when the processor has AVX2. Built for a
// processor without it, the table's kernels do no blocks and the narrower forms do the pixels.
// The 15/16-bit alpha blocks below are written in AVX2's own instructions: their byte shuffles,
// signed byte multiply-adds and byte alignment have no counterpart in SSE2, so the shared kernel
// of rows_simd.h serves the 16-byte levels.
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
// low bits 0, the result truncated to its field) in fewer operations:
// - the source is loaded as pixels 0-3 and 8-11 in one register, 4-7 and 12-15 in the other, so
//   that byte shuffles within each 128-bit half, a dword blend and a byte alignment give the blue,
//   green and red planes (one byte per 16-bit lane) and the alpha plane in pixel order;
// - each channel's mix is one multiply-add of byte pairs: the source byte and the destination's
//   widened channel, cut from the packed pixel with one shift and one mask straight into the lane's
//   high byte, against the weights a and 256 - a (the second as a byte, -a). The values are taken
//   as signed bytes less 128, so the multiply-add gives the mix less 32768, which lies in
//   -32768..32512 and never saturates; the 128 is taken off by flipping each byte's top bit, the
//   32768 put back by flipping the top bit of each field at the end.
// Alpha 0 makes the weights 0 and the mix garbage; those pixels keep the destination.
template <unsigned G> size_t alpha16_avx2(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr char z = char(0x80); // a shuffle index that gives 0
    // per 128-bit half: m_bg takes blue to quarter 0 and green to quarter 1, m_gb the other way
    // round; m_ra red and doubled alpha, m_ar the other way round
    const __m256i m_bg =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, z, 4, z, 8, z, 12, z, 1, z, 5, z, 9, z, 13, z));
    const __m256i m_gb =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, z, 5, z, 9, z, 13, z, 0, z, 4, z, 8, z, 12, z));
    const __m256i m_ra =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(2, z, 6, z, 10, z, 14, z, 3, 3, 7, 7, 11, 11, 15, 15));
    const __m256i m_ar =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 3, 7, 7, 11, 11, 15, 15, 2, z, 6, z, 10, z, 14, z));
    const __m256i colour_top = _mm256_set1_epi32(0x00808080);
    const __m256i weight_sign = _mm256_set1_epi16(short(0xFF01)); // keep a, negate the copy
    // the top bit of each field: flipped in the destination before it is cut into channels, so
    // that each widened channel's top bit is flipped, and in the result
    const __m256i tops = _mm256_set1_epi16(short(G == 6 ? 0x8410 : 0x4210));
    const __m256i top5 = _mm256_set1_epi16(short(0xF800)), top6 = _mm256_set1_epi16(short(0xFC00));
    const __m256i gmask = _mm256_set1_epi16(short(G == 6 ? 0x07E0 : 0x03E0));
    const __m256i zero = _mm256_setzero_si256();
    auto load2 = [](const uint8_t* lo, const uint8_t* hi) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t* p = s + 4 * i;
        const __m256i s0 = load2(p, p + 32), s1 = load2(p + 16, p + 48);
        // the colour bytes' top bits flipped, alpha as it is
        const __m256i x0 = _mm256_xor_si256(s0, colour_top), x1 = _mm256_xor_si256(s1, colour_top);
        const __m256i q0 = _mm256_shuffle_epi8(x0, m_ra), q1 = _mm256_shuffle_epi8(x1, m_ar);
        const __m256i w = _mm256_sign_epi8(_mm256_alignr_epi8(q1, q0, 8), weight_sign);
        const __m256i clear = _mm256_cmpeq_epi16(w, zero);
        if (_mm256_movemask_epi8(clear) == -1) continue;
        const __m256i p0 = _mm256_shuffle_epi8(x0, m_bg), p1 = _mm256_shuffle_epi8(x1, m_gb);
        const __m256i sb = _mm256_blend_epi32(p0, p1, 0xCC), sg = _mm256_alignr_epi8(p1, p0, 8);
        const __m256i sr = _mm256_blend_epi32(q0, q1, 0xCC);
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * i));
        const __m256i dx = _mm256_xor_si256(dv, tops);
        // each widened destination channel in its lane's high byte
        const __m256i db = _mm256_slli_epi16(dx, 11);
        const __m256i dg = _mm256_and_si256(_mm256_slli_epi16(dx, G == 6 ? 5 : 6), G == 6 ? top6 : top5);
        const __m256i dr =
            G == 6 ? _mm256_and_si256(dx, top5) : _mm256_and_si256(_mm256_slli_epi16(dx, 1), top5);
        const __m256i mb = _mm256_maddubs_epi16(w, _mm256_or_si256(sb, db));
        const __m256i mg = _mm256_maddubs_epi16(w, _mm256_or_si256(sg, dg));
        const __m256i mr = _mm256_maddubs_epi16(w, _mm256_or_si256(sr, dr));
        const __m256i r_field =
            G == 6 ? _mm256_and_si256(mr, top5) : _mm256_srli_epi16(_mm256_and_si256(mr, top5), 1);
        const __m256i g_field = _mm256_and_si256(_mm256_srli_epi16(mg, G == 6 ? 5 : 6), gmask);
        const __m256i out = _mm256_xor_si256(
            _mm256_or_si256(_mm256_or_si256(r_field, g_field), _mm256_srli_epi16(mb, 11)), tops);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), _mm256_blendv_epi8(out, dv, clear));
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
