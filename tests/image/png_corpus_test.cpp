// Files written with libpng: every colour type and legal depth, interlaced or not, under each
// forced filter, small and degenerate sizes, several IDAT chunks and each kind of transparency.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/png_testkit.h"
#include "pelrin/core/pl_glob.h"

using namespace pelrin;
using namespace pngkit;

namespace {

// Everything is drawn from one generator, samples before palette, so a seed fixes the whole
// picture and reordering the draws would change every test's data. Transparency is left for the
// caller to add.
picture random_picture(uint32_t w, uint32_t h, int ct, int depth, bool interlace, uint32_t seed) {
    std::mt19937 rng(seed);
    picture p;
    p.w = w;
    p.h = h;
    p.ct = ct;
    p.depth = depth;
    p.interlace = interlace;
    const uint32_t maxv = depth == 8 ? 255 : (1u << depth) - 1;
    // channels() is read only after ct has been set. Each sample takes a whole element here, even
    // at one bit; packing is left to the writer.
    p.samples.resize(size_t(w) * h * p.channels());
    for (auto& s : p.samples) s = uint8_t(rng() % (maxv + 1));
    if (ct == 3) {
        // Fewer entries than indices for the deeper images: unlisted entries must come out black.
        const uint32_t n = depth == 8 ? 200 : (1u << depth);
        // At depth 8 samples run to 255 but only entries 0 to 199 exist, so indices 200 to 255
        // point past the palette. The braces evaluate the three rng() calls left to right, which
        // keeps red, green and blue in a fixed order.
        for (uint32_t i = 0; i < n; ++i)
            p.palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    }
    return p;
}

// Every depth against the samples the file was written from.
void check_all_depths(const picture& pic, const bytes& file) {
    // An assertion in a helper ends only the helper, so the caller's loops go on to the next file
    // after a failure.
    ASSERT_FALSE(file.empty());
    check_every_depth(pic, file);
}

struct kind {
    int ct, depth;
};
// The first number is the PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA),
// the second the bits per sample. Depths 2 and 16 are not in the list, so the loops below do not
// cover them.
constexpr kind decodable_kinds[] = {{0, 1}, {0, 4}, {0, 8}, {3, 1}, {3, 4}, {3, 8}, {2, 8}, {4, 8}, {6, 8}};
constexpr int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};

} // namespace

TEST(PngCorpus, EveryKindInterlaceAndFilterDecodesExactly) {
    uint32_t seed = 1;
    for (const kind k : decodable_kinds)
        for (bool il : {false, true})
            for (int f : filters) {
                // The checks fail inside shared helpers, so the trace is what tells which
                // combination was running.
                SCOPED_TRACE("ct " + std::to_string(k.ct) + " depth " + std::to_string(k.depth) +
                             (il ? " interlaced" : "") + " filter " + std::to_string(f));
                // A width of 13 leaves the last byte of a packed row partly used: 13 bits fill two
                // bytes at depth 1, and 52 bits fill seven at depth 4.
                const picture pic = random_picture(13, 11, k.ct, k.depth, il, seed++);
                write_options opt;
                opt.filter = f;
                check_all_depths(pic, write_png(pic, opt));
            }
}

TEST(PngCorpus, DegenerateSizesDecodeExactly) {
    // Small sizes leave some of the seven interlace passes empty. A 1x1 image has a pixel in the
    // first pass only, and at 4x4 the second and third passes, which start at column 4 and row 4,
    // have none; 8x8 is the smallest listed size that fills all seven.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 9}, {9, 1},  {2, 2},
                                                   {4, 4}, {8, 8}, {3, 17}, {33, 5}};
    uint32_t seed = 100;
    for (auto [w, h] : sizes)
        for (const kind k : decodable_kinds)
            for (bool il : {false, true}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " ct " + std::to_string(k.ct) +
                             " depth " + std::to_string(k.depth) + (il ? " interlaced" : ""));
                const picture pic = random_picture(w, h, k.ct, k.depth, il, seed++);
                write_options opt;
                // With all filters allowed, libpng may choose a different one for each row, so
                // filter types can mix within a file.
                opt.filter = PNG_ALL_FILTERS;
                check_all_depths(pic, write_png(pic, opt));
            }
}

