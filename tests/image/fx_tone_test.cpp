// Tone effects and the cross-blend in both variants against per-pixel models written from the
// stated arithmetic: channel fields, fourth-byte rules, the two blend roundings, the errors in
// their order and images left untouched by an error.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/effects/fx_forms.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"
#include "support/image_fixture.h"
#include "support/param_names.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

using picture = test::seeded_image;

// Fields of a pixel, blue first: (shift, width).
struct field {
    // width must not exceed 8: the fade model shifts an 8-bit colour right by 8 - width to reach
    // the field's scale.
    uint32_t shift, width;
};
// 24 and 32 bits share the last return, so the fourth byte of a 32-bit pixel is no field; a test
// has to add it to its expected value itself. At 15 bits, bit 15 belongs to no field and is
// expected to be 0.
std::array<field, 3> fields_of(uint32_t bpp) {
    if (bpp == 15) return {{{0, 5}, {5, 5}, {10, 5}}};
    if (bpp == 16) return {{{0, 5}, {5, 6}, {11, 5}}};
    return {{{0, 8}, {8, 8}, {16, 8}}};
}
// The shift binds tighter than the &, so the field is moved down first and then masked. For 0xFFFF
// and the 16-bit green {5, 6}: 0xFFFF >> 5 = 0x7FF, and & 63 leaves 63.
uint32_t channel(uint32_t v, field f) { return v >> f.shift & ((1u << f.width) - 1); }

// Every test runs under the plain, the vector and the AVX2 setting of all switches; the start-up
// setting comes back afterwards.
class variants : public ::testing::TestWithParam<int32_t> {
  protected:
    // A member, so the switches are set while the fixture is constructed, before SetUp and the
    // test body, and undone when it is destroyed after the body.
    test::variant_scope scope{GetParam(),
                              {pelrin::switchcpuext, pl_image::switchcpuext, pl_fx::switchcpuext}};
    // True under the AVX2 setting too, because that parameter also carries cpummx. The models
    // therefore need two arithmetics, not three: AVX2 must give the same bytes as the vector form.
    bool mmx() const { return (GetParam() & cpummx) != 0; }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no AVX2 kernel is called on a
        // machine without it.
        if ((GetParam() & cpuavx2) && !test::machine_has_avx2()) GTEST_SKIP() << test::no_avx2_message;
    }
};

struct size2 {
    int w, h;
};
// Widths below, at and just past multiples of the vector sizes: 33 pixels of 32 bits are four
// 32-byte blocks and one pixel left over, while 1, 2 and 3 rows or columns leave hardly anything
// but remainders.
const size2 sizes[] = {{1, 1}, {2, 3}, {7, 3}, {13, 5}, {64, 4}, {33, 2}};
const uint16_t direct_depths[] = {15, 16, 24, 32};

// --- brightness ---------------------------------------------------------------------------------------
using Brightness = variants;

TEST_P(Brightness, EveryChannelScaledDownWithTheFourthByteRuleOfTheVariant) {
    for (uint16_t bpp : direct_depths)
        for (size2 s : sizes)
            for (uint32_t b : {0u, 1u, 100u, 128u, 255u}) {
                picture src(s.w, s.h, bpp, 0, 1), dst(s.w, s.h, bpp, 0, 2);
                // Kept to show that a call with separate images writes to the destination alone.
                const auto before = src.bytes();
                ASSERT_EQ(brightness_image(src.im, dst.im, uint8_t(b)), errnoerror);
                EXPECT_EQ(src.bytes(), before) << "source changed";
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) {
                        const uint32_t v = src.px(x, y);
                        uint32_t want = 0;
                        // The division truncates, so even 255 darkens: 255 * 255 / 256 = 254. A
                        // 16-bit green of 63 at 128 gives 63 * 128 / 256 = 31. Scaling field by
                        // field keeps a product from spilling into its neighbour.
                        for (field f : fields_of(bpp)) want |= (channel(v, f) * b / 256) << f.shift;
                        // The vector forms carry the source's fourth byte over unscaled. In the
                        // plain form it becomes 0, rather than keeping what the destination held,
                        // and the whole pixel is compared, so both rules are tested.
                        if (bpp == 32 && mmx()) want |= v & 0xFF000000u;
                        ASSERT_EQ(dst.px(x, y), want) << bpp << " bpp " << s.w << "x" << s.h << " bright "
                                                      << b << " at " << x << "," << y;
                    }
            }
}

