// The effects unit's table of switchable kernels: the procedure variables of pl_fx.h that follow
// the processor level, with their form at each level (plain, SSE2, AVX2, WebAssembly SIMD).
// pl_fx::switchcpuext applies it.
//
// The 15/16-bit kernels are written once over the register type (rows_simd.h) and have a SIMD
// form of their own; the others build on the SSE2 blocks of rows_sse2.cpp (fx32_vector.cpp),
// which the WebAssembly build with SIMD compiles through Emscripten's translation of the SSE2
// intrinsics, so their SIMD forms are the same functions as their SSE2 forms.
#pragma once

#include <tuple>

#include "pelrin/image/effects/fx_forms.h"
#include "pelrin/image/effects/fx_kernels.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/platform/cpu_levels.h"

namespace pelrin {

inline constexpr std::tuple fx_routines{
    forms("fadeout_15", &fadeout_15, fadeout_15_386, fadeout_15_sse2, fadeout_15_avx2, fadeout_15_simd128),
    forms("fadeout_16", &fadeout_16, fadeout_16_386, fadeout_16_sse2, fadeout_16_avx2, fadeout_16_simd128),
    forms("brightness_15", &brightness_15, brightness_15_386, brightness_15_sse2, brightness_15_avx2,
          brightness_15_simd128),
    forms("brightness_16", &brightness_16, brightness_16_386, brightness_16_sse2, brightness_16_avx2,
          brightness_16_simd128),
    forms("fadeout_24", &fadeout_24, fadeout_24_386), // one form only
    forms("fadeout_32", &fadeout_32, fadeout_32_386, fadeout_32_mmx, nullptr, fadeout_32_mmx),
    forms(forms_agree::from_vector, "brightness_24", &brightness_24, brightness_24_386, brightness_24_mmx,
          brightness_24_avx2, brightness_24_mmx),
    forms(forms_agree::but_top_byte, "brightness_32", &brightness_32, brightness_32_386, brightness_32_mmx,
          brightness_32_avx2, brightness_32_mmx),
    forms("blur_24", &blur_24, blur_24_386), // one form only
    forms(forms_agree::but_top_byte, "blur_32", &blur_32, blur_32_386, blur_32_mmx, nullptr, blur_32_mmx),
    // Wide blocks of the 32-bit zoom and rotation rows; where a level has none the rows do every pixel.
    forms<fx::scaleup_blocks>("scaleup32_blocks", &fx::scaleup32_blocks, nullptr, nullptr,
                              fx::scaleup32_blocks_avx2),
    forms<fx::rotate_blocks>("rotate32_blocks", &fx::rotate32_blocks, nullptr, nullptr,
                             fx::rotate32_blocks_avx2),
};

} // namespace pelrin
