// Zoom into the centre: a border is cut off and the rest stretched to the full size by nearest
// sampling, with the source column of every destination column in a table in the scratch buffer.
#include <cmath>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"

namespace pelrin {

namespace {

int32_t near_even(double v) { return int32_t(std::nearbyint(v)); }

// Position i of 0 .. n - 1 mapped onto the n - 2 * border middle positions. A side of one pixel
// has only position 0.
double stretch(int32_t i, int32_t n, int32_t border) {
    if (n <= 1) return 0.0;
    return double(i) / double(n - 1) * double(n - 1 - 2 * border);
}

} // namespace

uint16_t scaleup_image(timage source, timage& dest, uint16_t xfact, uint16_t yfact) {
    if (!image_opened(source)) return errnotopen;
    // An open destination must match the source; a closed one would be opened to match. Every
    // other refusal is found before that open, so an error leaves the destination as it was.
    const bool open_dest = !image_opened(dest);
    if (!open_dest) {
        if (dest.sizex != source.sizex || dest.sizey != source.sizey) return errwrongsize;
        if (dest.bpp != source.bpp) return errfalsebpp;
    }
    if (source.sizex > scaleup_maxwidth) return errsmallbuffer;
    const tscaleupproc k = fx::choose("scaleup_image", fx::scaleup_rules, source);
    if (!k) return errfalsebpp;
    const int32_t w = source.sizex, h = source.sizey;
    if (w <= 0 || h <= 0) return errnoerror;
    // A border wider than the image would sample outside the source.
    if (xfact > w - 1 || yfact > h - 1) return errrangeerror;
    // A destination that cannot be opened says why (out of memory, most likely).
    if (open_dest) {
        if (const uint16_t code =
                openimage(dest, uint16_t(source.sizex), uint16_t(source.sizey), source.bpp, 1, source.flags))
            return code;
    }

    int32_t* t = reinterpret_cast<int32_t*>(ptr48(gfxbufptr, 4 * uint32_t(w)));
    for (int32_t i = 0; i < w; ++i) t[i] = near_even(stretch(i, w, xfact)) + xfact;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t sy = near_even(stretch(y, h, yfact) + yfact);
        k(ptr48_of(source.data, uint32_t(source.imagestart) + uint32_t(sy) * uint32_t(source.bpl)),
          ptr48_of(dest.data, uint32_t(dest.imagestart) + uint32_t(y) * uint32_t(dest.bpl)), uint32_t(w),
          gfxbufptr);
    }
    return errnoerror;
}

} // namespace pelrin
