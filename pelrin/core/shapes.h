// What the shape drawings share: the viewport in 64 bits, the one place where a shape's spans are
// cut to it and handed to the rectangle fill (or the alpha span), and an exact walk of a polygon
// edge down the rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/surfaces.h"

namespace pelrin::shapes {

// Largest radius of a circle: its table holds r + 1 16-bit entries in the scratch buffer.
constexpr int32_t max_circle_radius = 65535;
// Largest radius of an ellipse: its table holds signed 16-bit left edges.
constexpr int32_t max_ellipse_radius = 32767;

// Hands clipped spans of one shape to fillrect, one call per span, so every shape fills with the
// rectangle's fill modes, patterns and accelerated fill; or, with fillalpha, to the surface's
// alpha span, the colour unpacked once. Coordinates are absolute, in 64 bits.
struct span_sink {
    tpelrin& s;
    uint32_t col;
    int32_t flags;
    int64_t x1, y1, x2, y2; // the viewport, inclusive
    uint8_t alpha = 0;      // with fillalpha: the level; col then holds the unpacked colour
    bool blend = false;

    span_sink(tpelrin& surface, uint32_t colour, int32_t fill_flags)
        : s(surface), col(colour), flags(int32_t(uint32_t(fill_flags) & 0xFF000000u)),
          x1(surface.mode.actviewport.x1), y1(surface.mode.actviewport.y1), x2(surface.mode.actviewport.x2),
          y2(surface.mode.actviewport.y2) {
        if (flags != fillalpha) return;
        // A surface without the slot (or without its colour unpacking) draws nothing, as fillrect
        // draws nothing for a mode it has no kernel for.
        blend = true;
        alpha = s.proc_alpha_span && s.dergb ? uint8_t(uint32_t(fill_flags) >> 8) : 0;
        if (alpha) col = unpacked(colour);
    }

    // The absolute rows from..to that lie in the viewport; false when none.
    bool rows(int64_t from, int64_t to, int64_t& first, int64_t& last) const {
        first = std::max(from, y1), last = std::min(to, y2);
        return first <= last;
    }
    // Pixels left ... right (inclusive) of absolute row y.
    void span(int64_t y, int64_t left, int64_t right) {
        if (y < y1 || y > y2) return;
        left = std::max(left, x1), right = std::min(right, x2);
        if (left > right) return;
        if (blend) {
            if (alpha)
                s.proc_alpha_span(int32_t(left), int32_t(y), int32_t(right - left + 1), col, alpha, s.mode);
            return;
        }
        const auto ry = int32_t(y - y1);
        s.fillrect(int32_t(left - x1), ry, int32_t(right - x1), ry, col, flags);
    }

    // Pixels left ... right of the absolute rows top ... bottom: one rectangle fill, or a span a
    // row with fillalpha.
    void block(int64_t top, int64_t bottom, int64_t left, int64_t right) {
        if (blend) {
            for (int64_t y = std::max(top, y1); y <= std::min(bottom, y2); ++y) span(y, left, right);
            return;
        }
        top = std::max(top, y1), bottom = std::min(bottom, y2);
        left = std::max(left, x1), right = std::min(right, x2);
        if (top > bottom || left > right) return;
        s.fillrect(int32_t(left - x1), int32_t(top - y1), int32_t(right - x1), int32_t(bottom - y1), col,
                   flags);
    }

  private:
    uint32_t unpacked(uint32_t colour) const {
        trgb c{};
        s.dergb(colour, c);
        return c.l & 0xFFFFFF;
    }
};

// The pixel columns where a polygon edge crosses the rows: for row y the smallest integer x at or
// right of the edge, ceil(xa + (y - ya)(xb - xa) / (yb - ya)), exact for any 32-bit end points.
// Stepped one row at a time with an integer remainder; no division in the loop.
struct edge_walk {
    int64_t x = 0;        // ceil of the crossing on the current row
    int64_t rem = 0;      // x * dy - numerator, 0 <= rem < dy
    int64_t dy = 1;       // rows the edge spans, > 0
    int64_t step = 0;     // floor(dx / dy)
    int64_t step_rem = 0; // dx - step * dy, 0 <= step_rem < dy

    // The edge from (xa, ya) down to (xb, yb), ya < yb, on row y.
    void start(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y) {
        dy = yb - ya;
        const int64_t dx = xb - xa;
        step = dx / dy, step_rem = dx % dy;
        if (step_rem < 0) step_rem += dy, --step;
        // The first row may lie 2^32 rows down an edge 2^32 wide: its numerator needs 128 bits.
        const __int128 num = __int128(xa) * dy + __int128(y - ya) * dx;
        __int128 q = num / dy, r = num % dy;
        if (r > 0) ++q; // ceil
        x = int64_t(q);
        rem = int64_t(q * dy - num);
    }
    void next() {
        x += step, rem -= step_rem;
        if (rem < 0) rem += dy, ++x;
    }
};

} // namespace pelrin::shapes
