// Tone effects: brightness of the colour channels, scaling of the alpha channel, fading by a colour.
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"

namespace pelrin {

namespace {

TSelOfs32 row_of(const timage& im, int32_t r) {
    return ptr48_of(im.data, uint32_t(im.imagestart) + uint32_t(r) * uint32_t(im.bpl));
}

} // namespace

uint16_t brightness_image(timage source, timage dest, uint8_t bright) {
    if (!image_opened(source) || !image_opened(dest)) return errnotopen;
    if (source.bpp != dest.bpp) return errfalsebpp;
    if (source.sizex != dest.sizex || source.sizey != dest.sizey) return errwrongsize;
    const tbrightproc k = fx::choose("brightness_image", fx::brightness_rules, source);
    if (!k) return errfalsebpp;
    // Each row of the destination is as long as the source's: same depth and width.
    for (int32_t r = 0; r < source.sizey; ++r)
        k(row_of(source, r), row_of(dest, r), uint32_t(source.bpl), bright);
    return errnoerror;
}

uint16_t brightness_alpha(timage image, uint8_t bright) {
    if (!image_opened(image)) return errnotopen;
    // Only 32-bit images carry alpha; a record flagged otherwise would be read past its rows.
    if (!(image.flags & imalpha)) return errfalsebpp;
    const fx::tchannelproc k = fx::choose("brightness_alpha", fx::alpha_rules, image);
    if (!k) return errfalsebpp;
    for (int32_t r = 0; r < image.sizey; ++r) k(row_of(image, r), uint32_t(image.sizex), bright);
    return errnoerror;
}

uint16_t fadeout_image(timage image, int32_t strength) {
    if (!image_opened(image)) return errnotopen;
    const uint32_t s = uint32_t(strength);
    const uint8_t g = uint8_t(s);
    const uint32_t colour = g != 0 ? rgb_2432(g, g, g) : s >> 8;
    const tfadeproc k = fx::choose("fadeout_image", fx::fadeout_rules, image);
    if (!k) return errfalsebpp;
    if (image.sizex * image.pixel == image.bpl) {
        k(row_of(image, 0), uint32_t(image.sizey) * uint32_t(image.bpl), colour);
    } else {
        for (int32_t r = 0; r < image.sizey; ++r) k(row_of(image, r), uint32_t(image.bpl), colour);
    }
    return errnoerror;
}

} // namespace pelrin
