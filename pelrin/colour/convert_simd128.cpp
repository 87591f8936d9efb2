// WebAssembly SIMD forms of the 32 -> 15/16-bit converters: sixteen pixels per step on 16-byte
// registers, then the plain forms for the rest of the row, so every form gives the plain forms'
// pixels. Only the WebAssembly build with SIMD compiles this file with -msimd128; elsewhere (never
// chosen there) the plain forms do the row.
#include "pelrin/colour/convert_simd.h"
#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"

#if defined(__wasm_simd128__)
#include "pelrin/platform/vector_simd128.h"
#endif

namespace pelrin {

namespace {

template <bool Swap, bool To16>
void from32_simd128(pcnvproc plain, TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
#if defined(__wasm_simd128__)
    colour_simd::from32_then<simd128::v128, Swap, To16>(plain, src, dst, count);
#else
    plain(src, dst, count);
#endif
}

} // namespace

void conv_32to15_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    from32_simd128<false, false>(conv_32to15_386, s, d, n);
}
void conv_32to15_simd128_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    from32_simd128<true, false>(conv_32to15_386_swap, s, d, n);
}
void conv_32to16_simd128(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    from32_simd128<false, true>(conv_32to16_386, s, d, n);
}
void conv_32to16_simd128_swap(TSelOfs32 s, TSelOfs32 d, uint32_t n) {
    from32_simd128<true, true>(conv_32to16_386_swap, s, d, n);
}

} // namespace pelrin
