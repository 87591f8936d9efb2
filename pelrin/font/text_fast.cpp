// The fast path of 1-bit text: unrotated, plain colour, fully inside the viewport on the left and
// top. Glyph rows are read a 32-bit word at a time and the colour is stored straight into the
// surface's memory; the block is resolved once per call (per bank switch on banked screens).
#include <algorithm>
#include <type_traits>

#include "pelrin/drivers/pixel_addressing.h"
#include "pelrin/drivers/pixel_format.h"
#include "pelrin/font/font_text.h"

namespace pelrin::fonttext {

namespace {

template <class Addr> constexpr bool banked_v = std::is_same_v<Addr, pixel::banked>;

// Stores col at every set column c in [c0, c1) of a glyph row; column c goes to
// base[at + (c - c0) * bytes].
template <class Px>
inline void put_bits(uint8_t* base, int64_t at, const uint8_t* row, uint32_t bpl, int32_t c0, int32_t c1,
                     uint32_t col) {
    for (int32_t j = c0 >> 5; j * 32 < c1; ++j) {
        uint32_t bits = fontdata::row_word(row, bpl, uint32_t(j));
        const int32_t lo = c0 - j * 32, hi = c1 - j * 32;
        if (lo > 0) bits &= ~((1u << lo) - 1);
        if (hi < 32) bits &= (1u << hi) - 1;
        while (bits) {
            const int32_t c = j * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            Px::store(base + at + int64_t(c - c0) * Px::bytes, col);
        }
    }
}

struct layout {
    int32_t rows = 0; // rows left in the viewport from y
    int32_t cols = 0; // columns left in the viewport from x
};

template <class Px, class Addr>
void text_fast(const tplr& o, tpelrin& screen, int32_t x, int32_t y, const std::string& s, uint32_t col) {
    const tfont& f = o.font;
    tmode& m = screen.mode;
    const fontdata::view v(f);
    const uint32_t k = subfont(o);
    const uint32_t bpl = f.bpl;
    constexpr uint32_t B = Px::bytes;
    layout lay{screen.maxy - y + 1, screen.maxx + 1};
    // Columns are counted from the viewport's left edge.
    const uint32_t VX = uint32_t(m.actviewport.x1), Y0 = uint32_t(y + m.actviewport.y1);

    uint8_t* base = nullptr;
    if constexpr (!banked_v<Addr>) {
        // One resolve covers every row and column the string can touch.
        int32_t tall = 0;
        for (unsigned char c : s) {
            fontdata::bit_glyph g;
            if (fontdata::get_bit_glyph(v, k, c, bpl, g) && g.h > tall) tall = g.h;
        }
        if (tall > lay.rows) tall = lay.rows;
        if (tall == 0) return;
        const uint32_t start = m.displayofs + Addr::offset(VX, Y0, B, m);
        base = ptr48(TSelOfs32{start, m.writeptr}, uint32_t(tall - 1) * m.bpl + uint32_t(lay.cols) * B);
    }
    uint8_t* win = nullptr;
    int64_t pen = x; // viewport column; a hostile spacer may move it anywhere
    for (unsigned char c : s) {
        fontdata::bit_glyph g;
        if (!fontdata::get_bit_glyph(v, k, c, bpl, g)) {
            pen += int64_t(f.distance) + ((f.flags & fnfixed) ? int64_t(f.sizex) : int64_t(f.spacer));
            continue;
        }
        // Only the columns inside the viewport are drawn, whatever widths and spacers the font
        // holds (a fixed font's glyph may be wider than its cell).
        const int32_t lo = pen < 0 ? int32_t(std::min<int64_t>(-pen, g.w)) : 0;
        const int32_t hi = int32_t(std::clamp<int64_t>(lay.cols - pen, 0, g.w));
        const int32_t h = g.h < lay.rows ? g.h : lay.rows;
        if (lo < hi) {
            const uint32_t X = VX + uint32_t(pen + lo);
            for (int32_t r = 0; r < h; ++r) {
                const uint8_t* row = g.rows + size_t(r) * bpl;
                if constexpr (!banked_v<Addr>) {
                    put_bits<Px>(base, int64_t(r) * m.bpl + (pen + lo) * B, row, bpl, lo, hi, col);
                } else {
                    const uint16_t mapped = lastbank;
                    const uint32_t wofs = Addr::select(Addr::offset(X, Y0 + uint32_t(r), B, m));
                    if (lastbank != mapped || !win) win = Addr::window(m);
                    // A row that runs over the end of the window goes on in the next bank, in
                    // whole pixels.
                    uint32_t banks = 0, seen = 0;
                    bank_window::for_each_run(
                        wofs, uint32_t(hi - lo) * B, B,
                        [&](uint32_t o, uint32_t before, uint32_t n) {
                            if (banks != seen) seen = banks, win = Addr::window(m);
                            put_bits<Px>(win, o, row, bpl, lo + int32_t(before / B),
                                         lo + int32_t((before + n) / B), col);
                        },
                        banks);
                    if (banks != seen) win = Addr::window(m);
                }
            }
        }
        pen += g.w + f.distance;
    }
}

} // namespace

// The fast text routine of each depth and memory organisation.
void text_1516_lin(const tplr& o, tpelrin& s, int32_t x, int32_t y, const std::string& t, uint32_t c) {
    text_fast<pixel::px1516, pixel::linear>(o, s, x, y, t, c);
}
void text_24_lin(const tplr& o, tpelrin& s, int32_t x, int32_t y, const std::string& t, uint32_t c) {
    text_fast<pixel::px24, pixel::linear>(o, s, x, y, t, c);
}
void text_32_lin(const tplr& o, tpelrin& s, int32_t x, int32_t y, const std::string& t, uint32_t c) {
    text_fast<pixel::px32, pixel::linear>(o, s, x, y, t, c);
}
void text_1516_bnk(const tplr& o, tpelrin& s, int32_t x, int32_t y, const std::string& t, uint32_t c) {
    text_fast<pixel::px1516, pixel::banked>(o, s, x, y, t, c);
}
void text_32_bnk(const tplr& o, tpelrin& s, int32_t x, int32_t y, const std::string& t, uint32_t c) {
    text_fast<pixel::px32, pixel::banked>(o, s, x, y, t, c);
}

bool bits_fast(const tplr& f, tpelrin& screen, int32_t x, int32_t y, const std::string& s, uint32_t col) {
    const tmode& m = screen.mode;
    const bool linear = (m.flags & mdlinear) != 0;
    switch (m.bpp) {
    case 15:
    case 16:
        if (m.pixel != 2) return false;
        if (!linear && m.bpl % 2 != 0) return false;
        (linear ? text_1516_lin : text_1516_bnk)(f, screen, x, y, s, col);
        return true;
    case 24:
        if (!linear || m.pixel != 3) return false;
        text_24_lin(f, screen, x, y, s, col);
        return true;
    case 32:
        if (m.pixel != 4) return false;
        if (!linear && m.bpl % 4 != 0) return false;
        (linear ? text_32_lin : text_32_bnk)(f, screen, x, y, s, col);
        return true;
    default:
        return false;
    }
}

} // namespace pelrin::fonttext
