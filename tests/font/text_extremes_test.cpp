// Text whose measures are pinned at the 32-bit limits still aligns and draws without overflowing.
#include <gtest/gtest.h>

#include <climits>

#include "font/font_builder.h"
#include "font/text_support.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {
namespace {

TEST(TextExtremes, HugeStrokedTextAlignsAndTurnsWithoutOverflow) {
    // One stroked glyph 'A': a move and a line.
    std::vector<uint8_t> b(4, 0);
    test::put32(b, 0, 4);
    const uint8_t glyph[] = {7, 6, 2, 0, 1, 0, 0, 2, 3, 5};
    b.insert(b.end(), std::begin(glyph), std::end(glyph));
    test::headvals h;
    h.flags = fnvector;
    h.sub.bpl = 0, h.sub.sizex = 0, h.sub.sizey = 6, h.sub.start = 'A', h.sub.end = 'A';
    h.sub.usedcolors = 1;
    test::mem_source src(test::make_file(h, b));
    tplr f;
    ASSERT_TRUE(f.init(src.stream));
    test::target t(32, false, 40, 30);
    struct at {
        int32_t x, y;
    };
    const at places[] = {{-4, -4}, {10, 10}, {INT32_MIN + 1, INT32_MAX}, {INT32_MAX - 1, INT32_MAX - 1}};
    for (double scale : {1e9, 1e12}) {
        f.setfontsize(scale);
        for (double angle : {0.0, 45.0, 90.0, 270.0})
            for (int32_t align : {0, 1, 2}) {
                f.fnangle = angle;
                f.setfontattributes(align, align, textunderline | textstrikeout);
                for (const at& p : places) f.write(t.s, p.x, p.y, "AAAA", 0xFFFFFF);
            }
    }
    f.fnangle = 0;
    f.setfontsize(1e12);
    EXPECT_EQ(f.height("A"), INT32_MAX);
    SUCCEED(); // the sanitizers stop the program on an overflow
}

TEST(TextExtremes, GreyGlyphOffsetNearTheLimitPinsTheHeight) {
    // One grey-level glyph without pixels whose y offset lies just below 2^31; random vertical
    // displacement adds up to 255 more.
    std::vector<uint8_t> b(4 + 16, 0);
    test::put32(b, 0, 4);
    test::put32(b, 4 + 4, 0x7FFFFFF0u);
    test::headvals h;
    h.flags = fnanipos;
    h.sub.bpp = 2, h.sub.bpl = 0, h.sub.start = 'A', h.sub.end = 'A', h.sub.usedcolors = 4;
    h.sub.ry = 255;
    test::mem_source src(test::make_file(h, b));
    tplr f;
    ASSERT_TRUE(f.init(src.stream));
    EXPECT_EQ(f.height("AA"), INT32_MAX);
    f.fnangle = 90;
    EXPECT_EQ(f.width("A"), INT32_MAX);
    test::target t(32, false, 40, 30);
    f.fnangle = 0;
    f.setfontattributes(0, 2, textunderline | textstrikeout);
    f.write(t.s, 1, 1, "A", 0xFFFFFF);
}

} // namespace
} // namespace pelrin
