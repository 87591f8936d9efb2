// Row blocks of the scaled draw on 32-byte AVX2 registers: the column pass of the reducing 32-bit
// filter row (scale_columns_simd.h), 8 columns a step; and the 15/16- and 32-bit sampling rows,
// 8 or 16 results a step. Only the variant switch chooses them, where the processor has AVX2.
//
// The sampling blocks stay written in AVX2's own instructions: each result's pixel is picked from
// a window of source pixels by a lane permutation with an index per lane (and shifted by a count
// per lane), which 16-byte registers have no instruction for; the 16-byte levels sample pixel by
// pixel.
#include "pelrin/image/transfer/scale_columns_simd.h"
#include "pelrin/image/transfer/scale_wide.h"

#if defined(__AVX2__)
#include "pelrin/platform/vector_avx2.h"
#endif

namespace pelrin::filter {

namespace {

#if defined(__AVX2__)
inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

#endif

} // namespace

uint32_t down_column_blocks_avx2(column_job& job) {
#if defined(__AVX2__)
    return column_run_of<avx2::v256, false>(job, 0);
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
