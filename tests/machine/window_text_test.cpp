// The text screen in a real window: what a program writes into the text memory in mode 3 shows
// as the character set's glyphs in the attribute's colours, in 25 rows of 16 lines and in 50 rows
// of 8, compared with a model of the cell layout written here.
#include <cstdio>
#include <string>

#include "machine/card_fixture.h"
#include "machine/x_session.h"
#include "pelrin/machine/charset.h"
#include "pelrin/platform/clock.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;

// RGB values indexed by a four-bit colour number; the low half of an attribute picks the glyph
// colour, the high half the background.
const uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

const std::string sample =
    "Pelrin - The quick brown fox jumps over the lazy dog. 0123456789 !\"#$%&'()*+,/:;<=>?@"
    "[\\]^_`{|}~ \xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xB0\xB1\xB2\xDB\x82\x84";

// Each row starts 13 characters further into the sample, so a row drawn at the wrong height shows
// as a mismatch. The modulo wraps the index: row 2, column 5 takes sample[31].
uint8_t code_at(uint32_t row, uint32_t col) { return uint8_t(sample[(row * 13 + col) % sample.size()]); }
// The background stays within 0 to 7, which leaves the attribute's top bit clear, and the
// foreground changes every ten columns. Row 9, column 25 gives 1 << 4 | 11, that is 0x1B.
uint8_t attr_at(uint32_t row, uint32_t col) { return uint8_t((row % 8) << 4 | (row + col / 10) % 16); }

void write_cells(uint32_t rows) {
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 80; ++c) {
            // A cell is two bytes, character then attribute, so a row takes 160 bytes and row 1
            // begins at offset 160.
            lowmem()[text_memory + 2 * (r * 80 + c)] = code_at(r, c);
            lowmem()[text_memory + 2 * (r * 80 + c) + 1] = attr_at(r, c);
        }
}

// Works out the expected picture from code_at and attr_at alone, without reading the text memory.
// The height must be 16 or 8, giving 25 or 50 rows that fill the 400 lines exactly.
std::vector<uint32_t> model(uint32_t height) {
    const uint32_t rows = 400 / height;
    std::vector<uint32_t> out(640u * 400u);
    for (uint32_t y = 0; y < rows * height; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            uint32_t r = y / height, c = x / 8, line = y % height;
            uint8_t code = code_at(r, c), attr = attr_at(r, c);
            uint8_t bits = height == 8 ? charset_8x8[code][line] : charset_8x16[code][line];
            // Bit 7 of a glyph line is its leftmost pixel, so x = 17 tests the mask 0x40.
            out[y * 640 + x] = bits & (0x80 >> (x % 8)) ? palette[attr & 15] : palette[attr >> 4];
        }
    return out;
}

TEST(WindowText, TextMemoryShowsAsGlyphsInItsColours) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    test::xvfb x;
    ASSERT_TRUE(x.start());
    test::window_program child;
    // This runs in the forked child, so the cells go into the child's memory; the model in this
    // process matches because both use the same cell functions.
    ASSERT_TRUE(child.start(x.display, [](char c) {
        if (c == '8') test::int10(0x1112); // 50 rows of 8 lines
        test::int10(0x0100, 0, 0x2000);    // no cursor: it blinks
        write_cells(c == '8' ? 50 : 25);
        return std::string("written");
    }));
    if (!child.has_window) GTEST_SKIP() << "this build has no window back end";
    // The 16-line screen has to come first: 't' sets no mode, so after '8' the child would stay at
    // 50 rows.
    for (uint32_t height : {16u, 8u}) {
        SCOPED_TRACE(height);
        ASSERT_EQ(child.ask(height == 8 ? '8' : 't'), "written");
        const std::vector<uint32_t> want = model(height);
        std::vector<uint32_t> got;
        uint32_t w = 0, h = 0;
        std::string shot =
            std::string(PELRIN_TEST_BINARY_DIR) + "/window_text_" + std::to_string(height) + ".png";
        // The answer only says that the cells are written, and the child draws while it waits for
        // commands. The result is ignored because the checks below show what differs after a
        // timeout.
        test::wait_for([&] {
            got = test::screenshot(x.display, shot, w, h);
            return w == 640 && h == 400 && got == want;
        });
        ASSERT_EQ(w, 640u);
        ASSERT_EQ(h, 400u);
        test::report_pixel_differences(got, want, 640, "window", "model");
    }
    EXPECT_EQ(child.finish(), 0);
}

// A program that changes the text screen and polls as fast as it can gets one drawing per
// refresh at most, and the window still comes to show its last text.
TEST(WindowText, FastChangesAreDrawnOncePerRefreshAndTheLastOneShows) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::have_program("Xvfb") || !test::have_screenshots()) GTEST_SKIP() << "no Xvfb or screenshots";
    test::xvfb x;
    ASSERT_TRUE(x.start());
    test::window_program child;
    ASSERT_TRUE(child.start(x.display, [](char) {
        bios_set_text_mode(true);
        test::int10(0x0100, 0, 0x2000);
        // Taken after the mode and cursor calls, so drawings made during set-up are not counted.
        const uint32_t before = shown_frames();
        const int64_t start = clock_ns();
        // The bound is inclusive: the last text is "2000", which the expected picture below relies
        // on.
        for (int i = 0; i <= 2000; ++i) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04d", i);
            // Only the character bytes change; the attributes stay as the mode set left them,
            // expected below as colour 7 on 0.
            for (int c = 0; c < 4; ++c) lowmem()[text_memory + 2 * c] = uint8_t(digits[c]);
            present(i % 2 ? present_reason::key_poll : present_reason::text_output);
        }
        // One refresh is 16666667 ns, and the one in progress counts too: 100 ms gives 5 + 1 = 6.
        const int64_t refreshes = (clock_ns() - start) / 16666667 + 1;
        return std::to_string(shown_frames() - before) + " " + std::to_string(refreshes);
    }));
    if (!child.has_window) GTEST_SKIP() << "this build has no window back end";
    uint32_t shown = 0, refreshes = 0;
    ASSERT_EQ(std::sscanf(child.ask('f').c_str(), "%u %u", &shown, &refreshes), 2);
    // One drawing more than the refreshes is allowed, so 6 refreshes permit 7.
    EXPECT_LE(shown, refreshes + 1) << "drawings for " << refreshes << " refreshes";

    std::vector<uint32_t> want(640u * 400u);
    for (uint32_t y = 0; y < 400; ++y)
        for (uint32_t px = 0; px < 640; ++px) {
            // The four digits fill the first 32 pixels of the top 16 lines; all other cells are
            // spaces.
            uint8_t code = px < 32 && y < 16 ? uint8_t("2000"[px / 8]) : ' ';
            want[y * 640 + px] = charset_8x16[code][y % 16] & (0x80 >> (px % 8)) ? palette[7] : palette[0];
        }
    std::vector<uint32_t> got;
    uint32_t w = 0, h = 0;
    test::wait_for([&] {
        got =
            test::screenshot(x.display, std::string(PELRIN_TEST_BINARY_DIR) + "/window_text_last.png", w, h);
        return got == want;
    });
    ASSERT_EQ(w, 640u);
    test::report_pixel_differences(got, want, 640, "window", "model");
    EXPECT_EQ(child.finish(), 0);
}

} // namespace
} // namespace pelrin
