// Stroked (vector) fonts: advances, height and drawing by lines, scaled and rotated.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "pelrin/font/font_text.h"

namespace pelrin::fonttext {

uint16_t vector_advance(const tplr& f, const fontdata::view& v, uint8_t c) {
    fontdata::vec_glyph g;
    if (!fontdata::get_vec_glyph(v, c, g)) return uint16_t(f.font.spacer);
    return uint16_t(near(g.sizex * f.fnsizex));
}

int32_t vector_height(const tplr& f, const std::string& s) {
    const fontdata::view v(f.font);
    int32_t h = 0;
    for (unsigned char c : s) {
        fontdata::vec_glyph g;
        if (fontdata::get_vec_glyph(v, c, g) && g.sizey > h) h = g.sizey;
    }
    return near(h * f.fnsizex);
}

void vector_write(tplr& f, tpelrin& screen, int32_t x, int32_t y, const std::string& s, int32_t col) {
    const fontdata::view v(f.font);
    const double sx = f.fnsizex, sy = f.fnsizey;
    const double rad = f.fnangle * std::numbers::pi / 180.0;
    const double sn = std::sin(rad), cn = std::cos(rad);
    const bool turned = f.fnangle != 0;
    const int32_t flags = (f.fnflags & textantialias) ? lnantialias : 0;
    // Quarter turns fill the band from y to y + width beside x, as bitmap text does: upward text
    // starts at the bottom of the band, downward text has the tops of its glyphs on the right.
    int32_t ox = x, oy = y;
    if (turned) {
        const int32_t a = near(f.fnangle);
        const double keep = f.fnangle;
        f.fnangle = 0;
        if (a == 90)
            oy = pin32(int64_t(y) + f.width(s));
        else if (a == 270)
            ox = pin32(int64_t(x) + f.height(s));
        f.fnangle = keep;
    }
    // A point at (along, down) from the start of the string, rotated about the origin.
    auto at = [&](double along, double down, int32_t& px, int32_t& py) {
        px = pin32(int64_t(ox) + near(cn * along + sn * down));
        py = pin32(int64_t(oy) + near(-sn * along + cn * down));
    };
    int32_t p = x;
    for (unsigned char c : s) {
        fontdata::vec_glyph g;
        int32_t adv;
        if (!fontdata::get_vec_glyph(v, c, g)) {
            adv = uint16_t(f.font.spacer);
        } else {
            int32_t penx, peny;
            if (turned)
                at(p - x, 0, penx, peny);
            else
                penx = p, peny = y;
            for (uint16_t i = 0; i < g.n; ++i) {
                const tvecpoint& q = g.pts[i];
                int32_t tx, ty;
                if (turned) {
                    at(p - x + q.x * sx, q.y * sy, tx, ty);
                } else {
                    tx = pin32(int64_t(p) + near(q.x * sx));
                    ty = pin32(int64_t(y) + near(q.y * sy));
                }
                if (q.code != 1) screen.line(penx, peny, tx, ty, uint32_t(col), flags);
                penx = tx;
                peny = ty;
            }
            adv = uint16_t(near(g.sizex * sx));
        }
        p = pin32(int64_t(p) + adv + f.font.distance);
    }
}

} // namespace pelrin::fonttext
