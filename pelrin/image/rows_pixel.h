// Pixel access and per-pixel rules shared by the plain row routines and the scalar tails of the
// vector ones, so that both variants follow one definition of each rule.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pelrin/platform/newfrontier.h"

namespace pelrin::rows {

inline uint32_t ld16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t ld24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t ld32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void st16(uint8_t* p, uint32_t v) {
    uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void st24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline void st32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Bytes a multi-row call touches: every row but the last at its stride, the last one whole.
inline uint32_t span_bytes(uint32_t rowbytes, uint32_t stride, uint32_t rows) {
    return (rows - 1) * stride + rowbytes;
}

// --- sprite rows ------------------------------------------------------------------------------------
// Each form: bytes per pixel, the key taken from transcol, the transparency test and the value
// written for an opaque pixel.
struct sprite8 {
    static constexpr uint32_t bytes = 1;
    static uint32_t key(uint32_t t) { return t & 0xFF; }
    static uint32_t load(const uint8_t* p) { return *p; }
    static bool clear(uint32_t v, uint32_t k) { return v == k; }
    static void put(uint8_t* p, uint32_t v) { *p = uint8_t(v); }
};
struct sprite1516 {
    static constexpr uint32_t bytes = 2;
    static uint32_t key(uint32_t t) { return t & 0xFFFF; }
    static uint32_t load(const uint8_t* p) { return ld16(p); }
    static bool clear(uint32_t v, uint32_t k) { return v == k; }
    static void put(uint8_t* p, uint32_t v) { st16(p, v); }
};
struct sprite24 {
    static constexpr uint32_t bytes = 3;
    static uint32_t key(uint32_t t) { return t & 0xFFFFFF; }
    static uint32_t load(const uint8_t* p) { return ld24(p); }
    static bool clear(uint32_t v, uint32_t k) { return v == k; }
    static void put(uint8_t* p, uint32_t v) { st24(p, v); }
};
// The colour bits of a 32-bit pixel against the whole key: a key with a fourth byte matches nothing.
struct sprite32 {
    static constexpr uint32_t bytes = 4;
    static uint32_t key(uint32_t t) { return t; }
    static uint32_t load(const uint8_t* p) { return ld32(p) & 0xFFFFFF; }
    static bool clear(uint32_t v, uint32_t k) { return v == k; }
    static void put(uint8_t* p, uint32_t v) { st32(p, v); }
};

template <class P> inline void sprite_row(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t key) {
    for (uint32_t i = 0; i < pixels; ++i) {
        uint32_t v = P::load(s + i * P::bytes);
        if (!P::clear(v, key)) P::put(d + i * P::bytes, v);
    }
}

// --- 15/16-bit fields ---------------------------------------------------------------------------------
// Blue in bits 0-4; green 5 bits (15) or 6 bits (16) from bit 5; red 5 bits above green.
template <int GreenBits> struct hicolour {
    static constexpr uint32_t gmax = (1u << GreenBits) - 1;
    static constexpr int rshift = 5 + GreenBits;
    static uint32_t b(uint32_t v) { return v & 31; }
    static uint32_t g(uint32_t v) { return (v >> 5) & gmax; }
    static uint32_t r(uint32_t v) { return (v >> rshift) & 31; }
    static uint32_t pack(uint32_t r_, uint32_t g_, uint32_t b_) { return r_ << rshift | g_ << 5 | b_; }
    static uint32_t add(uint32_t d, uint32_t s) {
        return pack(std::min(31u, r(d) + r(s)), std::min(gmax, g(d) + g(s)), std::min(31u, b(d) + b(s)));
    }
    static uint32_t sub(uint32_t d, uint32_t s) {
        auto dif = [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; };
        return pack(dif(r(d), r(s)), dif(g(d), g(s)), dif(b(d), b(s)));
    }
    // Widened to 8 bits with the low bits zero.
    static uint32_t r8(uint32_t v) { return r(v) << 3; }
    static uint32_t g8(uint32_t v) { return g(v) << (8 - GreenBits); }
    static uint32_t b8(uint32_t v) { return b(v) << 3; }
    static uint32_t pack8(uint32_t r_, uint32_t g_, uint32_t b_) {
        return pack(r_ >> 3, g_ >> (8 - GreenBits), b_ >> 3);
    }
};
using hc15 = hicolour<5>;
using hc16 = hicolour<6>;

// --- 8-bit channels -------------------------------------------------------------------------------------
inline uint32_t sat_add8(uint32_t d, uint32_t s) { return std::min(255u, d + s); }
inline uint32_t sat_sub8(uint32_t d, uint32_t s) { return d > s ? d - s : 0u; }

// floor((s*a + d*(256-a)) / 256): the weighted mix every blend of this unit uses.
inline uint32_t mix8(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (256 - a)) >> 8; }

// 1 when m(a) < m(b) with m keeping red and blue: the fourth byte left by the packed red+blue
// word of the plain blends.
inline uint32_t rb_borrow(uint32_t a, uint32_t b) { return (a & 0xFF00FF) < (b & 0xFF00FF) ? 1u : 0u; }

// Per-byte combination of the low `n` bytes of two words.
template <class F> inline uint32_t bytewise(uint32_t d, uint32_t s, int n, F f) {
    uint32_t out = d;
    for (int i = 0; i < n; ++i) {
        uint32_t c = f((d >> (8 * i)) & 0xFF, (s >> (8 * i)) & 0xFF);
        out = (out & ~(0xFFu << (8 * i))) | (c << (8 * i));
    }
    return out;
}

// The 32-bit vector forms' saturating add or subtract of a single pixel, all four bytes.
inline uint32_t add4(uint32_t d, uint32_t s) { return bytewise(d, s, 4, sat_add8); }
inline uint32_t sub4(uint32_t d, uint32_t s) { return bytewise(d, s, 4, sat_sub8); }

} // namespace pelrin::rows
