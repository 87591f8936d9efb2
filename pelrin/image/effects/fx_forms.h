// The SSE2, AVX2 and WebAssembly SIMD forms of the brightness and fade kernels that only the effects
// unit's table reaches (fx_routines.h). Not installed: programs reach the kernels through the
// procedure variables of pl_fx.h.
#pragma once

#include <cstdint>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

void brightness_15_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_16_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_15_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_16_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void fadeout_15_sse2(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_16_sse2(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_15_avx2(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_16_avx2(TSelOfs32 row, uint32_t count, uint32_t colour);
void brightness_15_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_16_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void fadeout_15_simd128(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_16_simd128(TSelOfs32 row, uint32_t count, uint32_t colour);
// The AVX2 forms of the 24- and 32-bit brightness (the _mmx forms' pixels).
void brightness_24_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);

} // namespace pelrin
