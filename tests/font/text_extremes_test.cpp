// Text whose measures are pinned at the 32-bit limits still aligns and draws without overflowing.
#include <gtest/gtest.h>

#include "font/font_builder.h"
#include "font/text_support.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {
namespace {

TEST(TextExtremes, HugeStrokedTextAlignsWithoutOverflow) {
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
    f.setfontsize(1e12);
    test::target t(32, false, 40, 30);
    for (double angle : {0.0, 45.0, 90.0}) {
        f.fnangle = angle;
        for (int32_t align : {1, 2}) {
            f.setfontattributes(align, align, 0);
            f.write(t.s, -4, -4, "AAAA", 0xFFFFFF);
            f.write(t.s, INT32_MIN + 1, INT32_MAX, "A", 0xFFFFFF);
        }
    }
    SUCCEED(); // the sanitizers stop the program on an overflow
}

} // namespace
} // namespace pelrin
