// The column pass of the reducing 32-bit filter row, written once over a register type: every
// footprint column's contributions weighed and summed down the rows, one column per 64-bit
// quarter of a register (its four channels in 16-bit lanes), two registers a step.
// scale_avx2.cpp instantiates it on 32-byte registers (8 columns a step), scale_sse2.cpp on
// 16-byte ones (4 columns a step, then 2 and 1 to the row's end). Same floors and saturation as
// the pixel-by-pixel form: every contribution is floored by itself and all of them are
// non-negative, so saturating partial sums give the saturated total.
//
// This header is read by files compiled for wider instruction sets than the rest of the library,
// so it holds only templates (instantiated on a level's register type, which has internal
// linkage) and the declarations of scale_wide.h.
//
// V offers: T, lanes16, bytes, load, store, zero, set16, set64, and_, add16, mullo16, mulhi_u16,
// adds_u16, subs_u16, min_i16 (signed), slli16<k>, spread_lo/spread_hi (the bytes of the first or
// second half of a register, in order, each in the high byte of a 16-bit lane, low bytes 0),
// prefix64 (each 64-bit quarter plus all quarters before it, in 16-bit lanes), last64 (the last
// 64-bit quarter in every quarter) and low64 (the first 64 bits); with narrower blocks also
// load32/load64 (the first 4 or 8 bytes, the rest 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pelrin/image/transfer/scale_wide.h"

