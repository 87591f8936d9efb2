// The page back end of a WebAssembly build: the stand-in PC's monitor drawn into the page's canvas
// (web/pelrin_page.js does the browser's side). The picture keeps its shape and grows by whole
// multiples between black bars, nearest pixels; PELRIN_ASPECT=4:3 shows 16:10 pictures in 4:3.
// Keys typed while the canvas has focus go to the keyboard as the window's do; F12 (or the page's
// button) saves the picture shown as a PNG download named as on the desktop; Alt+Enter (or the
// button) switches full screen.
//
// Waits hand control back to the browser: the real clock's sleeps become timeouts, a retrace
// waits for the browser's next animation frame (one a refresh, but never more than the machine's
// 60 a second), and on the virtual clock, where waits take no time, the program still gives the
// browser a frame for every refresh's worth of machine time.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pelrin/machine/display.h"
#include "pelrin/machine/keyboard.h"
#include "pelrin/machine/window_fit.h"
#include "pelrin/platform/clock.h"

// The browser's side is web/pelrin_page.js, which the page loads as `pelrinPage`; without it (under
// node) there is no page to show in. (The bodies are JavaScript, which the C++ formatter would break.)
// clang-format off
EM_JS(int, pelrin_page_there, (), { return typeof pelrinPage !== 'undefined' && pelrinPage.there() ? 1 : 0; });
EM_JS(int, pelrin_page_open, (), { return pelrinPage.open() ? 1 : 0; });
// The canvas's drawable size, width << 16 | height.
EM_JS(int, pelrin_page_area, (), { return pelrinPage.area(); });
EM_JS(void, pelrin_page_draw,
      (const uint8_t* rgba, uint32_t width, uint32_t height, int32_t x, int32_t y, uint32_t shown_width,
       uint32_t shown_height),
      { pelrinPage.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, x, y, shown_width, shown_height); });
// A character code, 256 for "save the picture", or -1 when nothing is waiting.
EM_JS(int, pelrin_page_take_key, (), { return pelrinPage.takeKey(); });
EM_JS(int, pelrin_page_resized, (), { return pelrinPage.takeResized() ? 1 : 0; });
EM_JS(void, pelrin_page_download, (const char* path), {
    // The bytes straight from the page's memory file system (the writer leaves the file's mode as
    // the program's own, which that file system's read checks would refuse).
    const name = UTF8ToString(path);
    const node = FS.lookupPath(name).node;
    pelrinPage.download(name, node.contents.subarray(0, node.usedBytes));
});
// Whether main runs: the program's start (static objects) cannot hand control to the browser.
EM_JS(int, pelrin_page_in_main, (), { return pelrinPage.state === 'running' ? 1 : 0; });
// Waits that hand control to the browser until it calls back.
// (Listed as the page link's asynchronous imports, so that the program's stack is kept meanwhile.)
EM_JS(void, pelrin_page_wait_frame, (), { Asyncify.handleSleep(wake => requestAnimationFrame(() => wake())); });
EM_JS(void, pelrin_page_sleep, (double ms), { Asyncify.handleSleep(wake => setTimeout(wake, ms)); });
// clang-format on

namespace pelrin::machine {

namespace {

constexpr int page_save = 256;              // what the page's F12 key and button ask for
constexpr int64_t refresh_ns = 16666667;    // the machine's refresh
constexpr int64_t early_ns = 4000000;       // an animation frame this close before a refresh is it
constexpr int64_t responsive_ns = 50000000; // a busy program gives the browser a frame this often

bool on_virtual_clock() { return current_clock() == clock_kind::virtual_time; }

void sleep_in_page(int64_t ns) {
    if (pelrin_page_in_main()) {
        pelrin_page_sleep(double(ns) / 1e6);
    } else {
        const double until = emscripten_get_now() + double(ns) / 1e6;
        while (emscripten_get_now() < until) {
        }
    }
}

class page_backend final : public display_backend {
  public:
    page_backend() { set_host_sleep(sleep_in_page); }
    ~page_backend() override { set_host_sleep(nullptr); }
    const char* name() const override { return "window"; }

    void show(const frame* f, bool) override {
        shown_ = f;
        if (f) draw(*f);
        if (on_virtual_clock()) frame_for_machine_time();
    }

    bool wait_refresh(int64_t deadline) override {
        if (on_virtual_clock()) {
            // The clock moves to the refresh at once; the browser still gets its frame.
            wait_until_ns(deadline);
            give_frame();
            return true;
        }
        // One retrace a refresh slot: a browser refreshing faster than the machine's 60 a second
        // waits for the slot; one at 60 a second keeps its own phase, an animation frame that
        // comes a little before the slot standing for it.
        const int64_t slot = next_refresh_ns(std::max(clock_ns(), last_slot_) - 1);
        last_slot_ = slot;
        do give_frame();
        while (clock_ns() < slot - early_ns);
        return true;
    }

    void pump() override {
        if (pelrin_page_resized() && shown_) draw(*shown_);
        for (int k = pelrin_page_take_key(); k >= 0; k = pelrin_page_take_key()) {
            if (k == page_save) {
                if (!shown_) continue;
                const std::string name = save_shown_picture(*shown_, next_number_);
                if (!name.empty()) pelrin_page_download(name.c_str());
            } else {
                push_key(uint8_t(k));
            }
        }
        // A program that only polls (on any clock) still lets the page breathe.
        if (on_virtual_clock())
            frame_for_machine_time();
        else if (clock_ns() - last_frame_real_ >= responsive_ns)
            give_frame();
    }

  private:
    void give_frame() {
        if (pelrin_page_in_main()) pelrin_page_wait_frame();
        last_frame_real_ = clock_ns();
        last_frame_machine_ = clock_ns();
    }
    // On the virtual clock: a browser frame for every refresh of machine time that passed.
    void frame_for_machine_time() {
        if (clock_ns() - last_frame_machine_ >= refresh_ns) give_frame();
    }

    void draw(const frame& f) {
        if (f.width == 0 || f.height == 0 || f.pixels.size() < size_t(f.width) * f.height) return;
        const int area = pelrin_page_area();
        const extent canvas{uint32_t(area) >> 16, uint32_t(area) & 0xFFFF};
        const placement p = place_picture(canvas, shown_shape({f.width, f.height}, aspect_));
        // 0x00RRGGBB to the canvas's bytes R, G, B, A.
        rgba_.resize(size_t(f.width) * f.height);
        const uint32_t* in = f.pixels.data();
        uint32_t* out = rgba_.data();
        for (size_t i = 0, n = rgba_.size(); i < n; ++i) {
            const uint32_t v = in[i];
            out[i] = 0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        }
        pelrin_page_draw(reinterpret_cast<const uint8_t*>(rgba_.data()), f.width, f.height, p.x, p.y, p.width,
                         p.height);
    }

    const aspect_setting aspect_ = shown_aspect();
    const frame* shown_ = nullptr; // the last presented picture; the display keeps it alive
    std::vector<uint32_t> rgba_;
    unsigned next_number_ = 1;
    int64_t last_slot_ = 0;
    int64_t last_frame_real_ = 0, last_frame_machine_ = 0;
};

} // namespace

bool in_page() { return pelrin_page_there() != 0; }

std::unique_ptr<display_backend> make_window_backend(std::string& why) {
    if (!in_page()) {
        why = "no page to show it in";
        return nullptr;
    }
    if (!pelrin_page_open()) {
        why = "the page's canvas cannot be drawn on";
        return nullptr;
    }
    return std::make_unique<page_backend>();
}

} // namespace pelrin::machine
