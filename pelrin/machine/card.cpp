#include "pelrin/machine/card.h"

#include <algorithm>
#include <cstring>

#include "pelrin/platform/newfrontier.h"

namespace pelrin::machine {

uint32_t vbe_mode::storage_bytes() const {
    uint32_t sum = uint32_t(red_size) + green_size + blue_size + rsvd_size;
    uint32_t b = std::max<uint32_t>(bits, sum);
    return (b + 7) / 8;
}

uint32_t vbe_mode::line_bytes() const { return bytes_per_line ? bytes_per_line : width * storage_bytes(); }

vbe_mode make_mode(uint16_t number, uint16_t width, uint16_t height, uint8_t depth) {
    vbe_mode m;
    m.number = number;
    m.width = width;
    m.height = height;
    m.bits = depth;
    switch (depth) {
    case 15:
        m.red_size = 5, m.red_pos = 10, m.green_size = 5, m.green_pos = 5, m.blue_size = 5;
        m.rsvd_size = 1, m.rsvd_pos = 15;
        break;
    case 16:
        m.red_size = 5, m.red_pos = 11, m.green_size = 6, m.green_pos = 5, m.blue_size = 5;
        break;
    case 24:
        m.red_size = 8, m.red_pos = 16, m.green_size = 8, m.green_pos = 8, m.blue_size = 8;
        break;
    case 32:
        m.red_size = 8, m.red_pos = 16, m.green_size = 8, m.green_pos = 8, m.blue_size = 8;
        m.rsvd_size = 8, m.rsvd_pos = 24;
        break;
    }
    return m;
}

card_config default_card() {
    card_config c;
    static constexpr uint16_t sizes[][2] = {{320, 200},  {320, 240},  {400, 300},  {512, 384},
                                            {640, 400},  {640, 480},  {800, 600},  {1024, 768},
                                            {1152, 864}, {1280, 960}, {1280, 1024}};
    uint16_t number = 0x110;
    for (auto& s : sizes)
        for (uint8_t depth : {15, 16, 24, 32}) c.modes.push_back(make_mode(number++, s[0], s[1], depth));
    return c;
}

namespace {

struct card_data {
    card_config config = default_card();
    card_state st;
    std::vector<uint8_t> vram;
    // Strict windows: copies of video memory that the windows are mapped onto, each with the
    // offset it was taken from. Windows whose ranges overlap share one copy, so that what is
    // written through one window is read through the other, as on the card itself.
    struct shadow {
        uint32_t from = 0;
        std::vector<uint8_t> bytes;
    } shadows[2];
    uint8_t last_set = 1;    // of two windows at one segment, the one mapped there
    uint32_t mapped_lfb = 0; // linear address of the frame buffer mapping, 0 when none
    uint32_t calls[256] = {};
    uint32_t plain_calls[256] = {};
};

card_data& data() {
    static card_data* d = [] {
        auto* p = new card_data; // leaked: exit procedures may still reach the card
        p->vram.assign(p->config.memory, 0);
        return p;
    }();
    return *d;
}

uint32_t window_base(uint8_t w) {
    const card_config& c = data().config;
    return uint32_t(w == 0 ? c.win_a_segment : c.win_b_segment) * 16;
}
bool window_exists(uint8_t w) {
    const card_config& c = data().config;
    return ((w == 0 ? c.win_a_attributes : c.win_b_attributes) & 0x01) != 0;
}
uint32_t window_bytes() { return uint32_t(data().config.window_kib) * 1024; }
uint32_t window_offset(uint8_t w) {
    return data().st.window_pos[w] * uint32_t(data().config.granularity_kib) * 1024;
}

// Bytes of video memory a window at its position reaches.
uint32_t window_reach(uint8_t w) {
    uint32_t ofs = window_offset(w);
    uint32_t mem = uint32_t(data().vram.size());
    return ofs >= mem ? 0 : std::min(window_bytes(), mem - ofs);
}

// Strict windows only where the program draws through them: with the frame buffer in use, a
// stale window copy would overwrite what was drawn through it.
bool strict() { return data().config.strict_windows && !data().st.linear; }

// Copies what was written through strict windows into video memory; `release` also lets the
// copies go (the windows are remapped or unmapped next).
void write_back(bool release) {
    card_data& d = data();
    for (card_data::shadow& sh : d.shadows) {
        if (sh.from < d.vram.size() && !sh.bytes.empty())
            std::memcpy(d.vram.data() + sh.from, sh.bytes.data(),
                        std::min<size_t>(sh.bytes.size(), d.vram.size() - sh.from));
        if (release) sh = card_data::shadow{};
    }
}

// Maps the windows at their positions, after writing back what strict copies held. Two windows
// at one segment are one mapping: the window set last owns it.
void map_windows() {
    card_data& d = data();
    write_back(true);
    uint8_t active[2], n = 0;
    for (uint8_t w = 0; w < 2; ++w)
        if (window_exists(w)) active[n++] = w;
    if (n == 2 && window_base(0) == window_base(1)) active[0] = d.last_set, n = 1;
    if (!strict()) {
        for (uint8_t i = 0; i < n; ++i)
            map_linear(window_base(active[i]), window_reach(active[i]),
                       d.vram.data() + window_offset(active[i]));
        return;
    }
    const uint32_t size = window_bytes();
    const auto take = [&](card_data::shadow& sh, uint32_t from, uint32_t bytes) {
        sh.from = from;
        sh.bytes.assign(bytes, 0);
        if (from < d.vram.size())
            std::memcpy(sh.bytes.data(), d.vram.data() + from, std::min<size_t>(bytes, d.vram.size() - from));
    };
    const bool overlap =
        n == 2 && window_offset(0) < window_offset(1) + size && window_offset(1) < window_offset(0) + size;
    if (overlap) {
        const uint32_t lo = std::min(window_offset(0), window_offset(1));
        const uint32_t hi = std::max(window_offset(0), window_offset(1)) + size;
        take(d.shadows[0], lo, hi - lo);
        for (uint8_t w = 0; w < 2; ++w)
            map_linear(window_base(w), size, d.shadows[0].bytes.data() + (window_offset(w) - lo));
        return;
    }
    for (uint8_t i = 0; i < n; ++i) {
        const uint8_t w = active[i];
        take(d.shadows[w], window_offset(w), size);
        map_linear(window_base(w), size, d.shadows[w].bytes.data());
    }
}

void unmap_windows() {
    write_back(true);
    for (uint8_t w = 0; w < 2; ++w)
        if (window_exists(w)) map_linear(window_base(w), 0, nullptr);
}

} // namespace

const card_config& card() { return data().config; }
const card_state& state() { return data().st; }
uint8_t* video_memory() { return data().vram.data(); }

void configure_card(const card_config& config) {
    card_data& d = data();
    unmap_windows();
    if (d.mapped_lfb) map_linear(d.mapped_lfb, 0, nullptr);
    d.mapped_lfb = 0;
    d.config = config;
    d.st = card_state{};
    d.vram.assign(config.memory, 0);
    if (config.lfb_address) {
        map_linear(config.lfb_address, config.memory, d.vram.data());
        d.mapped_lfb = config.lfb_address;
    }
}

uint16_t mode_attributes(const vbe_mode& m) {
    if (m.attributes) return m.attributes;
    const card_config& c = data().config;
    // supported, extended information, colour, graphics; the frame buffer from VBE 2.0 on
    uint16_t a = 0x1B;
    if (c.lfb_address && c.vbe_version >= 0x200) a |= 0x80;
    return a;
}

const vbe_mode* find_mode(uint16_t number) {
    for (const vbe_mode& m : data().config.modes)
        if (m.number == number) return &m;
    return nullptr;
}

bool set_vbe_mode(uint16_t number, bool linear, bool clear) {
    card_data& d = data();
    const vbe_mode* m = find_mode(number);
    if (!m) return false;
    if (uint64_t(m->line_bytes()) * m->height > d.vram.size()) return false;
    if (linear && (d.config.lfb_address == 0 || !(mode_attributes(*m) & 0x80))) return false;
    unmap_windows();
    if (clear) std::fill(d.vram.begin(), d.vram.end(), uint8_t(0));
    d.st = card_state{};
    d.st.mode = m;
    d.st.linear = linear;
    d.st.bytes_per_line = m->line_bytes();
    d.last_set = 1;
    map_windows();
    return true;
}

void set_text_mode() {
    card_data& d = data();
    unmap_windows();
    d.st = card_state{};
}

bool set_window(uint8_t window, uint32_t position) {
    card_data& d = data();
    if (window > 1 || !window_exists(window) || !d.st.mode) return false;
    uint64_t ofs = uint64_t(position) * d.config.granularity_kib * 1024;
    if (ofs >= d.vram.size()) return false;
    d.st.window_pos[window] = position;
    d.last_set = window;
    map_windows();
    return true;
}

void sync_windows() {
    card_data& d = data();
    if (!d.st.mode) return;
    write_back(false);
}

bool set_line_length_bytes(uint32_t bytes) {
    card_data& d = data();
    if (!d.st.mode) return false;
    uint32_t min = d.st.mode->width * d.st.mode->storage_bytes();
    if (bytes < min || bytes > 0xFFFF || uint64_t(bytes) * d.st.mode->height > d.vram.size()) return false;
    d.st.bytes_per_line = bytes;
    return true;
}

bool set_display_start(uint16_t x, uint16_t y) {
    card_data& d = data();
    if (!d.st.mode) return false;
    uint64_t start = uint64_t(y) * d.st.bytes_per_line + uint64_t(x) * d.st.mode->storage_bytes();
    if (start >= d.vram.size()) return false;
    d.st.start_x = x;
    d.st.start_y = y;
    return true;
}

uint32_t vbe_calls(uint8_t function) { return data().calls[function]; }
void reset_call_counts() {
    std::fill(std::begin(data().calls), std::end(data().calls), 0u);
    std::fill(std::begin(data().plain_calls), std::end(data().plain_calls), 0u);
}
void count_vbe_call(uint8_t function) { ++data().calls[function]; }
uint32_t bios_calls(uint8_t ah) { return data().plain_calls[ah]; }
void count_bios_call(uint8_t ah) { ++data().plain_calls[ah]; }

} // namespace pelrin::machine
