// The enlarging filter row of 32-bit images on eight 16-bit lanes (two pixels a step), with the
// exact results of the plain row: every contribution floored on its own, sums saturating.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/scale_filter.h"
#include "pelrin/image/transfer/scale_wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

constinit filter::column_blocks filter::down_column_blocks = nullptr;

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

inline __m128i load128(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load64(const void* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
// floor(v * w / 256) per lane from a weight's multiplier (w << 8) and its whole-weight mask
inline __m128i weigh(__m128i v, __m128i mult, __m128i whole) {
    return _mm_add_epi16(_mm_mulhi_epu16(v, mult), _mm_and_si128(v, whole));
}

// floor(c * 65536 / fxy) for 8-bit c: c * 256 itself for fxy 256; the high half of (c * 256) * m
// where that is exact; otherwise with m = floor(2^24 / fxy), which is short by at most one, put
// right by the remainder c * 65536 - q * fxy: below 2 * fxy, so for fxy < 32768 it fits 16 bits
// and what it passes fxy - 1 by stays a positive signed word.
enum class reciprocal { whole, exact, corrected };

template <reciprocal Form>
inline __m128i reciprocal_of(__m128i c256, __m128i mv, __m128i minus_fxy, __m128i fxy_less1) {
    if constexpr (Form == reciprocal::whole) {
        return c256;
    } else {
        __m128i q = _mm_mulhi_epu16(c256, mv);
        if constexpr (Form == reciprocal::corrected) {
            const __m128i rem = _mm_mullo_epi16(q, minus_fxy); // c * 65536 is 0 mod 2^16
            q = _mm_add_epi16(q, _mm_min_epi16(_mm_subs_epu16(rem, fxy_less1), _mm_set1_epi16(1)));
        }
        return q;
    }
}

// A reducing row by source columns (see down_plan): each column's contributions are weighed and
// summed down its rows once, four columns a step, for its first owner and for a second one; each
// destination pixel then adds up its own columns and the shared one at its left. Same floors and
// saturation as the pixel-by-pixel form: every contribution is floored by itself and all of them
// are non-negative, so saturating partial sums give the saturated total.
// With `Prefix` (for calls whose largest possible sum stays below 65536, which every draw's does)
// the column sums are kept as running totals and a pixel takes the difference of two; otherwise
// each pixel adds its own columns with saturation. With `Halved` (fxy >= 511: every value below
// 32768) values are doubled once and weighed by w << 7, which holds 256 as well: one multiply a
// weight instead of a multiply and a mask.
template <reciprocal Form, bool Prefix, bool Halved>
void down_by_columns(const uint8_t* s, uint8_t* d, uint32_t width, uint32_t bpl, uint32_t bottomval,
                     uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab, uint16_t m) {
    const filter::down_plan& pl = filter::plan_down(width, fx);
    static std::vector<uint16_t> own_sums, left_sums;
    own_sums.resize(4 * size_t(pl.columns + pl.most + 2));
    left_sums.resize(4 * size_t(pl.columns + 2));
    // the last footprint's own columns may be fewer than `most`: what lies behind counts nothing
    std::fill(own_sums.begin() + 4 * pl.columns, own_sums.end(), uint16_t(0));
    if constexpr (Prefix) std::fill(own_sums.begin(), own_sums.begin() + 4, uint16_t(0));
    __m128i carry = _mm_setzero_si128(); // running totals: the sum of the columns before
    const __m128i zero = _mm_setzero_si128(), mv = _mm_set1_epi16(short(m));
    const __m128i all = _mm_set1_epi16(-1);
    const __m128i minus_fxy = _mm_set1_epi16(short(0u - fxy)), fxy_less1 = _mm_set1_epi16(short(fxy - 1));
    const __m128i top_m = _mm_set1_epi16(short(topval == 256 ? 0 : topval << 8));
    const __m128i top_w = topval == 256 ? all : zero;
    const __m128i bot_m = _mm_set1_epi16(short(bottomval == 256 ? 0 : bottomval << 8));
    const __m128i bot_w = bottomval == 256 ? all : zero;
    const __m128i top7 = _mm_set1_epi16(short(topval << 7)), bot7 = _mm_set1_epi16(short(bottomval << 7));
    const uint32_t nrows = eyab - gyab + 1;
    const uint8_t* base = s + gyab * bpl + pl.first * 4;
    // Columns j .. j + N - 1 (N = 4, 2 or 1) down all rows of the footprint: the top row at
    // topval, the interior whole, the bottom row at bottomval.
    auto block = [&]<uint32_t N>(uint32_t j) {
        constexpr uint32_t regs = N == 4 ? 2 : 1;
        __m128i am[regs], aw[regs], bm[regs], ax[regs], ay[regs];
        for (uint32_t k = 0; k < regs; ++k) {
            if constexpr (Halved) {
                am[k] = load128(&pl.owner7[4 * j + 8 * k]), bm[k] = load128(&pl.second7[4 * j + 8 * k]);
            } else {
                am[k] = load128(&pl.owner[4 * j + 8 * k]), aw[k] = load128(&pl.whole[4 * j + 8 * k]);
                bm[k] = load128(&pl.second[4 * j + 8 * k]);
            }
            ax[k] = zero, ay[k] = zero;
        }
        auto row = [&](const uint8_t* p, bool weighted, __m128i wm, __m128i ww, __m128i w7) {
            __m128i c[regs];
            if constexpr (N == 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                c[0] = _mm_unpacklo_epi8(zero, v), c[1] = _mm_unpackhi_epi8(zero, v);
            } else if constexpr (N == 2) {
                c[0] = _mm_unpacklo_epi8(zero, load64(p));
            } else { // one column; the second half weighs nothing over the padding
                c[0] = _mm_unpacklo_epi8(zero, _mm_cvtsi32_si128(int(rows::load32(p))));
            }
            for (uint32_t k = 0; k < regs; ++k) {
                // floor(c * 65536 / fxy) from c * 256 in the high bytes of the lanes
                const __m128i rec = reciprocal_of<Form>(c[k], mv, minus_fxy, fxy_less1);
                __m128i x, y;
                if constexpr (Halved) {
                    const __m128i rec2 = _mm_slli_epi16(rec, 1);
                    x = _mm_mulhi_epu16(rec2, am[k]), y = _mm_mulhi_epu16(rec2, bm[k]);
                    if (weighted)
                        x = _mm_mulhi_epu16(_mm_slli_epi16(x, 1), w7),
                        y = _mm_mulhi_epu16(_mm_slli_epi16(y, 1), w7);
                } else {
                    x = weigh(rec, am[k], aw[k]), y = _mm_mulhi_epu16(rec, bm[k]);
                    if (weighted) x = weigh(x, wm, ww), y = weigh(y, wm, ww);
                }
                ax[k] = _mm_adds_epu16(ax[k], x), ay[k] = _mm_adds_epu16(ay[k], y);
            }
        };
        const uint8_t* p = base + 4 * j;
        row(p, true, top_m, top_w, top7);
        for (uint32_t r = 1; r + 1 < nrows; ++r) row(p + r * bpl, false, zero, zero, zero);
        if (nrows > 1) row(p + (nrows - 1) * bpl, true, bot_m, bot_w, bot7);
        for (uint32_t k = 0; k < regs; ++k) {
            if constexpr (Prefix) {
                // [a | b] -> [total + a | total + a + b], stored one column on
                ax[k] = _mm_add_epi16(_mm_add_epi16(ax[k], _mm_slli_si128(ax[k], 8)), carry);
                carry = _mm_unpackhi_epi64(ax[k], ax[k]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&own_sums[4 * j + 8 * k + 4]), ax[k]);
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&own_sums[4 * j + 8 * k]), ax[k]);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&left_sums[4 * j + 8 * k]), ay[k]);
        }
    };
    uint32_t j = 0;
    if (filter::down_column_blocks) {
        // the whole blocks on the wider registers, the rest here
        filter::column_job job;
        job.base = base, job.bpl = bpl, job.rows = nrows, job.columns = pl.columns;
        job.owner = Halved ? pl.owner7.data() : pl.owner.data(), job.whole = pl.whole.data();
        job.second = Halved ? pl.second7.data() : pl.second.data();
        job.own_sums = own_sums.data(), job.left_sums = left_sums.data();
        job.m = m, job.fxy = uint16_t(fxy), job.topval = uint16_t(topval),
        job.bottomval = uint16_t(bottomval);
        job.form = uint8_t(Form), job.prefix = Prefix, job.halved = Halved;
        std::memset(job.carry, 0, sizeof job.carry);
        j = filter::down_column_blocks(job);
        int64_t totals;
        std::memcpy(&totals, job.carry, 8);
        carry = _mm_set1_epi64x(totals);
    }
    for (; j + 4 <= pl.columns; j += 4) block.template operator()<4>(j);
    if (j + 2 <= pl.columns) block.template operator()<2>(j), j += 2;
    if (j < pl.columns) block.template operator()<1>(j);
    const uint8_t* last_row = s + eyab * bpl;
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // the channel sums of pixel i in the low 4 lanes
    auto sum_of = [&](uint32_t i) {
        const filter::down_plan::pixel& q = pl.pixels[i];
        __m128i acc = load64(&left_sums[4 * q.left]);
        const uint16_t* o = &own_sums[4 * q.own];
        if constexpr (Prefix) {
            acc = _mm_add_epi16(acc, _mm_sub_epi16(load64(o + 4 * q.count), load64(o)));
        } else {
            const __m128i count = _mm_set1_epi16(short(q.count));
            for (uint32_t k = 0; k < pl.most; ++k) {
                const __m128i in = _mm_cmpgt_epi16(count, _mm_set1_epi16(short(k)));
                acc = _mm_adds_epu16(acc, _mm_and_si128(load64(o + 4 * k), in));
            }
        }
        return _mm_srli_epi16(acc, 8);
    };
    // the fourth byte comes from the last source pixel read for the result
    auto fourth_of = [&](uint32_t i) { return int(rows::load32(last_row + pl.pixels[i].last * 4)); };
    uint32_t i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i px = _mm_packus_epi16(_mm_unpacklo_epi64(sum_of(i), sum_of(i + 1)),
                                            _mm_unpacklo_epi64(sum_of(i + 2), sum_of(i + 3)));
        const __m128i fourth =
            _mm_setr_epi32(fourth_of(i), fourth_of(i + 1), fourth_of(i + 2), fourth_of(i + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                         _mm_or_si128(_mm_and_si128(px, colour), _mm_andnot_si128(colour, fourth)));
    }
    for (; i < width; ++i) {
        __m128i px = _mm_packus_epi16(sum_of(i), zero);
        px = _mm_or_si128(_mm_and_si128(px, colour),
                          _mm_andnot_si128(colour, _mm_cvtsi32_si128(fourth_of(i))));
        const uint32_t v = uint32_t(_mm_cvtsi128_si32(px));
        std::memcpy(d + 4 * i, &v, 4);
    }
}

