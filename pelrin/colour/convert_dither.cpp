// 4x4 ordered-dither converters from 24 and 32 bits to 15 and 16 bits.
#include "pelrin/colour/pixel_formats.h"
#include "pelrin/colour/pl_col.h"

namespace pelrin {

using namespace colour_detail;

namespace {

// The dithered channels for every cell and value, made from the one rule of channels.h.
struct dither_luts {
    // Indexed by cell, then by the 8-bit channel value.
    uint8_t five[16][256];
    uint8_t six[16][256];
};
// In cell 5 the threshold is 2, so a five-bit 10 (1, remainder 2) stays 1 while 11 (remainder 3)
// becomes 2. A value of 255 stays at 31 or 63 in every cell.
constexpr dither_luts make_luts() {
    dither_luts t{};
    for (unsigned c = 0; c < 16; ++c)
        for (unsigned v = 0; v < 256; ++v) {
            t.five[c][v] = uint8_t(dither5(v, c));
            t.six[c][v] = uint8_t(dither6(v, c));
        }
    return t;
}
// Being constexpr, the tables exist before any start-up code runs, so converters may be called
// that early.
constexpr dither_luts luts = make_luts();

template <class S, bool To16, bool Swap> void dither(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    // count is in source bytes, and an incomplete last pixel is dropped.
    const size_t n = count / S::bytes;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, uint32_t(n * S::bytes));
    uint8_t* d = ptr48(dst, uint32_t(n * 2));
    // The four cells of this row, in the order the run meets them.
    const unsigned row = unsigned(cnvypos & 3) << 2;
    const uint8_t* five[4];
    const uint8_t* green[4];
    for (unsigned k = 0; k < 4; ++k) {
        // With cnvypos 6 and cnvxpos 3, row is 8 and the cells are 11, 8, 9, 10. A caller that
        // splits a row must advance cnvxpos by the pixels already converted, or the pattern jumps
        // at the seam.
        const unsigned cell = row | ((unsigned(cnvxpos) + k) & 3);
        five[k] = luts.five[cell];
        green[k] = To16 ? luts.six[cell] : luts.five[cell];
    }
    // Green starts at bit 5 and is six bits wide for 16-bit pixels, five for 15-bit ones, which
    // sets where the high channel begins.
    constexpr unsigned hi_shift = To16 ? 11 : 10;
    for (size_t i = 0; i < n; ++i, s += S::bytes, d += 2) {
        // Counts from the start of the run, as cnvxpos is already worked into the order of the
        // four pointers.
        const size_t k = i & 3;
        const uint32_t lo = five[k][Swap ? s[2] : s[0]];
        const uint32_t hi = five[k][Swap ? s[0] : s[2]];
        store16(d, hi << hi_shift | uint32_t(green[k][s[1]]) << 5 | lo);
    }
}

} // namespace

void dith4x4_24to15(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, false, false>(s, d, n); }
void dith4x4_24to15_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, false, true>(s, d, n); }
void dith4x4_24to16(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, true, false>(s, d, n); }
void dith4x4_24to16_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, true, true>(s, d, n); }
void dith4x4_32to15(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, false, false>(s, d, n); }
void dith4x4_32to15_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, false, true>(s, d, n); }
void dith4x4_32to16(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, true, false>(s, d, n); }
void dith4x4_32to16_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, true, true>(s, d, n); }

} // namespace pelrin
