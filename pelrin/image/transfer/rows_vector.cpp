// The vector forms of the rows built from the block kernels of rows_simd.h: the 15/16-bit add,
// subtract and alpha rows (_sse2 on 16-byte blocks, _avx2 on 32-byte blocks, then 16-byte ones,
// _simd128 on 16-byte WebAssembly SIMD blocks),
// which give the plain forms' pixels, and the AVX2 forms of the 32-bit add, subtract and alpha
// rows, which give the _mmx forms' pixels.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

using simd::avx2_blocks;
using simd::simd128_blocks;
using simd::sse2_blocks;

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

void add_15_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, true>(s, d, n, nullptr, simd128_blocks.add15);
}
void add_16_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, true>(s, d, n, nullptr, simd128_blocks.add16);
}
void sub_15_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc15, false>(s, d, n, nullptr, simd128_blocks.sub15);
}
void sub_16_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::addsub_hicolour<hc16, false>(s, d, n, nullptr, simd128_blocks.sub16);
}
void alpha_15_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc15>(s, d, n, nullptr, simd128_blocks.alpha15);
}
void alpha_16_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    rows::alpha_hicolour<hc16>(s, d, n, nullptr, simd128_blocks.alpha16);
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

void add_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { avx2_then(avx2_blocks.add32, add_32_mmx, s, d, n); }
void sub_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { avx2_then(avx2_blocks.sub32, sub_32_mmx, s, d, n); }
void alpha_32_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    avx2_then(avx2_blocks.alpha32, alpha_32_mmx, s, d, n);
}

} // namespace pelrin
