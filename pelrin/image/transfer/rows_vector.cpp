// The vector forms of the rows built from the block kernels of rows_simd.h (16-byte blocks for the
// vector forms, 32-byte blocks and then 16-byte ones for the AVX2 forms), the rest of each row by
// the shared per-pixel rules: the 15/16-bit add, subtract and alpha rows and the sprite rows, which
// give the plain forms' pixels, and the 32-bit add, subtract, alpha, blend, doubling and halving
// rows by the vector rules (fourth bytes combined), whose AVX2 forms give the vector forms' pixels.
// Without vector instructions the tables' kernels do no blocks and the per-pixel rules do all.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

using simd::avx2_blocks;
using simd::sse2_blocks;

// Sprite rows: the wide blocks (none for 8-bit rows and the vector forms), then those of 16 bytes.
template <class P>
void sprite_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                uint32_t dststride, uint32_t rows, simd::sprite_blocks wide) {
    const simd::sprite_blocks narrow = P::bytes == 1   ? sse2_blocks.sprite8
                                       : P::bytes == 2 ? sse2_blocks.sprite16
                                                       : sse2_blocks.sprite32;
    rows::sprite_rows<P>(src, dst, count, transcol, srcstride, dststride, rows, wide, narrow);
}

// Pairs of pixels: a pair whose two colours are black is skipped, any other pair gets all eight
// bytes combined; a last single pixel is always combined.
template <bool Add> void addsub32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    const uint32_t bytes = n * 4;
    uint32_t i = 4 * uint32_t((Add ? sse2_blocks.add32 : sse2_blocks.sub32)(s, d, n));
    for (; i + 8 <= bytes; i += 8) {
        uint32_t s0 = rows::load32(s + i), s1 = rows::load32(s + i + 4);
        if (((s0 | s1) & 0xFFFFFF) == 0) continue;
        uint32_t d0 = rows::load32(d + i), d1 = rows::load32(d + i + 4);
        rows::store32(d + i, Add ? rows::add4(d0, s0) : rows::sub4(d0, s0));
        rows::store32(d + i + 4, Add ? rows::add4(d1, s1) : rows::sub4(d1, s1));
    }
    if (i < bytes) {
        uint32_t sv = rows::load32(s + i), dv = rows::load32(d + i);
        rows::store32(d + i, Add ? rows::add4(dv, sv) : rows::sub4(dv, sv));
    }
}

// Every byte, the fourth included, as floor((s*w + d*(256-w)) / 256) with w the pixel's alpha;
// alpha 0 gives the destination back unchanged.
void alpha32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    const uint32_t bytes = n * 4;
    for (uint32_t i = 4 * uint32_t(sse2_blocks.alpha32(s, d, n)); i < bytes; i += 4) {
        uint32_t a = s[i + 3];
        if (a == 0) continue;
        for (uint32_t c = 0; c < 4; ++c) d[i + c] = uint8_t(rows::mix8(s[i + c], d[i + c], a));
    }
}

// Pairs only: every byte s2 + floor((s1 - s2) * (255 - factor) / 256); a last odd pixel stays.
// Blocks of the wide kernel (none without one), of 16 bytes, then bytes.
void blend32_vec(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor,
                 simd::blend_blocks wide) {
    uint32_t bytes = count / 8 * 8;
    if (bytes == 0) return;
    const uint8_t* a = ptr48(src1, bytes);
    const uint8_t* b = ptr48(src2, bytes);
    uint8_t* d = ptr48(dst, bytes);
    const uint32_t w = 255u - factor, n = bytes / 4;
    size_t done = wide ? wide(a, b, d, n, w) : 0;
    done += sse2_blocks.blend32(a + 4 * done, b + 4 * done, d + 4 * done, n - done, w);
    for (uint32_t i = uint32_t(4 * done); i < bytes; ++i) d[i] = uint8_t(rows::mix8(a[i], b[i], w));
}