TEST(PngCorpus, ManySmallIdatChunksDecodeExactly) {
    for (const kind k : decodable_kinds) {
        SCOPED_TRACE("ct " + std::to_string(k.ct) + " depth " + std::to_string(k.depth));
        // Only the RGB picture is interlaced here, so chunk borders are met in both row orders.
        const picture pic = random_picture(40, 30, k.ct, k.depth, k.ct == 2, 7);
        write_options opt;
        opt.idat_bytes = 37;
        const bytes file = write_png(pic, opt);
        int idats = 0;
        for (const auto& c : chunks_of(file)) idats += c.name == "IDAT";
        // This proves that the file really was split. The smallest picture has 30 rows of 5 bytes
        // plus a filter byte, 180 bytes of mostly random data, which only just needs more than
        // five chunks of 37, so a smaller size could fail here.
        EXPECT_GT(idats, 5);
        check_all_depths(pic, file);
    }
}

TEST(PngCorpus, RowsLongerThanTheOldBufferLimitDecode) {
    // 20000 RGBA pixels make 80001-byte filtered rows.
    const picture pic = random_picture(20000, 3, 6, 8, false, 9);
    timage img{};
    ASSERT_EQ(load(write_png(pic), img, 32), errnoerror);
    // compare() returns a description of the difference, and an empty string means that the image
    // agrees.
    EXPECT_EQ(compare(pic, img), "");
    closeimage(img);
}

TEST(PngCorpus, TransparencyOfEachKind) {
    struct tcase {
        const char* what;
        int ct, depth;
        // Only the palette cases fill this list, one alpha per entry from entry 0. It may be
        // shorter than the palette, and PNG treats the entries beyond it as opaque.
        std::vector<uint8_t> alphas;
        uint16_t grey, r, g, b;
    };
    // The 200 alphas of the last case match the 200 palette entries random_picture() makes at
    // depth 8; change the two together.
    const tcase cases[] = {
        {"grey 1 bit", 0, 1, {}, 1, 0, 0, 0},
        {"grey 4 bit", 0, 4, {}, 9, 0, 0, 0},
        {"grey 8 bit", 0, 8, {}, 77, 0, 0, 0},
        {"rgb", 2, 8, {}, 0, 200, 10, 33},
        {"palette with a clear entry", 3, 8, {255, 128, 0, 0, 40}, 0, 0, 0, 0},
        {"palette without a clear entry", 3, 4, {10, 20, 30}, 0, 0, 0, 0},
        {"palette 1 bit, entry 1 clear", 3, 1, {255, 0}, 0, 0, 0, 0},
        {"palette, every entry listed", 3, 8, std::vector<uint8_t>(200, 0), 0, 0, 0, 0},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool il : {false, true}) {
            picture pic = random_picture(12, 7, c.ct, c.depth, il, 21);
            pic.has_trns = true;
            pic.trns_alpha = c.alphas;
            pic.trns_grey = c.grey;
            pic.trns_r = c.r;
            pic.trns_g = c.g;
            pic.trns_b = c.b;
            check_all_depths(pic, write_png(pic));
        }
    }
}

TEST(PngCorpus, DitheredInterlacedRowsMatchDitheredPlainRows) {
    // Dithering depends on each pixel's position, so both deliveries must give the same pixels.
    for (int ct : {2, 6, 4}) {
        picture pic = random_picture(19, 13, ct, 8, false, 5);
        // A copy shares the exact samples, so the two files differ in row delivery alone.
        picture ipic = pic;
        ipic.interlace = true;
        for (int bpp : {15, 16}) {
            SCOPED_TRACE("ct " + std::to_string(ct) + " bpp " + std::to_string(bpp));
            timage a{}, b{};
            ASSERT_EQ(load(write_png(pic), a, bpp, lddither), errnoerror);
            ASSERT_EQ(load(write_png(ipic), b, bpp, lddither), errnoerror);
            for (uint32_t y = 0; y < pic.h; ++y)
                for (uint32_t x = 0; x < pic.w; ++x)
                    ASSERT_EQ(image_pixel(a, x, y), image_pixel(b, x, y)) << x << "," << y;
            closeimage(a);
            closeimage(b);
        }
    }
}

TEST(PngCorpus, GreyAlphaAtThirtyTwoBitsKeepsAlpha) {
    // Depth 0 leaves the choice of depth to the loader.
    picture pic = random_picture(5, 4, 4, 8, false, 3);
    timage img{};
    ASSERT_EQ(load(write_png(pic), img, 0, ldalpha), errnoerror); // ldalpha picks 32 bits for alpha files
    EXPECT_EQ(int(img.bpp), 32);
    EXPECT_TRUE(img.flags & imalpha);
    EXPECT_EQ(compare(pic, img), "");
    closeimage(img);
}

