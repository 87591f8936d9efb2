// Addressing policies of the per-depth drivers: a linear surface (memory image or linear frame
// buffer) and a banked screen seen through one 64 KiB window moved by the bank globals.
#pragma once

#include <cstdint>

#include "pelrin/core/bank_window.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::pixel {

constexpr uint32_t window_size = bank_window::size;

struct linear {
    static constexpr bool is_banked = false;
    // Offset of absolute (X, Y) without displayofs.
    static uint32_t offset(uint32_t x, uint32_t y, uint32_t bytes, const tmode& m) {
        return y * m.bpl + x * bytes;
    }
    // Host address of one pixel at absolute (X, Y).
    static uint8_t* pixel(uint32_t x, uint32_t y, uint32_t bytes, tmode& m) {
        return ptr48(TSelOfs32{m.displayofs + offset(x, y, bytes, m), m.writeptr}, bytes);
    }
};

struct banked {
    static constexpr bool is_banked = true;
    // The 32-bit offset of absolute (X, Y) on the active page: high half the bank, low half the
    // window offset. Y + pageadd and bpl are taken in 16 bits.
    static uint32_t offset(uint32_t x, uint32_t y, uint32_t bytes, const tmode& m) {
        return uint32_t(uint16_t(y + uint32_t(m.pageadd))) * uint32_t(uint16_t(m.bpl)) + x * bytes;
    }
    // Maps the bank of a 32-bit offset when it is not mapped yet; returns the window offset.
    static uint32_t select(uint32_t ofs32) { return bank_window::select(ofs32); }
    static uint8_t* pixel(uint32_t x, uint32_t y, uint32_t bytes, tmode& m) {
        return ptr48(TSelOfs32{select(offset(x, y, bytes, m)), m.writeptr}, bytes);
    }
    // Host address of the whole window as it is mapped now; resolve again after each switch.
    static uint8_t* window(const tmode& m) { return bank_window::host(m.writeptr); }
};

} // namespace pelrin::pixel
