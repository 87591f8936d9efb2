// The window opens when the program first needs the monitor, not before: a program that writes
// text, reads the clock and sets the text mode opens none; its first key poll opens the window,
// which shows the text screen as it is then. Where the desktop named by DISPLAY does not answer,
// one line says why the program runs headless, and nothing of what the window libraries write.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "machine/card_fixture.h"
#include "machine/x_session.h"
#include "pelrin/machine/charset.h"
#include "pelrin/machine/console.h"
#include "pelrin/timer/timebase.h"
#include "support/child.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;

TEST(WindowWhenNeeded, OpensAtTheFirstKeyPollShowingTheTextScreen) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    test::xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    test::xvfb x;
    ASSERT_TRUE(x.start());
    test::window_program child;
    child.when_needed = true;
    ASSERT_TRUE(child.start(x.display, [](char c) -> std::string {
        if (c == 't') {
            bios_set_text_mode(true);       // the text mode the monitor shows already
            test::int10(0x0100, 0, 0x2000); // no cursor: it blinks
            console_write("ready");
            tZTimer t;
            t.Init();
            t.Start();
            t.Stop(); // reading a timer is no wait
            return display_name();
        }
        keypressed();
        return display_name();
    }));
    ASSERT_EQ(child.last_line, "ready");
    EXPECT_EQ(child.ask('t'), "headless");
    EXPECT_FALSE(test::have_window(x.display)) << "a window opened before the program needed one";
    ASSERT_EQ(child.ask('k'), "window");

    // The text written before is on the window's text screen: "ready" in light grey, row 0.
    std::vector<uint32_t> want(640u * 400u, 0);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t px = 0; px < 40; ++px)
            if (charset_8x16[uint8_t("ready"[px / 8])][y] & (0x80 >> (px % 8))) want[y * 640 + px] = 0xAAAAAA;
    std::vector<uint32_t> got;
    uint32_t w = 0, h = 0;
    const std::string shot = std::string(PELRIN_TEST_BINARY_DIR) + "/window_when_needed.png";
    test::wait_for([&] {
        got = test::screenshot(x.display, shot, w, h);
        return got == want;
    });
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 400u);
    test::report_pixel_differences(got, want, 640, "window", "model");
    EXPECT_EQ(child.finish(), 0);
}

TEST(WindowWhenNeeded, ADesktopThatDoesNotAnswerIsOneLineAndHeadless) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    // A display number no server has here.
    int n = 7391;
    struct stat st {};
    while (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0) ++n;
    const std::string display = ":" + std::to_string(n);
    const test::child_result r = test::run_in_child([&] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR"); // the desktop libraries complain of its lack on their own
        unsetenv("SDL_VIDEODRIVER");
        open_window_when_needed();
        set_key_script("x");
        keypressed();
        std::fflush(stderr);
        std::printf("%s\n", display_name().c_str());
    });
    EXPECT_EQ(r.exit_code, 0);
    const std::string start =
        "pelrin: no window can be opened (the desktop at DISPLAY=" + display + " does not answer";
    EXPECT_EQ(r.out.rfind(start, 0), 0u) << r.out;
    const std::string end = "); the program runs headless\nheadless\n";
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out; // nothing else
    EXPECT_EQ(r.out.find("XDG_RUNTIME_DIR"), std::string::npos) << r.out;
}

} // namespace
} // namespace pelrin
