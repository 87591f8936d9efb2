// The demo as a user on a desktop meets it: started from a terminal with a display and no settings,
// its window is up with the menu before the first key, and the key 5 typed into the window or into
// the terminal leads to the shows at 32 bits; Escape ends it and the terminal is as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_frames.h"
#include "machine/x_session.h"
#include "pelrin/start/pelrin.h"
#include "pelrin/machine/charset.h"
#include "support/terminal.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

using pelrin::test::xlib;
using pelrin::test::xvfb;

// The text screen after the greeting and the menu: light grey 8x16 glyphs on black, rows 0-21.
std::vector<uint32_t> menu_model(int& rows) {
    const std::vector<std::string> lines = {
        "Pelrin Demo ver 0.39",
        "",
        "I hope you have a relatively fast machine - although the",
        "routines are very fast, a 150 Mhz MMX CPU is recommended.",
        "Vesa 2 or better recommended - it's simply faster ;)",
        "Please note that this demo is only for first testal purposes",
        "and does not really do any sophisticated error-detection.",
        "",
        "Detected CPU extensions:",
        (pelrin::cpuext & pelrin::cpummx) ? ((pelrin::cpuext & pelrin::cpu3dn) ? "MMX, 3DNow!" : "MMX")
                                          : "none",
        "",
        "*** Color resolution menu ***",
        "Note: dithering slows down the 32 to 15/16 conversion by about 50%,",
        "but looks partially alot better, especially in 15 bpp mode",
        "WARNING! Your card may NOT support all color resolutions presented",
        "below. The sooncoming new demo will check this automatically.",
        "[1] 15 bpp",
        "[2] 15 bpp + dithering",
        "[3] 16 bpp",
        "[4] 16 bpp + dithering",
        "[5] 32 bpp",
        "[6] 24 bpp (Linear only)",
    };
    rows = int(lines.size());
    std::vector<uint32_t> out(640u * 16 * lines.size(), 0);
    for (size_t r = 0; r < lines.size(); ++r)
        for (size_t c = 0; c < lines[r].size(); ++c)
            for (int line = 0; line < 16; ++line) {
                const uint8_t bits = pelrin::machine::charset_8x16[uint8_t(lines[r][c])][line];
                for (int b = 0; b < 8; ++b)
                    if (bits & (0x80 >> b)) out[(r * 16 + line) * 640 + c * 8 + b] = 0xAAAAAA;
            }
    return out;
}

rgb_picture to_picture(const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
    rgb_picture p;
    p.w = int(w), p.h = int(h);
    for (uint32_t v : px) p.px.insert(p.px.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    return p;
}

struct desktop_run {
    xvfb x;
    xlib x11;
    Display* d = nullptr;
    pelrin::test::terminal_child t;
    fs::path shot;

    bool start(const std::string& name) {
        shot = scratch(name) / "window.png";
        if (!x.start()) return false;
        const std::string display = x.display;
        t.start([display] {
            if (chdir((source_dir() / "demo").c_str()) != 0) _exit(97);
            setenv("DISPLAY", display.c_str(), 1);
            for (const char* v :
                 {"PELRIN_DISPLAY", "PELRIN_CAPTURE", "PELRIN_KEYS", "PELRIN_CPUEXT", "PELRIN_ASPECT", "PELRIN_CLOCK"})
                unsetenv(v);
            // The X and GL libraries keep some memory to the end; the sanitizer would count it as ours.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            execl(PELRIN_DEMO_BINARY, "plndemo", static_cast<char*>(nullptr));
            _exit(98);
        });
        d = x11.open(x.display.c_str());
        return d != nullptr;
    }
    ~desktop_run() {
        if (d) x11.close(d);
    }
    // The window's picture; false while there is none.
    bool look(rgb_picture& pic, std::vector<uint32_t>* raw = nullptr) {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> px = pelrin::test::screenshot(x.display, shot.string(), w, h);
        if (px.empty()) return false;
        pic = to_picture(px, w, h);
        if (raw) *raw = std::move(px);
        return true;
    }
    // The menu is in the window before any key: the demo waits in the menu (its text is on the
    // terminal too).
    ::testing::AssertionResult menu_shown() {
        if (!t.wait_for_text("[6] 24 bpp (Linear only)")) return ::testing::AssertionFailure() << t.out;
        int rows = 0;
        const std::vector<uint32_t> want = menu_model(rows);
        std::vector<uint32_t> got;
        rgb_picture pic;
        const bool same = pelrin::test::wait_for([&] {
            if (!look(pic, &got) || pic.w != 640 || pic.h < rows * 16) return false;
            got.resize(want.size()); // the rows below (the cursor blinks there)
            return got == want;
        });
        if (same) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "window " << pic.w << "x" << pic.h << " does not show the menu";
    }
    // Types 5 with `type`, then Enter now and then, until the window shows a show at 32 bits.
    bool reach_32_bit_show(const std::function<void(KeySym)>& type) {
        type(XK_5);
        auto last = std::chrono::steady_clock::now();
        rgb_picture pic;
        return pelrin::test::wait_for(
                   [&] {
                       if (t.poll_end()) return true;
                       if (look(pic) && show_at_32_bits(pic)) return true;
                       if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(300)) {
                           type(XK_Return);
                           last = std::chrono::steady_clock::now();
                       }
                       return false;
                   },
                   120) &&
               !t.ended;
    }
};

void run_desktop(const char* name, bool keys_into_window) {
    if (!pelrin::test::have_program("Xvfb") || !pelrin::test::have_screenshots())
        GTEST_SKIP() << "no Xvfb or screenshots";
    desktop_run run;
    if (!run.x11.ok()) GTEST_SKIP() << "no X client libraries";
    ASSERT_TRUE(run.start(name));
    ASSERT_TRUE(run.menu_shown());
    auto type = [&](KeySym k) {
        if (keys_into_window)
            run.x11.type(run.d, {k});
        else
            run.t.type(k == XK_Return ? "\r" : k == XK_Escape ? "\x1b" : std::string(1, char(k)));
    };
    ASSERT_TRUE(run.reach_32_bit_show(type)) << run.t.out;
    type(XK_Escape);
    run.t.finish();
    EXPECT_EQ(run.t.exit_code(), 0) << run.t.out;
    EXPECT_TRUE(run.t.settings_kept());
}

TEST(DemoOnADesktop, KeysTypedIntoTheWindowReachThe32BitShows) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    run_desktop("desktop-window-keys", true);
}
TEST(DemoOnADesktop, KeysTypedIntoTheTerminalReachThe32BitShows) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    run_desktop("desktop-terminal-keys", false);
}

} // namespace
} // namespace demo_test
