// The AVX2 and WebAssembly SIMD forms of the 32 -> 15/16-bit converters (the plain forms'
// pixels) that only the colour unit's table reaches (colour_routines.h). Not installed: programs
// reach the converters through the procedure variables of pl_col.h and getcnvproc.
#pragma once

#include <cstdint>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

void conv_32to15_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_avx2_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_avx2_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_simd128_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_simd128_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);

} // namespace pelrin
