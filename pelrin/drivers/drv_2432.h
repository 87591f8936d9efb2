// Pixel, span and line routines for 24 and 32 bits per pixel: 24 and 32 bits on linear surfaces,
// 32 bits on banked screens. A 24-bit surface is always linear.
#pragma once

#include <cstdint>

#include "pelrin/core/surfaces.h"

namespace pelrin {

// The 24-bit set has no banked twins, so a routine table for banked screens has nothing to take
// from it.
void pp_24_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
uint32_t gp_24_lin(int32_t x, int32_t y, tmode& mode);
void addp_24_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_24_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
// The colour is one 32-bit value and alpha a separate byte, so alpha is not read out of the top
// byte of col.
void ap_24_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void hline_24_lin(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& mode);
// Coordinates and length are narrowed to signed 16 bits at the call, while hline_24_lin and
// line_24_lin keep 32 bits.
void vline_24_lin(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& mode);
void pline_24_lin(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& mode);
void line_24_lin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& mode);
uint32_t calcofs_24_lin(uint16_t x, uint16_t y, tmode& mode);

// These signatures match the 24-bit ones above and the banked ones below, so a table slot can hold
// whichever fits the surface.
void pp_32_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
uint32_t gp_32_lin(int32_t x, int32_t y, tmode& mode);
void addp_32_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_32_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
// Blends the fourth byte too, as alpha_span_32_lin does.
void ap_32_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void hline_32_lin(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& mode);
void vline_32_lin(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& mode);
void pline_32_lin(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& mode);
void line_32_lin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& mode);
uint32_t calcofs_32_lin(uint16_t x, uint16_t y, tmode& mode);

// Use these when setupvideo_vesa has left mdlinear clear: the surface is then reached through a
// window that shows one bank at a time.
void pp_32_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
uint32_t gp_32_bnk(int32_t x, int32_t y, tmode& mode);
void addp_32_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_32_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
void ap_32_bnk(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void hline_32_bnk(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& mode);
void vline_32_bnk(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& mode);
void pline_32_bnk(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& mode);
void line_32_bnk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& mode);
// Coordinates are unsigned 16-bit values, so clip negative ones before the call.
uint32_t calcofs_32_bnk(uint16_t x, uint16_t y, tmode& mode);

} // namespace pelrin
