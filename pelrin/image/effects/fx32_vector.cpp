// The vector forms of the 32-bit effects kernels: blocks of 16 bytes (_mmx) or of 32 and then 16
// bytes (_avx2) by the block kernels of rows_simd.h, the rest by the plain rules. Whole 4-byte
// groups of the count are processed, as the vector forms step 8 bytes and then 4.
#include "pelrin/image/effects/fx_forms.h"
#include "pelrin/image/effects/fx_kernels.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/transfer/rows_simd.h"

namespace pelrin {

namespace {

using simd::avx2_blocks;
using simd::sse2_blocks;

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
    for (uint32_t i = 4 * uint32_t(sse2_blocks.fade32(p, bytes / 4, colour)); i < bytes; ++i) {
        const uint32_t k = colour >> (8 * (i & 3)) & 0xFF;
        p[i] = uint8_t(p[i] > k ? p[i] - k : 0);
    }
}

// All four bytes filtered; without the vector kernel by the plain row.
void blur32_vec(TSelOfs32 row, uint32_t n, uint32_t stride) {
    if (n < 3) return;
    uint8_t* p = ptr48(row, stride + n * 4);
    if (sse2_blocks.blur32(p, p + stride, n) == 0) fx::blur_row<fx::fx32, 4>(p, p + stride, n);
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
