// The colour unit's table of switchable converters: the procedure variables of pl_col.h that
// follow the processor level, with their form at each level (plain, SSE2, AVX2, WebAssembly
// SIMD). pl_col::switchcpuext applies it.
#pragma once

#include <tuple>

#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/platform/cpu_levels.h"

namespace pelrin {

inline constexpr std::tuple colour_routines{
    forms("conv_24to15", &conv_24to15, conv_24to15_386), // one form only
    forms("conv_24to16", &conv_24to16, conv_24to16_386),
    forms("conv_32to15", &conv_32to15, conv_32to15_386, conv_32to15_mmx, conv_32to15_avx2,
          conv_32to15_simd128),
    forms("conv_32to15_swap", &conv_32to15_swap, conv_32to15_386_swap, conv_32to15_mmx_swap,
          conv_32to15_avx2_swap, conv_32to15_simd128_swap),
    forms("conv_32to16", &conv_32to16, conv_32to16_386, conv_32to16_mmx, conv_32to16_avx2,
          conv_32to16_simd128),
    forms("conv_32to16_swap", &conv_32to16_swap, conv_32to16_386_swap, conv_32to16_mmx_swap,
          conv_32to16_avx2_swap, conv_32to16_simd128_swap),
};

} // namespace pelrin
