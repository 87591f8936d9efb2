// The kernels of a rectangle fill, by fill mode (the top byte of the fill flags: 0 solid,
// 1 subtract, 2 add, 4 exclusive or; one row each below) and surface depth (15, 16, 24, 32; one
// column each). The procedure variables are read at each call: they follow the processor level.
// A fill of another mode or depth has none.
#pragma once

#include <cstdint>

#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

namespace pelrin {

struct rect_kernels {
    fill_pair solid; // the solid span form and, where there is one, the rows form
    patt_kernel patt = nullptr;
};

// The kernels of one fill mode at one depth; empty for other values. Each case reads only the
// variables of its own row.
inline rect_kernels fill_kernels(uint32_t fillmode, uint16_t bpp) {
    const int d = bpp == 15 ? 0 : bpp == 16 ? 1 : bpp == 24 ? 2 : bpp == 32 ? 3 : -1;
    if (d < 0) return {};
    switch (fillmode) {
    case 0: {
        const fill_pair s[] = {{fill16screen, fillword_rows},
                               {fill16screen, fillword_rows},
                               {fill24screen},
                               {fill32screen, filldword_rows}};
        const patt_kernel p[] = {fillpatt_1516, fillpatt_1516, fillpatt_24, fillpatt_32};
        return {s[d], p[d]};
    }
    case 1: {
        const fill_pair s[] = {{subfill_15}, {subfill_16}, {subfill_24_386}, {subfill_32, subfill_32_rows}};
        const patt_kernel p[] = {pattsub_15, pattsub_16, pattsub_24_386, pattsub_32};
        return {s[d], p[d]};
    }
    case 2: {
        const fill_pair s[] = {{addfill_15}, {addfill_16}, {addfill_24_386}, {addfill_32, addfill_32_rows}};
        const patt_kernel p[] = {pattadd_15, pattadd_16, pattadd_24_386, pattadd_32};
        return {s[d], p[d]};
    }
    case 4: {
        const fill_pair s[] = {{fillxor_1516, fillxor_1516_rows},
                               {fillxor_1516, fillxor_1516_rows},
                               {fillxor_24_386},
                               {fillxor_32, fillxor_32_rows}};
        const patt_kernel p[] = {pattxor_1516, pattxor_1516, pattxor_24_386, pattxor_32};
        return {s[d], p[d]};
    }
    default:
        return {};
    }
}

} // namespace pelrin
