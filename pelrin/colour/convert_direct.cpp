// Direct-colour converters between 15, 16, 24 and 32 bits, their red/blue-exchanging twins, and
// the plain forms of the 32 -> 15/16 converters.
#include "pelrin/colour/pixel_formats.h"
#include "pelrin/colour/pl_col.h"

namespace pelrin {

using namespace colour_detail;

namespace {

// The source and destination ranges are both sized from the same n and resolved before the first
// pixel is written. With n = 0 neither address is touched.
template <class S, class D, bool Swap> void direct(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = whole_pixels<S>(count);
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * S::bytes);
    uint8_t* d = ptr48(dst, n * D::bytes);
    convert_row<S, D, Swap>(s, d, n);
}

// Byte 3 of each 32-bit pixel is the source byte after the 24-bit pixel. For the last pixel that
// byte lies behind the run; where the block ends there, 0 is taken instead of reading outside it.
template <bool Swap> void from24to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    // count is in source bytes; one or two bytes left over after the last whole pixel are dropped.
    uint32_t n = count / 3;
    // This return is required: the code after the loop converts one pixel unconditionally.
    if (n == 0) return;
    uint32_t len = n * 3;
    // The sum is taken in 64 bits, because a 32-bit one could wrap for a high offset and make the
    // end look as if it lay inside the block.
    uint64_t end = uint64_t(src.Offset32) + len;
    bool tail_in_block = end < selsize(src.Selector);
    // The extra byte is requested only when it exists. Three pixels at offset 100 end at 109: a
    // block of 110 bytes gives a range of 10, a block of 109 bytes a range of 9.
    const uint8_t* s = ptr48(src, tail_in_block ? len + 1 : len);
    uint8_t* d = ptr48(dst, n * 4);
    // Stops one pixel early, since s[3] is here the first byte of the next pixel and so still
    // within the run. Bytes 10 20 30 40 50 60 give 10 20 30 40 for the first pixel, or 30 20 10 40
    // with Swap; byte 3 is the same either way.
    for (uint32_t i = 0; i + 1 < n; ++i, s += 3, d += 4) {
        d[0] = Swap ? s[2] : s[0];
        d[1] = s[1];
        d[2] = Swap ? s[0] : s[2];
        d[3] = s[3];
    }
    // The loop's n - 1 steps have left s and d at the last pixel.
    uint8_t b0 = s[0], b1 = s[1], b2 = s[2];
    d[0] = Swap ? b2 : b0;
    d[1] = b1;
    d[2] = Swap ? b0 : b2;
    d[3] = tail_in_block ? s[3] : 0;
}

// count is in source bytes and the output takes half as many: a count of 10 gives n = 2, reads 8
// bytes and writes 4.
template <bool Swap, bool To16> void from32(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 2);
    convert32_row<Swap, To16>(s, d, n);
}

} // namespace

// The converters share one signature, so a caller can pick any of them through a single function
// pointer type.
void conv_15to16(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt15, fmt16, false>(s, d, n); }
void conv_15to16_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt15, fmt16, true>(s, d, n); }
void conv_15to24(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt15, fmt24, false>(s, d, n); }
void conv_15to24_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt15, fmt24, true>(s, d, n); }
void conv_15to32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt15, fmt32, false>(s, d, n); }
void conv_15to32_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt15, fmt32, true>(s, d, n); }
void conv_16to15(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt16, fmt15, false>(s, d, n); }
void conv_16to15_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt16, fmt15, true>(s, d, n); }
void conv_16to24(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt16, fmt24, false>(s, d, n); }
void conv_16to24_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt16, fmt24, true>(s, d, n); }
void conv_16to32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt16, fmt32, false>(s, d, n); }
void conv_16to32_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt16, fmt32, true>(s, d, n); }
void conv_24to15_386(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt24, fmt15, false>(s, d, n); }
void conv_24to15_386_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt24, fmt15, true>(s, d, n); }
void conv_24to16_386(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt24, fmt16, false>(s, d, n); }
void conv_24to16_386_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt24, fmt16, true>(s, d, n); }
// Widening from 24 bits has its own template because byte 3 of the output comes from beyond the
// pixel.
void conv_24to32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from24to32<false>(s, d, n); }
void conv_24to32_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from24to32<true>(s, d, n); }
void conv_32to15_386(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32<false, false>(s, d, n); }
void conv_32to15_386_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32<true, false>(s, d, n); }
void conv_32to16_386(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32<false, true>(s, d, n); }
void conv_32to16_386_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32<true, true>(s, d, n); }
void conv_32to24(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt32, fmt24, false>(s, d, n); }
void conv_32to24_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt32, fmt24, true>(s, d, n); }
// Source and destination formats are equal here, so the run keeps its length.
void swap_24(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt24, fmt24, true>(s, d, n); }
void swap_32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { direct<fmt32, fmt32, true>(s, d, n); }

} // namespace pelrin
