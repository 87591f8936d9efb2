// The per-depth pixel, span and line routines, written once over a pixel format (pixel_format.h)
// and an addressing policy (pixel_addressing.h). drv_1516.cpp and drv_2432.cpp instantiate them
// under the family names.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "pelrin/core/surfaces.h"
#include "pelrin/drivers/pixel_addressing.h"
#include "pelrin/drivers/pixel_format.h"
#include "pelrin/drivers/pixel_kernels.h"

namespace pelrin::pixel {

// --- clipping -------------------------------------------------------------------------------------

// Viewport-relative (x, y) to absolute; false when outside the viewport.
inline bool clip_point(int64_t x, int64_t y, const tmode& m, uint32_t& ax, uint32_t& ay) {
    if (x < 0 || y < 0) return false;
    const int64_t X = x + m.actviewport.x1, Y = y + m.actviewport.y1;
    if (X > m.actviewport.x2 || Y > m.actviewport.y2) return false;
    ax = uint32_t(X);
    ay = uint32_t(Y);
    return true;
}

// A run along one axis: a negative size covers start + size ... start - 1. Adds the viewport
// origin and cuts the run to lo ... hi; false when nothing is left.
inline bool clip_run(int64_t start, int64_t size, int64_t origin, int64_t lo, int64_t hi, int64_t& from,
                     int64_t& count) {
    if (size == 0) return false;
    int64_t s = size < 0 ? start + size : start;
    int64_t e = size < 0 ? start : start + size; // exclusive
    s += origin;
    e += origin;
    if (s > hi || e < lo) return false;
    if (s < lo) s = lo;
    if (e > hi + 1) e = hi + 1;
    if (e <= s) return false;
    from = s;
    count = e - s;
    return true;
}

// A horizontal span of the viewport, absolute start, pixel count.
struct hspan {
    uint32_t x, y, n;
};
inline bool clip_hspan(int64_t x1, int64_t y1, int64_t sizex, const tmode& m, hspan& s) {
    const int64_t Y = y1 + m.actviewport.y1;
    if (Y < m.actviewport.y1 || Y > m.actviewport.y2) return false;
    int64_t from, count;
    if (!clip_run(x1, sizex, m.actviewport.x1, m.actviewport.x1, m.actviewport.x2, from, count)) return false;
    s = hspan{uint32_t(from), uint32_t(Y), uint32_t(count)};
    return true;
}

// --- runs of bytes handed to a kernel -------------------------------------------------------------

// Calls run(dst, bytes, pixels_before) for the span's bytes: once on linear surfaces; on banked
// screens cut at the exact byte at the end of the window (core/bank_window.h); a span reaching
// offset 65536 exactly maps the next bank after it.
template <class Px, class Addr, class Run> void span_bytes(const hspan& s, tmode& m, Run run) {
    const uint32_t bytes = s.n * Px::bytes;
    if constexpr (!Addr::is_banked) {
        run(TSelOfs32{m.displayofs + Addr::offset(s.x, s.y, Px::bytes, m), m.writeptr}, bytes, 0u);
    } else {
        const uint32_t end =
            bank_window::for_each_run(Addr::select(Addr::offset(s.x, s.y, Px::bytes, m)), bytes, 1,
                                      [&](uint32_t o, uint32_t before, uint32_t n) {
                                          run(TSelOfs32{o, m.writeptr}, n, before / Px::bytes);
                                      });
        bank_window::settle(end);
    }
}

// --- pixels -----------------------------------------------------------------------------------------

template <class Px, class Addr> void pp(int32_t x, int32_t y, uint32_t col, tmode& m) {
    uint32_t X, Y;
    if (!clip_point(x, y, m, X, Y)) return;
    Px::store(Addr::pixel(X, Y, Px::bytes, m), col);
}

template <class Px, class Addr> uint32_t gp(int32_t x, int32_t y, tmode& m) {
    uint32_t X, Y;
    if (!clip_point(x, y, m, X, Y)) return 0;
    return Px::load(Addr::pixel(X, Y, Px::bytes, m));
}

template <class Px, class Addr> void addp(int32_t x, int32_t y, uint32_t col, tmode& m) {
    uint32_t X, Y;
    if (!clip_point(x, y, m, X, Y)) return;
    uint8_t* p = Addr::pixel(X, Y, Px::bytes, m);
    Px::store(p, Px::add(Px::load(p), col));
}

template <class Px, class Addr> void subp(int32_t x, int32_t y, uint32_t col, tmode& m) {
    uint32_t X, Y;
    if (!clip_point(x, y, m, X, Y)) return;
    uint8_t* p = Addr::pixel(X, Y, Px::bytes, m);
    Px::store(p, Px::sub(Px::load(p), col));
}

// Absolute coordinates; col is an unpacked 24-bit colour.
template <class Px, class Addr> void ap(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    const tviewport& v = m.actviewport;
    if (x < v.x1 || x > v.x2 || y < v.y1 || y > v.y2 || alpha == 0) return;
    uint8_t* p = Addr::pixel(uint32_t(x), uint32_t(y), Px::bytes, m);
    Px::store(p, Px::blend(Px::load(p), col, alpha));
}

template <class Px, class Addr> uint32_t calcofs(uint16_t x, uint16_t y, tmode& m) {
    if constexpr (!Addr::is_banked) {
        return linear::offset(x, y, Px::bytes, m);
    } else {
        // Callers have added pageadd to y already.
        const uint32_t ofs = uint32_t(y) * uint32_t(uint16_t(m.bpl)) + uint32_t(x) * Px::bytes;
        return banked::select(ofs);
    }
}

// --- spans ------------------------------------------------------------------------------------------

// Narrow: the routine takes only the low 16 bits of its coordinates and size.
template <class Px, class Addr, bool Narrow>
void hline(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& m) {
    if constexpr (Narrow) {
        x1 = int16_t(x1);
        y1 = int16_t(y1);
        sizex = int16_t(sizex);
    }
    hspan s;
    if (!clip_hspan(x1, y1, sizex, m, s)) return;
    const fillproc fill = plain_fill<Px>();
    span_bytes<Px, Addr>(s, m, [&](TSelOfs32 dst, uint32_t bytes, uint32_t) {
        if (bytes) fill(dst, bytes, col);
    });
}

template <class Px, class Addr>
void pline(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& m) {
    hspan s;
    if (!clip_hspan(x1, y1, sizex, m, s)) return;
    const uint32_t fillmode = uint32_t(flags) >> 24;
    if (m.pattern.solid == 1) {
        const fillproc fill = solid_kernel<Px>(fillmode, m);
        span_bytes<Px, Addr>(s, m, [&](TSelOfs32 dst, uint32_t bytes, uint32_t) {
            if (bytes) fill(dst, bytes, col);
        });
    } else {
        const pattproc patt = pattern_kernel<Px>(fillmode, m);
        const uint32_t line = Addr::is_banked ? s.y + uint32_t(m.pageadd) : s.y;
        const uint8_t row = m.pattern.rows[line & 7];
        span_bytes<Px, Addr>(s, m, [&](TSelOfs32 dst, uint32_t bytes, uint32_t before) {
            if (bytes) patt(dst, bytes, col, uint8_t(s.x + before), row);
        });
    }
}

template <class Px, class Addr> void vline(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& m) {
    const int64_t X = int64_t(x1) + m.actviewport.x1;
    if (X < m.actviewport.x1 || X > m.actviewport.x2) return;
    int64_t from, count;
    if (!clip_run(y1, sizey, m.actviewport.y1, m.actviewport.y1, m.actviewport.y2, from, count)) return;
    const uint32_t n = uint32_t(count);
    if constexpr (!Addr::is_banked) {
        const uint32_t ofs = m.displayofs + linear::offset(uint32_t(X), uint32_t(from), Px::bytes, m);
        uint8_t* p = ptr48(TSelOfs32{ofs, m.writeptr}, (n - 1) * m.bpl + Px::bytes);
        for (uint32_t i = 0; i < n; ++i, p += m.bpl) Px::store(p, col);
    } else {
        uint32_t ofs = calcofs<Px, banked>(uint16_t(X), uint16_t(from + m.pageadd), m);
        const uint16_t step = uint16_t(m.bpl);
        uint8_t* win = banked::window(m);
        for (uint32_t i = 0; i < n; ++i) {
            Px::store(win + ofs, col);
            ofs += step;
            if (ofs >= window_size) ofs = bank_window::settle(ofs), win = banked::window(m);
        }
    }
}

// --- lines ------------------------------------------------------------------------------------------

// Absolute end points already clipped by the caller. Linear: Bresenham from the first end point
// of the major axis, honouring the line style. A line has major + 1 pixels, both ends included:
// one whose ends are one point is that pixel, as on banked surfaces, so that a line clipped down
// to one corner of the viewport shows there on every surface.
template <class Px> void line_linear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    int64_t dx = std::llabs(int64_t(x2) - x1), dy = std::llabs(int64_t(y2) - y1);
    const int64_t B = Px::bytes, bpl = m.bpl;
    int64_t major, minor, major_step, minor_step;
    if (dx < dy) {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
        major = dy, minor = dx, major_step = bpl, minor_step = x2 >= x1 ? B : -B;
    } else {
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
        major = dx, minor = dy, major_step = B, minor_step = y2 >= y1 ? bpl : -bpl;
    }
    // One resolve for the bounding box of the line.
    const uint32_t lo = linear::offset(uint32_t(std::min(x1, x2)), uint32_t(std::min(y1, y2)), Px::bytes, m);
    const uint32_t hi = linear::offset(uint32_t(std::max(x1, x2)), uint32_t(std::max(y1, y2)), Px::bytes, m);
    uint8_t* base = ptr48(TSelOfs32{m.displayofs + lo, m.writeptr}, hi - lo + Px::bytes);
    int64_t pos = int64_t(linear::offset(uint32_t(x1), uint32_t(y1), Px::bytes, m)) - lo;
    int64_t d = 2 * minor - major;
    const int64_t aincr = 2 * (minor - major), bincr = 2 * minor;
    uint32_t style = uint32_t(m.linestyle);
    const bool solid = m.linestyle == -1;
    if (solid || (style & 1)) Px::store(base + pos, col);
    for (int64_t i = 0; i < major; ++i) {
        if (d >= 0) {
            pos += minor_step;
            d += aincr;
        } else {
            d += bincr;
        }
        pos += major_step;
        style = (style >> 1) | (style << 31);
        if (solid || (style & 1)) Px::store(base + pos, col);
    }
}

