// Rotation, pixelation, zoom and blur against models of the stated integer formulas and
// recurrences, in both variants where the blur has two, with the stated mappings, the reopen
// rules of the destination and the errors in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"
#include "support/image_fixture.h"
#include "support/param_names.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

using picture = test::seeded_image;

// Cuts a colour to the bytes a pixel occupies, not to its bits: 15 rounds up to 16, so 0x12345678
// becomes 0x5678 at both 15 and 16 bits. At 32 bits the mask is skipped, since shifting a 32-bit
// value by 32 is undefined.
uint32_t low_bits(uint32_t v, uint16_t bpp) { return bpp >= 32 ? v : v & ((1u << ((bpp + 7) / 8 * 8)) - 1); }

const uint16_t all_depths[] = {8, 15, 16, 24, 32};

// Under the plain, the vector and the AVX2 setting of the unit's switch.
class each_level : public ::testing::TestWithParam<int32_t> {
  protected:
    // A member, so the switch is set while the fixture is constructed, before SetUp and the test
    // body run, and the scope lasts as long as the fixture.
    test::variant_scope scope{GetParam(), {pl_fx::switchcpuext}};
    void SetUp() override {
        if ((GetParam() & cpuavx2) && !test::machine_has_avx2()) GTEST_SKIP() << test::no_avx2_message;
    }
};

// --- rotation ---------------------------------------------------------------------------------------------
// The source pixel each destination pixel shows, or -1 for outside, from the stated table and row
// formulas.
std::vector<int64_t> rotation_model(int sw, int sh, int w, int h, double angle) {
    // Positions are kept in doubled units and halved at the end. At angle 0 with 64 x 48 on both
    // sides, s is about 0 and c is -1: A is -1, B is 127 - 2i, C is 0 and D is 1 + 2r. Row r then
    // reads source row r, and column k = 63 - i reads source column k.
    const double pi = 3.14159265358979323846;
    const double th = (180.0 - angle) * pi / 180.0, s = std::sin(th), c = std::cos(th);
    const int xaxis = w / 2, yaxis = h / 2;
    std::vector<int> A(static_cast<size_t>(w)), B(static_cast<size_t>(w));
    // The tables are built by repeated addition. Writing the start plus i * 2 * s instead could
    // leave a different last bit, and a value close to a half would then round to another integer.
    double a = (-2.0 * xaxis) * s - 1, b = (-2.0 * xaxis) * c - 1 + sw;
    for (int i = 0; i < w; ++i) {
        A[size_t(i)] = int(std::nearbyint(a));
        B[size_t(i)] = int(std::nearbyint(b));
        a += 2 * s;
        b += 2 * c;
    }
    std::vector<int64_t> out;
    const double Y = 2.0 * ((h - 1) - yaxis) + 1;
    double p = Y * s, q = Y * c + sh;
    for (int r = 0; r < h; ++r) {
        const int C = int(std::nearbyint(p)), D = int(std::nearbyint(q));
        for (int k = 0; k < w; ++k) {
            // The tables run from the right edge to the left, so column k takes entry w - 1 - k.
            const int i = w - 1 - k;
            // The halving must round down. Integer division would turn -1 / 2 into 0 and show
            // source column 0 where floor gives -1, which counts as outside.
            const int sy = int(std::floor((A[size_t(i)] + D) / 2.0)),
                      sx = int(std::floor((B[size_t(i)] - C) / 2.0));
            out.push_back(sy < 0 || sx < 0 || sy >= sh || sx >= sw ? -1 : int64_t(sy) * sw + sx);
        }
        p -= 2 * s;
        q -= 2 * c;
    }
    return out;
}

using FxRotate = each_level;