TEST(PngCorpus, AnOpenImageOfTheSameSizeKeepsItsDepth) {
    const picture pic = random_picture(6, 5, 2, 8, false, 8);
    timage img{};
    ASSERT_EQ(openimage(img, 6, 5, 16, 1, 0), errnoerror);
    ASSERT_EQ(load(write_png(pic), img, 32), errnoerror);
    EXPECT_EQ(int(img.bpp), 16);
    // The comparison has to go by the image's own 16 bits, not by the 32 that were asked for.
    EXPECT_EQ(compare(pic, img), "");
    closeimage(img);
}

// One descriptor goes through three loads without being closed. The second must clear the sprite
// and greyscale flags of the first, and the third must clear the alpha flag of the second.
TEST(PngCorpus, AReusedImageTakesTheNewFilesTransparency) {
    picture with = random_picture(6, 5, 0, 8, false, 11);
    with.has_trns = true;
    with.trns_grey = 200;
    const picture without = random_picture(6, 5, 6, 8, false, 12);
    timage img{};
    ASSERT_EQ(load(write_png(with), img, 32), errnoerror);
    EXPECT_TRUE(img.flags & imsprite);
    EXPECT_TRUE(img.flags & imgreyscale);
    ASSERT_EQ(load(write_png(without), img, 32), errnoerror); // same size: the image is reused
    EXPECT_FALSE(img.flags & imsprite);
    EXPECT_FALSE(img.flags & imgreyscale);
    EXPECT_TRUE(img.flags & imalpha);
    EXPECT_EQ(compare(without, img), "");
    ASSERT_EQ(load(write_png(with), img, 32), errnoerror);
    EXPECT_FALSE(img.flags & imalpha);
    EXPECT_EQ(compare(with, img), "");
    closeimage(img);
}

TEST(PngCorpus, NothingIsWrittenOutsideTheRows) {
    // The image is opened first and filled with a marker; the reader reuses it, and the bytes
    // past each row's pixels and the spare bytes after the rows must keep the marker.
    for (const kind k : decodable_kinds)
        for (bool il : {false, true})
            for (int target : {32, 0, 16, 24}) {
                const picture pic = random_picture(13, 9, k.ct, k.depth, il, 31);
                // Target 0 asks for the file's own depth through ldauto, so the image has to be
                // opened at that depth beforehand.
                const int depth = target == 0 ? source_bpp(pic) : target;
                if (!decodable_to(pic, depth)) continue;
                SCOPED_TRACE("ct " + std::to_string(k.ct) + " depth " + std::to_string(k.depth) +
                             (il ? " interlaced" : "") + " into " + std::to_string(depth));
                timage img{};
                ASSERT_EQ(openimage(img, 13, 9, uint16_t(depth), 1, impalette), errnoerror);
                const uint32_t rowsend = uint32_t(img.sizey) * uint32_t(img.bpl);
                // The marker covers all rows, including their padding, and 8 bytes beyond the last
                // one.
                std::memset(ptr48(ptr48_of(img.data, 0), rowsend + 8), 0xCC, rowsend + 8);
                ASSERT_EQ(load(write_png(pic), img, target, target == 0 ? ldauto : 0), errnoerror);
                EXPECT_EQ(compare(pic, img), "");
                const uint8_t* block = ptr48(ptr48_of(img.data, 0), rowsend + 8);
                // Bytes of a row that hold pixels, rounded up; 15-bit pixels occupy 16 bits. For
                // 13 pixels this is 2 bytes at depth 1, 7 at depth 4 and 39 at depth 24. Unused
                // bits inside the last counted byte are not checked.
                const uint32_t used = (13u * (depth == 15 ? 16 : depth) + 7) / 8;
                for (uint32_t y = 0; y < 9; ++y)
                    for (uint32_t b = used; b < uint32_t(img.bpl); ++b)
                        ASSERT_EQ(block[y * uint32_t(img.bpl) + b], 0xCC) << "row " << y << " byte " << b;
                for (uint32_t b = 0; b < 8; ++b) ASSERT_EQ(block[rowsend + b], 0xCC) << "spare byte " << b;
                closeimage(img);
            }
}
