// Reading rectangles back from linear and banked surfaces, and preparing images for loaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/pl_image.h"
#include "support/banked_buffer.h"
#include "support/surface_rig.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

struct rig : test::surface_rig {
    rig(uint32_t bpp_, uint32_t resx, uint32_t resy, bool banked_)
        : surface_rig(bpp_, resx, resy, banked_, 8, 40) {
        std::mt19937 rng(bpp * 7 + resx);
        std::vector<uint8_t> v(size);
        for (auto& b : v) b = uint8_t(rng());
        load(v);
    }
};

struct image_rig {
    timage img{};
    image_rig(uint32_t w, uint32_t h, uint32_t bpp) {
        EXPECT_EQ(errnoerror, openimage(img, uint16_t(w), uint16_t(h), uint16_t(bpp), 1, 0));
        std::memset(selbase(img.data), 0x5C, size_t(img.size));
    }
    ~image_rig() { closeimage(img); }
    uint8_t* row(uint32_t y) { return selbase(img.data) + img.imagestart + y * img.bpl; }
};

// Reads (x1, y1)-(x2, y2) into a pre-filled image of the rectangle's size through the routine
// table and compares every image byte with the model: pixels inside the viewport come from the
// surface, everything else keeps its contents.
void check_get(rig& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t lx = std::min(x1, x2), ty = std::min(y1, y2);
    uint32_t w = uint32_t(std::abs(x2 - x1) + 1), h = uint32_t(std::abs(y2 - y1) + 1);
    image_rig im(w, h, r.bpp);
    std::vector<uint8_t> want(selbase(im.img.data), selbase(im.img.data) + im.img.size);
    const tviewport vp = r.s->mode.actviewport;
    const uint8_t* m = r.mem();
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            int32_t X = lx + int32_t(i) + vp.x1, Y = ty + int32_t(j) + vp.y1;
            if (X < vp.x1 || X > vp.x2 || Y < vp.y1 || Y > vp.y2) continue;
            std::memcpy(&want[size_t(im.img.imagestart) + j * im.img.bpl + i * r.pixel],
                        m + uint32_t(Y) * r.bpl + uint32_t(X) * r.pixel, r.pixel);
        }
    r.s->proc_gt_curr(x1, y1, x2, y2, im.img, r.s->mode);
    std::vector<uint8_t> got(selbase(im.img.data), selbase(im.img.data) + im.img.size);
    ASSERT_EQ(want, got) << (r.banked ? "banked " : "linear ") << r.bpp << " bpp, (" << x1 << ", " << y1
                         << ")-(" << x2 << ", " << y2 << ")";
}

} // namespace

TEST(ImageGet, RectanglesInAnyOrderClippedOnEverySide) {
    test::variant_scope variants(cpuext, {pelrin::switchcpuext}); // the setting comes back after
    const struct {
        int32_t x1, y1, x2, y2;
    } rects[] = {{2, 3, 20, 12},   {20, 12, 2, 3}, {-4, 5, 6, 9},    {30, 5, 45, 9},
                 {3, -6, 9, 4},    {3, 25, 9, 40}, {-5, -5, 50, 40}, {0, 0, 0, 0},
                 {33, 23, 33, 23}, {10, 2, 50, 2}, {-9, -9, -1, -1}, {40, 30, 60, 50}};
    for (int32_t cpu : {0, cpummx}) {
        switchcpuext(cpu); // the core's kernels: movefromscreen
        for (uint32_t bpp : {15u, 16u, 24u, 32u})
            for (bool banked : {false, true}) {
                if (banked && bpp == 24) continue;
                rig r(bpp, 48, 36, banked);
                setviewport(*r.s, 4, 3, 37, 26);
                for (const auto& q : rects) check_get(r, q.x1, q.y1, q.x2, q.y2);
            }
    }
}

TEST(ImageGet, BankedRowsCrossingOrStartingInTheNextBank) {
    test::variant_scope variants(cpuext, {pelrin::switchcpuext}); // the setting comes back after
    // 32 bits, 300 pixels a row with 8 spare bytes: row starts drift across the window so some
    // rows cross it and others start just after it.
    for (int32_t cpu : {0, cpummx}) {
        switchcpuext(cpu);
        for (uint32_t bpp : {16u, 32u}) {
            rig r(bpp, 300, bpp == 32 ? 130 : 250, true);
            for (int32_t x : {0, 7, 150, 260})
                check_get(r, x, bpp == 32 ? 40 : 90, x + 39, bpp == 32 ? 129 : 249);
            check_get(r, 0, 0, 299, bpp == 32 ? 129 : 249);
        }
    }
}

TEST(ImageGet, StatedCases) {
    rig r(24, 40, 30, false);
    setviewport(*r.s, 0, 2, 39, 29);
    // (10, 10)-(5, 5) reads the 6 x 6 block at (5, 5)
    timage img{};
    r.s->get(10, 10, 5, 5, img);
    ASSERT_TRUE(image_opened(img));
    EXPECT_EQ(6, +img.sizex);
    EXPECT_EQ(6, +img.sizey);
    for (uint32_t j = 0; j < 6; ++j)
        EXPECT_EQ(0, std::memcmp(selbase(img.data) + img.imagestart + j * img.bpl,
                                 r.mem() + (7 + j) * r.bpl + 15, 18));
    closeimage(img);
    // 10 pixels wide, image bpl 32, top two rows above the viewport: the first row read lands at
    // byte 64 of the image rows, the next at 96
    image_rig im(10, 5, 24);
    ASSERT_EQ(32, +im.img.bpl);
    r.s->proc_gt_curr(0, -2, 9, 2, im.img, r.s->mode);
    EXPECT_EQ(0, std::memcmp(im.row(2), r.mem() + 2 * r.bpl, 30));
    EXPECT_EQ(0, std::memcmp(im.row(3), r.mem() + 3 * r.bpl, 30));
    EXPECT_EQ(0x5C, im.row(1)[0]);
    EXPECT_EQ(0x5C, im.row(0)[31]);
}

