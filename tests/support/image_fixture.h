// Opened images filled with seeded bytes, and little-endian pixel access, for tests that compare
// an image routine's result with a model pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"

namespace pelrin::test {

// A pixel of n bytes, lowest byte first.
inline uint32_t load_le(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
inline void store_le(uint8_t* p, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// True when two opened images of one size and depth hold the same pixels in their current frames.
// Only the pixels count: the bytes that pad a row to its length are never written by a draw or a
// get, and a new block holds whatever the memory held before.
inline bool same_pixels(const timage& a, const timage& b) {
    if (a.sizex != b.sizex || a.sizey != b.sizey || a.bpp != b.bpp) return false;
    const size_t row = (size_t(a.sizex) * (a.bpp == 15 ? 16 : a.bpp) + 7) / 8;
    const uint8_t* pa = selbase(a.data) + a.imagestart;
    const uint8_t* pb = selbase(b.data) + b.imagestart;
    for (int32_t y = 0; y < a.sizey; ++y)
        if (std::memcmp(pa + size_t(y) * a.bpl, pb + size_t(y) * b.bpl, row) != 0) return false;
    return true;
}

// An opened image whose whole block (spare bytes too) holds seeded bytes; the seed mixes in the
// size and depth, so that images of one test differ. Closed on leaving, locked or not.
struct seeded_image {
    timage im{};
    seeded_image(int w, int h, uint16_t bpp, int32_t flags = 0, uint32_t seed = 1) {
        EXPECT_EQ(openimage(im, uint16_t(w), uint16_t(h), bpp, 1, flags), errnoerror);
        std::mt19937 rng(seed * 977 + uint32_t(w * 31 + h * 7 + bpp));
        uint8_t* b = selbase(im.data);
        for (int32_t i = 0; i < im.size; ++i) b[i] = uint8_t(rng());
    }
    ~seeded_image() {
        im.flags &= ~imlocked;
        closeimage(im);
    }
    seeded_image(const seeded_image&) = delete;
    seeded_image& operator=(const seeded_image&) = delete;

    uint8_t* row(int y) const { return selbase(im.data) + im.imagestart + y * im.bpl; }
    uint32_t px(int x, int y) const { return load_le(row(y) + x * im.pixel, uint32_t(im.pixel)); }
    // The whole block.
    std::vector<uint8_t> bytes() const {
        const uint8_t* b = selbase(im.data);
        return std::vector<uint8_t>(b, b + im.size);
    }
    // The pixels only, row by row.
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> v;
        for (int y = 0; y < im.sizey; ++y)
            for (int x = 0; x < im.sizex; ++x) v.push_back(px(x, y));
        return v;
    }
};

} // namespace pelrin::test
