// Pixel, span and line routines for 15 and 16 bits per pixel, linear and banked. Routines that only
// move storage serve both depths (_1516_); add, subtract and alpha exist once per packing.
#pragma once

#include <cstdint>

#include "pelrin/core/surfaces.h"

namespace pelrin {

// Each _lin routine has a _bnk twin with the same signature, so a caller can switch between them
// through one pointer type; a parameter changed here must change in the twin too.
void pp_1516_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
uint32_t gp_1516_lin(int32_t x, int32_t y, tmode& mode);
// Choose the suffix by packing, not by storage size: both depths take two bytes per pixel, and
// setupvideo_vesa sets bpp to 15 when the green channel has 5 bits.
void addp_15_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_15_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
void addp_16_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_16_lin(int32_t x, int32_t y, uint32_t col, tmode& mode);
void ap_15_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void ap_16_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void hline_1516_lin(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& mode);
// The 16-bit parameters narrow what the caller passes, so 40000 becomes -25536; hline and line
// take 32-bit values.
void vline_1516_lin(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& mode);
void pline_1516_lin(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& mode);
void line_1516_lin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& mode);
// Takes unsigned coordinates, so negative ones have to be clipped away before the call.
uint32_t calcofs_1516_lin(uint16_t x, uint16_t y, tmode& mode);

void pp_1516_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
uint32_t gp_1516_bnk(int32_t x, int32_t y, tmode& mode);
void addp_15_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_15_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
void addp_16_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
void subp_16_bnk(int32_t x, int32_t y, uint32_t col, tmode& mode);
// Has to mix as alpha_span_15_bnk does, since both are built on px15.
void ap_15_bnk(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void ap_16_bnk(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
void hline_1516_bnk(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& mode);
void vline_1516_bnk(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& mode);
void pline_1516_bnk(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& mode);
void line_1516_bnk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& mode);
uint32_t calcofs_1516_bnk(uint16_t x, uint16_t y, tmode& mode);

} // namespace pelrin
