// The vector forms of the rows built from the block kernels of rows_simd.h: the 15/16-bit add,
// subtract and alpha rows (_mmx on 16-byte blocks, _avx2 on 32-byte blocks, then 16-byte ones),
// which give the plain forms' pixels, and the AVX2 forms of the 32-bit add, subtract and alpha
// rows, which give the _mmx forms' pixels.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/rows_pixel.h"

namespace pelrin {

namespace {

using simd::avx2_blocks;
using simd::sse2_blocks;

// 32 bits, the vector rules of rows_sse2.cpp: blocks, then pairs (skipped when both colours are
// black), then a last single pixel, which is always combined.
template <bool Add> void addsub32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    const simd::pair_blocks wide = Add ? avx2_blocks.add32 : avx2_blocks.sub32;
    const simd::pair_blocks narrow = Add ? sse2_blocks.add32 : sse2_blocks.sub32;
    size_t i = wide(s, d, n);
    i += narrow(s + 4 * i, d + 4 * i, n - i);
    auto op = [](uint32_t dv, uint32_t sv) { return Add ? rows::add4(dv, sv) : rows::sub4(dv, sv); };
    for (; i + 2 <= n; i += 2) {
        const uint32_t s0 = rows::load32(s + 4 * i), s1 = rows::load32(s + 4 * i + 4);
        if (((s0 | s1) & 0xFFFFFF) == 0) continue;
        rows::store32(d + 4 * i, op(rows::load32(d + 4 * i), s0));
        rows::store32(d + 4 * i + 4, op(rows::load32(d + 4 * i + 4), s1));
    }
    if (i < n) rows::store32(d + 4 * i, op(rows::load32(d + 4 * i), rows::load32(s + 4 * i)));
}

// Every byte, the fourth included, mixed with the source's alpha; alpha 0 changes nothing.
void alpha32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    size_t i = avx2_blocks.alpha32(s, d, n);
    i += sse2_blocks.alpha32(s + 4 * i, d + 4 * i, n - i);
    for (i *= 4; i < size_t(n) * 4; i += 4) {
        const uint32_t a = s[i + 3];
        if (a == 0) continue;
        for (uint32_t c = 0; c < 4; ++c) d[i + c] = uint8_t(rows::mix8(s[i + c], d[i + c], a));
    }
}

} // namespace

using rows::hc15;
using rows::hc16;

void add_15_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, true>(s, d, n, nullptr, sse2_blocks.add15);
}
void add_16_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, true>(s, d, n, nullptr, sse2_blocks.add16);
}
void sub_15_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, false>(s, d, n, nullptr, sse2_blocks.sub15);
}
void sub_16_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, false>(s, d, n, nullptr, sse2_blocks.sub16);
}
void alpha_15_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc15>(s, d, n, nullptr, sse2_blocks.alpha15);
}
void alpha_16_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc16>(s, d, n, nullptr, sse2_blocks.alpha16);
}

void add_15_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, true>(s, d, n, avx2_blocks.add15, sse2_blocks.add15);
}
void add_16_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, true>(s, d, n, avx2_blocks.add16, sse2_blocks.add16);
}
void sub_15_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, false>(s, d, n, avx2_blocks.sub15, sse2_blocks.sub15);
}
void sub_16_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, false>(s, d, n, avx2_blocks.sub16, sse2_blocks.sub16);
}
void alpha_15_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc15>(s, d, n, avx2_blocks.alpha15, sse2_blocks.alpha15);
}
void alpha_16_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc16>(s, d, n, avx2_blocks.alpha16, sse2_blocks.alpha16);
}

void add_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { addsub32_avx2<true>(s, d, n); }
void sub_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { addsub32_avx2<false>(s, d, n); }
void alpha_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { alpha32_avx2(s, d, n); }

} // namespace pelrin
