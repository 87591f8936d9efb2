// Converting images to other depths: pixels against a model, the key colour, flags, frames and
// failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/images_testing.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"

namespace pelrin {
namespace {

using test::budget_scope;
using test::record_is_zero;

// Checks convertimage by filling source blocks with reproducible bytes and comparing the converted
// pixels with colours worked out here. randomise overwrites the whole block, palette included;
// read_pixel widens a source pixel to 8-bit channels and encode packs these for the target depth.
// The result is compared with what stored reads from the destination, and key colours go through
// encode too. Further tests cover frame selection, a record converted into itself, same-depth
// copies and error codes. A source must be opened before it is filled, because its size and
// offsets come from openimage.
void randomise(uint8_t* p, size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(gen());
}

// Channels are widened to 8 bits by shifting, so the low bits a source lacks are zero: a 5-bit 31
// becomes 248, not 255. ~0u can mark a missing extra because a real one is a single byte.
struct rgb {
    uint32_t r, g, b, extra; // extra: the byte a 32-bit destination takes as byte 3, or ~0u
};

// Pixel x of row y of the current frame, read in the stated encodings.
rgb read_pixel(const timage& im, int32_t x, int32_t y) {
    const uint8_t* row = selbase(im.data) + im.imagestart + y * im.bpl;
    const uint8_t* pal = selbase(im.data) + im.palstart;
    uint32_t idx = 0;
    switch (im.bpp) {
    case 1:
        // Pixels run from the highest bit down: x = 10 takes byte 1 and shifts it right by 5.
        idx = (row[x / 8] >> (7 - x % 8)) & 1;
        break;
    case 4:
        // The even pixel is in the high half: x = 4 is the upper and x = 5 the lower half of byte
        // 2.
        idx = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        break;
    case 8:
        idx = row[x];
        break;
    case 15: {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        // The masks drop bit 15, so it takes no part in a comparison.
        return {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, ~0u};
    }
    case 16: {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        return {(v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, ~0u};
    }
    case 24:
        // Byte 3 lies past the three-byte pixel: it is the next pixel's blue or, at the end of a
        // row, the byte that follows. The block must therefore reach at least one byte beyond its
        // last pixel.
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x], row[3 * x + 3]};
    case 32:
        return {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    }
    // Palette entries take four bytes, blue first: index 5 starts 20 bytes after palstart.
    const uint8_t* e = pal + 4 * idx;
    return {e[2], e[1], e[0], e[3]};
}

// Low bits are cut off, not rounded. With r, g, b = 0x12, 0x34, 0x56 the 16-bit value is 2 << 11 |
// 13 << 5 | 10 = 0x11AA and the 15-bit one 2 << 10 | 6 << 5 | 10 = 0x08CA. Other depths get the
// 24-bit form with a zero top byte.
uint32_t encode(uint16_t bpp, const rgb& c) {
    if (bpp == 15) return (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
    if (bpp == 16) return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
    return c.r << 16 | c.g << 8 | c.b;
}

uint32_t stored(const timage& im, int32_t x, int32_t y, uint32_t bytes) {
    // Starting from zero lets a 2- or 3-byte read compare directly with encode's result; the low
    // byte comes first in memory.
    uint32_t v = 0;
    std::memcpy(&v, selbase(im.data) + im.imagestart + y * im.bpl + x * im.pixel, bytes);
    return v;
}

TEST(ConvertImage, PixelsOfEveryConvertiblePair) {
    struct conv_case {
        uint16_t from, to;
    };
    const conv_case cases[] = {{1, 15},  {1, 16},  {1, 32},  {4, 15},  {4, 16},  {4, 32},  {8, 15},  {8, 16},
                               {8, 24},  {8, 32},  {15, 16}, {15, 24}, {15, 32}, {16, 15}, {16, 24}, {16, 32},
                               {24, 15}, {24, 16}, {24, 32}, {32, 15}, {32, 16}, {32, 24}, {1, 1},   {4, 4},
                               {8, 8},   {15, 15}, {16, 16}, {24, 24}, {32, 32}};
    // Odd widths end inside a byte at 1 and 4 bits: 13 one-bit pixels take 2 bytes and leave 3
    // bits over.
    const uint16_t sizes[][2] = {{1, 1}, {7, 3}, {13, 5}, {33, 2}};
    for (const auto& c : cases)
        for (const auto& sz : sizes) {
            timage src{}, dst{};
            ASSERT_EQ(openimage(src, sz[0], sz[1], c.from, 1, impalette), errnoerror);
            // The seed is built from the case, so a failure repeats with the same pixels: 8 -> 32
            // at width 7 uses 839.
            randomise(selbase(src.data), size_t(src.size), c.from * 100u + c.to + sz[0]);
            ASSERT_EQ(convertimage(src, dst, c.to), errnoerror) << c.from << " -> " << c.to;
            ASSERT_EQ(+dst.bpp, c.to);
            ASSERT_EQ(+dst.sizex, sz[0]);
            ASSERT_EQ(+dst.sizey, sz[1]);
            // Zero flags also mean that a same-depth copy of an indexed image comes without a
            // palette. Its pixels can then be compared as indexes, not as colours.
            EXPECT_EQ(+dst.flags, 0);
            EXPECT_EQ(+dst.numofimages, 1);
            for (int32_t y = 0; y < src.sizey; ++y)
                for (int32_t x = 0; x < src.sizex; ++x) {
                    const rgb p = read_pixel(src, x, y);
                    if (c.from == c.to) {
                        if (c.from <= 8) {
                            // Same indexes: the rows are copied byte for byte.
                            ASSERT_EQ(0,
                                      std::memcmp(selbase(dst.data) + y * dst.bpl,
                                                  selbase(src.data) + y * src.bpl, (sz[0] * c.from + 7) / 8));
                            continue;
                        }
                        // Compares the three channels alone, as extra is not part of a 24-bit
                        // pixel.
                        const rgb q = read_pixel(dst, x, y);
                        ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b) << x << "," << y;
                        continue;
                    }
                    // A 32-bit pixel is read as 3 bytes here; its byte 3 has a check of its own
                    // below.
                    const uint32_t bytes = c.to == 15 || c.to == 16 ? 2 : 3;
                    ASSERT_EQ(stored(dst, x, y, bytes), encode(c.to, p))
                        << c.from << " -> " << c.to << " pixel " << x << "," << y;
                    // Sources of 15 and 16 bits give no extra, so byte 3 is left unchecked for
                    // them.
                    if (c.to == 32 && p.extra != ~0u) {
                        ASSERT_EQ(selbase(dst.data)[y * dst.bpl + 4 * x + 3], p.extra) << x << "," << y;
                    }
                }
            closeimage(src);
            closeimage(dst);
        }
}

TEST(ConvertImage, KeyColourSpotAndFlags) {
    struct key_case {
        uint16_t from, to;
        uint32_t key;
    };
    // For sources up to 8 bits the key is a palette index and must stay below 2 to the power of
    // the depth; for the others it is a pixel value.
    const key_case cases[] = {{8, 32, 5},         {8, 16, 200},         {1, 16, 1},
                              {1, 32, 0},         {4, 32, 9},           {4, 15, 14},
                              {24, 16, 0x123456}, {32, 15, 0xFFA0B0C0}, {16, 32, 0xF81F}};
    for (const auto& c : cases) {
        timage src{}, dst{};
        ASSERT_EQ(openimage(src, 3, 2, c.from, 1, impalette | imsprite | imswap | imalpha | imgreyscale),
                  errnoerror);
        randomise(selbase(src.data), size_t(src.size), c.key);
        src.transcol = c.key;
        src.spotx = 2;
        src.spoty = 1;
        ASSERT_EQ(convertimage(src, dst, c.to), errnoerror);
        EXPECT_EQ(+dst.flags, imsprite) << "no palette, swap, alpha or grey levels travel";
        EXPECT_EQ(+dst.spotx, 2);
        EXPECT_EQ(+dst.spoty, 1);
        uint32_t want;
        if (c.from <= 8) {
            const uint8_t* e = selbase(src.data) + src.palstart + 4 * c.key;
            const rgb p{e[2], e[1], e[0], e[3]};
            // The key has to equal the whole converted pixel, so at 32 bits the palette entry's
            // fourth byte goes into the top byte.
            want = c.to == 32 ? p.extra << 24 | encode(32, p) : encode(c.to, p);
        } else if (c.from == 16) {
            const rgb p{(c.key >> 11) << 3, ((c.key >> 5) & 63) << 2, (c.key & 31) << 3, 0};
            want = encode(c.to, p);
        } else {
            // The top byte of a 32-bit key is dropped: 0xFFA0B0C0 becomes 20 << 10 | 22 << 5 | 24
            // = 0x52D8 at 15 bits.
            const rgb p{(c.key >> 16) & 255, (c.key >> 8) & 255, c.key & 255, 0};
            want = encode(c.to, p);
        }
        EXPECT_EQ(+dst.transcol, want) << c.from << " -> " << c.to;
        closeimage(src);
        closeimage(dst);
    }
}

TEST(ConvertImage, CurrentFrameOfAMultiFrameImage) {
    timage src{}, dst{};
    ASSERT_EQ(openimage(src, 6, 4, 8, 3, impalette), errnoerror);
    for (uint16_t f = 0; f < 3; ++f) {
        ASSERT_EQ(setsubimage(src, f), errnoerror);
        // setsubimage has moved imagestart and palstart to frame f, so these writes stay within
        // that frame's rows and palette.
        std::memset(selbase(src.data) + src.imagestart, f, size_t(src.sizey * src.bpl));
        uint8_t* pal = selbase(src.data) + src.palstart;
        for (int i = 0; i < 256; ++i)
            pal[4 * i] = uint8_t(10 * f + 1), pal[4 * i + 1] = 0, pal[4 * i + 2] = 0;
    }
    // The loop leaves frame 2 selected. The middle frame is chosen so that taking the first or the
    // last one shows up: their blues are 1 and 21, against 11 here.
    ASSERT_EQ(setsubimage(src, 1), errnoerror);
    ASSERT_EQ(convertimage(src, dst, 32), errnoerror);
    EXPECT_EQ(+dst.numofimages, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(selbase(dst.data)[y * dst.bpl + 4 * x], 11) << x << "," << y;
    closeimage(src);
    closeimage(dst);
}

TEST(ConvertImage, IntoItself) {
    timage im{};
    ASSERT_EQ(openimage(im, 5, 3, 24, 1, 0), errnoerror);
    randomise(selbase(im.data), size_t(im.size), 2);
    const timage before = im;
    // Rows and stride are saved first, since the conversion replaces the record and its block;
    // afterwards the handle in before must not be used.
    std::vector<uint8_t> rows(selbase(im.data), selbase(im.data) + im.size);
    ASSERT_EQ(convertimage(im, im, 16), errnoerror);
    EXPECT_EQ(+im.bpp, 16);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t* s = rows.data() + y * before.bpl + 3 * x;
            EXPECT_EQ(stored(im, x, y, 2), encode(16, rgb{s[2], s[1], s[0], 0}));
        }
    closeimage(im);
}

TEST(ConvertImage, WideOneBitImageCopiedWithinItsRows) {
    timage src{}, dst{};
    ASSERT_EQ(openimage(src, 640, 4, 1, 1, impalette), errnoerror);
    randomise(selbase(src.data), size_t(src.size), 1);
    ASSERT_EQ(convertimage(src, dst, 1), errnoerror);
    // 640 one-bit pixels fill exactly 80 bytes, so no unused bits are compared.
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(selbase(dst.data) + y * dst.bpl, selbase(src.data) + y * src.bpl, 80)) << y;
    closeimage(src);
    closeimage(dst);
}

TEST(ConvertImage, FailurePaths) {
    timage closed{}, dst{};
    EXPECT_EQ(convertimage(closed, dst, 32), errnotopen);

    timage pal8{}, nopal{}, rle{}, two{};
    ASSERT_EQ(openimage(pal8, 4, 4, 8, 1, impalette), errnoerror);
    ASSERT_EQ(openimage(nopal, 4, 4, 8, 1, 0), errnoerror);
    ASSERT_EQ(openimage(rle, 4, 4, 32, 1, 0), errnoerror);
    ASSERT_EQ(openimage(two, 4, 4, 2, 1, impalette), errnoerror);
    // Set by hand on a plainly opened image, which is enough to reach the refusal; it is cleared
    // again before closing.
    rle.flags |= imrle;
    EXPECT_EQ(convertimage(nopal, dst, 32), errnopal);
    EXPECT_EQ(convertimage(rle, dst, 16), errfalseformat);

    struct bad_depth {
        const timage* src;
        uint16_t to;
    };
    // Two-bit images can be opened but not converted, not even to 2 bits.
    const bad_depth bad[] = {{&pal8, 12}, {&pal8, 4}, {&pal8, 1}, {&two, 32}, {&two, 2}, {&rle, 0}};
    for (const auto& b : bad) {
        timage d{};
        // Opened beforehand, so that the zero record below shows the failed call closed it.
        ASSERT_EQ(openimage(d, 2, 2, 16, 1, 0), errnoerror);
        // A second record for the same block: it must not be closed. Without imrle the call gets
        // as far as the depth check instead of ending in errfalseformat.
        timage s = *b.src;
        s.flags &= ~imrle;
        EXPECT_EQ(convertimage(s, d, b.to), errfalsebpp) << s.bpp << " -> " << b.to;
        EXPECT_TRUE(record_is_zero(d));
    }

    // A destination in use by a surface stays as it is.
    ASSERT_EQ(openimage(dst, 2, 2, 16, 1, 0), errnoerror);
    dst.flags |= imlocked;
    const timage locked = dst;
    EXPECT_EQ(convertimage(pal8, dst, 32), errlocked);
    EXPECT_EQ(std::memcmp(&dst, &locked, sizeof dst), 0);
    dst.flags &= ~imlocked;
    closeimage(dst);

    // No memory for the destination: reported as such, destination cleared.
    {
        // set_memory_budget returns the previous budget, so setting 0 and restoring at once reads
        // it. Budget less available memory is what is in use; with that as the new limit, nothing
        // is left to allocate.
        const uint32_t b = set_memory_budget(0);
        set_memory_budget(b);
        budget_scope none(b - MaxAvail32());
        EXPECT_EQ(convertimage(pal8, dst, 32), errnomem);
        EXPECT_TRUE(record_is_zero(dst));
    }
    for (timage* im : {&pal8, &nopal, &rle, &two}) {
        im->flags &= ~imrle;
        closeimage(*im);
    }
}

} // namespace
} // namespace pelrin