// All four bytes averaged alike; (2x, 0) keeps P.
void double32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, stride + (n + 1) * 4);
    uint8_t* d = ptr48(dst, 2 * stride + 2 * n * 4);
    uint8_t* d1 = d + 2 * stride;
    for (uint32_t x = uint32_t(sse2_blocks.double32(s, d, n, stride)); x < n; ++x) {
        const uint8_t* p = s + x * 4;
        const uint8_t* r = p + 4;
        const uint8_t* dn = p + stride;
        const uint8_t* e = dn + 4;
        uint8_t* o0 = d + 8 * x;
        uint8_t* o1 = d1 + 8 * x;
        for (uint32_t c = 0; c < 4; ++c) {
            o0[c] = p[c];
            o0[4 + c] = uint8_t((p[c] + r[c]) >> 1);
            o1[c] = uint8_t((p[c] + dn[c]) >> 1);
            o1[4 + c] = uint8_t((p[c] + r[c] + dn[c] + e[c]) >> 2);
        }
    }
}

void half32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, stride + 2 * count * 4);
    uint8_t* d = ptr48(dst, count * 4);
    for (uint32_t x = uint32_t(sse2_blocks.half32(s, d, count, stride)); x < count; ++x) {
        const uint8_t* a = s + 8 * x;
        const uint8_t* c2 = a + stride;
        for (uint32_t c = 0; c < 4; ++c) d[4 * x + c] = uint8_t((a[c] + a[4 + c] + c2[c] + c2[4 + c]) >> 2);
    }
}

// 32 bits: whole 32-byte blocks here, the rest of the row (blocks of 16 bytes, pairs and a last
// pixel) by the vector form, whose rules the blocks follow.
void avx2_then(simd::pair_blocks blocks, trowproc vector, TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    const uint32_t done = uint32_t(blocks(ptr48(src, n * 4), ptr48(dst, n * 4), n)) * 4;
    if (done < n * 4)
        vector({src.Offset32 + done, src.Selector}, {dst.Offset32 + done, dst.Selector}, count - done);
}

} // namespace

using rows::hc15;
using rows::hc16;

void add_15_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, true>(s, d, n, nullptr, sse2_blocks.add15);
}
void add_16_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, true>(s, d, n, nullptr, sse2_blocks.add16);
}
void sub_15_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, false>(s, d, n, nullptr, sse2_blocks.sub15);
}
void sub_16_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, false>(s, d, n, nullptr, sse2_blocks.sub16);
}
void alpha_15_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc15>(s, d, n, nullptr, sse2_blocks.alpha15);
}
void alpha_16_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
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

void spritemem_8_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                     uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite8>(src, dst, count, transcol, srcstride, dststride, rows, nullptr);
}
void spritemem_1516_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                        uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite1516>(src, dst, count, transcol, srcstride, dststride, rows, nullptr);
}
void spritemem_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                      uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite32>(src, dst, count, transcol, srcstride, dststride, rows, nullptr);
}
void spritemem_1516_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                         uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite1516>(src, dst, count, transcol, srcstride, dststride, rows, avx2_blocks.sprite16);
}
void spritemem_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                       uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite32>(src, dst, count, transcol, srcstride, dststride, rows, avx2_blocks.sprite32);
}
void add_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub32_vec<true>(src, dst, count); }
void sub_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub32_vec<false>(src, dst, count); }
void alpha_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { alpha32_vec(src, dst, count); }
void blend_32_mmx(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor) {
    blend32_vec(src1, src2, dst, count, factor, nullptr);
}
void blend_32_avx2(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor) {
    blend32_vec(src1, src2, dst, count, factor, avx2_blocks.blend32);
}
void doublesize_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    double32_vec(src, dst, count, stride);
}
void halfsize_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    half32_vec(src, dst, count, stride);
}

void add_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { avx2_then(avx2_blocks.add32, add_32_mmx, s, d, n); }
void sub_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { avx2_then(avx2_blocks.sub32, sub_32_mmx, s, d, n); }
void alpha_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    avx2_then(avx2_blocks.alpha32, alpha_32_mmx, s, d, n);
}

} // namespace pelrin
