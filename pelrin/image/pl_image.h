// The image-transfer unit: drawing images onto surfaces and reading them back, scaled drawing,
// and the row routines behind them (sprites, add, subtract, alpha, blends, run-length rows,
// doubling and halving) with their plain and vector variants.
#pragma once

#include <cstdint>
#include <vector>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

struct timage;
struct tmode;
struct tpelrin;

// --- run-length control-byte classes and compression levels -------------------------------------
constexpr uint8_t rle_jump = 0;
constexpr uint8_t rle_rep = 64;
constexpr uint8_t rle_copy = 128;
constexpr uint8_t rle_pix = 192;
constexpr int32_t comp_fastest = 0;
constexpr int32_t comp_fast = 1;
constexpr int32_t comp_small = 2;
constexpr int32_t comp_smallest = 3;

// --- row routine types ----------------------------------------------------------------------------
// (source, destination, count of source bytes): the converters' signature.
using trowproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// (source, destination, bytes per row, key, source stride, destination stride, rows)
using tspriteproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol,
                             uint32_t srcstride, uint32_t dststride, uint32_t rows);
// (first source, second source, destination, count of bytes, factor)
using tblendproc = void (*)(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor);
// (source, destination, count, source row stride)
using tresizeproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);

// --- sprite rows ------------------------------------------------------------------------------------
void sprite_8(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
              uint32_t dststride, uint32_t rows);
void sprite_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                 uint32_t dststride, uint32_t rows);
void sprite_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
               uint32_t dststride, uint32_t rows);
void sprite_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
               uint32_t dststride, uint32_t rows);
void spritemem_8_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                     uint32_t dststride, uint32_t rows);
void spritemem_1516_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                        uint32_t dststride, uint32_t rows);
void spritemem_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                      uint32_t dststride, uint32_t rows);

// --- add, subtract and alpha rows (count = source bytes) ---------------------------------------------
// The 15/16-bit rows are called through the variables add_15, add_16, sub_15, sub_16, alpha_15 and
// alpha_16; all their forms give the same pixels. The forms of the vector levels that the
// variables switch to beside the _mmx ones are internal (transfer/row_forms.h); the AVX2 forms of
// the 32-bit rows give the pixels of the _mmx forms.
void add_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void add_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void sub_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void alpha_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);

// --- blends -----------------------------------------------------------------------------------------
// Table blends: T (511 bytes) starts at offset 0 of the table's block.
void blend_24_fast(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, TSelOfs32 table, uint32_t count);
void blend_32_fast(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, TSelOfs32 table, uint32_t count);
void blend_32_386(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor);
void blend_32_mmx(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor);

// --- run-length rows (count = pixels, at least 1) ---------------------------------------------------
void rle_8(TSelOfs32 src, TSelOfs32 dst, uint16_t count);
void rle_1516(TSelOfs32 src, TSelOfs32 dst, uint16_t count);
void rle_32(TSelOfs32 src, TSelOfs32 dst, uint16_t count);

// --- doubling (count = source bytes of one row) and halving (count = destination pixels) -------------
void doublesize_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);
void doublesize_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);
void doublesize_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);
void halfsize_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);
void halfsize_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);
void halfsize_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride);

// --- procedure variables (start at the plain variants) ---------------------------------------------
extern constinit trowproc add_15;
extern constinit trowproc add_16;
extern constinit trowproc sub_15;
extern constinit trowproc sub_16;
extern constinit trowproc alpha_15;
extern constinit trowproc alpha_16;
extern constinit trowproc add_32;
extern constinit trowproc sub_32;
extern constinit trowproc alpha_32;
extern constinit tblendproc blend_32;
extern constinit tspriteproc spritemem_8;
extern constinit tspriteproc spritemem_1516;
extern constinit tspriteproc spritemem_32;
extern constinit tresizeproc doublesize_32;
extern constinit tresizeproc halfsize_32;
// Never switched.
extern constinit trowproc add_24;
extern constinit trowproc sub_24;
extern constinit trowproc alpha_24;
extern constinit tresizeproc doublesize_24;
extern constinit tresizeproc halfsize_24;

