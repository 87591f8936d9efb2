// The area-weighted filter rows shared by the plain code and the vector 32-bit forms: pixel
// formats, the per-draw column table and the reference row loops.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pelrin/image/transfer/rows_pixel.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::filter {

// --- filter formats ---------------------------------------------------------------------------------
// Channels of a pixel, their 16-bit values V with the bits at the top (`value`), V / 256
// (`scaled`, exact), and the result packing; `bias` is added to every contribution of the
// enlarging filter.
// 15/16 bits: the fields of the shared pixel rules; V keeps a channel's bits at the top of 16.
template <class F> struct filt_hicolour {
    static constexpr uint32_t bytes = F::bytes, bias = 0x7F;
    static void channels(const uint8_t* p, uint32_t c[3]) {
        uint32_t x = rows::load16(p);
        c[0] = F::b(x), c[1] = F::g(x), c[2] = F::r(x);
    }
    static uint32_t value(uint32_t k, uint32_t c) {
        return k == 1 ? (c & F::g_max) << (16 - F::g_width) : (c & F::b_max) << (16 - F::rb_width);
    }
    static uint32_t scaled(uint32_t k, uint32_t c) { // V / 256
        return k == 1 ? c << (8 - F::g_width) : c << (8 - F::rb_width);
    }
    // The bit above the 15-bit fields is cleared.
    static void copy(uint8_t* d, const uint8_t* p) {
        rows::store16(d, rows::load16(p) & (F::rb_mask | F::g_mask));
    }
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t*) {
        rows::store16(p, (s[2] >> (16 - F::rb_width)) << F::r_shift |
                             (s[1] >> (16 - F::g_width)) << F::g_shift | s[0] >> (16 - F::rb_width));
    }
};
using filt15 = filt_hicolour<pixfmt::format15>;
using filt16 = filt_hicolour<pixfmt::format16>;
template <uint32_t B> struct filttrue {
    static constexpr uint32_t bytes = B, bias = 0;
    static void channels(const uint8_t* p, uint32_t c[3]) { c[0] = p[0], c[1] = p[1], c[2] = p[2]; }
    static uint32_t value(uint32_t, uint32_t c) { return c << 8; }
    static uint32_t scaled(uint32_t, uint32_t c) { return c; }
    static void copy(uint8_t* d, const uint8_t* p) { std::memcpy(d, p, B); }
    // 32-bit results take the fourth byte of the last source pixel read for them.
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t* last) {
        p[0] = uint8_t(s[0] >> 8), p[1] = uint8_t(s[1] >> 8), p[2] = uint8_t(s[2] >> 8);
        if constexpr (B == 4) p[3] = last[3];
    }
};

// The columns of destination pixel i: first and last source column and their weights. Worked
// out once per width and step and kept for the following rows of the same draw.
struct column {
    uint32_t cl, cr, wl, wr;
    // enlarging: the weights of the first and second column, four times over (a missing
    // second column has weight 0)
    uint16_t xa[4], xb[4];
};

const column* columns(uint32_t width, uint32_t fx, bool down);

// A reducing row split by source column, for steps of at least one pixel (fx >= 256): every
// column then serves one destination pixel, or two where a pixel boundary cuts it (the right
// edge of one and the left edge of the next). Each column carries the weight of its first owner
// and, when cut, the left weight of the second; a destination pixel sums its own columns and the
// shared one at its left. The weights are 4 lanes per column as multipliers: floor(v * w / 256)
// is the high half of v * (w << 8), or v itself where w is 256 (`whole` all ones).
struct down_plan {
    uint32_t first = 0;   // source column of the first footprint
    uint32_t columns = 0; // source columns from `first` to the last footprint's end
    uint32_t most = 0;    // the most own columns of any destination pixel
    struct pixel {
        uint32_t own;   // first own column (from `first`)
        uint32_t count; // own columns
        uint32_t left;  // column whose second weight it takes (from `first`)
        uint32_t last;  // its last source column (absolute), for the fourth byte
    };
    std::vector<pixel> pixels;
    std::vector<uint16_t> owner, whole, second; // 4 lanes per column, one column of padding
    std::vector<uint16_t> owner7, second7;      // the same weights as w << 7, for values below 32768
};

// Worked out once per width and step (fx >= 256) and kept for the rows of the same draw.
const down_plan& plan_down(uint32_t width, uint32_t fx);

// floor(V * 256 / fxy) for every value a channel can take, per format; kept while fxy stays.
template <class F> inline const uint32_t* reciprocal(uint32_t fxy) {
    static uint32_t table[3][256];
    static uint32_t t_fxy = 0;
    if (t_fxy != fxy) {
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t c = 0; c < 256; ++c) table[k][c] = F::value(k, c) * 256 / fxy;
        t_fxy = fxy;
    }
    return &table[0][0];
}

