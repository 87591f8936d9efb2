// Surface primitives: pixels and spans through the routine table, the clipped line, the
// antialiased line, and the filled rectangle with its fill modes and patterns.
#include "pelrin/core/primitives.h"

#include <algorithm>
#include <cstdlib>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/kernels.h"

namespace pelrin {

void tpelrin::putpixel(int32_t x, int32_t y, uint32_t col) {
    if (proc_pp && !mode.actviewport.empty()) proc_pp(x, y, col, mode);
}

void tpelrin::hline(int32_t x, int32_t y, int32_t width, uint32_t col) {
    if (proc_hline && !mode.actviewport.empty()) proc_hline(x, y, width, col, mode);
}

void tpelrin::vline(int32_t x, int32_t y, int32_t height, uint32_t col) {
    if (proc_vline && !mode.actviewport.empty())
        proc_vline(int16_t(x), int16_t(y), int16_t(height), col, mode);
}

// --- lines ------------------------------------------------------------------------------------------

namespace {

constexpr int out_below = 8, out_above = 4, out_right = 2, out_left = 1;

int outcode(int64_t x, int64_t y, int64_t maxx, int64_t maxy) {
    int c = 0;
    if (y > maxy)
        c |= out_below;
    else if (y < 0)
        c |= out_above;
    if (x > maxx)
        c |= out_right;
    else if (x < 0)
        c |= out_left;
    return c;
}

} // namespace

void tpelrin::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, int32_t flags) {
    // An empty viewport has no edges to clip against: maxx or maxy below 0 would send the points
    // back and forth between opposite edges.
    if (mode.actviewport.empty()) return;
    // The edge intersections are worked out in 64 bits: the products overflow 32 bits for far
    // away end points, which would put the clipped point in the wrong place.
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    const int64_t mx = maxx, my = maxy;
    int c1 = outcode(ax, ay, mx, my), c2 = outcode(bx, by, mx, my);
    for (int guard = 0;; ++guard) {
        if ((c1 | c2) == 0) break;
        if ((c1 & c2) != 0 || guard > 8) return;
        const bool first = c1 != 0;
        const int c = first ? c1 : c2;
        int64_t x, y;
        if (c & out_below)
            x = ax + (bx - ax) * (my - ay) / (by - ay), y = my;
        else if (c & out_above)
            x = ax + (bx - ax) * (-ay) / (by - ay), y = 0;
        else if (c & out_right)
            y = ay + (by - ay) * (mx - ax) / (bx - ax), x = mx;
        else
            y = ay + (by - ay) * (-ax) / (bx - ax), x = 0;
        if (first)
            ax = x, ay = y, c1 = outcode(ax, ay, mx, my);
        else
            bx = x, by = y, c2 = outcode(bx, by, mx, my);
    }
    const int64_t ox = mode.actviewport.x1, oy = mode.actviewport.y1;
    const auto X1 = int32_t(ax + ox), Y1 = int32_t(ay + oy), X2 = int32_t(bx + ox), Y2 = int32_t(by + oy);
    if (flags & lnantialias)
        aaline(X1, Y1, X2, Y2, col);
    else if (proc_line)
        proc_line(X1, Y1, X2, Y2, col, mode);
}

uint16_t backshift(int32_t val) {
    const uint32_t v = uint32_t(val) - 1;
    return uint16_t((v >> 16) + ((v >> 15) & 1));
}

void tpelrin::aaline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col) {
    if (!proc_ap || !dergb || mode.actviewport.empty()) return;
    trgb c{};
    dergb(col, c);
    const uint32_t colour = c.l & 0xFFFFFF;
    int64_t xd = int64_t(x2) - x1, yd = int64_t(y2) - y1;
    uint32_t s = 1;
    const uint32_t style = uint32_t(mode.linestyle);
    auto rotate = [&] { s = (s << 1) | (s >> 31); };
    auto skip = [&](int64_t steps, int32_t grad, uint32_t& f) {
        if (steps <= 0) return;
        f += uint32_t(grad) * uint32_t(uint64_t(steps));
        const unsigned r = unsigned(steps % 32);
        if (r) s = (s << r) | (s >> (32 - r));
    };
    if (std::llabs(xd) > std::llabs(yd)) {
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2), xd = -xd, yd = -yd;
        // The 16.16 slope of a 32-bit shift; divided in 64 bits so that end points more than 2^31
        // apart cannot trap the division.
        const auto grad = int32_t(uint32_t(int64_t(int32_t(uint32_t(yd) << 16)) / xd));
        uint32_t f = (uint32_t(y1) << 16) - 0x7FFF;
        // Steps left or right of the viewport draw nothing: skip them in one go (f and the style
        // advance as if they had been taken), so far away end points cost no time.
        const int64_t from = std::max<int64_t>(x1, mode.actviewport.x1),
                      to = std::min<int64_t>(x2, mode.actviewport.x2);
        skip(from - x1, grad, f);
        for (int64_t x = from; x <= to; ++x) {
            const uint32_t v = (((f & 0xFFFF) + 0x7FFF) >> 8) & 0xFF;
            if (s & style) {
                const uint16_t y = backshift(int32_t(f));
                proc_ap(int32_t(x), y, colour, uint8_t(255 - v), mode);
                proc_ap(int32_t(x), uint16_t(y + 1), colour, uint8_t(v), mode);
            }
            rotate();
            f += uint32_t(grad);
        }
    } else {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2), xd = -xd, yd = -yd;
        const auto grad = yd == 0 ? 0 : int32_t(uint32_t(int64_t(int32_t(uint32_t(xd) << 16)) / yd));
        uint32_t f = (uint32_t(x1) << 16) + 0x7FFF;
        const int64_t from = std::max<int64_t>(y1, mode.actviewport.y1),
                      to = std::min<int64_t>(y2, mode.actviewport.y2);
        skip(from - y1, grad, f);
        for (int64_t y = from; y <= to; ++y) {
            const uint32_t v = (((f & 0xFFFF) + 0x7FFF) >> 8) & 0xFF;
            if (s & style) {
                const uint16_t x = backshift(int32_t(f));
                proc_ap(uint16_t(x - 1), int32_t(y), colour, uint8_t(255 - v), mode);
                proc_ap(x, int32_t(y), colour, uint8_t(v), mode);
            }
            rotate();
            f += uint32_t(grad);
        }
    }
}

