// Surfaces: memory surfaces on images, the routine tables by depth, the viewport, window surfaces
// and the dispatch of image drawing and reading.
#include <gtest/gtest.h>

#include <cstring>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/drivers/alpha_span.h"
#include "pelrin/drivers/drv_1516.h"
#include "pelrin/drivers/drv_2432.h"
#include "support/banked_buffer.h"

namespace pelrin {
namespace {

// Owns an image for the length of a test. Declare it before the surface that uses it, so that the
// surface is destroyed first and can still reach the image.
struct opened_image {
    timage img{};
    opened_image(uint16_t w, uint16_t h, uint16_t bpp, uint16_t frames = 1) {
        EXPECT_EQ(openimage(img, w, h, bpp, frames, 0), errnoerror);
    }
    // closeimage refuses a locked image with errlocked, so the lock flag is dropped first;
    // otherwise a test that ended with the surface still open would leak the image.
    ~opened_image() {
        img.flags &= ~imlocked;
        closeimage(img);
    }
};

TEST(MemorySurface, TenByTenThirtyTwoBitImage) {
    opened_image im(10, 10, 32);
    {
        // The inner block destroys the surface before the last check, which shows that its
        // destructor leaves the image unlocked even after two explicit closes.
        tplmem s;
        ASSERT_TRUE(s.init(im.img));
        EXPECT_EQ(s.maxx, 9);
        EXPECT_EQ(s.maxy, 9);
        // The centre is maxx / 2 rounded down: 9 / 2 = 4.
        EXPECT_EQ(s.centerx, 4);
        EXPECT_EQ(s.centery, 4);
        EXPECT_EQ(s.mode.maxx, 9);
        EXPECT_EQ(s.mode.bpl, 40u);
        EXPECT_EQ(s.mode.pixel, 4u);
        EXPECT_EQ(s.mode.actviewport.x1, 0);
        EXPECT_EQ(s.mode.actviewport.y1, 0);
        EXPECT_EQ(s.mode.actviewport.x2, 9);
        EXPECT_EQ(s.mode.actviewport.y2, 9);
        EXPECT_EQ(s.mode.flags, mdlinear);
        EXPECT_EQ(s.mode.device, dvmemory);
        EXPECT_EQ(s.mode.writeptr, TSelector(im.img.data));
        EXPECT_EQ(s.mode.readptr, TSelector(im.img.data));
        // 10 rows of 40 bytes.
        EXPECT_EQ(s.mode.pagesize, 400u);
        EXPECT_EQ(s.mode.linestyle, lnsdefault);
        EXPECT_EQ(s.mode.pattern.solid, 1);
        EXPECT_EQ(s.mode.visx, 10);
        EXPECT_NE(s.mode.font.bmp8data, 0);
        EXPECT_EQ(s.imgptr, &im.img);
        // The surface locks its image while it is open, so closing the image underneath it is
        // refused until s.close() lifts the lock.
        EXPECT_TRUE(im.img.flags & imlocked);
        EXPECT_EQ(closeimage(im.img), errlocked);
        EXPECT_EQ(s.rgb, &rgb_2432);
        EXPECT_EQ(s.dergb, &dergb_2432);
        s.close();
        EXPECT_FALSE(im.img.flags & imlocked);
        s.close(); // a second close does nothing
    }
    EXPECT_FALSE(im.img.flags & imlocked);
}

// Memory surfaces take none of the depths 1, 4 and 8. A refused init must also leave the image
// unlocked, or its owner could not close it.
TEST(MemorySurface, RefusesUnsupportedDepthsAndClosedImages) {
    for (uint16_t bpp : {1, 4, 8}) {
        opened_image im(8, 8, bpp);
        tplmem s;
        EXPECT_FALSE(s.init(im.img)) << bpp;
        EXPECT_FALSE(im.img.flags & imlocked);
    }
    timage closed{};
    tplmem s;
    EXPECT_FALSE(s.init(closed));
}

TEST(MemorySurface, DrawsIntoTheCurrentFrameOfAMultiFrameImage) {
    opened_image im(6, 4, 16, 3);
    // Frame 1 starts at a non-zero offset, so drawing that ignored imagestart would land in the
    // wrong frame.
    ASSERT_EQ(setsubimage(im.img, 1), errnoerror);
    ASSERT_NE(int32_t(im.img.imagestart), 0);
    tplmem s;
    ASSERT_TRUE(s.init(im.img));
    EXPECT_EQ(s.mode.displayofs, uint32_t(im.img.imagestart));
    s.putpixel(2, 3, 0xBEEF);
    uint16_t v;
    // Row 3 and, at 2 bytes a pixel, column 2 at byte 4, counted from the start of the frame.
    std::memcpy(&v, selbase(im.img.data) + im.img.imagestart + 3 * im.img.bpl + 4, 2);
    EXPECT_EQ(v, 0xBEEF);
}

TEST(MemorySurface, ConstructingAgainReleasesTheFirstImage) {
    opened_image a(4, 4, 32), b(4, 4, 16);
    tplmem s;
    ASSERT_TRUE(s.init(a.img));
    // Measured with one surface open. The figure is the same after the second init only if the
    // first surface's work buffer was given back before or while the new one was taken.
    const uint32_t avail = MemAvail32();
    ASSERT_TRUE(s.init(b.img));
    EXPECT_FALSE(a.img.flags & imlocked);
    EXPECT_TRUE(b.img.flags & imlocked);
    EXPECT_EQ(MemAvail32(), avail); // the first work buffer went back
    EXPECT_EQ(s.mode.bpp, 16);
    EXPECT_EQ(s.rgb, &rgb_16);
}

// The lock belongs to the surface that took it. A failed init still closes what the surface held
// before, and closing the refused surface must not lift the lock held by s1.
TEST(MemorySurface, OneSurfaceAtATimeOnAnImage) {
    opened_image a(4, 4, 32), b(4, 4, 32);
    tplmem s1, s2;
    ASSERT_TRUE(s1.init(a.img));
    ASSERT_TRUE(s2.init(b.img));
    // s2 lets go of b even though it gets nothing in return, so it ends up closed rather than
    // still on its old image.
    EXPECT_FALSE(s2.init(a.img)); // a second surface on a locked image is refused
    EXPECT_FALSE(s2.surface_open);
    EXPECT_FALSE(b.img.flags & imlocked); // what s2 held before was let go
    s2.close();
    EXPECT_TRUE(a.img.flags & imlocked); // the refused surface takes no lock away
    EXPECT_EQ(closeimage(a.img), errlocked);
    // The surface that holds the image may be constructed on it again.
    ASSERT_TRUE(s1.init(a.img));
    EXPECT_TRUE(a.img.flags & imlocked);
    s1.close();
    EXPECT_FALSE(a.img.flags & imlocked);
    ASSERT_TRUE(s2.init(a.img)); // free again once the first surface is closed
    s2.close();
    EXPECT_EQ(closeimage(a.img), errnoerror);
}

TEST(MemorySurface, FailsWithoutMemoryAndLeavesTheImageUnlocked) {
    opened_image im(4, 4, 32);
    // The budget drops to 0 after the image is open, because the image needs memory itself, and is
    // restored straight after init so that nothing later runs short.
    const uint32_t old = set_memory_budget(0);
    tplmem s;
    const bool ok = s.init(im.img);
    set_memory_budget(old);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(im.img.flags & imlocked);
}

// --- routine tables -------------------------------------------------------------------------------

struct table_case {
    // One expected row of the routine table; the members follow the order of the initialisers
    // below.
    uint16_t bpp;
    bool banked;
    tproc_pp pp;
    tproc_ap ap;
    tproc_gp gp;
    tproc_pp addp, subp;
    tproc_hline hline;
    tproc_patternln pline;
    tproc_vline vline;
    tproc_line line;
    tcalcofs calcofs;
    tproc_alpha_span alpha_span;
};

// 15 and 16 bits share the routines that just move whole pixels, while those that work on colour
// parts (ap, addp, subp and alpha_span) differ between the two depths.
TEST(RoutineTables, EachDepthGetsItsFamily) {
    const table_case cases[] = {
        {15, false, pp_1516_lin, ap_15_lin, gp_1516_lin, addp_15_lin, subp_15_lin, hline_1516_lin,
         pline_1516_lin, vline_1516_lin, line_1516_lin, calcofs_1516_lin, alpha_span_15_lin},
        {16, false, pp_1516_lin, ap_16_lin, gp_1516_lin, addp_16_lin, subp_16_lin, hline_1516_lin,
         pline_1516_lin, vline_1516_lin, line_1516_lin, calcofs_1516_lin, alpha_span_16_lin},
        {24, false, pp_24_lin, ap_24_lin, gp_24_lin, addp_24_lin, subp_24_lin, hline_24_lin, pline_24_lin,
         vline_24_lin, line_24_lin, calcofs_24_lin, alpha_span_24_lin},
        {32, false, pp_32_lin, ap_32_lin, gp_32_lin, addp_32_lin, subp_32_lin, hline_32_lin, pline_32_lin,
         vline_32_lin, line_32_lin, calcofs_32_lin, alpha_span_32_lin},
        {15, true, pp_1516_bnk, ap_15_bnk, gp_1516_bnk, addp_15_bnk, subp_15_bnk, hline_1516_bnk,
         pline_1516_bnk, vline_1516_bnk, line_1516_bnk, calcofs_1516_bnk, alpha_span_15_bnk},
        {16, true, pp_1516_bnk, ap_16_bnk, gp_1516_bnk, addp_16_bnk, subp_16_bnk, hline_1516_bnk,
         pline_1516_bnk, vline_1516_bnk, line_1516_bnk, calcofs_1516_bnk, alpha_span_16_bnk},
        {32, true, pp_32_bnk, ap_32_bnk, gp_32_bnk, addp_32_bnk, subp_32_bnk, hline_32_bnk, pline_32_bnk,
         vline_32_bnk, line_32_bnk, calcofs_32_bnk, alpha_span_32_bnk},
    };
    for (const auto& c : cases) {
        tpelrin s;
        // The installers choose the family by mode.bpp, so the depth has to be set before set4lin
        // or set4bnk is called; no image is needed.
        s.mode.bpp = c.bpp;
        if (c.banked)
            set4bnk(s);
        else
            set4lin(s);
        EXPECT_EQ(s.proc_pp, c.pp) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_ap, c.ap) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_gp, c.gp) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_addp, c.addp) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_subp, c.subp) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_hline, c.hline) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_patternln, c.pline) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_vline, c.vline) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_line, c.line) << c.bpp << c.banked;
        EXPECT_EQ(s.mode.calcofs, c.calcofs) << c.bpp << c.banked;
        EXPECT_EQ(s.proc_alpha_span, c.alpha_span) << c.bpp << c.banked;
        // The family installers leave these three slots empty.
        EXPECT_EQ(s.proc_fillrect, nullptr);
        EXPECT_EQ(s.proc_bitblit, nullptr);
        EXPECT_EQ(s.proc_clear, nullptr);
        s.clear_fields();
        EXPECT_EQ(s.proc_alpha_span, nullptr) << c.bpp << c.banked;
    }
    tpelrin none;
    none.mode.bpp = 24;
    // Asking for a family that does not exist leaves the slots null instead of falling back to the
    // linear routines.
    set4bnk(none); // no banked 24-bit family
    EXPECT_EQ(none.proc_pp, nullptr);
    EXPECT_EQ(none.proc_alpha_span, nullptr);
}

