// PNG files of the demo's pictures, written with the library's own PNG writer.
#include <cstring>

#include "demo/makeimages/pictures.h"
#include "pelrin/all.h"

namespace plnimages {

using namespace pelrin;

namespace {

// An image of the picture's size, closed on leaving.
struct image_of {
    timage img{};
    image_of(const picture& p, uint16_t bpp, int32_t flags) {
        openimage(img, uint16_t(p.w), uint16_t(p.h), bpp, 1, flags);
    }
    ~image_of() { closeimage(img); }
    uint8_t* row(uint32_t y) { return selbase(img.data) + img.imagestart + size_t(y) * uint32_t(img.bpl); }
    bool save(const std::string& path) { return image_opened(img) && savepng(path, img) == errnoerror; }
};

// The picture's R, G, B, A as 32-bit pixels (blue first); with `alpha` the image says it has one.
bool write_direct(const std::string& path, const picture& p, bool alpha) {
    image_of im(p, 32, alpha ? imalpha : 0);
    if (!image_opened(im.img)) return false;
    if (alpha) im.img.flags |= imalpha;
    for (uint32_t y = 0; y < p.h; ++y) {
        const uint8_t* s = &p.px[size_t(y) * p.w * 4];
        uint8_t* d = im.row(y);
        for (uint32_t x = 0; x < p.w; ++x, s += 4, d += 4) d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    }
    return im.save(path);
}

} // namespace

bool write_rgb(const std::string& path, const picture& p) { return write_direct(path, p, false); }
bool write_rgba(const std::string& path, const picture& p) { return write_direct(path, p, true); }

bool write_palette(const std::string& path, const picture& p, const std::vector<uint8_t>& palette_rgb) {
    const size_t entries = palette_rgb.size() / 3;
    if (entries == 0 || entries > 256) return false;
    image_of im(p, 8, impalette);
    if (!image_opened(im.img)) return false;
    uint8_t* pal = selbase(im.img.data) + im.img.palstart;
    std::memset(pal, 0, 1024);
    for (size_t e = 0; e < entries; ++e)
        pal[4 * e] = palette_rgb[3 * e + 2], pal[4 * e + 1] = palette_rgb[3 * e + 1],
                pal[4 * e + 2] = palette_rgb[3 * e];
    // Each pixel takes the nearest entry, distances weighted as the eye sees them.
    for (uint32_t y = 0; y < p.h; ++y) {
        uint8_t* d = im.row(y);
        for (uint32_t x = 0; x < p.w; ++x) {
            const uint8_t* c = &p.px[(size_t(y) * p.w + x) * 4];
            int best = 0, bestd = 1 << 30;
            for (size_t e = 0; e < entries; ++e) {
                const int dr = c[0] - palette_rgb[3 * e], dg = c[1] - palette_rgb[3 * e + 1],
                          db = c[2] - palette_rgb[3 * e + 2];
                const int dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (dist < bestd) bestd = dist, best = int(e);
            }
            d[x] = uint8_t(best);
        }
    }
    return im.save(path);
}

} // namespace plnimages
