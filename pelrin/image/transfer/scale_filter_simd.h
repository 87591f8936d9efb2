// The enlarging and reducing filter rows of 32-bit images written once over a 16-byte register
// type, with the exact results of the plain rows: every contribution floored on its own, sums
// saturating. A pixel's four channels fill four 16-bit lanes, two pixels a register. Each file of
// a 16-byte level (scale_sse2.cpp) instantiates the rows on its register type; the column pass of
// the reducing row (scale_columns_simd.h) is shared with the wider levels, which do its whole
// blocks first where the variant switch chose them.
//
// Read only by files of 16-byte levels: it holds only templates over the register type (which has
// internal linkage in each of them) besides the plain declarations it includes.
//
// V offers, besides the operations of scale_columns_simd.h: set32, setr32 (four 32-bit lanes in
// order), or_, andnot (~a & b), sub16, cmpgt16 (signed), srli16<k>, slli_bytes<k>, store32/store64
// (the first 4 or 8 bytes), unpacklo8/unpackhi8 (the bytes of the low or high halves of a and b
// interleaved, a's first), unpacklo32, unpacklo64/unpackhi64, packus16 (the 16-bit lanes of a then
// b packed to bytes with unsigned saturation) and shuffle32<a, b, c, d> (32-bit lane d first).
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/scale_columns_simd.h"
#include "pelrin/image/transfer/scale_filter.h"

