// The 24- and 32-bit families: instances of the per-depth routines.
#include "pelrin/drivers/drv_2432.h"

#include "pelrin/drivers/pixel_routines.h"

namespace pelrin {

using pixel::banked;
using pixel::linear;
using pixel::px24;
using pixel::px32;

// A pixel takes three bytes here, and 65536 is not a multiple of three, so a pixel could straddle
// two 64 KiB windows; this depth has linear instances only.
void pp_24_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::pp<px24, linear>(x, y, col, m); }
uint32_t gp_24_lin(int32_t x, int32_t y, tmode& m) { return pixel::gp<px24, linear>(x, y, m); }
void addp_24_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px24, linear>(x, y, col, m); }
void subp_24_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px24, linear>(x, y, col, m); }
// Shares px24 and its blend with alpha_span_24_lin, so single pixels and spans mix alike.
void ap_24_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px24, linear>(x, y, col, alpha, m);
}
// The last template argument is true although the surface is linear, whereas hline_1516_lin and
// hline_32_lin pass false; it therefore does not simply follow the addressing policy.
void hline_24_lin(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& m) {
    pixel::hline<px24, linear, true>(x1, y1, sizex, col, m);
}
// A length or coordinate above 32767 turns negative in the 16-bit parameters, while hline_24_lin
// keeps the full 32-bit value.
void vline_24_lin(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& m) {
    pixel::vline<px24, linear>(x1, y1, sizey, col, m);
}
void pline_24_lin(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& m) {
    pixel::pline<px24, linear>(x1, y1, sizex, col, flags, m);
}
void line_24_lin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    pixel::line<px24, linear>(x1, y1, x2, y2, col, m);
}
uint32_t calcofs_24_lin(uint16_t x, uint16_t y, tmode& m) { return pixel::calcofs<px24, linear>(x, y, m); }

// One px32 type serves storage and arithmetic alike, so this depth needs no split like the one
// between px1516, px15 and px16.
void pp_32_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::pp<px32, linear>(x, y, col, m); }
uint32_t gp_32_lin(int32_t x, int32_t y, tmode& m) { return pixel::gp<px32, linear>(x, y, m); }
void addp_32_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px32, linear>(x, y, col, m); }
void subp_32_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px32, linear>(x, y, col, m); }
// col is handed on with all 32 bits, whereas alpha_span cuts its colour to the low 24 bits before
// blending with px32.
void ap_32_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px32, linear>(x, y, col, alpha, m);
}
// Passes false as the last template argument; the banked twin passes true.
void hline_32_lin(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& m) {
    pixel::hline<px32, linear, false>(x1, y1, sizex, col, m);
}
void vline_32_lin(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& m) {
    pixel::vline<px32, linear>(x1, y1, sizey, col, m);
}
void pline_32_lin(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& m) {
    pixel::pline<px32, linear>(x1, y1, sizex, col, flags, m);
}
void line_32_lin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    pixel::line<px32, linear>(x1, y1, x2, y2, col, m);
}
// x and y are already reduced to 0 to 65535 on entry, so a negative coordinate is seen as a large
// one.
uint32_t calcofs_32_lin(uint16_t x, uint16_t y, tmode& m) { return pixel::calcofs<px32, linear>(x, y, m); }

// The banked set differs from the linear 32-bit set in its addressing policy, and in hline also in
// the last template argument.
void pp_32_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::pp<px32, banked>(x, y, col, m); }
uint32_t gp_32_bnk(int32_t x, int32_t y, tmode& m) { return pixel::gp<px32, banked>(x, y, m); }
void addp_32_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px32, banked>(x, y, col, m); }
void subp_32_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px32, banked>(x, y, col, m); }
void ap_32_bnk(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px32, banked>(x, y, col, alpha, m);
}
void hline_32_bnk(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& m) {
    pixel::hline<px32, banked, true>(x1, y1, sizex, col, m);
}
void vline_32_bnk(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& m) {
    pixel::vline<px32, banked>(x1, y1, sizey, col, m);
}
// Takes 16-bit positions and passes flags on untouched, just as pline_32_lin does.
void pline_32_bnk(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& m) {
    pixel::pline<px32, banked>(x1, y1, sizex, col, flags, m);
}
void line_32_bnk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    pixel::line<px32, banked>(x1, y1, x2, y2, col, m);
}
uint32_t calcofs_32_bnk(uint16_t x, uint16_t y, tmode& m) { return pixel::calcofs<px32, banked>(x, y, m); }

} // namespace pelrin
