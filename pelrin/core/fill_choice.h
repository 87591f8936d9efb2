// The kernels of a rectangle fill, chosen from one table by fill mode (the top byte of the fill
// flags: 0 solid, 1 subtract, 2 add, 4 exclusive or) and surface depth (15, 16, 24, 32). The
// entries point at the procedure variables (read at each call: they follow the processor level)
// or at fixed routines; a fill of another mode or depth has none.
#pragma once

#include <cstdint>

#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

namespace pelrin {

struct rect_kernels {
    fill_pair solid; // the solid span form and, where there is one, the rows form
    patt_kernel patt = nullptr;
};

namespace fill_choice {

// A routine that never switches, as an object the table can point at like a procedure variable.
template <auto F> inline constexpr decltype(F) fixed = F;

struct entry {
    const fill_kernel* span;
    const fill_rows_kernel* rows; // nullptr: no rows form
    const patt_kernel* patt;
};
inline constexpr uint32_t modes[] = {0, 1, 2, 4};
inline constexpr uint16_t depths[] = {15, 16, 24, 32};
inline constexpr entry table[4][4] = {
    {{&fill16screen, &fillword_rows, &fixed<fillpatt_1516>},
     {&fill16screen, &fillword_rows, &fixed<fillpatt_1516>},
     {&fill24screen, nullptr, &fixed<fillpatt_24>},
     {&fill32screen, &filldword_rows, &fixed<fillpatt_32>}},
    {{&fixed<subfill_15>, nullptr, &fixed<pattsub_15>},
     {&fixed<subfill_16>, nullptr, &fixed<pattsub_16>},
     {&fixed<subfill_24_386>, nullptr, &fixed<pattsub_24_386>},
     {&subfill_32, &subfill_32_rows, &pattsub_32}},
    {{&fixed<addfill_15>, nullptr, &fixed<pattadd_15>},
     {&fixed<addfill_16>, nullptr, &fixed<pattadd_16>},
     {&fixed<addfill_24_386>, nullptr, &fixed<pattadd_24_386>},
     {&addfill_32, &addfill_32_rows, &pattadd_32}},
    {{&fillxor_1516, &fillxor_1516_rows, &fixed<pattxor_1516>},
     {&fillxor_1516, &fillxor_1516_rows, &fixed<pattxor_1516>},
     {&fixed<fillxor_24_386>, nullptr, &fixed<pattxor_24_386>},
     {&fillxor_32, &fillxor_32_rows, &pattxor_32}},
};

} // namespace fill_choice

// The kernels of one fill mode at one depth; empty for other values.
inline rect_kernels fill_kernels(uint32_t fillmode, uint16_t bpp) {
    const int m = fillmode == 0 ? 0 : fillmode == 1 ? 1 : fillmode == 2 ? 2 : fillmode == 4 ? 3 : -1;
    const int d = bpp == 15 ? 0 : bpp == 16 ? 1 : bpp == 24 ? 2 : bpp == 32 ? 3 : -1;
    if (m < 0 || d < 0) return {};
    const fill_choice::entry& e = fill_choice::table[m][d];
    return {{*e.span, e.rows ? *e.rows : nullptr}, *e.patt};
}

} // namespace pelrin
