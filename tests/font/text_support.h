// Surfaces for text tests (linear and banked, every depth) and an independent model of 1-bit text:
// glyph bitmaps placed by the stated pen arithmetic onto a canvas of packed colours.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/font_builder.h"
#include "support/banked_buffer.h"
#include "support/save_png.h"

namespace pelrin::test {

// A drawing target of one depth, linear or banked, cleared to a byte value.
struct target {
    uint16_t bpp;
    bool banked;
    uint16_t w, h;
    uint32_t bpl, bytes;
    std::unique_ptr<linear_buffer> lin;
    std::unique_ptr<banked_buffer> bnk;
    tpelrin s;

    target(uint16_t depth, bool bank, uint16_t width, uint16_t height)
        : bpp(depth), banked(bank), w(width), h(height) {
        bytes = depth == 24 ? 3 : (depth + 7) / 8;
        bpl = uint32_t(w) * bytes;
        if (banked) {
            bnk = std::make_unique<banked_buffer>(bpl * h, true);
            bnk->setup(s, bpp, w, h, bpl);
        } else {
            lin = std::make_unique<linear_buffer>(bpl * h);
            lin->setup(s, bpp, w, h, bpl);
        }
        clear(0);
    }
    void clear(uint8_t v) { banked ? bnk->clear(v) : lin->clear(v); }
    uint8_t* mem() { return banked ? bnk->video() : lin->video(); }
    uint32_t at(int x, int y) {
        const uint8_t* p = mem() + size_t(y) * bpl + size_t(x) * bytes;
        uint32_t v = 0;
        for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    std::vector<uint32_t> picture() {
        std::vector<uint32_t> out(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out[size_t(y) * w + size_t(x)] = at(x, y);
        return out;
    }
    std::string name() const { return std::to_string(bpp) + (banked ? "_bnk" : "_lin"); }
    void save(const std::string& test) { save_png(test + "_" + name(), mem(), w, h, bpl, bpp); }
};

// The canvas a correct drawing leaves: packed colours, background 0.
struct canvas {
    int w, h;
    std::vector<uint32_t> px;
    canvas(int width, int height) : w(width), h(height), px(size_t(width) * height, 0) {}
    void set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + size_t(x)] = c;
    }
    // Clipped to a rectangle, as the surface's viewport clips.
    void set_in(int x, int y, uint32_t c, int x1, int y1, int x2, int y2) {
        if (x >= x1 && x <= x2 && y >= y1 && y <= y2) set(x, y, c);
    }
};

// Counts differing pixels and saves the surface when there are any.
inline int compare(target& t, const canvas& want, const std::string& test) {
    auto got = t.picture();
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want.px[i]) {
            if (bad < 5)
                ADD_FAILURE() << t.name() << ": pixel (" << i % t.w << ", " << i / t.w << ") is " << std::hex
                              << got[i] << " want " << want.px[i];
            ++bad;
        }
    if (bad) t.save(test);
    return bad;
}

// Only which pixels are lit, for drawings where overlapping glyphs add up.
inline int compare_lit(target& t, const canvas& want, const std::string& test) {
    auto got = t.picture();
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if ((got[i] != 0) != (want.px[i] != 0)) {
            if (bad < 5)
                ADD_FAILURE() << t.name() << ": pixel (" << i % t.w << ", " << i / t.w << ") lit "
                              << (got[i] != 0);
            ++bad;
        }
    if (bad) t.save(test);
    return bad;
}

// A model glyph: width and rows of '#'.
struct model_glyph {
    int w;
    std::vector<std::string> rows;
};

} // namespace pelrin::test