TEST_P(Brightness, InPlaceAndTheStatedValues) {
    picture im(5, 3, 32);
    // Pixel (1, 1): the row pointer moves 4 bytes for one 32-bit pixel. Little-endian order puts
    // FF, the blue, first in memory.
    test::store_le(im.row(1) + 4, 4, 0x4DC80AFFu); // alpha 4D, red 200, green 10, blue 255
    ASSERT_EQ(brightness_image(im.im, im.im, 255), errnoerror);
    // 200 * 255 / 256 = 199, 10 * 255 / 256 = 9 and 255 * 255 / 256 = 254, each rounded down.
    EXPECT_EQ(im.px(1, 1), (mmx() ? 0x4D000000u : 0u) | 199u << 16 | 9u << 8 | 254u);
    ASSERT_EQ(brightness_image(im.im, im.im, 0), errnoerror);
    // The mask leaves out the fourth byte, which the vector form still keeps at brightness 0.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(im.px(x, y) & 0xFFFFFF, 0u);
}

TEST_P(Brightness, ErrorsInStepOrderChangeNothing) {
    picture a32(8, 4, 32), b32(8, 4, 32), c16(8, 4, 16), d32(9, 4, 32), e8(8, 4, 8), f8(8, 4, 8);
    timage closed{};
    // The cases hold copies of the image records, which still refer to the pictures' pixels, so a
    // stray write through a copy shows up in the pictures' bytes. A case named "x before y" breaks
    // both rules at once, and the code returned tells which test came first: 16 bits at width 8
    // against 32 bits at width 9 must report the depth.
    struct {
        const char* what;
        timage s, d;
        uint16_t want;
    } cases[] = {
        {"closed source", closed, b32.im, errnotopen},
        {"closed dest before depth", c16.im, closed, errnotopen},
        {"depths differ", a32.im, c16.im, errfalsebpp},
        {"depth before size", c16.im, d32.im, errfalsebpp},
        {"sizes differ", a32.im, d32.im, errwrongsize},
        {"8 bits", e8.im, f8.im, errfalsebpp},
    };
    for (auto& c : cases) {
        // Snapshots of the pictures used as destinations, taken again for each case so that a
        // failure is reported at the case that caused it.
        const auto before = b32.bytes(), before16 = c16.bytes(), before9 = d32.bytes(), before8 = f8.bytes();
        EXPECT_EQ(brightness_image(c.s, c.d, 7), c.want) << c.what;
        EXPECT_EQ(b32.bytes(), before) << c.what;
        EXPECT_EQ(c16.bytes(), before16) << c.what;
        EXPECT_EQ(d32.bytes(), before9) << c.what;
        EXPECT_EQ(f8.bytes(), before8) << c.what;
    }
}

// --- alpha --------------------------------------------------------------------------------------------
using AlphaScale = variants;

TEST_P(AlphaScale, OnlyTheFourthByteOfEachPixelIsScaled) {
    for (size2 s : sizes)
        for (uint32_t b : {0u, 1u, 129u, 255u}) {
            picture im(s.w, s.h, 32, imalpha);
            ASSERT_TRUE(im.im.flags & imalpha);
            const auto before = im.bytes();
            ASSERT_EQ(brightness_alpha(im.im, uint8_t(b)), errnoerror);
            const auto after = im.bytes();
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // Offset into the image's whole memory, where pixels begin at imagestart and
                    // rows lie bpl bytes apart. o + 3 is the fourth byte of pixel x.
                    const size_t o = size_t(im.im.imagestart + y * im.im.bpl + x * 4);
                    for (int k = 0; k < 3; ++k) ASSERT_EQ(after[o + k], before[o + k]);
                    // The same truncating formula in every variant: 255 * 129 / 256 = 128.
                    ASSERT_EQ(after[o + 3], before[o + 3] * b / 256) << x << "," << y << " bright " << b;
                }
        }
}

