// Row routines of the scaled draw: horizontal sampling in 16.16 steps and the area-weighted
// filter rows (enlarging and reducing) in 8.8 steps with 16-bit channel sums.
#include <algorithm>
#include <cstring>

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
// Channels as 16-bit values with their bits at the top; `bias` is added to every contribution of
// the enlarging filter.
struct filt15 {
    static constexpr uint32_t bytes = 2, bias = 0x7F;
    static void values(const uint8_t* p, uint32_t v[3]) {
        uint32_t x = rows::ld16(p);
        v[0] = (x & 31) << 11, v[1] = ((x >> 5) & 31) << 11, v[2] = ((x >> 10) & 31) << 11;
    }
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t*) {
        rows::st16(p, (s[2] >> 11) << 10 | (s[1] >> 11) << 5 | s[0] >> 11);
    }
};
struct filt16 {
    static constexpr uint32_t bytes = 2, bias = 0x7F;
    static void values(const uint8_t* p, uint32_t v[3]) {
        uint32_t x = rows::ld16(p);
        v[0] = (x & 31) << 11, v[1] = ((x >> 5) & 63) << 10, v[2] = ((x >> 11) & 31) << 11;
    }
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t*) {
        rows::st16(p, (s[2] >> 11) << 11 | (s[1] >> 10) << 5 | s[0] >> 11);
    }
};
template <uint32_t B> struct filttrue {
    static constexpr uint32_t bytes = B, bias = 0;
    static void values(const uint8_t* p, uint32_t v[3]) { v[0] = p[0] << 8, v[1] = p[1] << 8, v[2] = p[2] << 8; }
    // 32-bit results take the fourth byte of the last source pixel read for them.
    static void store(uint8_t* p, const uint32_t s[3], const uint8_t* last) {
        p[0] = uint8_t(s[0] >> 8), p[1] = uint8_t(s[1] >> 8), p[2] = uint8_t(s[2] >> 8);
        if constexpr (B == 4) p[3] = last[3];
    }
};

// The columns of destination pixel i: first and last source column and the x edges.
struct span {
    uint32_t xl, xr, cl, cr;
};
inline span columns(uint32_t i, uint32_t fx) {
    span s;
    s.xl = i * fx;
    s.xr = s.xl + fx;
    s.cl = s.xl >> 8;
    s.cr = (s.xr >> 8) - ((s.xr & 0xFF) == 0 ? 1 : 0);
    return s;
}

// Sums are 16-bit; a sum that would pass the top stays at the top instead of wrapping to black.
inline uint32_t sat16(uint32_t v) { return std::min(v, 0xFFFFu); }

template <class F>
void filter_up(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval, uint32_t topval,
               uint32_t fx, uint32_t gyab, uint32_t eyab) {
    if (width == 0 || fx == 0) return;
    uint32_t lastcol = columns(width - 1, fx).cr;
    const uint8_t* s = ptr48(src, eyab * bpl + (lastcol + 1) * F::bytes);
    uint8_t* d = ptr48(dst, width * F::bytes);
    for (uint32_t i = 0; i < width; ++i) {
        span c = columns(i, fx);
        uint32_t edge = uint32_t(uint64_t(c.cr) * 65536 / fx);
        uint32_t wl = edge - i * 256, wr = (i + 1) * 256 - edge;
        uint32_t sum[3] = {0, 0, 0};
        const uint8_t* last = s;
        for (uint32_t row = gyab; row <= eyab; ++row) {
            uint32_t wy = gyab == eyab ? 256 : row == gyab ? topval : bottomval;
            for (uint32_t col = c.cl; col <= c.cr; ++col) {
                uint32_t wx = c.cl == c.cr ? 256 : col == c.cl ? wl : wr;
                last = s + row * bpl + col * F::bytes;
                uint32_t v[3];
                F::values(last, v);
                for (int k = 0; k < 3; ++k) sum[k] = sat16(sum[k] + (((v[k] * wx) >> 8) * wy >> 8) + F::bias);
            }
        }
        F::store(d + i * F::bytes, sum, last);
    }
}

template <class F>
void filter_down(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval, uint32_t topval,
                 uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    if (width == 0 || fx == 0 || fxy == 0) return;
    uint32_t lastcol = columns(width - 1, fx).cr;
    const uint8_t* s = ptr48(src, eyab * bpl + (lastcol + 1) * F::bytes);
    uint8_t* d = ptr48(dst, width * F::bytes);
    for (uint32_t i = 0; i < width; ++i) {
        span c = columns(i, fx);
        uint32_t wl = (c.cl + 1) * 256 - c.xl, wr = c.xr - c.cr * 256;
        uint32_t sum[3] = {0, 0, 0};
        const uint8_t* last = s;
        for (uint32_t row = gyab; row <= eyab; ++row) {
            for (uint32_t col = c.cl; col <= c.cr; ++col) {
                last = s + row * bpl + col * F::bytes;
                uint32_t v[3];
                F::values(last, v);
                for (int k = 0; k < 3; ++k) {
                    uint32_t t = v[k] * 256 / fxy;
                    if (col == c.cl) t = t * wl >> 8;
                    else if (col == c.cr) t = t * wr >> 8;
                    if (row == gyab) t = t * topval >> 8;
                    else if (row == eyab) t = t * bottomval >> 8;
                    sum[k] = sat16(sum[k] + t);
                }
            }
        }
        F::store(d + i * F::bytes, sum, last);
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
