// A real window: under a virtual X server, a screen drawn by the library shows in its window
// exactly as the headless capture has it, and the window's keys reach the program.
#include <filesystem>
#include <string>

#include "machine/card_fixture.h"
#include "machine/x_session.h"
#include "pelrin/start/screen.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;

// Paints the whole 640x480 area and then draws over it, so the order of the calls decides which
// colour a shared pixel ends with.
void draw(tplscreen& s) {
    s.fillrect(0, 0, 639, 479, s.rgb(10, 20, 200), filldefault);
    // 32 bars of 20 pixels fill the width exactly: the last, i = 31, covers x 620 to 639, and its
    // colour parts, 248 and 7, still fit a byte.
    for (int i = 0; i < 32; ++i)
        s.fillrect(i * 20, 100, i * 20 + 19, 200, s.rgb(uint8_t(i * 8), uint8_t(255 - i * 8), 90),
                   filldefault);
    s.line(0, 0, 639, 479, s.rgb(255, 255, 255), lndefault);
    s.line(639, 0, 0, 479, s.rgb(255, 0, 0), lndefault);
    // The red part wraps past 255: y = 300 gives 44 and the last line, y = 477, gives 221.
    for (int y = 300; y < 480; y += 3) s.hline(0, y, 640, s.rgb(uint8_t(y), 3, uint8_t(y / 2)));
    // Drawn last because the white diagonal also ends in this corner.
    s.putpixel(639, 479, s.rgb(0, 255, 0));
}

TEST(Window, ShowsWhatTheCaptureHolds) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!test::have_screenshots()) GTEST_SKIP() << "no X screenshot program";
    test::xvfb x;
    ASSERT_TRUE(x.start());
    fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "window_capture";
    fs::remove_all(dir);
    fs::create_directories(dir);

    tplscreen s;
    test::window_program child;
    ASSERT_TRUE(child.start(x.display, [&](char) {
        machine::set_capture_dir(dir.string());
        if (!s.init(640, 480, 16, 0)) _exit(2);
        draw(s);
        for (int i = 0; i < 5; ++i) waitretrace();
        return machine::last_capture_path();
    }));
    // A start that succeeds without a window means there is nothing to compare, so the test is
    // skipped instead of failing.
    if (!child.has_window) GTEST_SKIP() << "this build has no window back end";
    std::string capture_path = child.ask('d');
    ASSERT_FALSE(capture_path.empty());
    uint32_t cw = 0, ch = 0;
    auto capture = test::read_png_rgb(capture_path, cw, ch);
    ASSERT_EQ(cw, 640u);
    ASSERT_EQ(ch, 480u);

    std::string shot = (dir / "screenshot.png").string();
    std::vector<uint32_t> screen;
    uint32_t sw = 0, sh = 0;
    // Polls because the picture may reach the window some time after the capture is written. The
    // result is ignored: if the wait gives up, the last screenshot stays in `screen` and the
    // checks below report how it differs.
    test::wait_for([&] {
        screen = test::screenshot(x.display, shot, sw, sh);
        return sw == 640 && sh == 480 && screen == capture;
    });
    EXPECT_EQ(child.finish(), 0);
    ASSERT_EQ(sw, 640u);
    ASSERT_EQ(sh, 480u);
    test::report_pixel_differences(screen, capture, 640, "window", "capture");
}

// Keys typed into the window reach the program in text mode as in a graphics mode, and closing
// the window types Escape.
TEST(Window, KeysAndClosingTheWindowReachTheKeyboard) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    test::xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "graphics mode" : "text mode");
        test::xvfb x;
        ASSERT_TRUE(x.start());
        tplscreen s;
        test::window_program child;
        // 'g' switches to graphics and answers at once; any other command blocks until three keys
        // have been read, then answers with their codes. Text mode never sends 'g', so there the
        // keys are read without `init`.
        ASSERT_TRUE(child.start(x.display, [&](char c) -> std::string {
            if (c == 'g') {
                if (!s.init(640, 480, 32, 0)) _exit(2);
                for (int i = 0; i < 5; ++i) waitretrace();
                return "shown";
            }
            std::string got;
            for (int i = 0; i < 3; ++i) got += std::to_string(uint8_t(readkey())) + " ";
            s.close();
            return got;
        }));
        if (!child.has_window) GTEST_SKIP() << "this build has no window back end";
        if (graphics) {
            ASSERT_EQ(child.ask('g'), "shown");
        }
        // The child waits in readkey from here on.
        char k = 'k';
        // Written straight to the pipe because `ask` would wait for an answer, and that comes only
        // after the keys sent below; `read_line` collects it.
        ASSERT_EQ(write(child.to_child, &k, 1), 1);
        Display* d = x11.open(x.display.c_str());
        ASSERT_NE(d, nullptr);
        // The window is up once it can be photographed; then it takes keys.
        if (test::have_screenshots()) {
            std::string shot = std::string(PELRIN_TEST_BINARY_DIR) + "/window_keys.png";
            EXPECT_TRUE(test::wait_for([&] {
                uint32_t w = 0, h = 0;
                return !test::screenshot(x.display, shot, w, h).empty();
            }));
        }
        // Without a screenshot program this pause is the only wait before typing.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        x11.type(d, {XK_a, XK_Return});
        // Close every top-level window as a window manager would.
        Atom protocols = x11.atom(d, "WM_PROTOCOLS", False), del = x11.atom(d, "WM_DELETE_WINDOW", False);
        for (Window w : x11.top_windows(d)) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(del);
            e.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the X server delivers the event to the client that created
            // the window.
            x11.send(d, w, False, NoEventMask, &e);
        }
        // Xlib buffers requests; left unsent, the close message would never give the child its
        // third key.
        x11.flush(d);
        // 'a' is 97, Enter 13, and the closed window adds Escape, 27; the child puts a space after
        // each code, the last included.
        EXPECT_EQ(child.read_line(), "97 13 27 ");
        EXPECT_EQ(child.finish(), 0);
        x11.close(d);
    }
}

} // namespace
} // namespace pelrin
