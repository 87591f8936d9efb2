// The channel rules and the dither table, checked over every input.
#include <gtest/gtest.h>

#include "pelrin/colour/channels.h"
#include "pelrin/colour/pl_col.h"

namespace pelrin {
namespace {

TEST(Channels, WideningShiftsInZeroBits) {
    for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(widen5(v), v * 8) << v;
    for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(widen6(v), v * 4) << v;
    EXPECT_EQ(widen5(31), 248u);
    EXPECT_EQ(widen6(63), 252u);
}

TEST(Channels, NarrowingKeepsTheTopBits) {
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(narrow5(v), v / 8) << v;
        EXPECT_EQ(narrow6(v), v / 4) << v;
        // Widening what was narrowed never moves above the original value.
        EXPECT_LE(widen5(narrow5(v)), v);
        EXPECT_LE(widen6(narrow6(v)), v);
    }
}

// The threshold matrix as published, cell by cell: rows y & 3, columns x & 3.
constexpr int matrix[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

TEST(Dither, TableHoldsOneIncrementPerCellAndRemainder) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int r = 0; r < 8; ++r)
                EXPECT_EQ(dith4x4_table.inc[y * 4 + x][r], r > matrix[y][x] ? 1 : 0)
                    << "y " << y << " x " << x << " r " << r;
}

TEST(Dither, TableRowsAreTheMatrixThresholds) {
    // Each cell's increments start at remainder threshold + 1: a cell with M = 7 never rounds up.
    for (int c = 0; c < 16; ++c) {
        int ones = 0;
        for (int r = 0; r < 8; ++r) ones += dith4x4_table.inc[c][r];
        EXPECT_EQ(ones, 7 - matrix[c / 4][c % 4]) << c;
    }
}

TEST(Dither, ChannelsOverEveryValueAndCell) {
    for (unsigned c = 0; c < 16; ++c) {
        const int m = matrix[c / 4][c % 4];
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t e5 = (v >> 3) + ((int(v & 7) > m) ? 1 : 0);
            uint32_t e6 = (v >> 2) + ((int(2 * (v & 3)) > m) ? 1 : 0);
            EXPECT_EQ(dither5(v, c), e5 > 31 ? 31 : e5) << v << " " << c;
            EXPECT_EQ(dither6(v, c), e6 > 63 ? 63 : e6) << v << " " << c;
        }
    }
    // Saturation at the top.
    EXPECT_EQ(dither5(255, 0), 31u);
    EXPECT_EQ(dither6(255, 0), 63u);
}

} // namespace
} // namespace pelrin
