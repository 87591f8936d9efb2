// Channel widening and narrowing between 5/6-bit fields and 8-bit values, and the 4x4 ordered
// dither increments. Every conversion of the library uses these, so one rule holds everywhere.
#pragma once

#include <cstdint>

namespace pelrin {

// Widening leaves the low bits 0: a 5-bit 31 becomes 248, a 6-bit 63 becomes 252.
constexpr uint32_t widen5(uint32_t v) { return (v & 0x1F) << 3; }
constexpr uint32_t widen6(uint32_t v) { return (v & 0x3F) << 2; }
// Narrowing keeps the top bits.
constexpr uint32_t narrow5(uint32_t v) { return (v & 0xFF) >> 3; }
constexpr uint32_t narrow6(uint32_t v) { return (v & 0xFF) >> 2; }

// Packed 15/16-bit pixels from 8-bit channels, unswapped (blue low) encoding.
constexpr uint32_t pack15(uint32_t r, uint32_t g, uint32_t b) {
    return (narrow5(r) << 10) | (narrow5(g) << 5) | narrow5(b);
}
constexpr uint32_t pack16(uint32_t r, uint32_t g, uint32_t b) {
    return (narrow5(r) << 11) | (narrow6(g) << 5) | narrow5(b);
}

// Threshold matrix of the ordered dither, rows y & 3, columns x & 3.
inline constexpr uint8_t dith4x4_matrix[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// Increments for cell (y & 3) * 4 + (x & 3) and remainder r (0..7): 1 when r exceeds the
// threshold. A 5-bit channel uses r = v & 7, the 6-bit green r = 2 * (v & 3).
struct dith4x4_increments {
    uint8_t inc[16][8];
};
constexpr dith4x4_increments make_dith4x4_increments() {
    dith4x4_increments t{};
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 8; ++r) t.inc[c][r] = r > dith4x4_matrix[c >> 2][c & 3] ? 1 : 0;
    return t;
}
inline constexpr dith4x4_increments dith4x4_table = make_dith4x4_increments();

// Dithered narrowing at a cell; the sums saturate at the field's maximum.
constexpr uint32_t dither5(uint32_t v, unsigned cell) {
    uint32_t c = (v >> 3) + dith4x4_table.inc[cell][v & 7];
    return c > 31 ? 31 : c;
}
constexpr uint32_t dither6(uint32_t v, unsigned cell) {
    uint32_t c = (v >> 2) + dith4x4_table.inc[cell][2 * (v & 3)];
    return c > 63 ? 63 : c;
}

} // namespace pelrin
