// AVX2 blocks of the effects kernels. Only this file of the unit is compiled for AVX2; the unit's
// switch installs these blocks where the processor has it. Built for a processor without AVX2 the
// blocks do nothing and the plain rows do every pixel.
#include "pelrin/image/fx_kernels.h"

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

} // namespace pelrin::fx
