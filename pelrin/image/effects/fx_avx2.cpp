// AVX2 blocks of the effects kernels. Only this file of the unit is compiled for AVX2; the unit's
// switch installs these blocks where the processor has it. Built for a processor without AVX2 the
// blocks do nothing and the plain rows do every pixel.
//
// Both blocks are written in AVX2's own instructions rather than over a register type: the zoom
// picks each result from a window of source pixels by a lane permutation with an index per lane,
// and the rotation forms its source indices with 32-bit lane products and splits its table entries
// by such permutations. The 16-byte levels have neither instruction, and have no form of these
// blocks: there the plain rows serve.
#include "pelrin/image/effects/fx_kernels.h"

#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pelrin::fx {

size_t scaleup32_blocks_avx2(const uint8_t* src, uint8_t* dst, size_t width, const int32_t* t) {
#if defined(__AVX2__)
    // A zoom only enlarges: neighbouring columns read the same or the next source pixel, so eight
    // results lie in the eight pixels from the first one's, which one permutation picks. A window
    // that would pass the row's end, or a table that steps further, ends the blocks.
    size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const int32_t first = t[i];
        if (uint32_t(t[i + 7] - first) > 7 || size_t(uint32_t(first)) + 8 > width) break;
        const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)),
                                            _mm256_set1_epi32(first));
        const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * size_t(first)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_permutevar8x32_epi32(window, at));
    }
    return i;
#else
    (void)src, (void)dst, (void)width, (void)t;
    return 0;
#endif
}

size_t rotate32_blocks_avx2(const uint8_t* src, uint32_t srcbpl, uint8_t* out, const int32_t* e, size_t count,
                            int32_t c, int32_t dd) {
#if defined(__AVX2__)
    // Eight columns a step: their sixteen table ints (entries descending) are loaded as two
    // registers, the pairs split into the A and B values of columns 0..7, and the dword index
    // sy * (srcbpl / 4) + sx of each source pixel formed (rows hold whole dwords: srcbpl is a
    // multiple of 8). The eight pixels are then read one by one: ordinary loads keep more reads
    // in flight than a gather instruction does.
    const __m256i split = _mm256_setr_epi32(6, 4, 2, 0, 7, 5, 3, 1);
    const __m256i cv = _mm256_set1_epi32(c), dv = _mm256_set1_epi32(dd);
    const __m256i row_dwords = _mm256_set1_epi32(int32_t(srcbpl / 4));
    const int* base = reinterpret_cast<const int*>(src);
    size_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const int32_t* low = e - 2 * (j + 7); // the entry of column j + 7
        // columns j+3..j (from `low` + 8) and j+7..j+4 (from `low`), each as A3 A2 A1 A0 B3 B2 B1 B0
        const __m256i near = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + 8)), split);
        const __m256i far = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(low)), split);
        const __m256i a = _mm256_permute2x128_si256(near, far, 0x20), b = _mm256_permute2x128_si256(near, far, 0x31);
        const __m256i sy = _mm256_srai_epi32(_mm256_add_epi32(a, dv), 1);
        const __m256i sx = _mm256_srai_epi32(_mm256_sub_epi32(b, cv), 1);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(sy, row_dwords), sx);
        alignas(32) int32_t idx[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx), at);
        uint32_t* o = reinterpret_cast<uint32_t*>(out + 4 * j);
        for (int q = 0; q < 8; ++q) std::memcpy(o + q, base + idx[q], 4);
    }
    return j;
#else
    (void)src, (void)srcbpl, (void)out, (void)e, (void)count, (void)c, (void)dd;
    return 0;
#endif
}

} // namespace pelrin::fx