TEST_P(AlphaScale, RefusedWithoutAlphaAndOnClosedImages) {
    picture plain(6, 3, 32), open16(6, 3, 16);
    timage closed{};
    const auto before = plain.bytes();
    EXPECT_EQ(brightness_alpha(plain.im, 3), errfalsebpp);
    EXPECT_EQ(plain.bytes(), before);
    EXPECT_EQ(brightness_alpha(open16.im, 3), errfalsebpp);
    picture rgb(6, 3, 24);
    // The flag is set on a copy of the record, leaving rgb's own untouched, while both refer to
    // the same pixels. The flag alone must not be enough: scaling every fourth byte here would hit
    // colour bytes.
    timage flagged = rgb.im; // alpha claimed on three-byte pixels
    flagged.flags |= imalpha;
    const auto b24 = rgb.bytes();
    EXPECT_EQ(brightness_alpha(flagged, 3), errfalsebpp);
    EXPECT_EQ(rgb.bytes(), b24);
    EXPECT_EQ(brightness_alpha(closed, 3), errnotopen);
}

// --- fade -----------------------------------------------------------------------------------------------
using Fade = variants;

// The colour a strength stands for: a grey level in the low byte, else bits 8-31 as B, G, R.
void fade_colour(int32_t strength, uint32_t& b, uint32_t& g, uint32_t& r) {
    const uint32_t s = uint32_t(strength);
    // A nonzero low byte wins and the upper bits are ignored: 8 gives 8, 8, 8. With a zero low
    // byte, 64 << 8 | 32 << 16 gives blue 64, green 32 and red 0.
    if (s & 0xFF) {
        b = g = r = s & 0xFF;
    } else {
        b = s >> 8 & 0xFF;
        g = s >> 16 & 0xFF;
        r = s >> 24 & 0xFF;
    }
}

TEST_P(Fade, EveryChannelLessTheColourSaturatingAtZero) {
    // Widths with and without spare bytes at the end of each row (one call for the whole frame or
    // one per row).
    const size2 fsizes[] = {{4, 3}, {8, 5}, {2, 2}, {7, 3}, {13, 4}, {1, 1}};
    // Three grey levels, then colours with a zero low byte, two of them reaching into the top byte
    // and one of those negative as an int32_t. Strength 0 takes the colour branch with three zeros
    // and must change nothing.
    const int32_t strengths[] = {8, 1, 255, 64 << 8 | 32 << 16, int32_t(0xFF000000u), int32_t(0x12345600), 0};
    for (uint16_t bpp : direct_depths)
        for (size2 s : fsizes)
            for (int32_t st : strengths) {
                picture im(s.w, s.h, bpp);
                // The fade works in place, so the pixels are saved first, row by row; pixel (x, y)
                // is found again at y * s.w + x.
                std::vector<uint32_t> before;
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) before.push_back(im.px(x, y));
                ASSERT_EQ(fadeout_image(im.im, st), errnoerror);
                uint32_t cb, cg, cr;
                fade_colour(st, cb, cg, cr);
                const auto fl = fields_of(bpp);
                // The colour is cut down to each field's width by dropping its low bits. Strength
                // 8 becomes 8 >> 3 = 1 in a 5-bit field and 8 >> 2 = 2 in a 6-bit one; strength 1
                // becomes 0 in both, so such pixels stay as they are.
                const uint32_t sub[3] = {cb >> (8 - fl[0].width), cg >> (8 - fl[1].width),
                                         cr >> (8 - fl[2].width)};
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) {
                        const uint32_t v = before[size_t(y * s.w + x)];
                        // Unlike brightness, the fade keeps the fourth byte in both variants.
                        uint32_t want = bpp == 32 ? v & 0xFF000000u : 0;
                        for (size_t k = 0; k < fl.size(); ++k) {
                            const uint32_t c = channel(v, fl[k]), t = sub[k];
                            // Compared before subtracting, because the values are unsigned: 5 - 8
                            // would wrap to a huge number instead of stopping at 0.
                            want |= (c > t ? c - t : 0) << fl[k].shift;
                        }
                        ASSERT_EQ(im.px(x, y), want)
                            << bpp << " bpp " << s.w << "x" << s.h << " strength " << std::hex << st;
                    }
            }
}

