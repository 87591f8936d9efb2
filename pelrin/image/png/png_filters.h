// PNG row filters (None, Sub, Up, Average, Paeth), the Adam7 pass geometry and row sizes.
// Rows are plain host bytes here: the decoder resolves its row buffers once per load.
#pragma once

#include <cstdint>

namespace pelrin::pnglib {

// Adam7 pass tables, indexed by pass 0-6.
inline constexpr uint8_t adam7_startrow[7] = {0, 0, 4, 0, 2, 0, 1};
inline constexpr uint8_t adam7_startcol[7] = {0, 4, 0, 2, 0, 1, 0};
inline constexpr uint8_t adam7_incrmrow[7] = {8, 8, 8, 4, 4, 2, 2};
inline constexpr uint8_t adam7_incrmcol[7] = {8, 8, 4, 4, 2, 2, 1};

constexpr uint32_t passwidth(uint32_t sizex, int pass) {
    return (sizex + adam7_incrmcol[pass] - 1 - adam7_startcol[pass]) / adam7_incrmcol[pass];
}
constexpr uint32_t passheight(uint32_t sizey, int pass) {
    return (sizey + adam7_incrmrow[pass] - 1 - adam7_startrow[pass]) / adam7_incrmrow[pass];
}

// Bytes of one filtered row of `width` pixels, the leading filter byte included. 64-bit so that
// no width the header can state wraps around.
uint64_t GetLineSize(uint32_t width, uint8_t colortype, uint8_t bitspersample);

// Bytes per complete pixel as the filters see it: 1 for depths up to 8 bits per pixel.
uint32_t getbypp(uint8_t colortype, uint8_t bitspersample);

int paethpredictor(int a, int b, int c);

// Each works in place on `n` row bytes (the filter byte excluded); `prior` is the previous row
// of the same pass (all zero for a pass's first row), `b` the bytes per pixel.
void subfilt_decode(uint8_t* row, uint32_t n, uint32_t b);
void upfilt_decode(uint8_t* row, const uint8_t* prior, uint32_t n);
void averagefilt_decode(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b);
void paethfilt_decode(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b);
// The plain loops behind the three above (which use vector forms where they have them).
void subfilt_decode_plain(uint8_t* row, uint32_t n, uint32_t b);
void averagefilt_decode_plain(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b);
void paethfilt_decode_plain(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b);

// `datarow[0]` is the filter type, `datarow[1 .. bytesperline-1]` the row; `lastrow` is laid out
// the same way. False for an unknown filter type (the row is left as it is): only damaged data
// has one.
bool applyfilter(uint8_t* datarow, const uint8_t* lastrow, uint32_t bytesperline, uint32_t b);

} // namespace pelrin::pnglib