TEST_P(FxRotate, EveryPixelFollowsTheIntegerFormulas) {
    // Besides equal shapes, these cover a destination shaped unlike its source and sides of a
    // single pixel, where the tables or the row loop have just one entry.
    struct geo {
        int sw, sh, w, h;
    } geos[] = {{64, 48, 64, 48}, {33, 17, 33, 17}, {31, 13, 20, 30},
                {1, 5, 1, 5},     {5, 1, 5, 1},     {9, 9, 1, 7}};
    // The angles include a negative one, a fractional one and one beyond a full turn, since the
    // effect takes degrees without a range limit.
    const double angles[] = {0, 30, 45, 90, 180, 270, -17.5, 359, 1000.25};
    for (uint16_t bpp : all_depths)
        for (geo g : geos)
            for (double ang : angles)
                for (int32_t transcol : {-1, int32_t(0x12345678)}) {
                    picture src(g.sw, g.sh, bpp, 0, 1), dst(g.w, g.h, bpp, 0, 2);
                    // The destination is recorded before the call because a transcol of -1 leaves
                    // the pixels outside the source as they were.
                    const auto sp = src.pixels(), before = dst.pixels();
                    ASSERT_EQ(rotate_image(src.im, dst.im, ang, transcol), errnoerror);
                    const auto model = rotation_model(g.sw, g.sh, g.w, g.h, ang);
                    const auto got = dst.pixels();
                    for (size_t i = 0; i < got.size(); ++i) {
                        // Three outcomes: a source pixel, the old destination pixel, or the colour
                        // cut to the pixel's bytes. With 0x12345678 the last is 0x78 at 8 bits and
                        // 0x345678 at 24.
                        const uint32_t want = model[i] >= 0    ? sp[size_t(model[i])]
                                              : transcol == -1 ? before[i]
                                                               : low_bits(uint32_t(transcol), bpp);
                        ASSERT_EQ(got[i], want) << bpp << " bpp " << g.sw << "x" << g.sh << " into " << g.w
                                                << "x" << g.h << " at " << ang << " pixel " << i;
                    }
                    EXPECT_EQ(src.pixels(), sp);
                }
}

// Seeded angles and sizes, source and destination of different shapes, at one and four bytes a
// pixel: the columns inside the source are found per row, so every boundary must land where the
// formulas put it.
TEST_P(FxRotate, SeededAnglesAndShapes) {
    // The fixed seed repeats the same 400 cases in each run, so a failure can be reproduced.
    std::mt19937 rng(2024);
    for (int n = 0; n < 400; ++n) {
        const uint16_t bpp = n % 4 ? 8 : 32;
        const int sw = 1 + int(rng() % 40), sh = 1 + int(rng() % 40), w = 1 + int(rng() % 40),
                  h = 1 + int(rng() % 40);
        // Gives angles from -360.000 to 359.999 degrees in steps of a thousandth.
        const double ang = double(int(rng() % 720000) - 360000) / 1000.0;
        picture src(sw, sh, bpp, 0, uint32_t(n)), dst(w, h, bpp, 0, uint32_t(n + 1));
        const auto sp = src.pixels(), before = dst.pixels();
        // 0xAB fits one byte, so it needs no cutting at either depth. The 32-bit rounds have an
        // even n and paint; keeping old pixels at 32 bits is covered by the test above.
        const int32_t transcol = n % 2 ? -1 : 0xAB;
        ASSERT_EQ(rotate_image(src.im, dst.im, ang, transcol), errnoerror);
        const auto model = rotation_model(sw, sh, w, h, ang);
        const auto got = dst.pixels();
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], model[i] >= 0    ? sp[size_t(model[i])]
                              : transcol == -1 ? before[i]
                                               : 0xABu)
                << sw << "x" << sh << " into " << w << "x" << h << " at " << ang << " pixel " << i;
    }
}

TEST_P(FxRotate, ZeroNinetyAndOneEightyDegrees) {
    picture src(64, 48, 32);
    timage d{};
    // The destination record starts closed, so this also checks that the rotation opens it. Each
    // row must equal the source's 64 * 4 = 256 bytes.
    ASSERT_EQ(rotate_image(src.im, d, 0, 0), errnoerror);
    ASSERT_TRUE(image_opened(d));
    for (int y = 0; y < 48; ++y)
        ASSERT_EQ(0, std::memcmp(selbase(d.data) + d.imagestart + y * d.bpl, src.row(y), 256));

    picture half(64, 48, 32, 0, 3);
    // At 180 degrees the model gives source column 62 - k and row 47 - r. Column 63 would need
    // source column -1, so it is painted, and source column 63 is not shown.
    ASSERT_EQ(rotate_image(src.im, half.im, 180, 0x55), errnoerror);
    for (int r = 0; r < 48; ++r)
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(half.px(k, r), k == 63 ? 0x55u : src.px(62 - k, 47 - r)) << k << "," << r;

    picture sq(16, 16, 16), turned(16, 16, 16, 0, 4);
    // At 90 degrees the source column is r and the source row is 14 - k, so the last destination
    // column falls outside and takes the colour 7.
    ASSERT_EQ(rotate_image(sq.im, turned.im, 90, 7), errnoerror);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(turned.px(k, r), k == 15 ? 7u : sq.px(r, 14 - k)) << k << "," << r;
    closeimage(d);
}

