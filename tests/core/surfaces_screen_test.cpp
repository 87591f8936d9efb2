// Drawing on banked screens of the virtual card, as programs draw: the same primitives on a banked
// screen and on a memory surface of the same layout give the same pixels, on cards with plain and
// strict windows and with a small window granularity.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "machine/card_fixture.h"
#include "pelrin/core/drivers.h"
#include "pelrin/core/images.h"
#include "pelrin/core/primitives.h"
#include "pelrin/start/screen.h"
#include "pelrin/machine/card.h"
#include "support/image_fixture.h"
#include "support/save_png.h"

namespace pelrin {
namespace {

// Draws one random sequence of primitives on a banked screen of the virtual card and on an image
// in memory, and expects equal results. A run builds its card from a card_case and a depth, then
// opens both surfaces at 640x480 with the same line length. One generator supplies the coordinates
// and colours, and each drawing call goes to the screen first and to the memory surface next. The
// results are then compared as single pixels, as rectangles read back and finally as raw bytes of
// video memory, after sync_windows.
struct card_case {
    const char* name;
    bool strict;
    uint16_t granularity_kib;
    // The default 0x07 is 1 + 2 + 4, one window for both directions, and 0x00 means there is no
    // window B. The read_a_write_b cards use 0x03 (1 + 2) and 0x05 (1 + 4), so reading and writing
    // need different windows.
    uint8_t win_a = 0x07, win_b = 0x00; // window attributes: exists 1, readable 2, writable 4
};

class BankedScreen : public ::testing::TestWithParam<std::tuple<card_case, int32_t>> {};

TEST_P(BankedScreen, PrimitivesMatchAMemorySurfaceOfTheSameLayout) {
    const auto [cc, bpp] = GetParam();
    machine::card_config cfg = machine::default_card();
    cfg.strict_windows = cc.strict;
    cfg.granularity_kib = cc.granularity_kib;
    cfg.win_a_attributes = cc.win_a;
    cfg.win_b_attributes = cc.win_b;
    test::card_scope scope(cfg);
    tplscreen screen;
    ASSERT_TRUE(screen.init(640, 480, bpp, mdbanked));
    // On a linear mode the test could pass without switching a single bank.
    ASSERT_FALSE(screen.mode.flags & mdlinear);
    const uint32_t bpl = screen.mode.bpl;
    timage img{};
    ASSERT_EQ(openimage(img, 640, 480, uint16_t(bpp), 1, 0), errnoerror);
    // The final memcmp takes bpl * 480 bytes as one block, so a different line length would shift
    // the rows against each other.
    ASSERT_EQ(uint32_t(img.bpl), bpl) << "the comparison needs the same line length";
    tplmem mem;
    ASSERT_TRUE(mem.init(img));
    const uint32_t mask = bpp == 32 ? 0xFFFFFF : 0xFFFF;
    // The seed depends on depth and granularity alone, such as 16 + 64 = 80, so a failing run
    // draws the same sequence again.
    std::mt19937 rng(uint32_t(bpp) + cc.granularity_kib);
    auto both = [&](auto&& f) {
        f(static_cast<tpelrin&>(screen));
        f(static_cast<tpelrin&>(mem));
    };
    both([&](tpelrin& s) { s.fillrect(0, 0, 639, 479, 0, 0); });
    const tpattern patterns[] = {ptdefault, pthatch, ptslash};
    for (int i = 0; i < 300; ++i) {
        // x runs from -30 to 669 and y from -30 to 509, so shapes cross all four edges and
        // clipping is tested too.
        const int32_t x1 = int32_t(rng() % 700) - 30, y1 = int32_t(rng() % 540) - 30;
        const int32_t x2 = int32_t(rng() % 700) - 30, y2 = int32_t(rng() % 540) - 30;
        const uint32_t c = rng() & mask;
        const tpattern& p = patterns[rng() % 3];
        const int32_t fill = (rng() & 3) == 0 ? fillxor : 0;
        switch (rng() % 6) {
        case 0:
            both([&](tpelrin& s) { s.setpattern(p), s.fillrect(x1, y1, x2, y2, c, fill); });
            break;
        case 1:
            both([&](tpelrin& s) { s.hline(x1, y1, x2 - x1, c); });
            break;
        case 2:
            both([&](tpelrin& s) { s.vline(x1, y1, y2 - y1, c); });
            break;
        case 3:
            // Plain lines that run leftwards, steep ones that run upwards and single points are
            // left out: (10,50) to (20,10) has a height of 40 over a width of 10 and y1 > y2, so
            // it is skipped. The break leaves the switch, not the loop.
            if (x1 > x2 || (std::abs(y2 - y1) > x2 - x1 && y1 > y2) || (x1 == x2 && y1 == y2)) break;
            both([&](tpelrin& s) { s.line(x1, y1, x2, y2, c, 0); });
            break;
        case 4:
            both([&](tpelrin& s) { s.line(x1, y1, x2, y2, c, lnantialias); });
            break;
        case 5:
            both([&](tpelrin& s) { s.putpixel(x1, y1, c); });
            break;
        }
    }
    for (int i = 0; i < 200; ++i) {
        const int32_t x = int32_t(rng() % 640), y = int32_t(rng() % 480);
        ASSERT_EQ(screen.proc_gp(x, y, screen.mode), mem.proc_gp(x, y, mem.mode)) << x << "," << y;
    }
    // Rectangles read back (through the read window where there are two) show what was drawn,
    // also right after drawing, before any bank switch.
    const auto same_get = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        timage a{}, b{};
        screen.get(x, y, x + w - 1, y + h - 1, a);
        mem.get(x, y, x + w - 1, y + h - 1, b);
        const bool same = image_opened(a) && image_opened(b) && test::same_pixels(a, b);
        closeimage(a), closeimage(b);
        return same;
    };
    both([&](tpelrin& s) { s.fillrect(3, 2, 40, 9, 0x5A5A5A & mask, 0); });
    ASSERT_TRUE(same_get(0, 0, 50, 12));
    for (int i = 0; i < 20; ++i) {
        const int32_t x = int32_t(rng() % 600), y = int32_t(rng() % 400);
        // The far corner is at most 599 + 40 - 1 = 638 and 399 + 80 - 1 = 478, so these rectangles
        // stay inside the screen.
        const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 80);
        ASSERT_TRUE(same_get(x, y, w, h)) << "get at " << x << "," << y << " size " << w << "x" << h;
    }
    machine::sync_windows();
    const uint8_t* video = machine::video_memory();
    const uint8_t* want = selbase(img.data) + img.imagestart;
    if (std::memcmp(video, want, size_t(bpl) * 480) != 0) {
        test::save_png(std::string("screen_") + cc.name + "_got", video, 640, 480, bpl, uint32_t(bpp));
        test::save_png(std::string("screen_") + cc.name + "_want", want, 640, 480, bpl, uint32_t(bpp));
        // Needs no bound: memcmp has just found a difference within the block.
        size_t k = 0;
        while (video[k] == want[k]) ++k;
        // Turns a byte offset into a pixel: with 2560 bytes a line and 4 a pixel, offset 5128 is x
        // = 8 / 4 = 2, y = 2.
        FAIL() << "first difference at pixel (" << (k % bpl) / screen.mode.pixel << ", " << k / bpl << ")";
    }
    mem.close();
    closeimage(img);
    screen.close();
}

INSTANTIATE_TEST_SUITE_P(Cards, BankedScreen,
                         ::testing::Combine(::testing::Values(card_case{"plain", false, 64},
                                                              card_case{"strict", true, 64},
                                                              card_case{"granularity4", true, 4},
                                                              card_case{"two_rw_windows", true, 64, 0x07, 0x07},
                                                              card_case{"read_a_write_b", true, 64, 0x03, 0x05},
                                                              card_case{"read_a_write_b_4k", true, 4, 0x03, 0x05}),
                                            ::testing::Values<int32_t>(15, 16, 32)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "bits";
                         });

} // namespace
} // namespace pelrin
