// 4x4 ordered-dither converters from 24 and 32 bits to 15 and 16 bits.
#include "pelrin/colour/pixel_formats.h"
#include "pelrin/colour/pl_col.h"

namespace pelrin {

using namespace colour_detail;

namespace {

template <class S, bool To16, bool Swap> void dither(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / S::bytes;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * S::bytes);
    uint8_t* d = ptr48(dst, n * 2);
    const unsigned row = unsigned(cnvypos & 3) << 2;
    unsigned x = unsigned(cnvxpos);
    for (uint32_t i = 0; i < n; ++i, s += S::bytes, d += 2, ++x) {
        const unsigned cell = row | (x & 3);
        uint32_t lo = dither5(Swap ? s[2] : s[0], cell);
        uint32_t hi = dither5(Swap ? s[0] : s[2], cell);
        uint32_t v = To16 ? (hi << 11) | (dither6(s[1], cell) << 5) | lo
                          : (hi << 10) | (dither5(s[1], cell) << 5) | lo;
        store16(d, v);
    }
}

} // namespace

void dith4x4_24to15(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, false, false>(s, d, n); }
void dith4x4_24to15_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, false, true>(s, d, n); }
void dith4x4_24to16(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, true, false>(s, d, n); }
void dith4x4_24to16_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt24, true, true>(s, d, n); }
void dith4x4_32to15(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, false, false>(s, d, n); }
void dith4x4_32to15_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, false, true>(s, d, n); }
void dith4x4_32to16(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, true, false>(s, d, n); }
void dith4x4_32to16_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { dither<fmt32, true, true>(s, d, n); }

} // namespace pelrin
