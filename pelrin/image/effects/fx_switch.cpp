// The effects unit's kernel variables, its processor switch and its start-up.
#include "pelrin/core/switching.h"
#include "pelrin/image/effects/fx_routines.h"
#include "pelrin/image/image_routines.h"
#include "pelrin/image/pl_fx.h"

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
constinit fx::scaleup_blocks fx::scaleup32_blocks = nullptr;
constinit fx::rotate_blocks fx::rotate32_blocks = nullptr;

namespace pl_fx {

void switchcpuext(int32_t flags) {
    use_level(fx_routines, level_of(flags));
    // The image unit's doubling and halving rows follow this unit's setting as well.
    use_level(image_resize_routines, level_of(flags));
}

} // namespace pl_fx

void start_pl_fx() {
    registercpuswitch(pl_fx::switchcpuext);
    pl_fx::switchcpuext(cpuext);
}

} // namespace pelrin
