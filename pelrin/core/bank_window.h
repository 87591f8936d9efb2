// The walk of a banked screen's 64 KiB window: the one place that states how runs and rows are cut
// at the window's end and how the next bank is mapped.
//
// The rules:
// - A screen offset's high half is its bank, its low half the offset in the window (select).
// - A run of bytes is cut only where it would go past the window's end; the rest continues at
//   offset 0 of the next bank, mapped with incbank between the pieces. `unit` bytes stay
//   together: a unit that would straddle the end goes whole to the start of the next window (a
//   pixel of the row routines; unit 1 cuts at the exact byte).
// - An offset that reaches the window's end (or goes past it) stands for the same place in the
//   next bank (settle): the next bank is mapped then, or, for a lazy walk, just before the next
//   run, so that a walk that stops there leaves the bank alone.
// - The next row starts bpl bytes after the current row's start, counted from the bank in which
//   the current row started.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pelrin/core/surfaces.h"

namespace pelrin::bank_window {

constexpr uint32_t size = 0x10000;

// Maps the bank of a 32-bit screen offset when it is not mapped yet; returns the window offset.
inline uint32_t select(uint32_t ofs32) {
    const uint16_t bank = uint16_t(ofs32 >> 16);
    if (bank != lastbank) setbank(bank);
    return ofs32 & 0xFFFF;
}

// Host address of the whole window of selector `sel` as it is mapped now; resolve it again after
// each bank switch.
inline uint8_t* host(TSelector sel) { return ptr48(TSelOfs32{0, sel}, size); }

// Calls f(window offset, bytes of the run before the piece, piece bytes) for each non-empty piece
// of a run of `bytes` bytes from window offset `offset` (its bank mapped), and maps the next bank
// between pieces. Returns the offset after the run, which may be `size` (see settle); `banks`
// counts the banks mapped.
template <class F>
uint32_t for_each_run(uint32_t offset, uint32_t bytes, uint32_t unit, F&& f, uint32_t& banks) {
    uint32_t done = 0;
    while (bytes - done > size - offset) {
        const uint32_t piece = (size - offset) / unit * unit;
        if (piece) f(offset, done, piece);
        done += piece;
        incbank();
        ++banks;
        offset = 0;
    }
    if (bytes > done) f(offset, done, bytes - done);
    return offset + (bytes - done);
}
template <class F> uint32_t for_each_run(uint32_t offset, uint32_t bytes, uint32_t unit, F&& f) {
    uint32_t banks = 0;
    return for_each_run(offset, bytes, unit, f, banks);
}

// An offset at or past the window's end as the offset in the bank it lies in, mapping the banks
// on the way.
inline uint32_t settle(uint32_t offset) {
    while (offset >= size) offset -= size, incbank();
    return offset;
}

// The rows of a rectangle, `bpl` bytes apart, from window offset `offset` (its bank mapped).
class rows {
  public:
    rows(uint32_t offset, uint32_t bpl, bool lazy = false) : offset_(offset), bpl_(bpl), lazy_(lazy) {}

    // The window offset of the current row's start.
    uint32_t offset() {
        map_pending();
        return offset_;
    }
    // The pieces of the current row (for_each_run from its start).
    template <class F> void row(uint32_t bytes, uint32_t unit, F&& f) {
        map_pending();
        crossed_ = 0;
        for_each_run(offset_, bytes, unit, f, crossed_);
    }
    // How many rows from the current one, at most `left`, lie whole before the window's end:
    // rows that need no cut, to be done in one call.
    uint32_t rows_before_end(uint32_t bytes, uint32_t left) const {
        if (pending_ || offset_ + bytes > size) return 0;
        return bpl_ ? std::min(left, (size - bytes - offset_) / bpl_ + 1) : left;
    }
    // Past `count` rows (count = 1: the next row), counted from the current row's start.
    void next_rows(uint32_t count = 1) {
        uint64_t o = uint64_t(offset_) + uint64_t(count) * bpl_ - uint64_t(crossed_) * size;
        crossed_ = 0;
        while (o >= size) o -= size, ++pending_;
        offset_ = uint32_t(o);
        if (!lazy_) map_pending();
    }

  private:
    void map_pending() {
        for (; pending_; --pending_) incbank();
    }
    uint32_t offset_, bpl_;
    bool lazy_;
    uint32_t crossed_ = 0; // banks mapped while doing the current row
    uint32_t pending_ = 0; // banks to map before the next run (lazy walks)
};

} // namespace pelrin::bank_window
