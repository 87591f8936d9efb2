// BMP, TGA, PNM and PCX files (made by ImageMagick, or built here byte by byte) load at every
// depth as their reference decodes them: stb_image for BMP (but its run-length files, which stb
// does not read), TGA and PNM; the picture they were made from for the lossless files of the
// other readers.
#include "image/formats_testkit.h"

#ifdef PELRIN_TEST_HAVE_STB
#include <stb_image.h>
#endif

namespace {

using namespace fmtkit;

#ifdef PELRIN_TEST_HAVE_STB
rgba_picture stb_reference(const bytes& file) {
    int w = 0, h = 0, n = 0;
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    EXPECT_NE(p, nullptr);
    rgba_picture out{uint32_t(w), uint32_t(h), bytes(size_t(w) * h * 4)};
    for (size_t i = 0; p && i < size_t(w) * h; ++i)
        out.bgra[4 * i] = p[4 * i + 2], out.bgra[4 * i + 1] = p[4 * i + 1], out.bgra[4 * i + 2] = p[4 * i],
                     out.bgra[4 * i + 3] = p[4 * i + 3];
    stbi_image_free(p);
    return out;
}

// The same BMP stored top-down: the height negated and the rows in the other order.
bytes top_down(const bytes& bmp) {
    bytes out = bmp;
    const uint32_t off = bmp[10] | bmp[11] << 8, w = bmp[18] | bmp[19] << 8, h = bmp[22] | bmp[23] << 8;
    const uint32_t bpp = bmp[28], row = (w * bpp + 31) / 32 * 4;
    const int32_t neg = -int32_t(h);
    std::memcpy(&out[22], &neg, 4);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&out[off + y * row], &bmp[off + (h - 1 - y) * row], row);
    return out;
}

