// The demo's pictures, drawn with Pelrin's own surfaces, primitives, fonts and effects.
#include "demo/makeimages/pictures.h"

#include <algorithm>
#include <cmath>

#include "pelrin/all.h"

namespace plnimages {

using namespace pelrin;

namespace {

constexpr double pi = 3.14159265358979323846;

uint8_t clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// A 32-bit image with a surface on it.
struct canvas {
    timage img{};
    tplmem surf;
    canvas(uint16_t w, uint16_t h) {
        openimage(img, w, h, 32, 1, 0);
        surf.init(img);
        surf.fillrect(0, 0, w - 1, h - 1, 0, 0);
    }
    ~canvas() {
        surf.close();
        closeimage(img);
    }
    uint8_t* at(int32_t x, int32_t y) {
        return selbase(img.data) + img.imagestart + size_t(y) * uint32_t(img.bpl) + size_t(x) * 4;
    }
    uint32_t rgb(double r, double g, double b) { return surf.rgb(clamp8(r), clamp8(g), clamp8(b)); }
    // R, G, B of the image (stored B, G, R, spare) with alpha from `alpha` or opaque.
    picture take(canvas* alpha = nullptr) {
        picture p;
        p.w = uint32_t(img.sizex), p.h = uint32_t(img.sizey);
        p.px.resize(size_t(p.w) * p.h * 4);
        for (uint32_t y = 0; y < p.h; ++y)
            for (uint32_t x = 0; x < p.w; ++x) {
                const uint8_t* s = at(int32_t(x), int32_t(y));
                uint8_t* d = &p.px[(size_t(y) * p.w + x) * 4];
                d[0] = s[2], d[1] = s[1], d[2] = s[0];
                d[3] = alpha ? alpha->at(int32_t(x), int32_t(y))[1] : 255;
            }
        return p;
    }
};

void disc(tpelrin& s, int32_t cx, int32_t cy, int32_t r, uint32_t col) {
    for (int32_t dy = -r; dy <= r; ++dy) {
        const int32_t half = int32_t(std::sqrt(double(r) * r - double(dy) * dy));
        s.hline(cx - half, cy + dy, 2 * half + 1, col);
    }
}

// White lettering on black: the glyph mask of `text`, centred on (cx, cy).
void letter(canvas& c, const std::string& font, double size, int32_t cx, int32_t cy,
            const std::string& text) {
    tttf f;
    if (!f.init(font)) return;
    f.setfontsize(size);
    const int32_t w = f.width(text), h = f.height(text);
    f.write(c.surf, cx - w / 2, cy - h / 2, text, int32_t(c.surf.rgb(255, 255, 255)));
}

} // namespace

picture make_background_tile() {
    canvas c(64, 64);
    // Light brushed steel: soft diagonal waves that repeat every 64 pixels both ways.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const double a = 2 * pi * (x + y) / 64.0, b = 2 * pi * (x - y) / 32.0;
            const double v = 188 + 10 * std::sin(a) + 6 * std::cos(b) + 4 * std::sin(2 * pi * x / 8.0);
            c.surf.putpixel(x, y, c.rgb(v - 8, v, v + 14));
        }
    // A fine engraved grid, darker on one side and lighter on the other.
    c.surf.hline(0, 0, 64, c.rgb(150, 158, 176));
    c.surf.vline(0, 0, 64, c.rgb(150, 158, 176));
    c.surf.hline(0, 32, 64, c.rgb(214, 220, 232));
    c.surf.vline(32, 0, 64, c.rgb(214, 220, 232));
    return c.take();
}

std::vector<uint8_t> logo_palette() {
    std::vector<uint8_t> pal;
    // 96 steps of deep blue to sky blue for the plate, 96 of brown to gold for the letters,
    // 64 greys for the edges and the subtitle.
    for (int i = 0; i < 96; ++i)
        pal.insert(pal.end(), {uint8_t(8 + i / 2), uint8_t(16 + i), uint8_t(48 + 2 * i)});
    for (int i = 0; i < 96; ++i)
        pal.insert(pal.end(),
                   {uint8_t(96 + i * 159 / 95), uint8_t(48 + i * 170 / 95), uint8_t(8 + i * 72 / 95)});
    for (int i = 0; i < 64; ++i) pal.insert(pal.end(), {uint8_t(i * 4), uint8_t(i * 4), uint8_t(i * 4)});
    return pal;
}

picture make_logo(const std::string& font) {
    canvas c(250, 50), mask(250, 50), sub(250, 50);
    for (int32_t y = 0; y < 50; ++y) c.surf.hline(0, y, 250, c.rgb(10 + y / 3.0, 20 + y * 1.2, 60 + y * 2.2));
    c.surf.line(0, 0, 249, 0, c.rgb(200, 200, 200), 0);
    c.surf.line(0, 49, 249, 49, c.rgb(40, 40, 40), 0);
    c.surf.line(0, 0, 0, 49, c.rgb(200, 200, 200), 0);
    c.surf.line(249, 0, 249, 49, c.rgb(40, 40, 40), 0);
    letter(mask, font, 24, 125, 20, "PELRIN");
    letter(sub, font, 7, 125, 41, "software graphics library");
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 250; ++x) {
            if (mask.at(x, y)[1]) {
                // Gold letters, lighter towards the top, with a dark shadow below right.
                c.surf.putpixel(x, y, c.rgb(255 - y * 3, 200 - y * 3, 40));
                if (x + 2 < 250 && y + 2 < 50 && !mask.at(x + 2, y + 2)[1])
                    c.surf.putpixel(x + 2, y + 2, c.rgb(6, 10, 30));
            }
            if (sub.at(x, y)[1]) c.surf.putpixel(x, y, c.rgb(220, 220, 220));
        }
    return c.take();
}

