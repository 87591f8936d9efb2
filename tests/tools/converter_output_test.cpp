// What the stand-alone converters write is read by the library's loader and drawn by its font
// object: the file formats agree end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "pelrin/core/surfaces.h"
#include "pelrin/font/pl_font.h"
#include "tools/chr2plr/chr_convert.h"
#include "tools/fnt2plr/fnt_convert.h"

namespace {

using namespace pelrin;

std::string save(const char* name, const plrfile::header& h, const std::vector<uint8_t>& data) {
    std::string path = std::string(PELRIN_TEST_BINARY_DIR) + "/" + name;
    EXPECT_TRUE(plrfile::write_font(path, h, data.data()));
    return path;
}

struct canvas {
    timage img{};
    tplmem surface;
    canvas() {
        EXPECT_EQ(openimage(img, 64, 32, 32, 0, 0), errnoerror);
        std::memset(selbase(img.data), 0, selsize(img.data));
        EXPECT_TRUE(surface.init(img));
    }
    ~canvas() {
        surface.close();
        closeimage(img);
    }
    uint32_t at(int x, int y) { return uint32_t(surface.proc_gp(x, y, surface.mode)); }
};

TEST(ConverterOutput, RawBitmapFontLoadsAndDrawsItsRowsLeftmostBitFirst) {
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
    EXPECT_EQ(font.width("AA"), 2 * (8 + 1) - 1); // fixed pitch: cells and the distance between them
    canvas c;
    font.write(c.surface, 3, 2, "A", 0xFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool want = (rows[y] >> (7 - x)) & 1;
            EXPECT_EQ(c.at(3 + x, 2 + y) != 0, want) << x << "," << y;
        }
}

TEST(ConverterOutput, StrokedFontLoadsAndDrawsItsStrokes) {
    // One character 'A': a move to (0, 5) and a stroke to (6, 5) in CHR units (y upwards from
    // the origin, cap height 10), i.e. a horizontal bar 5 units below the top of the cell.
    std::vector<uint8_t> chr(128, 0);
    std::memcpy(&chr[0], "PK\x08\x08", 4);
    chr[80] = 0x1A;
    chr[81] = 128;
    std::vector<uint8_t> head(16 + 3, 0);
    head[0] = '+';
    head[1] = 1;
    head[4] = 'A';
    head[5] = uint8_t(head.size());
    head[8] = 10;
    head[16 + 2] = 8; // width
    const uint8_t strokes[] = {0x80 | 0, 5, 0x80 | 6, 0x80 | 5, 0, 0};
    chr.insert(chr.end(), head.begin(), head.end());
    chr.insert(chr.end(), std::begin(strokes), std::end(strokes));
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
                if (row < 0) row = y;
                EXPECT_EQ(y, row) << "the bar is one row";
            }
    EXPECT_GE(set, 6);
}

} // namespace
