#include "pelrin/machine/display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pelrin/machine/card.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/text_render.h"
#include "pelrin/platform/clock.h"
#include "pelrin/platform/exitproc.h"

namespace pelrin::machine {

namespace {

class headless_backend final : public display_backend {
  public:
    const char* name() const override { return "headless"; }
    void show(const frame*, bool) override {}
    bool shows() const override { return false; }
};

constexpr int64_t refresh_ns = 16666667;
constexpr int64_t long_ago = std::numeric_limits<int64_t>::min() / 2;

struct display_data {
    std::unique_ptr<display_backend> backend = std::make_unique<headless_backend>();
    bool window_wanted = false; // the window opens when the program first needs the monitor
    aspect_setting aspect = aspect_setting::frame;
    int64_t last_present = long_ago; // machine clock, ns
    bool capturing = false;
    std::string last_capture;
    uint32_t captured = 0;
    uint32_t shown = 0;
    frame previous; // the last captured frame
    frame work;
    text_renderer text;
    frame text_frame; // the text screen as the window shows it
    // The stored bytes and layout the last converted picture came from: a capture-only present
    // of the same picture has nothing new to write and skips converting it.
    struct {
        const vbe_mode* mode = nullptr;
        vbe_mode layout{};
        uint32_t start_x = 0, start_y = 0, bytes_per_line = 0;
        std::vector<uint8_t> bytes;
    } raw;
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
    if (!d.capturing) return;
    if (f.width == d.previous.width && f.height == d.previous.height && f.pixels == d.previous.pixels) return;
    // A frame that could not be written is still the one before the next: it counts once.
    d.previous = f;
    std::string path;
    if (capture_frame(f, path) != 0) return;
    d.last_capture = path;
    ++d.captured;
}

} // namespace

namespace {

// How stored pixels of a mode become 0x00RRGGBB: per channel its position, mask and an 8-bit
// table; for two-byte pixels one table of every value.
struct pixel_map {
    bool plain = false; // 8:8:8 at 16, 8, 0: the stored pixel is the picture's
    uint32_t pos[3], mask[3];
    uint8_t lut[3][256];
    std::vector<uint32_t> table16;
};

void build_map(const vbe_mode& m, pixel_map& pm) {
    const uint8_t sizes[3] = {m.red_size, m.green_size, m.blue_size};
    const uint8_t pos[3] = {m.red_pos, m.green_pos, m.blue_pos};
    for (int c = 0; c < 3; ++c) {
        uint32_t size = std::min<uint32_t>(sizes[c], 8); // wider channels keep their top 8 bits
        pm.pos[c] = std::min<uint32_t>(31, pos[c] + (sizes[c] - size));
        pm.mask[c] = (1u << size) - 1;
        for (uint32_t v = 0; v < 256; ++v) pm.lut[c][v] = uint8_t(widen(v & pm.mask[c], size));
    }
    pm.plain = sizes[0] == 8 && sizes[1] == 8 && sizes[2] == 8 && pos[0] == 16 && pos[1] == 8 && pos[2] == 0;
    pm.table16.clear();
    if (m.storage_bytes() == 2) {
        pm.table16.resize(65536);
        for (uint32_t v = 0; v < 65536; ++v)
            pm.table16[v] = uint32_t(pm.lut[0][v >> pm.pos[0] & pm.mask[0]]) << 16 |
                            uint32_t(pm.lut[1][v >> pm.pos[1] & pm.mask[1]]) << 8 |
                            pm.lut[2][v >> pm.pos[2] & pm.mask[2]];
    }
}

template <uint32_t Pix> void convert_row(const uint8_t* src, uint32_t* out, uint32_t n, const pixel_map& pm) {
    if constexpr (Pix == 2) {
        const uint32_t* t = pm.table16.data();
        for (uint32_t x = 0; x < n; ++x) out[x] = t[uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8];
    } else if (pm.plain) {
        for (uint32_t x = 0; x < n; ++x) {
            const uint8_t* p = src + size_t(x) * Pix;
            out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
    } else {
        for (uint32_t x = 0; x < n; ++x) {
            const uint8_t* p = src + size_t(x) * Pix;
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            if constexpr (Pix == 4) v |= uint32_t(p[3]) << 24;
            out[x] = uint32_t(pm.lut[0][v >> pm.pos[0] & pm.mask[0]]) << 16 |
                     uint32_t(pm.lut[1][v >> pm.pos[1] & pm.mask[1]]) << 8 |
                     pm.lut[2][v >> pm.pos[2] & pm.mask[2]];
        }
    }
}

using row_fn = void (*)(const uint8_t*, uint32_t*, uint32_t, const pixel_map&);

} // namespace

bool current_frame(frame& f) {
    const card_state& st = state();
    if (!st.mode) return false;
    sync_windows();
    const vbe_mode& m = *st.mode;
    static auto* pm = new pixel_map;
    static const vbe_mode* mapped = nullptr;
    static vbe_mode mapped_copy;
    if (mapped != &m || std::memcmp(&mapped_copy, &m, sizeof m) != 0) {
        build_map(m, *pm);
        mapped = &m;
        mapped_copy = m;
    }
    const uint32_t pix = m.storage_bytes();
    row_fn row = pix == 2 ? convert_row<2> : pix == 3 ? convert_row<3> : pix == 4 ? convert_row<4> : nullptr;
    f.width = m.width;
    f.height = m.height;
    f.pixels.assign(size_t(f.width) * f.height, 0);
    if (!row) return true; // a layout no display shows: black
    const uint8_t* vram = video_memory();
    const uint64_t memsize = card().memory;
    const uint64_t start = uint64_t(st.start_y) * st.bytes_per_line + uint64_t(st.start_x) * pix;
    for (uint32_t y = 0; y < f.height; ++y) {
        uint64_t at = start + uint64_t(y) * st.bytes_per_line;
        // What lies past the card's memory shows black.
        uint64_t fit = at >= memsize ? 0 : (memsize - at) / pix;
        uint32_t n = uint32_t(std::min<uint64_t>(fit, f.width));
        if (n) row(vram + at, f.pixels.data() + size_t(y) * f.width, n, *pm);
    }
    return true;
}

namespace {

bool same_picture_as_before(display_data& d) {
    const card_state& st = state();
    auto& raw = d.raw;
    if (!st.mode) {
        raw.mode = nullptr;
        return false;
    }
    sync_windows();
    const uint64_t memsize = card().memory;
    const uint64_t start =
        uint64_t(st.start_y) * st.bytes_per_line + uint64_t(st.start_x) * st.mode->storage_bytes();
    const size_t len =
        start >= memsize
            ? 0
            : size_t(std::min<uint64_t>(uint64_t(st.mode->height) * st.bytes_per_line, memsize - start));
    const uint8_t* at = video_memory() + (len ? start : 0);
    if (raw.mode == st.mode && std::memcmp(&raw.layout, st.mode, sizeof raw.layout) == 0 &&
        raw.start_x == st.start_x && raw.start_y == st.start_y && raw.bytes_per_line == st.bytes_per_line &&
        raw.bytes.size() == len && std::memcmp(raw.bytes.data(), at, len) == 0)
        return true;
    raw.mode = st.mode;
    raw.layout = *st.mode;
    raw.start_x = st.start_x, raw.start_y = st.start_y, raw.bytes_per_line = st.bytes_per_line;
    raw.bytes.assign(at, at + len);
    return false;
}

// The program needs the monitor when it sets a graphics mode, waits for the retrace, a key or a
// timer, or polls the keyboard; writing text, or setting the text mode the monitor shows already,
// does not.
bool needs_monitor(present_reason why) {
    if (why == present_reason::text_output) return false;
    if (why == present_reason::mode_change) return state().mode != nullptr;
    return true;
}

void open_wanted_window(display_data& d) {
    d.window_wanted = false;
    std::string why;
    std::unique_ptr<display_backend> b = make_window_backend(why);
    if (!b) {
        std::fprintf(stderr, "pelrin: no window can be opened (%s); the program runs headless\n",
                     why.c_str());
        return;
    }
    d.backend = std::move(b);
    d.text.invalidate();
    d.last_present = long_ago;
}

} // namespace

void present(present_reason why) {
    display_data& d = data();
    if (d.window_wanted && needs_monitor(why)) open_wanted_window(d);
    int64_t now = clock_ns();
    if (why == present_reason::retrace) {
        // The retrace comes with the display's next refresh, seen or not, so that a program paced
        // by it runs at the same speed on any machine.
        if (!d.backend->wait_refresh(next_refresh_ns(now))) wait_until_ns(next_refresh_ns(now));
        now = clock_ns();
    }
    update_bios_ticks(); // every way into the machine leaves the tick count current
    if ((why == present_reason::key_poll || why == present_reason::timer_wait ||
         why == present_reason::text_output) &&
        now - d.last_present < refresh_ns) {
        d.backend->pump();
        return;
    }
    d.last_present = now;
    if (!d.backend->shows() && (!d.capturing || same_picture_as_before(d))) return;
    bool graphics = current_frame(d.work);
    const bool at_retrace = why == present_reason::retrace;
    if (graphics) {
        d.backend->show(&d.work, at_retrace);
        ++d.shown;
        d.text.invalidate(); // the window shows something else now
    } else if (d.backend->shows() && d.text.update(d.text_frame, now)) {
        d.backend->show(&d.text_frame, at_retrace);
        ++d.shown;
    }
    // A show may have waited for the display's refresh: the next key poll counts from its end.
    if (d.backend->shows()) d.last_present = clock_ns();
    d.backend->pump();
    if (graphics) capture(d.work);
}

void display_mode_changed() { present(present_reason::mode_change); }
void on_timer_wait() { present(present_reason::timer_wait); }

bool select_display(const std::string& name) {
    display_data& d = data();
    std::unique_ptr<display_backend> b;
    std::string why;
    if (name == "headless")
        b = std::make_unique<headless_backend>();
    else if (name == "window")
        b = make_window_backend(why);
    if (!b) return false;
    d.window_wanted = false;
    d.backend = std::move(b);
    // The new back end shows what the monitor shows now, without waiting for the next frame.
    d.text.invalidate();
    d.last_present = long_ago;
    if (d.backend->shows()) present(present_reason::mode_change);
    return true;
}

std::string display_name() { return data().backend->name(); }

void set_capture_dir(const std::string& dir) {
    display_data& d = data();
    d.previous = frame{};
    d.raw.mode = nullptr;
    d.capturing = start_capture_series(dir); // made if missing; a folder that cannot be had is told
}
std::string last_capture_path() { return data().last_capture; }
uint32_t captured_frames() { return data().captured; }
uint32_t shown_frames() { return data().shown; }

void open_window_when_needed() {
    display_data& d = data();
    d.window_wanted = true;
}

aspect_setting shown_aspect() { return data().aspect; }
void set_shown_aspect(aspect_setting a) { data().aspect = a; }

void start_display() {
    display_data& d = data();
    const char* want = std::getenv("PELRIN_DISPLAY");
    std::string w = want ? want : "";
    if (!w.empty() && w != "window" && w != "headless") {
        std::fprintf(stderr,
                     "pelrin: PELRIN_DISPLAY=%s is neither window nor headless; the default is used (a "
                     "window where a desktop is there, else headless)\n",
                     w.c_str());
        w.clear();
    }
    // A desktop is there to open a window on when the environment names one; whether it answers
    // is known when the window is opened.
    const auto named = [](const char* var) {
        const char* v = std::getenv(var);
        return v && *v;
    };
    bool desktop = named("DISPLAY") || named("WAYLAND_DISPLAY") || named("SDL_VIDEODRIVER");
#ifdef __EMSCRIPTEN__
    desktop = in_page(); // a WebAssembly program's desktop is its page
#endif
    if (w == "window" || (w.empty() && desktop)) open_window_when_needed();
    const char* aspect = std::getenv("PELRIN_ASPECT");
    d.aspect = aspect_from(aspect);
    if (aspect && *aspect && d.aspect == aspect_setting::frame && std::strcmp(aspect, "frame") != 0)
        std::fprintf(stderr,
                     "pelrin: PELRIN_ASPECT=%s is not 4:3 (or frame); every picture is shown in its own "
                     "shape\n",
                     aspect);
    if (const char* cap = std::getenv("PELRIN_CAPTURE"); cap && *cap) set_capture_dir(cap);
    // The window goes before the program's static objects do, and none opens while the program
    // ends; the capture series ends with the program and tells what it lost.
    add_exit_proc([] {
        data().window_wanted = false;
        data().backend = std::make_unique<headless_backend>();
        data().capturing = false;
        end_capture_series();
    });
}

#if !defined(PELRIN_HAVE_SDL2) && !defined(__EMSCRIPTEN__)
std::unique_ptr<display_backend> make_window_backend(std::string& why) {
    why = "this build has no window back end";
    return nullptr;
}
#endif

} // namespace pelrin::machine