TEST_P(Fade, TheStatedPixels) {
    picture a(2, 1, 32), w(3, 1, 16);
    test::store_le(a.row(0), 4, 0x4DC8050Au); // blue 10, green 5, red 200, alpha 77
    test::store_le(a.row(0) + 4, 4, 0x4DC8050Au);
    ASSERT_EQ(fadeout_image(a.im, 8), errnoerror);
    // Blue 10 - 8 = 2, green 5 - 8 stops at 0, red 200 - 8 = 192 = C0, and 4D stays.
    EXPECT_EQ(a.px(0, 0), 0x4DC00002u);
    test::store_le(a.row(0), 4, 0x00FFFFFFu);
    ASSERT_EQ(fadeout_image(a.im, 64 << 8 | 32 << 16), errnoerror);
    EXPECT_EQ(a.px(0, 0), uint32_t(255 - 64) | uint32_t(255 - 32) << 8 | 255u << 16);
    test::store_le(w.row(0), 2, 0xFFFF);
    ASSERT_EQ(fadeout_image(w.im, 8), errnoerror);
    // Strength 8 takes 1 from the 5-bit fields and 2 from the 6-bit green: 31 - 1 = 30 and 63 - 2
    // = 61.
    EXPECT_EQ(w.px(0, 0), 30u << 11 | 61u << 5 | 30u);
}

TEST_P(Fade, RefusedOnOtherDepthsAndClosedImages) {
    picture p8(8, 2, 8);
    const auto before = p8.bytes();
    EXPECT_EQ(fadeout_image(p8.im, 8), errfalsebpp);
    EXPECT_EQ(p8.bytes(), before);
    timage closed{};
    EXPECT_EQ(fadeout_image(closed, 8), errnotopen);
}

// --- blend ----------------------------------------------------------------------------------------------
using Blend = variants;

// Rounds toward minus infinity, as an arithmetic right shift does, where plain division would
// round toward zero. floordiv(-1, 256) = -((1 + 255) / 256) = -1, not 0. b must be positive.
int floordiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

TEST_P(Blend, EveryByteMixedWithTheRoundingOfTheVariant) {
    for (uint16_t bpp : {uint16_t(24), uint16_t(32)})
        for (size2 s : sizes)
            for (uint32_t cov : {1u, 2u, 77u, 128u, 129u, 200u, 254u}) {
                picture a(s.w, s.h, bpp, 0, 1), b(s.w, s.h, bpp, 0, 2), d(s.w, s.h, bpp, 0, 3);
                // The destination's old bytes are saved as well, since the plain form leaves some
                // of them in place.
                const auto ab = a.bytes(), bb = b.bytes(), db = d.bytes();
                ASSERT_EQ(blend(a.im, b.im, d.im, uint8_t(cov)), errnoerror);
                EXPECT_EQ(a.bytes(), ab);
                EXPECT_EQ(b.bytes(), bb);
                const auto out = d.bytes();
                // The plain form drops the lowest coverage bit: 128 and 129 both give 64, and
                // coverage 1 gives 0, which returns the first source's colours unchanged.
                const int h = int(cov >> 1);
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w * int(a.im.pixel); ++x) {
                        const size_t o = size_t(a.im.imagestart + y * a.im.bpl + x);
                        const int p = ab[o], q = bb[o];
                        // The variants start from opposite sources and round down, so they can
                        // differ by one. With p = 200, q = 100 and coverage 77, the vector form
                        // gives 100 + floor(100 * 178 / 256) = 169, the plain form 200 +
                        // floor(-100 * 38 / 128) = 170.
                        int want;
                        if (mmx())
                            want = q + floordiv((p - q) * int(255 - cov), 256);
                        else if (bpp == 32 && x % 4 == 3)
                            want = db[o]; // the plain form leaves the fourth byte alone
                        else
                            want = p + floordiv((q - p) * h, 128);
                        ASSERT_EQ(int(out[o]), want) << bpp << " bpp " << s.w << "x" << s.h << " coverage "
                                                     << cov << " byte " << x << " row " << y;
                    }
            }
}

TEST_P(Blend, EndsCopyWholeFramesAndHalfwayGivesTheStatedValues) {
    for (uint16_t bpp : {uint16_t(24), uint16_t(32)}) {
        picture a(7, 3, bpp, 0, 1), b(7, 3, bpp, 0, 2), d(7, 3, bpp, 0, 3);
        // Whole rows of bpl bytes, so at coverage 0 and 255 the fourth bytes are copied too, in
        // the plain form as well.
        const size_t n = size_t(a.im.bpl * a.im.sizey);
        ASSERT_EQ(blend(a.im, b.im, d.im, 0), errnoerror);
        EXPECT_EQ(0, std::memcmp(d.row(0), a.row(0), n));
        ASSERT_EQ(blend(a.im, b.im, d.im, 255), errnoerror);
        EXPECT_EQ(0, std::memcmp(d.row(0), b.row(0), n));
        // Overwrites both sources, so this has to come after the two copy checks.
        std::memset(a.row(0), 0, n);
        std::memset(b.row(0), 255, n);
        ASSERT_EQ(blend(a.im, b.im, d.im, 128), errnoerror);
        // Vector: 255 + floor(-255 * 127 / 256) = 255 - 127 = 128. Plain: floor(255 * 64 / 128) =
        // 127. Byte 4 belongs to the second pixel's colour at both depths, so the plain form does
        // write it.
        EXPECT_EQ(d.row(1)[4], mmx() ? 128 : 127);
    }
}

