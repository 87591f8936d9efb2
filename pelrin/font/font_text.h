// Inner routines of text output shared by the font object's files.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "pelrin/font/font_glyphs.h"
#include "pelrin/font/pl_font.h"

namespace pelrin::fonttext {

// To the nearest integer, exact halves to the even one.
inline int32_t near(double v) {
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN; // also NaN
    if (r > 2147483647.0) return INT32_MAX;
    return int32_t(r);
}

// Positions and measures worked out in 64 bits, pinned to the 32-bit range: far outside any
// surface either way, so clipping drops them, and no sum of file values can overflow.
inline int32_t pin32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : int32_t(v));
}

// The sub-font every glyph is taken from: the integer part of the size, within the font's range.
inline uint32_t subfont(const tplr& f) {
    const double s = f.fnsizex;
    if (!(s >= 1.0)) return 0;
    const double n = f.font.numofsubfonts;
    return uint32_t(s < n ? s : n);
}

inline bool is_vector(const tfont& f) { return (f.flags & fnvector) != 0; }
inline bool is_grey(const tfont& f) { return !is_vector(f) && f.bpp >= 2 && f.bpp <= 32; }

// Vector branches (text_vector.cpp).
uint16_t vector_advance(const tplr& f, const fontdata::view& v, uint8_t c);
int32_t vector_height(const tplr& f, const std::string& s);
void vector_write(tplr& f, tpelrin& screen, int32_t x, int32_t y, const std::string& s, int32_t col);

// Unrotated 1-bit text straight into surface memory (text_fast.cpp). False when the surface is
// of a kind the fast path does not handle; nothing is drawn then.
bool bits_fast(const tplr& f, tpelrin& screen, int32_t x, int32_t y, const std::string& s, uint32_t col);

} // namespace pelrin::fonttext
