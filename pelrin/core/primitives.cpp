// Surface primitives: pixels and spans through the routine table, the clipped line, the
// antialiased line, and the filled rectangle with its fill modes and patterns.
#include "pelrin/core/primitives.h"

#include <algorithm>
#include <cstdlib>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/bank_window.h"
#include "pelrin/core/fill_choice.h"
#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/unsupported.h"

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
    const rect_kernels k = fill_kernels(uint32_t(flags) >> 24, mode.bpp);
    if (!k.solid.span) {
        report_unsupported("fill", 0, mode.bpp,
                           mode.flags & mdlinear ? surface_kind::linear : surface_kind::banked);
        return;
    }
    if (!mode.calcofs) return;
    const uint32_t bytes = width * mode.pixel;
    const uint8_t x8 = uint8_t(X);
    // Solid fills of the vector kernels go to their rows form: one call for every row of the
    // rectangle (of the window, on banked screens) instead of one per row.
    const fill_rows_kernel rows = solid ? k.solid.rows : nullptr;
    auto run = [&](TSelOfs32 dst, uint32_t count, uint32_t row, uint32_t before) {
        if (count == 0) return;
        if (solid)
            k.solid.span(dst, count, col);
        else
            k.patt(dst, count, col, uint8_t(x8 + before), mode.pattern.rows[row & 7]);
    };
    if (mode.flags & mdlinear) {
        uint32_t ofs = mode.calcofs(uint16_t(X), uint16_t(Y), mode) + mode.displayofs;
        // Whole lines lie back to back: a solid fill covers them in one run.
        if (solid && bytes == mode.bpl) {
            k.solid.span(TSelOfs32{ofs, mode.writeptr}, bytes * (dy + 1), col);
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
    // Banked: the rows through the window, cut at its end at the exact byte (core/bank_window.h).
    const uint32_t bpl = uint16_t(mode.bpl);
    bank_window::rows walk(mode.calcofs(uint16_t(X), uint16_t(Y + uint32_t(mode.pageadd)), mode), bpl);
    if (rows && bytes == bpl) {
        // Whole lines back to back: one run per window, continued at the start of the next (at
        // most 65535 x 65536 bytes: the count fits).
        const uint32_t end = bank_window::for_each_run(walk.offset(), bytes * (dy + 1), 1,
                                                       [&](uint32_t o, uint32_t, uint32_t n) {
                                                           k.solid.span(TSelOfs32{o, mode.writeptr}, n, col);
                                                       });
        bank_window::settle(end);
        return;
    }
    for (uint32_t row = Y; row <= Y + dy;) {
        // Every row from here that lies whole in the window, in one call.
        if (const uint32_t fit = rows ? walk.rows_before_end(bytes, Y + dy - row + 1) : 0) {
            rows(TSelOfs32{walk.offset(), mode.writeptr}, bytes, bpl, fit, col);
            row += fit;
            walk.next_rows(fit);
            continue;
        }
        walk.row(bytes, 1, [&](uint32_t o, uint32_t before, uint32_t n) {
            run(TSelOfs32{o, mode.writeptr}, n, row, before / mode.pixel);
        });
        walk.next_rows();
        ++row;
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
