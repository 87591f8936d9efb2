// Frame capture: frames written through the PNG unit's writer hold the frame's pixels, and a
// capture that cannot write says so once, leaving no partial frame behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// Emptied on each call, so files counted in the folder later come from this run alone.
fs::path scratch(const std::string& name) {
    fs::path p = fs::path(PELRIN_TEST_BINARY_DIR) / "capture" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// The order of the paths is whatever the directory iterator gives; a caller that indexes the
// result has to check the count first.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

TEST(Capture, FramesOfEveryShapeKeepTheirPixels) {
    const fs::path dir = scratch("shapes");
    std::mt19937 rng(7);
    // One pixel, a single column, a single row and odd widths: 641 pixels make 1923 RGB bytes, so
    // a row length wrongly rounded to 4 bytes would shift the following rows.
    const uint32_t sizes[][2] = {{1, 1}, {1, 17}, {23, 1}, {641, 3}, {64, 48}};
    for (const auto& s : sizes) {
        frame f;
        f.width = s[0], f.height = s[1];
        // The mask keeps the top byte zero, since an RGB file has no place to carry it back.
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
    // The redirection happens inside the child, so the test program's own stderr is untouched.
    // Both streams end up in `out`, where their relative order depends on stdout's buffering; the
    // tests therefore search for pieces of text.
    return test::run_in_child([&] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        body();
    });
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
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

void fill_noise(std::mt19937& rng, size_t n) {
    for (size_t i = 0; i < n; ++i) video_memory()[i] = uint8_t(rng());
}

// A frame is numbered by its place in the series, written or not; the frames that could not be
// written are counted and told when the series ends, with the first of them, and at the program's
// end too.
TEST(Capture, LostFramesKeepTheirNumbersAndAreCountedAtTheEnd) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("lost");
    auto r = with_stderr([&] {
        test::card_scope scope(test::card_with({make_mode(0x120, 64, 64, 32)}));
        test::capture_scope capture(dir);
        test::int10(0x4F02, 0x4120); // frame 0: black, small enough to be written
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::mt19937 rng(3);
        for (int n = 0; n < 2; ++n) { // frames 1 and 2: noise does not fit
            fill_noise(rng, 64 * 64 * 4);
            waitretrace();
        }
        std::memset(video_memory(), 0, 64 * 64 * 4); // frame 3: one pixel on black fits again
        video_memory()[0] = 0xFF;
        waitretrace();
        waitretrace(); // the same picture: no frame
        std::printf("captured %u\n", captured_frames());
        std::fflush(stdout);
        capture.end();
        std::printf("ended\n");
    });
    const std::string told = "pelrin: 2 of 4 captured frames could not be written to " + dir.string() +
                             " (the first: frame_00001.png, " + std::strerror(EFBIG) + ")\n";
    EXPECT_NE(r.out.find("captured 2\n" + told + "ended\n"), std::string::npos) << r.out;
    std::vector<std::string> names;
    for (const auto& f : files_in(dir)) names.push_back(f.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_00000.png", "frame_00003.png"}));
    uint32_t w = 0, h = 0;
    const auto last = test::read_png_rgb((dir / "frame_00003.png").string(), w, h);
    ASSERT_EQ(last.size(), 64u * 64u);
    EXPECT_EQ(last[0], 0x0000FFu);

    // A program that ends while capturing tells the count as it ends.
    const fs::path at_end = scratch("lost_at_end");
    r = with_stderr([&] {
        test::card_scope scope(test::card_with({make_mode(0x120, 64, 64, 32)}));
        machine::set_capture_dir(at_end.string());
        test::int10(0x4F02, 0x4120);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::mt19937 rng(5);
        fill_noise(rng, 64 * 64 * 4);
        waitretrace();
        std::fflush(stdout);
        std::exit(0);
    });
    EXPECT_NE(r.out.find("pelrin: 1 of 2 captured frames could not be written to " + at_end.string() +
                         " (the first: frame_00001.png, "),
              std::string::npos)
        << r.out;
}

// One folder holds one series: a second capture into a folder in use is refused with a message
// and writes nothing; once the first series ends the folder can be had again.
TEST(Capture, ASecondCaptureIntoAFolderInUseIsRefused) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("in_use");
    test::card_scope scope(test::card_with({make_mode(0x120, 8, 8, 32)}));
    test::int10(0x4F02, 0x4120);
    auto second = [&] {
        return with_stderr([&] {
            machine::set_capture_dir(dir.string());
            const uint32_t before = captured_frames();
            video_memory()[1] = 0x42;
            waitretrace();
            std::printf("captured %u\n", captured_frames() - before);
            machine::set_capture_dir("");
        });
    };
    {
        test::capture_scope capture(dir);
        video_memory()[0] = 0x11;
        waitretrace();
        const auto before = files_in(dir).size();
        const auto r = second();
        EXPECT_NE(r.out.find("pelrin: cannot capture frames: " + dir.string() +
                             " is in use by another capture; no frames are written\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("captured 0\n"), std::string::npos) << r.out;
        EXPECT_EQ(files_in(dir).size(), before);
        // The first series goes on.
        video_memory()[0] = 0x22;
        waitretrace();
        EXPECT_EQ(files_in(dir).size(), before + 1);
    }
    const auto r = second();
    EXPECT_EQ(r.out.find("in use"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("captured 1\n"), std::string::npos) << r.out;
}

} // namespace
} // namespace pelrin
