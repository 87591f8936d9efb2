// The enlarging filter row of 32-bit images on eight 16-bit lanes (two pixels a step), with the
// exact results of the plain row: every contribution floored on its own, sums saturating.
#include <algorithm>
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
// floor(u * w / 256) per lane for w up to 256: the 32-bit product taken apart into its halves.
inline __m128i mul_shift8(__m128i u, __m128i w) {
    __m128i hi = _mm_mulhi_epu16(u, w), lo = _mm_mullo_epi16(u, w);
    return _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8));
}
// floor(floor(c * wx) * wy / 256) per lane; c * wx fits 16 bits.
inline __m128i term(__m128i c, __m128i wx, __m128i wy) { return mul_shift8(_mm_mullo_epi16(c, wx), wy); }

// floor(c * 65536 / fxy) as the high half of (c * 256) * m, where that is exact for every 8-bit c;
// 0 when no 16-bit m is (the plain row is used then).
uint16_t reciprocal_multiplier(uint32_t fxy) {
    static uint32_t t_fxy = 0;
    static uint16_t t_m = 0;
    if (fxy == t_fxy) return t_m;
    uint32_t m = ((1u << 24) + fxy - 1) / fxy;
    bool exact = m <= 0xFFFF;
    for (uint32_t c = 0; c < 256 && exact; ++c) exact = ((c * 256 * m) >> 16) == c * 65536 / fxy;
    t_fxy = fxy;
    t_m = exact ? uint16_t(m) : 0;
    return t_m;
}

// Weight of footprint column `col` of a reducing pixel: cl at its left weight, cr at its right
// one, the interior whole, anything past cr nothing.
inline uint32_t column_weight(const filter::column& c, uint32_t col) {
    return col == c.cl ? c.wl : col == c.cr ? c.wr : col < c.cr ? 256 : 0;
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
        if (onerow && c0.cl == c0.cr && c1.cl == c1.cr) {
            // a single source pixel at full weight comes out unchanged
            std::memcpy(d + 4 * i, r0 + c0.cl * 4, 4);
            std::memcpy(d + 4 * i + 4, r0 + c1.cl * 4, 4);
            continue;
        }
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

void biscaledown_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
#if defined(__SSE2__)
    const uint16_t m = fxy ? reciprocal_multiplier(fxy) : 0;
    if (width == 0 || fx == 0 || m == 0) {
        filter::filter_down<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab,
                                                 eyab);
        return;
    }
    const filter::column* cols = filter::columns(width, fx, true);
    const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * 4);
    uint8_t* d = ptr48(dst, width * 4);
    const __m128i zero = _mm_setzero_si128(), mv = _mm_set1_epi16(short(m));
    if (fx == 512 && fxy == 1024 && eyab == gyab + 1 && topval == 256 && bottomval == 256) {
        // Exact halving: every weight is whole and each value counts c * 64, so a channel is
        // the truncated mean of its 2 x 2 block; the fourth byte is the block's last pixel's.
        const uint8_t* t = s + gyab * bpl;
        const uint8_t* b = t + bpl;
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        uint32_t i = 0;
        for (; i + 2 <= width; i += 2) {
            __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8 * i));
            __m128i bot = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * i));
            __m128i v0 = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bot, zero));
            __m128i v1 = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bot, zero));
            __m128i h = _mm_add_epi16(_mm_unpacklo_epi64(v0, v1), _mm_unpackhi_epi64(v0, v1));
            __m128i px = _mm_packus_epi16(_mm_srli_epi16(h, 2), zero);
            // pixels 1 and 3 of the bottom row hold the fourth bytes
            __m128i last = _mm_shuffle_epi32(bot, _MM_SHUFFLE(3, 3, 3, 1));
            px = _mm_or_si128(_mm_and_si128(px, colour), _mm_andnot_si128(colour, last));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * i), px);
        }
        for (; i < width; ++i) {
            const uint8_t *p = t + 8 * i, *q = b + 8 * i;
            for (int k = 0; k < 3; ++k) d[4 * i + k] = uint8_t((p[k] + p[4 + k] + q[k] + q[4 + k]) >> 2);
            d[4 * i + 3] = q[7];
        }
        return;
    }
    for (uint32_t i = 0; i < width; ++i) {
        const filter::column& c = cols[i];
        __m128i acc = zero;
        for (uint32_t row = gyab; row <= eyab; ++row) {
            const uint32_t wy = row == gyab ? topval : row == eyab ? bottomval : 256;
            const __m128i wyv = _mm_set1_epi16(short(wy));
            const uint8_t* r = s + row * bpl;
            // two footprint columns a step; a column past cr has weight 0 and reads cr again
            for (uint32_t col = c.cl; col <= c.cr; col += 2) {
                uint32_t next = std::min(col + 1, c.cr);
                __m128i px = _mm_unpacklo_epi8(pixel_pair(r + col * 4, r + next * 4), zero);
                __m128i t = _mm_mulhi_epu16(_mm_slli_epi16(px, 8), mv);
                // a weight of 256 keeps the value: those multiplications are left out
                uint32_t wa = column_weight(c, col), wb = column_weight(c, col + 1);
                if (wa != 256 || wb != 256)
                    t = mul_shift8(t,
                                   _mm_unpacklo_epi64(_mm_set1_epi16(short(wa)), _mm_set1_epi16(short(wb))));
                if (wy != 256) t = mul_shift8(t, wyv);
                acc = _mm_adds_epu16(acc, t);
            }
        }
        // the two halves hold the two columns of each step
        __m128i sum = _mm_adds_epu16(acc, _mm_unpackhi_epi64(acc, acc));
        uint32_t px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero)));
        uint32_t fourth;
        std::memcpy(&fourth, s + eyab * bpl + c.cr * 4, 4);
        px = (px & 0x00FFFFFF) | (fourth & 0xFF000000);
        std::memcpy(d + 4 * i, &px, 4);
    }
#else
    filter::filter_down<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
#endif
}

} // namespace pelrin
