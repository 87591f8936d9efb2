// Shape tests: a linear or banked surface beside its pixel model, with a viewport inside it, and
// the shapes' geometry written pixel by pixel (which pixels a shape covers), without the
// library's shape code. The model paints covered pixels with the fill modes and patterns of the
// rectangle fill.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "drivers/drawing_model.h"
#include "pelrin/core/primitives.h"
#include "pelrin/core/surfaces.h"
#include "support/save_png.h"
#include "support/surface_rig.h"

namespace pelrin::test {

// A surface (linear with its pixels 8 bytes into the block and 6 spare bytes a row, or banked)
// and its model, both filled with the same random pixels, with the viewport (vx1, vy1)-(vx2, vy2).
struct shape_rig {
    surface_rig r;
    model_surface m;
    shape_rig(uint16_t bpp, uint16_t w, uint16_t h, bool banked, int16_t vx1, int16_t vy1, int16_t vx2,
              int16_t vy2, uint32_t seed = 1)
        : r(bpp, w, h, banked, banked ? 0 : 6, 8), m(bpp, r.bpl, h) {
        setviewport(*r.s, vx1, vy1, vx2, vy2);
        m.vx1 = vx1, m.vy1 = vy1, m.vx2 = vx2, m.vy2 = vy2;
        std::mt19937 rng(seed);
        for (auto& b : m.mem) b = uint8_t(rng());
        if (bpp == 15)
            for (size_t i = 1; i < m.mem.size(); i += 2) m.mem[i] &= 0x7F;
        r.load(m.mem);
    }
    tpelrin& s() { return *r.s; }
    void set_pattern(const tpattern& p) {
        s().setpattern(p);
        m.solid = p.solid;
        std::memcpy(m.pattern, p.rows, 8);
    }
    // Paints the covered pixels of the viewport (cover takes absolute coordinates) as one fill of
    // the rectangle fill's modes would.
    void paint(const std::function<bool(int64_t, int64_t)>& cover, uint32_t col, int32_t flags) {
        const uint32_t mode = uint32_t(flags) >> 24;
        if (mode != 0 && mode != 1 && mode != 2 && mode != 4) return;
        for (int64_t Y = m.vy1; Y <= m.vy2; ++Y)
            for (int64_t X = m.vx1; X <= m.vx2; ++X)
                if (cover(X, Y)) m.span_pixel(X, Y, col, mode, Y);
    }
    ::testing::AssertionResult same(const std::string& name) {
        const uint8_t* got = r.mem();
        for (size_t i = 0; i < m.mem.size(); ++i)
            if (got[i] != m.mem[i]) {
                const uint32_t width = r.resx;
                save_png(name + "_got", got, width, m.rows, m.bpl, m.bpp);
                save_png(name + "_want", m.mem.data(), width, m.rows, m.bpl, m.bpp);
                return ::testing::AssertionFailure()
                       << name << ": pixel (" << (i % m.bpl) / m.B << ", " << i / m.bpl << ") byte "
                       << (i % m.bpl) % m.B << " got " << int(got[i]) << " want " << int(m.mem[i]);
            }
        return ::testing::AssertionSuccess();
    }
};

// The surfaces every shape is drawn on: each depth, linear and banked (no banked 24-bit family).
struct surface_kind {
    uint16_t bpp;
    bool banked;
};
inline std::vector<surface_kind> every_surface_kind() {
    return {{15, false}, {16, false}, {24, false}, {32, false}, {15, true}, {16, true}, {32, true}};
}
inline std::string kind_name(const surface_kind& k) {
    return std::to_string(k.bpp) + (k.banked ? "_banked" : "_linear");
}

// The fill flags and patterns the shapes are drawn with.
inline int32_t random_fill_mode(std::mt19937& rng) {
    const int32_t modes[] = {filldefault, fillsub, filladd, fillxor, fillxor, filldefault, fillantialias};
    return modes[rng() % 7];
}
inline const tpattern& random_pattern(std::mt19937& rng) {
    static const tpattern p[] = {ptdefault, ptdefault, ptdefault, ptxhatch, ptslash, ptinterleave};
    return p[rng() % 6];
}
inline uint32_t random_colour(std::mt19937& rng, uint16_t bpp) {
    return rng() & (bpp == 15 ? 0x7FFF : bpp == 16 ? 0xFFFF : 0xFFFFFF);
}

// --- geometry of the round shapes ---------------------------------------------------------------

inline std::vector<int64_t> circle_table(uint16_t r) {
    TSelector sel = 0;
    GetMem32(sel, int32_t((r + 1) * 2));
    calc_circle(TSelOfs32{0, sel}, r);
    std::vector<int64_t> t(r + 1);
    for (uint32_t k = 0; k <= r; ++k) {
        uint16_t v;
        std::memcpy(&v, selbase(sel) + 2 * k, 2);
        t[k] = v;
    }
    FreeMem32(sel);
    return t;
}

// Half-widths of the rows 0 ... b of an ellipse (b the centre row): the table's left edges, the
// centre row a wide; a flat ellipse is its centre row, a thin one a column.
inline std::vector<int64_t> ellipse_halves(int32_t a, int32_t b) {
    std::vector<int64_t> h(size_t(b) + 1, a);
    if (a == 0 || b == 0) return h;
    TSelector sel = 0;
    GetMem32(sel, b * 2);
    calc_ellipse(TSelOfs32{0, sel}, a, b);
    for (int32_t k = 0; k < b; ++k) {
        int16_t v;
        std::memcpy(&v, selbase(sel) + 2 * k, 2);
        h[size_t(k)] = -v;
    }
    FreeMem32(sel);
    return h;
}

// Pixels of the filled round shape with half-widths h (rows 0 ... ry from the top) about (cx, cy),
// or with outline, those of them with a 4-neighbour outside.
inline bool round_covers(const std::vector<int64_t>& h, int64_t cx, int64_t cy, int64_t X, int64_t Y,
                         bool outline) {
    const int64_t ry = int64_t(h.size()) - 1;
    auto in = [&](int64_t x, int64_t y) {
        const int64_t dy = y > cy ? y - cy : cy - y;
        if (dy > ry) return false;
        const int64_t dx = x > cx ? x - cx : cx - x;
        return dx <= h[size_t(ry - dy)];
    };
    if (!in(X, Y)) return false;
    if (!outline) return true;
    return !in(X - 1, Y) || !in(X + 1, Y) || !in(X, Y - 1) || !in(X, Y + 1);
}

// --- geometry of the polygons ----------------------------------------------------------------------

// Whether point (X, Y) (absolute; corners given viewport-relative, offset by (ox, oy)) lies in
// the polygon: crossings of the ray to the left, an edge from ya to yb meeting row Y when
// ya <= Y < yb, counted when its crossing is at or left of X (so left edges are in, right edges
// out). Even-odd, or non-zero by the edges' directions. Exact in 128 bits.
inline bool polygon_covers(const std::vector<shape_point>& p, int64_t ox, int64_t oy, int64_t X, int64_t Y,
                           bool nonzero) {
    int wind = 0, count = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const shape_point& a = p[i];
        const shape_point& b = p[(i + 1) % p.size()];
        int64_t xa = a.x + ox, ya = a.y + oy, xb = b.x + ox, yb = b.y + oy;
        int dir = 1;
        if (ya == yb) continue;
        if (ya > yb) std::swap(xa, xb), std::swap(ya, yb), dir = -1;
        if (Y < ya || Y >= yb) continue;
        // crossing x = xa + (Y - ya)(xb - xa)/(yb - ya) <= X
        const __int128 lhs = __int128(xa) * (yb - ya) + __int128(Y - ya) * (xb - xa);
        if (lhs <= __int128(X) * (yb - ya)) ++count, wind += dir;
    }
    return nonzero ? wind != 0 : (count & 1);
}

} // namespace pelrin::test
