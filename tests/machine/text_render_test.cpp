// The text screen as the monitor shows it, against a model of the cell layout written here: each
// cell 8 pixels wide and char-height lines tall, its glyph from the character set, foreground
// from the attribute's low nibble, background from bits 4-6, bit 7 blinking the character, and
// the cursor as solid lines of the foreground colour.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/card_fixture.h"
#include "pelrin/machine/charset.h"
#include "pelrin/machine/text_render.h"
#include "support/frame_compare.h"

namespace pelrin {
namespace {

using namespace machine;
using test::int10;

const uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct text_model {
    uint32_t rows, height;
    int cursor_col = -1, cursor_row = -1, first = 0, last = -1;
    bool cursor_on = true, chars_on = true;

    std::vector<uint32_t> picture() const {
        const uint8_t* mem = lowmem() + text_memory;
        std::vector<uint32_t> out(size_t(640) * rows * height);
        for (uint32_t y = 0; y < rows * height; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                uint32_t col = x / 8, row = y / height, line = y % height;
                uint8_t code = mem[2 * (row * 80 + col)], attr = mem[2 * (row * 80 + col) + 1];
                uint8_t bits = height == 8 ? charset_8x8[code][line] : charset_8x16[code][line];
                bool lit = bits & (0x80 >> (x % 8));
                if ((attr & 0x80) && !chars_on) lit = false;
                if (cursor_on && int(col) == cursor_col && int(row) == cursor_row && int(line) >= first &&
                    int(line) <= last)
                    lit = true;
                out[size_t(y) * 640 + x] = lit ? palette[attr & 15] : palette[attr >> 4 & 7];
            }
        return out;
    }
};

void fill_cells(uint32_t count) {
    uint8_t* mem = lowmem() + text_memory;
    for (uint32_t i = 0; i < count; ++i) {
        mem[2 * i] = uint8_t(i * 37 + 5);
        mem[2 * i + 1] = uint8_t(i * 11 + 3);
    }
}

struct text_screen_scope {
    ~text_screen_scope() { bios_set_text_mode(true); }
};

// Both cell heights, with the cursor and blinking characters in each phase of their blinking.
TEST(TextRender, CellsShowTheirGlyphsColoursBlinkAndCursor) {
    text_screen_scope restore;
    for (uint32_t height : {16u, 8u}) {
        SCOPED_TRACE(height);
        bios_set_text_mode(true);
        if (height == 8) int10(0x1112);
        const uint32_t rows = 400 / height;
        fill_cells(80 * rows);
        int10(0x0200, 0, 0, 0x0305); // row 3, column 5
        text_model m{rows, height, 5, 3};
        // The BIOS's underline: the last two lines of the cell.
        m.first = int(height) - 2, m.last = int(height) - 1;
        text_renderer r;
        frame f;
        struct {
            int64_t at;
            bool cursor_on, chars_on;
        } times[] = {{0, true, true},
                     {cursor_blink_ns, false, true},
                     {char_blink_ns, true, false},
                     {char_blink_ns + cursor_blink_ns, false, false}};
        for (auto& t : times) {
            m.cursor_on = t.cursor_on, m.chars_on = t.chars_on;
            r.update(f, t.at);
            ASSERT_EQ(f.width, 640u);
            ASSERT_EQ(f.height, 400u);
            test::report_pixel_differences(f.pixels, m.picture(), 640, "text screen", "model");
        }
        // A block cursor from line 0 to the last, then a hidden one.
        int10(0x0100, 0, uint32_t(height - 1));
        m.first = 0, m.last = int(height) - 1, m.cursor_on = m.chars_on = true;
        r.update(f, 0);
        test::report_pixel_differences(f.pixels, m.picture(), 640, "block cursor", "model");
        int10(0x0100, 0, 0x2000 | (height - 1));
        m.cursor_col = -1;
        r.update(f, 0);
        test::report_pixel_differences(f.pixels, m.picture(), 640, "hidden cursor", "model");
        EXPECT_EQ(uint16_t(int10(0x0300).RealECX), 0x2000 | (height - 1)) << "AH=03h reports the shape set";
    }
}

TEST(TextRender, OnlyChangedCellsAreDrawnAgain) {
    text_screen_scope restore;
    bios_set_text_mode(true);
    fill_cells(80 * 25);
    text_renderer r;
    frame f;
    EXPECT_TRUE(r.update(f, 0));
    EXPECT_FALSE(r.update(f, 1000)) << "nothing changed";
    std::vector<uint32_t> before = f.pixels;
    // A cell the renderer would draw differently is poked into the picture behind its back: only
    // the cell whose text changed is drawn again, so the poked pixel stays.
    f.pixels[0] = 0x123456;
    lowmem()[text_memory + 2 * (10 * 80 + 40)] = 'X';
    lowmem()[text_memory + 2 * (10 * 80 + 40) + 1] = 0x1E;
    EXPECT_TRUE(r.update(f, 2000));
    EXPECT_EQ(f.pixels[0], 0x123456u);
    size_t differ = 0;
    for (size_t i = 1; i < f.pixels.size(); ++i)
        if (f.pixels[i] != before[i]) {
            ++differ;
            EXPECT_EQ(i % 640 / 8, 40u);
            EXPECT_EQ(i / 640 / 16, 10u);
        }
    EXPECT_GT(differ, 0u);
    // Moving the cursor redraws the two cells it leaves and enters.
    int10(0x0200, 0, 0, 0x0000);
    EXPECT_FALSE(r.update(f, 3000));
    int10(0x0200, 0, 0, 0x0001);
    EXPECT_TRUE(r.update(f, 3000));
}

} // namespace
} // namespace pelrin
