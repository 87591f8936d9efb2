// The effects unit's kernel variables, its processor switch and its start-up.
#include "pelrin/core/switching.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"

namespace pelrin {

constinit tfadeproc fadeout_15 = fadeout_15_386;
constinit tfadeproc fadeout_16 = fadeout_16_386;
constinit tbrightproc brightness_15 = brightness_15_386;
constinit tbrightproc brightness_16 = brightness_16_386;
constinit tfadeproc fadeout_24 = fadeout_24_386;
constinit tfadeproc fadeout_32 = fadeout_32_386;
constinit tbrightproc brightness_24 = brightness_24_386;
constinit tbrightproc brightness_32 = brightness_32_386;
constinit tblurproc blur_24 = blur_24_386;
constinit tblurproc blur_32 = blur_32_386;

namespace pl_fx {

void switchcpuext(int32_t flags) {
    const bool mmx = (flags & cpummx) != 0;
    const cpu_level level = level_of(flags);
    fadeout_15 = pick(level, fadeout_15_386, fadeout_15_sse2, fadeout_15_avx2);
    fadeout_16 = pick(level, fadeout_16_386, fadeout_16_sse2, fadeout_16_avx2);
    brightness_15 = pick(level, brightness_15_386, brightness_15_sse2, brightness_15_avx2);
    brightness_16 = pick(level, brightness_16_386, brightness_16_sse2, brightness_16_avx2);
    fadeout_24 = fadeout_24_386; // one form only
    fadeout_32 = mmx ? fadeout_32_mmx : fadeout_32_386;
    brightness_24 = mmx ? brightness_24_mmx : brightness_24_386;
    brightness_32 = mmx ? brightness_32_mmx : brightness_32_386;
    blur_24 = blur_24_386;
    blur_32 = mmx ? blur_32_mmx : blur_32_386;
    // The image unit's doubling and halving rows follow this unit's setting as well.
    halfsize_32 = mmx ? halfsize_32_mmx : halfsize_32_386;
    doublesize_32 = mmx ? doublesize_32_mmx : doublesize_32_386;
}

} // namespace pl_fx

void start_pl_fx() {
    registercpuswitch(pl_fx::switchcpuext);
    pl_fx::switchcpuext(cpuext);
}

} // namespace pelrin
