// The palette the converters read when images of 8 bits or fewer are drawn: an image without a
// palette is drawn in grey levels, and no draw reads the palette of an image closed since.
#include <gtest/gtest.h>

#include <cstring>

#include "image/png_testkit.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"

using namespace pelrin;
using namespace pngkit;

namespace {

// The grey level of pixel value v of a `bits`-bit image packed for a surface depth.
uint32_t grey_pixel(uint32_t bits, uint32_t v, uint32_t depth) {
    const uint32_t l = grey_level(int(bits), v);
    switch (depth) {
    case 15:
        return (l >> 3) << 10 | (l >> 3) << 5 | l >> 3;
    case 16:
        return (l >> 3) << 11 | (l >> 2) << 5 | l >> 3;
    default:
        return l * 0x010101u;
    }
}

uint32_t surface_pixel(const timage& img, uint32_t x) {
    uint32_t v = 0;
    std::memcpy(&v, selbase(img.data) + img.imagestart + x * uint32_t(img.pixel), uint32_t(img.pixel));
    return img.pixel == 4 ? v : v & ((1u << (8 * img.pixel)) - 1);
}

// Pixel x of a packed row, most significant bits first.
void set_index(timage& img, uint32_t x, uint32_t v) {
    uint8_t* row = selbase(img.data) + img.imagestart;
    const uint32_t bits = img.bpp, bit = x * bits, shift = 8 - bits - bit % 8;
    uint8_t& b = row[bit / 8];
    b = uint8_t((b & ~(((1u << bits) - 1) << shift)) | v << shift);
}

} // namespace

TEST(DrawPalette, ImagesWithoutAPaletteAreDrawnInGreyLevels) {
    constexpr uint32_t w = 16;
    // A palette image drawn first leaves its own palette where the converters look.
    timage coloured{};
    ASSERT_EQ(openimage(coloured, 1, 1, 8, 1, impalette), errnoerror);
    std::memset(selbase(coloured.data), 0x5A, uint32_t(coloured.size));
    for (uint32_t depth : {15u, 16u, 24u, 32u})
        for (uint32_t bits : {1u, 4u, 8u}) {
            if (getcnvproc(int32_t(bits), int32_t(depth), 0) == nullptr) continue; // 1 and 4 to 24 bits
            timage target{}, img{};
            ASSERT_EQ(openimage(target, w, 1, uint16_t(depth), 1, 0), errnoerror);
            ASSERT_EQ(openimage(img, w, 1, uint16_t(bits), 1, 0), errnoerror);
            ASSERT_FALSE(img.flags & impalette);
            for (uint32_t x = 0; x < w; ++x) set_index(img, x, (x * 7) % (1u << bits));
            {
                tplmem s;
                ASSERT_TRUE(s.init(target));
                s.draw(0, 0, coloured, 0);
                s.draw(0, 0, img, 0);
            }
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(surface_pixel(target, x), grey_pixel(bits, (x * 7) % (1u << bits), depth))
                    << bits << " bits on " << depth << ", pixel " << x;
            closeimage(img);
            closeimage(target);
        }
    closeimage(coloured);
}

TEST(DrawPalette, AClosedImagesPaletteIsNotReadByLaterDraws) {
    // A 4 x 1 palette file loaded at its own depth, a palette-less copy of it, and both drawn.
    const bytes plte = {200, 0, 0, 0, 200, 0, 0, 0, 200, 90, 90, 90};
    const bytes file = concat({signature(), chunk("IHDR", ihdr(4, 1, 8, 3)), chunk("PLTE", plte),
                               chunk("IDAT", zlib_of({0, 0, 1, 2, 3})), chunk("IEND", {})});
    timage pic{}, copy{}, target{};
    ASSERT_EQ(load(file, pic, 32, ldauto), errnoerror);
    ASSERT_EQ(pic.bpp, 8);
    ASSERT_TRUE(pic.flags & impalette);
    ASSERT_EQ(convertimage(pic, copy, 8), errnoerror);
    ASSERT_FALSE(copy.flags & impalette);
    ASSERT_EQ(openimage(target, 4, 1, 32, 1, 0), errnoerror);
    tplmem s;
    ASSERT_TRUE(s.init(target));
    s.draw(0, 0, pic, 0);
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(surface_pixel(target, x),
                  uint32_t(plte[3 * x]) << 16 | uint32_t(plte[3 * x + 1]) << 8 | plte[3 * x + 2]);

    const TSelector gone = pic.data;
    ASSERT_EQ(closeimage(pic), errnoerror);
    EXPECT_NE(cnvpal.Selector, gone);
    // A new block may take the freed handle; its bytes are no palette of the copy either.
    timage other{};
    ASSERT_EQ(openimage(other, 64, 64, 8, 1, impalette), errnoerror);
    std::memset(selbase(other.data), 0xC3, uint32_t(other.size));
    s.draw(0, 0, copy, 0);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(surface_pixel(target, x), grey_pixel(8, x, 32)) << x;
    s.close();
    closeimage(other);
    closeimage(copy);
    closeimage(target);
}
