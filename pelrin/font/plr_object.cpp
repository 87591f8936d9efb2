// The PLR font object: construction, release, attributes, sub-font choice and measuring.
#include <cstring>

#include "pelrin/font/font_text.h"

namespace pelrin {

using namespace fonttext;

bool tplr::finish_init() {
    if (font.flags & fnmulti) setfontsize(0);
    fnsizex = fnsizey = is_vector(font) ? 1.0 : 0.0;
    // The colour-level table has 128 entries; a grey-level font with more levels cannot be drawn.
    if (!is_vector(font) && font.bpp >= 2 && font.bpp <= 7 && font.usedcolors > 127) return false;
    if (font.usedcolors > 1) {
        GetMem32(fnbmp8data, 512);
        if (fnbmp8data == 0) return false;
        // Level 0, and every level the font does not define, is black.
        FillLong32(ptr48_of(fnbmp8data), 128, 0);
    }
    return true;
}

bool tplr::init(TStream32& stream) {
    close(); // an object used again must not keep its old font
    tplfont::init();
    fnalign = ttextalign{0, 0};
    fnangle = 0.0;
    fnflags = 0;
    if (!load_from(stream)) return false;
    if (!finish_init()) {
        close();
        return false;
    }
    return true;
}

void tplr::close() {
    tplfont::close();
    if (fnbmp8data != 0) FreeMem32(fnbmp8data);
    if (font_loaded(font)) {
        TSelector sel = font.data;
        FreeMem32(sel);
    }
    std::memset(&font, 0, sizeof font);
}

void tplr::setfontattributes(int32_t xalign, int32_t yalign, int32_t flags) {
    fnalign.x = int16_t(xalign);
    fnalign.y = int16_t(yalign);
    fnflags = flags;
}

void tplr::setfontsize(double size) {
    if (font.numofsubfonts != 0 && loaded()) {
        if (size > font.numofsubfonts) size = font.numofsubfonts;
        if (!(size >= 0)) size = 0; // no sub-font below the first
        const fontdata::view v(font);
        const uint32_t k = uint32_t(size);
        const uint64_t at = (uint64_t(font.numofsubfonts) + 1) * v.count * 4 + uint64_t(k) * 40;
        // A record outside the block is absent: the current sub-font stays.
        if (v.ok() && v.fits(at, sizeof(tsubfont)))
            std::memcpy(reinterpret_cast<uint8_t*>(&font) + 88, v.base + at, sizeof(tsubfont));
    }
    fnsizex = fnsizey = size;
}

int32_t tplr::width(const std::string& s) {
    if (!loaded() || s.empty()) return 0;
    if (s.size() > 255) return width(s.substr(0, 255));
    if (fnangle != 0 && fnangle != 180) {
        const double a = fnangle;
        fnangle = 0;
        const int32_t r = height(s);
        fnangle = a;
        return r;
    }
    const fontdata::view v(font);
    const uint16_t dist = font.distance;
    const uint16_t absent = uint16_t(dist + ((font.flags & fnfixed) ? font.sizex : uint16_t(font.spacer)));
    uint16_t total = 0;
    if (font.flags & fnfixed) {
        total = uint16_t(s.size() * (dist + font.sizex));
    } else if (is_vector(font)) {
        for (unsigned char c : s) total = uint16_t(total + dist + vector_advance(*this, v, c));
    } else if (font.bpp == 1) {
        const uint32_t k = subfont(*this);
        for (unsigned char c : s) {
            fontdata::bit_glyph g;
            total = uint16_t(total + (fontdata::get_bit_glyph(v, k, c, font.bpl, g) ? dist + g.w : absent));
        }
    } else if (is_grey(font)) {
        const uint32_t k = (font.flags & fnanimate) ? 0 : subfont(*this);
        for (unsigned char c : s) {
            fontdata::grey_glyph g;
            // Sums wrap at 16 bits, whatever the record holds.
            const uint32_t adv =
                fontdata::get_grey_glyph(v, k, c, g) ? dist + uint32_t(g.addx) + g.sizex : absent;
            total = uint16_t(total + adv);
        }
    } else {
        total = uint16_t(s.size() * absent);
    }
    if (font.flags & fnanipos) total = uint16_t(total + font.randomx);
    total = uint16_t(total - dist);
    return total;
}

int32_t tplr::height(const std::string& s) {
    if (!loaded() || s.empty()) return 0;
    if (s.size() > 255) return height(s.substr(0, 255));
    if (fnangle != 0 && fnangle != 180) {
        const double a = fnangle;
        fnangle = 0;
        const int32_t r = width(s);
        fnangle = a;
        return r;
    }
    int64_t h = 0;
    const fontdata::view v(font);
    if (font.flags & fnfixed) {
        h = font.sizey;
    } else if (is_vector(font)) {
        h = vector_height(*this, s);
    } else if (font.bpp == 1) {
        const uint32_t k = subfont(*this);
        for (unsigned char c : s) {
            fontdata::bit_glyph g;
            if (fontdata::get_bit_glyph(v, k, c, font.bpl, g) && g.h > h) h = g.h;
        }
    } else if (is_grey(font)) {
        const uint32_t k = (font.flags & fnanimate) ? 0 : subfont(*this);
        for (unsigned char c : s) {
            fontdata::grey_glyph g;
            if (fontdata::get_grey_glyph(v, k, c, g)) {
                const int32_t gh = int32_t(uint32_t(g.addy) + g.sizey);
                if (gh > h) h = gh;
            }
        }
    }
    // A hostile glyph may reach the top of the 32-bit range: the sum is pinned there, as the
    // aligned positions are.
    if (font.flags & fnanipos) h += font.randomy;
    return pin32(h);
}

} // namespace pelrin
