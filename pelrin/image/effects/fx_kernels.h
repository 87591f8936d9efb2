// Pixel-format traits of the effects and the row templates every per-depth effect kernel is made
// from. Internal to the effects unit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pelrin/colour/pixel_traits.h"

namespace pelrin::fx {

using pixfmt::load_px;
using pixfmt::store_px;

// Each format: bytes per pixel and its three channel masks (blue, green, red) from the shared
// pixel rules, the bits a fade keeps, and the fade colour B | G << 8 | R << 16 in the format's
// own fields.
template <class F, uint32_t FadeKeep> struct fx_format : F {
    static constexpr uint32_t fade_keep = FadeKeep;
    static uint32_t fade_colour(uint32_t c) { return F::from_rgb24(c); }
};
using fx8 = pixfmt::format8;
using fx15 = fx_format<pixfmt::format15, 0>; // bit 15 is cleared
using fx16 = fx_format<pixfmt::format16, 0>;
using fx24 = fx_format<pixfmt::format24, 0>;
using fx32 = fx_format<pixfmt::format32, 0xFF000000u>; // the fourth byte is not faded

// --- tone ---------------------------------------------------------------------------------------
// c * b div 256 per channel, in place in its field: (c << s) * b >> 8 keeps floor(c * b / 256) in
// the field's bits, and every field times 255 still fits 32 bits. Other bits become 0.
template <class F> inline void brightness_row(const uint8_t* s, uint8_t* d, size_t pixels, uint32_t b) {
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t v = load_px<F::bytes>(s + i * F::bytes);
        uint32_t out = 0;
        for (uint32_t m : F::masks) out |= ((v & m) * b >> 8) & m;
        store_px<F::bytes>(d + i * F::bytes, out);
    }
}

template <class F> inline void fade_row(uint8_t* p, size_t pixels, uint32_t colour) {
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t v = load_px<F::bytes>(p + i * F::bytes);
        uint32_t out = v & F::fade_keep;
        for (uint32_t m : F::masks) {
            const uint32_t c = v & m, k = colour & m;
            out |= c > k ? c - k : 0;
        }
        store_px<F::bytes>(p + i * F::bytes, out);
    }
}

// --- rotation ------------------------------------------------------------------------------------
// Blocks of a 32-bit run of columns inside the source: `e` is the table entry of the run's first
// column, the entries of the next ones lie 2, 4, ... ints below it. Answers the columns done.
// nullptr without a wider form (the switch sets it).
using rotate_blocks = size_t (*)(const uint8_t* src, uint32_t srcbpl, uint8_t* out, const int32_t* e,
                                 size_t count, int32_t c, int32_t dd);
extern constinit rotate_blocks rotate32_blocks;
size_t rotate32_blocks_avx2(const uint8_t* src, uint32_t srcbpl, uint8_t* out, const int32_t* e, size_t count,
                            int32_t c, int32_t dd);

// Destination column k reads table entry i = width - 1 - k; sy = (A + D) sar 1, sx = (B - C) sar 1.
// A and B are rounded steps of one running sum each, so sy and sx are monotone in k: the columns
// inside the source form one run. Its ends are found by walking in from both sides, then the run
// is copied without tests.
template <class F, bool Keep>
inline void rotate_row(const uint8_t* src, uint32_t srcbpl, uint8_t* d, uint32_t width, const int32_t* t,
                       int32_t c, int32_t dd, uint32_t sw, uint32_t sh, uint32_t outside) {
    // Entry of column k.
    auto entry = [&](uint32_t k) { return t + 2 * size_t(width - 1 - k); };
    auto inside = [&](uint32_t k) {
        const int32_t* e = entry(k);
        // Negative values wrap to large ones: one compare per axis.
        return uint32_t((e[0] + dd) >> 1) < sh && uint32_t((e[1] - c) >> 1) < sw;
    };
    uint32_t lo = 0;
    while (lo < width && !inside(lo)) ++lo;
    uint32_t hi = width;
    while (hi > lo && !inside(hi - 1)) --hi;
    if constexpr (!Keep) {
        for (uint32_t k = 0; k < lo; ++k) store_px<F::bytes>(d + size_t(k) * F::bytes, outside);
        for (uint32_t k = hi; k < width; ++k) store_px<F::bytes>(d + size_t(k) * F::bytes, outside);
    }
    if constexpr (F::bytes == 4)
        if (rotate32_blocks && lo != hi)
            lo += uint32_t(rotate32_blocks(src, srcbpl, d + size_t(lo) * 4, entry(lo), hi - lo, c, dd));
    if (lo == hi) return;
    const int32_t* e = entry(lo) + 2;
    uint8_t* o = d + size_t(lo) * F::bytes;
    for (uint32_t k = lo; k < hi; ++k, o += F::bytes) {
        e -= 2;
        const uint32_t sy = uint32_t((e[0] + dd) >> 1), sx = uint32_t((e[1] - c) >> 1);
        std::memcpy(o, src + (sy * srcbpl + sx * F::bytes), F::bytes); // inside: fits the block
    }
}

