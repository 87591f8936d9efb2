// Packing and unpacking of single colours and the palette converters.
#include "pelrin/colour/pixel_formats.h"
#include "pelrin/colour/pl_col.h"

namespace pelrin {

using namespace colour_detail;

uint32_t rgb_15(uint8_t r, uint8_t g, uint8_t b) { return pack15(r, g, b); }
uint32_t rgb_16(uint8_t r, uint8_t g, uint8_t b) { return pack16(r, g, b); }
// Byte 3 comes out 0: red 0x12, green 0x34, blue 0x56 give 0x123456.
uint32_t rgb_2432(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

void dergb_15(uint32_t col, trgb& rgb) {
    rgb.b = uint8_t(widen5(col));
    rgb.g = uint8_t(widen5(col >> 5));
    rgb.r = uint8_t(widen5(col >> 10));
}
// The sixth green bit moves red up to bit 11, against bit 10 in the 15-bit form. The shifted
// values still carry the fields above, which the widening has to drop. White, 0xFFFF, comes back
// as 0xF8, 0xFC, 0xF8 because the low bits are filled with 0.
void dergb_16(uint32_t col, trgb& rgb) {
    rgb.b = uint8_t(widen5(col));
    rgb.g = uint8_t(widen6(col >> 5));
    rgb.r = uint8_t(widen5(col >> 11));
}
void dergb_2432(uint32_t col, trgb& rgb) {
    rgb.b = uint8_t(col);
    rgb.g = uint8_t(col >> 8);
    rgb.r = uint8_t(col >> 16);
}

// Written from the last entry down, so a palette can be widened where it lies.
void pal_24to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count * 3);
    uint8_t* d = ptr48(dst, count * 4);
    for (uint32_t i = count; i-- > 0;) {
        // All three bytes are read before any is written because the ranges can overlap: in place,
        // entry 1 is read from bytes 3-5 and written to 4-6. Entry 0 in bytes 0-2 is still
        // untouched then.
        uint8_t r = s[3 * i], g = s[3 * i + 1], b = s[3 * i + 2];
        d[4 * i] = b;
        d[4 * i + 1] = g;
        d[4 * i + 2] = r;
    }
}

namespace {
// Source and destination slots are both 4 bytes wide, so a palette can be packed where it lies.
// Bytes 2 and 3 of each slot keep what they held.
template <bool To16> void pal_to_packed(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count * 4);
    uint8_t* d = ptr48(dst, count * 4);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 4)
        store16(d, To16 ? pack16(s[2], s[1], s[0]) : pack15(s[2], s[1], s[0]));
}
template <bool Swap> void pal_to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count * 4);
    uint8_t* d = ptr48(dst, count * 3);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 3) {
        // Held in locals so that the forward walk also works in place: entry 1 is read from bytes
        // 4-6 and written to 3-5, short of entry 2 at byte 8.
        uint8_t b = s[0], g = s[1], r = s[2];
        d[0] = Swap ? r : b;
        d[1] = g;
        d[2] = Swap ? b : r;
    }
}
} // namespace

void pal_32to16(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { pal_to_packed<true>(src, dst, count); }
void pal_32to15(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { pal_to_packed<false>(src, dst, count); }
void pal_32to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { pal_to24<false>(src, dst, count); }
void pal_32to24_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { pal_to24<true>(src, dst, count); }

void pal_grey(TSelOfs32 dst, uint32_t bits, uint32_t count) {
    // A depth outside 1-8 writes nothing; above 8 the shift count below would wrap.
    if (count == 0 || bits == 0 || bits > 8) return;
    uint8_t* d = ptr48(dst, count * 4);
    for (uint32_t i = 0; i < count; ++i, d += 4) {
        // With 4 bits entry 15 becomes 240, not 255, and entry 16 wraps to 0 in the cast. One bit
        // is handled apart since the shift would give only 128 for white.
        const uint8_t level = bits == 1 ? uint8_t(i & 1 ? 255 : 0) : uint8_t(i << (8 - bits));
        d[0] = d[1] = d[2] = level;
        d[3] = 0;
    }
}

} // namespace pelrin
