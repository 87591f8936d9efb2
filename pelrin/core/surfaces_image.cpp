// Memory surfaces on images, and the dispatch of image drawing and reading to the routine table.
#include <cstdlib>
#include <cstring>

#include "pelrin/core/images.h"
#include "pelrin/core/surfaces.h"

namespace pelrin {

bool tplmem::init(timage& image) {
    // Constructing again releases what the earlier use held (its buffer and its image's lock).
    close();
    clear_fields();
    imgptr = nullptr;
    const uint8_t depth = uint8_t(image.bpp);
    if (!image_opened(image) || (depth != 15 && depth != 16 && depth != 24 && depth != 32)) return false;
    // One surface at a time: the lock is the surface's, and a second one's close would unlock
    // (and let closeimage free) the block under the first.
    if (image.flags & imlocked) return false;
    image.flags |= imlocked;
    mode.flags = mdlinear;
    mode.resx = uint16_t(image.sizex);
    mode.resy = uint16_t(image.sizey);
    mode.lasty = 0;
    mode.bpp = depth;
    mode.pixel = uint32_t(image.pixel);
    mode.bpl = uint32_t(image.bpl);
    mode.writeptr = mode.readptr = image.data;
    mode.memsize = uint32_t(image.size);
    mode.device = uint8_t(dvmemory);
    mode.numofpages = uint8_t(image.numofimages);
    imgptr = &image;
    setviewport(*this, 0, 0, int16_t(mode.resx - 1), int16_t(mode.resy - 1));
    // Images wider or taller than 32768 pixels do not fit the 16-bit viewport arguments: keep the
    // whole image as the viewport instead of a negative right or bottom edge.
    if (mode.resx > 0x8000 || mode.resy > 0x8000) {
        mode.actviewport = tviewport{0, 0, int32_t(mode.resx) - 1, int32_t(mode.resy) - 1};
        maxx = mode.actviewport.x2, maxy = mode.actviewport.y2;
        mode.maxx = uint16_t(maxx), mode.maxy = uint16_t(maxy);
        centerx = maxx >> 1, centery = maxy >> 1;
    }
    set4lin(*this);
    if (!tpelrin::init()) {
        image.flags &= ~imlocked;
        imgptr = nullptr;
        return false;
    }
    mode.displayofs = uint32_t(image.imagestart);
    return true;
}

void tplmem::close() {
    if (!surface_open) return;
    tpelrin::close();
    if (imgptr) imgptr->flags &= ~imlocked;
    imgptr = nullptr;
}

void tpelrin::draw(int32_t x, int32_t y, timage& image, int32_t flags) {
    if (!image_opened(image) || mode.actviewport.empty()) return;
    const bool same = image.bpp == mode.bpp && !(image.flags & imalpha) && !(flags & (dradd | drsub));
    const tproc_dr proc = same ? proc_dr_curr : proc_dr_conv;
    if (proc) proc(x, y, image, flags, mode);
}

void tpelrin::get(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage& image) {
    // An empty viewport has no pixel to read: the image record is left as it was rather than
    // (re)opened with nothing but unread memory in it.
    if (mode.actviewport.empty()) return;
    const int64_t w = std::llabs(int64_t(x2) - x1) + 1, h = std::llabs(int64_t(y2) - y1) + 1;
    // The image record holds 16-bit sizes: a larger rectangle cannot be read.
    if (w > 0xFFFF || h > 0xFFFF) return;
    const bool reuse = image_opened(image) && !(image.flags & imrle) && image.sizex == w &&
                       image.sizey == h && image.bpp == mode.bpp;
    if (!reuse) {
        if (closeimage(image) != errnoerror) return;
        if (openimage(image, uint16_t(w), uint16_t(h), mode.bpp, 1, 0) != errnoerror) return;
    }
    if (image.bpp == mode.bpp && proc_gt_curr) proc_gt_curr(x1, y1, x2, y2, image, mode);
}

} // namespace pelrin