TEST(RoutineTables, CalcofsOfEachFamily) {
    tpelrin s;
    s.mode.bpl = 1000;
    s.mode.displayofs = 77; // not part of the result
    for (uint16_t bpp : {15, 16, 24, 32}) {
        s.mode.bpp = bpp;
        set4lin(s);
        // Row 5 starts at 5000. Three pixels add 6 bytes at 15 and 16 bits, 9 at 24 and 12 at 32;
        // (15 + 7) / 8 gives 2.
        EXPECT_EQ(s.mode.calcofs(3, 5, s.mode), 5000u + 3 * ((bpp + 7) / 8)) << bpp;
    }
    // Banked: selects the bank of the offset and returns the place in the window.
    lastbank = 0xFFFF;
    s.mode.bpp = 32;
    set4bnk(s);
    // 70 * 1000 + 10 * 4 = 70040, which lies 4504 bytes into the second 64 KiB bank, so bank 1 is
    // selected.
    EXPECT_EQ(s.mode.calcofs(10, 70, s.mode), 70000u + 40 - 65536);
    EXPECT_EQ(lastbank, 1);
    s.mode.bpp = 16;
    set4bnk(s);
    // 200000 is 3 * 65536 + 3392, hence bank 3 and offset 3392.
    EXPECT_EQ(s.mode.calcofs(0, 200, s.mode), 200000u % 65536);
    EXPECT_EQ(lastbank, 3);
}

