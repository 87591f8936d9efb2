// Alpha-blended horizontal spans for 15, 16, 24 and 32 bits per pixel, linear and banked: each
// pixel of the span is mixed with the colour as the alpha pixel routine of its depth mixes it
// (ap_15, ap_16, ap_24, ap_32, fourth byte included), the surface's pattern choosing the pixels.
// They fill the routine-table slot proc_alpha_span (set4lin / set4bnk).
#pragma once

#include <cstdint>

#include "pelrin/core/surfaces.h"

namespace pelrin {

// x, y: ABSOLUTE surface coordinates of the first pixel; width: pixels (<= 0 draws nothing);
// col: an unpacked 24-bit colour (blue bits 0-7, green 8-15, red 16-23); alpha 0 draws nothing.
// Clipped against actviewport. Pattern rows follow the absolute y, bits the absolute x.
void alpha_span_15_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);
void alpha_span_16_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);
void alpha_span_24_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);
void alpha_span_32_lin(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);
void alpha_span_15_bnk(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);
void alpha_span_16_bnk(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);
void alpha_span_32_bnk(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha, tmode& mode);

} // namespace pelrin
