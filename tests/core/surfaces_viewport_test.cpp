// Viewports set larger than a surface's memory are cut to it, for memory, window and screen
// surfaces, so that no drawing call reaches outside the memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/core/images.h"
#include "pelrin/core/primitives.h"
#include "pelrin/start/screen.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/machine/card.h"

namespace pelrin {
namespace {

// Every kind of drawing call, over and far past every edge of the viewport.
void draw_everywhere(tpelrin& s, timage& img) {
    s.fillrect(-40000, -40000, 40000, 40000, 0x1234, 0);
    s.setpattern(pthatch);
    s.fillrect(-40000, -40000, 40000, 40000, 0x4321, fillxor);
    s.line(-5, -5, 40000, 30000, 0x77, 0);
    s.line(0, 32000, 32000, 0, 0x77, lnantialias);
    s.hline(-10, 900, 40000, 0x55);
    s.vline(700, -10, 30000, 0x55);
    s.putpixel(s.maxx, s.maxy, 1);
    s.putpixel(5000, 5000, 1);
    for (int32_t flags : {0, dradd}) {
        s.draw(-3, -3, img, flags);
        s.draw(s.maxx - 2, s.maxy - 2, img, flags);
    }
    s.proc_scale(-7, -7, 40000, 30000, img, 0, s.mode);
    timage got{};
    s.get(-5, -5, s.maxx + 5, s.maxy + 5, got);
    closeimage(got);
}

struct opened {
    timage img{};
    opened(uint16_t w, uint16_t h, uint16_t frames = 1) { EXPECT_EQ(openimage(img, w, h, 16, frames, 0), 0); }
    ~opened() {
        img.flags &= ~imlocked;
        closeimage(img);
    }
};

TEST(ViewportCut, MemorySurfacesAndWindowsKeepToTheImage) {
    opened sprite(32, 32);
    std::memset(selbase(sprite.img.data), 0x42, uint32_t(sprite.img.size));
    // Frame 0 of two: the rows of frame 1 and its header lie behind it in the same block.
    opened im(60, 40, 2);
    uint8_t* block = selbase(im.img.data);
    std::memset(block, 0xEE, uint32_t(im.img.size));
    const std::vector<uint8_t> before(block, block + im.img.size);
    tplmem mem;
    ASSERT_TRUE(mem.init(im.img));
    tplwindow win;
    ASSERT_TRUE(win.init(mem, 10, 10, 20, 20));
    for (tpelrin* s : {static_cast<tpelrin*>(&mem), static_cast<tpelrin*>(&win)}) {
        setviewport(*s, -100, -100, 32767, 32767);
        const tviewport& v = s->mode.actviewport;
        EXPECT_EQ(v.x1, 0);
        EXPECT_EQ(v.y1, 0);
        EXPECT_EQ(v.x2, 59);
        EXPECT_EQ(v.y2, 39);
        EXPECT_EQ(s->maxx, 59);
        EXPECT_EQ(s->maxy, 39);
        draw_everywhere(*s, sprite.img);
    }
    // Only frame 0's rows changed; the table, the headers and frame 1 are as they were.
    const uint32_t rows_from = uint32_t(im.img.imagestart), rows_to = rows_from + 40 * uint32_t(im.img.bpl);
    for (uint32_t i = 0; i < uint32_t(im.img.size); ++i)
        ASSERT_TRUE((i >= rows_from && i < rows_to) || block[i] == before[i]) << "byte " << i;
    // A viewport wholly outside the image is empty: nothing is drawn at all.
    std::memset(block + rows_from, 0xEE, rows_to - rows_from);
    setviewport(mem, 200, 200, 300, 300);
    EXPECT_LT(mem.maxx, 0);
    draw_everywhere(mem, sprite.img);
    EXPECT_EQ(std::vector<uint8_t>(block, block + im.img.size), before);
}

TEST(ViewportCut, ScreensKeepToDisplayMemory) {
    machine::card_config cfg = test::card_with({machine::make_mode(0x111, 640, 480, 16)});
    cfg.memory = 1u << 20; // 819 lines of 1280 bytes
    cfg.strict_windows = true;
    test::card_scope scope(cfg);
    opened sprite(32, 32);
    std::memset(selbase(sprite.img.data), 0x42, uint32_t(sprite.img.size));
    for (int32_t flags : {0, mdbanked}) {
        SCOPED_TRACE(flags ? "banked" : "linear");
        tplscreen s;
        ASSERT_TRUE(s.init(640, 480, 16, flags));
        setviewport(s, -100, -100, 32767, 32767);
        const tviewport& v = s.mode.actviewport;
        EXPECT_EQ(v.x1, 0);
        EXPECT_EQ(v.y1, 0);
        EXPECT_EQ(v.x2, 639);
        EXPECT_EQ(v.y2, 818); // off-screen lines of display memory stay drawable
        draw_everywhere(s, sprite.img);
        s.close();
    }
}

} // namespace
} // namespace pelrin
