// The choice of the row routine of a converting draw and of a scaled draw: one first-match list
// of rules shared by both, so that where they differ it shows as a rule of its own. A request
// that matches no routine draws nothing and is reported (core/unsupported.h).
#include <string>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/unsupported.h"
#include "pelrin/image/transfer/transfer_rows.h"

namespace pelrin::transfer {

namespace {

constexpr int32_t raster_flags = drxor | dror | drand;

// The alpha rows by destination depth (32-bit sources). A banked 24-bit surface has no alpha
// row in the converting draw; the scaled draw, whose rows go through the same row writer, uses
// the linear one.
struct alpha_rule {
    uint16_t bpp;
    trowproc* row;
    bool plain_banked; // also for the converting draw on banked surfaces
};
const alpha_rule alpha_rules[] = {
    {15, &alpha_15, true},
    {16, &alpha_16, true},
    {24, &alpha_24, false},
    {32, &alpha_32, true},
};

} // namespace

row_out choose_row(draw_kind kind, const timage& image, int32_t flags, const tmode& mode, bool banked,
                   bool& palette) {
    palette = false;
    row_out out;
    out.converts = true;
    const surface_kind where = banked ? surface_kind::banked : surface_kind::linear;
    const bool scaled = kind == draw_kind::scaled;
    const bool same = image.bpp == mode.bpp && uint32_t(image.pixel) == mode.pixel;
    auto none = [&](const char* what) {
        const std::string operation = std::string(scaled ? "scaled draw (" : "draw (") + what + ")";
        report_unsupported(operation.c_str(), image.bpp, mode.bpp, where);
        return row_out{};
    };
    if (!scaled) {
        out.srcpix = uint32_t(image.pixel);
        out.dstpix = mode.pixel;
    }
    // 1. Sprites (scaled draw; the plain draw takes same-depth sprites elsewhere): same depth only.
    if (scaled && (image.flags & imsprite)) {
        if (!same) return none("sprite");
        out.sprite = sprite_row(mode.pixel, (mode.device & dvmemory) != 0);
        out.transcol = image.transcol;
        return out.sprite ? out : none("sprite");
    }
    // 2. Scaled draw onto a linear surface: add, subtract and the raster modes at the same depth;
    //    a combination of modes draws nothing.
    if (scaled && !banked && (flags & (dradd | drsub | raster_flags))) {
        if (!same) return none((flags & (dradd | drsub)) ? "add/subtract" : "raster");
        switch (flags & (dradd | drsub | raster_flags)) {
        case dradd:
        case drsub:
            out.row = addsub_row((flags & dradd) != 0, mode.bpp);
            break;
        case drxor:
            out.row = xor2screen;
            break;
        case dror:
            out.row = or2screen;
            break;
        case drand:
            out.row = and2screen;
            break;
        default:
            break;
        }
        return out.row ? out : none((flags & (dradd | drsub)) ? "add/subtract" : "raster");
    }
    // 3. Add and subtract (converting draw; scaled draw onto banked surfaces, where the raster
    //    modes are not offered): the image at the surface's depth (the converting draw compares
    //    depths only).
    if (flags & (dradd | drsub)) {
        if (scaled ? !same : image.bpp != mode.bpp) return none("add/subtract");
        out.row = addsub_row((flags & dradd) != 0, mode.bpp);
        return out.row ? out : none("add/subtract");
    }
    // 4. Alpha: 32-bit sources.
    if (image.flags & imalpha) {
        if (image.bpp != 32) return none("alpha");
        for (const alpha_rule& r : alpha_rules)
            if (r.bpp == mode.bpp && (scaled || !banked || r.plain_banked)) out.row = *r.row;
        return out.row ? out : none("alpha");
    }
    // 5. Depth conversion: the converter table, with the image's palette for 8 bits and fewer.
    out.row = getcnvproc(image.bpp, mode.bpp, (flags & drdither) + cnvdrwmd);
    if (!out.row) return none("convert");
    palette = true;
    return out;
}

} // namespace pelrin::transfer
