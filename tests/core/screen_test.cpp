// Screen surfaces on the virtual card: construction rules, the text screen around them, and
// drawing that shows on the display exactly as on a memory surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/core/images.h"
#include "pelrin/start/screen.h"
#include "pelrin/drivers/textscreen.h"
#include "pelrin/drivers/drv_vesa.h"
#include "support/capture_scope.h"
#include "support/frame_compare.h"

namespace pelrin {
namespace {

using namespace machine;

// Opens screens on a simulated card and checks three things together: the mode record that init
// fills, the card's own state, and whether the text screen is held or given back. Tests that need
// another card or driver install it through a scope object declared before the screen, so the
// screen closes while that card or driver is still in place. The last part draws one scene on a
// screen and on a memory surface of the same depth, turns the stored memory pixels into display
// colours and compares them with the captured frame.
TEST(Screen, OpensTheNearestModeAndFillsItsRecord) {
    tplscreen s;
    ASSERT_TRUE(s.init(640, 480, 16, 0));
    EXPECT_TRUE(s.pagewait);
    EXPECT_TRUE(s.mode_open);
    EXPECT_EQ(s.mode.device, dvscreen);
    EXPECT_EQ(s.mode.mode, modetable_mdauto(640, 480, 16, restab));
    EXPECT_EQ(s.mode.flags & mdlinear, mdlinear);
    EXPECT_EQ(s.maxx, 639);
    EXPECT_EQ(s.maxy, 479);
    EXPECT_EQ(s.mode.actviewport.x2, 639);
    EXPECT_EQ(s.mode.actviewport.y2, 479);
    // 640 pixels of 2 bytes each make 1280 bytes a row.
    EXPECT_EQ(s.mode.bpl, 1280u);
    EXPECT_EQ(s.mode.visx, 640);
    EXPECT_NE(s.proc_pp, nullptr);
    EXPECT_EQ(s.proc_fillrect, nullptr); // the VESA driver has no accelerated routines
    ASSERT_NE(state().mode, nullptr);
    EXPECT_EQ(state().mode->width, 640);
    EXPECT_TRUE(textscreen.grabbed);
    s.close();
    EXPECT_FALSE(s.mode_open);
    EXPECT_EQ(state().mode, nullptr);
    EXPECT_FALSE(textscreen.grabbed);
}

TEST(Screen, ColourClassesAndBestFit) {
    struct {
        int32_t x, y, bpp, flags;
        uint16_t resx, resy, depth;
    } cases[] = {
        {640, 480, clhitrue, 0, 640, 480, 32},   {640, 480, clhi, 0, 640, 480, 16},
        {640, 480, cltrue, 0, 640, 480, 32},     {640, 480, 15, 0, 640, 480, 15},
        {700, 500, 16, mdbestfit, 800, 600, 16}, {1, 1, clhitrueno24, mdbestfit, 320, 200, 32},
        {640, 480, 24, 0, 640, 480, 24},
    };
    for (auto& c : cases) {
        tplscreen s;
        ASSERT_TRUE(s.init(c.x, c.y, c.bpp, c.flags)) << c.x << " " << c.bpp;
        EXPECT_EQ(s.mode.resx, c.resx);
        EXPECT_EQ(s.mode.resy, c.resy);
        EXPECT_EQ(s.mode.bpp, c.depth);
        // A best-fit request may open another size, as 700 x 500 opens 800 x 600, so looking up
        // the requested size would not give the opened mode.
        if (!(c.flags & mdbestfit)) {
            EXPECT_EQ(s.mode.mode, modetable_mdauto(uint16_t(c.x), uint16_t(c.y), uint16_t(c.bpp), restab));
        }
    }
}

TEST(Screen, RefusedRequestsLeaveTheTextScreenAsItWas) {
    struct {
        int32_t x, y, bpp, flags;
    } cases[] = {{640, 480, 8, 0},  {640, 480, 12, 0},        {700, 500, 16, 0},
                 {641, 480, 32, 0}, {640, 480, 24, mdbanked}, {4000, 4000, 16, mdbestfit}};
    for (auto& c : cases) {
        test::int10(0x0003);
        // The marker goes in after the mode set, which clears the text memory; it survives only if
        // the refused request leaves that memory alone.
        poke16(text_memory, 0x4142);
        tplscreen s;
        EXPECT_FALSE(s.init(c.x, c.y, c.bpp, c.flags)) << c.x << " " << c.bpp;
        EXPECT_FALSE(s.mode_open);
        EXPECT_FALSE(textscreen.grabbed) << c.x << " " << c.bpp;
        EXPECT_EQ(state().mode, nullptr);
        EXPECT_EQ(peek16(text_memory), 0x4142) << c.x << " " << c.bpp;
    }
}

TEST(Screen, NoWorkingDriverNoScreen) {
    card_config c = default_card();
    c.vbe_present = false;
    test::card_scope scope(c);
    tplscreen s;
    EXPECT_FALSE(s.init(640, 480, 16, 0));
    EXPECT_FALSE(textscreen.grabbed);
}

TEST(Screen, TwentyFourBitsNeedTheLinearFrameBuffer) {
    card_config c = default_card();
    // Linear frame buffers came with VBE 2.0, so a 1.2 card offers its modes through the bank
    // window only.
    c.vbe_version = 0x102;
    test::card_scope scope(c);
    // Counting starts afresh here, so the zero checked below speaks for the 24-bit request alone.
    reset_call_counts();
    tplscreen s;
    EXPECT_FALSE(s.init(640, 480, 24, 0));
    EXPECT_EQ(vbe_calls(0x02), 0u); // refused before any mode is set
    EXPECT_FALSE(textscreen.grabbed);
    // The same object opens after its refusal, so a failed init must leave it fit for another try.
    EXPECT_TRUE(s.init(640, 480, 16, 0)); // banked
    EXPECT_EQ(s.mode.flags & mdlinear, 0);
    EXPECT_EQ(setbank, &setbank_vesa);
    EXPECT_EQ(incbank, &incbank_vesa);
    EXPECT_EQ(decbank, &decbank_vesa);
}

// The bodies are empty because the test of accelerated routines compares only the addresses that
// init puts in the surface.
void fake_fillrect(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {}
void fake_blit() {}
void fake_clear() {}
uint16_t refuse_setup(int32_t, tmode&, int32_t) { return defail; }

// Puts a copy of the VESA driver, with acceleration added, in place of the active driver for the
// scope's lifetime. The active pointer refers to the member itself, so a test can still change a
// routine after construction and init will use it.
struct fake_driver_scope {
    tgfxdriver fake{};
    // Member initialisers run before the constructor body, so this keeps the old driver before the
    // pointer is replaced.
    tgfxdriver* was = actdrv;
    fake_driver_scope() {
        std::memcpy(&fake.info, &vbedriver.info, sizeof fake.info);
        fake.proc = vbedriver.proc;
        fake.info.capabilities.cbitmapping = gdblit;
        fake.info.capabilities.cprimitives = gdfrect;
        // Added with an or, so the interface bits copied from the real driver stay set.
        fake.info.capabilities.cinterface |= gdclear;
        fake.proc.fillrect = fake_fillrect;
        fake.proc.bitblit = fake_blit;
        fake.proc.clear = fake_clear;
        actdrv = &fake;
    }
    ~fake_driver_scope() { actdrv = was; }
};

TEST(Screen, AcceleratedRoutinesUnlessRefused) {
    fake_driver_scope drv;
    tplscreen s;
    ASSERT_TRUE(s.init(640, 480, 32, 0));
    EXPECT_EQ(s.proc_fillrect, &fake_fillrect);
    EXPECT_EQ(s.proc_bitblit, &fake_blit);
    EXPECT_EQ(s.proc_clear, &fake_clear);
    // Opening again without acceleration must also clear the pointers left by the first init.
    ASSERT_TRUE(s.init(640, 480, 32, mdnoaccel));
    EXPECT_EQ(s.proc_fillrect, nullptr);
    EXPECT_EQ(s.proc_bitblit, nullptr);
    EXPECT_EQ(s.proc_clear, nullptr);
}

TEST(Screen, AFailedSetupLeavesNoSavedTextScreen) {
    fake_driver_scope drv;
    // The request itself is valid, so the failure comes from the driver's setup, and any text
    // screen copy made by then must be released.
    drv.fake.proc.setupvideo = refuse_setup;
    tplscreen s;
    EXPECT_FALSE(s.init(640, 480, 16, 0));
    EXPECT_FALSE(textscreen.grabbed);
    EXPECT_EQ(textscreen.data, nullptr);
}

TEST(Screen, CloseRestoresTheTextScreen) {
    test::int10(0x0003);
    test::int10(0x1112, 0); // 50 lines
    // 80 columns by 50 lines at 2 bytes a cell are 8000 bytes, so the whole text page is filled.
    for (uint32_t i = 0; i < 8000; i += 2) poke16(text_memory + i, uint16_t(i | 0x0700));
    // Row 42, column 5: a position that exists only with the 50-line font loaded.
    test::int10(0x0200, 0, 0, 0x2A05);
    {
        tplscreen s;
        ASSERT_TRUE(s.init(800, 600, 32, 0));
        // Opening again closes the old mode first and keeps the first saved copy.
        ASSERT_TRUE(s.init(640, 480, 16, mdbanked));
        EXPECT_EQ(state().mode->width, 640);
        EXPECT_TRUE(textscreen.grabbed);
    } // the destructor closes
    EXPECT_EQ(state().mode, nullptr);
    // The BIOS data area holds the number of rows less one.
    EXPECT_EQ(lowmem()[bda_rows], 49);
    EXPECT_EQ(peek16(bda_cursor), 0x2A05);
    for (uint32_t i = 0; i < 8000; i += 2) ASSERT_EQ(peek16(text_memory + i), uint16_t(i | 0x0700)) << i;
}

// --- the picture ---------------------------------------------------------------------------------

uint32_t expand(uint32_t v, int bits) {
    // The top bits are repeated below, so that full intensity stays full: 5-bit 31 gives 248 + 7 =
    // 255, and 16 gives 128 + 4 = 132.
    return bits == 5 ? (v << 3 | v >> 2) : bits == 6 ? (v << 2 | v >> 4) : v;
}

// What a display shows for a stored pixel of each depth.
uint32_t shown(const uint8_t* p, uint16_t depth) {
    uint32_t v = 0;
    // Only the pixel's own bytes are copied; the zeroed rest keeps a neighbour's bytes out of the
    // value.
    std::memcpy(&v, p, depth == 15 || depth == 16 ? 2 : depth == 24 ? 3 : 4);
    switch (depth) {
    case 15:
        return expand(v >> 10 & 31, 5) << 16 | expand(v >> 5 & 31, 5) << 8 | expand(v & 31, 5);
    case 16:
        return expand(v >> 11 & 31, 5) << 16 | expand(v >> 5 & 63, 6) << 8 | expand(v & 31, 5);
    }
    // The fourth byte of a 32-bit pixel is not shown, so it takes no part in the comparison.
    return v & 0xFFFFFF;
}

template <class Surface> void draw_scene(Surface& s) {
    s.fillrect(0, 0, 639, 479, s.rgb(20, 40, 60), filldefault);
    for (int i = 0; i < 640; i += 7) s.putpixel(i, (i * 3) % 480, s.rgb(uint8_t(i), 255, uint8_t(255 - i)));
    // Both ends lie outside the surface, so the line has to be clipped.
    s.line(-20, -10, 700, 500, s.rgb(255, 0, 0), lndefault);
    s.line(639, 0, 0, 479, s.rgb(0, 255, 0), lndefault);
    // With 1280-byte rows the 128 KiB edge falls in row 102 at x = 256, as does the 256 KiB edge
    // with 2560-byte rows.
    for (int y = 95; y < 110; ++y) s.hline(3, y, 630, s.rgb(uint8_t(y * 2), 128, 7)); // across bank edges
    s.vline(320, 0, 480, s.rgb(250, 250, 0));
    s.fillrect(100, 200, 400, 300, s.rgb(200, 100, 50), filladd);
    s.fillrect(150, 250, 600, 470, s.rgb(60, 60, 60), fillsub);
    s.fillrect(10, 300, 90, 470, s.rgb(255, 255, 255), fillxor);
    s.setpattern(ptslash);
    s.fillrect(500, 20, 630, 180, s.rgb(9, 200, 90), filldefault);
    // The pattern stays with the surface, so it is reset before the remaining lines.
    s.setpattern(ptdefault);
    s.aaline(30, 400, 600, 120, s.rgb(240, 240, 240));
    s.line(5, 470, 635, 470, s.rgb(1, 2, 3), lndefault);
}

// The card of each case; banked ones back their windows by buffers of their own, so that a
// write past a window's end faults.
struct picture_case {
    uint16_t depth;
    bool banked;
    uint16_t granularity;
    bool twowin; // separate read (A) and write (B) windows
    const char* name;
    uint16_t win_b_segment = 0xB000;
};

TEST(ScreenPicture, PresentedFrameEqualsTheMemorySurface) {
    const picture_case cases[] = {
        {15, false, 64, false, "15_linear"},
        {16, false, 64, false, "16_linear"},
        {24, false, 64, false, "24_linear"},
        {32, false, 64, false, "32_linear"},
        {15, true, 64, false, "15_banked"},
        {16, true, 64, false, "16_banked"},
        {32, true, 64, false, "32_banked"},
        {16, true, 4, false, "16_banked_4k"},
        {32, true, 64, true, "32_banked_twowin"},
        {16, true, 16, true, "16_banked_twowin_one_segment", 0xA000},
    };
    auto dir = std::filesystem::path(PELRIN_TEST_BINARY_DIR) / "screen_picture";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        card_config cfg = default_card();
        cfg.strict_windows = true;
        cfg.granularity_kib = c.granularity;
        if (c.twowin) {
            // Window A is present and readable, window B present and writable, so reads and writes
            // must each go through their own window.
            cfg.win_a_attributes = 0x03;
            cfg.win_b_attributes = 0x05;
            cfg.win_b_segment = c.win_b_segment;
        }
        test::card_scope scope(cfg);
        test::capture_scope capture(dir);
        tplscreen s;
        ASSERT_TRUE(s.init(640, 480, c.depth, c.banked ? mdbanked : 0));
        // Without these two checks a banked case that opened a linear mode could pass without
        // testing bank switching.
        ASSERT_EQ((s.mode.flags & mdlinear) == 0, c.banked);
        ASSERT_EQ((s.mode.flags & mdtwowin) != 0, c.twowin);
        draw_scene(s);
        // The wait follows the drawing, so that the finished scene is presented before the path of
        // the last capture is read.
        waitretrace();
        std::string path = last_capture_path();
        capture.end();

        timage img{};
        ASSERT_EQ(openimage(img, 640, 480, c.depth, 1, 0), errnoerror);
        {
            tplmem m;
            ASSERT_TRUE(m.init(img));
            draw_scene(m);
        }
        uint32_t w = 0, h = 0;
        auto px = test::read_png_rgb(path, w, h);
        ASSERT_EQ(w, 640u);
        ASSERT_EQ(h, 480u);
        const uint8_t* base = ptr48(TSelOfs32{uint32_t(img.imagestart), img.data}, uint32_t(img.bpl) * 480);
        frame want;
        want.width = 640;
        want.height = 480;
        // Rows are stepped by the image's own row length, which need not equal width times pixel
        // size.
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x)
                want.pixels.push_back(shown(base + y * uint32_t(img.bpl) + x * uint32_t(img.pixel), c.depth));
        int bad = test::report_pixel_differences(px, want.pixels, 640, "screen", "memory");
        // The screen's frame is in `path`; the memory surface goes beside it.
        if (bad) write_png_rgb((dir / (std::string(c.name) + "_memory.png")).string(), want);
        closeimage(img);
    }
}

} // namespace
} // namespace pelrin
