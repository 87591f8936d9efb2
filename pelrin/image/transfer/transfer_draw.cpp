// Drawing an image onto a surface: same-depth copies, sprites and raster modes, and the
// converting draws (add, subtract, alpha, depth conversion), linear and banked.
#include <algorithm>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/transfer/transfer_rows.h"

namespace pelrin {

using transfer::addsub_row;
using transfer::clip_rect;
using transfer::row_out;
using transfer::source_rows;
using transfer::sprite_row;

namespace {

source_rows rows_of(const timage& image, const clip_rect& c) {
    source_rows s;
    s.bpl = uint32_t(image.bpl);
    s.bpp = image.bpp;
    s.pixel = uint32_t(image.pixel);
    uint32_t skip = s.bpp >= 8 ? c.skipx * s.pixel : c.skipx * s.bpp / 8;
    s.bitphase = s.bpp >= 8 ? 0 : c.skipx * s.bpp % 8;
    s.start = TSelOfs32{uint32_t(image.imagestart) + c.skipy * s.bpl + skip, image.data};
    return s;
}

// The raster kernel of the mode flags, the copy kernel without them; nullptr for a combination.
move_kernel raster_kernel(int32_t flags, move_kernel copy) {
    const int32_t modes = flags & (drxor | dror | drand);
    return modes ? transfer::raster_row(modes) : copy;
}

// Same-depth paths need the image in the surface's depth: a record of another depth would have
// its rows read with the surface's row length, past the image's block.
bool same_depth_ok(const timage& image, const tmode& mode) {
    return image_opened(image) && image.bpp == mode.bpp && uint32_t(image.pixel) == mode.pixel;
}

void draw_converting(int32_t x, int32_t y, const timage& image, int32_t flags, tmode& mode, bool banked) {
    if (!image_opened(image)) return;
    clip_rect c;
    if (!transfer::place(x, y, image.sizex, image.sizey, mode.actviewport, c)) return;
    bool palette = false;
    row_out out = transfer::choose_row(transfer::draw_kind::plain, image, flags, mode, banked, palette);
    if (!out) return;
    if (palette) transfer::prepare_palette(image, mode.bpp, 0);
    source_rows src = rows_of(image, c);
    transfer::draw_rows(out, src, mode, c, banked);
}

} // namespace

void dr_lin_gen(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode) {
    if (!same_depth_ok(image, mode)) return;
    clip_rect c;
    if (!transfer::place(x, y, image.sizex, image.sizey, mode.actviewport, c)) return;
    source_rows src = rows_of(image, c);
    TSelOfs32 dst{mode.displayofs + uint32_t(c.Y) * mode.bpl + uint32_t(c.X) * mode.pixel, mode.writeptr};
    uint32_t rowbytes = c.width() * mode.pixel;
    if (image.flags & imsprite) {
        tspriteproc sp = sprite_row(mode.pixel, (mode.device & dvmemory) != 0);
        if (sp) sp(src.start, dst, rowbytes, image.transcol, src.bpl, mode.bpl, c.rows());
        return;
    }
    move_kernel k = raster_kernel(flags, nullptr);
    if (!(flags & (drxor | dror | drand))) {
        movemul2screen(src.start, dst, rowbytes, int32_t(src.bpl), int32_t(mode.bpl), c.rows());
        return;
    }
    if (!k) return;
    row_out out;
    out.row = k;
    transfer::draw_rows(out, src, mode, c, false);
}

void dr_bnk_gen(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode) {
    if (!same_depth_ok(image, mode)) return;
    clip_rect c;
    if (!transfer::place(x, y, image.sizex, image.sizey, mode.actviewport, c)) return;
    row_out out;
    if (image.flags & imsprite) {
        out.sprite = sprite_row(mode.pixel, false);
        out.transcol = image.transcol;
    } else {
        out.row = raster_kernel(flags, move2screen);
    }
    if (!out) return;
    const source_rows src = rows_of(image, c);
    const uint32_t rowbytes = c.width() * mode.pixel;
    const uint64_t total = uint64_t(rowbytes) * c.rows();
    if (out.row == move2screen && mode.pixel != 3 && src.bpl == rowbytes && mode.bpl == rowbytes &&
        total <= UINT32_MAX) {
        // Whole lines back to back on both sides: one copy per window, continued at the start of
        // the next (where the row by row copy splits its rows, whole pixels being 1, 2 or 4 bytes).
        const uint32_t end =
            bank_window::for_each_run(transfer::bank_offset(mode, c.X, c.Y), uint32_t(total), 1,
                                      [&](uint32_t o, uint32_t before, uint32_t bytes) {
                                          move2screen(src.start + before, TSelOfs32{o, mode.writeptr}, bytes);
                                      });
        bank_window::settle(end);
        return;
    }
    transfer::draw_rows(out, src, mode, c, true);
}

void dr_lin_cnv(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode) {
    draw_converting(x, y, image, flags, mode, false);
}

void dr_bnk_cnv(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode) {
    draw_converting(x, y, image, flags, mode, true);
}

} // namespace pelrin
