// Row blocks of the scaled draw on wider registers, in the forms the variant switch chose: the
// column pass of the reducing 32-bit filter row (scale_sse2.cpp hands it the whole blocks of its
// columns) and the 15/16- and 32-bit sampling rows (scale_rows.cpp).
//
// This header is read by a file compiled for a wider instruction set than the rest of the
// library, so it holds declarations only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelrin::filter {

// One row's column pass: every footprint column's contributions weighed and summed down the
// rows, for its first owner (`own_sums`) and for a second one (`left_sums`), 4 lanes a column.
// Plain data without initialisers: the caller fills every field.
struct column_job {
    const uint8_t* base; // the top row's first footprint column
    size_t bpl;
    uint32_t rows, columns;
    // the plan's weights: owner7/second7 when `halved`, else owner/whole/second
    const uint16_t *owner, *whole, *second;
    uint16_t *own_sums, *left_sums;
    uint16_t m, fxy, topval, bottomval;
    uint8_t form; // the reciprocal: 0 whole, 1 exact multiplier, 2 corrected
    bool prefix, halved;
    uint16_t carry[4]; // with `prefix`: the running totals in and out
};

// Does the whole blocks of 8 columns from column 0 and answers how many columns it did.
using column_blocks = uint32_t (*)(column_job& job);

// The form the vector row uses; nullptr when it does every column itself.
extern column_blocks down_column_blocks;

// On 32-byte registers; built for a processor without AVX2 it does no columns.
uint32_t down_column_blocks_avx2(column_job& job);

// Sampling: results from pixel `done` on while a block's source pixels lie within the row (up to
// pixel `last`), for steps of at most two pixels; `first` is the 16.16 position of result 0.
// Answers the results done, a multiple of 8 (32-bit pixels) or 16 (16-bit pixels).
using sample_blocks = size_t (*)(const uint8_t* src, uint8_t* dst, size_t count, uint64_t first,
                                 uint32_t step, uint64_t last);
extern sample_blocks sample32_blocks; // nullptr: the row does every pixel itself
extern sample_blocks sample16_blocks; // the same for 15/16-bit rows
size_t sample32_blocks_avx2(const uint8_t* src, uint8_t* dst, size_t count, uint64_t first, uint32_t step,
                            uint64_t last);
size_t sample16_blocks_avx2(const uint8_t* src, uint8_t* dst, size_t count, uint64_t first, uint32_t step,
                            uint64_t last);

} // namespace pelrin::filter