// --- viewport, colours, version -------------------------------------------------------------------

TEST(Viewport, ShiftsDrawingAndSetsTheSizes) {
    opened_image im(50, 50, 16);
    tplmem s;
    ASSERT_TRUE(s.init(im.img));
    // Corners are inclusive: columns 10 to 29 make 20 pixels, so maxx becomes 19 and the centre 9.
    setviewport(s, 10, 20, 29, 39);
    EXPECT_EQ(s.maxx, 19);
    EXPECT_EQ(s.maxy, 19);
    EXPECT_EQ(s.centerx, 9);
    EXPECT_EQ(s.centery, 9);
    EXPECT_EQ(s.mode.maxx, 19);
    // Cleared directly in memory, because drawing through s would reach just the viewport and
    // leave the rest unknown.
    std::memset(selbase(im.img.data), 0, size_t(im.img.bpl) * 50);
    s.putpixel(0, 0, 0x1111);
    s.putpixel(19, 19, 0x2222);
    s.putpixel(20, 0, 0x3333); // outside
    const uint8_t* p = selbase(im.img.data);
    uint16_t a, b;
    // Pixel (0, 0) of the viewport is row 20, column 10, at byte 20 of the line. Pixel (19, 19)
    // below is row 39, column 29, at byte 58.
    std::memcpy(&a, p + 20 * im.img.bpl + 20, 2);
    std::memcpy(&b, p + 39 * im.img.bpl + 58, 2);
    EXPECT_EQ(a, 0x1111);
    EXPECT_EQ(b, 0x2222);
    // Counting non-zero pixels over the whole image shows that the third putpixel, one column past
    // the viewport, wrote nothing anywhere.
    uint32_t others = 0;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            uint16_t v;
            std::memcpy(&v, p + y * im.img.bpl + 2 * x, 2);
            others += v != 0;
        }
    EXPECT_EQ(others, 2u);
}