// The plain form leaves its table in the scratch buffer; the vector form does not touch it.
TEST_P(Blend, ScratchBufferHoldsTheTableOfThePlainFormOnly) {
    picture a(4, 2, 32, 0, 1), b(4, 2, 32, 0, 2), d(4, 2, 32, 0, 3);
    for (uint32_t cov : {0u, 100u, 255u}) {
        // A known pattern, laid down again for each coverage, so that a buffer left alone can be
        // told from one filled by the previous pass.
        for (int i = 0; i < 511; ++i) gfxbufptr32[i] = uint8_t(i * 7 + 1);
        ASSERT_EQ(blend(a.im, b.im, d.im, uint8_t(cov)), errnoerror);
        // Entry i stands for the difference i - 255, from -255 to 255, and is stored modulo 256.
        // At coverage 100, h is 50 and entry 0 is floor(-255 * 50 / 128) = -100, stored as 156;
        // adding that as a byte subtracts 100. The table is expected at 0 and 255 too, where whole
        // frames are copied.
        const int h = int(cov >> 1);
        for (int i = 0; i < 511; ++i)
            ASSERT_EQ(gfxbufptr32[i], mmx() ? uint8_t(i * 7 + 1) : uint8_t(floordiv((i - 255) * h, 128)))
                << i << " coverage " << cov;
    }
}

TEST_P(Blend, DestinationOpenedOrReopenedWithTheSourcesGeometry) {
    picture a(9, 5, 32, imalpha, 1), b(9, 5, 32, imalpha, 2);
    timage d{};
    ASSERT_EQ(blend(a.im, b.im, d, 0), errnoerror);
    EXPECT_TRUE(image_opened(d));
    EXPECT_EQ(int32_t(d.sizex), 9);
    EXPECT_EQ(int32_t(d.sizey), 5);
    EXPECT_EQ(int32_t(d.bpp), 32);
    // The sources' imalpha is not passed on to the destination.
    EXPECT_EQ(int32_t(d.flags), 0);
    EXPECT_EQ(0, std::memcmp(selbase(d.data) + d.imagestart, a.row(0), size_t(a.im.bpl * 5)));
    // No picture owns this image, so the test has to close what blend opened.
    closeimage(d);

    picture small(3, 3, 24);
    // An open destination of another size and depth is replaced; small.im then describes the new
    // pixels, which row(0) reads below.
    ASSERT_EQ(blend(a.im, b.im, small.im, 255), errnoerror);
    EXPECT_EQ(int32_t(small.im.sizex), 9);
    EXPECT_EQ(int32_t(small.im.bpp), 32);
    EXPECT_EQ(0, std::memcmp(small.row(0), b.row(0), size_t(b.im.bpl * 5)));

    picture locked(3, 3, 32);
    // The size differs from the sources', so blend would have to reopen this image; the lock
    // forbids it and the old size must remain.
    locked.im.flags |= imlocked;
    EXPECT_EQ(blend(a.im, b.im, locked.im, 9), errlocked);
    EXPECT_EQ(int32_t(locked.im.sizex), 3);
}

