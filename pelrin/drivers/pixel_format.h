// Pixel-format traits of the per-depth drivers: storage width, channel arithmetic of the saturating
// add and subtract, and the alpha blend. Every per-depth routine is written once over these.
#pragma once

#include <cstdint>
#include <cstring>

#include "pelrin/colour/channels.h"

namespace pelrin::pixel {

// The alpha blend of one red+blue word and one green value: each channel becomes
// c + floor((d - c) * (256 - alpha) / 256). Red and blue share one multiply; the borrow that
// runs into byte 3 of the word is kept, because the 32-bit form stores it as the fourth byte.
inline uint32_t blend_rb(uint32_t dest, uint32_t col, uint32_t alpha) {
    const uint32_t k = 256 - alpha;
    const uint32_t md = dest & 0xFF00FFu, mc = col & 0xFF00FFu;
    return (((md - mc) * k) >> 8) + mc;
}
inline uint32_t blend_g(uint32_t dg, uint32_t cg, uint32_t alpha) {
    const uint16_t k = uint16_t(256 - alpha);
    const uint16_t diff = uint16_t(dg - cg);
    return uint32_t(uint16_t(uint16_t(diff * k) >> 8) + cg) & 0xFFu;
}
// Whole 24-bit colour over a 24-bit destination value; bytes 0-2 are the blended channels, byte 3
// the borrow bit described above.
inline uint32_t blend_word(uint32_t dest, uint32_t col, uint32_t alpha) {
    const uint32_t rb = blend_rb(dest, col, alpha);
    const uint32_t g = blend_g((dest >> 8) & 0xFF, (col >> 8) & 0xFF, alpha);
    return (rb & 0xFFFF00FFu) | (g << 8);
}

inline uint32_t sat_add8(uint32_t a, uint32_t b) {
    const uint32_t s = a + b;
    return s > 255 ? 255 : s;
}
inline uint32_t sat_sub8(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Traits: bytes per pixel, load/store of the stored value, add/sub/blend on a loaded value.
// `kind` says which kernel family spans of this format use (see pixel_kernels.h).
enum class kind { hi15, hi16, hi1516, true24, true32 };

// 15 bits: blue 0-4, green 5-9, red 10-14; results of add, subtract and alpha have bit 15 clear.
struct px15 {
    static constexpr uint32_t bytes = 2;
    static constexpr kind family = kind::hi15;
    static uint32_t load(const uint8_t* p) { return load16(p); }
    static void store(uint8_t* p, uint32_t v) { store16(p, uint16_t(v)); }
    static uint32_t add(uint32_t d, uint32_t c) {
        uint32_t rb_d = d & 0x7C1F, rb_c = c & 0x7C1F, g = (d & 0x03E0) + (c & 0x03E0);
        uint32_t b = (rb_d & 0x1F) + (rb_c & 0x1F);
        uint32_t r = ((rb_d >> 8) & 0x7C) + ((rb_c >> 8) & 0x7C);
        if (b > 0x1F) b = 0x1F;
        if (r > 0x7C) r = 0x7C;
        if (g > 0x03E0) g = 0x03E0;
        return (r << 8) | g | b;
    }
    static uint32_t sub(uint32_t d, uint32_t c) {
        const int32_t b = int32_t(d & 0x1F) - int32_t(c & 0x1F);
        const int32_t g = int32_t(d & 0x03E0) - int32_t(c & 0x03E0);
        const int32_t r = int32_t(d & 0x7C00) - int32_t(c & 0x7C00);
        return uint32_t((r > 0 ? r : 0) | (g > 0 ? g : 0) | (b > 0 ? b : 0));
    }
    // col is 24-bit; the destination is widened by shifting (low bits zero), the result packed by
    // truncation.
    static uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) {
        const uint32_t wide = widen5(d) | (widen5(d >> 5) << 8) | (widen5(d >> 10) << 16);
        const uint32_t w = blend_word(wide, col, alpha);
        return narrow5(w) | (narrow5(w >> 8) << 5) | (narrow5(w >> 16) << 10);
    }
};

// 16 bits: blue 0-4, green 5-10, red 11-15.
struct px16 {
    static constexpr uint32_t bytes = 2;
    static constexpr kind family = kind::hi16;
    static uint32_t load(const uint8_t* p) { return load16(p); }
    static void store(uint8_t* p, uint32_t v) { store16(p, uint16_t(v)); }
    static uint32_t add(uint32_t d, uint32_t c) {
        uint32_t b = (d & 0x1F) + (c & 0x1F);
        uint32_t g = (d & 0x07E0) + (c & 0x07E0);
        uint32_t r = ((d >> 8) & 0xF8) + ((c >> 8) & 0xF8); // high byte; a carry out saturates
        if (b > 0x1F) b = 0x1F;
        if (g > 0x07E0) g = 0x07E0;
        if (r > 0xF8) r = 0xF8;
        return (r << 8) | g | b;
    }
    static uint32_t sub(uint32_t d, uint32_t c) {
        const int32_t b = int32_t(d & 0x1F) - int32_t(c & 0x1F);
        const int32_t g = int32_t(d & 0x07E0) - int32_t(c & 0x07E0);
        const int32_t r = int32_t(d & 0xF800) - int32_t(c & 0xF800);
        return uint32_t((r > 0 ? r : 0) | (g > 0 ? g : 0) | (b > 0 ? b : 0));
    }
    static uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) {
        const uint32_t wide = widen5(d) | (widen6(d >> 5) << 8) | (widen5(d >> 11) << 16);
        const uint32_t w = blend_word(wide, col, alpha);
        return narrow5(w) | (narrow6(w >> 8) << 5) | (narrow5(w >> 16) << 11);
    }
};