// floor(c * 65536 / fxy) as the high half of (c * 256) * m, where that is exact for every 8-bit c;
// 0 when no 16-bit m is. Kept while fxy stays.
uint16_t reciprocal_multiplier(uint32_t fxy);

// Sums are 16-bit; a sum that would pass the top stays at the top instead of wrapping to black.
inline uint32_t sat16(uint32_t v) { return std::min(v, 0xFFFFu); }

// Enlarging: at most two columns and two rows per pixel. A missing second column or row takes
// weight 0 and adds nothing (its bias is left out as well).
template <class F>
void filter_up(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
               uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    if (width == 0 || fx == 0) return;
    const column* cols = columns(width, fx, false);
    const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * F::bytes);
    uint8_t* d = ptr48(dst, width * F::bytes);
    const bool onerow = gyab == eyab;
    const uint32_t ya = onerow ? 256 : topval, yb = onerow ? 0 : bottomval;
    const uint8_t* r0 = s + gyab * bpl;
    const uint8_t* r1 = s + eyab * bpl;
    for (uint32_t i = 0; i < width; ++i) {
        const column& c = cols[i];
        const bool onecol = c.cl == c.cr;
        if (onecol && onerow) {
            // a single source pixel at full weight: its channels come out unchanged
            F::copy(d + i * F::bytes, r0 + c.cl * F::bytes);
            continue;
        }
        const uint32_t xa = onecol ? 256 : c.wl, xb = onecol ? 0 : c.wr;
        const uint32_t bias = F::bias * (onecol ? 1 : 2) * (onerow ? 1 : 2);
        uint32_t a[3], b[3], e[3], f[3];
        F::channels(r0 + c.cl * F::bytes, a);
        F::channels(r0 + c.cr * F::bytes, b);
        F::channels(r1 + c.cl * F::bytes, e);
        F::channels(r1 + c.cr * F::bytes, f);
        uint32_t sum[3];
        for (int k = 0; k < 3; ++k) {
            // floor(floor(V * wx / 256) * wy / 256), V * wx / 256 being exact for every format
            uint32_t t = (F::scaled(k, a[k]) * xa * ya >> 8) + (F::scaled(k, b[k]) * xb * ya >> 8) +
                         (F::scaled(k, e[k]) * xa * yb >> 8) + (F::scaled(k, f[k]) * xb * yb >> 8);
            sum[k] = sat16(t + bias);
        }
        F::store(d + i * F::bytes, sum, r1 + c.cr * F::bytes);
    }
}

// One source row of a reducing footprint: column cl at its weight, the interior whole, column
// cr at its weight; then every contribution at the row's weight (none for a whole row).
template <class F, bool WholeRow>
inline void down_row(const uint8_t* p, const column& c, const uint32_t* rec, uint32_t wy, uint32_t sum[3]) {
    auto add = [&](const uint8_t* q, uint32_t wx) {
        uint32_t ch[3];
        F::channels(q, ch);
        for (int k = 0; k < 3; ++k) {
            uint32_t t = rec[256 * k + ch[k]];
            if (wx != 256) t = t * wx >> 8;
            if constexpr (!WholeRow) t = t * wy >> 8;
            sum[k] += t;
        }
    };
    add(p + c.cl * F::bytes, c.wl);
    if (c.cr == c.cl) return;
    for (uint32_t col = c.cl + 1; col < c.cr; ++col) add(p + col * F::bytes, 256);
    add(p + c.cr * F::bytes, c.wr);
}

template <class F>
void filter_down(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                 uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    if (width == 0 || fx == 0 || fxy == 0) return;
    const column* cols = columns(width, fx, true);
    const uint32_t* rec = reciprocal<F>(fxy);
    const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * F::bytes);
    uint8_t* d = ptr48(dst, width * F::bytes);
    for (uint32_t i = 0; i < width; ++i) {
        const column& c = cols[i];
        uint32_t sum[3] = {0, 0, 0};
        const uint8_t* p = s + gyab * bpl;
        // row gyab at topval, interior rows whole, row eyab at bottomval
        if (topval == 256)
            down_row<F, true>(p, c, rec, 256, sum);
        else
            down_row<F, false>(p, c, rec, topval, sum);
        if (eyab != gyab) {
            for (uint32_t row = gyab + 1; row < eyab; ++row)
                down_row<F, true>(s + row * bpl, c, rec, 256, sum);
            p = s + eyab * bpl;
            if (bottomval == 256)
                down_row<F, true>(p, c, rec, 256, sum);
            else
                down_row<F, false>(p, c, rec, bottomval, sum);
        }
        // contributions are never negative: clamping the total equals clamping every step
        for (int k = 0; k < 3; ++k) sum[k] = sat16(sum[k]);
        F::store(d + i * F::bytes, sum, s + eyab * bpl + c.cr * F::bytes);
    }
}

} // namespace pelrin::filter
