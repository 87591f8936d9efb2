// The picture in a real window: whole multiples between black bars, the 4:3 stretch of 320x200,
// and F12 writing the presented picture as a numbered PNG file.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/x_session.h"
#include "pelrin/start/screen.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;

// Every pixel differs from its neighbours, so that a block of the wrong size or place shows.
void draw_pattern(tplscreen& s) {
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x)
            s.putpixel(x, y, s.rgb(uint8_t(x * 7 + y), uint8_t(y * 5 + (x & 1) * 128), uint8_t((x ^ y) * 3)));
}

struct picture_fixture {
    fs::path dir;
    test::xvfb x;
    tplscreen s;
    test::window_program child;
    std::vector<uint32_t> capture;
    bool stderr_to_file = false; // the program's standard error goes to dir/stderr.txt

    // Starts the program in `dir` (its working folder) with a 320x200 picture; false to skip.
    // `with_server` runs once the server is up, before the program starts.
    bool start(const char* name, const char* aspect, const std::function<bool()>& with_server = {}) {
        dir = fs::path(PELRIN_TEST_BINARY_DIR) / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (!x.start()) return false;
        if (with_server && !with_server()) return false;
        std::string d = dir.string();
        bool ok = child.start(
            x.display,
            [this](char c) -> std::string {
                if (c == 'k') return keypressed() ? "key " + std::to_string(uint8_t(readkey())) : "no key";
                if (c == 'l' || c == 'u') { // files limited to 4000 bytes (a picture is larger), or not
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit lim{};
                    getrlimit(RLIMIT_FSIZE, &lim);
                    lim.rlim_cur = c == 'l' ? 4000 : lim.rlim_max;
                    return setrlimit(RLIMIT_FSIZE, &lim) == 0 ? "ok" : "no limit";
                }
                machine::set_capture_dir(dir.string());
                if (!s.init(320, 200, 16, 0)) _exit(2);
                draw_pattern(s);
                for (int i = 0; i < 3; ++i) waitretrace();
                return machine::last_capture_path();
            },
            [d, aspect, to_file = stderr_to_file] {
                if (chdir(d.c_str()) != 0) _exit(4);
                if (to_file && !std::freopen("stderr.txt", "w", stderr)) _exit(5);
                if (to_file) std::setvbuf(stderr, nullptr, _IONBF, 0); // the program ends with _exit
                if (aspect) machine::set_shown_aspect(machine::aspect_from(aspect));
            });
        if (!ok || !child.has_window) return false;
        uint32_t w = 0, h = 0;
        capture = test::read_png_rgb(child.ask('d'), w, h);
        EXPECT_EQ(w, 320u);
        EXPECT_EQ(h, 200u);
        return capture.size() == 320u * 200u;
    }

    // Takes screenshots until one of w x h equals `want`, then reports its differences.
    void expect_window(uint32_t w, uint32_t h, const std::vector<uint32_t>& want) {
        std::vector<uint32_t> got;
        uint32_t sw = 0, sh = 0;
        test::wait_for([&] {
            got = test::screenshot(x.display, (dir / "screenshot.png").string(), sw, sh);
            return sw == w && sh == h && got == want;
        });
        ASSERT_EQ(sw, w);
        ASSERT_EQ(sh, h);
        test::report_pixel_differences(got, want, w, "window", "model");
    }
};

TEST(WindowScale, EveryPixelIsAWholeBlockBetweenBlackBars) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    test::xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    picture_fixture f;
    if (!f.start("window_scale", nullptr)) GTEST_SKIP() << "no window could be opened";

    // The user makes the window 1280x960: 4x4 blocks, 80 rows of black above and below.
    Display* d = x11.open(f.x.display.c_str());
    ASSERT_NE(d, nullptr);
    for (Window w : x11.top_windows(d)) x11.move_resize(d, w, 0, 0, 1280, 960);
    x11.flush(d);
    std::vector<uint32_t> want(1280u * 960u, 0);
    for (uint32_t y = 80; y < 880; ++y)
        for (uint32_t x = 0; x < 1280; ++x) want[y * 1280 + x] = f.capture[(y - 80) / 4 * 320 + x / 4];
    f.expect_window(1280, 960, want);

    // F12 saves the picture as presented under the first free number; the file there stays.
    { std::ofstream(f.dir / "pelrin_0001.png") << "kept"; }
    x11.type(d, {XK_F12});
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> saved;
    test::wait_for([&] {
        saved = test::read_png_rgb((f.dir / "pelrin_0002.png").string(), w, h);
        return !saved.empty();
    });
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);
    test::report_pixel_differences(saved, f.capture, 320, "F12 picture", "capture");
    std::ifstream kept(f.dir / "pelrin_0001.png");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
    x11.close(d);
    EXPECT_EQ(f.child.finish(), 0);
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An F12 picture that cannot be written says why, leaves nothing, and its number goes to the next
// picture that can.
TEST(WindowScale, AnF12PictureThatCannotBeWrittenSaysWhyAndKeepsItsNumber) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb")) GTEST_SKIP() << "no Xvfb";
    test::xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    picture_fixture f;
    f.stderr_to_file = true;
    if (!f.start("window_f12_failure", nullptr)) GTEST_SKIP() << "no window could be opened";
    Display* d = x11.open(f.x.display.c_str());
    ASSERT_NE(d, nullptr);
    const fs::path err = f.dir / "stderr.txt", first = f.dir / "pelrin_0001.png";
    const std::string where = fs::absolute(first).string();

    ASSERT_EQ(f.child.ask('l'), "ok");
    x11.type(d, {XK_F12});
    EXPECT_TRUE(test::wait_for([&] { return text_of(err).find("could not be saved") != std::string::npos; }));
    EXPECT_NE(text_of(err).find("pelrin: the picture could not be saved to " + where + ": " +
                                std::strerror(EFBIG) + "\n"),
              std::string::npos)
        << text_of(err);
    for (const auto& e : fs::directory_iterator(f.dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "stderr.txt" || name.rfind("frame_", 0) == 0) << name;
    }

    ASSERT_EQ(f.child.ask('u'), "ok");
    x11.type(d, {XK_F12});
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> saved;
    EXPECT_TRUE(test::wait_for([&] {
        saved = test::read_png_rgb(first.string(), w, h);
        return !saved.empty();
    }));
    test::report_pixel_differences(saved, f.capture, 320, "F12 picture", "capture");
    EXPECT_TRUE(
        test::wait_for([&] { return text_of(err).find("picture saved to " + where) != std::string::npos; }));
    x11.close(d);
    EXPECT_EQ(f.child.finish(), 0);
}

