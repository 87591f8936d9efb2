// The SSE2 and AVX2 forms of the add, subtract and alpha rows that only the image unit's table
// reaches (image_routines.h). Not installed: programs reach the rows through the procedure
// variables of pl_image.h.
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

} // namespace pelrin