TEST(BitmapFiles, BmpTgaAndPnmLoadAtEveryDepthAsStbDecodesThem) {
    if (!have_magick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const rgba_picture pic = drawn(29, 13), few = drawn(29, 13, 40), sixteen = drawn(29, 13, 16);
    const rgba_picture alpha = drawn(29, 13, 0, true);
    const struct {
        const char* name;
        const rgba_picture& from;
        bool alpha;
        const char* args;
        const char* out;
        bool fits, indexed; // loads at 8 bits; delivered as palette indices (never dithered)
    } cases[] = {
        {"BMP 24 bits", pic, false, "", "BMP3:rgb24.bmp", false, false},
        {"BMP 32 bits with alpha", alpha, true, "", "BMP:rgba.bmp", false, false},
        {"BMP 16 bits (5-6-5)", pic, false, "-define bmp:subtype=RGB565", "BMP:rgb565.bmp", false, false},
        {"BMP 8 bits", few, false, "-type palette -compress None", "BMP3:pal8.bmp", true, true},
        {"BMP 4 bits", sixteen, false, "-type palette -colors 16 -compress None", "BMP3:pal4.bmp", true,
         true},
        {"BMP 1 bit", pic, false, "-monochrome", "BMP3:mono.bmp", true, true},
        {"TGA", pic, false, "", "plain.tga", false, false},
        {"TGA with alpha", alpha, true, "", "alpha.tga", false, false},
        {"TGA run-length", few, false, "-compress RLE", "rle.tga", true, false},
        {"TGA colour-mapped", few, false, "-type palette", "mapped.tga", true, true},
        {"TGA grey", pic, false, "-colorspace gray", "grey.tga", true, true},
        {"TGA 16 bits", pic, false, "-depth 5 -define tga:bits-per-pixel=16", "rgb16.tga", false, false},
        {"TGA 16 bits, run-length", pic, false, "-depth 5 -define tga:bits-per-pixel=16 -compress RLE",
         "rle16.tga", false, false},
        {"PGM", pic, false, "-colorspace gray", "grey.pgm", true, true},
        {"PPM", pic, false, "", "colour.ppm", false, false},
    };
    for (const auto& c : cases) {
        const bytes file = magick(c.from, c.alpha, c.args, c.out);
        ASSERT_FALSE(file.empty()) << c.name;
        depth_expectation e;
        e.alpha = c.alpha;
        e.fits_palette = c.fits;
        e.indexed = c.indexed;
        expect_all_depths(file, stb_reference(file), e, c.name);
        if (std::string(c.name) == "BMP 24 bits") {
            const bytes td = top_down(file);
            expect_all_depths(td, stb_reference(td), e, "BMP 24 bits top-down");
        }
    }
}

TEST(BitmapFiles, RunLengthBmpFilesGiveThePictureTheyWereMadeFrom) {
    if (!have_magick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const rgba_picture few = drawn(31, 11, 20);
    const bytes file = magick(few, false, "-type palette -compress RLE", "BMP3:rle8.bmp");
    ASSERT_GT(file.size(), 34u);
    ASSERT_EQ(file[30], 1) << "ImageMagick wrote 8-bit runs";
    depth_expectation e;
    e.indexed = e.fits_palette = true;
    expect_all_depths(file, few, e, "BMP 8-bit runs");
}

// PNM's other forms (text, bitmaps, 16-bit samples) give the picture they were made from.
TEST(BitmapFiles, PnmTextBitmapAndSixteenBitFormsDecode) {
    if (!have_magick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const rgba_picture pic = drawn(21, 9);
    rgba_picture grey = pic;
    const rgba_picture mono = black_and_white(21, 9);
    for (size_t i = 0; i < grey.bgra.size(); i += 4) grey.bgra[i] = grey.bgra[i + 2] = grey.bgra[i + 1];
    const struct {
        const char* name;
        const rgba_picture& from;
        const char* args;
        const char* out;
        bool indexed;
    } cases[] = {
        {"P3 text colour", pic, "-compress none", "text.ppm", false},
        {"P6 of 16-bit samples", pic, "-depth 16", "deep.ppm", false},
        {"P2 text grey", grey, "-colorspace gray -compress none", "text.pgm", true},
        {"P5 of 16-bit samples", grey, "-colorspace gray -depth 16", "deep.pgm", true},
        {"P4 bitmap", mono, "-monochrome", "bits.pbm", true},
        {"P1 text bitmap", mono, "-monochrome -compress none", "textbits.pbm", true},
    };
    for (const auto& c : cases) {
        const bytes file = magick(c.from, false, c.args, c.out);
        ASSERT_FALSE(file.empty()) << c.name;
        depth_expectation e;
        e.indexed = c.indexed;
        e.fits_palette = true; // 189 pixels have fewer colours than a palette holds
        expect_all_depths(file, c.from, e, c.name);
    }
    // Maxima other than 255 scale to 8 bits, rounded; text that stops early or holds a letter fails.
    const std::string scaled = "P2 3 1 100 0 50 100";
    timage im{};
    ASSERT_EQ(load(bytes(scaled.begin(), scaled.end()), im, 8), errnoerror);
    EXPECT_EQ(row_of(im, 0)[1], 128);
    EXPECT_EQ(row_of(im, 0)[2], 255);
    closeimage(im);
    for (const auto& [text, code] : {std::pair<std::string, uint16_t>{"P3 2 1 255 1 2 3 4", errfalseend},
                                     {"P3 2 1 255 1 2 x 4 5 6", errfalseformat},
                                     {"P1 2 1 0 2", errfalseformat},
                                     {"P6 2 1 70000\n", errfalseformat}}) {
        EXPECT_EQ(load(bytes(text.begin(), text.end()), im, 32), code) << text;
        EXPECT_FALSE(image_opened(im));
    }
}

// A 4-bit run-length BMP built here: runs, pixels as they stand, a move and a line end.
TEST(BitmapFiles, FourBitRunsMovesAndLineEndsDecode) {
    const int w = 6, h = 3;
    bytes f(54 + 64, 0);
    f[0] = 'B', f[1] = 'M';
    f[10] = 54 + 64;
    f[14] = 40, f[18] = w, f[22] = h, f[26] = 1, f[28] = 4, f[30] = 2;
    for (int i = 0; i < 16; ++i)
        f[54 + 4 * i] = uint8_t(i * 16), f[54 + 4 * i + 1] = uint8_t(255 - i),
                   f[54 + 4 * i + 2] = uint8_t(i * 7);
    const uint8_t runs[] = {
        5, 0x12, 0,    0,                   // bottom row: 1 2 1 2 1, line end (the last pixel stays 0)
        0, 4,    0x34, 0x56, 2, 0x77, 0, 0, // middle row: 3 4 5 6 as they stand, then 7 7
        0, 2,    2,    0,    3, 0xA9, 0, 1, // top row: move 2 right, then A 9 A; end of picture
    };
    f.insert(f.end(), std::begin(runs), std::end(runs));
    const uint8_t want[h][w] = {{0, 0, 10, 9, 10, 0}, {3, 4, 5, 6, 7, 7}, {1, 2, 1, 2, 1, 0}};
    timage im{};
    ASSERT_EQ(load(f, im, 8), errnoerror);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(row_of(im, uint32_t(y))[x], want[y][x]) << x << "," << y;
    closeimage(im);
    ASSERT_EQ(load(f, im, 0, ldauto), errnoerror);
    EXPECT_EQ(int(im.bpp), 4);
    EXPECT_EQ(row_of(im, 1)[0], 0x34);
    closeimage(im);
    f.resize(f.size() - 4);
    EXPECT_EQ(load(f, im, 8), errfalseend);
    EXPECT_FALSE(image_opened(im));
}

TEST(BitmapFiles, ShortFilesFail) {
    if (!have_magick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const rgba_picture pic = drawn(20, 10);
    for (const char* out : {"BMP3:cut.bmp", "cut.tga", "cut.ppm", "cutrle.tga"}) {
        const bytes file = magick(pic, false, std::string(out) == "cutrle.tga" ? "-compress RLE" : "", out);
        ASSERT_FALSE(file.empty()) << out;
        timage im{};
        EXPECT_EQ(load(bytes(file.begin(), file.end() - 7), im, 32), errfalseend) << out;
        EXPECT_FALSE(image_opened(im)) << out;
    }
}
#else
TEST(BitmapFiles, NeedStbAsTheReference) {
    GTEST_SKIP() << "skipped: this build has no stb_image to compare with";
}
#endif

TEST(PcxFiles, LoadAtEveryDepthAsThePictureTheyWereMadeFrom) {
    if (!have_magick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const rgba_picture pic = drawn(27, 14), few = drawn(27, 14, 60);
    const rgba_picture mono = black_and_white(27, 14);
    const struct {
        const char* name;
        const rgba_picture& from;
        const char* args;
        bool indexed;
    } cases[] = {
        {"PCX 24 bits", pic, "", false},
        {"PCX 8 bits", few, "-type palette", true},
        {"PCX 1 bit", mono, "-monochrome", true},
    };
    for (const auto& c : cases) {
        const bytes file = magick(c.from, false, c.args, "picture.pcx");
        ASSERT_FALSE(file.empty()) << c.name;
        depth_expectation e;
        e.indexed = e.fits_palette = c.indexed;
        expect_all_depths(file, c.from, e, c.name);
        timage im{};
        EXPECT_EQ(load(bytes(file.begin(), file.begin() + 140), im, 32), errfalseend) << c.name;
        EXPECT_FALSE(image_opened(im));
    }
}

// PCX files built here: four bit planes of 16 colours, 4-bit packed pixels, and an 8-bit file
// without its palette (grey levels), with a run that reaches into the next row.
TEST(PcxFiles, PlanesPackedPixelsAndGreyFilesDecode) {
    const auto header = [](uint8_t bits, uint8_t planes, uint16_t w, uint16_t h, uint16_t bpl) {
        bytes f(128, 0);
        f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = bits;
        f[8] = uint8_t(w - 1), f[10] = uint8_t(h - 1);
        f[65] = planes, f[66] = uint8_t(bpl);
        for (int i = 0; i < 16; ++i)
            f[16 + 3 * i] = uint8_t(i * 16), f[17 + 3 * i] = uint8_t(i), f[18 + 3 * i] = uint8_t(200 - i);
        return f;
    };
    // 8 x 1, four planes: planes 0..3 give bits 0..3 of each index (0xF0 needs a run of one).
    bytes planar = header(1, 4, 8, 1, 2);
    planar.insert(planar.end(), {0x55, 0, 0x33, 0, 0x0F, 0, 0xC1, 0xF0, 0});
    bytes packed = header(4, 1, 3, 2, 2);
    packed.insert(packed.end(), {0x12, 0x30, 0xC2, 0xFE}); // row 0: 1 2 3, row 1: a run of FE FE
    bytes grey = header(8, 1, 3, 2, 4);
    grey.insert(grey.end(),
                {0xC5, 0x40, 0x0A, 0x14, 0xC1, 0x99}); // 40 40 40 40 | 40 0A 14 99: a run into row 1
    const struct {
        const char* name;
        bytes file;
        std::vector<uint8_t> want; // indices, rows one after another
        int autobpp;
    } cases[] = {
        {"four planes", planar, {8, 9, 10, 11, 4, 5, 6, 7}, 4},
        {"packed 4 bits", packed, {1, 2, 3, 15, 14, 15}, 4},
        {"grey without palette", grey, {0x40, 0x40, 0x40, 0x40, 0x0A, 0x14}, 8},
    };
    for (const auto& c : cases) {
        timage im{};
        ASSERT_EQ(load(c.file, im, 8), errnoerror) << c.name;
        size_t k = 0;
        for (uint32_t y = 0; y < uint32_t(im.sizey); ++y)
            for (uint32_t x = 0; x < uint32_t(im.sizex); ++x, ++k)
                EXPECT_EQ(row_of(im, y)[x], c.want[k]) << c.name << " " << x << "," << y;
        const uint8_t* pal = ptr48(ptr48_of(im.data, uint32_t(im.palstart)), 1024);
        if (c.autobpp == 8)
            EXPECT_EQ(pal[4 * 0x40], 0x40) << "grey levels";
        else
            EXPECT_EQ(pal[4 * 3 + 2], 48) << "the header's palette";
        closeimage(im);
        ASSERT_EQ(load(c.file, im, 0, ldauto), errnoerror);
        EXPECT_EQ(int(im.bpp), c.autobpp) << c.name;
        closeimage(im);
    }
}

} // namespace

namespace {

using namespace fmtkit;

// Small files that declare 60000 x 60000 pixels fail before anything of that size is allocated.
TEST(BitmapFiles, GiantSidesInSmallFilesFailFirst) {
    bytes bmp(200, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[26] = 1, bmp[28] = 24;
    bmp[18] = bmp[22] = 0x60, bmp[19] = bmp[23] = 0xEA; // 60000
    bytes tga(200, 0);
    tga[2] = 2, tga[12] = tga[14] = 0x60, tga[13] = tga[15] = 0xEA, tga[16] = 24;
    bytes pcx(200, 0);
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = pcx[10] = 0x5F, pcx[9] = pcx[11] = 0xEA;
    pcx[65] = 1, pcx[66] = 0x60, pcx[67] = 0xEA;
    const std::string pgm_text = "P5 60000 60000 255\n";
    bytes pgm(pgm_text.begin(), pgm_text.end());
    pgm.resize(200, 7);
    const struct {
        const char* name;
        const bytes& file;
        uint16_t code;
    } cases[] = {
        {"BMP", bmp, errfalseend}, // the rows the header promises are not in the file
        {"TGA", tga, errtoolarge},
        {"PCX", pcx, errtoolarge},
        {"PGM", pgm, errfalseend},
    };
    for (const auto& c : cases) {
        timage im{};
        EXPECT_EQ(load(c.file, im, 32), c.code) << c.name;
        EXPECT_FALSE(image_opened(im)) << c.name;
    }
}

} // namespace