// --- pixelation and zoom --------------------------------------------------------------------------
template <class F> inline void block_row(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t xblock) {
    for (uint32_t x = 0; x < pixels; x += xblock) {
        const uint32_t v = load_px<F::bytes>(s + size_t(x) * F::bytes);
        const uint32_t n = std::min(xblock, pixels - x);
        uint8_t* o = d + size_t(x) * F::bytes;
        for (uint32_t j = 0; j < n; ++j) store_px<F::bytes>(o + size_t(j) * F::bytes, v);
    }
}

template <class F>
inline void scaleup_row(const uint8_t* s, uint8_t* d, uint32_t width, const int32_t* t, uint32_t from = 0) {
    for (uint32_t i = from; i < width; ++i)
        std::memcpy(d + size_t(i) * F::bytes, s + size_t(uint32_t(t[i])) * F::bytes, F::bytes);
}

// Blocks of the 32-bit zoom row from the start of the row (its source row as wide as it, columns
// t); answers the columns done. nullptr without a wider form (the switch sets it).
using scaleup_blocks = size_t (*)(const uint8_t* src, uint8_t* dst, size_t width, const int32_t* t);
extern constinit scaleup_blocks scaleup32_blocks;
size_t scaleup32_blocks_avx2(const uint8_t* src, uint8_t* dst, size_t width, const int32_t* t);

// --- blur ------------------------------------------------------------------------------------------
// The channels of a pixel spread into 16-bit fields of a 64-bit word: a sum of four channel values
// (at most 1020) never reaches the next field, and after a shift by 2 the mask drops what the next
// field let fall in.
template <uint32_t Channels> inline uint64_t spread(uint32_t v) {
    uint64_t x = (v & 0xFFu) | uint64_t(v & 0xFF00u) << 8 | uint64_t(v & 0xFF0000u) << 16;
    if constexpr (Channels == 4) x |= uint64_t(v & 0xFF000000u) << 24;
    return x;
}
template <uint32_t Channels> inline uint32_t gather(uint64_t x) {
    uint32_t v = uint32_t(x & 0xFF) | uint32_t(x >> 8 & 0xFF00) | uint32_t(x >> 16 & 0xFF0000);
    if constexpr (Channels == 4) v |= uint32_t(x >> 24 & 0xFF000000u);
    return v;
}
template <uint32_t Channels>
constexpr uint64_t field_mask = Channels == 4 ? 0x00FF00FF00FF00FFull : 0x000000FF00FF00FFull;

// Row r in place from its old values, its new left neighbour and the row below (n >= 3). Channels
// beyond the third are stored as 0 when Channels = 3.
template <class F, uint32_t Channels> inline void blur_row(uint8_t* p, const uint8_t* below, uint32_t n) {
    constexpr uint32_t B = F::bytes;
    constexpr uint64_t m = field_mask<Channels>;
    auto px = [](const uint8_t* q) { return spread<Channels>(load_px<B>(q)); };
    uint64_t cur = px(p), nxt = px(p + B);
    uint64_t prev = ((2 * cur + nxt + px(below)) >> 2) & m;
    store_px<B>(p, gather<Channels>(prev));
    for (uint32_t x = 1; x + 1 < n; ++x) {
        cur = nxt;
        nxt = px(p + size_t(x + 1) * B);
        prev = ((prev + cur + nxt + px(below + size_t(x) * B)) >> 2) & m;
        store_px<B>(p + size_t(x) * B, gather<Channels>(prev));
    }
    const size_t last = size_t(n - 1) * B;
    prev = ((2 * nxt + prev + px(below + last)) >> 2) & m;
    store_px<B>(p + last, gather<Channels>(prev));
}

} // namespace pelrin::fx
