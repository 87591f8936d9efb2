// Vector forms of the 32 -> 15/16-bit converters: sixteen pixels per step, the same pixels as the
// plain forms. Without SSE2 the portable rows stand in. The AVX2 forms (convert_avx2.cpp) do
// their wide blocks first and hand the rest of the row to these.
#include "pelrin/colour/convert_simd.h"
#include "pelrin/colour/pixel_formats.h"
#include "pelrin/colour/pl_col.h"

#if defined(__SSE2__)
#include "pelrin/platform/vector_sse2.h"
#endif

namespace pelrin {

using namespace colour_detail;

namespace {

#if defined(__SSE2__)
using sse2::v128;
#endif

template <bool Swap, bool To16> void from32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 2);
    size_t i = 0;
#if defined(__SSE2__)
    i = colour_simd::from32_blocks<v128, Swap, To16>(s, d, n);
#endif
    convert32_row<Swap, To16>(s + 4 * i, d + 2 * i, n - i);
}

} // namespace

void conv_32to15_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<false, false>(s, d, n); }
void conv_32to15_mmx_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<true, false>(s, d, n); }
void conv_32to16_mmx(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<false, true>(s, d, n); }
void conv_32to16_mmx_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from32_vec<true, true>(s, d, n); }

} // namespace pelrin
