// PNG files of the demo's pictures, written with libpng's simplified interface.
#include "demo/makeimages/pictures.h"

#include <png.h>

namespace plnimages {

namespace {

bool write(const std::string& path, png_uint_32 w, png_uint_32 h, png_uint_32 format, const void* pixels,
           const void* colormap = nullptr, png_uint_32 entries = 0) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = format;
    img.colormap_entries = entries;
    return png_image_write_to_file(&img, path.c_str(), 0, pixels, 0, colormap) != 0;
}

} // namespace

bool write_rgb(const std::string& path, const picture& p) {
    std::vector<uint8_t> rows(size_t(p.w) * p.h * 3);
    for (size_t i = 0; i < size_t(p.w) * p.h; ++i) {
        rows[3 * i] = p.px[4 * i], rows[3 * i + 1] = p.px[4 * i + 1], rows[3 * i + 2] = p.px[4 * i + 2];
    }
    return write(path, p.w, p.h, PNG_FORMAT_RGB, rows.data());
}

bool write_rgba(const std::string& path, const picture& p) {
    return write(path, p.w, p.h, PNG_FORMAT_RGBA, p.px.data());
}

bool write_palette(const std::string& path, const picture& p, const std::vector<uint8_t>& palette_rgb) {
    std::vector<uint8_t> index(size_t(p.w) * p.h);
    const size_t entries = palette_rgb.size() / 3;
    for (size_t i = 0; i < index.size(); ++i) {
        const uint8_t* c = &p.px[4 * i];
        int best = 0, bestd = 1 << 30;
        for (size_t e = 0; e < entries; ++e) {
            const int dr = c[0] - palette_rgb[3 * e], dg = c[1] - palette_rgb[3 * e + 1],
                      db = c[2] - palette_rgb[3 * e + 2];
            const int dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (dist < bestd) bestd = dist, best = int(e);
        }
        index[i] = uint8_t(best);
    }
    return write(path, p.w, p.h, PNG_FORMAT_RGB_COLORMAP, index.data(), palette_rgb.data(),
                 png_uint_32(entries));
}

} // namespace plnimages
