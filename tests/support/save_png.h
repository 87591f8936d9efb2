// Saves a surface's pixels as a PNG file in the test build folder, so that a failed drawing test
// leaves something to look at.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifndef PELRIN_TEST_BINARY_DIR
#define PELRIN_TEST_BINARY_DIR "."
#endif

namespace pelrin::test {

// Pixels of 15, 16, 24 or 32 bits (blue in the low bits) to 8-bit RGB. Returns the file path, or
// an empty string when the file could not be written.
inline std::string save_png(const std::string& name, const uint8_t* pixels, uint32_t width, uint32_t height,
                            uint32_t bpl, uint32_t bpp) {
    const std::string path = std::string(PELRIN_TEST_BINARY_DIR) + "/" + name + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + size_t(y) * bpl;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t r, g, b;
            if (bpp == 15 || bpp == 16) {
                const uint32_t v = p[2 * x] | (p[2 * x + 1] << 8);
                b = uint8_t((v & 0x1F) << 3);
                g = bpp == 16 ? uint8_t(((v >> 5) & 0x3F) << 2) : uint8_t(((v >> 5) & 0x1F) << 3);
                r = bpp == 16 ? uint8_t(((v >> 11) & 0x1F) << 3) : uint8_t(((v >> 10) & 0x1F) << 3);
            } else {
                const uint8_t* q = p + size_t(x) * (bpp / 8);
                b = q[0], g = q[1], r = q[2];
            }
            row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return path;
}

} // namespace pelrin::test
