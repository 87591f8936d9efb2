// The effects unit: tone (brightness, alpha scaling, fades), cross-blends, rotation, zoom,
// pixelation and blur of opened images, with the per-depth kernels behind them and their plain and
// vector variants.
#pragma once

#include <cstdint>

#include "pelrin/core/images.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

// Fade directions (no operation of this version takes them).
constexpr int32_t fadedefault = 0;
constexpr int32_t fadedown = 1;
constexpr int32_t faderight = 2;

// --- operations (error code, 0 = success) -------------------------------------------------------
// Every colour channel of source times bright / 256 into dest (same depth and size).
uint16_t brightness_image(timage source, timage dest, uint8_t bright);
// Alpha byte of every pixel times bright / 256 (images with imalpha).
uint16_t brightness_alpha(timage image, uint8_t bright);
// Subtracts a grey level (low byte of strength) or the colour strength shr 8, saturating at 0.
uint16_t fadeout_image(timage image, int32_t strength);
// dest := mix of the two 24- or 32-bit sources; coverage = weight of source2.
uint16_t blend(timage source1, timage source2, timage& dest, uint8_t coverage);
// Rotation about the centre by angle degrees (clockwise on screen); transcol = -1 keeps the
// destination pixels that fall outside the source, any other value paints them with it.
uint16_t rotate_image(timage source, timage& dest, double angle, int32_t transcol);
// Every xblock x yblock block takes the colour of its top-left source pixel.
uint16_t blockout(timage source, timage& dest, uint16_t xblock, uint16_t yblock);
// In-place four-neighbour blur, top to bottom (24 and 32 bits).
uint16_t blur_image(timage image);
// The source without a border of xfact columns and yfact rows, stretched to the full size.
uint16_t scaleup_image(timage source, timage& dest, uint16_t xfact, uint16_t yfact);

// --- kernel types -------------------------------------------------------------------------------
// (source row, destination row, count of bytes, bright)
using tbrightproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
// (row, count of bytes, colour packed B | G << 8 | R << 16)
using tfadeproc = void (*)(TSelOfs32 row, uint32_t count, uint32_t colour);
// (row, pixels of the row, bytes from the row to the one below it)
using tblurproc = void (*)(TSelOfs32 row, uint32_t pixels, uint32_t stride);
// (source frame, source bytes per row, destination row, destination pixels, column table, C, D,
// colour outside). The table holds one (A, B) pair of int32 per destination column, then the
// source width and height as two int32.
using trotateproc = void (*)(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table,
                             int32_t c, int32_t d, uint32_t transcol);
// (source row, destination row, pixels, pixels per block)
using tblockproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t pixels, uint32_t xblock);
// (source row, destination row, pixels, table of int32 source columns)
using tscaleupproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t width, TSelOfs32 table);

// --- tone kernels ---------------------------------------------------------------------------------
// The 15/16-bit kernels are called through brightness_15, brightness_16, fadeout_15 and
// fadeout_16; all their forms give the same pixels (their vector forms: effects/fx_forms.h).
void brightness_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright); // fourth byte 0
void brightness_24_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright);
void brightness_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint8_t bright); // fourth byte kept
// Byte 3 of `count` 4-byte pixels times bright / 256.
void brightness_chn(TSelOfs32 row, uint32_t count, uint8_t bright);

void fadeout_15_386(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_16_386(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_24_386(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_32_386(TSelOfs32 row, uint32_t count, uint32_t colour);
void fadeout_32_mmx(TSelOfs32 row, uint32_t count, uint32_t colour);

// --- geometric and filter kernels ----------------------------------------------------------------
void rotate_8(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table, int32_t c,
              int32_t d, uint32_t transcol);
void rotate_1516(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table, int32_t c,
                 int32_t d, uint32_t transcol);
void rotate_24(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table, int32_t c,
               int32_t d, uint32_t transcol);
void rotate_32(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table, int32_t c,
               int32_t d, uint32_t transcol);
void rotate_8_trans(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table, int32_t c,
                    int32_t d, uint32_t transcol);
void rotate_1516_trans(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table,
                       int32_t c, int32_t d, uint32_t transcol);
void rotate_24_trans(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table,
                     int32_t c, int32_t d, uint32_t transcol);
void rotate_32_trans(TSelOfs32 src, uint32_t srcbpl, TSelOfs32 dst, uint32_t width, TSelOfs32 table,
                     int32_t c, int32_t d, uint32_t transcol);

void block_8(TSelOfs32 src, TSelOfs32 dst, uint32_t pixels, uint32_t xblock);
void block_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t pixels, uint32_t xblock);
void block_24(TSelOfs32 src, TSelOfs32 dst, uint32_t pixels, uint32_t xblock);
void block_32(TSelOfs32 src, TSelOfs32 dst, uint32_t pixels, uint32_t xblock);

void scaleup_8(TSelOfs32 src, TSelOfs32 dst, uint32_t width, TSelOfs32 table);
void scaleup_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t width, TSelOfs32 table);
void scaleup_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, TSelOfs32 table);
void scaleup_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, TSelOfs32 table);

void blur_24_386(TSelOfs32 row, uint32_t pixels, uint32_t stride);
void blur_32_386(TSelOfs32 row, uint32_t pixels, uint32_t stride); // fourth byte 0
void blur_32_mmx(TSelOfs32 row, uint32_t pixels, uint32_t stride); // fourth byte filtered too

// --- kernel variables (start at the plain variants; set by pl_fx::switchcpuext) ------------------
extern constinit tfadeproc fadeout_15;
extern constinit tfadeproc fadeout_16;
extern constinit tbrightproc brightness_15;
extern constinit tbrightproc brightness_16;
extern constinit tfadeproc fadeout_24;
extern constinit tfadeproc fadeout_32;
extern constinit tbrightproc brightness_24;
extern constinit tbrightproc brightness_32;
extern constinit tblurproc blur_24;
extern constinit tblurproc blur_32;

// Largest destination side of rotate_image and source width of scaleup_image: their tables
// live in the scratch buffer.
constexpr int32_t rotate_maxside = 10923;
constexpr int32_t scaleup_maxwidth = 32768;

namespace pl_fx {

// With cpummx in flags the vector kernels (and the image unit's doublesize_32/halfsize_32
// vector forms), else the plain ones; with cpummx and cpuavx2 the 15/16-bit kernels get their
// AVX2 forms.
void switchcpuext(int32_t flags);

} // namespace pl_fx

// Registers the switch and applies it with the current cpuext.
void start_pl_fx();

} // namespace pelrin
