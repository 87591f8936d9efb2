// Pixel-format traits of the direct-colour depths and the row templates every converter of the
// unit is made from. Internal to the colour unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pelrin/colour/pixel_traits.h"

namespace pelrin::colour_detail {

struct rgb8 {
    uint32_t r, g, b;
};

using pixfmt::load16;
using pixfmt::store16;

// Each format: bytes per pixel, load to 8-bit channels, store from them (red and blue given in
// the order they are to be written: the swapped encodings pass them exchanged).
template <class F> struct fmt_hicolour : F {
    static rgb8 load(const uint8_t* p) {
        const uint32_t v = load16(p);
        return {F::r8(v), F::g8(v), F::b8(v)};
    }
    static void store(uint8_t* p, uint32_t hi, uint32_t g, uint32_t lo) {
        store16(p, F::g_max == 63 ? pack16(hi, g, lo) : pack15(hi, g, lo));
    }
};
using fmt15 = fmt_hicolour<pixfmt::format15>;
using fmt16 = fmt_hicolour<pixfmt::format16>;

// 32-bit stores write bytes 0-2 only: byte 3 of the destination stays as it was.
template <class F> struct fmt_truecolour : F {
    static rgb8 load(const uint8_t* p) { return {p[2], p[1], p[0]}; }
    static void store(uint8_t* p, uint32_t hi, uint32_t g, uint32_t lo) {
        p[0] = uint8_t(lo);
        p[1] = uint8_t(g);
        p[2] = uint8_t(hi);
    }
};
using fmt24 = fmt_truecolour<pixfmt::format24>;
using fmt32 = fmt_truecolour<pixfmt::format32>;

// Whole pixels of a run of `count` source bytes.
template <class S> constexpr uint32_t whole_pixels(uint32_t count) { return count / S::bytes; }

// One row of direct-colour conversion: n pixels from s to d.
// Indexes are size_t: a 32-bit index could wrap, which keeps compilers from vectorising.
template <class S, class D, bool Swap> inline void convert_row(const uint8_t* s, uint8_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i, s += S::bytes, d += D::bytes) {
        rgb8 c = S::load(s);
        if constexpr (Swap)
            D::store(d, c.b, c.g, c.r);
        else
            D::store(d, c.r, c.g, c.b);
    }
}

// 32 -> 16/15 bits on whole words; the form the scalar tails of the vector converters share.
template <bool Swap> inline uint32_t pack16_from32(uint32_t v) {
    if constexpr (Swap)
        return ((v << 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 19) & 0x001F);
    else
        return ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F);
}
template <bool Swap> inline uint32_t pack15_from32(uint32_t v) {
    if constexpr (Swap)
        return ((v << 7) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 19) & 0x001F);
    else
        return ((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x001F);
}

template <bool Swap, bool To16> inline uint32_t pack_from32(uint32_t v) {
    return To16 ? pack16_from32<Swap>(v) : pack15_from32<Swap>(v);
}

// Two pixels make one 32-bit word of output: compilers vectorise that with plain 32-bit lanes,
// where a 32 -> 16-bit narrowing per pixel costs a chain of shuffles.
template <bool Swap, bool To16>
inline void convert32_row(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n) {
    const size_t pairs = n / 2;
    for (size_t i = 0; i < pairs; ++i) {
        uint32_t a, b;
        std::memcpy(&a, s + 8 * i, 4);
        std::memcpy(&b, s + 8 * i + 4, 4);
        const uint32_t o = pack_from32<Swap, To16>(a) | pack_from32<Swap, To16>(b) << 16;
        std::memcpy(d + 4 * i, &o, 4);
    }
    if (n & 1) {
        uint32_t v;
        std::memcpy(&v, s + 8 * pairs, 4);
        store16(d + 4 * pairs, pack_from32<Swap, To16>(v));
    }
}

} // namespace pelrin::colour_detail
