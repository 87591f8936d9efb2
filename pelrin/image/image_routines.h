// The image unit's table of switchable rows: the procedure variables of pl_image.h (and the wide
// blocks of the filtered scale) that follow the processor level, with their form at each level
// (plain, SSE2, AVX2, WebAssembly SIMD). pl_image::switchcpuext applies it and the resize table
// below.
//
// The 15/16-bit rows are written once over the register type (rows_simd.h) and have a SIMD form
// of their own; the other rows build on the SSE2 blocks of rows_sse2.cpp, which the
// WebAssembly build with SIMD compiles through Emscripten's translation of the SSE2 intrinsics, so their SIMD
// forms are the same functions as their SSE2 forms.
#pragma once

#include <tuple>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"
#include "pelrin/image/transfer/scale_wide.h"
#include "pelrin/platform/cpu_levels.h"

namespace pelrin {

inline constexpr std::tuple image_routines{
    forms("add_15", &add_15, add_15_386, add_15_sse2, add_15_avx2, add_15_simd128),
    forms("add_16", &add_16, add_16_386, add_16_sse2, add_16_avx2, add_16_simd128),
    forms("sub_15", &sub_15, sub_15_386, sub_15_sse2, sub_15_avx2, sub_15_simd128),
    forms("sub_16", &sub_16, sub_16_386, sub_16_sse2, sub_16_avx2, sub_16_simd128),
    forms("alpha_15", &alpha_15, alpha_15_386, alpha_15_sse2, alpha_15_avx2, alpha_15_simd128),
    forms("alpha_16", &alpha_16, alpha_16_386, alpha_16_sse2, alpha_16_avx2, alpha_16_simd128),
    forms(forms_agree::from_vector, "add_32", &add_32, add_32_386, add_32_mmx, add_32_avx2, add_32_mmx),
    forms(forms_agree::from_vector, "sub_32", &sub_32, sub_32_386, sub_32_mmx, sub_32_avx2, sub_32_mmx),
    forms(forms_agree::from_vector, "alpha_32", &alpha_32, alpha_32_386, alpha_32_mmx, alpha_32_avx2,
          alpha_32_mmx),
    forms(forms_agree::from_vector, "blend_32", &blend_32, blend_32_386, blend_32_mmx, blend_32_avx2,
          blend_32_mmx),
    forms("spritemem_8", &spritemem_8, sprite_8, spritemem_8_mmx, nullptr, spritemem_8_mmx),
    forms("spritemem_1516", &spritemem_1516, sprite_1516, spritemem_1516_mmx, spritemem_1516_avx2,
          spritemem_1516_mmx),
    forms("spritemem_32", &spritemem_32, sprite_32, spritemem_32_mmx, spritemem_32_avx2, spritemem_32_mmx),
    // Wide blocks of the filtered scale; where a level has none the rows do every pixel.
    forms<filter::column_blocks>("down_column_blocks", &filter::down_column_blocks, nullptr, nullptr,
                                 filter::down_column_blocks_avx2),
    forms<filter::sample_blocks>("sample32_blocks", &filter::sample32_blocks, nullptr, nullptr,
                                 filter::sample32_blocks_avx2),
    forms<filter::sample_blocks>("sample16_blocks", &filter::sample16_blocks, nullptr, nullptr,
                                 filter::sample16_blocks_avx2),
};

// The doubling and halving rows, which the effects unit's switch sets as well (by the same rule):
// programs that switch only that unit get them too.
inline constexpr std::tuple image_resize_routines{
    forms(forms_agree::from_vector, "doublesize_32", &doublesize_32, doublesize_32_386, doublesize_32_mmx,
          nullptr, doublesize_32_mmx),
    forms(forms_agree::from_vector, "halfsize_32", &halfsize_32, halfsize_32_386, halfsize_32_mmx, nullptr,
          halfsize_32_mmx),
};

} // namespace pelrin