picture make_landscape() {
    canvas c(320, 240);
    // Evening sky, sun, two mountain ranges and a lake that mirrors the sky.
    for (int32_t y = 0; y < 150; ++y) {
        const double t = y / 150.0;
        c.surf.hline(0, y, 320, c.rgb(40 + 215 * t, 30 + 120 * t * t, 110 - 60 * t));
    }
    disc(c.surf, 210, 118, 34, c.rgb(255, 236, 150));
    disc(c.surf, 210, 118, 28, c.rgb(255, 250, 205));
    for (int32_t x = 0; x < 320; ++x) {
        const double far = 112 + 18 * std::sin(x / 23.0) + 9 * std::sin(x / 7.3 + 1.0);
        const double near = 132 + 14 * std::sin(x / 41.0 + 2.0) + 5 * std::sin(x / 11.0);
        c.surf.vline(x, int32_t(far), 150 - int32_t(far), c.rgb(90, 60, 110));
        c.surf.vline(x, int32_t(near), 150 - int32_t(near), c.rgb(40, 28, 60));
    }
    for (int32_t y = 150; y < 240; ++y) {
        const double t = (y - 150) / 90.0;
        c.surf.hline(0, y, 320, c.rgb(200 - 150 * t, 110 - 70 * t, 90 + 20 * t));
        if (y % 6 == 0) c.surf.hline(170 + int32_t(18 * t), y, 80 - int32_t(36 * t), c.rgb(255, 226, 160));
    }
    return c.take();
}

picture make_plasma() {
    canvas c(320, 240);
    // A cool plasma of crossing waves with a ring of lines over it.
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const double dx = x - 160.0, dy = y - 120.0;
            const double v = std::sin(x / 19.0) + std::sin(y / 13.0) + std::sin((x + y) / 27.0) +
                             std::sin(std::sqrt(dx * dx + dy * dy) / 9.0);
            c.surf.putpixel(x, y,
                            c.rgb(60 + 50 * std::sin(v * pi / 2), 90 + 80 * std::sin(v * pi / 2 + 2.1),
                                  170 + 80 * std::sin(v * pi / 2 + 4.2)));
        }
    for (int i = 0; i < 36; ++i) {
        const double a = i * pi / 18, b = a + pi * 7 / 18;
        c.surf.aaline(160 + int32_t(100 * std::cos(a)), 120 + int32_t(100 * std::sin(a)),
                      160 + int32_t(100 * std::cos(b)), 120 + int32_t(100 * std::sin(b)),
                      c.rgb(255, 255, 255));
    }
    return c.take();
}

picture make_flare() {
    canvas c(320, 240);
    // A bright core, a soft halo, eight rays and a few lens rings, all light on black.
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const double dx = x - 160.0, dy = y - 120.0, r = std::sqrt(dx * dx + dy * dy);
            const double ang = std::atan2(dy, dx);
            const double core = 255 * std::exp(-r * r / 180.0);
            const double halo = 150 * std::exp(-r / 38.0);
            const double rays = 120 * std::pow(std::fabs(std::cos(4 * ang)), 60) * std::exp(-r / 90.0);
            const double ring =
                50 * std::exp(-std::pow((r - 70) / 3.0, 2)) + 30 * std::exp(-std::pow((r - 105) / 5.0, 2));
            const double v = core + halo + rays;
            c.surf.putpixel(x, y, c.rgb(v + ring * 0.6, v * 0.85 + ring, v * 0.55 + ring * 1.3));
        }
    return c.take();
}

picture make_title(const std::string& font) {
    canvas c(288, 64), mask(288, 64);
    letter(mask, font, 30, 144, 30, "PELRIN");
    // The alpha map: the letters opaque, a soft glow around them from blurring a copy.
    canvas glow(288, 64);
    glow.surf.draw(0, 0, mask.img, 0);
    for (int i = 0; i < 12; ++i) blur_image(glow.img);
    canvas alpha(288, 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 288; ++x) {
            const double m = mask.at(x, y)[1], g = std::min(255.0, glow.at(x, y)[1] * 3.0);
            alpha.surf.putpixel(x, y, alpha.rgb(0, std::max(m, g * 0.8), 0));
            // Letters run from white-gold at the top to orange; the glow is a warm yellow.
            if (m)
                c.surf.putpixel(x, y, c.rgb(255, 250 - y * 2.4, 200 - y * 3.0));
            else
                c.surf.putpixel(x, y, c.rgb(255, 200, 60));
        }
    return c.take(&alpha);
}

picture make_sprite(const std::string& font) {
    canvas c(96, 96), alpha(96, 96), mask(96, 96);
    letter(mask, font, 34, 48, 46, "P");
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 96; ++x) {
            const double dx = x - 47.5, dy = y - 47.5, r = std::sqrt(dx * dx + dy * dy);
            // A glass orb: opaque rim, a translucent body, the letter solid inside.
            double a = r < 40 ? 150 : r < 46 ? 255 : 0;
            if (r >= 46 && r < 48) a = 255 * (48 - r) / 2;
            double red = 20 + dx, green = 160 - r * 2, blue = 255 - r;
            if (r >= 40) red = 230, green = 240, blue = 255;
            if (mask.at(x, y)[1]) red = 255, green = 210, blue = 60, a = 255;
            c.surf.putpixel(x, y, c.rgb(red, green, blue));
            alpha.surf.putpixel(x, y, alpha.rgb(0, a, 0));
        }
    return c.take(&alpha);
}

} // namespace plnimages
