// Circles and ellipses: outlines and filled forms from the half-width tables of calc_circle and
// calc_ellipse, drawn as spans through the rectangle fill; the antialiased circle outline.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/primitives.h"
#include "pelrin/core/shapes.h"

namespace pelrin {

namespace {

using shapes::span_sink;

// A round shape of 2 * ry + 1 rows centred on absolute (cx, cy); half(k) is the half-width of row
// k counted from the top, k = 0 ... ry (ry being the centre row), the rows below mirror those
// above. Filled: each row's whole width. Outline: the pixels of the filled shape with a
// 4-neighbour outside it, which on row k are those further out than the half-width of the row
// nearer the edge (k - 1), and at least the last pixel.
template <class Half>
void round_rows(span_sink& out, int64_t cx, int64_t cy, int64_t ry, bool filled, Half half) {
    int64_t first, last;
    if (!out.rows(cy - ry, cy + ry, first, last)) return;
    for (int64_t y = first; y <= last; ++y) {
        const int64_t k = ry - (y < cy ? cy - y : y - cy);
        const int64_t h = half(k);
        const int64_t inner = filled || k == 0 ? 0 : std::min<int64_t>(half(k - 1) + 1, h);
        if (inner == 0) {
            out.span(y, cx - h, cx + h);
        } else {
            out.span(y, cx - h, cx - inner);
            out.span(y, cx + inner, cx + h);
        }
    }
}

// Whether a shape reaching rx and ry from absolute (cx, cy) can touch the viewport at all (an
// empty viewport is touched by nothing).
bool near_viewport(const span_sink& out, int64_t cx, int64_t cy, int64_t rx, int64_t ry) {
    if (out.x2 < out.x1 || out.y2 < out.y1) return false;
    return cx + rx >= out.x1 && cx - rx <= out.x2 && cy + ry >= out.y1 && cy - ry <= out.y2;
}

void circle_rows(tpelrin& s, int32_t x, int32_t y, int32_t r, uint32_t col, int32_t flags, bool filled) {
    if (r < 0 || r > shapes::max_circle_radius) return;
    span_sink out(s, col, flags);
    const int64_t cx = int64_t(x) + out.x1, cy = int64_t(y) + out.y1;
    if (!near_viewport(out, cx, cy, r, r)) return;
    // The table builders write from the start of the block whatever the pointer's offset.
    const TSelOfs32 table{0, gfxbufptr.Selector};
    calc_circle(table, uint16_t(r));
    const auto* t = reinterpret_cast<const uint16_t*>(ptr48(table, (uint32_t(r) + 1) * 2));
    round_rows(out, cx, cy, r, filled, [t](int64_t k) { return int64_t(t[k]); });
}

void ellipse_rows(tpelrin& s, int32_t x, int32_t y, int32_t a, int32_t b, uint32_t col, int32_t flags,
                  bool filled) {
    if (a < 0 || b < 0 || a > shapes::max_ellipse_radius || b > shapes::max_ellipse_radius) return;
    span_sink out(s, col, flags);
    const int64_t cx = int64_t(x) + out.x1, cy = int64_t(y) + out.y1;
    if (!near_viewport(out, cx, cy, a, b)) return;
    // No table describes a flat or a thin ellipse: the centre row alone, or one column.
    if (a == 0 || b == 0) {
        round_rows(out, cx, cy, b, filled, [a](int64_t) { return int64_t(a); });
        return;
    }
    const TSelOfs32 table{0, gfxbufptr.Selector};
    calc_ellipse(table, a, b);
    // The table holds the left edges of the rows above the centre row, whose half-width is a.
    const auto* t = reinterpret_cast<const int16_t*>(ptr48(table, uint32_t(b) * 2));
    round_rows(out, cx, cy, b, filled, [t, a, b](int64_t k) { return k == b ? int64_t(a) : -int64_t(t[k]); });
}

// floor(sqrt(n)) for n < 2^50.
int64_t isqrt(int64_t n) {
    auto q = int64_t(std::sqrt(double(n)));
    while (q * q > n) --q;
    while ((q + 1) * (q + 1) <= n) ++q;
    return q;
}

} // namespace

void tpelrin::circle(int32_t x, int32_t y, int32_t r, uint32_t col, int32_t flags) {
    circle_rows(*this, x, y, r, col, flags, false);
}

void tpelrin::fill_circle(int32_t x, int32_t y, int32_t r, uint32_t col, int32_t flags) {
    circle_rows(*this, x, y, r, col, flags, true);
}

void tpelrin::ellipse(int32_t x, int32_t y, int32_t a, int32_t b, uint32_t col, int32_t flags) {
    ellipse_rows(*this, x, y, a, b, col, flags, false);
}

void tpelrin::fill_ellipse(int32_t x, int32_t y, int32_t a, int32_t b, uint32_t col, int32_t flags) {
    ellipse_rows(*this, x, y, a, b, col, flags, true);
}

// Each step along the flat eighths of the outline (|slope| <= 1, columns 0 ... r / sqrt 2 from the
// centre) and along the steep ones (the same count of rows, only columns further out) meets the
// true circle at a distance d from the centre line; d's pixel gets 255 - v and the next one out v,
// v being the fraction of d in 1/256, as the antialiased line splits its position. Mirror images
// that fall on the same pixel (on the axes) are drawn once, so no pixel is blended twice.
void tpelrin::aa_circle(int32_t x, int32_t y, int32_t r, uint32_t col) {
    if (!proc_ap || !dergb || r < 0 || r > shapes::max_circle_radius || mode.actviewport.empty()) return;
    const tviewport& v = mode.actviewport;
    const int64_t cx = int64_t(x) + v.x1, cy = int64_t(y) + v.y1, reach = int64_t(r) + 1;
    if (cx + reach < v.x1 || cx - reach > v.x2 || cy + reach < v.y1 || cy - reach > v.y2) return;
    trgb c{};
    dergb(col, c);
    const uint32_t colour = c.l & 0xFFFFFF;
    // (dx, dy): offsets from the centre, both >= 0; drawn in the four quadrants.
    auto plot = [&](int64_t dx, int64_t dy, uint32_t alpha) {
        if (alpha == 0) return;
        auto one = [&](int64_t X, int64_t Y) {
            if (X >= v.x1 && X <= v.x2 && Y >= v.y1 && Y <= v.y2)
                proc_ap(int32_t(X), int32_t(Y), colour, uint8_t(alpha), mode);
        };
        one(cx + dx, cy + dy);
        if (dx) one(cx - dx, cy + dy);
        if (dy) one(cx + dx, cy - dy);
        if (dx && dy) one(cx - dx, cy - dy);
    };
    const int64_t rr = int64_t(r) * r;
    const int64_t last = isqrt(rr / 2); // the last column of the flat eighths: 2 i^2 <= r^2
    for (int64_t i = 0; i <= last; ++i) {
        const int64_t q = isqrt((rr - i * i) << 16); // the distance in 1/256
        const int64_t d = q >> 8;
        const auto f = uint32_t(q & 0xFF);
        plot(i, d, 255 - f);
        plot(i, d + 1, f);
        // The steep eighths: the same distance along row i, kept to the columns the flat
        // eighths leave.
        if (d > last) plot(d, i, 255 - f);
        if (d + 1 > last) plot(d + 1, i, f);
    }
}

} // namespace pelrin
