// PNG files of presented frames, written with libpng.
#include <png.h>

#include <cstdio>
#include <vector>

#include "pelrin/machine/display.h"

namespace pelrin::machine {

bool write_png_rgb(const std::string& path, const frame& f) {
    if (f.width == 0 || f.height == 0) return false;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(f.width) * 3);
    volatile bool ok = false; // set after setjmp
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, fp);
        png_set_IHDR(png, info, f.width, f.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (uint32_t y = 0; y < f.height; ++y) {
            const uint32_t* src = f.pixels.data() + size_t(y) * f.width;
            for (uint32_t x = 0; x < f.width; ++x) {
                row[3 * x] = uint8_t(src[x] >> 16);
                row[3 * x + 1] = uint8_t(src[x] >> 8);
                row[3 * x + 2] = uint8_t(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(fp) == 0 && ok;
}

} // namespace pelrin::machine