// --- rectangles -------------------------------------------------------------------------------------

namespace {

struct rect_kernels {
    fill_kernel solid = nullptr;
    patt_kernel patt = nullptr;
};

// The kernels of one fill mode (top byte of the flags) at one depth; none for other values.
rect_kernels kernels_for(uint32_t fillmode, uint16_t bpp) {
    const int d = bpp == 15 ? 0 : bpp == 16 ? 1 : bpp == 24 ? 2 : bpp == 32 ? 3 : -1;
    if (d < 0) return {};
    switch (fillmode) {
    case 0: {
        const fill_kernel s[] = {fill16screen, fill16screen, fill24screen, fill32screen};
        const patt_kernel p[] = {fillpatt_1516, fillpatt_1516, fillpatt_24, fillpatt_32};
        return {s[d], p[d]};
    }
    case 1: {
        const fill_kernel s[] = {subfill_15, subfill_16, subfill_24_386, subfill_32};
        const patt_kernel p[] = {pattsub_15, pattsub_16, pattsub_24_386, pattsub_32};
        return {s[d], p[d]};
    }
    case 2: {
        const fill_kernel s[] = {addfill_15, addfill_16, addfill_24_386, addfill_32};
        const patt_kernel p[] = {pattadd_15, pattadd_16, pattadd_24_386, pattadd_32};
        return {s[d], p[d]};
    }
    case 4: {
        const fill_kernel s[] = {fillxor_1516, fillxor_1516, fillxor_24_386, fillxor_32};
        const patt_kernel p[] = {pattxor_1516, pattxor_1516, pattxor_24_386, pattxor_32};
        return {s[d], p[d]};
    }
    default:
        return {};
    }
}

} // namespace

