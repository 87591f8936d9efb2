// Alpha-blended spans: one template over the pixel format (its blend is the alpha pixel
// routine's) and the addressing policy, instantiated per depth. Memory is resolved once per span
// (once per window part on banked screens); the pixel loop makes no call.
#include "pelrin/drivers/alpha_span.h"

#include <algorithm>

#include "pelrin/core/kernels_generic.h"
#include "pelrin/drivers/pixel_routines.h"

namespace pelrin {

namespace {

using pixel::banked;
using pixel::linear;

// Mixes col into `n` pixels at p; pixel i is drawn when bit (i & 7) of sel is set.
template <class Px> void blend_run(uint8_t* p, uint32_t n, uint32_t col, uint32_t alpha, uint8_t sel) {
    if (sel == 0xFF) {
        for (uint32_t i = 0; i < n; ++i, p += Px::bytes) Px::store(p, Px::blend(Px::load(p), col, alpha));
        return;
    }
    for (uint32_t i = 0; i < n; ++i, p += Px::bytes)
        if ((sel >> (i & 7)) & 1) Px::store(p, Px::blend(Px::load(p), col, alpha));
}

template <class Px, class Addr>
void alpha_span(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    const tviewport& v = m.actviewport;
    if (alpha == 0 || width <= 0 || y < v.y1 || y > v.y2) return;
    const int64_t from = std::max<int64_t>(x, v.x1), to = std::min<int64_t>(int64_t(x) + width - 1, v.x2);
    if (from > to) return;
    const pixel::hspan s{uint32_t(from), uint32_t(y), uint32_t(to - from + 1)};
    // The pattern is anchored to absolute coordinates, as the rectangle fill anchors it.
    const bool solid = m.pattern.solid == 1;
    const uint8_t row = m.pattern.rows[uint32_t(y) & 7];
    col &= 0xFFFFFF;
    pixel::span_bytes<Px, Addr>(s, m, [&](TSelOfs32 dst, uint32_t bytes, uint32_t before) {
        const uint32_t n = bytes / Px::bytes;
        if (n == 0) return;
        const uint8_t sel = solid ? 0xFF : kernel_detail::pattern_select(uint8_t(s.x + before), row);
        blend_run<Px>(ptr48(dst, n * Px::bytes), n, col, alpha, sel);
    });
}

} // namespace

void alpha_span_15_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px15, linear>(x, y, width, col, alpha, m);
}
void alpha_span_16_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px16, linear>(x, y, width, col, alpha, m);
}
void alpha_span_24_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px24, linear>(x, y, width, col, alpha, m);
}
void alpha_span_32_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px32, linear>(x, y, width, col, alpha, m);
}
void alpha_span_15_bnk(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px15, banked>(x, y, width, col, alpha, m);
}
void alpha_span_16_bnk(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px16, banked>(x, y, width, col, alpha, m);
}
void alpha_span_32_bnk(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& m) {
    alpha_span<pixel::px32, banked>(x, y, width, col, alpha, m);
}

} // namespace pelrin
