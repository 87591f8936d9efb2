// The converter table (getcnvproc), the conversion state, the unit's variant switch and its
// start-up.
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"

namespace pelrin {

constinit TSelOfs32 cnvpal{};
constinit int32_t cnvxpos = 0;
constinit int32_t cnvypos = 0;
constinit int32_t cnvdrwmd = 0;
constinit int32_t cnvimgmd = 0;
constinit int32_t cnvvidmd = 0;

constinit pcnvproc conv_24to15 = conv_24to15_386;
constinit pcnvproc conv_24to16 = conv_24to16_386;
constinit pcnvproc conv_32to15 = conv_32to15_386;
constinit pcnvproc conv_32to15_swap = conv_32to15_386_swap;
constinit pcnvproc conv_32to16 = conv_32to16_386;
constinit pcnvproc conv_32to16_swap = conv_32to16_386_swap;

pcnvproc getcnvproc(int32_t frombpp, int32_t tobpp, int32_t flags) {
    const bool swap = (flags & cnvswap) != 0;
    const bool dith = (flags & cnvdither) != 0;
    // The same depth is a plain copy, except that 24 and 32 bits can exchange red and blue.
    if (frombpp == tobpp) {
        switch (frombpp) {
        case 1:
        case 4:
        case 8:
        case 15:
        case 16:
            return move2screen;
        case 24:
            return swap ? swap_24 : move2screen;
        case 32:
            return swap ? swap_32 : move2screen;
        default:
            return nullptr;
        }
    }
    switch (frombpp) {
    case 1:
        if (tobpp == 15 || tobpp == 16) return conv_1to1516;
        if (tobpp == 32) return conv_1to32;
        return nullptr;
    case 4:
        if (tobpp == 15 || tobpp == 16) return conv_4to1516;
        if (tobpp == 32) return conv_4to32;
        return nullptr;
    case 8:
        if (tobpp == 15 || tobpp == 16) return conv_8to1516;
        if (tobpp == 24) return conv_8to24;
        if (tobpp == 32) return conv_8to32;
        return nullptr;
    case 15:
        if (tobpp == 16) return swap ? conv_15to16_swap : conv_15to16;
        if (tobpp == 24) return swap ? conv_15to24_swap : conv_15to24;
        if (tobpp == 32) return swap ? conv_15to32_swap : conv_15to32;
        return nullptr;
    case 16:
        if (tobpp == 15) return swap ? conv_16to15_swap : conv_16to15;
        if (tobpp == 24) return swap ? conv_16to24_swap : conv_16to24;
        if (tobpp == 32) return swap ? conv_16to32_swap : conv_16to32;
        return nullptr;
    case 24:
        if (tobpp == 15) {
            if (dith) return swap ? dith4x4_24to15_swap : dith4x4_24to15;
            return swap ? conv_24to15_386_swap : conv_24to15;
        }
        if (tobpp == 16) {
            if (dith) return swap ? dith4x4_24to16_swap : dith4x4_24to16;
            return swap ? conv_24to16_386_swap : conv_24to16;
        }
        if (tobpp == 32) return swap ? conv_24to32_swap : conv_24to32;
        return nullptr;
    case 32:
        if (tobpp == 15) {
            if (dith) return swap ? dith4x4_32to15_swap : dith4x4_32to15;
            return swap ? conv_32to15_swap : conv_32to15;
        }
        if (tobpp == 16) {
            if (dith) return swap ? dith4x4_32to16_swap : dith4x4_32to16;
            return swap ? conv_32to16_swap : conv_32to16;
        }
        if (tobpp == 24) return swap ? conv_32to24_swap : conv_32to24;
        return nullptr;
    default:
        return nullptr;
    }
}

namespace pl_col {
void switchcpuext(int32_t flags) {
    const bool mmx = (flags & cpummx) != 0;
    conv_24to15 = conv_24to15_386;
    conv_24to16 = conv_24to16_386;
    conv_32to15 = mmx ? conv_32to15_mmx : conv_32to15_386;
    conv_32to15_swap = mmx ? conv_32to15_mmx_swap : conv_32to15_386_swap;
    conv_32to16 = mmx ? conv_32to16_mmx : conv_32to16_386;
    conv_32to16_swap = mmx ? conv_32to16_mmx_swap : conv_32to16_386_swap;
}
} // namespace pl_col

void start_pl_col() {
    cnvpal = gfxbufptr;
    registercpuswitch(pl_col::switchcpuext);
    pl_col::switchcpuext(cpuext);
}

} // namespace pelrin