TEST(SurfaceColours, GrayAndVersion) {
    struct gray_case {
        uint16_t bpp;
        trgbproc rgb;
    };
    for (const gray_case c :
         {gray_case{15, rgb_15}, gray_case{16, rgb_16}, gray_case{24, rgb_2432}, gray_case{32, rgb_2432}}) {
        opened_image im(2, 2, c.bpp);
        tplmem s;
        ASSERT_TRUE(s.init(im.img));
        // A gray is the depth's own packing of three equal parts, tried at both ends of the range
        // and in between.
        for (uint32_t v : {0u, 1u, 128u, 255u}) EXPECT_EQ(s.gray(uint8_t(v)), c.rgb(v, v, v)) << c.bpp;
        EXPECT_EQ(s.getversionstring(), "PLN b2.0901.BP");
    }
}

// --- window surfaces ------------------------------------------------------------------------------

TEST(WindowSurface, DrawsIntoItsFatherCutToTheFathersViewport) {
    opened_image im(40, 30, 32);
    tplmem father;
    ASSERT_TRUE(father.init(im.img));
    setviewport(father, 2, 2, 37, 27);
    tplwindow w;
    // The corners are in the surface's absolute coordinates, not relative to the father's
    // viewport: 30 stays column 30 although that viewport starts at 2.
    ASSERT_TRUE(w.init(father, 30, 20, 50, 40)); // cut to (30, 20)-(37, 27)
    EXPECT_EQ(w.father, &father);
    EXPECT_EQ(w.maxx, 7);
    EXPECT_EQ(w.maxy, 7);
    EXPECT_EQ(w.mode.device, dvwindow);
    std::memset(selbase(im.img.data), 0, size_t(im.img.bpl) * 30);
    // The fill reaches past the window on all sides, so exactly its 8 by 8 pixels may change.
    w.fillrect(-5, -5, 100, 100, 0x00ABCDEF, 0);
    const uint8_t* p = selbase(im.img.data);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            uint32_t v;
            std::memcpy(&v, p + y * im.img.bpl + 4 * x, 4);
            const bool in = x >= 30 && x <= 37 && y >= 20 && y <= 27;
            ASSERT_EQ(v, in ? 0x00ABCDEFu : 0u) << x << "," << y;
        }
    // Column 38 is the first one right of the father's viewport, which leaves an empty window, and
    // init refuses it.
    EXPECT_FALSE(w.init(father, 38, 0, 39, 1)); // nothing left inside the father's viewport
    tplwindow unopened_father;
    tpelrin closed;
    EXPECT_FALSE(unopened_father.init(closed, 0, 0, 1, 1));
}