TEST_P(FxRotate, FortyFiveDegreesKeepsOrPaintsTheCorners) {
    picture src(40, 40, 24);
    picture keep(40, 40, 24, 0, 5), paint(40, 40, 24, 0, 6);
    // Read before the rotation, as the old value is what a transcol of -1 must preserve.
    const uint32_t corner = keep.px(0, 0);
    ASSERT_EQ(rotate_image(src.im, keep.im, 45, -1), errnoerror);
    ASSERT_EQ(rotate_image(src.im, paint.im, 45, 0), errnoerror);
    EXPECT_EQ(keep.px(0, 0), corner);
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}}) EXPECT_EQ(paint.px(x, y), 0u);
    EXPECT_EQ(paint.px(20, 20), keep.px(20, 20)); // the centre comes from the source either way
}

TEST_P(FxRotate, ErrorsInStepOrderChangeNothing) {
    picture one(8, 8, 1), src(8, 8, 32), d16(8, 8, 16), wide(rotate_maxside + 1, 1, 8),
        tall(2, rotate_maxside + 1, 8);
    picture s8(8, 8, 8);
    // Closed records with a chosen depth show which check comes first: at 1 bit the answer is
    // errfalsebpp although the image is closed too, and only with a depth the rotation takes does
    // it become errnotopen.
    timage closed{}, closed1{};
    closed1.bpp = 1;
    const auto b16 = d16.bytes();
    EXPECT_EQ(rotate_image(closed1, d16.im, 10, 0), errfalsebpp);
    EXPECT_EQ(rotate_image(one.im, d16.im, 10, 0), errfalsebpp);
    EXPECT_EQ(rotate_image(closed, d16.im, 10, 0), errfalsebpp); // a closed record has depth 0
    timage closed32{};
    closed32.bpp = 32;
    EXPECT_EQ(rotate_image(closed32, d16.im, 10, 0), errnotopen);
    EXPECT_EQ(rotate_image(s8.im, wide.im, 10, 0), errtoolarge);
    EXPECT_EQ(rotate_image(s8.im, tall.im, 10, 0), errtoolarge);
    // Both depths have a kernel here, but source and destination must agree, and the 16-bit
    // destination must still hold its old bytes after all these refusals.
    EXPECT_EQ(rotate_image(src.im, d16.im, 10, 0), errfalsebpp);
    EXPECT_EQ(d16.bytes(), b16);
    picture d32(8, 8, 32, 0, 9);
    const auto b32 = d32.bytes();
    // NaN and both infinities have no usable sine, so they are refused as out of range before a
    // pixel is written.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_EQ(rotate_image(src.im, d32.im, bad, 0), errrangeerror);
    EXPECT_EQ(d32.bytes(), b32);

    // A destination opened by the rotation takes the source's size and also its flags, unlike the
    // one pixelation opens, which has none.
    picture alpha(6, 4, 32, imalpha);
    timage made{};
    ASSERT_EQ(rotate_image(alpha.im, made, 0, -1), errnoerror);
    EXPECT_EQ(int32_t(made.sizex), 6);
    EXPECT_EQ(int32_t(made.sizey), 4);
    EXPECT_EQ(int32_t(made.flags), imalpha);
    closeimage(made);
}

// --- pixelation --------------------------------------------------------------------------------------------
TEST(FxBlockout, EveryBlockTakesItsTopLeftSourcePixel) {
    // The blocks include zero, which counts as one, sizes that do not divide the picture and so
    // leave cut blocks at the right and bottom, and 100 x 100, where the whole result is the
    // source's top left pixel.
    struct blk {
        uint16_t xb, yb;
    } blocks[] = {{4, 2}, {0, 0}, {1, 1}, {3, 1}, {1, 3}, {5, 7}, {0, 2}, {100, 100}};
    const std::pair<int, int> sizes[] = {{10, 7}, {1, 1}, {13, 5}, {64, 9}, {3, 20}};
    for (uint16_t bpp : all_depths)
        for (auto [w, h] : sizes)
            for (blk b : blocks) {
                picture src(w, h, bpp, 0, 1), dst(w, h, bpp, 0, 2);
                const auto sp = src.pixels();
                ASSERT_EQ(blockout(src.im, dst.im, b.xb, b.yb), errnoerror);
                const int xb = b.xb ? b.xb : 1, yb = b.yb ? b.yb : 1;
                // Integer division finds the block's first pixel: with blocks 3 wide, x = 7 gives
                // 7 / 3 * 3 = 6.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(dst.px(x, y), sp[size_t((y / yb * yb) * w + x / xb * xb)])
                            << bpp << " bpp " << w << "x" << h << " blocks " << b.xb << "x" << b.yb << " at "
                            << x << "," << y;
                EXPECT_EQ(src.pixels(), sp);
            }
}

