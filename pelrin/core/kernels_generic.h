// The portable engine behind the span kernels, shared by the plain forms (kernels.cpp) and the
// portable stand-ins of the vector forms (kernels_sse2.cpp on other processors).
//
// Every pattern repeats after 8 pixels, every solid colour after one pixel, so each kernel is one
// byte- or pixel-wise operation against a colour block that repeats with the run: a 96-byte block
// holds a whole number of periods for 1, 2, 3 and 4 bytes per pixel (96 = 8 pixels x 12). The
// inner loops run over whole blocks of fixed length, which the compiler turns into vector code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pelrin/colour/pixel_traits.h"
#include "pelrin/core/kernels.h"
#include "pelrin/platform/forward_copy.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::kernel_detail {

inline constexpr size_t block_bytes = 96;

// --- pixel formats -------------------------------------------------------------------------------

// The depths' facts (bytes, channel masks, carry bits, widths) and the 15/16-bit saturating
// arithmetic are the library's one definition (pixel_traits.h).
using px8 = pixfmt::format8;
using px15 = pixfmt::format15;
using px16 = pixfmt::format16;
using px24 = pixfmt::format24;
using px32 = pixfmt::format32;

// --- resolving -----------------------------------------------------------------------------------

// Host address of the whole pixels of a run; nullptr when there are none (or the resolve failed).
inline uint8_t* resolve(TSelOfs32 p, uint32_t nbytes) { return nbytes ? ptr48(p, nbytes) : nullptr; }

// Host address of the first row of `rows` rows of `width` bytes spaced `stride` apart; the whole
// extent is resolved in one go.
inline uint8_t* resolve_rows(TSelOfs32 p, uint32_t width, int32_t stride, uint32_t rows) {
    int64_t span = int64_t(stride) * int64_t(rows - 1);
    int64_t lo = std::min<int64_t>(0, span);
    int64_t len = std::max<int64_t>(0, span) - lo + width;
    uint32_t count = len > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(len);
    uint8_t* base = ptr48(TSelOfs32{uint32_t(p.Offset32 + uint32_t(lo)), p.Selector}, count);
    return base ? base - lo : nullptr;
}

// --- pattern selection ---------------------------------------------------------------------------

// Bit k of the result tells whether pixel k (mod 8) of the run is drawn: the row rotated left by
// the phase, then one more place for each pixel, tested at bit 0.
inline uint8_t pattern_select(uint8_t xphase, uint8_t row) {
    uint8_t sel = 0;
    for (unsigned k = 0; k < 8; ++k) sel |= uint8_t(((row >> ((8 - ((xphase + k) & 7)) & 7)) & 1) << k);
    return sel;
}

// Colour bytes and selection mask of one block: byte j belongs to pixel j / bpp, which is drawn
// when bit (pixel & 7) of `sel` is set; `col` supplies the pixel's bytes (low byte first).
struct colour_block {
    alignas(16) uint8_t col[block_bytes];
    alignas(16) uint8_t mask[block_bytes];
};

// Repeats the first Period bytes (one pattern period of 8 pixels, a multiple of 8 bytes) over the
// whole block, eight bytes at a time.
template <size_t Period> inline void repeat_period(uint8_t* blk) {
    static_assert(Period % 8 == 0 && block_bytes % Period == 0);
    for (size_t j = Period; j < block_bytes; j += 8) std::memcpy(blk + j, blk + j - Period, 8);
}

template <uint32_t Bpp> inline void make_block(colour_block& b, uint32_t col, uint8_t sel) {
    for (uint32_t k = 0; k < 8; ++k) { // one period: 8 pixels
        uint8_t m = ((sel >> k) & 1) ? 0xFF : 0x00;
        for (uint32_t j = 0; j < Bpp; ++j) {
            b.mask[k * Bpp + j] = m;
            b.col[k * Bpp + j] = uint8_t(col >> (8 * j)) & m;
        }
    }
    repeat_period<8 * Bpp>(b.col);
    repeat_period<8 * Bpp>(b.mask);
}

// --- byte-wise operations over a repeating block ------------------------------------------------

struct op_set { // col is already masked
    static uint8_t apply(uint8_t d, uint8_t c, uint8_t m) { return uint8_t((d & ~m) | c); }
};
struct op_xor {
    static uint8_t apply(uint8_t d, uint8_t c, uint8_t) { return uint8_t(d ^ c); }
};
struct op_adds {
    static uint8_t apply(uint8_t d, uint8_t c, uint8_t) { return uint8_t(pixfmt::sat_add8(d, c)); }
};
struct op_subs {
    static uint8_t apply(uint8_t d, uint8_t c, uint8_t) { return uint8_t(pixfmt::sat_sub8(d, c)); }
};

template <class Op> inline void run_bytes(uint8_t* d, size_t n, const colour_block& b) {
    size_t i = 0;
    for (; i + block_bytes <= n; i += block_bytes) {
        uint8_t* p = d + i;
        for (size_t j = 0; j < block_bytes; ++j) p[j] = Op::apply(p[j], b.col[j], b.mask[j]);
    }
    for (size_t j = 0; i < n; ++i, ++j) d[i] = Op::apply(d[i], b.col[j], b.mask[j]);
}

