// Span kernels: copying, filling and combining runs of bytes or pixels inside large blocks.
//
// Every kernel takes 48-bit pointers (source before destination) and a 32-bit count of BYTES;
// pixel kernels work on count/2 (15/16 bpp), count/3 (24 bpp) or count/4 (32 bpp) whole pixels
// and leave the remaining bytes alone. A count of 0 does nothing. Kernels never clip: they do
// exactly the run they are given, and resolve each pointer once per call.
//
// `col` is a packed pixel of the destination's encoding: byte kernels use its low byte, 16-bit
// kernels its low 16 bits, 24-bit kernels its low three bytes (memory order byte 0, 1, 2).
// Pattern kernels touch pixel i of the run when bit ((8 - ((xphase + i) & 7)) & 7) of `row` is
// set; with xphase = the run's absolute start x this anchors the pattern to the surface.
//
// Switchable kernels are reached through the procedure pointers below, which start at the plain
// (_386) forms; switchcpuext (core/switching.h) moves them to the vector (_mmx) forms. Both give
// the same bytes, except that the vector 32-bit saturating kernels (addfill_32, subfill_32,
// pattadd_32, pattsub_32) saturate byte 3 as well, while the plain ones leave it as it was.
//
// Copies run forwards: where source and destination overlap with the destination higher, the
// result is that of the four-byte-unit loop (see platform/forward_copy.h). The combining kernels
// (xor2screen, ...) expect source and destination to be the same run or not to overlap.
#pragma once

#include <cstdint>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

// --- kernel signatures ---------------------------------------------------------------------------

using move_kernel = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// Copies `rows` rows of `width` bytes; after each row the source advances by srcstride and the
// destination by dststride bytes (row start to row start).
using movemul_kernel = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride,
                                int32_t dststride, uint32_t rows);
using fill_kernel = void (*)(TSelOfs32 dst, uint32_t count, uint32_t col);
using patt_kernel = void (*)(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
// `count` ELEMENTS (bytes or 16-bit words), each in 0 .. range-1.
using rand_kernel = void (*)(TSelOfs32 dst, uint32_t count, uint32_t range);

// --- procedure pointers (initial values: the plain forms) ---------------------------------------

extern constinit move_kernel move2;          // never switched
extern constinit move_kernel backmove2;      // starts at move2_386, never switched
extern constinit move_kernel move2screen;    // aligns the destination
extern constinit move_kernel movefromscreen; // aligns the source
extern constinit movemul_kernel movemul2screen;
extern constinit move_kernel xor2screen;
extern constinit move_kernel and2screen;
extern constinit move_kernel or2screen;

extern constinit fill_kernel fillbyte; // never switched
extern constinit fill_kernel fill8screen;
extern constinit fill_kernel fillword;
extern constinit fill_kernel fill16screen;
extern constinit fill_kernel fill24; // never switched
extern constinit fill_kernel fill24screen;
extern constinit fill_kernel filldword;
extern constinit fill_kernel fill32screen;

extern constinit fill_kernel fillxor_1516;
extern constinit fill_kernel fillxor_32;
extern constinit fill_kernel addfill_32;
extern constinit fill_kernel subfill_32;
extern constinit patt_kernel pattadd_32;
extern constinit patt_kernel pattsub_32;
extern constinit patt_kernel pattxor_32;

// --- copies --------------------------------------------------------------------------------------

void move2_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// Copy from the last byte downwards (byte by byte in effect, also where the runs overlap).
void backmove2_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void backmove2_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void move2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void move2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void move2screen_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void movefromscreen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void movefromscreen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void movemul2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows);
void movemul2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows);

// dst byte = dst byte OP src byte
void xor2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void and2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void or2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);

// --- solid fills ---------------------------------------------------------------------------------

void fillbyte_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillword_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col);
void fill24_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void fill24_mmx(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillword_avx2(TSelOfs32 dst, uint32_t count, uint32_t col);
void fill24_avx2(TSelOfs32 dst, uint32_t count, uint32_t col);
void filldword_avx2(TSelOfs32 dst, uint32_t count, uint32_t col);
void filldword_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void filldword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col);

// --- exclusive-or fills --------------------------------------------------------------------------

void fillxor_1516_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillxor_1516_mmx(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillxor_24_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillxor_32_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillxor_32_mmx(TSelOfs32 dst, uint32_t count, uint32_t col);

// --- saturating fills: each channel = min(channel + col channel, max) / max(channel - col, 0) ---

void addfill_15(TSelOfs32 dst, uint32_t count, uint32_t col);
void addfill_16(TSelOfs32 dst, uint32_t count, uint32_t col);
void addfill_24_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void addfill_32_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void subfill_15(TSelOfs32 dst, uint32_t count, uint32_t col);
void subfill_16(TSelOfs32 dst, uint32_t count, uint32_t col);
void subfill_24_386(TSelOfs32 dst, uint32_t count, uint32_t col);
void subfill_32_386(TSelOfs32 dst, uint32_t count, uint32_t col);

// --- pattern kernels -----------------------------------------------------------------------------

void fillpatt_8(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void fillpatt_1516(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void fillpatt_24(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void fillpatt_32(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);

void pattxor_1516(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattxor_24_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattxor_32_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);

void pattadd_15(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattadd_16(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattadd_24_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattadd_32_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);

void pattsub_15(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattsub_16(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattsub_24_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattsub_32_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);

// --- random arrays on the run time's shared seed (platform/random.h) ----------------------------

// For each element: RandSeed = RandSeed * 134775813 + 1, element = ((RandSeed >> 16) * range) >> 16
// (the product taken modulo 2^32), stored as a byte / 16-bit word.
void randarray_byte(TSelOfs32 dst, uint32_t count, uint32_t range);
void randarray_word(TSelOfs32 dst, uint32_t count, uint32_t range);

} // namespace pelrin