namespace pelrin::filter {

// The reciprocal: floor(c * 65536 / fxy) from c * 256 (in the high bytes of the lanes) for 8-bit
// c: c * 256 itself for fxy 256 (whole); the high half of (c * 256) * m where that is exact
// (exact); otherwise with m = floor(2^24 / fxy), which is short by at most one, put right by the
// remainder c * 65536 - q * fxy (corrected): below 2 * fxy, so for fxy < 32768 it fits 16 bits and
// what it passes fxy - 1 by stays a positive signed word. The values are column_job::form's.
enum reciprocal_form : int { recip_whole = 0, recip_exact = 1, recip_corrected = 2 };

// One call's columns. With `Prefix` (for calls whose largest possible sum stays below 65536, which
// every draw's does) the column sums are kept as running totals, stored one column on, so that a
// pixel takes the difference of two; otherwise each pixel adds its own columns with saturation.
// With `Halved` (fxy >= 511: every value below 32768) values are doubled once and weighed by
// w << 7, which holds 256 as well: one multiply a weight instead of a multiply and a mask.
template <class V, int Form, bool Prefix, bool Halved> struct column_pass {
    using T = typename V::T;
    // the job's fields in locals: the vector stores may alias anything
    const uint8_t* base;
    size_t bpl;
    uint32_t rows;
    const uint16_t *owner, *whole, *second;
    uint16_t *own_sums, *left_sums;
    T zero, mv, minus_fxy, fxy_less1, one;
    T top_m, top_w, bot_m, bot_w, top7, bot7;
    T carry; // running totals: the sum of the columns before, in every quarter

    explicit column_pass(const column_job& job)
        : base(job.base), bpl(job.bpl), rows(job.rows), owner(job.owner), whole(job.whole), second(job.second),
          own_sums(job.own_sums), left_sums(job.left_sums) {
        const T all = V::set16(0xFFFF);
        zero = V::zero(), one = V::set16(1), mv = V::set16(job.m);
        minus_fxy = V::set16(uint16_t(0u - job.fxy)), fxy_less1 = V::set16(uint16_t(job.fxy - 1));
        const uint32_t topval = job.topval, bottomval = job.bottomval;
        top_m = V::set16(uint16_t(topval == 256 ? 0 : topval << 8)), top_w = topval == 256 ? all : zero;
        bot_m = V::set16(uint16_t(bottomval == 256 ? 0 : bottomval << 8)), bot_w = bottomval == 256 ? all : zero;
        top7 = V::set16(uint16_t(topval << 7)), bot7 = V::set16(uint16_t(bottomval << 7));
        uint64_t totals;
        std::memcpy(&totals, job.carry, 8);
        carry = V::set64(totals);
    }
    void carry_out(column_job& job) const {
        const uint64_t totals = V::low64(carry);
        std::memcpy(job.carry, &totals, 8);
    }

    // floor(v * w / 256) from a weight's multiplier (w << 8) and its whole-weight mask
    static T weigh(T v, T mult, T whole_mask) { return V::add16(V::mulhi_u16(v, mult), V::and_(v, whole_mask)); }

    // Columns j .. j + N - 1 (a whole register of them, half or a quarter of one) down all rows of
    // the footprint: the top row at topval, the interior whole, the bottom row at bottomval.
    template <uint32_t N> void block(uint32_t j) {
        constexpr uint32_t per = V::bytes / 4; // columns in a register of source pixels
        static_assert(N == per || N * 2 == per || N * 4 == per);
        constexpr uint32_t regs = N == per ? 2 : 1;
        T am[regs], aw[regs], bm[regs], ax[regs], ay[regs];
        for (uint32_t k = 0; k < regs; ++k) {
            am[k] = V::load(owner + 4 * j + V::lanes16 * k), bm[k] = V::load(second + 4 * j + V::lanes16 * k);
            if constexpr (!Halved) aw[k] = V::load(whole + 4 * j + V::lanes16 * k);
            ax[k] = zero, ay[k] = zero;
        }
        auto row = [&](const uint8_t* p, bool weighted, T wm, T ww, T w7) {
            T c[regs];
            if constexpr (N == per) {
                const T v = V::load(p);
                c[0] = V::spread_lo(v), c[1] = V::spread_hi(v);
            } else if constexpr (N * 2 == per) {
                c[0] = V::spread_lo(V::load64(p));
            } else { // one column of a 16-byte register; the second half weighs nothing over the padding
                c[0] = V::spread_lo(V::load32(p));
            }
            for (uint32_t k = 0; k < regs; ++k) {
                T rec = c[k];
                if constexpr (Form != recip_whole) {
                    rec = V::mulhi_u16(c[k], mv);
                    if constexpr (Form == recip_corrected) {
                        const T rem = V::mullo16(rec, minus_fxy); // c * 65536 is 0 mod 2^16
                        rec = V::add16(rec, V::min_i16(V::subs_u16(rem, fxy_less1), one));
                    }
                }
                T x, y;
                if constexpr (Halved) {
                    const T rec2 = V::template slli16<1>(rec);
                    x = V::mulhi_u16(rec2, am[k]), y = V::mulhi_u16(rec2, bm[k]);
                    if (weighted)
                        x = V::mulhi_u16(V::template slli16<1>(x), w7), y = V::mulhi_u16(V::template slli16<1>(y), w7);
                } else {
                    x = weigh(rec, am[k], aw[k]), y = V::mulhi_u16(rec, bm[k]);
                    if (weighted) x = weigh(x, wm, ww), y = weigh(y, wm, ww);
                }
                ax[k] = V::adds_u16(ax[k], x), ay[k] = V::adds_u16(ay[k], y);
            }
        };
        const uint8_t* p = base + 4 * j;
        row(p, true, top_m, top_w, top7);
        for (uint32_t r = 1; r + 1 < rows; ++r) row(p + r * bpl, false, zero, zero, zero);
        if (rows > 1) row(p + (rows - 1) * bpl, true, bot_m, bot_w, bot7);
        if constexpr (Prefix) {
            // Each register's running totals, then the columns before are added: only that last
            // addition waits for the previous block.
            T t[regs], total[regs];
            for (uint32_t k = 0; k < regs; ++k) t[k] = V::prefix64(ax[k]), total[k] = V::last64(t[k]);
            V::store(own_sums + 4 * j + 4, V::add16(t[0], carry));
            if constexpr (regs == 2) {
                V::store(own_sums + 4 * j + 4 + V::lanes16, V::add16(t[1], V::add16(total[0], carry)));
                carry = V::add16(carry, V::add16(total[0], total[1]));
            } else {
                carry = V::add16(carry, total[0]);
            }
        } else {
            for (uint32_t k = 0; k < regs; ++k) V::store(own_sums + 4 * j + V::lanes16 * k, ax[k]);
        }
        for (uint32_t k = 0; k < regs; ++k) V::store(left_sums + 4 * j + V::lanes16 * k, ay[k]);
    }
};

// The columns from `j` on: whole steps of two registers, with `Narrower` (16-byte registers) then
// one of half and one of a quarter register to the last column. Answers the columns done; the
// running totals go back into the job.
template <class V, int Form, bool Prefix, bool Halved, bool Narrower>
uint32_t column_run(column_job& job, uint32_t j) {
    column_pass<V, Form, Prefix, Halved> pass(job);
    constexpr uint32_t per = V::bytes / 4;
    const uint32_t columns = job.columns;
    for (; j + per <= columns; j += per) pass.template block<per>(j);
    if constexpr (Narrower) {
        static_assert(per == 4);
        if (j + 2 <= columns) pass.template block<2>(j), j += 2;
        if (j < columns) pass.template block<1>(j), j += 1;
    }
    if constexpr (Prefix) pass.carry_out(job);
    return j;
}

// The job's form chosen at run time.
template <class V, bool Narrower> uint32_t column_run_of(column_job& job, uint32_t j) {
    auto by = [&]<int Form>() {
        if (job.prefix)
            return job.halved ? column_run<V, Form, true, true, Narrower>(job, j)
                              : column_run<V, Form, true, false, Narrower>(job, j);
        return job.halved ? column_run<V, Form, false, true, Narrower>(job, j)
                          : column_run<V, Form, false, false, Narrower>(job, j);
    };
    switch (job.form) {
    case recip_whole:
        return by.template operator()<recip_whole>();
    case recip_exact:
        return by.template operator()<recip_exact>();
    default:
        return by.template operator()<recip_corrected>();
    }
}

} // namespace pelrin::filter
