// What the image draws share: placement and clipping, the row routine chosen once per draw, and
// the row loops for linear memory and for the 64 KiB window of banked screens.
#pragma once

#include <cstdint>

#include "pelrin/core/bank_window.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::transfer {

// The visible part of a w x h rectangle placed at viewport-relative (x, y): absolute corners and
// how many columns and rows were cut away on the left and at the top.
struct clip_rect {
    int32_t X = 0, Y = 0, X2 = 0, Y2 = 0;
    uint32_t skipx = 0, skipy = 0;
    uint32_t width() const { return uint32_t(X2 - X + 1); }
    uint32_t rows() const { return uint32_t(Y2 - Y + 1); }
};

// False when nothing of the rectangle is visible. Works in 64 bits: positions near the ends of
// the 32-bit range must not wrap into the viewport.
bool place(int64_t x, int64_t y, int64_t w, int64_t h, const tviewport& vp, clip_rect& r);

// A row routine chosen once per draw: either (source, destination, source bytes) or a sprite row
// with its key.
struct row_out {
    trowproc row = nullptr;
    tspriteproc sprite = nullptr;
    uint32_t transcol = 0;
    bool converts = false; // keeps cnvxpos/cnvypos up to date
    explicit operator bool() const { return row || sprite; }
    void operator()(TSelOfs32 s, TSelOfs32 d, uint32_t srcbytes) const {
        if (sprite)
            sprite(s, d, srcbytes, transcol, 0, 0, 1);
        else
            row(s, d, srcbytes);
    }
};

// Where source row r starts and how its pixels are found; sub-byte sources whose first visible
// pixel does not start a byte are realigned into the work buffer first.
struct source_rows {
    TSelOfs32 start{}; // first visible pixel of row 0 (its byte, for sub-byte depths)
    uint32_t bpl = 0;
    uint32_t bpp = 0, pixel = 1;
    uint32_t bitphase = 0; // sub-byte depths: bits of the first visible pixel inside its byte
    // Source pointer of pixel `k` (counted from the first visible one) in row r, for n pixels.
    TSelOfs32 at(uint32_t r, uint32_t k, uint32_t n) const;
    // Bytes (or, below 8 bits, pixels) that n source pixels count as for the row routines.
    uint32_t count(uint32_t n) const { return bpp < 8 ? n : n * pixel; }
};

// Writes the rows of a clipped rectangle one after another, on a linear surface or through the
// 64 KiB window of a banked one: a row that goes past the window's end is split in whole pixels
// (core/bank_window.h), the second part's source and dithering position continuing with the next
// pixel.
class row_writer {
  public:
    row_writer(tmode& mode, const clip_rect& c, bool banked);
    // Writes the next row from row `srcrow` of `src`.
    void next(const row_out& out, const source_rows& src, uint32_t srcrow);

  private:
    tmode& mode_;
    clip_rect c_;
    bool banked_;
    uint32_t row_ = 0;
    bank_window::rows walk_{0, 0}; // banked: the rows in the window
    TSelOfs32 dst_{};              // linear: start of the row
};

// Every row of the rectangle from the matching source rows.
void draw_rows(const row_out& out, const source_rows& src, tmode& mode, const clip_rect& c, bool banked);

// The row routines a draw picks by depth, shared by the plain and the scaled draws (row_choice.cpp
// holds their lists): the saturating add or subtract row of a depth (nil for other depths), and
// the sprite row of a pixel width (the memory form for memory surfaces).
trowproc addsub_row(bool add, uint16_t bpp);

// The row routine of a converting draw (plain) or of a scaled draw of `image` with `flags` onto a
// surface of `mode`, linear or banked (row_choice.cpp holds the rules); empty, and reported, when
// the combination has none. `palette` comes back true for a converter, which needs the image's
// palette prepared (prepare_palette).
enum class draw_kind { plain, scaled };
row_out choose_row(draw_kind kind, const timage& image, int32_t flags, const tmode& mode, bool banked,
                   bool& palette);
tspriteproc sprite_row(uint32_t pixel, bool memory);
// The row of exactly one raster mode (drxor, dror or drand); nil for a combination of modes, add
// and subtract included.
trowproc raster_row(int32_t modes);
// The horizontal sampling row of a scaled draw for an image depth (count = destination bytes, step
// = 16.16 source step); nil for depths it cannot sample, which choose_row refuses.
using tsampleproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step);
tsampleproc sample_row(uint16_t bpp);

// Selects the bank of absolute (x, y) on a banked surface and returns the offset in the window.
uint32_t bank_offset(tmode& mode, int32_t x, int32_t y);

// Palette of an image of 8 bits or fewer prepared for a surface depth: the image's own for 24 and
// 32 bits, converted into the work buffer at `at` for 15 and 16 bits. An image without a palette
// is drawn with the grey ramp (pal_grey), built in the work buffer.
void prepare_palette(const timage& image, uint16_t surfacebpp, uint32_t at);

} // namespace pelrin::transfer
