// Placement, window splits and palette preparation shared by the draw and scaled-draw routines.
#include "pelrin/image/transfer/transfer_rows.h"

#include <algorithm>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"

namespace pelrin::transfer {

namespace {
// Realigned sub-byte rows go behind the converted palette (256 entries of 4 bytes).
constexpr uint32_t realign_offset = 1024;
} // namespace

bool place(int64_t x, int64_t y, int64_t w, int64_t h, const tviewport& vp, clip_rect& r) {
    int64_t X = x + vp.x1, Y = y + vp.y1;
    int64_t X2 = X + w - 1, Y2 = Y + h - 1;
    if (w <= 0 || h <= 0) return false;
    if (Y > vp.y2 || Y2 < vp.y1 || X > vp.x2 || X2 < vp.x1) return false;
    r.skipx = X < vp.x1 ? uint32_t(vp.x1 - X) : 0;
    r.skipy = Y < vp.y1 ? uint32_t(vp.y1 - Y) : 0;
    r.X = int32_t(std::max<int64_t>(X, vp.x1));
    r.Y = int32_t(std::max<int64_t>(Y, vp.y1));
    r.X2 = int32_t(std::min<int64_t>(X2, vp.x2));
    r.Y2 = int32_t(std::min<int64_t>(Y2, vp.y2));
    return r.X2 >= r.X && r.Y2 >= r.Y;
}

TSelOfs32 source_rows::at(uint32_t r, uint32_t k, uint32_t n) const {
    TSelOfs32 row = start + r * bpl;
    if (bpp >= 8) return row + k * pixel;
    uint32_t bit = bitphase + k * bpp;
    uint32_t rem = bit % 8;
    row = row + bit / 8;
    if (rem == 0 || n == 0) return row;
    // Shift the packed pixels so that the first one starts a byte: the converters read sub-byte
    // pixels from the top bits of a byte.
    uint32_t outbytes = (n * bpp + 7) / 8;
    uint32_t inbytes = (rem + n * bpp + 7) / 8;
    const uint8_t* s = ptr48(row, inbytes);
    uint8_t* d = ptr48(gfxbufptr + realign_offset, outbytes);
    for (uint32_t i = 0; i < outbytes; ++i) {
        uint32_t hi = s[i], lo = i + 1 < inbytes ? s[i + 1] : 0;
        d[i] = uint8_t(hi << rem | lo >> (8 - rem));
    }
    return gfxbufptr + realign_offset;
}

uint32_t bank_offset(tmode& mode, int32_t x, int32_t y) {
    return bank_window::select(uint32_t(uint16_t(y + mode.pageadd)) * uint32_t(uint16_t(mode.bpl)) +
                               uint32_t(x) * mode.pixel);
}

row_writer::row_writer(tmode& mode, const clip_rect& c, bool banked) : mode_(mode), c_(c), banked_(banked) {
    if (banked)
        walk_ = bank_window::rows(bank_offset(mode, c.X, c.Y), mode.bpl);
    else
        dst_ =
            TSelOfs32{mode.displayofs + uint32_t(c.Y) * mode.bpl + uint32_t(c.X) * mode.pixel, mode.writeptr};
}

void row_writer::next(const row_out& out, const source_rows& src, uint32_t srcrow) {
    uint32_t w = c_.width();
    if (out.converts) {
        cnvxpos = c_.X;
        cnvypos = c_.Y + int32_t(row_);
    }
    ++row_;
    if (!banked_) {
        out(src.at(srcrow, 0, w), dst_, src.count(w));
        dst_ = dst_ + mode_.bpl;
        return;
    }
    const uint32_t P = mode_.pixel;
    walk_.row(w * P, P, [&](uint32_t o, uint32_t before, uint32_t bytes) {
        const uint32_t first = before / P, n = bytes / P;
        if (out.converts) cnvxpos = c_.X + int32_t(first);
        out(src.at(srcrow, first, n), TSelOfs32{o, mode_.writeptr}, src.count(n));
    });
    if (out.converts) cnvxpos = c_.X;
    walk_.next_rows();
}

void draw_rows(const row_out& out, const source_rows& src, tmode& mode, const clip_rect& c, bool banked) {
    row_writer w(mode, c, banked);
    for (uint32_t r = 0, n = c.rows(); r < n; ++r) w.next(out, src, r);
}

void prepare_palette(const timage& image, uint16_t surfacebpp, uint32_t at) {
    if (image.bpp > 8) return;
    const uint32_t entries = 1u << image.bpp;
    const TSelOfs32 work = gfxbufptr + at;
    TSelOfs32 pal{uint32_t(image.palstart), image.data};
    if (!(image.flags & impalette)) {
        // Without a palette of its own the pixels are grey levels, as a greyscale file gives
        // them; whatever palette an earlier draw left behind is not this image's.
        pal_grey(work, image.bpp, entries);
        pal = work;
    }
    if (surfacebpp == 24 || surfacebpp == 32) {
        cnvpal = pal;
        return;
    }
    // Converted where it lies when it is already in the work buffer.
    if (surfacebpp == 16)
        pal_32to16(pal, work, entries);
    else
        pal_32to15(pal, work, entries);
    cnvpal = work;
}

} // namespace pelrin::transfer