// --- image draw and get -----------------------------------------------------------------------------
void dr_lin_gen(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode);
void dr_bnk_gen(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode);
void dr_lin_cnv(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode);
void dr_bnk_cnv(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode);
void gt_lin_gen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage image, tmode& mode);
void gt_bnk_gen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage image, tmode& mode);

// Opens (or reuses) `image` for a loader delivering pixels of depth `bpp`; returns the converter
// from the loader's pixels into the image, or nullptr.
trowproc prepareimage_cnv(timage& image, int32_t sizex, int32_t sizey, int32_t bpp, int32_t gbpp,
                          int32_t numofimages, int32_t flags, int32_t cnvmode);

// --- scaled draw ------------------------------------------------------------------------------------
void scale_lin_gen(int32_t px, int32_t py, int32_t sx, int32_t sy, timage image, int32_t flags, tmode& mode);
void scale_bnk_gen(int32_t px, int32_t py, int32_t sx, int32_t sy, timage image, int32_t flags, tmode& mode);

// Horizontal sampling rows: count = destination bytes, step = 16.16 source step.
void scale_8(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step);
void scale_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step);
void scale_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step);
void scale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step);

// Filter rows: source = first source row, destination = the work buffer, width in destination
// pixels; the reducing forms take fxy after fx.
void biscale_15(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab);
void biscale_16(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab);
void biscale_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab);
void biscale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab);
void biscaledown_15(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab);
void biscaledown_16(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab);
void biscaledown_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab);
void biscaledown_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab);

// --- prepared colour-keyed images --------------------------------------------------------------------
// A colour-keyed image made ready for drawing: its opaque spans (row, first pixel, length) with
// their pixels stored one after another. Drawing it copies the spans and never reads the
// destination; the pixels and the clipping are those of drawing the image as a sprite with the
// same key. Spans never overlap, so their order is free: they are kept in groups by length, each
// group in row order, and a draw copies each group's spans with one fixed sequence of moves.
struct tkeyedimage {
    struct span {
        uint16_t y, x, n; // row, first pixel and pixel count of one opaque span
    };
    static constexpr uint32_t groups = 7; // spans of 1-3, 4-7, 8-16, 17-32, 33-64, 65-128 and more bytes
    uint16_t sizex = 0, sizey = 0, bpp = 0, pixel = 0;
    // groups x (sizey + 1) entries: [g * (sizey + 1) + r] is the first span of group g in row r or
    // below, and the offset of its pixels in `data`
    std::vector<uint32_t> firstspan, firstdata;
    std::vector<span> spans;
    std::vector<uint8_t> data; // the opaque pixels as the sprite draw writes them, in span order
    bool ready() const { return pixel != 0; }
};

// Encodes `image` (8, 15, 16, 24 or 32 bits per pixel, not run-length) with transparent colour
// `transcol`, as the sprite draw tests its pixels. False (and `keyed` left empty) for other
// images or when memory runs out.
bool prepare_keyed(tkeyedimage& keyed, const timage& image, uint32_t transcol);
// The same with the image's own transparent colour.
bool prepare_keyed(tkeyedimage& keyed, const timage& image);
// Draws the prepared image at viewport-relative (x, y) on a linear or banked surface of the
// image's depth; nothing on surfaces of another depth.
void draw_keyed(tpelrin& surface, int32_t x, int32_t y, const tkeyedimage& keyed);

namespace pl_image {

// With cpummx in flags every switchable variable gets its vector variant, else the plain one;
// with cpummx and cpuavx2 the 15/16-bit rows and the 32-bit add, subtract and alpha rows get
// their AVX2 forms.
void switchcpuext(int32_t flags);

// Fills the four image-transfer slots of a surface's routine table (draw, convert, get, scale)
// with the linear or the banked routines.
void fill_transfer_slots(tpelrin& surface, bool banked);

} // namespace pl_image

void start_pl_image();

} // namespace pelrin