namespace pelrin::filter {

template <class V> struct filter_rows {
    using T = typename V::T;
    static_assert(V::bytes == 16);

    static T pixel_pair(const uint8_t* p, const uint8_t* q) { return V::unpacklo32(V::load32(p), V::load32(q)); }
    static T weights(const column& c0, const column& c1, bool second) {
        const uint16_t* a = second ? c0.xb : c0.xa;
        const uint16_t* b = second ? c1.xb : c1.xa;
        return V::unpacklo64(V::load64(reinterpret_cast<const uint8_t*>(a)),
                             V::load64(reinterpret_cast<const uint8_t*>(b)));
    }
    // floor(u * w / 256) per lane for w up to 256: the 32-bit product taken apart into its halves.
    static T mul_shift8(T u, T w) {
        return V::or_(V::template slli16<8>(V::mulhi_u16(u, w)), V::template srli16<8>(V::mullo16(u, w)));
    }
    // floor(floor(c * wx) * wy / 256) per lane; c * wx fits 16 bits.
    static T term(T c, T wx, T wy) { return mul_shift8(V::mullo16(c, wx), wy); }
    // pixels of `px` (in the low lanes) with their fourth bytes from `fourth`
    static T with_fourth(T px, T fourth) {
        const T colour = V::set32(0x00FFFFFF);
        return V::or_(V::and_(px, colour), V::andnot(colour, fourth));
    }
    static uint32_t first32(T v) {
        uint8_t b[4];
        V::store32(b, v);
        uint32_t r;
        std::memcpy(&r, b, 4);
        return r;
    }

    // A reducing row by source columns (see down_plan): each column's contributions summed down
    // its rows once (column_pass), for its first owner and for a second one; each destination
    // pixel then adds up its own columns and the shared one at its left.
    template <int Form, bool Prefix, bool Halved>
    static void down_by_columns(const uint8_t* s, uint8_t* d, uint32_t width, uint32_t bpl, uint32_t bottomval,
                                uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab,
                                uint16_t m) {
        const down_plan& pl = plan_down(width, fx);
        static std::vector<uint16_t> own_sums, left_sums;
        own_sums.resize(4 * size_t(pl.columns + pl.most + 2));
        left_sums.resize(4 * size_t(pl.columns + 2));
        // the last footprint's own columns may be fewer than `most`: what lies behind counts nothing
        std::fill(own_sums.begin() + 4 * pl.columns, own_sums.end(), uint16_t(0));
        if constexpr (Prefix) std::fill(own_sums.begin(), own_sums.begin() + 4, uint16_t(0));
        column_job job;
        job.base = s + gyab * bpl + pl.first * 4, job.bpl = bpl, job.rows = eyab - gyab + 1;
        job.columns = pl.columns;
        job.owner = Halved ? pl.owner7.data() : pl.owner.data(), job.whole = pl.whole.data();
        job.second = Halved ? pl.second7.data() : pl.second.data();
        job.own_sums = own_sums.data(), job.left_sums = left_sums.data();
        job.m = m, job.fxy = uint16_t(fxy), job.topval = uint16_t(topval), job.bottomval = uint16_t(bottomval);
        job.form = uint8_t(Form), job.prefix = Prefix, job.halved = Halved;
        std::memset(job.carry, 0, sizeof job.carry);
        // the whole blocks on the wider registers, the rest here
        const uint32_t j = down_column_blocks ? down_column_blocks(job) : 0;
        column_run<V, Form, Prefix, Halved, true>(job, j);

        const uint8_t* last_row = s + eyab * bpl;
        // the channel sums of pixel i in the low 4 lanes
        auto sum_of = [&](uint32_t i) {
            const down_plan::pixel& q = pl.pixels[i];
            T acc = V::load64(reinterpret_cast<const uint8_t*>(&left_sums[4 * q.left]));
            const uint8_t* o = reinterpret_cast<const uint8_t*>(&own_sums[4 * q.own]);
            if constexpr (Prefix) {
                acc = V::add16(acc, V::sub16(V::load64(o + 8 * q.count), V::load64(o)));
            } else {
                const T count = V::set16(uint16_t(q.count));
                for (uint32_t k = 0; k < pl.most; ++k) {
                    const T in = V::cmpgt16(count, V::set16(uint16_t(k)));
                    acc = V::adds_u16(acc, V::and_(V::load64(o + 8 * k), in));
                }
            }
            return V::template srli16<8>(acc);
        };
        // the fourth byte comes from the last source pixel read for the result
        auto fourth_of = [&](uint32_t i) { return rows::load32(last_row + pl.pixels[i].last * 4); };
        uint32_t i = 0;
        for (; i + 4 <= width; i += 4) {
            const T px = V::packus16(V::unpacklo64(sum_of(i), sum_of(i + 1)), V::unpacklo64(sum_of(i + 2), sum_of(i + 3)));
            V::store(d + 4 * i,
                     with_fourth(px, V::setr32(fourth_of(i), fourth_of(i + 1), fourth_of(i + 2), fourth_of(i + 3))));
        }
        for (; i < width; ++i) {
            const uint32_t px = first32(V::packus16(sum_of(i), V::zero()));
            const uint32_t v = (px & 0x00FFFFFF) | (fourth_of(i) & 0xFF000000);
            std::memcpy(d + 4 * i, &v, 4);
        }
    }

    // Exact halving: every weight is whole and each value counts c * 64, so a channel is the
    // truncated mean of its 2 x 2 block; the fourth byte is the block's last pixel's.
    static void halve_row(const uint8_t* s, uint8_t* d, uint32_t width, uint32_t bpl, uint32_t gyab) {
        const T zero = V::zero();
        const uint8_t* t = s + gyab * bpl;
        const uint8_t* b = t + bpl;
        // two results from 4 pixels of each row, in the low 8 bytes
        auto pair = [&](uint32_t at) {
            const T top = V::load(t + 8 * at), bot = V::load(b + 8 * at);
            const T v0 = V::add16(V::unpacklo8(top, zero), V::unpacklo8(bot, zero));
            const T v1 = V::add16(V::unpackhi8(top, zero), V::unpackhi8(bot, zero));
            const T h = V::add16(V::unpacklo64(v0, v1), V::unpackhi64(v0, v1));
            // pixels 1 and 3 of the bottom row hold the fourth bytes
            return with_fourth(V::packus16(V::template srli16<2>(h), zero), V::template shuffle32<3, 3, 3, 1>(bot));
        };
        uint32_t i = 0;
        for (; i + 4 <= width; i += 4) V::store(d + 4 * i, V::unpacklo64(pair(i), pair(i + 2)));
        for (; i + 2 <= width; i += 2) V::store64(d + 4 * i, pair(i));
        for (; i < width; ++i) {
            const uint8_t *p = t + 8 * i, *q = b + 8 * i;
            for (int k = 0; k < 3; ++k) d[4 * i + k] = uint8_t((p[k] + p[4 + k] + q[k] + q[4 + k]) >> 2);
            d[4 * i + 3] = q[7];
        }
    }

    // Any other footprint pixel by pixel, two footprint columns a step.
    static void down_by_pixels(const uint8_t* s, uint8_t* d, const column* cols, uint32_t width, uint32_t bpl,
                               uint32_t bottomval, uint32_t topval, uint32_t gyab, uint32_t eyab, uint16_t m) {
        const T zero = V::zero(), mv = V::set16(m);
        // Weight of footprint column `col`: cl at its left weight, cr at its right one, the
        // interior whole, anything past cr nothing.
        auto column_weight = [](const column& c, uint32_t col) -> uint32_t {
            return col == c.cl ? c.wl : col == c.cr ? c.wr : col < c.cr ? 256 : 0;
        };
        for (uint32_t i = 0; i < width; ++i) {
            const column& c = cols[i];
            T acc = zero;
            for (uint32_t row = gyab; row <= eyab; ++row) {
                const uint32_t wy = row == gyab ? topval : row == eyab ? bottomval : 256;
                const T wyv = V::set16(uint16_t(wy));
                const uint8_t* r = s + row * bpl;
                // two footprint columns a step; a column past cr has weight 0 and reads cr again
                for (uint32_t col = c.cl; col <= c.cr; col += 2) {
                    uint32_t next = std::min(col + 1, c.cr);
                    const T px = V::unpacklo8(pixel_pair(r + col * 4, r + next * 4), zero);
                    T t = V::mulhi_u16(V::template slli16<8>(px), mv);
                    // a weight of 256 keeps the value: those multiplications are left out
                    uint32_t wa = column_weight(c, col), wb = column_weight(c, col + 1);
                    if (wa != 256 || wb != 256)
                        t = mul_shift8(t, V::unpacklo64(V::set16(uint16_t(wa)), V::set16(uint16_t(wb))));
                    if (wy != 256) t = mul_shift8(t, wyv);
                    acc = V::adds_u16(acc, t);
                }
            }
            // the two halves hold the two columns of each step
            const T sum = V::adds_u16(acc, V::unpackhi64(acc, acc));
            uint32_t px = first32(V::packus16(V::template srli16<8>(sum), zero));
            uint32_t fourth;
            std::memcpy(&fourth, s + eyab * bpl + c.cr * 4, 4);
            px = (px & 0x00FFFFFF) | (fourth & 0xFF000000);
            std::memcpy(d + 4 * i, &px, 4);
        }
    }

    // The enlarging row, two pixels a step.
    static void up(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval, uint32_t topval,
                   uint32_t fx, uint32_t gyab, uint32_t eyab) {
        if (width < 2 || fx == 0) {
            filter_up<filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
            return;
        }
        const column* cols = columns(width, fx, false);
        const uint8_t* s = ptr48(src, eyab * bpl + (cols[width - 1].cr + 1) * 4);
        uint8_t* d = ptr48(dst, width * 4);
        const bool onerow = gyab == eyab;
        const T ya = V::set16(uint16_t(onerow ? 256 : topval));
        const T yb = V::set16(uint16_t(onerow ? 0 : bottomval));
        const T zero = V::zero();
        const uint8_t* r0 = s + gyab * bpl;
        const uint8_t* r1 = s + eyab * bpl;
        // Two pixels a step, one row at full weight in a loop of its own: there a single source
        // pixel at full weight comes out unchanged, both read before the one store of the pair
        // (which might otherwise alias the columns).
        auto pairs = [&]<bool OneRow>() {
            uint32_t i = 0;
            for (; i + 2 <= width; i += 2) {
                const column &c0 = cols[i], &c1 = cols[i + 1];
                const uint32_t l0 = c0.cl, l1 = c1.cl;
                if (OneRow && l0 == c0.cr && l1 == c1.cr) {
                    uint32_t two[2];
                    std::memcpy(&two[0], r0 + l0 * 4, 4);
                    std::memcpy(&two[1], r0 + l1 * 4, 4);
                    std::memcpy(d + 4 * i, two, 8);
                    continue;
                }
                const T a = V::unpacklo8(pixel_pair(r0 + c0.cl * 4, r0 + c1.cl * 4), zero);
                const T b = V::unpacklo8(pixel_pair(r0 + c0.cr * 4, r0 + c1.cr * 4), zero);
                const T e = V::unpacklo8(pixel_pair(r1 + c0.cl * 4, r1 + c1.cl * 4), zero);
                const T fraw = pixel_pair(r1 + c0.cr * 4, r1 + c1.cr * 4);
                const T f = V::unpacklo8(fraw, zero);
                const T xa = weights(c0, c1, false), xb = weights(c0, c1, true);
                const T sum = V::adds_u16(V::adds_u16(term(a, xa, ya), term(b, xb, ya)),
                                          V::adds_u16(term(e, xa, yb), term(f, xb, yb)));
                // the fourth byte comes from the last source pixel read for each result
                V::store64(d + 4 * i, with_fourth(V::packus16(V::template srli16<8>(sum), zero), fraw));
            }
            return i;
        };
        const uint32_t i = onerow ? pairs.template operator()<true>() : pairs.template operator()<false>();
        if (i < width) {
            // an odd last pixel, by the same arithmetic
            const column& c = cols[i];
            const uint32_t xa = c.xa[0], xb = c.xb[0];
            const uint32_t wa = onerow ? 256 : topval, wb = onerow ? 0 : bottomval;
            const uint8_t *p = r0 + c.cl * 4, *q = r0 + c.cr * 4, *u = r1 + c.cl * 4, *v = r1 + c.cr * 4;
            for (int k = 0; k < 3; ++k) {
                uint32_t t =
                    (p[k] * xa * wa >> 8) + (q[k] * xb * wa >> 8) + (u[k] * xa * wb >> 8) + (v[k] * xb * wb >> 8);
                d[4 * i + k] = uint8_t(sat16(t) >> 8);
            }
            d[4 * i + 3] = v[3];
        }
    }

    // The reducing row: the exact halving, by columns for whole-pixel steps with weights up to one
    // pixel (the reciprocal corrected where no exact multiplier exists, which needs the remainder
    // to fit 16 bits), pixel by pixel where an exact multiplier exists, else the plain row.
    static void down(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                     uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
        const uint16_t m = fxy ? reciprocal_multiplier(fxy) : 0;
        const bool by_columns = width != 0 && fx >= 256 && fxy >= 256 && fxy < 32768 && topval <= 256 &&
                                bottomval <= 256 && eyab >= gyab;
        if (width == 0 || fx == 0 || (m == 0 && !by_columns)) {
            filter_down<filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
            return;
        }
        const column* cols = columns(width, fx, true);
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
            auto run = [&]<int Form>(uint16_t mult) {
                auto go = [&]<bool Halved>() {
                    if (wrap_free)
                        down_by_columns<Form, true, Halved>(s, d, width, bpl, bottomval, topval, fx, fxy, gyab,
                                                            eyab, mult);
                    else
                        down_by_columns<Form, false, Halved>(s, d, width, bpl, bottomval, topval, fx, fxy, gyab,
                                                             eyab, mult);
                };
                if (Form != recip_whole && fxy >= 511)
                    go.template operator()<true>();
                else
                    go.template operator()<false>();
            };
            if (fxy == 256)
                run.template operator()<recip_whole>(0);
            else if (m != 0)
                run.template operator()<recip_exact>(m);
            else
                run.template operator()<recip_corrected>(uint16_t((1u << 24) / fxy));
            return;
        }
        down_by_pixels(s, d, cols, width, bpl, bottomval, topval, gyab, eyab, m);
    }
};

} // namespace pelrin::filter
