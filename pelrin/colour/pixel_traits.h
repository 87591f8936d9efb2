// The storage and channel rules of the pixel formats, in one place: how a pixel is read and
// written, where its channels sit, and the per-channel arithmetic (saturating add and subtract,
// the alpha mix) that more than one unit applies. Each unit's own traits build on these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pelrin/colour/channels.h"

namespace pelrin::pixfmt {

// --- storage ---------------------------------------------------------------------------------------
// Little-endian host (newfrontier.h): a pixel of N bytes is the low N bytes of a word, and
// pixels may sit at any address.
template <uint32_t N> inline uint32_t load_px(const uint8_t* p) {
    static_assert(N >= 1 && N <= 4);
    uint32_t v = 0;
    std::memcpy(&v, p, N);
    return v;
}
template <uint32_t N> inline void store_px(uint8_t* p, uint32_t v) {
    static_assert(N >= 1 && N <= 4);
    std::memcpy(p, &v, N);
}

inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline uint32_t load24(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
inline void store24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// --- 8-bit channels --------------------------------------------------------------------------------
constexpr uint32_t sat_add8(uint32_t a, uint32_t b) { return std::min(255u, a + b); }
// Written as max - b: compilers turn that into a saturating vector subtract, where the
// compare-and-select form of the same value falls back to a long blend.
constexpr uint32_t sat_sub8(uint32_t a, uint32_t b) { return std::max(a, b) - b; }

// Saturating add / subtract of the low N bytes of two words, byte by byte; the bytes of d above
// them stay as they were.
template <uint32_t N, class Op> constexpr uint32_t bytewise(uint32_t d, uint32_t s, Op op) {
    uint32_t out = d;
    for (uint32_t i = 0; i < N; ++i) {
        const uint32_t c = op((d >> (8 * i)) & 0xFF, (s >> (8 * i)) & 0xFF);
        out = (out & ~(0xFFu << (8 * i))) | (c << (8 * i));
    }
    return out;
}
template <uint32_t N> constexpr uint32_t adds_bytes(uint32_t d, uint32_t s) {
    return bytewise<N>(d, s, sat_add8);
}
template <uint32_t N> constexpr uint32_t subs_bytes(uint32_t d, uint32_t s) {
    return bytewise<N>(d, s, sat_sub8);
}

// floor((s * a + d * (256 - a)) / 256) = s + floor((d - s) * (256 - a) / 256): the alpha mix of
// one 8-bit channel, alpha 0..256.
constexpr uint32_t mix8(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (256 - a)) >> 8; }

// The same mix on whole words, alpha 0..256: each channel becomes
// c + floor((d - c) * (256 - alpha) / 256). Red and blue share one multiply; the borrow that runs
// into byte 3 of the word is kept (1 when alpha < 256 and the red+blue word of d is below that of
// c), because 32-bit forms store it as the fourth byte.
constexpr uint32_t blend_rb(uint32_t dest, uint32_t col, uint32_t alpha) {
    const uint32_t k = 256 - alpha;
    const uint32_t md = dest & 0xFF00FFu, mc = col & 0xFF00FFu;
    return (((md - mc) * k) >> 8) + mc;
}
constexpr uint32_t blend_g(uint32_t dg, uint32_t cg, uint32_t alpha) {
    const uint16_t k = uint16_t(256 - alpha);
    const uint16_t diff = uint16_t(dg - cg);
    return uint32_t(uint16_t(uint16_t(diff * k) >> 8) + cg) & 0xFFu;
}
// Whole 24-bit colour over a 24-bit destination value (byte 3 of either is ignored); bytes 0-2
// are the mixed channels, byte 3 the borrow bit described above.
constexpr uint32_t blend_word(uint32_t dest, uint32_t col, uint32_t alpha) {
    const uint32_t rb = blend_rb(dest, col, alpha);
    const uint32_t g = blend_g((dest >> 8) & 0xFF, (col >> 8) & 0xFF, alpha);
    return (rb & 0xFFFF00FFu) | (g << 8);
}

// --- formats ---------------------------------------------------------------------------------------
// The facts of each depth: bytes per pixel, and for the direct-colour ones the masks of blue,
// green and red (in that order) with their shifts and maxima.

struct format8 {
    static constexpr uint32_t bytes = 1;
};

// 15/16 bits: blue in bits 0-4, green 5 bits (15) or 6 bits (16) from bit 5, red 5 bits above.
template <uint32_t GreenBits> struct hicolour_format {
    static constexpr uint32_t bytes = 2;
    static constexpr uint32_t b_shift = 0, g_shift = 5, r_shift = 5 + GreenBits;
    static constexpr uint32_t b_max = 31, g_max = (1u << GreenBits) - 1, r_max = 31;
    static constexpr uint32_t b_mask = b_max, g_mask = g_max << g_shift, r_mask = r_max << r_shift;
    static constexpr uint32_t masks[3] = {b_mask, g_mask, r_mask};
    // Blue and red share one mask, so a word operation works both at once; a channel's carry lands
    // in the zero bit just above it (`*_carry`), `*_width` is the channel width.
    static constexpr uint32_t rb_mask = r_mask | b_mask;
    static constexpr uint32_t rb_carry = (1u << (r_shift + 5)) | (1u << 5),
                              g_carry = 1u << (g_shift + GreenBits);
    static constexpr uint32_t rb_width = 5, g_width = GreenBits;

    static constexpr uint32_t b(uint32_t v) { return v & b_max; }
    static constexpr uint32_t g(uint32_t v) { return (v >> g_shift) & g_max; }
    static constexpr uint32_t r(uint32_t v) { return (v >> r_shift) & r_max; }
    static constexpr uint32_t pack(uint32_t r_, uint32_t g_, uint32_t b_) {
        return r_ << r_shift | g_ << g_shift | b_;
    }
    // Channels widened to 8 bits with the low bits 0.
    static constexpr uint32_t r8(uint32_t v) { return widen5(v >> r_shift); }
    static constexpr uint32_t g8(uint32_t v) {
        return GreenBits == 6 ? widen6(v >> g_shift) : widen5(v >> g_shift);
    }
    static constexpr uint32_t b8(uint32_t v) { return widen5(v); }
    // From 8-bit channels (0..255), keeping the top bits.
    static constexpr uint32_t pack8(uint32_t r_, uint32_t g_, uint32_t b_) {
        return pack(r_ >> 3, g_ >> (8 - GreenBits), b_ >> 3);
    }
    // From a colour B | G << 8 | R << 16.
    static constexpr uint32_t from_rgb24(uint32_t c) {
        return GreenBits == 6 ? pack16(c >> 16, c >> 8, c) : pack15(c >> 16, c >> 8, c);
    }

    // A 24-bit colour mixed over a pixel: the pixel widened to 8-bit channels, the result narrowed.
    static constexpr uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) {
        return from_rgb24(blend_word(b8(d) | g8(d) << 8 | r8(d) << 16, col, alpha));
    }