TEST(FxBlockout, DestinationReopenedUnlessItMatchesTheSource) {
    picture src(10, 6, 24);
    timage d{};
    ASSERT_EQ(blockout(src.im, d, 2, 2), errnoerror);
    ASSERT_TRUE(image_opened(d));
    EXPECT_EQ(int32_t(d.sizex), 10);
    EXPECT_EQ(int32_t(d.bpp), 24);
    EXPECT_EQ(d.sizey * d.bpl, src.im.sizey * src.im.bpl);
    closeimage(d);

    // Same depth and flags but smaller: reopened with the source's geometry, not written past.
    picture small(4, 3, 24), other(10, 6, 32);
    // With both block sizes zero the effect is a plain copy, so comparing the pixels also proves
    // that the reopened destination has the source's geometry.
    ASSERT_EQ(blockout(src.im, small.im, 0, 0), errnoerror);
    EXPECT_EQ(int32_t(small.im.sizex), 10);
    EXPECT_EQ(int32_t(small.im.sizey), 6);
    EXPECT_EQ(small.pixels(), src.pixels());
    ASSERT_EQ(blockout(src.im, other.im, 1, 1), errnoerror);
    EXPECT_EQ(int32_t(other.im.bpp), 24);

    // A source with flags gives a destination without them.
    picture alpha(5, 5, 32, imalpha);
    timage a{};
    ASSERT_EQ(blockout(alpha.im, a, 2, 3), errnoerror);
    EXPECT_EQ(int32_t(a.flags), 0);
    closeimage(a);

    // A locked destination that would need reopening is left as it is.
    picture locked(4, 3, 24);
    // The flag is set straight in the record. The 4 x 3 image does not match the 10 x 6 source, so
    // it would have to be reopened, which the lock forbids.
    locked.im.flags |= imlocked;
    const auto before = locked.bytes();
    EXPECT_EQ(blockout(src.im, locked.im, 2, 2), errlocked);
    EXPECT_EQ(locked.bytes(), before);

    picture one(16, 2, 1);
    timage d1{};
    EXPECT_EQ(blockout(one.im, d1, 2, 2), errfalsebpp);
    closeimage(d1);
}

// --- zoom --------------------------------------------------------------------------------------------------
using FxScaleup = each_level;

TEST_P(FxScaleup, NearestSamplingOfTheCentre) {
    // xf and yf are the source pixels cut off on each side. When twice the border exceeds the size
    // less one, the span turns negative and the picture is mirrored: width 7 with border 6 gives 6
    // - 12 = -6, so columns run from 6 down to 0.
    struct zc {
        int w, h;
        uint16_t xf, yf;
    } cases[] = {{100, 10, 25, 0}, {100, 10, 0, 0}, {7, 5, 3, 1},   {7, 5, 6, 4},  {8, 9, 4, 4},
                 {1, 6, 0, 2},     {6, 1, 2, 0},    {1, 1, 0, 0},   {33, 17, 5, 8}, {8, 2, 0, 0},
                 {9, 2, 1, 0},     {16, 3, 7, 1},   {61, 3, 30, 0}, {257, 2, 3, 0}};
    for (uint16_t bpp : all_depths)
        for (zc z : cases) {
            picture src(z.w, z.h, bpp, 0, 1), dst(z.w, z.h, bpp, 0, 2);
            const auto sp = src.pixels();
            ASSERT_EQ(scaleup_image(src.im, dst.im, z.xf, z.yf), errnoerror);
            for (int y = 0; y < z.h; ++y) {
                // Rows add the border before rounding and columns after it, which differs at
                // halves because nearbyint rounds them to even. An offset of 0.5 with border 1
                // gives row 2 (from 1.5) but column 1 (0 + 1). A size of 1 is handled apart to
                // avoid dividing by zero.
                const int sy =
                    z.h == 1 ? 0 : int(std::nearbyint(double(y) / (z.h - 1) * (z.h - 1 - 2 * z.yf) + z.yf));
                for (int x = 0; x < z.w; ++x) {
                    const int sx =
                        z.w == 1 ? 0
                                 : int(std::nearbyint(double(x) / (z.w - 1) * (z.w - 1 - 2 * z.xf))) + z.xf;
                    ASSERT_EQ(dst.px(x, y), sp[size_t(sy * z.w + sx)])
                        << bpp << " bpp " << z.w << "x" << z.h << " border " << z.xf << "," << z.yf << " at "
                        << x << "," << y;
                }
            }
        }
}

