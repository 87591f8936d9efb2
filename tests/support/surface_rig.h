// A linear or banked test surface over a buffer of its own: rows `spare` bytes longer than their
// pixels and, when linear, the pixels `offset` bytes into their block, so that routines which
// miss the line length or the data offset show it. mem() is pixel (0, 0).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pelrin/core/surfaces.h"
#include "support/banked_buffer.h"

namespace pelrin::test {

struct surface_rig {
    std::unique_ptr<banked_buffer> bank;
    std::unique_ptr<linear_buffer> lin;
    std::unique_ptr<tpelrin> s = std::make_unique<tpelrin>();
    uint32_t bpp, pixel, resx, resy, bpl, size;
    bool banked;

    surface_rig(uint32_t bpp_, uint32_t resx_, uint32_t resy_, bool banked_, uint32_t spare, uint32_t offset)
        : bpp(bpp_), pixel((bpp_ + 7) / 8), resx(resx_), resy(resy_), bpl(resx_ * pixel + spare),
          size(bpl * resy_), banked(banked_) {
        if (banked) {
            bank = std::make_unique<banked_buffer>(size);
            bank->setup(*s, uint16_t(bpp), uint16_t(resx), uint16_t(resy), bpl);
        } else {
            lin = std::make_unique<linear_buffer>(size, offset);
            lin->setup(*s, uint16_t(bpp), uint16_t(resx), uint16_t(resy), bpl);
        }
    }
    uint8_t* mem() { return banked ? bank->video() : lin->video(); }
    void clear(uint8_t v) {
        if (banked)
            bank->clear(v);
        else
            lin->clear(v);
    }
    void load(const std::vector<uint8_t>& v) {
        if (banked)
            bank->load(v.data(), uint32_t(v.size()));
        else
            lin->load(v.data(), uint32_t(v.size()));
    }
    std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(mem(), mem() + size); }
    uint32_t switches() const { return banked ? bank->switches() : 0; }
};

} // namespace pelrin::test
