// Reading a surface rectangle back into an image, and preparing an image for a loader.
#include <algorithm>
#include <cstdlib>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/transfer/transfer_rows.h"

namespace pelrin {

namespace {

// Short rows are read with the plain kernel: the vector kernel's setup costs more than it saves.
constexpr uint32_t short_row = 128;

struct get_plan {
    transfer::clip_rect c;
    TSelOfs32 dst{};
    uint32_t rowbytes = 0, rows = 0;
    move_kernel k = nullptr;
};

bool plan_get(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const timage& image, const tmode& mode,
              get_plan& p) {
    if (!image_opened(image) || image.bpp != mode.bpp || uint32_t(image.pixel) != mode.pixel) return false;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    if (!transfer::place(x1, y1, w, h, mode.actviewport, p.c)) return false;
    // Never write past the image: an image smaller than the rectangle takes what fits.
    if (p.c.skipx >= uint32_t(image.sizex) || p.c.skipy >= uint32_t(image.sizey)) return false;
    uint32_t width = std::min<uint32_t>(p.c.width(), uint32_t(image.sizex) - p.c.skipx);
    p.rows = std::min<uint32_t>(p.c.rows(), uint32_t(image.sizey) - p.c.skipy);
    p.c.X2 = p.c.X + int32_t(width) - 1;
    p.c.Y2 = p.c.Y + int32_t(p.rows) - 1;
    p.rowbytes = width * mode.pixel;
    p.dst = TSelOfs32{uint32_t(image.imagestart) + p.c.skipy * uint32_t(image.bpl) + p.c.skipx * mode.pixel,
                      image.data};
    p.k = uint64_t(w) * mode.pixel < short_row ? movefromscreen_386 : movefromscreen;
    return p.rowbytes != 0;
}

} // namespace

void gt_lin_gen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage image, tmode& mode) {
    get_plan p;
    if (!plan_get(x1, y1, x2, y2, image, mode, p)) return;
    TSelOfs32 src{mode.displayofs + uint32_t(p.c.Y) * mode.bpl + uint32_t(p.c.X) * mode.pixel, mode.writeptr};
    for (uint32_t r = 0; r < p.rows; ++r, src = src + mode.bpl, p.dst = p.dst + uint32_t(image.bpl))
        p.k(src, p.dst, p.rowbytes);
}

void gt_bnk_gen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage image, tmode& mode) {
    get_plan p;
    if (!plan_get(x1, y1, x2, y2, image, mode, p)) return;
    // Exact bytes; the bank of a row that starts in the next one is mapped only when that row is
    // read (lazy), so the last row leaves the window where it ended.
    bank_window::rows walk(transfer::bank_offset(mode, p.c.X, p.c.Y), mode.bpl, true);
    for (uint32_t r = 0; r < p.rows; ++r, p.dst = p.dst + uint32_t(image.bpl)) {
        walk.row(p.rowbytes, 1, [&](uint32_t o, uint32_t before, uint32_t bytes) {
            p.k(TSelOfs32{o, mode.readptr}, p.dst + before, bytes);
        });
        walk.next_rows();
    }
}

trowproc prepareimage_cnv(timage& image, int32_t sizex, int32_t sizey, int32_t bpp, int32_t gbpp,
                          int32_t numofimages, int32_t flags, int32_t cnvmode) {
    bool reuse = image_opened(image) && image.sizex == sizex && image.sizey == sizey;
    if (!reuse) {
        // The image record holds 16-bit sizes and frame counts.
        if (sizex < 0 || sizex > 0xFFFF || sizey < 0 || sizey > 0xFFFF || numofimages < 0 ||
            numofimages > 0xFFFF)
            return nullptr;
        int32_t depth = (flags & ldauto)    ? bpp
                        : (flags & ldalpha) ? ((flags & ldhasalpha) ? 32 : gbpp)
                                            : gbpp;
        if (depth < 0 || depth > 0xFFFF) return nullptr;
        if (openimage(image, uint16_t(sizex), uint16_t(sizey), uint16_t(depth), uint16_t(numofimages),
                      impalette | (flags & ldallpal)) != errnoerror)
            return nullptr;
    }
    // The loader writes the source palette to cnvpal: the image's own palette where it has one,
    // the work buffer otherwise (an image without a palette has no room for one).
    if (image.bpp <= 8 && (image.flags & impalette))
        cnvpal = TSelOfs32{uint32_t(image.palstart), image.data};
    else
        cnvpal = gfxbufptr;
    return getcnvproc(bpp, image.bpp, (flags & lddither) + cnvmode);
}

} // namespace pelrin