TEST_P(Blend, ErrorsInStepOrderChangeNothing) {
    picture a(6, 2, 32, 0, 1), b(6, 2, 32, 0, 2), c24(6, 2, 24), w(7, 2, 32), s16(6, 2, 16), t16(6, 2, 16);
    picture d(6, 2, 32, 0, 4);
    // A copy of a's record with its data cleared: depth and size still match, so errempty can come
    // from the missing pixels alone.
    timage empty32 = a.im;
    empty32.data = 0;
    timage unopened = b.im; // the id is not tested
    unopened.id = 0;
    struct {
        const char* what;
        timage s1, s2;
        uint16_t want;
    } cases[] = {
        {"16 bits", s16.im, t16.im, errfalsebpp},
        {"depth before emptiness", s16.im, empty32, errfalsebpp},
        {"depths differ", a.im, c24.im, errfalsebpp},
        {"empty first", empty32, b.im, errempty},
        {"empty second", a.im, empty32, errempty},
        {"sizes differ", a.im, w.im, errwrongsize},
    };
    for (auto& c : cases) {
        // d already has the geometry of a, and a refused call must leave its pixels as they were.
        const auto before = d.bytes();
        EXPECT_EQ(blend(c.s1, c.s2, d.im, 100), c.want) << c.what;
        EXPECT_EQ(d.bytes(), before) << c.what;
    }
    EXPECT_EQ(blend(a.im, unopened, d.im, 255), errnoerror);
    EXPECT_EQ(0, std::memcmp(d.row(0), b.row(0), size_t(b.im.bpl * 2)));
}

// --- the switch -------------------------------------------------------------------------------------------
using Switch = variants;

// The form a switch installs at `level` for a routine with plain, vector and AVX2 forms whose
// WebAssembly SIMD form is its SSE2 form.
template <class F> F pick(cpu_level level, F plain, F vector, F avx2) {
    // Every level other than avx2 and plain falls to the vector form, which is how WebAssembly
    // SIMD gets it.
    return level == cpu_level::avx2 ? avx2 : level == cpu_level::plain ? plain : vector;
}

TEST_P(Switch, SetsTheKernelVariablesAndTheImageUnitsResizeRows) {
    const bool v = mmx();
    // The routines differ in how many forms they have: fadeout_24 and blur_24 have one under every
    // setting, fadeout_32 and blur_32 have two, with the AVX2 setting using the vector one, and
    // the brightness rows have three.
    EXPECT_EQ(fadeout_24, &fadeout_24_386);
    EXPECT_EQ(fadeout_32, v ? &fadeout_32_mmx : &fadeout_32_386);
    const cpu_level level = level_of(GetParam());
    EXPECT_EQ(brightness_24, pick(level, &brightness_24_386, &brightness_24_mmx, &brightness_24_avx2));
    EXPECT_EQ(brightness_32, pick(level, &brightness_32_386, &brightness_32_mmx, &brightness_32_avx2));
    EXPECT_EQ(blur_24, &blur_24_386);
    EXPECT_EQ(blur_32, v ? &blur_32_mmx : &blur_32_386);
    // The fixture has already set these rows to the expected forms, so checking them directly
    // would prove nothing. They are first turned to the opposite form, and the next call must turn
    // them back.
    pl_image::switchcpuext(v ? 0 : cpummx); // the other way round: this unit's switch wins
    pl_fx::switchcpuext(GetParam());
    EXPECT_EQ(halfsize_32, v ? &halfsize_32_mmx : &halfsize_32_386);
    EXPECT_EQ(doublesize_32, v ? &doublesize_32_mmx : &doublesize_32_386);
}

TEST(FxSwitch, RegisteredAtStartUp) {
    bool found = false;
    // Walks the registration list from lastswitch.next until a null next pointer.
    for (tswitchregistered* n = lastswitch.next; n; n = n->next)
        found |= n->switchproc == &pl_fx::switchcpuext;
    EXPECT_TRUE(found);
    // Applied once with the extensions known at start-up.
    const bool v = (cpuext & cpummx) != 0;
    // No fixture here: this reads the start-up setting, and so relies on the other tests having
    // put it back.
    EXPECT_EQ(brightness_32,
              pick(level_of(cpuext), &brightness_32_386, &brightness_32_mmx, &brightness_32_avx2));
    EXPECT_EQ(blur_32, v ? &blur_32_mmx : &blur_32_386);
    EXPECT_EQ(fadedefault, 0);
    EXPECT_EQ(fadedown, 1);
    EXPECT_EQ(faderight, 2);
}

// Each suite name needs its own instantiation, though all are aliases of one fixture. The AVX2
// value includes cpummx because mmx() looks at that bit.
INSTANTIATE_TEST_SUITE_P(Fx, Brightness, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Fx, AlphaScale, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Fx, Fade, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Fx, Blend, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Fx, Switch, ::testing::Values(0, cpummx, cpummx | cpuavx2), test::variant_param_name());

} // namespace