// Byte-channel kernel on whole pixels of format F: `col` as given (the caller clears byte 3 where
// the plain 32-bit form must leave it alone), pattern `sel` (0xFF = every pixel).
template <class F, class Op>
inline void byte_kernel(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t sel) {
    uint32_t n = count / F::bytes * F::bytes;
    uint8_t* d = resolve(dst, n);
    if (!d || sel == 0) return;
    colour_block b;
    make_block<F::bytes>(b, col, sel);
    run_bytes<Op>(d, n, b);
}

// --- solid stores --------------------------------------------------------------------------------

// Word w of the 8-pixel period (8 x Bpp bytes) of a colour of Bpp bytes, built in a register.
template <uint32_t Bpp> constexpr uint64_t period_word(uint32_t col, uint32_t w) {
    uint64_t v = 0;
    for (uint32_t j = 0; j < 8; ++j) v |= uint64_t(uint8_t(col >> (8 * ((8 * w + j) % Bpp)))) << (8 * j);
    return v;
}

// Stores a colour of `Bpp` bytes over `n` bytes (a whole number of pixels).
template <uint32_t Bpp> inline void fill_solid(uint8_t* d, size_t n, uint32_t col) {
    uint64_t w[Bpp];
    for (uint32_t k = 0; k < Bpp; ++k) w[k] = period_word<Bpp>(col, k);
    size_t i = 0;
    for (; i + 8 * Bpp <= n; i += 8 * Bpp)
        for (uint32_t k = 0; k < Bpp; ++k) std::memcpy(d + i + 8 * k, &w[k], 8);
    for (size_t j = 0; i < n; ++i, ++j) d[i] = uint8_t(w[j / 8] >> (8 * (j % 8)));
}

// --- 15/16-bit channel arithmetic ----------------------------------------------------------------

// The 15/16-bit saturating run over `pixels` whole pixels at d; pixels outside the pattern `sel`
// stay exactly as they were. Vector code where the processor family has it (kernels_sse2.cpp),
// else word_pixels below.
void saturate_1516(uint8_t* d, size_t pixels, uint32_t col, uint8_t sel, bool sixteen, bool add);

struct op16_adds {
    template <class F> static uint32_t apply(uint32_t p, uint32_t c) { return F::adds(p, c); }
};
struct op16_subs {
    template <class F> static uint32_t apply(uint32_t p, uint32_t c) { return F::subs(p, c); }
};

// Portable 15/16-bit channel run; pixels outside the pattern stay exactly as they were.
template <class F, class Op> inline void word_pixels(uint8_t* d, size_t px, uint32_t col, uint8_t sel) {
    constexpr size_t block_px = block_bytes / 2;
    uint16_t keep[block_px]; // 0xFFFF where the pixel is left alone
    for (size_t j = 0; j < 8; ++j) keep[j] = ((sel >> j) & 1) ? 0 : 0xFFFF;
    repeat_period<16>(reinterpret_cast<uint8_t*>(keep));
    const uint32_t c = col & 0xFFFF;
    size_t i = 0;
    auto step = [&](size_t at, size_t cnt) {
        uint8_t* p = d + 2 * at;
        for (size_t j = 0; j < cnt; ++j) {
            uint16_t v;
            std::memcpy(&v, p + 2 * j, 2);
            uint16_t r = uint16_t(Op::template apply<F>(v, c));
            v = uint16_t((v & keep[j]) | (r & ~keep[j]));
            std::memcpy(p + 2 * j, &v, 2);
        }
    };
    for (; i + block_px <= px; i += block_px) step(i, block_px);
    step(i, px - i);
}

template <class F, bool Add>
inline void word_kernel(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t sel) {
    uint32_t n = count / 2 * 2;
    uint8_t* d = resolve(dst, n);
    if (!d || sel == 0) return;
    saturate_1516(d, n / 2, col, sel, F::g_width == 6, Add);
}

// --- copies --------------------------------------------------------------------------------------

// Byte-by-byte copy from the last byte downwards, in effect: where the destination lies below an
// overlapping source, bytes already copied are copied again, in pieces no longer than the gap.
inline void backward_copy(uint8_t* dst, const uint8_t* src, size_t n) {
    if (dst >= src || dst + n <= src) {
        std::memmove(dst, src, n);
        return;
    }
    size_t gap = size_t(src - dst);
    size_t i = n;
    while (i > 0) {
        size_t k = std::min(gap, i);
        i -= k;
        std::memmove(dst + i, src + i, k);
    }
}

template <class Op> inline void combine_bytes(uint8_t* d, const uint8_t* s, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, d + i, 8);
        std::memcpy(&b, s + i, 8);
        a = Op::apply(a, b);
        std::memcpy(d + i, &a, 8);
    }
    for (; i < n; ++i) d[i] = uint8_t(Op::apply(d[i], s[i]));
}
struct comb_xor {
    static uint64_t apply(uint64_t a, uint64_t b) { return a ^ b; }
};
struct comb_and {
    static uint64_t apply(uint64_t a, uint64_t b) { return a & b; }
};
struct comb_or {
    static uint64_t apply(uint64_t a, uint64_t b) { return a | b; }
};

} // namespace pelrin::kernel_detail
