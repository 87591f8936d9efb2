// Rotation about the image centre: the trigonometry once per column (a table in the scratch
// buffer) and once per row; the kernels then run on integers only.
#include <cmath>
#include <numbers>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"

namespace pelrin {

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
int32_t near_even(double v) { return int32_t(std::nearbyint(v)); }

} // namespace

uint16_t rotate_image(timage source, timage& dest, double angle, int32_t transcol) {
    // The depth is looked at first, before whether the source is open at all.
    const trotateproc k = fx::choose(
        "rotate_image", [keep = transcol == -1] { return fx::rotate_rules(keep); }, source);
    if (!k) return errfalsebpp;
    if (!image_opened(source)) return errnotopen;
    if (!image_opened(dest)) {
        if (uint16_t r =
                openimage(dest, uint16_t(source.sizex), uint16_t(source.sizey), source.bpp, 1, source.flags))
            return r;
    }
    if (dest.sizex > rotate_maxside || dest.sizey > rotate_maxside) return errtoolarge;
    if (dest.bpp != source.bpp) return errfalsebpp;

    // An angle without a value gives no positions at all; refused before any pixel changes.
    if (!std::isfinite(angle)) return errrangeerror;

    const int32_t w = dest.sizex, h = dest.sizey;
    if (w <= 0 || h <= 0) return errnoerror;
    const int32_t xaxis = w >> 1, yaxis = h >> 1;
    const double theta = (180.0 - angle) * std::numbers::pi / 180.0;
    const double s = std::sin(theta), c = std::cos(theta);

    int32_t* t = reinterpret_cast<int32_t*>(ptr48(gfxbufptr, 8 * uint32_t(w) + 8));
    double a = (-2.0 * xaxis) * s - 1.0, b = (-2.0 * xaxis) * c - 1.0 + source.sizex;
    for (int32_t i = 0; i < w; ++i) {
        t[2 * i] = near_even(a);
        t[2 * i + 1] = near_even(b);
        a += 2.0 * s;
        b += 2.0 * c;
    }
    t[2 * w] = source.sizex;
    t[2 * w + 1] = source.sizey;

    const double y = 2.0 * ((h - 1) - yaxis) + 1.0;
    double p = y * s, q = y * c + source.sizey;
    const TSelOfs32 src = ptr48_of(source.data, uint32_t(source.imagestart));
    for (int32_t r = 0; r < h; ++r) {
        k(src, uint32_t(source.bpl),
          ptr48_of(dest.data, uint32_t(dest.imagestart) + uint32_t(r) * uint32_t(dest.bpl)), uint32_t(w),
          gfxbufptr, near_even(p), near_even(q), uint32_t(transcol));
        p -= 2.0 * s;
        q -= 2.0 * c;
    }
    return errnoerror;
}

} // namespace pelrin
