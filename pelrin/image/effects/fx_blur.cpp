// In-place blur, top to bottom: each row from itself, its new left neighbour and the row below.
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"

namespace pelrin {

uint16_t blur_image(timage image) {
    if (!image_opened(image)) return errnotopen;
    const tblurproc k = fx::choose("blur_image", fx::blur_rules, image);
    if (!k) return errfalsebpp;
    if (image.sizex < 3) return errnoerror;
    const uint32_t bpl = uint32_t(image.bpl);
    for (int32_t r = 0; r + 1 < image.sizey; ++r)
        k(ptr48_of(image.data, uint32_t(image.imagestart) + uint32_t(r) * bpl), uint32_t(image.sizex), bpl);
    return errnoerror;
}

} // namespace pelrin