// A window smaller than the picture shows it reduced by area averaging: at half the size each
// window pixel is the mean of a 2x2 block, so no row or column of the picture is lost.
TEST(WindowScale, ASmallerWindowAveragesThePicture) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    test::xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    picture_fixture f;
    if (!f.start("window_smaller", nullptr)) GTEST_SKIP() << "no window could be opened";
    Display* d = x11.open(f.x.display.c_str());
    ASSERT_NE(d, nullptr);
    for (Window w : x11.top_windows(d)) x11.move_resize(d, w, 0, 0, 160, 100);
    x11.flush(d);
    std::vector<uint32_t> want(160u * 100u);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 160; ++x) {
            uint32_t sum[3] = {};
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t p = f.capture[(2 * y + k / 2) * 320 + 2 * x + k % 2];
                sum[0] += p >> 16 & 0xFF, sum[1] += p >> 8 & 0xFF, sum[2] += p & 0xFF;
            }
            want[y * 160 + x] = (sum[0] + 2) / 4 << 16 | (sum[1] + 2) / 4 << 8 | (sum[2] + 2) / 4;
        }
    f.expect_window(160, 100, want);
    x11.close(d);
    EXPECT_EQ(f.child.finish(), 0);
}

// Alt+Enter fills the screen with the picture (whole multiples, bars) and makes it a window
// again; the program sees no Enter.
TEST(WindowScale, AltEnterTogglesFullScreen) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    test::xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    if (!test::have_program("evilwm")) GTEST_SKIP() << "no window manager for full screen";
    picture_fixture f;
    test::window_manager wm;
    if (!f.start("window_full_screen", nullptr, [&] { return wm.start(f.x.display); }))
        GTEST_SKIP() << "no window could be opened";
    Display* d = x11.open(f.x.display.c_str());
    ASSERT_NE(d, nullptr);
    auto scaled = [&](uint32_t w, uint32_t h, uint32_t k) {
        std::vector<uint32_t> want(size_t(w) * h, 0);
        const uint32_t left = (w - 320 * k) / 2, top = (h - 200 * k) / 2;
        for (uint32_t y = top; y < top + 200 * k; ++y)
            for (uint32_t x = left; x < left + 320 * k; ++x)
                want[y * w + x] = f.capture[(y - top) / k * 320 + (x - left) / k];
        return want;
    };
    // The window manager has the last word on the size of a window, so only the full screen is exact.
    auto windowed = [&] {
        return test::wait_for([&] {
            uint32_t w = 0, h = 0;
            return !test::screenshot(f.x.display, (f.dir / "screenshot.png").string(), w, h).empty() &&
                   w < 1280 && h < 1024;
        });
    };
    ASSERT_TRUE(windowed());
    x11.type(d, {XK_Return}, XK_Alt_L);
    f.expect_window(1280, 1024, scaled(1280, 1024, 4));
    x11.type(d, {XK_Return}, XK_Alt_L);
    EXPECT_TRUE(windowed());
    EXPECT_EQ(f.child.ask('k'), "no key");
    x11.close(d);
    EXPECT_EQ(f.child.finish(), 0);
}

// With PELRIN_ASPECT=4:3 the window opens at 3x of 320x240: columns repeat 3 times, rows 3 or
// 4 times as the 200 rows spread over 720.
TEST(WindowScale, FourThreeStretchRepeatsRowsUnevenly) {
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    picture_fixture f;
    if (!f.start("window_aspect", "4:3")) GTEST_SKIP() << "no window could be opened";
    std::vector<uint32_t> want(960u * 720u);
    for (uint32_t y = 0; y < 720; ++y)
        for (uint32_t x = 0; x < 960; ++x) want[y * 960 + x] = f.capture[(y * 200 / 720) * 320 + x / 3];
    f.expect_window(960, 720, want);
    EXPECT_EQ(f.child.finish(), 0);
}

} // namespace
} // namespace pelrin
