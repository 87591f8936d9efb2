// Row blocks of the scaled draw on 32-byte AVX2 registers: the column pass of the reducing 32-bit
// filter row, 8 columns a step, with the same floors and saturation as the 16-byte form in
// scale_sse2.cpp; and the 32-bit sampling row, 8 results a step. Only the variant switch chooses
// them, where the processor has AVX2.
#include "pelrin/image/transfer/scale_wide.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pelrin::filter {

namespace {

#if defined(__AVX2__)
inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

template <int Form, bool Prefix, bool Halved> uint32_t blocks(column_job& job) {
    const __m256i zero = _mm256_setzero_si256(), all = _mm256_set1_epi16(-1);
    const __m256i mv = _mm256_set1_epi16(short(job.m));
    const __m256i minus_fxy = _mm256_set1_epi16(short(0u - job.fxy));
    const __m256i fxy_less1 = _mm256_set1_epi16(short(job.fxy - 1)), one = _mm256_set1_epi16(1);
    const uint32_t topval = job.topval, bottomval = job.bottomval;
    const __m256i top_m = _mm256_set1_epi16(short(topval == 256 ? 0 : topval << 8));
    const __m256i top_w = topval == 256 ? all : zero;
    const __m256i bot_m = _mm256_set1_epi16(short(bottomval == 256 ? 0 : bottomval << 8));
    const __m256i bot_w = bottomval == 256 ? all : zero;
    const __m256i top7 = _mm256_set1_epi16(short(topval << 7)),
                  bot7 = _mm256_set1_epi16(short(bottomval << 7));
    uint64_t carry_in;
    __builtin_memcpy(&carry_in, job.carry, 8);
    __m256i carry = _mm256_set1_epi64x(int64_t(carry_in));
    // floor(v * w / 256) from a weight's multiplier (w << 8) and its whole-weight mask
    auto weigh = [](__m256i v, __m256i mult, __m256i whole) {
        return _mm256_add_epi16(_mm256_mulhi_epu16(v, mult), _mm256_and_si256(v, whole));
    };
    // the job's fields in locals: the vector stores may alias anything
    const uint8_t* const base = job.base;
    const size_t bpl = job.bpl;
    const uint32_t rows = job.rows, columns = job.columns;
    const uint16_t *const owner = job.owner, *const whole = job.whole, *const second = job.second;
    uint16_t *const own_sums = job.own_sums, *const left_sums = job.left_sums;
    uint32_t j = 0;
    for (; j + 8 <= columns; j += 8) {
        __m256i am[2], aw[2], bm[2], ax[2], ay[2];
        for (int k = 0; k < 2; ++k) {
            am[k] = load(owner + 4 * j + 16 * k), bm[k] = load(second + 4 * j + 16 * k);
            if constexpr (!Halved) aw[k] = load(whole + 4 * j + 16 * k);
            ax[k] = zero, ay[k] = zero;
        }
        auto row = [&](const uint8_t* p, bool weighted, __m256i wm, __m256i ww, __m256i w7) {
            // columns 0-3 and 4-7 in order: the quarters put so that each half unpacks its own
            const __m256i v = _mm256_permute4x64_epi64(load(p), _MM_SHUFFLE(3, 1, 2, 0));
            const __m256i c[2] = {_mm256_unpacklo_epi8(zero, v), _mm256_unpackhi_epi8(zero, v)};
            for (int k = 0; k < 2; ++k) {
                // floor(c * 65536 / fxy) from c * 256 in the high bytes of the lanes
                __m256i rec = c[k];
                if constexpr (Form != 0) {
                    rec = _mm256_mulhi_epu16(c[k], mv);
                    if constexpr (Form == 2) {
                        const __m256i rem = _mm256_mullo_epi16(rec, minus_fxy);
                        rec = _mm256_add_epi16(rec, _mm256_min_epi16(_mm256_subs_epu16(rem, fxy_less1), one));
                    }
                }
                __m256i x, y;
                if constexpr (Halved) {
                    const __m256i rec2 = _mm256_slli_epi16(rec, 1);
                    x = _mm256_mulhi_epu16(rec2, am[k]), y = _mm256_mulhi_epu16(rec2, bm[k]);
                    if (weighted)
                        x = _mm256_mulhi_epu16(_mm256_slli_epi16(x, 1), w7),
                        y = _mm256_mulhi_epu16(_mm256_slli_epi16(y, 1), w7);
                } else {
                    x = weigh(rec, am[k], aw[k]), y = _mm256_mulhi_epu16(rec, bm[k]);
                    if (weighted) x = weigh(x, wm, ww), y = weigh(y, wm, ww);
                }
                ax[k] = _mm256_adds_epu16(ax[k], x), ay[k] = _mm256_adds_epu16(ay[k], y);
            }
        };
        const uint8_t* p = base + 4 * j;
        row(p, true, top_m, top_w, top7);
        for (uint32_t r = 1; r + 1 < rows; ++r) row(p + r * bpl, false, zero, zero, zero);
        if (rows > 1) row(p + (rows - 1) * bpl, true, bot_m, bot_w, bot7);
        if constexpr (Prefix) {
            // [a | b || c | d] -> the running totals of the block, then the columns before are
            // added: only that last addition waits for the previous block
            __m256i t[2], total[2];
            for (int k = 0; k < 2; ++k) {
                t[k] = _mm256_add_epi16(ax[k], _mm256_slli_si256(ax[k], 8));
                const __m256i low = _mm256_permute4x64_epi64(t[k], _MM_SHUFFLE(1, 1, 1, 1));
                t[k] = _mm256_add_epi16(t[k], _mm256_blend_epi32(low, zero, 0x0F));
                total[k] = _mm256_permute4x64_epi64(t[k], _MM_SHUFFLE(3, 3, 3, 3));
            }
            // stored one column on
            store(own_sums + 4 * j + 4, _mm256_add_epi16(t[0], carry));
            store(own_sums + 4 * j + 20, _mm256_add_epi16(t[1], _mm256_add_epi16(total[0], carry)));
            carry = _mm256_add_epi16(carry, _mm256_add_epi16(total[0], total[1]));
        } else {
            store(own_sums + 4 * j, ax[0]), store(own_sums + 4 * j + 16, ax[1]);
        }
        store(left_sums + 4 * j, ay[0]), store(left_sums + 4 * j + 16, ay[1]);
    }
    const uint64_t carry_out = uint64_t(_mm256_extract_epi64(carry, 0));
    __builtin_memcpy(job.carry, &carry_out, 8);
    return j;
}

template <int Form> uint32_t by_form(column_job& job) {
    if (job.prefix) return job.halved ? blocks<Form, true, true>(job) : blocks<Form, true, false>(job);
    return job.halved ? blocks<Form, false, true>(job) : blocks<Form, false, false>(job);
}
#endif

} // namespace

