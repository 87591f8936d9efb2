// Drawing primitives of every surface (methods of tpelrin, surfaces.h) and the circle and ellipse
// table builders.
#pragma once

#include <cstdint>

#include "pelrin/core/surfaces.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

// Half-widths of a midpoint circle of radius r, rows 0 ... r from the top (r + 1 16-bit entries),
// written from offset 0 of the block of table.Selector.
void calc_circle(TSelOfs32 table, uint16_t r);
// Negative half-widths of an ellipse, rows 0 ... b - 1 from the top (b 16-bit entries), written
// from offset 0 of the block of table.Selector.
void calc_ellipse(TSelOfs32 table, int32_t a, int32_t b);

} // namespace pelrin