// --- draw and get dispatch ------------------------------------------------------------------------

struct dispatch_log {
    // The counters are static because the table's routines receive no pointer to a log. Each test
    // therefore resets what it reads.
    static inline int curr = 0, conv = 0, gets = 0;
    static inline int32_t args[4];
    static void dr_curr(int32_t, int32_t, timage, int32_t, tmode&) { ++curr; }
    static void dr_conv(int32_t, int32_t, timage, int32_t, tmode&) { ++conv; }
    static void gt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage, tmode&) {
        ++gets;
        args[0] = x1, args[1] = y1, args[2] = x2, args[3] = y2;
    }
};

TEST(DrawDispatch, SameDepthPlainDrawsUseTheCurrentRoutine) {
    struct draw_case {
        uint16_t surface_bpp, image_bpp;
        int32_t image_flags, flags;
        int curr, conv;
    };
    // The last two numbers of a row say which routine must be called. Adding, subtracting, an
    // alpha image or a different depth goes to conv; a sprite with drxor or a plain image with
    // drdither at the surface's own depth stays with curr.
    const draw_case cases[] = {
        {16, 16, 0, 0, 1, 0},        {16, 16, 0, dradd, 0, 1}, {16, 16, 0, drsub, 0, 1},
        {32, 32, imalpha, 0, 0, 1},  {32, 16, 0, 0, 0, 1},     {32, 32, imsprite, drxor, 1, 0},
        {24, 24, 0, drdither, 1, 0},
    };
    for (const auto& c : cases) {
        opened_image target(8, 8, c.surface_bpp), im(4, 4, c.image_bpp);
        tplmem s;
        ASSERT_TRUE(s.init(target.img));
        s.proc_dr_curr = dispatch_log::dr_curr;
        s.proc_dr_conv = dispatch_log::dr_conv;
        dispatch_log::curr = dispatch_log::conv = 0;
        im.img.flags |= c.image_flags;
        s.draw(1, 1, im.img, c.flags);
        EXPECT_EQ(dispatch_log::curr, c.curr) << c.surface_bpp << " " << c.image_bpp << " " << c.flags;
        EXPECT_EQ(dispatch_log::conv, c.conv) << c.surface_bpp << " " << c.image_bpp << " " << c.flags;
        timage closed{};
        s.draw(1, 1, closed, 0);
        // The total is still the single call from the first draw, so the closed image reached
        // neither routine.
        EXPECT_EQ(dispatch_log::curr + dispatch_log::conv, 1);
    }
}