TEST(ImageGet, AnImageSmallerThanTheRectangleTakesOnlyWhatFits) {
    rig r(32, 40, 30, false);
    image_rig im(5, 4, 32);
    std::vector<uint8_t> before(selbase(im.img.data), selbase(im.img.data) + im.img.size);
    r.s->proc_gt_curr(0, 0, 30, 20, im.img, r.s->mode);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(0, std::memcmp(im.row(j), r.mem() + j * r.bpl, 20));
    // the spare bytes after the rows stay
    EXPECT_EQ(0, std::memcmp(selbase(im.img.data) + 4 * im.img.bpl, before.data() + 4 * im.img.bpl, 8));
    image_rig other(5, 4, 16); // another depth reads nothing
    std::vector<uint8_t> o(selbase(other.img.data), selbase(other.img.data) + other.img.size);
    r.s->proc_gt_curr(0, 0, 4, 3, other.img, r.s->mode);
    EXPECT_EQ(0, std::memcmp(o.data(), selbase(other.img.data), o.size()));
}

// --- prepareimage_cnv ---------------------------------------------------------------------------------

TEST(PrepareImage, DepthChoiceByLoadFlags) {
    const struct {
        int32_t bpp, gbpp, flags, want;
    } cases[] = {
        {8, 32, ldauto, 8},
        {24, 16, ldauto | ldalpha | ldhasalpha, 24},
        {32, 16, ldalpha | ldhasalpha, 32},
        {24, 16, ldalpha, 16},
        {24, 15, 0, 15},
        {32, 24, ldhasalpha, 24},
    };
    for (const auto& c : cases) {
        timage img{};
        tcnvproc cnv = prepareimage_cnv(img, 7, 3, c.bpp, c.gbpp, 1, c.flags, 0);
        ASSERT_TRUE(image_opened(img));
        EXPECT_EQ(c.want, +img.bpp) << "bpp " << c.bpp << " flags " << c.flags;
        EXPECT_EQ(getcnvproc(c.bpp, c.want, c.flags & lddither), cnv);
        closeimage(img);
    }
}

TEST(PrepareImage, AnOpenImageOfTheRightSizeIsReusedWithItsDepth) {
    timage img{};
    ASSERT_EQ(errnoerror, openimage(img, 10, 10, 16, 1, 0));
    TSelector data = img.data;
    tcnvproc cnv = prepareimage_cnv(img, 10, 10, 24, 32, 1, 0, 0);
    EXPECT_EQ(data, +img.data);
    EXPECT_EQ(16, +img.bpp);
    EXPECT_EQ(getcnvproc(24, 16, 0), cnv);
    EXPECT_NE(nullptr, cnv);
    // dithering comes from the load flags plus the conversion mode
    EXPECT_EQ(getcnvproc(24, 16, cnvdither), prepareimage_cnv(img, 10, 10, 24, 32, 1, lddither, 0));
    EXPECT_EQ(getcnvproc(24, 16, cnvdither), prepareimage_cnv(img, 10, 10, 24, 32, 1, 0, cnvdither));
    // another size opens it anew
    prepareimage_cnv(img, 11, 10, 24, 32, 1, 0, 0);
    EXPECT_EQ(32, +img.bpp);
    EXPECT_EQ(11, +img.sizex);
    closeimage(img);
}

TEST(PrepareImage, PalettePointerForTheLoader) {
    timage img{};
    // a palette image: the loader's palette goes into the image's own
    prepareimage_cnv(img, 4, 4, 8, 8, 1, 0, 0);
    ASSERT_TRUE(image_opened(img));
    EXPECT_TRUE(img.flags & impalette);
    EXPECT_EQ(img.data, cnvpal.Selector);
    EXPECT_EQ(uint32_t(img.palstart), cnvpal.Offset32);
    closeimage(img);
    // palette pixels into a true-colour image, and true-colour pixels: the work buffer
    for (int32_t bpp : {8, 24}) {
        prepareimage_cnv(img, 4, 4, bpp, 32, 1, 0, 0);
        EXPECT_EQ(gfxbufptr.Selector, cnvpal.Selector);
        EXPECT_EQ(gfxbufptr.Offset32, cnvpal.Offset32);
        closeimage(img);
    }
    // frames sharing one palette
    prepareimage_cnv(img, 4, 4, 4, 4, 3, ldallpal, 0);
    EXPECT_EQ(3, +img.numofimages);
    EXPECT_TRUE(img.flags & imallpal);
    EXPECT_EQ(uint32_t(img.palstart), cnvpal.Offset32);
    closeimage(img);
}

TEST(PrepareImage, FailuresGiveNoConverter) {
    timage img{};
    EXPECT_EQ(nullptr, prepareimage_cnv(img, 70000, 4, 24, 32, 1, 0, 0)); // wider than the record holds
    EXPECT_FALSE(image_opened(img));
    EXPECT_EQ(nullptr, prepareimage_cnv(img, 4, 4, 24, 12, 1, 0, 0)); // no such depth
    EXPECT_FALSE(image_opened(img));
    uint32_t budget = set_memory_budget(1000);
    EXPECT_EQ(nullptr, prepareimage_cnv(img, 400, 400, 24, 32, 1, 0, 0));
    set_memory_budget(budget);
    EXPECT_FALSE(image_opened(img));
}