TEST_P(FxScaleup, StatedColumnsAndCopy) {
    picture src(100, 4, 8), dst(100, 4, 8, 0, 2);
    // Each pixel of the row holds its own column number, so the result shows directly which column
    // was sampled. Border 25 leaves a span of 99 - 50 = 49, so the ends are 25 and 25 + 49 = 74.
    for (int x = 0; x < 100; ++x) src.row(0)[x] = uint8_t(x);
    ASSERT_EQ(scaleup_image(src.im, dst.im, 25, 0), errnoerror);
    EXPECT_EQ(dst.row(0)[0], 25);
    EXPECT_EQ(dst.row(0)[99], 74);
    timage d{};
    // Without borders the zoom is a copy, here into a closed record that the effect has to open.
    // At 8 bits a row is 100 bytes.
    ASSERT_EQ(scaleup_image(src.im, d, 0, 0), errnoerror);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(selbase(d.data) + d.imagestart + y * d.bpl, src.row(y), 100));
    closeimage(d);
}

TEST_P(FxScaleup, ErrorsInStepOrderChangeNothing) {
    picture src(20, 10, 16), d16(20, 10, 16, 0, 2), d24(20, 10, 24), small(19, 10, 16);
    // The images that are too wide or have 1 bit get destinations of their own size and depth, so
    // that neither the size check nor the comparison of depths answers first.
    picture huge(scaleup_maxwidth + 1, 1, 8), huged(scaleup_maxwidth + 1, 1, 8), one(16, 4, 1),
        oned(16, 4, 1);
    timage closed{};
    const auto before = d16.bytes();
    EXPECT_EQ(scaleup_image(closed, d16.im, 0, 0), errnotopen);
    EXPECT_EQ(scaleup_image(src.im, small.im, 0, 0), errwrongsize);
    EXPECT_EQ(scaleup_image(src.im, d24.im, 0, 0), errfalsebpp);
    EXPECT_EQ(scaleup_image(huge.im, huged.im, 0, 0), errsmallbuffer);
    EXPECT_EQ(scaleup_image(one.im, oned.im, 0, 0), errfalsebpp);
    // A border must be smaller than the side it cuts: 20 of 20 columns and 10 of 10 rows are
    // refused, while 19 and 9 are accepted below and give a mirrored picture.
    EXPECT_EQ(scaleup_image(src.im, d16.im, 20, 0), errrangeerror);
    EXPECT_EQ(scaleup_image(src.im, d16.im, 0, 10), errrangeerror);
    EXPECT_EQ(scaleup_image(src.im, d16.im, 19, 9), errnoerror); // the widest borders that stay inside
    EXPECT_NE(d16.bytes(), before);
}

// A destination that was not open is opened only for a zoom that is done: an error leaves it as
// it was, closed, instead of open with pixels nobody wrote.
TEST(FxScaleup, AnErrorLeavesAClosedDestinationClosed) {
    picture src(20, 10, 16), huge(scaleup_maxwidth + 1, 1, 8), one(16, 4, 1);
    struct error_case {
        const char* what;
        const timage& source;
        uint16_t xfact, yfact;
        uint16_t code;
    } cases[] = {
        {"border too wide", src.im, 20, 0, errrangeerror},
        {"border too high", src.im, 0, 10, errrangeerror},
        {"source too wide", huge.im, 0, 0, errsmallbuffer},
        {"depth without a kernel", one.im, 0, 0, errfalsebpp},
    };
    for (const auto& c : cases) {
        // A fresh closed record for each case, so an image left open by one error cannot hide the
        // result of the next.
        timage d{};
        EXPECT_EQ(scaleup_image(c.source, d, c.xfact, c.yfact), c.code) << c.what;
        EXPECT_FALSE(image_opened(d)) << c.what;
        closeimage(d);
    }
}

