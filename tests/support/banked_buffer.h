// A banked frame buffer for tests: video memory shown one 64 KiB slice at a time through a window
// selector, moved by the global setbank / incbank / decbank exactly as the virtual card moves its
// window (a descriptor at linear 0xA0000 re-pointed with map_linear on each switch).
//
// strict: the window is backed by its own 64 KiB buffer, copied to and from video memory at each
// switch, so a write past the window's end lands outside that buffer and is caught by the
// sanitizer instead of silently reaching the next bank.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::test {

// The mode record of a test surface of `sel`: cleared, then the geometry, memory and device.
inline void set_mode_fields(tpelrin& s, uint16_t bpp, uint16_t resx, uint16_t resy, uint32_t bpl,
                            TSelector sel, uint32_t memsize, int32_t flags, int device) {
    s.clear_fields();
    s.mode.bpp = bpp;
    s.mode.pixel = (bpp + 7u) / 8u;
    s.mode.bpl = bpl;
    s.mode.resx = s.mode.visx = resx;
    s.mode.resy = s.mode.visy = resy;
    s.mode.flags = flags;
    s.mode.writeptr = s.mode.readptr = sel;
    s.mode.memsize = memsize;
    s.mode.device = uint8_t(device);
    s.mode.linestyle = lnsdefault;
    s.mode.pattern = ptdefault;
}

class banked_buffer {
  public:
    static constexpr uint32_t window_base = 0xA0000;
    static constexpr uint32_t bank_size = 0x10000;

    explicit banked_buffer(uint32_t bytes, bool strict = false)
        : video_(((bytes + bank_size - 1) / bank_size) * bank_size, 0), strict_(strict) {
        if (strict_) window_buf_ = std::make_unique<uint8_t[]>(bank_size);
        sel_ = CreateDescriptor(window_base, bank_size);
        current() = this;
        saved_set_ = setbank, saved_inc_ = incbank, saved_dec_ = decbank;
        setbank = on_setbank, incbank = on_incbank, decbank = on_decbank;
        lastbank = 0xFFFF;
        map(0);
        mapped_ = 0;
    }
    ~banked_buffer() {
        flush();
        map_linear(window_base, 0, nullptr);
        FreeDescriptor(sel_);
        setbank = saved_set_, incbank = saved_inc_, decbank = saved_dec_;
        current() = nullptr;
    }
    banked_buffer(const banked_buffer&) = delete;
    banked_buffer& operator=(const banked_buffer&) = delete;

    TSelector window() const { return sel_; }
    uint32_t size() const { return uint32_t(video_.size()); }
    // Video memory as drawn so far (the strict window is written back first). With a strict
    // window this is a view for reading: the window's copy would not see bytes written here and
    // would put its own back at the next switch; clear() and load() keep both in step.
    uint8_t* video() {
        flush();
        return video_.data();
    }
    // Fills video memory (and a strict window) with one byte value.
    void clear(uint8_t v) {
        std::memset(video_.data(), v, video_.size());
        refresh_window();
    }
    void load(const uint8_t* bytes, uint32_t count) {
        std::memcpy(video_.data(), bytes, std::min<size_t>(count, video_.size()));
        refresh_window();
    }
    uint32_t switches() const { return switches_; }
    uint16_t mapped() const { return mapped_; }

    // A banked surface of this memory: mode record, viewport, banked routine table, colour procs.
    void setup(tpelrin& s, uint16_t bpp, uint16_t resx, uint16_t resy, uint32_t bpl) {
        set_mode_fields(s, bpp, resx, resy, bpl, sel_, size(), 0, dvscreen);
        setviewport(s, 0, 0, int16_t(resx - 1), int16_t(resy - 1));
        set4bnk(s);
        set_colour_procs(s);
    }

  private:
    static banked_buffer*& current() {
        static banked_buffer* c = nullptr;
        return c;
    }
    void map(uint16_t bank) {
        if (uint64_t(bank + 1) * bank_size > video_.size()) {
            // A bank beyond video memory shows nothing: any access through the window faults.
            flush();
            map_linear(window_base, 0, nullptr);
            mapped_ = bank;
            beyond_ = true;
            return;
        }
        if (strict_) {
            flush();
            std::memcpy(window_buf_.get(), video_.data() + uint64_t(bank) * bank_size, bank_size);
            map_linear(window_base, bank_size, window_buf_.get());
        } else {
            map_linear(window_base, bank_size, video_.data() + uint64_t(bank) * bank_size);
        }
        mapped_ = bank;
        beyond_ = false;
    }
    // A strict window mapped inside video memory takes its bytes again (one past it has none).
    void refresh_window() {
        if (strict_ && !beyond_)
            std::memcpy(window_buf_.get(), video_.data() + uint64_t(mapped_) * bank_size, bank_size);
    }
    void flush() {
        if (strict_ && !beyond_)
            std::memcpy(video_.data() + uint64_t(mapped_) * bank_size, window_buf_.get(), bank_size);
    }
    static void on_setbank(uint16_t bank) {
        lastbank = bank;
        current()->switches_++;
        current()->map(bank);
    }
    static void on_incbank() { on_setbank(uint16_t(lastbank + 1)); }
    static void on_decbank() { on_setbank(uint16_t(lastbank - 1)); }

    std::vector<uint8_t> video_;
    bool strict_;
    std::unique_ptr<uint8_t[]> window_buf_;
    TSelector sel_ = 0;
    uint16_t mapped_ = 0;
    bool beyond_ = false;
    uint32_t switches_ = 0;
    tsetbank saved_set_ = nullptr;
    tbankstep saved_inc_ = nullptr, saved_dec_ = nullptr;
};

// A linear surface over a block of its own, with the same geometry, for side-by-side drawings.
class linear_buffer {
  public:
    explicit linear_buffer(uint32_t bytes, uint32_t displayofs = 0) : ofs_(displayofs) {
        GetMem32(sel_, int32_t(bytes + displayofs));
        size_ = bytes;
        std::memset(selbase(sel_), 0, bytes + displayofs);
    }
    ~linear_buffer() { FreeMem32(sel_); }
    linear_buffer(const linear_buffer&) = delete;
    linear_buffer& operator=(const linear_buffer&) = delete;

    uint8_t* video() { return selbase(sel_) + ofs_; }
    uint8_t* block() { return selbase(sel_); }
    uint32_t size() const { return size_; }
    TSelector selector() const { return sel_; }
    void clear(uint8_t v) { std::memset(video(), v, size_); }
    void load(const uint8_t* bytes, uint32_t count) { std::memcpy(video(), bytes, std::min(count, size_)); }

    void setup(tpelrin& s, uint16_t bpp, uint16_t resx, uint16_t resy, uint32_t bpl) {
        set_mode_fields(s, bpp, resx, resy, bpl, sel_, size_, mdlinear, dvmemory);
        s.mode.displayofs = ofs_;
        setviewport(s, 0, 0, int16_t(resx - 1), int16_t(resy - 1));
        set4lin(s);
        set_colour_procs(s);
    }

  private:
    TSelector sel_ = 0;
    uint32_t size_ = 0;
    uint32_t ofs_ = 0;
};

} // namespace pelrin::test
