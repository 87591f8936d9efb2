// Pixel access and per-pixel rules shared by the plain row routines and the scalar tails of the
// vector ones, so that both variants follow one definition of each rule.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pelrin/colour/pixel_traits.h"
#include "pelrin/image/transfer/rows_simd.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::rows {

// Storage and channel rules are the library's own (pixel_traits.h).
using pixfmt::blend_word;
using pixfmt::load16;
using pixfmt::load24;
using pixfmt::load32;
using pixfmt::mix8;
using pixfmt::sat_add8;
using pixfmt::sat_sub8;
using pixfmt::store16;
using pixfmt::store24;
using pixfmt::store32;

// Bytes a multi-row call touches: every row but the last at its stride, the last one whole.
inline uint32_t span_bytes(uint32_t rowbytes, uint32_t stride, uint32_t rows) {
    return (rows - 1) * stride + rowbytes;
}

// --- sprite rows ------------------------------------------------------------------------------------
// Each form: bytes per pixel, the key taken from transcol, the transparency test and the value
// written for an opaque pixel.
// A 32-bit pixel is tested by its colour bits against the whole key: a key with a fourth byte
// matches nothing.
template <uint32_t Bytes> struct sprite_px {
    static constexpr uint32_t bytes = Bytes;
    static constexpr uint32_t key_mask = Bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * Bytes)) - 1;
    static constexpr uint32_t colour_mask = Bytes == 4 ? 0xFFFFFFu : key_mask;
    static uint32_t key(uint32_t t) { return t & key_mask; }
    static uint32_t load(const uint8_t* p) { return pixfmt::load_px<Bytes>(p) & colour_mask; }
    static bool clear(uint32_t v, uint32_t k) { return v == k; }
    static void put(uint8_t* p, uint32_t v) { pixfmt::store_px<Bytes>(p, v); }
};
using sprite8 = sprite_px<1>;
using sprite1516 = sprite_px<2>;
using sprite24 = sprite_px<3>;
using sprite32 = sprite_px<4>;

template <class P> inline void sprite_row(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t key) {
    for (uint32_t i = 0; i < pixels; ++i) {
        uint32_t v = P::load(s + i * P::bytes);
        if (!P::clear(v, key)) P::put(d + i * P::bytes, v);
    }
}

// The whole sprite rows: each row's blocks by a wider and then a narrower block kernel (either may
// be absent: the plain forms have neither), the rest by the per-pixel rule.
template <class P>
inline void sprite_rows(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                        uint32_t dststride, uint32_t rows, simd::sprite_blocks wide, simd::sprite_blocks narrow) {
    uint32_t pixels = count / P::bytes;
    if (rows == 0 || pixels == 0) return;
    uint32_t rowbytes = pixels * P::bytes;
    const uint8_t* s = ptr48(src, span_bytes(rowbytes, srcstride, rows));
    uint8_t* d = ptr48(dst, span_bytes(rowbytes, dststride, rows));
    uint32_t key = P::key(transcol);
    for (uint32_t r = 0; r < rows; ++r, s += srcstride, d += dststride) {
        size_t done = wide ? wide(s, d, pixels, key) : 0;
        if (narrow) done += narrow(s + P::bytes * done, d + P::bytes * done, pixels - done, key);
        const uint32_t i = uint32_t(done) * P::bytes;
        sprite_row<P>(s + i, d + i, pixels - uint32_t(done), key);
    }
}

// --- 15/16-bit fields ---------------------------------------------------------------------------------
using hc15 = pixfmt::format15;
using hc16 = pixfmt::format16;

// The whole 15/16-bit add / subtract and alpha rows. The plain forms run them without block
// kernels; the vector forms hand the middle of the row to a wider and then a narrower block
// kernel (either may be absent) and leave the rest to the same per-pixel rule, so every form
// gives the same pixels.
using simd::pair_blocks;
inline size_t run_blocks(pair_blocks wide, pair_blocks narrow, const uint8_t* s, uint32_t sbytes, uint8_t* d,
                         size_t n) {
    size_t i = wide ? wide(s, d, n) : 0;
    if (narrow) i += narrow(s + i * sbytes, d + 2 * i, n - i);
    return i;
}

// Fields saturate separately; a black source pixel is skipped. A destination that is not 4-byte
// aligned has its first pixel done alone; on 15 bits that pixel is computed even for a black
// source, which clears bit 15.
template <class H, bool Add>
void addsub_hicolour(TSelOfs32 src, TSelOfs32 dst, uint32_t count, pair_blocks wide = nullptr,
                     pair_blocks narrow = nullptr) {
    const uint32_t n = count / 2;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 2);
    uint8_t* d = ptr48(dst, n * 2);
    auto op = [](uint32_t dv, uint32_t sv) { return Add ? H::adds(dv, sv) : H::subs(dv, sv); };
    size_t i = 0;
    if (dst.Offset32 & 3) {
        const uint32_t sv = load16(s);
        if (sv != 0 || H::g_max == 31) store16(d, op(load16(d), sv));
        i = 1;
    }
    i += run_blocks(wide, narrow, s + 2 * i, 2, d + 2 * i, n - i);
    for (; i < n; ++i) {
        const uint32_t sv = load16(s + 2 * i);
        if (sv != 0) store16(d + 2 * i, op(load16(d + 2 * i), sv));
    }
}

// A 32-bit source with its alpha in byte 3 over a 15/16-bit destination widened to 8-bit
// channels; alpha 0 skips the pixel.
template <class H>
void alpha_hicolour(TSelOfs32 src, TSelOfs32 dst, uint32_t count, pair_blocks wide = nullptr,
                    pair_blocks narrow = nullptr) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 2);
    for (size_t i = run_blocks(wide, narrow, s, 4, d, n); i < n; ++i) {
        const uint32_t a = s[4 * i + 3];
        if (a != 0) store16(d + 2 * i, H::blend(load16(d + 2 * i), load32(s + 4 * i), a));
    }
}

// The 32-bit vector forms' saturating add or subtract of a single pixel, all four bytes.
inline uint32_t add4(uint32_t d, uint32_t s) { return pixfmt::adds_bytes<4>(d, s); }
inline uint32_t sub4(uint32_t d, uint32_t s) { return pixfmt::subs_bytes<4>(d, s); }

} // namespace pelrin::rows
