// The vector forms of the 15/16-bit brightness and fade kernels: blocks of 16 bytes (_sse2), of
// 32 and then 16 bytes (_avx2) or of 16 bytes of WebAssembly SIMD (_simd128) by the block kernels
// of rows_simd.h, the rest by the plain row
// templates, so every form gives the plain forms' pixels.
#include "pelrin/image/effects/fx_forms.h"
#include "pelrin/image/effects/fx_kernels.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/transfer/rows_simd.h"

namespace pelrin {

namespace {

using simd::avx2_blocks;
using simd::simd128_blocks;
using simd::sse2_blocks;

// The byte count is halved to pixels, and each stage starts at the pixel where the one before
// stopped. If the kernels take all their whole blocks, 90 bytes are 45 pixels: 32 in the wide
// blocks, 8 in the narrow ones and 5 in the plain row.
template <class F>
void brightness(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright, simd::bright_blocks wide,
                simd::bright_blocks narrow) {
    const uint32_t n = count / 2;
    // A count of 0 or 1 byte holds no whole pixel and ends here, before any address is formed.
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 2);
    uint8_t* d = ptr48(dst, n * 2);
    // The block kernels return pixels done, not bytes, hence the factor 2 in the offsets below. A
    // null wide kernel counts as 0 pixels, whereas narrow is called untested and must not be null.
    size_t i = wide ? wide(s, d, n, bright) : 0;
    i += narrow(s + 2 * i, d + 2 * i, n - i, bright);
    fx::brightness_row<F>(s + 2 * i, d + 2 * i, n - i, bright);
}

// Works in place, in the same three stages as brightness.
template <class F>
void fade(TSelOfs32 row, uint32_t count, uint32_t colour, simd::fade_blocks wide, simd::fade_blocks narrow) {
    const uint32_t n = count / 2;
    if (n == 0) return;
    uint8_t* p = ptr48(row, n * 2);
    // The colour is converted to the pixel format once, and all three stages take the same value,
    // so no seam shows where one hands over to the next.
    const uint32_t k = F::fade_colour(colour);
    size_t i = wide ? wide(p, n, k) : 0;
    i += narrow(p + 2 * i, n - i, k);
    fx::fade_row<F>(p + 2 * i, n - i, k);
}

} // namespace

void brightness_15_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness<fx::fx15>(s, d, n, b, nullptr, sse2_blocks.bright15);
}
void brightness_16_sse2(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness<fx::fx16>(s, d, n, b, nullptr, sse2_blocks.bright16);
}
void brightness_15_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness<fx::fx15>(s, d, n, b, nullptr, simd128_blocks.bright15);
}
void brightness_16_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness<fx::fx16>(s, d, n, b, nullptr, simd128_blocks.bright16);
}
// The 16-byte kernel follows the 32-byte one because the remainder can still hold a whole 16-byte
// block.
void brightness_15_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness<fx::fx15>(s, d, n, b, avx2_blocks.bright15, sse2_blocks.bright15);
}
void brightness_16_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) {
    brightness<fx::fx16>(s, d, n, b, avx2_blocks.bright16, sse2_blocks.bright16);
}

// Here n is a count of bytes, which fade halves.
void fadeout_15_sse2(TSelOfs32 row, uint32_t n, uint32_t c) {
    fade<fx::fx15>(row, n, c, nullptr, sse2_blocks.fade15);
}
void fadeout_16_sse2(TSelOfs32 row, uint32_t n, uint32_t c) {
    fade<fx::fx16>(row, n, c, nullptr, sse2_blocks.fade16);
}
void fadeout_15_simd128(TSelOfs32 row, uint32_t n, uint32_t c) {
    fade<fx::fx15>(row, n, c, nullptr, simd128_blocks.fade15);
}
void fadeout_16_simd128(TSelOfs32 row, uint32_t n, uint32_t c) {
    fade<fx::fx16>(row, n, c, nullptr, simd128_blocks.fade16);
}
void fadeout_15_avx2(TSelOfs32 row, uint32_t n, uint32_t c) {
    fade<fx::fx15>(row, n, c, avx2_blocks.fade15, sse2_blocks.fade15);
}
void fadeout_16_avx2(TSelOfs32 row, uint32_t n, uint32_t c) {
    fade<fx::fx16>(row, n, c, avx2_blocks.fade16, sse2_blocks.fade16);
}

} // namespace pelrin