TEST(GetDispatch, OpensAnImageOfTheRectanglesSizeAndTheSurfacesDepth) {
    opened_image target(20, 20, 16);
    tplmem s;
    ASSERT_TRUE(s.init(target.img));
    s.proc_gt_curr = dispatch_log::gt;
    dispatch_log::gets = 0;
    timage img{};
    // The corners are given in reverse. The image is sized from the ordered rectangle, columns 1
    // to 5 and rows 2 to 5, hence 5 by 4, while the routine receives the corners as they were
    // passed.
    s.get(5, 5, 1, 2, img);
    EXPECT_TRUE(image_opened(img));
    EXPECT_EQ(int32_t(img.sizex), 5);
    EXPECT_EQ(int32_t(img.sizey), 4);
    EXPECT_EQ(uint16_t(img.bpp), 16);
    EXPECT_EQ(dispatch_log::gets, 1);
    EXPECT_EQ(dispatch_log::args[0], 5);
    EXPECT_EQ(dispatch_log::args[3], 2);
    // The same size and depth is reused; another size is opened anew.
    const TSelector kept = img.data;
    // 0 to 4 by 0 to 3 is again 5 by 4, so the same data block is kept.
    s.get(0, 0, 4, 3, img);
    EXPECT_EQ(TSelector(img.data), kept);
    s.get(0, 0, 9, 9, img);
    EXPECT_EQ(int32_t(img.sizex), 10);
    EXPECT_EQ(dispatch_log::gets, 3);
    // A locked image cannot be closed: nothing is read.
    img.flags |= imlocked;
    // This rectangle is 2 by 2, so the image would have to be replaced; the lock prevents that,
    // and both the old size and the call count stay as they were.
    s.get(0, 0, 1, 1, img);
    EXPECT_EQ(dispatch_log::gets, 3);
    EXPECT_EQ(int32_t(img.sizex), 10);
    img.flags &= ~imlocked;
    closeimage(img);
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// With the image-transfer routines installed, what is drawn can be read back and drawn elsewhere.
TEST(ImageTransferSlots, GetAndDrawRoundTripThroughTheTable) {
    for (uint16_t bpp : {15, 16, 24, 32}) {
        opened_image a(30, 20, bpp), b(30, 20, bpp);
        tplmem sa, sb;
        ASSERT_TRUE(sa.init(a.img));
        ASSERT_TRUE(sb.init(b.img));
        // These are assertions because the calls below go through the slots, and a null one would
        // crash the test instead of failing it.
        ASSERT_NE(sa.proc_gt_curr, nullptr);
        ASSERT_NE(sa.proc_dr_curr, nullptr);
        ASSERT_NE(sa.proc_dr_conv, nullptr);
        ASSERT_NE(sa.proc_scale, nullptr);
        sa.fillrect(0, 0, 29, 19, 0, 0);
        sb.fillrect(0, 0, 29, 19, 0, 0);
        // A stair of 12 grays from 10 to 230, two columns to a step, covering columns 3 to 14 and
        // rows 2 to 7. That is exactly the 12 by 6 rectangle read back next.
        for (int32_t i = 0; i < 12; ++i) sa.putpixel(3 + i, 2 + i / 2, sa.gray(uint8_t(20 * i + 10)));
        timage piece{};
        sa.get(3, 2, 14, 7, piece);
        ASSERT_TRUE(image_opened(piece));
        sb.draw(10, 11, piece, 0);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 12; ++x)
                ASSERT_EQ(sb.proc_gp(10 + x, 11 + y, sb.mode), sa.proc_gp(3 + x, 2 + y, sa.mode))
                    << bpp << " at " << x << "," << y;
        // The column just left of the drawn piece must still be black from the clearing above.
        EXPECT_EQ(sb.proc_gp(9, 11, sb.mode), 0u);
        closeimage(piece);
    }
}

TEST(BaseSurface, DepthEightBlocksAreClearedAndReleased) {
    // Taken before the surface exists, so the last check of this test can show that its destructor
    // returned every block.
    const uint32_t avail = MemAvail32();
    {
        tpelrin s;
        // Without an image to take them from, depth, rows and line length must be set before init;
        // the page size follows from them as 4 * 16 = 64.
        s.mode.bpp = 8;
        s.mode.resy = 4;
        s.mode.bpl = 16;
        ASSERT_TRUE(s.init());
        EXPECT_TRUE(s.mode.palchanged);
        ASSERT_NE(s.mode.virtpal, 0);
        ASSERT_NE(s.mode.rgbdata, 0);
        EXPECT_EQ(selsize(s.mode.virtpal) >= 1024u, true);
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(selbase(s.mode.virtpal)[i], 0) << i;
        for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(selbase(s.mode.rgbdata)[i], 0) << i;
        EXPECT_EQ(s.mode.pagesize, 64u);
        EXPECT_EQ(s.rgb, nullptr); // no packing for depth 8
    }
    EXPECT_EQ(MemAvail32(), avail); // the destructor closed the surface and released every block
}

TEST(BaseSurface, CloseCallsOnCloseOnce) {
    // Static so that the lambda below can count without capturing anything. It is set to 0
    // explicitly because the value would survive a repeated run of the test.
    static int closes = 0;
    closes = 0;
    opened_image im(4, 4, 16);
    tplmem s;
    ASSERT_TRUE(s.init(im.img));
    EXPECT_EQ(s.onclose, nullptr);
    // Installed after init, which leaves onclose null. The second close finds the surface already
    // closed and must not call it again.
    s.onclose = [] { ++closes; };
    s.close();
    s.close();
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace pelrin