// Weight of footprint column `col` of a reducing pixel: cl at its left weight, cr at its right
// one, the interior whole, anything past cr nothing.
inline uint32_t column_weight(const filter::column& c, uint32_t col) {
    return col == c.cl ? c.wl : col == c.cr ? c.wr : col < c.cr ? 256 : 0;
}
// Exact halving: every weight is whole and each value counts c * 64, so a channel is the
// truncated mean of its 2 x 2 block; the fourth byte is the block's last pixel's.
void halve_row(const uint8_t* s, uint8_t* d, uint32_t width, uint32_t bpl, uint32_t gyab) {
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* t = s + gyab * bpl;
    const uint8_t* b = t + bpl;
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // two results from 4 pixels of each row, in the low 8 bytes
    auto pair = [&](uint32_t at) {
        __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8 * at));
        __m128i bot = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * at));
        __m128i v0 = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bot, zero));
        __m128i v1 = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bot, zero));
        __m128i h = _mm_add_epi16(_mm_unpacklo_epi64(v0, v1), _mm_unpackhi_epi64(v0, v1));
        __m128i px = _mm_packus_epi16(_mm_srli_epi16(h, 2), zero);
        // pixels 1 and 3 of the bottom row hold the fourth bytes
        __m128i last = _mm_shuffle_epi32(bot, _MM_SHUFFLE(3, 3, 3, 1));
        return _mm_or_si128(_mm_and_si128(px, colour), _mm_andnot_si128(colour, last));
    };
    uint32_t i = 0;
    for (; i + 4 <= width; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_unpacklo_epi64(pair(i), pair(i + 2)));
    for (; i + 2 <= width; i += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * i), pair(i));
    for (; i < width; ++i) {
        const uint8_t *p = t + 8 * i, *q = b + 8 * i;
        for (int k = 0; k < 3; ++k) d[4 * i + k] = uint8_t((p[k] + p[4 + k] + q[k] + q[4 + k]) >> 2);
        d[4 * i + 3] = q[7];
    }
}

