#include "pelrin/machine/display.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pelrin/machine/card.h"
#include "pelrin/platform/exitproc.h"

namespace pelrin::machine {

namespace {

class headless_backend final : public display_backend {
  public:
    const char* name() const override { return "headless"; }
    void show(const frame*) override {}
    bool shows() const override { return false; }
};

using clock = std::chrono::steady_clock;
constexpr auto refresh = std::chrono::microseconds(16667);

struct display_data {
    std::unique_ptr<display_backend> backend = std::make_unique<headless_backend>();
    clock::time_point last_present{};
    clock::time_point last_retrace{};
    std::string capture_dir;
    std::string last_capture;
    uint32_t captured = 0;
    frame previous; // the last captured frame
    frame work;
};

display_data& data() {
    static auto* d = new display_data; // leaked: exit procedures still present
    return *d;
}

// Widens a channel of `size` bits to 8 by repeating its bits.
inline uint32_t widen(uint32_t v, uint32_t size) {
    if (size == 0) return 0;
    if (size >= 8) return v >> (size - 8);
    uint32_t r = 0;
    int shift = 8 - int(size);
    while (shift > -int(size)) {
        r |= shift >= 0 ? v << shift : v >> -shift;
        shift -= int(size);
    }
    return r & 0xFF;
}

void capture(const frame& f) {
    display_data& d = data();
    if (d.capture_dir.empty()) return;
    if (f.width == d.previous.width && f.height == d.previous.height && f.pixels == d.previous.pixels) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05u.png", unsigned(d.captured));
    std::string path = d.capture_dir + name;
    if (write_png_rgb(path, f)) {
        d.last_capture = path;
        ++d.captured;
        d.previous = f;
    }
}

} // namespace

bool current_frame(frame& f) {
    const card_state& st = state();
    if (!st.mode) return false;
    sync_windows();
    const vbe_mode& m = *st.mode;
    f.width = m.width;
    f.height = m.height;
    f.pixels.assign(size_t(f.width) * f.height, 0);
    const uint8_t* vram = video_memory();
    const uint64_t memsize = card().memory;
    const uint32_t pix = m.storage_bytes();
    const uint64_t start = uint64_t(st.start_y) * st.bytes_per_line + uint64_t(st.start_x) * pix;
    // Channel tables: 8-bit results for every value of each channel.
    uint8_t lut[3][256];
    const uint8_t sizes[3] = {m.red_size, m.green_size, m.blue_size};
    const uint8_t pos[3] = {m.red_pos, m.green_pos, m.blue_pos};
    for (int c = 0; c < 3; ++c)
        for (uint32_t v = 0; v < 256; ++v) lut[c][v] = uint8_t(widen(v & ((1u << sizes[c]) - 1), sizes[c]));
    for (uint32_t y = 0; y < f.height; ++y) {
        uint64_t row = start + uint64_t(y) * st.bytes_per_line;
        uint32_t* out = f.pixels.data() + size_t(y) * f.width;
        for (uint32_t x = 0; x < f.width; ++x) {
            uint64_t at = row + uint64_t(x) * pix;
            if (at + pix > memsize) break; // past the card's memory: black
            uint32_t v = 0;
            std::memcpy(&v, vram + at, pix);
            uint32_t r = lut[0][(v >> pos[0]) & ((1u << sizes[0]) - 1) & 0xFF];
            uint32_t g = lut[1][(v >> pos[1]) & ((1u << sizes[1]) - 1) & 0xFF];
            uint32_t b = lut[2][(v >> pos[2]) & ((1u << sizes[2]) - 1) & 0xFF];
            out[x] = r << 16 | g << 8 | b;
        }
    }
    return true;
}

void present(present_reason why) {
    display_data& d = data();
    auto now = clock::now();
    if ((why == present_reason::key_poll || why == present_reason::timer_wait) &&
        now - d.last_present < refresh) {
        d.backend->pump();
        return;
    }
    if (why == present_reason::retrace && d.backend->paced()) {
        auto next = d.last_retrace + refresh;
        if (now < next) std::this_thread::sleep_until(next);
        now = clock::now();
        d.last_retrace = now;
    }
    d.last_present = now;
    if (!d.backend->shows() && d.capture_dir.empty()) return;
    bool graphics = current_frame(d.work);
    d.backend->show(graphics ? &d.work : nullptr);
    d.backend->pump();
    if (graphics) capture(d.work);
}

void display_mode_changed() { present(present_reason::mode_change); }
void on_timer_wait() { present(present_reason::timer_wait); }

bool select_display(const std::string& name) {
    display_data& d = data();
    if (name == "headless") {
        d.backend = std::make_unique<headless_backend>();
        return true;
    }
    if (name == "window") {
        auto w = make_window_backend();
        if (!w) return false;
        d.backend = std::move(w);
        return true;
    }
    return false;
}

std::string display_name() { return data().backend->name(); }

void set_capture_dir(const std::string& dir) {
    display_data& d = data();
    d.capture_dir = dir;
    d.previous = frame{};
}
std::string last_capture_path() { return data().last_capture; }
uint32_t captured_frames() { return data().captured; }

void start_display() {
    const char* want = std::getenv("PELRIN_DISPLAY");
    std::string w = want ? want : "";
    if (w != "headless" && !select_display("window") && w == "window")
        std::fprintf(stderr, "pelrin: no window can be opened; the display runs headless\n");
    if (const char* cap = std::getenv("PELRIN_CAPTURE"); cap && *cap) set_capture_dir(cap);
    // The window goes before the program's static objects do.
    add_exit_proc([] { data().backend = std::make_unique<headless_backend>(); });
}

#ifndef PELRIN_HAVE_SDL2
std::unique_ptr<display_backend> make_window_backend() { return nullptr; }
#endif

} // namespace pelrin::machine
