// The converter table (getcnvproc), the conversion state, the unit's variant switch and its
// start-up.
#include "pelrin/colour/colour_routines.h"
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

namespace {

// One rule of the converter table: a pair of depths, the flags it asks for (-1: either way) and
// the converter, a routine or a procedure variable read when asked (those follow the processor
// level).
struct converter_rule {
    int32_t from, to;
    int8_t swap, dither;
    pcnvproc routine;
    const pcnvproc* slot;
    pcnvproc get() const { return slot ? *slot : routine; }
};
constexpr int8_t any = -1;
constexpr converter_rule rule(int32_t from, int32_t to, pcnvproc routine, int8_t swap = any,
                              int8_t dither = any) {
    return {from, to, swap, dither, routine, nullptr};
}
constexpr converter_rule slot_rule(int32_t from, int32_t to, const pcnvproc* slot, int8_t swap = any,
                                   int8_t dither = any) {
    return {from, to, swap, dither, nullptr, slot};
}

// First match wins. The same depth is a plain copy, except that 24 and 32 bits can exchange red
// and blue; dithering applies to 24 and 32 bits going to 15 and 16.
const converter_rule converter_rules[] = {
    slot_rule(1, 1, &move2screen),
    slot_rule(4, 4, &move2screen),
    slot_rule(8, 8, &move2screen),
    slot_rule(15, 15, &move2screen),
    slot_rule(16, 16, &move2screen),
    rule(24, 24, swap_24, 1),
    slot_rule(24, 24, &move2screen),
    rule(32, 32, swap_32, 1),
    slot_rule(32, 32, &move2screen),
    rule(1, 15, conv_1to1516),
    rule(1, 16, conv_1to1516),
    rule(1, 32, conv_1to32),
    rule(4, 15, conv_4to1516),
    rule(4, 16, conv_4to1516),
    rule(4, 32, conv_4to32),
    rule(8, 15, conv_8to1516),
    rule(8, 16, conv_8to1516),
    rule(8, 24, conv_8to24),
    rule(8, 32, conv_8to32),
    rule(15, 16, conv_15to16_swap, 1),
    rule(15, 16, conv_15to16),
    rule(15, 24, conv_15to24_swap, 1),
    rule(15, 24, conv_15to24),
    rule(15, 32, conv_15to32_swap, 1),
    rule(15, 32, conv_15to32),
    rule(16, 15, conv_16to15_swap, 1),
    rule(16, 15, conv_16to15),
    rule(16, 24, conv_16to24_swap, 1),
    rule(16, 24, conv_16to24),
    rule(16, 32, conv_16to32_swap, 1),
    rule(16, 32, conv_16to32),
    rule(24, 15, dith4x4_24to15_swap, 1, 1),
    rule(24, 15, dith4x4_24to15, any, 1),
    rule(24, 15, conv_24to15_386_swap, 1),
    slot_rule(24, 15, &conv_24to15),
    rule(24, 16, dith4x4_24to16_swap, 1, 1),
    rule(24, 16, dith4x4_24to16, any, 1),
    rule(24, 16, conv_24to16_386_swap, 1),
    slot_rule(24, 16, &conv_24to16),
    rule(24, 32, conv_24to32_swap, 1),
    rule(24, 32, conv_24to32),
    rule(32, 15, dith4x4_32to15_swap, 1, 1),
    rule(32, 15, dith4x4_32to15, any, 1),
    slot_rule(32, 15, &conv_32to15_swap, 1),
    slot_rule(32, 15, &conv_32to15),
    rule(32, 16, dith4x4_32to16_swap, 1, 1),
    rule(32, 16, dith4x4_32to16, any, 1),
    slot_rule(32, 16, &conv_32to16_swap, 1),
    slot_rule(32, 16, &conv_32to16),
    rule(32, 24, conv_32to24_swap, 1),
    rule(32, 24, conv_32to24),
};

} // namespace

pcnvproc getcnvproc(int32_t frombpp, int32_t tobpp, int32_t flags) {
    const int8_t swap = (flags & cnvswap) != 0, dither = (flags & cnvdither) != 0;
    for (const converter_rule& r : converter_rules)
        if (r.from == frombpp && r.to == tobpp && (r.swap == any || r.swap == swap) &&
            (r.dither == any || r.dither == dither))
            return r.get();
    return nullptr;
}

namespace pl_col {
void switchcpuext(int32_t flags) { use_level(colour_routines, level_of(flags)); }
} // namespace pl_col

void start_pl_col() {
    cnvpal = gfxbufptr;
    registercpuswitch(pl_col::switchcpuext);
    pl_col::switchcpuext(cpuext);
}

} // namespace pelrin
