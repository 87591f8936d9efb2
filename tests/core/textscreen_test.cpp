// Saving and restoring the text screen around graphics modes.
#include <gtest/gtest.h>

#include "machine/card_fixture.h"
#include "pelrin/drivers/textscreen.h"

namespace pelrin {
namespace {

using namespace machine;
using test::int10;

// Writes seed + 7 * offset into each 16-bit cell, wrapping at 16 bits. Neighbouring cells differ
// by 14, so a copy that is shifted or cut short shows up.
void fill_text(uint16_t seed) {
    for (uint32_t i = 0; i < text_memory_size; i += 2) poke16(text_memory + i, uint16_t(seed + i * 7));
}

TEST(TextScreen, PutAndDiscardWithoutACopyDoNothing) {
    int10(0x0003);
    fill_text(1);
    int10(0x0200, 0, 0, 0x0304);
    // Setting up the screen called the BIOS too; those calls must not count.
    reset_call_counts();
    textscreen_put();
    textscreen_discard();
    EXPECT_EQ(bios_calls(0x00) + bios_calls(0x02) + bios_calls(0x11), 0u);
    EXPECT_FALSE(textscreen.grabbed);
    EXPECT_EQ(peek16(text_memory + 10), uint16_t(1 + 70));
    EXPECT_EQ(peek16(bda_cursor), 0x0304);
}

TEST(TextScreen, SavesAndRestoresScreenCursorAndMode) {
    struct {
        uint16_t font; // character set loaded before saving, 0 for none
        uint8_t rows, height;
        // 80 columns of two-byte cells take 4000 bytes for 25 rows and 8000 for 50, and the BIOS
        // page sizes are 4096 and 8192.
        uint16_t size;
    } cases[] = {{0, 25, 16, 4096}, {0x1112, 50, 8, 8192}};
    for (auto& c : cases) {
        int10(0x0003);
        if (c.font) int10(c.font, 0);
        fill_text(0x1234);
        int10(0x0200, 0, 0, 0x1722); // row 23, column 34
        textscreen_get();
        ASSERT_TRUE(textscreen.grabbed);
        EXPECT_EQ(textscreen.size, c.size);
        // Character height in the high byte, video mode 3 in the low one: 0x1003 for 16 lines,
        // 0x0803 for 8.
        EXPECT_EQ(textscreen.mode, uint16_t(c.height << 8 | 3));
        EXPECT_EQ(textscreen.cpos.x, 34);
        EXPECT_EQ(textscreen.cpos.y, 23);
        // A graphics mode in between loses all of it.
        int10(0x4F02, 0x111);
        int10(0x0003);
        // Different content, so the old text can only come from the saved copy.
        fill_text(0);
        reset_call_counts();
        textscreen_put();
        // Only the 8-line characters need their set loaded again.
        EXPECT_EQ(bios_calls(0x11), c.height == 8 ? 1u : 0u);
        EXPECT_EQ(bios_calls(0x00), 1u);
        EXPECT_FALSE(textscreen.grabbed);
        EXPECT_EQ(textscreen.data, nullptr);
        // The BIOS keeps the number of rows less one.
        EXPECT_EQ(lowmem()[bda_rows] + 1, c.rows);
        EXPECT_EQ(peek16(bda_char_height), c.height);
        EXPECT_EQ(peek16(bda_cursor), 0x1722);
        for (uint32_t i = 0; i < c.size; i += 2)
            ASSERT_EQ(peek16(text_memory + i), uint16_t(0x1234 + i * 7)) << i;
        // Only what was saved comes back.
        if (c.size < text_memory_size) {
            // A blank with attribute 7, not the pattern of fill_text(0): setting the mode cleared
            // the memory, and the copy covered its own size alone.
            EXPECT_EQ(peek16(text_memory + c.size), 0x0720);
        }
    }
}

TEST(TextScreen, ASecondSaveKeepsTheFirstCopy) {
    int10(0x0003);
    fill_text(5);
    textscreen_get();
    fill_text(9);
    textscreen_get();
    textscreen_put();
    // 5 + 2 * 7 = 19 is the first text; a copy replaced by the second save would give 23.
    EXPECT_EQ(peek16(text_memory + 2), uint16_t(5 + 14));
}

TEST(TextScreen, DiscardReleasesWithoutRestoring) {
    int10(0x0003);
    fill_text(5);
    textscreen_get();
    fill_text(8);
    textscreen_discard();
    EXPECT_FALSE(textscreen.grabbed);
    EXPECT_EQ(peek16(text_memory + 2), uint16_t(8 + 14));
    textscreen_put(); // nothing left to put
    EXPECT_EQ(peek16(text_memory + 2), uint16_t(8 + 14));
}

TEST(TextScreen, AnOversizedBufferLengthIsCutToTheTextMemory) {
    int10(0x0003);
    // Makes the BIOS data claim 65535 bytes, the length that the saved size must not follow.
    poke16(bda_page_size, 0xFFFF);
    textscreen_get();
    EXPECT_EQ(textscreen.size, text_memory_size);
    textscreen_discard();
}

} // namespace
} // namespace pelrin
