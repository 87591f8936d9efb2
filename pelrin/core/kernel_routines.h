// The core unit's table of switchable span kernels: every procedure variable of kernels.h that
// follows the processor level, with its form at each level (plain, SSE2, AVX2, WebAssembly SIMD).
// The core switch applies it; the tests and the global-state check walk it.
//
// The vector forms are written once over the register type (kernels_simd.h) and instantiated
// per level: kernels_sse2.cpp and kernels_simd128.cpp.
#pragma once

#include <tuple>

#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/switching.h"

namespace pelrin {

inline constexpr std::tuple kernel_routines{
    forms("move2screen", &move2screen, move2screen_386, move2screen_mmx, move2screen_avx2,
          move2screen_simd128),
    forms("movefromscreen", &movefromscreen, movefromscreen_386, movefromscreen_mmx, nullptr,
          movefromscreen_simd128),
    forms("movemul2screen", &movemul2screen, movemul2screen_386, movemul2screen_mmx, nullptr,
          movemul2screen_simd128),
    forms("xor2screen", &xor2screen, xor2screen_386, xor2screen_sse2, nullptr, xor2screen_simd128),
    forms("and2screen", &and2screen, and2screen_386, and2screen_sse2, nullptr, and2screen_simd128),
    forms("or2screen", &or2screen, or2screen_386, or2screen_sse2, nullptr, or2screen_simd128),
    forms(forms_agree::but_top_byte, "addfill_32", &addfill_32, addfill_32_386, addfill_32_sse2, nullptr,
          addfill_32_simd128),
    forms(forms_agree::but_top_byte, "subfill_32", &subfill_32, subfill_32_386, subfill_32_sse2, nullptr,
          subfill_32_simd128),
    forms(forms_agree::but_top_byte, "pattadd_32", &pattadd_32, pattadd_32_386, pattadd_32_sse2, nullptr,
          pattadd_32_simd128),
    forms(forms_agree::but_top_byte, "pattsub_32", &pattsub_32, pattsub_32_386, pattsub_32_sse2, nullptr,
          pattsub_32_simd128),
    forms("pattxor_32", &pattxor_32, pattxor_32_386, pattxor_32_sse2, nullptr, pattxor_32_simd128),
    forms("fillxor_1516", &fillxor_1516, fillxor_1516_386, fillxor_1516_mmx, nullptr, fillxor_1516_simd128),
    forms("fillxor_32", &fillxor_32, fillxor_32_386, fillxor_32_mmx, nullptr, fillxor_32_simd128),
    forms("fill16screen", &fill16screen, fillword_386, fillword_mmx, fillword_avx2, fillword_simd128),
    forms("fillword", &fillword, fillword_386, fillword_mmx, nullptr, fillword_simd128),
    forms("fill24screen", &fill24screen, fill24_386, fill24_mmx, fill24_avx2, fill24_simd128),
    forms("fill32screen", &fill32screen, filldword_386, filldword_mmx, filldword_avx2, filldword_simd128),
    forms("filldword", &filldword, filldword_386, filldword_mmx, nullptr, filldword_simd128),
    // The rows forms of the fills above; the plain fills have none.
    forms<fill_rows_kernel>("fillword_rows", &fillword_rows, nullptr, fillword_rows_sse2, nullptr,
                            fillword_rows_simd128),
    forms<fill_rows_kernel>("filldword_rows", &filldword_rows, nullptr, filldword_rows_sse2, nullptr,
                            filldword_rows_simd128),
    forms<fill_rows_kernel>("fillxor_1516_rows", &fillxor_1516_rows, nullptr, fillxor_1516_rows_sse2, nullptr,
                            fillxor_1516_rows_simd128),
    forms<fill_rows_kernel>("fillxor_32_rows", &fillxor_32_rows, nullptr, fillxor_32_rows_sse2, nullptr,
                            fillxor_32_rows_simd128),
    forms<fill_rows_kernel>(forms_agree::but_top_byte, "addfill_32_rows", &addfill_32_rows, nullptr,
                            addfill_32_rows_sse2, nullptr, addfill_32_rows_simd128),
    forms<fill_rows_kernel>(forms_agree::but_top_byte, "subfill_32_rows", &subfill_32_rows, nullptr,
                            subfill_32_rows_sse2, nullptr, subfill_32_rows_simd128),
};

} // namespace pelrin
