// The enlarging filter row of 32-bit images on eight 16-bit lanes (two pixels a step), with the
// exact results of the plain row: every contribution floored on its own, sums saturating.
#include <cstring>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/scale_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

namespace {

#if defined(__SSE2__)
inline __m128i pixel_pair(const uint8_t* p, const uint8_t* q) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, q, 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)));
}
inline __m128i weights(const filter::column& c0, const filter::column& c1, bool second) {
    const uint16_t* a = second ? c0.xb : c0.xa;
    const uint16_t* b = second ? c1.xb : c1.xa;
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}
// floor(floor(c * wx) * wy / 256) per lane: c * wx fits 16 bits, the product with wy is taken
// apart into its high and low halves.
inline __m128i term(__m128i c, __m128i wx, __m128i wy) {
    __m128i u = _mm_mullo_epi16(c, wx);
    __m128i hi = _mm_mulhi_epu16(u, wy), lo = _mm_mullo_epi16(u, wy);
    return _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8));
}
#endif

} // namespace

void biscale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
#if defined(__SSE2__)
    if (width < 2 || fx == 0) {
        filter::filter_up<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
        return;
    }
    const filter::column* cols = filter::columns(width, fx, false);
    const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * 4);
    uint8_t* d = ptr48(dst, width * 4);
    const bool onerow = gyab == eyab;
    const __m128i ya = _mm_set1_epi16(short(onerow ? 256 : topval));
    const __m128i yb = _mm_set1_epi16(short(onerow ? 0 : bottomval));
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
    const uint8_t* r0 = s + gyab * bpl;
    const uint8_t* r1 = s + eyab * bpl;
    uint32_t i = 0;
    for (; i + 2 <= width; i += 2) {
        const filter::column &c0 = cols[i], &c1 = cols[i + 1];
        __m128i a = _mm_unpacklo_epi8(pixel_pair(r0 + c0.cl * 4, r0 + c1.cl * 4), zero);
        __m128i b = _mm_unpacklo_epi8(pixel_pair(r0 + c0.cr * 4, r0 + c1.cr * 4), zero);
        __m128i e = _mm_unpacklo_epi8(pixel_pair(r1 + c0.cl * 4, r1 + c1.cl * 4), zero);
        __m128i fraw = pixel_pair(r1 + c0.cr * 4, r1 + c1.cr * 4);
        __m128i f = _mm_unpacklo_epi8(fraw, zero);
        __m128i xa = weights(c0, c1, false), xb = weights(c0, c1, true);
        __m128i sum = _mm_adds_epu16(_mm_adds_epu16(term(a, xa, ya), term(b, xb, ya)),
                                     _mm_adds_epu16(term(e, xa, yb), term(f, xb, yb)));
        __m128i px = _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero);
        // the fourth byte comes from the last source pixel read for each result
        px = _mm_or_si128(_mm_and_si128(px, colour), _mm_andnot_si128(colour, fraw));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * i), px);
    }
    if (i < width) {
        // an odd last pixel, by the same arithmetic
        const filter::column& c = cols[i];
        const uint32_t xa = c.xa[0], xb = c.xb[0];
        const uint32_t wa = onerow ? 256 : topval, wb = onerow ? 0 : bottomval;
        const uint8_t *p = r0 + c.cl * 4, *q = r0 + c.cr * 4, *u = r1 + c.cl * 4, *v = r1 + c.cr * 4;
        for (int k = 0; k < 3; ++k) {
            uint32_t t =
                (p[k] * xa * wa >> 8) + (q[k] * xb * wa >> 8) + (u[k] * xa * wb >> 8) + (v[k] * xb * wb >> 8);
            d[4 * i + k] = uint8_t(filter::sat16(t) >> 8);
        }
        d[4 * i + 3] = v[3];
    }
#else
    filter::filter_up<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
#endif
}

} // namespace pelrin
