// The plain per-depth kernels of the effects unit, each one template instantiated per depth.
#include "pelrin/image/effects/fx_kernels.h"
#include "pelrin/image/pl_fx.h"

namespace pelrin {

namespace {

// The count is in bytes, not pixels: brightness_image passes a whole bpl. Bytes left over after
// the last whole pixel are not touched, so 11 bytes at 3 per pixel give n = 3 and leave two alone.
template <class F> void brightness(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright) {
    const uint32_t n = count / F::bytes;
    if (n == 0) return;
    fx::brightness_row<F>(ptr48(src, n * F::bytes), ptr48(dst, n * F::bytes), n, bright);
}

// Works in place on a byte count. The colour is converted to the format's own fields once per
// call, so fade_row can compare and subtract field by field; a channel at 30 faded by 50 stops at
// 0.
template <class F> void fade(TSelOfs32 row, uint32_t count, uint32_t colour) {
    const uint32_t n = count / F::bytes;
    if (n == 0) return;
    fx::fade_row<F>(ptr48(row, n * F::bytes), n, F::fade_colour(colour));
}

// The table ends with the source width and height.
template <class F, bool Keep>
void rotate(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table, int32_t c,
            int32_t d, uint32_t transcol) {
    if (width == 0) return;
    // Two ints per column plus the closing pair: width 3 takes 32 bytes, with the source size in
    // t[6] and t[7].
    const int32_t* t = reinterpret_cast<const int32_t*>(ptr48(table, 8 * width + 8));
    // A negative size becomes 0 here; cast directly it would turn into a huge limit and the inside
    // test of rotate_row would accept columns beyond the source.
    const uint32_t sw = uint32_t(std::max(t[2 * width], 0)), sh = uint32_t(std::max(t[2 * width + 1], 0));
    // Without source pixels every destination pixel is outside and the source is never read.
    const bool any = sw != 0 && sh != 0;
    // With Keep, columns outside the source are left as they are, so nothing remains to be done.
    // Without Keep the call goes on, because the row must still be filled with transcol.
    if (!any && Keep) return;
    // The range ends at the last pixel of the last row, not at its padding: 10 x 4 pixels of 4
    // bytes with srcbpl 48 need 3 * 48 + 40 = 184 bytes.
    const uint8_t* s = any ? ptr48(src, (sh - 1) * srcbpl + sw * F::bytes) : nullptr;
    fx::rotate_row<F, Keep>(s, srcbpl, ptr48(dst, width * F::bytes), width, t, c, d, sw, sh, transcol);
}

// Here the count is in pixels. With 10 pixels and xblock 4, source pixels 0, 4 and 8 fill runs of
// 4, 4 and 2.
template <class F> void block(TSelOfs32 src, TSelOfs32 dst, uint32_t pixels, uint32_t xblock) {
    if (pixels == 0) return;
    // An xblock of 0 would never advance the loop in block_row, hence the minimum of 1.
    fx::block_row<F>(ptr48(src, pixels * F::bytes), ptr48(dst, pixels * F::bytes), pixels,
                     std::max<uint32_t>(xblock, 1));
}

// The table's columns lie inside the source row, which is as wide as the destination row.
template <class F> void scaleup(TSelOfs32 src, TSelOfs32 dst, uint32_t width, TSelOfs32 table) {
    if (width == 0) return;
    const uint8_t* s = ptr48(src, width * F::bytes);
    uint8_t* d = ptr48(dst, width * F::bytes);
    const int32_t* t = reinterpret_cast<const int32_t*>(ptr48(table, 4 * width));
    uint32_t done = 0;
    // Only 4-byte pixels have a wide form, and only when the switch has set the pointer. It
    // reports how many columns it did, and scaleup_row continues from there; with done = 0 it does
    // the whole row.
    if constexpr (F::bytes == 4)
        if (fx::scaleup32_blocks) done = uint32_t(fx::scaleup32_blocks(s, d, width, t));
    fx::scaleup_row<F>(s, d, width, t, done);
}

// Rows under three pixels stay unchanged, as blur_row needs two distinct ends and a middle. The
// row below must exist, since the range spans both rows.
template <class F, uint32_t Channels> void blur(TSelOfs32 row, uint32_t pixels, uint32_t stride) {
    if (pixels < 3) return;
    uint8_t* p = ptr48(row, stride + pixels * F::bytes);
    // Each result feeds the next pixel, and the end pixels count twice. Grey 40, 80, 120 above a
    // black row becomes 40, (40 + 80 + 120) / 4 = 60 and (240 + 60) / 4 = 75.
    fx::blur_row<F, Channels>(p, p + stride, pixels);
}

} // namespace

void brightness_15_386(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) { brightness<fx::fx15>(s, d, n, b); }
void brightness_16_386(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) { brightness<fx::fx16>(s, d, n, b); }
void brightness_24_386(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) { brightness<fx::fx24>(s, d, n, b); }
// Writes the fourth byte as 0, whereas brightness_32_mmx keeps it.
void brightness_32_386(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint8_t b) { brightness<fx::fx32>(s, d, n, b); }

// Unlike the brightness kernels, this one counts pixels. It scales only byte 3 of each group: 200
// at bright 128 becomes 100, and even bright 255 turns 255 into 254.
void brightness_chn(TSelOfs32 row, uint32_t count, uint8_t bright) {
    if (count == 0) return;
    uint8_t* p = ptr48(row, 4 * count);
    for (size_t i = 3; i < size_t(count) * 4; i += 4) p[i] = uint8_t(p[i] * uint32_t(bright) >> 8);
}

void fadeout_15_386(TSelOfs32 row, uint32_t count, uint32_t colour) { fade<fx::fx15>(row, count, colour); }
void fadeout_16_386(TSelOfs32 row, uint32_t count, uint32_t colour) { fade<fx::fx16>(row, count, colour); }
void fadeout_24_386(TSelOfs32 row, uint32_t count, uint32_t colour) { fade<fx::fx24>(row, count, colour); }
void fadeout_32_386(TSelOfs32 row, uint32_t count, uint32_t colour) { fade<fx::fx32>(row, count, colour); }

void rotate_8(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
              uint32_t o) {
    rotate<fx::fx8, false>(s, sb, d, w, t, c, dd, o);
}
// Rotation copies whole pixels without looking at channels, so one two-byte form serves both
// depths.
void rotate_1516(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
                 uint32_t o) {
    rotate<fx::fx16, false>(s, sb, d, w, t, c, dd, o);
}
void rotate_24(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
               uint32_t o) {
    rotate<fx::fx24, false>(s, sb, d, w, t, c, dd, o);
}
void rotate_32(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
               uint32_t o) {
    rotate<fx::fx32, false>(s, sb, d, w, t, c, dd, o);
}
// The _trans forms ignore the outside colour and leave the destination's pixels wherever the
// source does not reach.
void rotate_8_trans(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
                    uint32_t o) {
    rotate<fx::fx8, true>(s, sb, d, w, t, c, dd, o);
}
void rotate_1516_trans(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
                       uint32_t o) {
    rotate<fx::fx16, true>(s, sb, d, w, t, c, dd, o);
}
void rotate_24_trans(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
                     uint32_t o) {
    rotate<fx::fx24, true>(s, sb, d, w, t, c, dd, o);
}
void rotate_32_trans(TSelOfs32 s, uint32_t sb, TSelOfs32 d, uint32_t w, TSelOfs32 t, int32_t c, int32_t dd,
                     uint32_t o) {
    rotate<fx::fx32, true>(s, sb, d, w, t, c, dd, o);
}

void block_8(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint32_t xb) { block<fx::fx8>(s, d, n, xb); }
void block_1516(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint32_t xb) { block<fx::fx16>(s, d, n, xb); }
void block_24(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint32_t xb) { block<fx::fx24>(s, d, n, xb); }
void block_32(TSelOfs32 s, TSelOfs32 d, uint32_t n, uint32_t xb) { block<fx::fx32>(s, d, n, xb); }

void scaleup_8(TSelOfs32 s, TSelOfs32 d, uint32_t w, TSelOfs32 t) { scaleup<fx::fx8>(s, d, w, t); }
void scaleup_1516(TSelOfs32 s, TSelOfs32 d, uint32_t w, TSelOfs32 t) { scaleup<fx::fx16>(s, d, w, t); }
void scaleup_24(TSelOfs32 s, TSelOfs32 d, uint32_t w, TSelOfs32 t) { scaleup<fx::fx24>(s, d, w, t); }
void scaleup_32(TSelOfs32 s, TSelOfs32 d, uint32_t w, TSelOfs32 t) { scaleup<fx::fx32>(s, d, w, t); }

void blur_24_386(TSelOfs32 row, uint32_t pixels, uint32_t stride) { blur<fx::fx24, 3>(row, pixels, stride); }
// Filters three channels and stores the fourth byte as 0; blur_32_mmx filters all four.
void blur_32_386(TSelOfs32 row, uint32_t pixels, uint32_t stride) { blur<fx::fx32, 3>(row, pixels, stride); }

} // namespace pelrin