// --- frames ------------------------------------------------------------------------------------------------
// Effects address the current frame of a multi-frame image: its result equals the one on a
// single-frame image of the same pixels, and the other frame keeps its bytes. (Pixelation is not
// among them: its destination must carry the source's flags, so a multi-frame one is reopened.)
TEST(FxFrames, EffectsWorkOnTheCurrentFrameOnly) {
    // In rotate and scaleup the frame under test is the destination and `work` the source; the
    // other three change the frame in place. Both runs of an effect use the same `work`, so their
    // results can be compared.
    struct op {
        const char* what;
        uint16_t (*run)(timage& im, timage& work);
    } ops[] = {
        {"fadeout", [](timage& im, timage&) { return fadeout_image(im, 40); }},
        {"brightness", [](timage& im, timage&) { return brightness_image(im, im, 99); }},
        {"blur", [](timage& im, timage&) { return blur_image(im); }},
        {"rotate", [](timage& im, timage& w) { return rotate_image(w, im, 33, 0); }},
        {"scaleup", [](timage& im, timage& w) { return scaleup_image(w, im, 2, 1); }},
    };
    for (const op& o : ops) {
        timage multi{};
        ASSERT_EQ(openimage(multi, 9, 5, 24, 2, 0), errnoerror);
        picture single(9, 5, 24, 0, 7), work(9, 5, 24, 0, 8);
        std::mt19937 rng(5);
        std::vector<uint8_t> frame0;
        for (uint16_t f : {uint16_t(0), uint16_t(1)}) {
            ASSERT_EQ(setsubimage(multi, f), errnoerror);
            for (int y = 0; y < 5; ++y) {
                uint8_t* r = selbase(multi.data) + multi.imagestart + y * multi.bpl;
                // Whole rows are filled, padding included, so a write past the pixels of frame 0
                // would show as well. Copying bpl bytes into `single` relies on its having the
                // same width and depth.
                for (int i = 0; i < multi.bpl; ++i) r[i] = uint8_t(rng());
                if (f == 0) frame0.insert(frame0.end(), r, r + multi.bpl);
                if (f == 1) std::memcpy(single.row(y), r, size_t(multi.bpl));
            }
        }
        ASSERT_EQ(setsubimage(multi, 0), errnoerror);
        // setsubimage moves imagestart to the chosen frame. The start of frame 0 is saved here, as
        // it is needed once frame 1 is current.
        const int32_t first = multi.imagestart;
        ASSERT_EQ(setsubimage(multi, 1), errnoerror);
        ASSERT_EQ(o.run(multi, work.im), errnoerror) << o.what;
        ASSERT_EQ(o.run(single.im, work.im), errnoerror) << o.what;
        for (int y = 0; y < 5; ++y) {
            const uint8_t* r = selbase(multi.data) + multi.imagestart + y * multi.bpl;
            // Only the 9 * 3 = 27 pixel bytes of the current frame are compared, while frame 0 is
            // compared over the full bpl.
            EXPECT_EQ(0, std::memcmp(r, single.row(y), 27)) << o.what << " row " << y;
            EXPECT_EQ(0, std::memcmp(selbase(multi.data) + first + y * multi.bpl,
                                     frame0.data() + y * multi.bpl, size_t(multi.bpl)))
                << o.what << " frame 0 row " << y;
        }
        closeimage(multi);
    }
}

// --- blur --------------------------------------------------------------------------------------------------
class FxBlur : public ::testing::TestWithParam<int32_t> {
  protected:
    test::variant_scope scope{GetParam(), {pl_fx::switchcpuext}};
    // The variants differ in the fourth byte of a 32-bit pixel: with this bit set it is filtered
    // like a colour, otherwise it becomes 0 in all rows but the last.
    bool mmx() const { return (GetParam() & cpummx) != 0; }
};

