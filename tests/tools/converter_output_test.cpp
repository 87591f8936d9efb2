// What the stand-alone converters write is read by the library's loader and drawn by its font
// object: the file formats agree end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "pelrin/core/surfaces.h"
#include "pelrin/font/pl_font.h"
#include "support/small_chr.h"
#include "tools/chr2plr/chr_convert.h"
#include "tools/fnt2plr/fnt_convert.h"

namespace {

using namespace pelrin;

// No length is passed on, so h must already give the size of data. The check is an EXPECT because
// a function that returns a value cannot use ASSERT.
std::string save(const char* name, const plrfile::header& h, const std::vector<uint8_t>& data) {
    std::string path = std::string(PELRIN_TEST_BINARY_DIR) + "/" + name;
    EXPECT_EQ(plrfile::write_font(path, h, data.data()), 0);
    return path;
}

// A cleared 64 by 32 image with 32 bits per pixel, so that any pixel which is not zero was drawn
// by the font.
struct canvas {
    timage img{};
    tplmem surface;
    canvas() {
        EXPECT_EQ(openimage(img, 64, 32, 32, 0, 0), errnoerror);
        std::memset(selbase(img.data), 0, selsize(img.data));
        EXPECT_TRUE(surface.init(img));
    }
    // The surface was set up over the image, so it is closed before the image goes.
    ~canvas() {
        surface.close();
        closeimage(img);
    }
    uint32_t at(int x, int y) { return uint32_t(surface.proc_gp(x, y, surface.mode)); }
};

TEST(ConverterOutput, RawBitmapFontLoadsAndDrawsItsRowsLeftmostBitFirst) {
    // One byte per row and eight rows per character: 'A', code 65, starts at byte 520.
    std::vector<uint8_t> raw(256 * 8, 0);
    const uint8_t rows[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0xFF}; // a diagonal and a bar
    std::memcpy(&raw[size_t('A') * 8], rows, 8);
    auto f = fnt2plr::convert(raw, "diag");
    std::string path = save("diag.plr", f.head, f.data);

    TFileStream32 s;
    ASSERT_TRUE(s.Init(path, stOpenRead));
    tplr font;
    ASSERT_TRUE(font.init(s));
    s.Done();
    // 17 for two cells of 8: the distance after the last character is not counted.
    EXPECT_EQ(font.width("AA"), 2 * (8 + 1) - 1); // fixed pitch: cells and the distance between them
    canvas c;
    font.write(c.surface, 3, 2, "A", 0xFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Row 1 is 0x40, so only x = 1 is wanted there. Blank pixels are compared too, which
            // makes a mirrored or shifted glyph fail.
            const bool want = (rows[y] >> (7 - x)) & 1;
            EXPECT_EQ(c.at(3 + x, 2 + y) != 0, want) << x << "," << y;
        }
}

TEST(ConverterOutput, StrokedFontLoadsAndDrawsItsStrokes) {
    const std::vector<uint8_t> chr = test::small_chr(); // a horizontal bar 5 units below the top
    auto f = chr2plr::convert(chr);
    ASSERT_TRUE(f);
    std::string path = save("bar.plr", f->head, f->data);

    TFileStream32 s;
    ASSERT_TRUE(s.Init(path, stOpenRead));
    tplr font;
    ASSERT_TRUE(font.init(s));
    s.Done();
    canvas c;
    font.write(c.surface, 4, 4, "A", 0xFFFFFF);
    int set = 0, row = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (c.at(x, y)) {
                ++set;
                // The first row found set becomes the one that all later pixels must share; the
                // test does not fix its position.
                if (row < 0) row = y;
                EXPECT_EQ(y, row) << "the bar is one row";
            }
    EXPECT_GE(set, 6);
}

} // namespace
