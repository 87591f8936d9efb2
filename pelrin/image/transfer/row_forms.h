// The SSE2, AVX2 and WebAssembly SIMD forms of the add, subtract, alpha, blend and sprite rows that
// only the image unit's table reaches (image_routines.h). Not installed: programs reach the rows
// through the procedure variables of pl_image.h.
#pragma once

#include <cstdint>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

void add_15_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_16_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_15_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_16_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_15_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_16_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_15_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_16_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_15_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_16_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_15_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_16_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// The WebAssembly SIMD forms of the 15/16-bit rows (the plain forms' pixels).
void add_15_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_16_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_15_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_16_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_15_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_16_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// The AVX2 forms of the 32-bit cross-blend and of the 16- and 32-bit sprite rows (the _mmx forms'
// pixels).
void blend_32_avx2(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor);
void spritemem_1516_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                         uint32_t dststride, uint32_t rows);
void spritemem_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                       uint32_t dststride, uint32_t rows);

} // namespace pelrin
