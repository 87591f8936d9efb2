// A reference model of a drawing surface, written pixel by pixel from the stated rules (clipping,
// spans, patterns, fill modes, both line forms, the alpha formula), without the library's code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pelrin::test {

// Each operation turns its coordinates into absolute ones, clips where it has to, and goes through
// get and set to mem. Coordinates are 64-bit so that adding the viewport origin to an extreme
// 32-bit value cannot overflow.
struct model_surface {
    uint32_t bpp = 32, B = 4, bpl = 0, rows = 0;
    int32_t vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0; // viewport, absolute, inclusive
    int32_t pageadd = 0;
    uint32_t linestyle = 0xFFFFFFFFu;
    uint8_t solid = 1, pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> mem;

    // The viewport stays at its default, the single pixel (0, 0), until the caller sets it. height
    // must count the lines reached through pageadd as well, since at does no bounds check.
    model_surface(uint32_t depth, uint32_t line_bytes, uint32_t height)
        : bpp(depth), B((depth + 7) / 8), bpl(line_bytes), rows(height), mem(size_t(line_bytes) * height, 0) {
    }

    // The memory line of absolute y: banked surfaces draw pageadd lines further down.
    uint8_t* at(int64_t x, int64_t y) { return mem.data() + size_t(y + pageadd) * bpl + size_t(x) * B; }
    // Puts the value together byte by byte, lowest first, so three-byte pixels work and the byte
    // order of the host does not matter.
    uint32_t get(int64_t x, int64_t y) {
        const uint8_t* p = at(x, y);
        uint32_t v = 0;
        for (uint32_t i = 0; i < B; ++i) v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    // Writes B bytes and drops the higher ones, so a 24-bit pixel never spills into its neighbour.
    void set(int64_t x, int64_t y, uint32_t v) {
        uint8_t* p = at(x, y);
        for (uint32_t i = 0; i < B; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    bool inside(int64_t X, int64_t Y) const { return X >= vx1 && X <= vx2 && Y >= vy1 && Y <= vy2; }

    // --- channel arithmetic -----------------------------------------------------------------------
    struct fields {
        uint32_t shift[3], bits[3]; // blue, green, red
    };
    fields layout() const {
        if (bpp == 15) return {{0, 5, 10}, {5, 5, 5}};
        if (bpp == 16) return {{0, 5, 11}, {5, 6, 5}};
        return {{0, 8, 16}, {8, 8, 8}};
    }
    uint32_t add(uint32_t d, uint32_t c) const { return combine(d, c, true); }
    uint32_t sub(uint32_t d, uint32_t c) const { return combine(d, c, false); }
    // Channels are clamped one by one, so nothing carries into the next: at 16 bits green 60 + 10
    // stops at 63, and 3 - 5 stops at 0. The top byte of a 32-bit pixel is kept from d, while the
    // spare bit at 15 bits comes out 0.
    uint32_t combine(uint32_t d, uint32_t c, bool plus) const {
        const fields f = layout();
        uint32_t r = bpp == 32 ? (d & 0xFF000000u) : 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t m = (1u << f.bits[i]) - 1;
            const int32_t a = int32_t((d >> f.shift[i]) & m), b = int32_t((c >> f.shift[i]) & m);
            const int32_t v = std::clamp(plus ? a + b : a - b, 0, int32_t(m));
            r |= uint32_t(v) << f.shift[i];
        }
        return r;
    }
    // a is a weight out of 256 and must not exceed it, or 256 - a wraps. The division rounds down,
    // so 255 over 0 with a = 255 gives 254, not 255.
    static uint32_t blend8(uint32_t c, uint32_t d, uint32_t a) { return (c * a + d * (256 - a)) / 256; }
    // col: unpacked 24-bit colour
    uint32_t alpha(uint32_t d, uint32_t col, uint32_t a) const {
        const uint32_t cb = col & 0xFF, cg = (col >> 8) & 0xFF, cr = (col >> 16) & 0xFF;
        if (bpp == 15 || bpp == 16) {
            // Destination channels are widened to 8 bits with zeros below, blended, then cut back.
            // At 16 bits, blue 31 becomes 248; blending 0 over it with a = 128 gives 124, stored
            // as 15.
            const fields f = layout();
            uint32_t ch[3], out = 0;
            for (int i = 0; i < 3; ++i)
                ch[i] = ((d >> f.shift[i]) & ((1u << f.bits[i]) - 1)) << (8 - f.bits[i]);
            const uint32_t c3[3] = {cb, cg, cr};
            for (int i = 0; i < 3; ++i) out |= (blend8(c3[i], ch[i], a) >> (8 - f.bits[i])) << f.shift[i];
            return out;
        }
        const uint32_t db = d & 0xFF, dg = (d >> 8) & 0xFF, dr = (d >> 16) & 0xFF;
        uint32_t out = blend8(cb, db, a) | (blend8(cg, dg, a) << 8) | (blend8(cr, dr, a) << 16);
        // Bit 24 is set when red and blue of the destination, taken as one number with red on top,
        // are less than those of col. The rest of the top byte ends up 0, whatever the destination
        // held, unlike in combine.
        if (bpp == 32 && (dr < cr || (dr == cr && db < cb))) out |= 0x01000000u;
        return out;
    }
    // 32 bits is a separate case because shifting a 32-bit 1 by 32 is undefined. At 15 bits the
    // mask is 0xFFFF, so the spare bit is stored as given.
    uint32_t colour_mask() const { return bpp == 32 ? 0xFFFFFFFFu : (1u << (8 * B)) - 1; }

    // --- operations, viewport-relative unless stated ---------------------------------------------
    bool clip(int64_t x, int64_t y, int64_t& X, int64_t& Y) const {
        // X and Y are left unset on this return, so callers may use them only after true. With a
        // viewport from 2 to 20, x = 18 maps to 20 and passes, and 19 maps to 21 and fails.
        if (x < 0 || y < 0) return false;
        X = x + vx1, Y = y + vy1;
        return X <= vx2 && Y <= vy2;
    }
    void pp(int64_t x, int64_t y, uint32_t c) {
        int64_t X, Y;
        if (clip(x, y, X, Y)) set(X, Y, c & colour_mask());
    }
    uint32_t gp(int64_t x, int64_t y) {
        int64_t X, Y;
        return clip(x, y, X, Y) ? get(X, Y) : 0;
    }
    void addp(int64_t x, int64_t y, uint32_t c) {
        int64_t X, Y;
        if (clip(x, y, X, Y)) set(X, Y, add(get(X, Y), c));
    }
    void subp(int64_t x, int64_t y, uint32_t c) {
        int64_t X, Y;
        if (clip(x, y, X, Y)) set(X, Y, sub(get(X, Y), c));
    }
    // An alpha of 0 has to skip the write: the blend would return the same colour channels, but
    // the top byte at 32 bits would be rewritten.
    void ap(int64_t X, int64_t Y, uint32_t col, uint32_t a) { // absolute
        if (inside(X, Y) && a) set(X, Y, alpha(get(X, Y), col, a));
    }
    // The bit order is rotated: X & 7 = 0 picks bit 0, 1 picks bit 7, and so on down to 7, which
    // picks bit 1. X is absolute, so the pattern stays put when the viewport moves.
    bool pattern_bit(int64_t X, int64_t line) const { return (pattern[line & 7] >> ((8 - (X & 7)) & 7)) & 1; }
    // mode: top byte of the flags; rowline: the line whose pattern row is used
    void span_pixel(int64_t X, int64_t Y, uint32_t c, uint32_t mode, int64_t rowline) {
        // A clear pattern bit leaves the pixel as it was; there is no background colour.
        if (!solid && !pattern_bit(X, rowline)) return;
        const uint32_t d = get(X, Y);
        switch (mode) {
        case 1:
            set(X, Y, sub(d, c));
            break;
        case 2:
            set(X, Y, add(d, c));
            break;
        case 4:
            set(X, Y, d ^ (c & colour_mask()));
            break;
        default:
            set(X, Y, c & colour_mask());
            break;
        }
    }
    void hspan(int64_t x, int64_t y, int64_t size, uint32_t c, uint32_t mode, bool banked_rows) {
        if (size == 0) return;
        // The span is s up to but not including e: x = 10 with size -5 gives 5 to 9. With a
        // viewport from 2 to 20, x = -3 and size 5 is clipped to absolute 2 and 3.
        const int64_t s = size < 0 ? x + size : x, e = size < 0 ? x : x + size;
        const int64_t Y = y + vy1;
        if (Y < vy1 || Y > vy2) return;
        for (int64_t X = std::max<int64_t>(s + vx1, vx1); X < std::min<int64_t>(e + vx1, int64_t(vx2) + 1);
             ++X)
            span_pixel(X, Y, c, mode, banked_rows ? Y + pageadd : Y);
    }
    void hline(int64_t x, int64_t y, int64_t size, uint32_t c) {
        // solid is forced on for the call and then restored, so a plain horizontal line ignores
        // the pattern.
        const uint8_t keep = solid;
        solid = 1;
        hspan(x, y, size, c, 0, false);
        solid = keep;
    }
    void pline(int64_t x, int64_t y, int64_t size, uint32_t c, int32_t flags, bool banked) {
        // Converted to unsigned before the shift, so a set top bit is not smeared over the mode.
        // Values other than 1, 2 and 4 fall back to a plain copy.
        const uint32_t m = uint32_t(flags) >> 24;
        hspan(x, y, size, c, (m == 1 || m == 2 || m == 4) ? m : 0, banked);
    }
    void vline(int64_t x, int64_t y, int64_t size, uint32_t c) {
        if (size == 0) return;
        const int64_t s = size < 0 ? y + size : y, e = size < 0 ? y : y + size;
        const int64_t X = x + vx1;
        if (X < vx1 || X > vx2) return;
        for (int64_t Y = std::max<int64_t>(s + vy1, vy1); Y < std::min<int64_t>(e + vy1, int64_t(vy2) + 1);
             ++Y)
            set(X, Y, c & colour_mask());
    }
    // Linear line, absolute: Bresenham from the start of the major axis, styled, the one pixel
    // when both ends coincide.
    void line_linear(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t c) {
        const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
        const bool ymajor = dx < dy;
        // Ordering the ends along the major axis makes both directions draw the same pixels and
        // count the style from the lower coordinate. The minor axis may still run backwards,
        // through sx or sy.
        if (ymajor ? y1 > y2 : x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
        const int64_t major = ymajor ? dy : dx, minor = ymajor ? dx : dy;
        const int64_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
        int64_t x = x1, y = y1, d = 2 * minor - major;
        for (int64_t i = 0; i <= major; ++i) {
            if (i > 0) {
                // A tie steps the minor axis. From (1,0) to (0,2), d starts at 0, so x drops to 0
                // at once and the pixels are (1,0), (0,1), (0,2).
                if (d >= 0) {
                    if (ymajor)
                        x += sx;
                    else
                        y += sy;
                    d += 2 * (minor - major);
                } else {
                    d += 2 * minor;
                }
                if (ymajor)
                    ++y;
                else
                    ++x;
            }
            if ((linestyle >> (i % 32)) & 1) set(x, y, c & colour_mask());
        }
    }
    // Banked line, absolute: always left to right, ties y-major, solid, one pixel when both ends
    // coincide.
    void line_banked(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t c) {
        // Neither line form clips, so both ends must lie in the memory. Sorting by x alone means y
        // can run upwards here.
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        const int64_t dx = x2 - x1, dy = std::llabs(y2 - y1), sy = y2 >= y1 ? 1 : -1;
        const bool xmajor = dx > dy;
        const int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
        int64_t x = x1, y = y1, err = -major;
        set(x, y, c & colour_mask());
        for (int64_t i = 0; i < major; ++i) {
            if (xmajor)
                ++x;
            else
                y += sy;
            err += 2 * minor;
            // From (1,0) to (0,2), swapped to start at (0,2), err goes from -2 to 0 on the first
            // step, so x moves at once: (0,2), (1,1), (1,0).
            if (err >= 0) {
                if (xmajor)
                    y += sy;
                else
                    ++x;
                err -= 2 * major;
            }
            set(x, y, c & colour_mask());
        }
    }
};

} // namespace pelrin::test
