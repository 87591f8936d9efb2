// saveimage by the name's extension: files that load back as the image they were written from
// (JPEG within its loss), and refusals that leave existing files alone.
#include "image/formats_testkit.h"

namespace {

using namespace fmtkit;

// An image of `bpp` bits with the drawn picture (palette images: 40 colours).
timage made(int32_t bpp) {
    // The picture reaches the image by way of a PPM file in memory, so the loader does the
    // conversion to the wanted depth.
    const rgba_picture p = drawn(23, 11, bpp <= 8 ? 40 : 0);
    bytes ppm;
    const std::string head = "P6\n23 11\n255\n";
    ppm.assign(head.begin(), head.end());
    // The drawn picture is stored as blue, green, red and a fourth byte, while a PPM wants red,
    // green, blue, so the order is turned round and the fourth byte dropped.
    for (size_t i = 0; i < p.bgra.size(); i += 4)
        ppm.insert(ppm.end(), {p.bgra[i + 2], p.bgra[i + 1], p.bgra[i]});
    timage im{};
    EXPECT_EQ(load(ppm, im, bpp), errnoerror);
    return im;
}

TEST(SaveImage, FilesLoadBackAsTheImageTheyWereWrittenFrom) {
    // The upper-case name checks that the extension is matched without regard to case. The path
    // comes from the name, so each case has a file of its own.
    const struct {
        int32_t bpp;
        const char* name;
    } cases[] = {{8, "p8.bmp"},   {24, "c24.BMP"}, {16, "c16.bmp"}, {15, "c15.bmp"},
                 {32, "c32.bmp"}, {8, "p8.pcx"},   {8, "p8.png"},   {32, "c32.png"}};
    for (const auto& c : cases) {
        timage im = made(c.bpp);
        const std::string path = temp_path(c.name);
        ASSERT_EQ(saveimage(path, im), errnoerror) << c.name;
        timage back{};
        ASSERT_EQ(loadimage(path, back, c.bpp, 0), errnoerror) << c.name;
        // Palette images are compared by the colour each pixel shows, so a file that numbers its
        // palette differently would still pass.
        if (c.bpp == 8) {
            // The same colours (a palette written whole comes back whole).
            for (uint32_t y = 0; y < 11; ++y)
                for (uint32_t x = 0; x < 23; ++x) {
                    // The pixel's index times 4 leads to its palette entry, of which the first
                    // three bytes are compared.
                    const uint8_t* a =
                        ptr48(ptr48_of(im.data, uint32_t(im.palstart)), 1024) + 4 * row_of(im, y)[x];
                    const uint8_t* b =
                        ptr48(ptr48_of(back.data, uint32_t(back.palstart)), 1024) + 4 * row_of(back, y)[x];
                    ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                        << c.name << " " << x << "," << y;
                }
        } else {
            bytes a = rows_of(im), b = rows_of(back);
            if (c.bpp == 32)
                for (size_t i = 3; i < a.size(); i += 4) a[i] = b[i] = 0; // the fourth byte is not colour
            EXPECT_TRUE(a == b) << c.name;
        }
        closeimage(back);
        closeimage(im);
    }
}

TEST(SaveImage, JpegFilesKeepThePictureWithinTheirLoss) {
    if (!picture_format_readable(picture_format::jpeg)) GTEST_SKIP() << "skipped: this build has no JPEG library";
    timage im{};
    {
        // Smooth colours: what a JPEG keeps well.
        const std::string h = "P6\n32 16\n255\n";
        bytes ppm(h.begin(), h.end());
        // The factors keep all channels within a byte, so no wrap makes a hard edge: red ends at
        // 248, green at 240, and blue stays between 83 and 190.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                ppm.insert(ppm.end(), {uint8_t(x * 8), uint8_t(y * 16), uint8_t(128 + x * 2 - y * 3)});
        ASSERT_EQ(load(ppm, im, 24), errnoerror);
    }
    timage grey{};
    {
        // A greyscale palette image becomes a grey JPEG.
        const bytes pgm = [] {
            const std::string h = "P5\n16 8\n255\n";
            bytes b(h.begin(), h.end());
            // The 16 x 8 pixels take the even values 0 to 254, which spreads the ramp over nearly
            // the whole grey range.
            for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i * 2));
            return b;
        }();
        ASSERT_EQ(load(pgm, grey, 8), errnoerror);
    }
    // The bound on the worst channel loosens as quality drops, while the mean below must stay
    // under 6 for both.
    const struct {
        int quality;
        int worst; // largest channel difference allowed
    } qualities[] = {{95, 12}, {50, 40}};
    for (const auto& q : qualities) {
        // Both rounds use the same name, so the second save also has to replace an existing file.
        const std::string path = temp_path("q.jpg");
        ASSERT_EQ(saveimage(path, im, q.quality), errnoerror);
        timage back{};
        ASSERT_EQ(loadimage(path, back, 24, 0), errnoerror);
        EXPECT_EQ(last_loaded_format(), picture_format::jpeg);
        const bytes a = rows_of(im), b = rows_of(back);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        long total = 0;
        // The bytes are widened to int before subtracting, so a negative difference is kept and
        // abs gives its true size.
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i])), total += std::abs(a[i] - b[i]);
        EXPECT_LE(worst, q.worst) << q.quality;
        EXPECT_LT(total / long(a.size()), 6) << q.quality;
        closeimage(back);
    }
    ASSERT_EQ(saveimage(temp_path("grey.jpeg"), grey, 90), errnoerror);
    timage back{};
    // With depth 0 and ldauto the loader picks the depth itself, so 8 bits shows that the file was
    // written with a single grey channel.
    ASSERT_EQ(loadimage(temp_path("grey.jpeg"), back, 0, ldauto), errnoerror);
    EXPECT_EQ(int(back.bpp), 8);
    EXPECT_TRUE(back.flags & imgreyscale);
    closeimage(back);
    closeimage(grey);
    closeimage(im);
}

TEST(SaveImage, RefusalsLeaveExistingFilesAlone) {
    if (!picture_format_readable(picture_format::jpeg)) GTEST_SKIP() << "skipped: this build has no JPEG library";
    timage im24 = made(24);
    timage closed{};
    const std::string keep = temp_path("keep.pcx");
    // Two cases below aim at this file, one with a 24-bit image and one with a closed image. Its
    // three bytes show whether a refused save touched it.
    write_file(keep, bytes{'o', 'l', 'd'});
    const struct {
        const char* name;
        std::string path;
        // The table refers to the images and does not copy them, so im24 may be closed only after
        // the loop.
        const timage& image;
        int quality;
        uint16_t code;
    } cases[] = {
        {"no writer for the extension", temp_path("keep.tga"), im24, 90, errfalseformat},
        {"PCX of a 24-bit image", keep, im24, 90, errfalseformat},
        {"quality 0", temp_path("keep.jpg"), im24, 0, errrangeerror},
        {"quality 101", temp_path("keep.jpg"), im24, 101, errrangeerror},
        {"closed image", keep, closed, 90, errnotopen},
        {"missing folder", temp_path("no/such/folder.bmp"), im24, 90, errfileerror},
    };
    for (const auto& c : cases) EXPECT_EQ(saveimage(c.path, c.image, c.quality), c.code) << c.name;
    // Checked after all the cases have run, so one comparison covers both refusals aimed at this
    // file.
    EXPECT_TRUE(read_file(keep) == (bytes{'o', 'l', 'd'}));
    closeimage(im24);
}

} // namespace
