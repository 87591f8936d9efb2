// Bounds-checked access to the glyphs of a loaded font. Font files come from outside: a table
// entry, glyph record or row that lies outside the data block counts as an absent glyph.
#pragma once

#include <cstdint>
#include <cstring>

#include "pelrin/font/pl_font.h"

namespace pelrin::fontdata {

// Allocation size of a data block of `size` bytes: reads of glyph rows may run 8 bytes past it.
inline uint32_t block_bytes(int32_t size) { return (uint32_t(size) + 15u) & ~7u; }

inline uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t rd16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The data block of a font, resolved once per call.
struct view {
    const uint8_t* base = nullptr;
    uint32_t size = 0; // bytes of meaning (the header's size)
    uint32_t start = 0, end = 0;
    uint32_t count = 0; // characters in the range; 0 when the range is empty or reversed

    explicit view(const tfont& f) {
        if (!font_loaded(f) || f.size <= 0) return;
        base = ptr48(ptr48_of(f.data), block_bytes(f.size));
        size = uint32_t(f.size);
        start = f.startchar;
        end = f.endchar;
        count = end >= start ? end - start + 1 : 0;
    }
    bool ok() const { return base != nullptr; }
    bool in_range(uint8_t c) const { return count != 0 && c >= start && c <= end; }
    bool fits(uint64_t ofs, uint64_t len) const { return ofs <= size && len <= size - ofs; }

    // Offset of the glyph record of c in sub-font k, or -1 when there is none (out of range, or
    // its table entry or first `minlen` bytes outside the block).
    int64_t record(uint32_t k, uint8_t c, uint32_t minlen) const {
        if (!base || !in_range(c)) return -1;
        const uint64_t entry = (uint64_t(k) * count + (c - start)) * 4;
        if (!fits(entry, 4)) return -1;
        const uint32_t ofs = rd32(base + entry);
        if (!fits(ofs, minlen)) return -1;
        return ofs;
    }
};

// A 1-bit glyph: width, height and its rows, all inside the block.
struct bit_glyph {
    uint8_t w = 0, h = 0;
    const uint8_t* rows = nullptr;
};

inline bool get_bit_glyph(const view& v, uint32_t k, uint8_t c, uint32_t bpl, bit_glyph& g) {
    const int64_t o = v.record(k, c, 2);
    if (o < 0) return false;
    const uint8_t* p = v.base + o;
    if (!v.fits(uint64_t(o) + 2, uint64_t(p[1]) * bpl)) return false;
    g.w = p[0];
    g.h = p[1];
    g.rows = p + 2;
    return true;
}

// Bits of columns 32 j .. 32 j + 31 of a row: bit (c mod 32) is column c. Columns beyond the row's
// `bpl` bytes read as clear, whatever follows the row in the block.
inline uint32_t row_word(const uint8_t* row, uint32_t bpl, uint32_t j) {
    const uint32_t at = j * 4;
    if (at >= bpl) return 0;
    const uint32_t n = bpl - at;
    uint32_t v = rd32(row + at); // inside the block: rows end at most 3 bytes before its slack
    if (n < 4) v &= (1u << (n * 8)) - 1;
    return v;
}

// A grey-level glyph record.
struct grey_glyph {
    int32_t addx = 0, addy = 0;
    uint32_t sizex = 0, sizey = 0;
    const uint8_t* pixels = nullptr;
};

inline bool get_grey_glyph(const view& v, uint32_t k, uint8_t c, grey_glyph& g) {
    const int64_t o = v.record(k, c, 16);
    if (o < 0) return false;
    const uint8_t* p = v.base + o;
    g.addx = int32_t(rd32(p));
    g.addy = int32_t(rd32(p + 4));
    g.sizex = rd32(p + 8);
    g.sizey = rd32(p + 12);
    if (!v.fits(uint64_t(o) + 16, uint64_t(g.sizex) * g.sizey)) return false;
    g.pixels = p + 16;
    return true;
}

// A stroked glyph: advance, height and its points.
struct vec_glyph {
    uint8_t sizex = 0, sizey = 0;
    uint16_t n = 0;
    const tvecpoint* pts = nullptr;
};

inline bool get_vec_glyph(const view& v, uint8_t c, vec_glyph& g) {
    const int64_t o = v.record(0, c, 4);
    if (o < 0) return false;
    const uint8_t* p = v.base + o;
    g.sizex = p[0];
    g.sizey = p[1];
    g.n = rd16(p + 2);
    if (!v.fits(uint64_t(o) + 4, uint64_t(g.n) * 3)) return false;
    g.pts = reinterpret_cast<const tvecpoint*>(p + 4);
    return true;
}

} // namespace pelrin::fontdata
