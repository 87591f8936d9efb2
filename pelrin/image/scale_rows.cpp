// Row routines of the scaled draw: horizontal sampling in 16.16 steps and the area-weighted
// filter rows (enlarging and reducing) in 8.8 steps with 16-bit channel sums.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/rows_pixel.h"

namespace pelrin {

namespace {

// --- sampling -------------------------------------------------------------------------------------
// Enlarging (step below one pixel) takes source pixel p(i + 1) except in the 8-bit form, which
// takes p(i); the step is one below the exact ratio, so p(i + 1) never passes the last pixel.
template <uint32_t B> void sample_row(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    uint32_t n = count / B;
    if (n == 0) return;
    uint64_t first = (step < 0x10000 && B != 1) ? step : 0;
    uint64_t last = (first + uint64_t(n - 1) * step) >> 16;
    const uint8_t* s = ptr48(src, uint32_t(last + 1) * B);
    uint8_t* d = ptr48(dst, n * B);
    uint64_t acc = first;
    for (uint32_t i = 0; i < n; ++i, acc += step) {
        const uint8_t* p = s + (acc >> 16) * B;
        if constexpr (B == 1) d[i] = *p;
        else if constexpr (B == 2) std::memcpy(d + 2 * i, p, 2);
        else if constexpr (B == 3) std::memcpy(d + 3 * i, p, 3);
        else std::memcpy(d + 4 * i, p, 4);
    }
}

// --- filter formats ---------------------------------------------------------------------------------
// Channels of a pixel, their 16-bit values V with the bits at the top (`value`), V / 256
// (`scaled`, exact), and the result packing; `bias` is added to every contribution of the
// enlarging filter.
struct filt15 {
    static constexpr uint32_t bytes = 2, bias = 0x7F;
    static void channels(const uint8_t* p, uint32_t c[3]) {
        uint32_t x = rows::ld16(p);
        c[0] = x & 31, c[1] = (x >> 5) & 31, c[2] = (x >> 10) & 31;
    }
    static uint32_t value(uint32_t, uint32_t c) { return (c & 31) << 11; }
    static uint32_t scaled(uint32_t, uint32_t c) { return c << 3; } // V / 256
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t*) {
        rows::st16(p, (s[2] >> 11) << 10 | (s[1] >> 11) << 5 | s[0] >> 11);
    }
};
struct filt16 {
    static constexpr uint32_t bytes = 2, bias = 0x7F;
    static void channels(const uint8_t* p, uint32_t c[3]) {
        uint32_t x = rows::ld16(p);
        c[0] = x & 31, c[1] = (x >> 5) & 63, c[2] = (x >> 11) & 31;
    }
    static uint32_t value(uint32_t k, uint32_t c) { return k == 1 ? (c & 63) << 10 : (c & 31) << 11; }
    static uint32_t scaled(uint32_t k, uint32_t c) { return k == 1 ? c << 2 : c << 3; }
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t*) {
        rows::st16(p, (s[2] >> 11) << 11 | (s[1] >> 10) << 5 | s[0] >> 11);
    }
};
template <uint32_t B> struct filttrue {
    static constexpr uint32_t bytes = B, bias = 0;
    static void channels(const uint8_t* p, uint32_t c[3]) { c[0] = p[0], c[1] = p[1], c[2] = p[2]; }
    static uint32_t value(uint32_t, uint32_t c) { return c << 8; }
    static uint32_t scaled(uint32_t, uint32_t c) { return c; }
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
};

const column* columns(uint32_t width, uint32_t fx, bool down) {
    static std::vector<column> table;
    static uint32_t t_width = 0, t_fx = 0;
    static bool t_down = false;
    if (t_width == width && t_fx == fx && t_down == down && table.size() == width) return table.data();
    table.resize(width);
    for (uint32_t i = 0; i < width; ++i) {
        column& c = table[i];
        uint32_t xl = i * fx, xr = xl + fx;
        c.cl = xl >> 8;
        c.cr = (xr >> 8) - ((xr & 0xFF) == 0 ? 1 : 0);
        if (down) {
            c.wl = (c.cl + 1) * 256 - xl;
            c.wr = xr - c.cr * 256;
        } else {
            uint32_t edge = uint32_t(uint64_t(c.cr) * 65536 / fx);
            c.wl = edge - i * 256;
            c.wr = (i + 1) * 256 - edge;
        }
    }
    t_width = width, t_fx = fx, t_down = down;
    return table.data();
}

// floor(V * 256 / fxy) for every value a channel can take, per format; kept while fxy stays.
template <class F> const uint32_t* reciprocal(uint32_t fxy) {
    static uint32_t table[3][256];
    static uint32_t t_fxy = 0;
    if (t_fxy != fxy) {
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t c = 0; c < 256; ++c) table[k][c] = F::value(k, c) * 256 / fxy;
        t_fxy = fxy;
    }
    return &table[0][0];
}

// Sums are 16-bit; a sum that would pass the top stays at the top instead of wrapping to black.
inline uint32_t sat16(uint32_t v) { return std::min(v, 0xFFFFu); }

// Enlarging: at most two columns and two rows per pixel. A missing second column or row takes
// weight 0 and adds nothing (its bias is left out as well).
template <class F>
void filter_up(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval, uint32_t topval,
               uint32_t fx, uint32_t gyab, uint32_t eyab) {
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

template <class F>
void filter_down(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval, uint32_t topval,
                 uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    if (width == 0 || fx == 0 || fxy == 0) return;
    const column* cols = columns(width, fx, true);
    const uint32_t* rec = reciprocal<F>(fxy);
    const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * F::bytes);
    uint8_t* d = ptr48(dst, width * F::bytes);
    for (uint32_t i = 0; i < width; ++i) {
        const column& c = cols[i];
        uint32_t sum[3] = {0, 0, 0};
        for (uint32_t row = gyab; row <= eyab; ++row) {
            // interior rows and columns count whole: weight 256
            const uint32_t wy = row == gyab ? topval : row == eyab ? bottomval : 256;
            const uint8_t* p = s + row * bpl + c.cl * F::bytes;
            for (uint32_t col = c.cl; col <= c.cr; ++col, p += F::bytes) {
                const uint32_t wx = col == c.cl ? c.wl : col == c.cr ? c.wr : 256;
                uint32_t ch[3];
                F::channels(p, ch);
                for (int k = 0; k < 3; ++k) sum[k] = sat16(sum[k] + ((rec[256 * k + ch[k]] * wx >> 8) * wy >> 8));
            }
        }
        F::store(d + i * F::bytes, sum, s + eyab * bpl + c.cr * F::bytes);
    }
}

} // namespace

void scale_8(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) { sample_row<1>(src, dst, count, step); }
void scale_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    sample_row<2>(src, dst, count, step);
}
void scale_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) { sample_row<3>(src, dst, count, step); }
void scale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) { sample_row<4>(src, dst, count, step); }

void biscale_15(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter_up<filt15>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
void biscale_16(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter_up<filt16>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
void biscale_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter_up<filttrue<3>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
void biscale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter_up<filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
void biscaledown_15(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter_down<filt15>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}
void biscaledown_16(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter_down<filt16>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}
void biscaledown_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter_down<filttrue<3>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}
void biscaledown_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter_down<filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}

} // namespace pelrin
