// AVX2 forms of the 32 -> 15/16-bit converters: 32 pixels per step, then the vector forms for the
// rest of the row, so every form gives the plain forms' pixels. Only this file of the colour unit
// is compiled for AVX2; the switch chooses these forms where the processor has it.
#include "pelrin/colour/convert_simd.h"
#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"

#if defined(__AVX2__)
#include "pelrin/platform/vector_avx2.h"
#endif

namespace pelrin {

namespace {

#if defined(__AVX2__)
using avx2::v256;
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