    // Saturating add / subtract of two pixels, all channels at once: each channel's carry (or the
    // guard bit a borrow would take) sits in a zero bit above it and turns into a full or empty
    // channel. Bits outside the channels come out 0.
    static constexpr uint32_t adds(uint32_t p, uint32_t c) {
        uint32_t rb_ = (p & rb_mask) + (c & rb_mask);
        uint32_t g_ = (p & g_mask) + (c & g_mask);
        const uint32_t orb = rb_ & rb_carry, og = g_ & g_carry;
        rb_ |= orb - (orb >> rb_width);
        g_ |= og - (og >> g_width);
        return (rb_ & rb_mask) | (g_ & g_mask);
    }
    static constexpr uint32_t subs(uint32_t p, uint32_t c) {
        const uint32_t rb_ = ((p & rb_mask) | rb_carry) - (c & rb_mask);
        const uint32_t g_ = ((p & g_mask) | g_carry) - (c & g_mask);
        const uint32_t krb = rb_ & rb_carry, kg = g_ & g_carry; // guard bit kept: no borrow
        return (rb_ & (krb - (krb >> rb_width)) & rb_mask) | (g_ & (kg - (kg >> g_width)) & g_mask);
    }
};
using format15 = hicolour_format<5>;
using format16 = hicolour_format<6>;

// 24/32 bits: blue, green, red in bytes 0-2; byte 3 of a 32-bit pixel carries no colour.
template <uint32_t Bytes> struct truecolour_format {
    static constexpr uint32_t bytes = Bytes;
    static constexpr uint32_t b_shift = 0, g_shift = 8, r_shift = 16;
    static constexpr uint32_t b_max = 255, g_max = 255, r_max = 255;
    static constexpr uint32_t b_mask = 0x0000FF, g_mask = 0x00FF00, r_mask = 0xFF0000;
    static constexpr uint32_t masks[3] = {b_mask, g_mask, r_mask};
    static constexpr uint32_t colour_mask = 0xFFFFFF;
    // From a colour B | G << 8 | R << 16: its colour bytes as they stand.
    static constexpr uint32_t from_rgb24(uint32_t c) { return c & colour_mask; }
};
using format24 = truecolour_format<3>;
using format32 = truecolour_format<4>;

} // namespace pelrin::pixfmt