// Banked: always left to right, 16-bit coordinates and address steps, solid, and a zero-length
// line draws its one pixel.
template <class Px> void line_banked(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    int32_t ax = int16_t(x1), ay = int16_t(int16_t(y1) + m.pageadd);
    int32_t bx = int16_t(x2), by = int16_t(int16_t(y2) + m.pageadd);
    if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
    const uint16_t bpl = uint16_t(m.bpl);
    uint32_t ofs = calcofs<Px, banked>(uint16_t(ax), uint16_t(ay), m);
    uint8_t* win = banked::window(m);
    Px::store(win + ofs, col);
    const int32_t dx = bx - ax, dy = std::abs(by - ay);
    const bool down = by >= ay;
    // +B or +bpl: a carry maps the next bank; -bpl: a borrow maps the previous one.
    auto step_right = [&] {
        ofs += Px::bytes;
        if (ofs >= window_size) ofs = bank_window::settle(ofs), win = banked::window(m);
    };
    auto step_vertical = [&] {
        if (down) {
            ofs += bpl;
            if (ofs >= window_size) ofs = bank_window::settle(ofs), win = banked::window(m);
        } else if (ofs >= bpl) {
            ofs -= bpl;
        } else {
            ofs = ofs + window_size - bpl;
            decbank();
            win = banked::window(m);
        }
    };
    const bool xmajor = dx > dy;
    const int32_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
    int32_t err = -major;
    for (int32_t i = 0; i < major; ++i) {
        if (xmajor)
            step_right();
        else
            step_vertical();
        err += 2 * minor;
        if (err >= 0) {
            if (xmajor)
                step_vertical();
            else
                step_right();
            err -= 2 * major;
        }
        Px::store(win + ofs, col);
    }
}

template <class Px, class Addr>
void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    if constexpr (Addr::is_banked)
        line_banked<Px>(x1, y1, x2, y2, col, m);
    else
        line_linear<Px>(x1, y1, x2, y2, col, m);
}

} // namespace pelrin::pixel
