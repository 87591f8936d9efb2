// Pixelation: every block takes the colour of its top-left source pixel; repeated rows are copied whole.
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"

namespace pelrin {

uint16_t blockout(timage source, timage& dest, uint16_t xblock, uint16_t yblock) {
    // A destination of another size is reopened too: the rows below are written with the
    // source's geometry. A failed open is reported instead of writing into a closed record.
    if (!image_opened(dest) || dest.bpp != source.bpp || dest.flags != source.flags ||
        dest.sizex != source.sizex || dest.sizey != source.sizey) {
        if (uint16_t r = openimage(dest, uint16_t(source.sizex), uint16_t(source.sizey), source.bpp, 1, 0))
            return r;
    }
    const tblockproc k = fx::choose("blockout", fx::blockout_rules, source);
    if (!k) return errfalsebpp;
    if (!image_opened(source)) return errnotopen; // nothing to read from
    const uint32_t xb = xblock ? xblock : 1, yb = yblock ? yblock : 1;
    const uint32_t sbpl = uint32_t(source.bpl), dbpl = uint32_t(dest.bpl);
    const TSelOfs32 s = ptr48_of(source.data, uint32_t(source.imagestart));
    const TSelOfs32 d = ptr48_of(dest.data, uint32_t(dest.imagestart));
    const uint32_t rows = uint32_t(source.sizey), pixels = uint32_t(source.sizex);
    if (rows == 0 || pixels == 0) return errnoerror;
    if (xb == 1 && yb == 1) {
        for (uint32_t y = 0; y < rows; ++y) move2(s + y * sbpl, d + y * dbpl, sbpl);
        return errnoerror;
    }
    for (uint32_t y = 0; y < rows; ++y) {
        if (y % yb == 0)
            k(s + y * sbpl, d + y * dbpl, pixels, xb);
        else
            move2(d + (y - 1) * dbpl, d + y * dbpl, dbpl);
    }
    return errnoerror;
}

} // namespace pelrin
