// Pictures as 0xRRGGBB pixels, row by row: read from PNG files (captures, screenshots) and
// compared, reporting the first few differing pixels by their place.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelrin::test {

// The pixels of a PNG file; empty (and w, h untouched) when it cannot be read.
inline std::vector<uint32_t> read_png_rgb(const std::string& path, uint32_t& w, uint32_t& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> out;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    img.format = PNG_FORMAT_BGRA;
    w = img.width, h = img.height;
    out.resize(size_t(w) * h);
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) out.clear();
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

// Adds a failure for each of the first `most` pixels where `got` and `want` differ, and one when
// their sizes differ; answers the number of failures added.
inline int report_pixel_differences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                    uint32_t width, const char* got_name, const char* want_name,
                                    int most = 5) {
    int bad = 0;
    if (got.size() != want.size()) {
        ADD_FAILURE() << got_name << " has " << got.size() << " pixels, " << want_name << " " << want.size();
        ++bad;
    }
    const size_t n = got.size() < want.size() ? got.size() : want.size();
    for (size_t i = 0; i < n && bad < most; ++i)
        if (got[i] != want[i]) {
            ++bad;
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << std::hex << ": " << got_name << " "
                          << got[i] << ", " << want_name << " " << want[i];
        }
    return bad;
}

} // namespace pelrin::test
