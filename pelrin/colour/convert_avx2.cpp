// AVX2 forms of the 32 -> 15/16-bit converters: 32 pixels per step, then the vector forms for the
// rest of the row, so every form gives the plain forms' pixels. Only this file of the colour unit
// is compiled for AVX2; the switch chooses these forms where the processor has it.
#include "pelrin/colour/convert_simd.h"
#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pelrin {

namespace {

#if defined(__AVX2__)
struct v256 {
    using T = __m256i;
    static constexpr size_t bytes = 32;
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T set32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
    // The shifted lanes fit 16 bits, so the unsigned pack keeps them; it works within each
    // 128-bit half, and the 64-bit quarters are put back in order.
    template <int Shift> static T narrow(T a, T b) {
        const T packed = _mm256_packus_epi32(_mm256_srli_epi32(a, Shift), _mm256_srli_epi32(b, Shift));
        return _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
    }
};
#endif

template <bool Swap, bool To16> void from32_avx2(pcnvproc vector, TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    uint32_t done = 0;
#if defined(__AVX2__)
    done = uint32_t(colour_simd::from32_blocks<v256, Swap, To16>(ptr48(src, n * 4), ptr48(dst, n * 2), n));
#endif
    if (done < n) vector(src + 4 * done, dst + 2 * done, count - 4 * done);
}

} // namespace

void conv_32to15_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_avx2<false, false>(conv_32to15_mmx, s, d, n); }
void conv_32to15_avx2_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    from32_avx2<true, false>(conv_32to15_mmx_swap, s, d, n);
}
void conv_32to16_avx2(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_avx2<false, true>(conv_32to16_mmx, s, d, n); }
void conv_32to16_avx2_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    from32_avx2<true, true>(conv_32to16_mmx_swap, s, d, n);
}

} // namespace pelrin
