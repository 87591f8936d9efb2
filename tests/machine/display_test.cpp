// What the display presents: the card's picture turned into RGB, and the PNG capture of frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/core/failure.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/clock.h"
#include "pelrin/platform/exitproc.h"
#include "support/capture_scope.h"
#include "support/child.h"
#include "support/frame_compare.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;
using test::int10;

// 5 or 6 bits to 8 by repeating the top bits, as a display would show them.
uint32_t expand(uint32_t v, int bits) {
    if (bits == 5) return v << 3 | v >> 2;
    if (bits == 6) return v << 2 | v >> 4;
    return v;
}

uint32_t model_rgb(uint32_t pixel, uint8_t depth) {
    switch (depth) {
    case 15:
        return expand(pixel >> 10 & 31, 5) << 16 | expand(pixel >> 5 & 31, 5) << 8 | expand(pixel & 31, 5);
    case 16:
        return expand(pixel >> 11 & 31, 5) << 16 | expand(pixel >> 5 & 63, 6) << 8 | expand(pixel & 31, 5);
    default:
        return pixel & 0xFFFFFF;
    }
}

TEST(Display, FrameFollowsThePixelFormatOfEachDepth) {
    for (uint8_t depth : {15, 16, 24, 32}) {
        test::card_scope scope(test::card_with({make_mode(0x120, 64, 8, depth)}));
        ASSERT_EQ(test::ax(int10(0x4F02, 0x4120)), 0x004F);
        uint32_t pix = depth == 15 ? 2 : depth / 8;
        uint32_t seed = 12345;
        std::vector<uint32_t> written;
        for (uint32_t i = 0; i < 64 * 8; ++i) {
            seed = seed * 1103515245 + 12345;
            uint32_t v = seed >> 3;
            std::memcpy(video_memory() + i * pix, &v, pix);
            written.push_back(pix == 4 ? v : v & ((1u << 8 * pix) - 1));
        }
        frame f;
        ASSERT_TRUE(current_frame(f));
        ASSERT_EQ(f.width, 64u);
        ASSERT_EQ(f.height, 8u);
        for (uint32_t i = 0; i < 64 * 8; ++i)
            ASSERT_EQ(f.pixels[i], model_rgb(written[i], depth)) << int(depth) << " pixel " << i;
    }
}

TEST(Display, FrameStartsAtTheDisplayStartAndUsesTheLineLength) {
    test::card_scope scope(test::card_with({make_mode(0x120, 16, 4, 32)}));
    int10(0x4F02, 0x4120);
    int10(0x4F06, 2, 128);  // 128 bytes a line: 32 pixels
    int10(0x4F07, 0, 2, 3); // from pixel 2 of line 3
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t v = y << 8 | x;
            std::memcpy(video_memory() + y * 128 + x * 4, &v, 4);
        }
    frame f;
    ASSERT_TRUE(current_frame(f));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(f.pixels[y * 16 + x], (y + 3) << 8 | (x + 2));
}

TEST(Display, TextModeHasNoFrame) {
    int10(0x0003);
    frame f;
    EXPECT_FALSE(current_frame(f));
}

TEST(Display, CaptureWritesEachNewFrameOnce) {
    auto dir = std::filesystem::path(PELRIN_TEST_BINARY_DIR) / "capture_once";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    test::card_scope scope(test::card_with({make_mode(0x120, 40, 30, 16)}));
    test::capture_scope capture(dir);
    uint32_t before = captured_frames();
    int10(0x4F02, 0x4120); // a mode change presents (all black)
    EXPECT_EQ(captured_frames(), before + 1);
    uint16_t red = 0xF800, blue = 0x001F;
    std::memcpy(video_memory() + (5 * 40 + 7) * 2, &red, 2);
    std::memcpy(video_memory() + (29 * 40 + 39) * 2, &blue, 2);
    waitretrace();
    waitretrace(); // the same picture again is not written again
    EXPECT_EQ(captured_frames(), before + 2);
    uint32_t w = 0, h = 0;
    auto px = test::read_png_rgb(last_capture_path(), w, h);
    ASSERT_EQ(px.size(), 40u * 30u);
    for (uint32_t i = 0; i < px.size(); ++i) {
        uint32_t want = i == 5 * 40 + 7 ? 0xFF0000u : i == 29 * 40 + 39 ? 0x0000FFu : 0u;
        ASSERT_EQ(px[i], want) << i;
    }
}

TEST(Display, KeyPollsPresentAtMostSixtyTimesASecond) {
    auto dir = std::filesystem::path(PELRIN_TEST_BINARY_DIR) / "capture_rate";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    test::card_scope scope(test::card_with({make_mode(0x120, 8, 8, 32)}));
    int10(0x4F02, 0x4120);
    test::capture_scope capture(dir);
    // A poll every millisecond of the virtual clock for a second, each with a new picture: a frame
    // is presented every 17th poll, the first sixtieth of a second after the one before.
    ASSERT_EQ(current_clock(), clock_kind::virtual_time);
    const uint32_t before = captured_frames();
    for (uint32_t poll = 1; poll <= 1000; ++poll) {
        wait_until_ns(clock_ns() + 1000000);
        video_memory()[0] = uint8_t(poll);
        present(present_reason::key_poll);
    }
    const uint32_t frames = captured_frames() - before;
    EXPECT_GE(frames, 58u);
    EXPECT_LE(frames, 59u);
    // A retrace always presents, at the next refresh.
    video_memory()[0] = 0xEE;
    const uint32_t n = captured_frames();
    const int64_t t = clock_ns();
    waitretrace();
    EXPECT_EQ(captured_frames(), n + 1);
    EXPECT_EQ(clock_ns(), next_refresh_ns(t));
}

// The failure report switches the display back to text mode before it writes.
TEST(Display, FailureReportReturnsToTextMode) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        int10(0x4F02, 0x4111);
        std::printf("%s\n", state().mode ? "graphics" : "text");
        add_exit_proc([] { std::printf("%s at exit\n", state().mode ? "graphics" : "text"); });
        check4fail_std(errnomem);
    });
    EXPECT_EQ(r.out.substr(0, 9), "graphics\n");
    EXPECT_NE(r.out.find("PLN -- application error"), std::string::npos);
    EXPECT_NE(r.out.find("text at exit"), std::string::npos) << r.out;
}

TEST(Display, HeadlessUnlessAWindowIsAsked) {
    EXPECT_EQ(display_name(), "headless"); // the tests run with PELRIN_DISPLAY=headless
    EXPECT_FALSE(select_display("projector"));
    EXPECT_TRUE(select_display("headless"));
}

} // namespace
} // namespace pelrin
