// The 15- and 16-bit families: instances of the per-depth routines. Storage-only routines serve
// both depths; add, subtract and alpha follow the packing.
#include "pelrin/drivers/drv_1516.h"

#include "pelrin/drivers/pixel_routines.h"

namespace pelrin {

using pixel::banked;
using pixel::linear;
using pixel::px15;
using pixel::px1516;
using pixel::px16;

// The pixel value is stored as it is, without looking at its channels, so the px1516 instance does
// not need to know whether green has 5 or 6 bits.
void pp_1516_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::pp<px1516, linear>(x, y, col, m); }
uint32_t gp_1516_lin(int32_t x, int32_t y, tmode& m) { return pixel::gp<px1516, linear>(x, y, m); }
// Channel arithmetic depends on where each channel ends, and green has 5 bits here but 6 in
// addp_16_lin, so px1516 cannot stand in for px15 or px16.
void addp_15_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px15, linear>(x, y, col, m); }
void subp_15_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px15, linear>(x, y, col, m); }
void addp_16_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px16, linear>(x, y, col, m); }
void subp_16_lin(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px16, linear>(x, y, col, m); }
// alpha_span_15_lin blends through the same px15 type, so a change to its blend alters single
// pixels and spans together.
void ap_15_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px15, linear>(x, y, col, alpha, m);
}
void ap_16_lin(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px16, linear>(x, y, col, alpha, m);
}
// The last template argument is false here and true in hline_1516_bnk; the 32-bit pair differs in
// the same way.
void hline_1516_lin(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& m) {
    pixel::hline<px1516, linear, false>(x1, y1, sizex, col, m);
}
// Position and length are 16-bit, unlike those of hline_1516_lin: a caller's 40000 arrives as
// -25536 before pixel::vline sees it.
void vline_1516_lin(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& m) {
    pixel::vline<px1516, linear>(x1, y1, sizey, col, m);
}
// flags goes through to pixel::pline unchanged, so its meaning is settled there for both
// addressing policies.
void pline_1516_lin(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& m) {
    pixel::pline<px1516, linear>(x1, y1, sizex, col, flags, m);
}
void line_1516_lin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    pixel::line<px1516, linear>(x1, y1, x2, y2, col, m);
}
// The coordinates are unsigned, so a caller's -1 arrives as 65535 and cannot be recognised as
// negative.
uint32_t calcofs_1516_lin(uint16_t x, uint16_t y, tmode& m) {
    return pixel::calcofs<px1516, linear>(x, y, m);
}

// From here on the signatures repeat those of the linear set and only the addressing policy
// changes, so one function pointer type holds either form.
void pp_1516_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::pp<px1516, banked>(x, y, col, m); }
uint32_t gp_1516_bnk(int32_t x, int32_t y, tmode& m) { return pixel::gp<px1516, banked>(x, y, m); }
void addp_15_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px15, banked>(x, y, col, m); }
void subp_15_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px15, banked>(x, y, col, m); }
void addp_16_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::addp<px16, banked>(x, y, col, m); }
void subp_16_bnk(int32_t x, int32_t y, uint32_t col, tmode& m) { pixel::subp<px16, banked>(x, y, col, m); }
void ap_15_bnk(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px15, banked>(x, y, col, alpha, m);
}
void ap_16_bnk(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& m) {
    pixel::ap<px16, banked>(x, y, col, alpha, m);
}
void hline_1516_bnk(int32_t x1, int32_t y1, int32_t sizex, uint32_t col, tmode& m) {
    pixel::hline<px1516, banked, true>(x1, y1, sizex, col, m);
}
void vline_1516_bnk(int16_t x1, int16_t y1, int16_t sizey, uint32_t col, tmode& m) {
    pixel::vline<px1516, banked>(x1, y1, sizey, col, m);
}
void pline_1516_bnk(int16_t x1, int16_t y1, int16_t sizex, uint32_t col, int32_t flags, tmode& m) {
    pixel::pline<px1516, banked>(x1, y1, sizex, col, flags, m);
}
void line_1516_bnk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& m) {
    pixel::line<px1516, banked>(x1, y1, x2, y2, col, m);
}
uint32_t calcofs_1516_bnk(uint16_t x, uint16_t y, tmode& m) {
    return pixel::calcofs<px1516, banked>(x, y, m);
}

} // namespace pelrin