uint32_t down_column_blocks_avx2(column_job& job) {
#if defined(__AVX2__)
    switch (job.form) {
    case 0:
        return by_form<0>(job);
    case 1:
        return by_form<1>(job);
    default:
        return by_form<2>(job);
    }
#else
    (void)job;
    return 0;
#endif
}

size_t sample32_blocks_avx2(const uint8_t* src, uint8_t* dst, size_t count, uint64_t first, uint32_t step,
                            uint64_t last) {
#if defined(__AVX2__)
    // Eight results from a window of 16 source pixels: with steps up to two pixels the eighth
    // lies at most 14 pixels past the first. Each result's pixel is picked from either half.
    if (step > 0x20000) return 0;
    const __m256i lane_steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(step)));
    const __m256i seven = _mm256_set1_epi32(7);
    uint64_t acc = first;
    size_t i = 0;
    for (; i + 8 <= count; i += 8, acc += 8 * uint64_t(step)) {
        const uint64_t at = acc >> 16;
        if (at + 16 > last + 1) break; // the window would pass the row's last pixel
        // the positions within the window: the fraction of the first plus k steps, in pixels
        const __m256i rel =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(int(acc & 0xFFFF)), lane_steps), 16);
        const uint8_t* w = src + 4 * at;
        const __m256i lo = _mm256_permutevar8x32_epi32(load(w), rel);
        const __m256i hi = _mm256_permutevar8x32_epi32(load(w + 32), rel);
        store(dst + 4 * i, _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(rel, seven)));
    }
    return i;
#else
    (void)src, (void)dst, (void)count, (void)first, (void)step, (void)last;
    return 0;
#endif
}

size_t sample16_blocks_avx2(const uint8_t* src, uint8_t* dst, size_t count, uint64_t first, uint32_t step,
                            uint64_t last) {
#if defined(__AVX2__)
    // Sixteen results from a window of 32 source pixels (16 dwords in two registers): with steps
    // up to two pixels the sixteenth lies at most 31 pixels past the first. Each result's dword
    // is picked from either register and its pixel shifted down from the half it sits in.
    if (step > 0x20000) return 0;
    const __m256i lane_steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(step)));
    const __m256i eight_steps = _mm256_set1_epi32(int(8 * step));
    const __m256i seven = _mm256_set1_epi32(7), one = _mm256_set1_epi32(1), low = _mm256_set1_epi32(0xFFFF);
    uint64_t acc = first;
    size_t i = 0;
    for (; i + 16 <= count; i += 16, acc += 16 * uint64_t(step)) {
        const uint64_t at = acc >> 16;
        if (at + 32 > last + 1) break; // the window would pass the row's last pixel
        const uint8_t* w = src + 2 * at;
        const __m256i lo = load(w), hi = load(w + 32);
        // eight results from positions `rel` (in pixels, within the window)
        auto pick8 = [&](__m256i rel) {
            const __m256i dw = _mm256_srli_epi32(rel, 1);
            const __m256i v = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, dw),
                                                 _mm256_permutevar8x32_epi32(hi, dw), _mm256_cmpgt_epi32(dw, seven));
            return _mm256_and_si256(_mm256_srlv_epi32(v, _mm256_slli_epi32(_mm256_and_si256(rel, one), 4)), low);
        };
        const __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(int(acc & 0xFFFF)), lane_steps);
        const __m256i a = pick8(_mm256_srli_epi32(pos, 16));
        const __m256i b = pick8(_mm256_srli_epi32(_mm256_add_epi32(pos, eight_steps), 16));
        // the pack works within each 128-bit half; the 64-bit quarters are put back in order
        store(dst + 2 * i, _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
#else
    (void)src, (void)dst, (void)count, (void)first, (void)step, (void)last;
    return 0;
#endif
}

} // namespace pelrin::filter