// Rows top to bottom, each from its old values, the new left neighbour and the old row below;
// channels = the bytes filtered, the rest of each pixel in rows 0 .. h-2 set to 0.
std::vector<std::vector<int>> blur_model(std::vector<std::vector<int>> img, int w, int pixel, int channels) {
    const int h = int(img.size());
    if (w < 3) return img;
    // The last row has no row below and is left alone, so a picture of one row does not change,
    // nor does one narrower than 3 pixels.
    for (int r = 0; r + 1 < h; ++r) {
        // Copies, because N refers to the row being overwritten: P must keep its old values while
        // the left neighbour is read from N with its new one.
        const std::vector<int> P = img[size_t(r)], D = img[size_t(r + 1)];
        std::vector<int>& N = img[size_t(r)];
        for (int c = 0; c < pixel; ++c) {
            auto at = [&](const std::vector<int>& v, int x) { return v[size_t(x * pixel + c)]; };
            if (c >= channels) {
                for (int x = 0; x < w; ++x) N[size_t(x * pixel + c)] = 0;
                continue;
            }
            // At the edges the pixel counts twice in place of the missing neighbour. With P = 10,
            // 20, 40 and D = 30, 10, 50 the row becomes 70 / 4 = 17, then (17 + 20 + 40 + 10) / 4
            // = 21, then (80 + 21 + 50) / 4 = 37, each rounded down before it is used again.
            N[size_t(c)] = (2 * at(P, 0) + at(P, 1) + at(D, 0)) / 4;
            for (int x = 1; x <= w - 2; ++x)
                N[size_t(x * pixel + c)] = (at(N, x - 1) + at(P, x) + at(P, x + 1) + at(D, x)) / 4;
            N[size_t((w - 1) * pixel + c)] = (2 * at(P, w - 1) + at(N, w - 2) + at(D, w - 1)) / 4;
        }
    }
    return img;
}

TEST_P(FxBlur, RowsFollowTheLeftToRightRecurrence) {
    const std::pair<int, int> sizes[] = {{3, 2}, {4, 1}, {2, 5}, {17, 9}, {64, 3}, {5, 4}, {1, 3}};
    for (uint16_t bpp : {uint16_t(24), uint16_t(32)})
        for (auto [w, h] : sizes) {
            picture im(w, h, bpp);
            const int pixel = bpp / 8;
            std::vector<std::vector<int>> rows;
            // The old rows are copied as integers before the blur works in place, and without the
            // padding.
            for (int y = 0; y < h; ++y) rows.emplace_back(im.row(y), im.row(y) + w * pixel);
            const int channels = bpp == 32 && mmx() ? 4 : 3;
            const auto want = blur_model(rows, w, pixel, channels);
            ASSERT_EQ(blur_image(im.im), errnoerror);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * pixel; ++i)
                    ASSERT_EQ(int(im.row(y)[i]), want[size_t(y)][size_t(i)])
                        << bpp << " bpp " << w << "x" << h << " row " << y << " byte " << i;
        }
}

TEST_P(FxBlur, ConstantImageStaysConstantAndShortRowsStayAsTheyWere) {
    picture flat(23, 6, 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 23; ++x) test::store_le(flat.row(y) + 4 * x, 4, 0x80C8640Au);
    ASSERT_EQ(blur_image(flat.im), errnoerror);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 23; ++x) {
            // Four equal values average to themselves, so the colours stay. The fourth byte 0x80
            // survives in the last row, which is not filtered, and elsewhere only in the variant
            // that filters it.
            const uint32_t fourth = y == 5 || mmx() ? 0x80000000u : 0;
            ASSERT_EQ(flat.px(x, y), fourth | 0xC8640Au) << x << "," << y;
        }
    picture line(30, 1, 24), narrow(2, 8, 32);
    const auto l = line.bytes(), n = narrow.bytes();
    ASSERT_EQ(blur_image(line.im), errnoerror);
    ASSERT_EQ(blur_image(narrow.im), errnoerror);
    EXPECT_EQ(line.bytes(), l);
    EXPECT_EQ(narrow.bytes(), n);
}

TEST_P(FxBlur, RefusedOnOtherDepthsAndClosedImages) {
    picture p16(8, 4, 16);
    const auto b = p16.bytes();
    EXPECT_EQ(blur_image(p16.im), errfalsebpp);
    EXPECT_EQ(p16.bytes(), b);
    timage closed{};
    // The depth is set to one the blur takes, so the refusal comes from the image being closed and
    // not from its depth.
    closed.bpp = 32;
    EXPECT_EQ(blur_image(closed), errnotopen);
}

// The blur is run in two variants only; zoom and rotation add AVX2, which their fixture skips on a
// machine without it.
INSTANTIATE_TEST_SUITE_P(Fx, FxBlur, ::testing::Values(0, cpummx), test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Fx, FxScaleup, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Fx, FxRotate, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());

} // namespace