void tpelrin::fillrect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, int32_t flags) {
    // In an empty viewport the clamped corners would cross over and give a negative width.
    if (mode.actviewport.empty()) return;
    int64_t ax = std::min(x1, x2), bx = std::max(x1, x2), ay = std::min(y1, y2), by = std::max(y1, y2);
    const tviewport& v = mode.actviewport;
    ax += v.x1, bx += v.x1, ay += v.y1, by += v.y1;
    if (ax > v.x2 || bx < v.x1 || ay > v.y2 || by < v.y1) return;
    ax = std::max<int64_t>(ax, v.x1), ay = std::max<int64_t>(ay, v.y1);
    bx = std::min<int64_t>(bx, v.x2), by = std::min<int64_t>(by, v.y2);
    const auto width = uint32_t(bx - ax + 1);
    const auto dy = uint32_t(by - ay);
    const auto X = uint32_t(ax), Y = uint32_t(ay);
    const bool solid = mode.pattern.solid == 1;
    if (proc_fillrect && solid && (flags == 0 || (flags & fillxor))) {
        proc_fillrect(int32_t(X), int32_t(Y) + mode.pageadd, int32_t(width), int32_t(dy), col, flags);
        return;
    }
    const rect_kernels k = kernels_for(uint32_t(flags) >> 24, mode.bpp);
    if (!k.solid || !mode.calcofs) return;
    const uint32_t bytes = width * mode.pixel;
    const uint8_t x8 = uint8_t(X);
    // Solid fills of the vector kernels go to their rows form: one call for every row of the
    // rectangle (of the window, on banked screens) instead of one per row.
    const fill_rows_kernel rows = solid ? rows_form(k.solid) : nullptr;
    auto run = [&](TSelOfs32 dst, uint32_t count, uint32_t row, uint32_t before) {
        if (count == 0) return;
        if (solid)
            k.solid(dst, count, col);
        else
            k.patt(dst, count, col, uint8_t(x8 + before), mode.pattern.rows[row & 7]);
    };
    if (mode.flags & mdlinear) {
        uint32_t ofs = mode.calcofs(uint16_t(X), uint16_t(Y), mode) + mode.displayofs;
        // Whole lines lie back to back: a solid fill covers them in one run.
        if (solid && bytes == mode.bpl) {
            k.solid(TSelOfs32{ofs, mode.writeptr}, bytes * (dy + 1), col);
            return;
        }
        if (rows) {
            rows(TSelOfs32{ofs, mode.writeptr}, bytes, mode.bpl, dy + 1, col);
            return;
        }
        for (uint32_t row = Y; row <= Y + dy; ++row, ofs += mode.bpl)
            run(TSelOfs32{ofs, mode.writeptr}, bytes, row, 0);
        return;
    }
    // Banked: one bank check per row; a row that reaches the end of the window is split there.
    uint32_t ofs = mode.calcofs(uint16_t(X), uint16_t(Y + uint32_t(mode.pageadd)), mode);
    const uint32_t bpl = uint16_t(mode.bpl);
    if (rows && bytes == bpl) {
        // Whole lines back to back: one run per window, continued at the start of the next.
        uint64_t left = uint64_t(bytes) * (dy + 1);
        while (left) {
            const uint32_t part = uint32_t(std::min<uint64_t>(left, 0x10000 - ofs));
            k.solid(TSelOfs32{ofs, mode.writeptr}, part, col);
            left -= part, ofs += part;
            if (ofs == 0x10000) ofs = 0, incbank();
        }
        return;
    }
    for (uint32_t row = Y; row <= Y + dy; ++row) {
        if (rows && ofs + bytes < 0x10000) {
            // Every row from here that ends before the window's end, in one call.
            const uint32_t left = Y + dy - row + 1;
            const uint32_t fit = bpl ? std::min(left, (0xFFFF - bytes - ofs) / bpl + 1) : left;
            rows(TSelOfs32{ofs, mode.writeptr}, bytes, bpl, fit, col);
            row += fit - 1;
            ofs += fit * bpl;
            if (ofs > 0xFFFF) ofs -= 0x10000, incbank();
            continue;
        }
        if (ofs + bytes < 0x10000) {
            run(TSelOfs32{ofs, mode.writeptr}, bytes, row, 0);
            ofs += bpl;
            if (ofs > 0xFFFF) ofs -= 0x10000, incbank();
            continue;
        }
        const uint32_t start = ofs;
        uint32_t left = bytes, done = 0, crossed = 0;
        while (ofs + left >= 0x10000) {
            const uint32_t first = 0x10000 - ofs;
            run(TSelOfs32{ofs, mode.writeptr}, first, row, done / mode.pixel);
            incbank();
            done += first, left -= first, ofs = 0, ++crossed;
        }
        run(TSelOfs32{0, mode.writeptr}, left, row, done / mode.pixel);
        // The next row starts bpl after this one's start, which lies in the bank now mapped.
        ofs = start + bpl - crossed * 0x10000;
        while (ofs > 0xFFFF) ofs -= 0x10000, incbank();
    }
}

// --- circle and ellipse tables ----------------------------------------------------------------------

void calc_circle(TSelOfs32 table, uint16_t r) {
    const uint32_t entries = uint32_t(r) + 1;
    // A block too small for the table is left alone rather than written past its end.
    if (selsize(table.Selector) < entries * 2) return;
    auto* t = reinterpret_cast<uint16_t*>(ptr48(TSelOfs32{0, table.Selector}, entries * 2));
    t[0] = 0;
    t[r] = r;
    if (r == 0) return;
    int32_t x = 0, y = r, d = 1 - int32_t(r), i = 0, j = r;
    auto put = [&](int32_t k, int32_t v) {
        if (k >= 0 && k <= int32_t(r)) t[k] = uint16_t(v);
    };
    do {
        if (d < 0) {
            d += 2 * x + 3;
            ++x, --j;
        } else {
            d += 2 * (x - y) + 3;
            ++x, --y, --j, ++i;
        }
        put(i, x);
        put(j, y);
    } while (y > x);
}

void calc_ellipse(TSelOfs32 table, int32_t a, int32_t b) {
    // Radii below 1 have no rows to describe; 64-bit arithmetic keeps large radii exact.
    if (a <= 0 || b <= 0) return;
    if (selsize(table.Selector) < uint32_t(b) * 2) return;
    auto* t = reinterpret_cast<uint16_t*>(ptr48(TSelOfs32{0, table.Selector}, uint32_t(b) * 2));
    const int64_t A = 2 * int64_t(a) * a, B = 2 * int64_t(b) * b;
    int64_t e = int64_t(a) * b * b, g = 2 * e, tt = 0;
    int64_t n = a, x = -int64_t(a), k = b;
    auto put = [&] {
        if (k >= 0 && k < b) t[k] = uint16_t(int16_t(x));
    };
    do {
        while (e > 0 && k > 0) {
            tt += A, e -= tt, --k;
            put();
        }
        if (e > 0) break; // every row is written: the rest would fall outside the table
        g -= B, e += g, ++x;
        put();
    } while (--n != 0);
}

} // namespace pelrin
