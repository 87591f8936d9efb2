// The choice of the row routine of a converting draw and of a scaled draw: one first-match list
// of rules shared by both, so that where they differ it shows as a rule of its own, over the
// per-depth lists of rows (core/depth_rules.h). A request that matches no routine draws nothing
// and is reported (core/unsupported.h).
#include <string>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/depth_rules.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/unsupported.h"
#include "pelrin/image/transfer/transfer_rows.h"

namespace pelrin::transfer {

namespace {

constexpr int32_t raster_flags = drxor | dror | drand;

// The lists are constants; the rows that follow the processor level are named by their procedure
// variables, read at each lookup.

// The alpha rows by destination depth (32-bit sources). The converting draw has no alpha row for
// a banked 24-bit surface (its list stops at the other three depths); the scaled draw, whose rows
// go through the same row writer, takes the linear one there.
constexpr depth_rule<const trowproc*> alpha_rules[] = {
    {15, &alpha_15}, {16, &alpha_16}, {24, &alpha_24}, {32, &alpha_32}};
constexpr depth_rule<const trowproc*> banked_draw_alpha_rules[] = {{15, &alpha_15}, {16, &alpha_16}, {32, &alpha_32}};

constexpr depth_rule<const trowproc*> add_rules[] = {
    {15, &add_15}, {16, &add_16}, {24, &add_24}, {32, &add_32}};
constexpr depth_rule<const trowproc*> sub_rules[] = {
    {15, &sub_15}, {16, &sub_16}, {24, &sub_24}, {32, &sub_32}};

// Sprite rows by pixel width: the plain form, and the form for memory surfaces (24 bits has one
// form for both).
struct sprite_forms {
    tspriteproc plain;
    const tspriteproc* memory;
};
constexpr tspriteproc sprite_24_form = sprite_24;
constexpr depth_rule<sprite_forms> sprite_rules[] = {{1, {sprite_8, &spritemem_8}},
                                                     {2, {sprite_1516, &spritemem_1516}},
                                                     {3, {sprite_24, &sprite_24_form}},
                                                     {4, {sprite_32, &spritemem_32}}};

constexpr depth_rule<tsampleproc> sample_rules[] = {
    {8, scale_8}, {15, scale_1516}, {16, scale_1516}, {24, scale_24}, {32, scale_32}};

} // namespace

trowproc addsub_row(bool add, uint16_t bpp) { return first_match_now(add ? add_rules : sub_rules, bpp); }

tspriteproc sprite_row(uint32_t pixel, bool memory) {
    const sprite_forms f = first_match(sprite_rules, int32_t(pixel));
    return memory && f.memory ? *f.memory : f.plain;
}

tsampleproc sample_row(uint16_t bpp) { return first_match(sample_rules, bpp); }

trowproc raster_row(int32_t modes) {
    switch (modes) {
    case drxor:
        return xor2screen;
    case dror:
        return or2screen;
    case drand:
        return and2screen;
    default:
        return nullptr;
    }
}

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
    // 0. The scaled draw samples the image in its own depth first: not below 8 bits.
    if (scaled && !sample_row(image.bpp)) return none("sampling");
    // 1. Sprites (scaled draw; the plain draw takes same-depth sprites elsewhere): same depth only.
    if (scaled && (image.flags & imsprite)) {
        if (!same) return none("sprite");
        out.sprite = sprite_row(mode.pixel, (mode.device & dvmemory) != 0);
        out.transcol = image.transcol;
        return out.sprite ? out : none("sprite");
    }
    // 2. Scaled draw onto a linear surface with one of add, subtract and the raster modes: the
    //    image at the surface's depth; a combination of modes draws nothing. On banked surfaces the
    //    raster modes are not offered: add and subtract go to rule 3, the others are ignored and
    //    the image is converted (rule 5).
    const int32_t modes = flags & (dradd | drsub | raster_flags);
    if (scaled && !banked && modes) {
        const char* what = (flags & (dradd | drsub)) ? "add/subtract" : "raster";
        if (!same) return none(what);
        out.row = modes == dradd || modes == drsub ? addsub_row(modes == dradd, mode.bpp) : raster_row(modes);
        return out.row ? out : none(what);
    }
    // 3. Add and subtract (add wins when both are asked): the image at the surface's depth (the
    //    converting draw compares depths only; it takes no raster modes).
    if (flags & (dradd | drsub)) {
        if (scaled ? !same : image.bpp != mode.bpp) return none("add/subtract");
        out.row = addsub_row((flags & dradd) != 0, mode.bpp);
        return out.row ? out : none("add/subtract");
    }
    // 4. Alpha: 32-bit sources.
    if (image.flags & imalpha) {
        if (image.bpp != 32) return none("alpha");
        out.row = !scaled && banked ? first_match_now(banked_draw_alpha_rules, mode.bpp)
                                    : first_match_now(alpha_rules, mode.bpp);
        return out.row ? out : none("alpha");
    }
    // 5. Depth conversion: the converter table, with the image's palette for 8 bits and fewer.
    out.row = getcnvproc(image.bpp, mode.bpp, (flags & drdither) + cnvdrwmd);
    if (!out.row) return none("convert");
    palette = true;
    return out;
}

} // namespace pelrin::transfer
