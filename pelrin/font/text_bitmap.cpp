// Text output of the font object: alignment, the 1-bit general path (with quarter turns), the
// grey-level path, and underline and strike-out. The unrotated 1-bit case goes through the fast
// path of text_fast.cpp when it can.
#include <algorithm>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/kernels.h"
#include "pelrin/font/font_text.h"

namespace pelrin {

using namespace fonttext;

namespace {

// The advance of a character without a glyph.
inline int64_t absent_advance(const tfont& f) {
    return int64_t(f.distance) + ((f.flags & fnfixed) ? int64_t(f.sizex) : int64_t(f.spacer));
}

enum class turn { none, up, down };

// Every set pixel of the string through one pixel routine; the routine clips to the viewport.
void bits_general(const tplr& o, tpelrin& screen, int32_t x, int32_t y, const std::string& s, uint32_t col,
                  tproc_pp proc, turn t) {
    const tfont& f = o.font;
    const fontdata::view v(f);
    const uint32_t k = subfont(o);
    const uint32_t bpl = f.bpl;
    const int32_t n = int32_t(s.size());
    // 64 bits: a hostile spacer must not overflow the pen; far-off pixels are clipped anyway.
    int64_t p = (t == turn::none) ? x : y;
    for (int32_t i = 0; i < n; ++i) {
        // Upward text starts with the last character at the bottom.
        const uint8_t c = uint8_t(s[size_t(t == turn::up ? n - 1 - i : i)]);
        fontdata::bit_glyph g;
        if (!fontdata::get_bit_glyph(v, k, c, bpl, g)) {
            p += absent_advance(f);
            continue;
        }
        const int32_t w = g.w, h = g.h;
        if (p < -0x10000 || p > 0x7FFF0000) {
            p += w + f.distance;
            continue;
        }
        const int32_t q = int32_t(p);
        for (int32_t r = 0; r < h; ++r) {
            const uint8_t* row = g.rows + size_t(r) * bpl;
            for (int32_t j = 0; j * 32 < w; ++j) {
                uint32_t bits = fontdata::row_word(row, bpl, uint32_t(j));
                const int32_t left = w - j * 32;
                if (left < 32) bits &= (1u << left) - 1;
                while (bits) {
                    const int32_t cc = j * 32 + __builtin_ctz(bits);
                    bits &= bits - 1;
                    switch (t) {
                    case turn::none:
                        proc(q + cc, y + r, col, screen.mode);
                        break;
                    case turn::up:
                        proc(x + r, q + w - cc, col, screen.mode);
                        break;
                    case turn::down:
                        proc(x + h - r, q + cc, col, screen.mode);
                        break;
                    }
                }
            }
        }
        p += w + f.distance;
    }
}

void grey_levels(tplr& o, tpelrin& screen, uint32_t col) {
    uint32_t* table = reinterpret_cast<uint32_t*>(ptr48(ptr48_of(o.fnbmp8data), 512));
    trgb c{};
    screen.dergb(col, c);
    const int32_t levels = o.font.usedcolors;
    const int32_t last = levels < 127 ? levels : 127;
    table[0] = screen.rgb(0, 0, 0);
    for (int32_t i = 1; i <= last; ++i) {
        // Level `levels` lies one step beyond the full colour; it stays at the full colour.
        auto lv = [&](uint8_t ch) {
            const int32_t v = ch * i / (levels - 1);
            return uint8_t(v > 255 ? 255 : v);
        };
        table[i] = screen.rgb(lv(c.r), lv(c.g), lv(c.b));
    }
}

void grey_write(tplr& o, tpelrin& screen, int32_t x, int32_t y, const std::string& s, int32_t col,
                tproc_pp proc) {
    tfont& f = o.font;
    // Without a level table there is nothing to draw with.
    if (o.fnbmp8data == 0 || f.usedcolors < 2) return;
    if (col != -1) grey_levels(o, screen, uint32_t(col));
    const uint32_t* table = reinterpret_cast<const uint32_t*>(ptr48(ptr48_of(o.fnbmp8data), 512));
    const uint32_t n = uint32_t(s.size());
    const uint16_t* rx = nullptr;
    const uint16_t* ry = nullptr;
    if (f.flags & fnanipos) {
        randarray_word(gfxbufptr, n + 1, f.randomx);
        randarray_word(gfxbufptr + 512, n + 1, f.randomy);
        rx = reinterpret_cast<const uint16_t*>(ptr48(gfxbufptr, 1024));
        ry = rx + 256;
    }
    const fontdata::view v(f);
    const uint32_t k = (f.flags & fnanimate) ? 0 : subfont(o);
    // 64 bits throughout: offsets and spacers come from the file.
    int64_t p = x;
    for (uint32_t i = 1; i <= n; ++i) {
        const uint8_t c = uint8_t(s[i - 1]);
        fontdata::grey_glyph g;
        if (!fontdata::get_grey_glyph(v, k, c, g)) {
            p += absent_advance(f);
            continue;
        }
        const int64_t dx = rx ? rx[i] : 0;
        const int64_t addy = int64_t(g.addy) + (ry ? ry[i] : 0);
        p += g.addx + dx;
        // Only rows and columns that can meet the viewport are visited.
        const int64_t top = int64_t(y) + addy;
        const int64_t r0 = std::clamp<int64_t>(-top, 0, g.sizey);
        const int64_t r1 = std::clamp<int64_t>(int64_t(screen.maxy) + 1 - top, r0, g.sizey);
        const int64_t c0 = std::clamp<int64_t>(-p, 0, g.sizex);
        const int64_t c1 = std::clamp<int64_t>(int64_t(screen.maxx) + 1 - p, c0, g.sizex);
        for (int64_t r = r0; r < r1; ++r) {
            const uint8_t* px = g.pixels + size_t(r) * g.sizex;
            for (int64_t cc = c0; cc < c1; ++cc)
                if (!(px[cc] & 0x80)) proc(int32_t(p + cc), int32_t(top + r), table[px[cc]], screen.mode);
        }
        p -= dx;
        p += f.distance + ((f.flags & fnfixed) ? int64_t(f.sizex) : int64_t(g.sizex));
    }
}

void lines(tplr& o, tpelrin& screen, int32_t x, int32_t y, const std::string& s, uint32_t col) {
    const int32_t a = near(o.fnangle);
    if (a != 0 && a != 90 && a != 270) return;
    const int64_t X = x, Y = y, base = o.font.baseline;
    if (o.fnflags & textunderline) {
        if (a == 0)
            screen.hline(pin32(X - 1), pin32(Y + base + 2), o.width(s) + 2, col);
        else if (a == 90)
            screen.vline(pin32(X + base + 2), pin32(Y - 1), pin32(int64_t(o.height(s)) + 2), col);
        else
            screen.vline(pin32(X - 2), pin32(Y - 1), pin32(int64_t(o.height(s)) + 2), col);
    }
    if (o.fnflags & textstrikeout) {
        if (a == 0)
            screen.hline(pin32(X - 1), pin32(Y + (o.height("abcde") >> 1)), o.width(s) + 2, col);
        else if (a == 90)
            screen.vline(pin32(X + (o.width("abcde") >> 1)), pin32(Y - 1), pin32(int64_t(o.height(s)) + 2),
                         col);
        else {
            const int32_t wa = o.width("abcde");
            screen.vline(pin32(X + wa - (wa >> 1)), y, pin32(int64_t(o.height(s)) + 2), col);
        }
    }
}

} // namespace

void tplr::write(tpelrin& screen, int32_t x, int32_t y, const std::string& s, int32_t col) {
    if (!loaded() || s.empty() || screen.mode.actviewport.empty()) return;
    // Strings are at most 255 characters, as the random tables and 16-bit measures assume.
    if (s.size() > 255) return write(screen, x, y, s.substr(0, 255), col);
    // Measures of huge stroked text are pinned to 32 bits; so are the aligned positions.
    if (fnalign.x == 2)
        x = pin32(int64_t(x) - (width(s) >> 1));
    else if (fnalign.x == 1)
        x = pin32(int64_t(x) - width(s));
    if (fnalign.y == 2)
        y = pin32(int64_t(y) - (height(s) >> 1));
    else if (fnalign.y == 1)
        y = pin32(int64_t(y) - height(s));
    if (y > screen.maxy || x > screen.maxx) return;

    // Adding and subtracting together: the additive routine.
    const int32_t mode = fnflags & (textadd | textsub);
    const tproc_pp proc =
        mode == 0 ? screen.proc_pp : (mode == textsub ? screen.proc_subp : screen.proc_addp);
    const uint32_t c = uint32_t(col);

    if (is_vector(font)) {
        vector_write(*this, screen, x, y, s, col);
    } else if (font.bpp == 1) {
        const bool fast = y >= 0 && x >= 0 && fnangle == 0 && mode == 0 && font.sizex <= 32 &&
                          int64_t(x) + width(s) <= screen.maxx;
        if (!fast || !bits_fast(*this, screen, x, y, s, c)) {
            const turn t = fnangle == 90 ? turn::up : (fnangle == 270 ? turn::down : turn::none);
            if (proc) bits_general(*this, screen, x, y, s, c, proc, t);
        }
    } else if (font.bpp >= 2 && font.bpp <= 7) {
        if (proc) grey_write(*this, screen, x, y, s, col, proc);
    }
    lines(*this, screen, x, y, s, c);
}

} // namespace pelrin