// Any other footprint pixel by pixel, two footprint columns a step.
void down_by_pixels(const uint8_t* s, uint8_t* d, const filter::column* cols, uint32_t width, uint32_t bpl,
                    uint32_t bottomval, uint32_t topval, uint32_t gyab, uint32_t eyab, uint16_t m) {
    const __m128i zero = _mm_setzero_si128(), mv = _mm_set1_epi16(short(m));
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
    // Whole-pixel steps with weights up to one pixel go by columns; the reciprocal is corrected
    // where no exact multiplier exists, which needs the remainder to fit 16 bits.
    const bool by_columns = width != 0 && fx >= 256 && fxy >= 256 && fxy < 32768 && topval <= 256 &&
                            bottomval <= 256 && eyab >= gyab;
    if (width == 0 || fx == 0 || (m == 0 && !by_columns)) {
        filter::filter_down<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab,
                                                 eyab);
        return;
    }
    const filter::column* cols = filter::columns(width, fx, true);
    const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * 4);
    uint8_t* d = ptr48(dst, width * 4);
    if (fx == 512 && fxy == 1024 && eyab == gyab + 1 && topval == 256 && bottomval == 256) {
        halve_row(s, d, width, bpl, gyab);
        return;
    }
    if (by_columns) {
        // A pixel's sum is at most the largest reciprocal times its column weights (fx) times
        // its row weights.
        const uint64_t rows_weight =
            eyab == gyab ? topval : uint64_t(topval) + bottomval + 256 * uint64_t(eyab - gyab - 1);
        const bool wrap_free = uint64_t(255 * 65536 / fxy) * fx * rows_weight <= 65535ull * 65536;
        auto run = [&]<reciprocal Form>(uint16_t mult) {
            auto go = [&]<bool Halved>() {
                if (wrap_free)
                    down_by_columns<Form, true, Halved>(s, d, width, bpl, bottomval, topval, fx, fxy, gyab,
                                                        eyab, mult);
                else
                    down_by_columns<Form, false, Halved>(s, d, width, bpl, bottomval, topval, fx, fxy, gyab,
                                                         eyab, mult);
            };
            if (Form != reciprocal::whole && fxy >= 511)
                go.template operator()<true>();
            else
                go.template operator()<false>();
        };
        if (fxy == 256)
            run.template operator()<reciprocal::whole>(0);
        else if (m != 0)
            run.template operator()<reciprocal::exact>(m);
        else
            run.template operator()<reciprocal::corrected>(uint16_t((1u << 24) / fxy));
        return;
    }
    down_by_pixels(s, d, cols, width, bpl, bottomval, topval, gyab, eyab, m);
#else
    filter::filter_down<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
#endif
}

} // namespace pelrin
