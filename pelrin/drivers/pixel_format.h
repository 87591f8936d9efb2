// Pixel-format traits of the per-depth drivers: storage, the saturating add and subtract, and the
// alpha blend, all built on the library's pixel rules (pixel_traits.h). Every per-depth routine
// is written once over these.
#pragma once

#include <cstdint>

#include "pelrin/colour/pixel_traits.h"

namespace pelrin::pixel {

using pixfmt::blend_word;

// Traits: bytes per pixel, load/store of the stored value, add/sub/blend on a loaded value.
// `kind` says which kernel family spans of this format use (see pixel_kernels.h).
enum class kind { hi15, hi16, hi1516, true24, true32 };

// 15 bits: blue 0-4, green 5-9, red 10-14; 16 bits: blue 0-4, green 5-10, red 11-15. Results of
// add, subtract and alpha have the bits outside the channels clear (bit 15 of the 15-bit depth).
// The blend's col is 24-bit; the destination is widened by shifting (low bits zero), the result
// packed by truncation.
template <class F, kind K> struct hicolour_px : F {
    static constexpr kind family = K;
    static uint32_t load(const uint8_t* p) { return pixfmt::load16(p); }
    static void store(uint8_t* p, uint32_t v) { pixfmt::store16(p, v); }
    static uint32_t add(uint32_t d, uint32_t c) { return F::adds(d, c); }
    static uint32_t sub(uint32_t d, uint32_t c) { return F::subs(d, c); }
};
using px15 = hicolour_px<pixfmt::format15, kind::hi15>;
using px16 = hicolour_px<pixfmt::format16, kind::hi16>;

// Two-byte storage for the routines both high-colour depths share; kernels chosen by mode.bpp.
struct px1516 {
    static constexpr uint32_t bytes = 2;
    static constexpr kind family = kind::hi1516;
    static uint32_t load(const uint8_t* p) { return pixfmt::load16(p); }
    static void store(uint8_t* p, uint32_t v) { pixfmt::store16(p, v); }
};

// 24 bits: blue, green, red at increasing addresses.
struct px24 : pixfmt::format24 {
    static constexpr kind family = kind::true24;
    static uint32_t load(const uint8_t* p) { return pixfmt::load24(p); }
    static void store(uint8_t* p, uint32_t v) { pixfmt::store24(p, v); }
    static uint32_t add(uint32_t d, uint32_t c) { return pixfmt::adds_bytes<3>(d, c) & colour_mask; }
    static uint32_t sub(uint32_t d, uint32_t c) { return pixfmt::subs_bytes<3>(d, c) & colour_mask; }
    static uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) { return blend_word(d, col, alpha); }
};

// 32 bits: blue, green, red and a fourth byte without colour. Add and subtract keep the fourth
// byte; the blend stores the whole word, fourth byte included.
struct px32 : pixfmt::format32 {
    static constexpr kind family = kind::true32;
    static uint32_t load(const uint8_t* p) { return pixfmt::load32(p); }
    static void store(uint8_t* p, uint32_t v) { pixfmt::store32(p, v); }
    static uint32_t add(uint32_t d, uint32_t c) { return pixfmt::adds_bytes<3>(d, c); }
    static uint32_t sub(uint32_t d, uint32_t c) { return pixfmt::subs_bytes<3>(d, c); }
    static uint32_t blend(uint32_t d, uint32_t col, uint32_t alpha) { return blend_word(d, col, alpha); }
};

} // namespace pelrin::pixel
