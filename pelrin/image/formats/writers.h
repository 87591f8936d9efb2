// The picture writers behind saveimage: each encodes the current frame of an image into bytes in
// memory (saveimage.cpp writes them to the file whole).
#pragma once

#include <cstdint>
#include <vector>

namespace pelrin {
struct timage;
}

namespace pelrin::formats {

// The current frame's pixels as the writers take them: palette indices (one byte each) with the
// palette as trgb entries, or rows of blue, green, red.
struct flat_picture {
    uint32_t w = 0, h = 0;
    bool indexed = false, grey = false;
    uint32_t colours = 0; // palette entries (indexed)
    uint8_t palette[256][4] = {};
    std::vector<uint8_t> pixels; // w bytes (indexed) or 3 w bytes a row, top row first
};
uint16_t flatten(const timage& image, flat_picture& out);

uint16_t encode_bmp(const flat_picture& p, std::vector<uint8_t>& out);
uint16_t encode_pcx(const flat_picture& p, std::vector<uint8_t>& out);
uint16_t encode_jpeg(const flat_picture& p, int32_t quality, std::vector<uint8_t>& out);

} // namespace pelrin::formats
