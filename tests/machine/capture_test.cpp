// Frame capture: frames written through the PNG unit's writer hold the frame's pixels, and a
// capture that cannot write says so once, leaving no partial frame behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "machine/card_fixture.h"
#include "pelrin/core/pl_glob.h"
#include "support/capture_scope.h"
#include "support/child.h"
#include "support/frame_compare.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;
using namespace machine;

fs::path scratch(const std::string& name) {
    fs::path p = fs::path(PELRIN_TEST_BINARY_DIR) / "capture" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

TEST(Capture, FramesOfEveryShapeKeepTheirPixels) {
    const fs::path dir = scratch("shapes");
    std::mt19937 rng(7);
    const uint32_t sizes[][2] = {{1, 1}, {1, 17}, {23, 1}, {641, 3}, {64, 48}};
    for (const auto& s : sizes) {
        frame f;
        f.width = s[0], f.height = s[1];
        for (uint32_t i = 0; i < s[0] * s[1]; ++i) f.pixels.push_back(rng() & 0xFFFFFF);
        const fs::path path = dir / ("f" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + ".png");
        ASSERT_TRUE(write_png_rgb(path.string(), f));
        uint32_t w = 0, h = 0;
        auto px = test::read_png_rgb(path.string(), w, h);
        EXPECT_EQ(w, s[0]);
        EXPECT_EQ(h, s[1]);
        test::report_pixel_differences(px, f.pixels, s[0], "file", "frame");
    }
    EXPECT_FALSE(write_png_rgb((dir / "empty.png").string(), frame{}));
}

// What a child said on stderr (sent to its standard output).
test::child_result with_stderr(const std::function<void()>& body) {
    return test::run_in_child([&] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        body();
    });
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Capture, AFolderThatCannotBeMadeIsReportedOnce) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("folder");
    std::ofstream(dir / "plain") << "a file, not a folder";
    const fs::path bad = dir / "plain" / "frames";
    auto r = with_stderr([&] {
        test::card_scope scope(test::card_with({make_mode(0x120, 8, 4, 32)}));
        test::capture_scope capture(bad);
        const uint32_t before = captured_frames();
        test::int10(0x4F02, 0x4120);
        video_memory()[0] = 0x55;
        waitretrace();
        std::printf("captured %u\n", captured_frames() - before);
    });
    EXPECT_EQ(count(r.out, "pelrin: cannot capture frames"), 1u) << r.out;
    EXPECT_NE(r.out.find(bad.string() + ": " + std::strerror(ENOTDIR)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("captured 0"), std::string::npos) << r.out;
}

// A disk that fills (here: files limited to 2000 bytes) stops the capture with one report and
// leaves only whole frames.
TEST(Capture, AFailedWriteIsReportedOnceAndLeavesNoPartialFrame) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("full");
    auto r = with_stderr([&] {
        test::card_scope scope(test::card_with({make_mode(0x120, 64, 64, 32)}));
        test::capture_scope capture(dir);
        test::int10(0x4F02, 0x4120); // a black frame: small enough to be written
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::mt19937 rng(3);
        for (int n = 0; n < 3; ++n) {
            for (uint32_t i = 0; i < 64 * 64 * 4; ++i) video_memory()[i] = uint8_t(rng());
            waitretrace(); // noise does not fit
        }
        std::printf("captured %u\n", captured_frames());
    });
    EXPECT_EQ(count(r.out, "pelrin: cannot capture frames"), 1u) << r.out;
    EXPECT_NE(r.out.find(std::strerror(EFBIG)), std::string::npos) << r.out;
    const auto files = files_in(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    uint32_t w = 0, h = 0;
    EXPECT_EQ(test::read_png_rgb(files[0].string(), w, h).size(), 64u * 64u);
}

} // namespace
} // namespace pelrin
