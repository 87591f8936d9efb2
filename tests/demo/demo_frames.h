// What a presented frame of the demo tells about where the demo is: a screen of the chosen depth,
// the effect area showing a picture. For tests that drive the demo from outside (a pipe, a
// terminal, a window) and wait for it to get somewhere.
#pragma once

#include <filesystem>
#include <functional>

#include "demo/demo_run.h"

namespace demo_test {

// True when the frame's pixels are those of a 16-bit screen: every channel a 5- or 6-bit value
// widened by repeating its top bits. A 32-bit screen shows other values as well.
inline bool high_colour_only(const rgb_picture& f, rect r) {
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            const uint8_t* p = f.at(x, y);
            const bool five_r = p[0] == ((p[0] & 0xF8) | p[0] >> 5);
            const bool six_g = p[1] == ((p[1] & 0xFC) | p[1] >> 6);
            const bool five_b = p[2] == ((p[2] & 0xF8) | p[2] >> 5);
            if (!(five_r && six_g && five_b)) return false;
        }
    return true;
}

constexpr rect effect_area{20, 20, 339, 259};

// The share of the rectangle's pixels (every second one each way) that are not (nearly) black.
inline double lit_share(const rgb_picture& f, rect r) {
    int lit = 0, all = 0;
    for (int y = r.y1; y <= r.y2; y += 2)
        for (int x = r.x1; x <= r.x2; x += 2, ++all) {
            const uint8_t* p = f.at(x, y);
            lit += p[0] > 16 || p[1] > 16 || p[2] > 16;
        }
    return all ? double(lit) / all : 0;
}

// The effect area shows a picture: it is black until the first show begins.
inline bool show_on_screen(const rgb_picture& f) {
    return f.w == 640 && f.h == 480 && lit_share(f, effect_area) > 0.5;
}

inline bool show_at_32_bits(const rgb_picture& f) {
    return show_on_screen(f) && !high_colour_only(f, effect_area);
}

// The newest frame in the capture folder (frames are written beside their names and renamed when
// complete, so every frame_*.png there is whole); empty when there is none yet.
inline fs::path complete_frame(const fs::path& dir) {
    fs::path newest;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".png" && it->path() > newest) newest = it->path();
    return newest;
}

// Looks at each new complete frame in `capture` until one passes `test`, `done` says to stop, or
// the time is up; `between` runs after every look (to type a key now and then, say).
inline bool frame_appears(const fs::path& capture, const std::function<bool(const rgb_picture&)>& test,
                          const std::function<bool()>& done, int seconds = 120,
                          const std::function<void()>& between = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    fs::path checked;
    for (;;) {
        const fs::path f = complete_frame(capture);
        if (!f.empty() && f != checked) {
            checked = f;
            if (const rgb_picture pic = read_png(f); pic && test(pic)) return true;
        }
        if (done() || std::chrono::steady_clock::now() > deadline) return false;
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace demo_test