// Two-byte storage for the routines both high-colour depths share; kernels chosen by mode.bpp.
struct px1516 {
    static constexpr uint32_t bytes = 2;
    static constexpr kind family = kind::hi1516;
    static uint32_t load(const uint8_t* p) { return load16(p); }
    static void store(uint8_t* p, uint32_t v) { store16(p, uint16_t(v)); }
};

// 24 bits: blue, green, red at increasing addresses.
struct px24 {
    static constexpr uint32_t bytes = 3;
    static constexpr kind family = kind::true24;
    static uint32_t load(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
    static void store(uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    static uint32_t add(uint32_t d, uint32_t c) {
        return sat_add8(d & 0xFF, c & 0xFF) | (sat_add8((d >> 8) & 0xFF, (c >> 8) & 0xFF) << 8) |
               (sat_add8((d >> 16) & 0xFF, (c >> 16) & 0xFF) << 16);
    }
    static uint32_t sub(uint32_t d, uint32_t c) {
        return sat_sub8(d & 0xFF, c & 0xFF) | (sat_sub8((d >> 8) & 0xFF, (c >> 8) & 0xFF) << 8) |
               (sat_sub8((d >> 16) & 0xFF, (c >> 16) & 0xFF) << 16);
    }
    static uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) { return blend_word(d, col, alpha); }
};

// 32 bits: blue, green, red and a fourth byte without colour. Add and subtract keep the fourth
// byte; the blend stores the whole word, fourth byte included.
struct px32 {
    static constexpr uint32_t bytes = 4;
    static constexpr kind family = kind::true32;
    static uint32_t load(const uint8_t* p) { return load32(p); }
    static void store(uint8_t* p, uint32_t v) { store32(p, v); }
    static uint32_t add(uint32_t d, uint32_t c) { return px24::add(d, c) | (d & 0xFF000000u); }
    static uint32_t sub(uint32_t d, uint32_t c) { return px24::sub(d, c) | (d & 0xFF000000u); }
    static uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) { return blend_word(d, col, alpha); }
};

} // namespace pelrin::pixel
