// Scaled image draw: each destination row is made in the image's depth in the work buffer, by
// sampling or by the area-weighted filter, and handed to the row routines of the plain draw.
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/depth_rules.h"
#include "pelrin/core/images.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/unsupported.h"
#include "pelrin/image/transfer/transfer_rows.h"

namespace pelrin {

using transfer::addsub_row;
using transfer::clip_rect;
using transfer::row_out;
using transfer::source_rows;
using transfer::sprite_row;

namespace {

// One scaled row fits below the palette, which sits in the last KiB of the work buffer.
constexpr uint32_t row_limit = 0x1FC00;
constexpr uint32_t palette_at = 0x1FC00;

using up_fn = void (*)(TSelOfs32, TSelOfs32, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                       uint32_t);
using down_fn = void (*)(TSelOfs32, TSelOfs32, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                         uint32_t, uint32_t);

// The area-weighted filter rows by image depth: enlarging and reducing.
struct filter_rows {
    up_fn up;
    down_fn down;
    explicit operator bool() const { return up != nullptr; }
};
constexpr depth_rule<filter_rows> filter_rules[] = {{15, {biscale_15, biscaledown_15}},
                                                    {16, {biscale_16, biscaledown_16}},
                                                    {24, {biscale_24, biscaledown_24}},
                                                    {32, {biscale_32, biscaledown_32}}};

// The filter rows of the image's depth; false, and reported, when it has none.
bool filters(const timage& image, const tmode& mode, bool banked, up_fn& up, down_fn& down) {
    const filter_rows f = first_match(filter_rules, image.bpp);
    if (!f)
        return report_unsupported("scaled draw (filter)", image.bpp, mode.bpp,
                                  banked ? surface_kind::banked : surface_kind::linear);
    up = f.up, down = f.down;
    return true;
}

void scale_draw(int32_t px, int32_t py, int32_t sx, int32_t sy, const timage& image, int32_t flags,
                tmode& mode, bool banked) {
    if (sx <= 0 || sy <= 0 || !image_opened(image) || image.sizex <= 0 || image.sizey <= 0) return;
    if (mode.actviewport.empty()) return;
    const int64_t sizex = image.sizex, sizey = image.sizey;
    bool filter = (flags & drbilinear) != 0;
    if (filter && ((sizex <= sx && sizey > sy) || (sizex > sx && sizey <= sy))) filter = false;
    const bool downscale = sizex > sx || sizey > sy;

    const int64_t origy = int64_t(py) + mode.actviewport.y1;
    clip_rect c;
    if (!transfer::place(px, py, sx, sy, mode.actviewport, c)) return;
    const uint32_t putx = c.width();
    // The row must fit below the palette of the work buffer, on banked surfaces as well.
    if (uint64_t(putx) * uint32_t(image.pixel) > row_limit) return;

    transfer::tsampleproc sample = nullptr;
    up_fn up = nullptr;
    down_fn down = nullptr;
    if (filter) {
        if (!filters(image, mode, banked, up, down)) return;
    } else {
        sample = transfer::sample_row(image.bpp); // choose_row refuses the depths without one
    }
    bool palette = false;
    row_out out = transfer::choose_row(transfer::draw_kind::scaled, image, flags, mode, banked, palette);
    if (!out) return;
    if (palette) transfer::prepare_palette(image, mode.bpp, palette_at);
    cnvxpos = c.X;

    const uint32_t ibpl = uint32_t(image.bpl), ipix = uint32_t(image.pixel);
    const uint32_t colskip = uint32_t(uint64_t(c.skipx) * uint64_t(sizex) / uint64_t(sx));
    const uint32_t rowskip = uint32_t(uint64_t(c.skipy) * uint64_t(sizey) / uint64_t(sy));
    const TSelOfs32 start{uint32_t(image.imagestart) + rowskip * ibpl + colskip * ipix, image.data};

    source_rows buf;
    buf.start = gfxbufptr;
    buf.bpl = 0;
    buf.bpp = image.bpp;
    buf.pixel = ipix;
    transfer::row_writer writer(mode, c, banked);
    const uint32_t rows = c.rows();
    // A plain copy onto a linear surface: the rows are made in place instead of in the buffer.
    const bool direct = !banked && !out.sprite && out.row == move2screen;
    TSelOfs32 dst{mode.displayofs + uint32_t(c.Y) * mode.bpl + uint32_t(c.X) * mode.pixel, mode.writeptr};
    TSelOfs32 made{};

    if (!filter) {
        const uint32_t wx = uint32_t((uint64_t(sizex) * 65536 - 1) / uint64_t(sx));
        const TSelOfs32 colstart{uint32_t(image.imagestart) + colskip * ipix, image.data};
        uint64_t umry = uint64_t(int64_t(c.Y) - origy) * uint64_t(sizey);
        int64_t previous = -1;
        for (uint32_t r = 0; r < rows; ++r, umry += uint64_t(sizey), dst = dst + mode.bpl) {
            int64_t s = int64_t(umry / uint64_t(sy));
            if (direct) {
                if (s != previous)
                    sample(colstart + uint32_t(s) * ibpl, dst, putx * ipix, wx), made = dst;
                else
                    move2screen(made, dst, putx * ipix);
                previous = s;
                continue;
            }
            if (s != previous) {
                sample(colstart + uint32_t(s) * ibpl, gfxbufptr, putx * ipix, wx);
                previous = s;
            }
            writer.next(out, buf, 0);
        }
        return;
    }

    const uint32_t fx = uint32_t(sizex * 256 / sx), fy = uint32_t(sizey * 256 / sy);
    const uint32_t fxy = uint32_t(uint64_t(fx) * fy / 256);
    if (fx == 0 || fy == 0) return;
    // An enlarged row that covers a single source row equals the previous one over the same row.
    int64_t single = -1;
    for (uint32_t r = 0; r < rows; ++r, dst = dst + mode.bpl) {
        TSelOfs32 to = direct ? dst : gfxbufptr;
        uint32_t gy = r * fy, ey = (r + 1) * fy;
        uint32_t gyab = gy >> 8, eyab = (ey >> 8) - ((ey & 0xFF) == 0 ? 1 : 0);
        if (downscale) {
            uint32_t topval = (gyab + 1) * 256 - gy, bottomval = ey - eyab * 256;
            down(start, to, putx, ibpl, bottomval, topval, fx, fxy, gyab, eyab);
        } else if (gyab == eyab && int64_t(gyab) == single) {
            if (direct) move2screen(made, dst, putx * ipix);
        } else {
            uint32_t line = uint32_t(uint64_t(eyab) * 65536 / fy);
            uint32_t topval = line - r * 256, bottomval = (r + 1) * 256 - line;
            up(start, to, putx, ibpl, bottomval, topval, fx, gyab, eyab);
            single = gyab == eyab ? int64_t(gyab) : -1;
            made = dst;
        }
        if (!direct) writer.next(out, buf, 0);
    }
}

} // namespace

void scale_lin_gen(int32_t px, int32_t py, int32_t sx, int32_t sy, timage image, int32_t flags, tmode& mode) {
    scale_draw(px, py, sx, sy, image, flags, mode, false);
}

void scale_bnk_gen(int32_t px, int32_t py, int32_t sx, int32_t sy, timage image, int32_t flags, tmode& mode) {
    scale_draw(px, py, sx, sy, image, flags, mode, true);
}

} // namespace pelrin
