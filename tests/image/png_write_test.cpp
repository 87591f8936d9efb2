// The PNG writer: every depth written, then read back by libpng and by loadpng; the stream and
// file failures it reports.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "image/png_testkit.h"
#include "pelrin/start/screen.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/machine/display.h"
#include "support/child.h"
#include "support/image_fixture.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;
using pngkit::bytes;
using test::seeded_image;

// The file savepng writes into a memory stream of its own block; the code on failure.
uint16_t save_to_memory(const timage& im, bytes& file, int32_t level = png_default_level,
                        int32_t capacity = 1 << 20) {
    TMemStream32 s;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // code.
    EXPECT_TRUE(s.Init(Pointer48{}, capacity));
    const uint16_t code = savepng(s, im, level);
    // Position bytes are copied whatever the code is, so after a failure the caller can see how
    // much was written. The copy must come before Done, while the stream still has its block.
    file.assign(selbase(s.Data.Selector), selbase(s.Data.Selector) + s.Position);
    s.Done();
    return code;
}

bytes file_bytes(const fs::path& p) {
    // A file that cannot be opened gives an empty vector, so the caller's comparison fails instead
    // of an exception being thrown.
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t index_at(const seeded_image& si, int x, int y) {
    // Packed pixels run from the top bits down. At 2 bits, x = 5 lies in byte 10 / 8 = 1 at bit
    // offset 2, so the shift is 8 - 2 - 2 = 4 and the mask 3. The depth must be 8 or less, or the
    // shift count would wrap.
    const uint32_t bits = uint32_t(si.im.bpp);
    const uint8_t byte = si.row(y)[x * bits / 8];
    return (byte >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
}

// The file's R, G, B of a direct-colour pixel, from the pixel encodings: 5- and 6-bit channels
// widen with zero low bits.
void model_rgb(uint32_t v, int bpp, bool swap, uint8_t out[3]) {
    // The channels are named by their place in the pixel value, lowest bits first; which of them
    // is red is settled after the split. A full 5-bit channel becomes 31 << 3 = 248, a full 6-bit
    // one 63 << 2 = 252. Bit 15 of a 15-bit pixel and the top byte of a 32-bit one are ignored.
    uint32_t lo, mid, hi;
    if (bpp == 15)
        lo = (v & 31) << 3, mid = (v >> 5 & 31) << 3, hi = (v >> 10 & 31) << 3;
    else if (bpp == 16)
        lo = (v & 31) << 3, mid = (v >> 5 & 63) << 2, hi = (v >> 11 & 31) << 3;
    else
        lo = v & 255, mid = v >> 8 & 255, hi = v >> 16 & 255;
    // Red normally sits in the highest channel and blue in the lowest; a swapped image has them
    // the other way round. Green stays in the middle.
    out[0] = uint8_t(swap ? lo : hi);
    out[1] = uint8_t(mid);
    out[2] = uint8_t(swap ? hi : lo);
}

// One image to write: its depth, the flags that decide the kind of PNG expected, and its size. The
// tests derive what they expect from these fields alone, so a new row in the table needs no
// further code.
struct write_case {
    int bpp;
    int32_t flags; // impalette, imgreyscale, imsprite, imalpha, imswap
    int w, h;
};

// An image of the case with seeded pixels; a sprite's transparent colour is one of its pixels.
struct case_image : seeded_image {
    explicit case_image(const write_case& c, uint32_t seed = 5)
        : seeded_image(c.w, c.h, uint16_t(c.bpp), c.flags, seed) {
        // These bits are or-ed in, so it does no harm if the base constructor has set them
        // already.
        im.flags |= c.flags & (imsprite | imgreyscale);
        // The key is an index up to 8 bits and a raw pixel value, still in the image's own channel
        // order, above that. Half of the width and height is in range even for a single row or
        // column: 1 x 9 gives pixel (0, 4).
        if (c.flags & imsprite)
            im.transcol = int32_t(c.bpp <= 8 ? index_at(*this, c.w / 2, c.h / 2) : px(c.w / 2, c.h / 2));
        // Pixels are little-endian, so the second byte holds bits 8 to 15 and the mask 0x7F clears
        // bit 15 alone.
        if (c.bpp == 15) // bit 15 is no part of a 15-bit pixel
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) row(y)[2 * x + 1] &= 0x7F;
    }
    // An entry takes four bytes, with blue first and red third; palstart is counted from the start
    // of the image's block.
    const uint8_t* pal(uint32_t i) const { return selbase(im.data) + im.palstart + 4 * i; }
    // R, G, B (and A) of the pixel as the file must hold it.
    void rgba(int x, int y, uint8_t out[4]) const {
        // Opaque unless the image has an alpha channel, in which case the top byte of the pixel
        // replaces this.
        out[3] = 255;
        if (im.bpp <= 8) {
            // With a palette the colour is looked up and its blue-first order turned round.
            // Without one the index is the grey level, moved to the top bits: 15 at 4 bits gives
            // 15 << 4 = 240, not 255.
            const uint32_t i = index_at(*this, x, y);
            if (im.flags & impalette)
                out[0] = pal(i)[2], out[1] = pal(i)[1], out[2] = pal(i)[0];
            else
                out[0] = out[1] = out[2] = uint8_t(i << (8 - im.bpp)); // the reader's grey levels
            return;
        }
        model_rgb(px(x, y), im.bpp, (im.flags & imswap) != 0, out);
        if (im.flags & imalpha) out[3] = uint8_t(px(x, y) >> 24);
    }
};

// The widths at 1, 2 and 4 bits leave part of the last byte of a row unused, such as 13 pixels of
// 1 bit in 2 bytes. Single rows, single columns and a 1 x 1 image are among the sizes, and one
// case has both alpha and a key colour.
const write_case cases[] = {
    {1, impalette, 13, 3},
    {1, impalette | imsprite, 9, 1},
    {2, impalette, 7, 5},
    {4, impalette, 5, 4},
    {4, impalette | imsprite, 1, 9},
    {8, impalette, 17, 6},
    {8, impalette | imsprite, 3, 3},
    {8, imgreyscale, 6, 2},
    {4, imgreyscale | imsprite, 7, 2},
    {15, 0, 11, 3},
    {15, imsprite | imswap, 4, 4},
    {16, 0, 1, 1},
    {16, imsprite, 19, 2},
    {24, 0, 7, 7},
    {24, imswap | imsprite, 5, 2},
    {32, 0, 9, 4},
    {32, imsprite, 1, 6},
    {32, imalpha, 13, 5},
    {32, imalpha | imswap, 6, 1},
    {32, imalpha | imsprite, 3, 2},
};

std::string name_of(const write_case& c) {
    return std::to_string(c.bpp) + " bits flags " + std::to_string(c.flags) + " " + std::to_string(c.w) +
           "x" + std::to_string(c.h);
}

TEST(PngWrite, EveryDepthDecodesWithLibpngToTheImagePixels) {
    for (const write_case& c : cases) {
        SCOPED_TRACE(name_of(c));
        case_image im(c);
        bytes file;
        ASSERT_EQ(save_to_memory(im.im, file), errnoerror);
        pngkit::picture pic;
        ASSERT_TRUE(pngkit::read_png(file, pic));
        ASSERT_EQ(pic.w, uint32_t(c.w));
        ASSERT_EQ(pic.h, uint32_t(c.h));
        const bool indexed = c.bpp <= 8, palette = (c.flags & impalette) != 0;
        // Colour types 3 and 0 are palette and grey, 6 and 2 are RGB with and without alpha.
        // Direct-colour images of each depth come out with 8 bits per sample, 15- and 16-bit ones
        // included.
        EXPECT_EQ(pic.ct, indexed ? (palette ? 3 : 0) : (c.flags & imalpha) ? 6 : 2);
        EXPECT_EQ(pic.depth, indexed ? c.bpp : 8);
        if (palette) {
            // The whole table is written, even if the pixels use only a few of its entries.
            ASSERT_EQ(pic.palette.size(), size_t(1) << c.bpp);
        }
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t want[4];
                im.rgba(x, y, want);
                if (indexed) {
                    ASSERT_EQ(pic.at(x, y, 0), index_at(im, x, y)) << x << "," << y;
                    if (palette) {
                        const auto& e = pic.palette[pic.at(x, y, 0)];
                        // The arrays let one assertion compare and print all three channels. The
                        // outer parentheses are needed, since the commas inside braces would
                        // otherwise split the macro's arguments.
                        ASSERT_EQ((std::array<int, 3>{e.r, e.g, e.b}),
                                  (std::array<int, 3>{want[0], want[1], want[2]}));
                    }
                } else {
                    // An RGB file has three channels, so want[3] is compared only when the file
                    // carries alpha.
                    for (int ch = 0; ch < pic.channels(); ++ch)
                        ASSERT_EQ(pic.at(x, y, ch), want[ch]) << x << "," << y;
                }
            }
        // The transparent colour: the palette entry alone is clear, or the key colour matches.
        const bool key = (c.flags & imsprite) && !(c.flags & imalpha);
        // A sprite that also has alpha gets no tRNS chunk, because PNG does not allow one beside a
        // full alpha channel.
        ASSERT_EQ(pic.has_trns, key);
        if (!key) continue;
        const uint32_t t = uint32_t(im.im.transcol);
        if (palette) {
            // The list ends at the transparent index, as PNG treats palette entries past its end
            // as opaque. For index 5 that makes six alphas, five of 255 and then a 0.
            ASSERT_EQ(pic.trns_alpha.size(), t + 1);
            for (uint32_t i = 0; i <= t; ++i) EXPECT_EQ(pic.trns_alpha[i], i == t ? 0 : 255);
        } else if (indexed) {
            // A grey key is stored as the raw sample, not widened to 8 bits.
            EXPECT_EQ(pic.trns_grey, t);
        } else {
            uint8_t rgb[3];
            // The key has to be widened exactly as the pixels are, or it would equal none of them
            // in the file.
            model_rgb(t, c.bpp, (c.flags & imswap) != 0, rgb);
            EXPECT_EQ((std::array<int, 3>{pic.trns_r, pic.trns_g, pic.trns_b}),
                      (std::array<int, 3>{rgb[0], rgb[1], rgb[2]}));
        }
    }
}

TEST(PngWrite, EveryDepthLoadsBackAtItsOwnDepthAndAt32Bits) {
    for (const write_case& c : cases) {
        if (c.bpp == 2) continue; // the reader has no converter from 2-bit images
        SCOPED_TRACE(name_of(c));
        case_image im(c);
        bytes file;
        ASSERT_EQ(save_to_memory(im.im, file), errnoerror);
        const bool swap = (c.flags & imswap) != 0;

        // Its own depth: the same pixels (unswapped, as the reader stores them).
        timage same{};
        ASSERT_EQ(pngkit::load(file, same, c.bpp), errnoerror);
        ASSERT_EQ(same.bpp, c.bpp);
        // From here rows are reached through the loaded image's own bpl, which need not equal that
        // of the source image.
        const uint8_t* base = selbase(same.data) + same.imagestart;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (c.bpp <= 8) {
                    // The same unpacking as index_at, written out because that helper takes a
                    // seeded_image and this is a plain timage.
                    const uint32_t bits = uint32_t(c.bpp), byte = base[y * same.bpl + x * bits / 8];
                    ASSERT_EQ((byte >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1), index_at(im, x, y));
                    continue;
                }
                const uint32_t got =
                    test::load_le(base + y * same.bpl + x * same.pixel, uint32_t(same.pixel));
                uint8_t want_rgb[3], got_rgb[3];
                // Colours are compared and not raw values: the source may be swapped while the
                // loaded image is not, and the fourth byte of a 32-bit image loaded from an RGB
                // file is not determined.
                model_rgb(im.px(x, y), c.bpp, swap, want_rgb);
                model_rgb(got, c.bpp, false, got_rgb);
                ASSERT_EQ(std::memcmp(want_rgb, got_rgb, 3), 0) << x << "," << y;
                if (c.flags & imalpha) {
                    ASSERT_EQ(got >> 24, im.px(x, y) >> 24);
                }
            }
        if ((c.flags & imsprite) && !(c.flags & imalpha)) {
            EXPECT_TRUE(int32_t(same.flags) & imsprite);
            uint8_t want_rgb[3], got_rgb[3];
            // Up to 8 bits these two conversions go unused, as the key is then an index and is
            // compared directly below.
            model_rgb(uint32_t(im.im.transcol), c.bpp, swap, want_rgb);
            model_rgb(uint32_t(same.transcol), c.bpp, false, got_rgb);
            if (c.bpp <= 8)
                EXPECT_EQ(int32_t(same.transcol), int32_t(im.im.transcol));
            else
                EXPECT_EQ(std::memcmp(want_rgb, got_rgb, 3), 0);
        }
        if (c.flags & impalette) {
            // Three bytes of each entry are compared; the fourth is no colour.
            for (uint32_t i = 0; i < (1u << c.bpp); ++i)
                ASSERT_EQ(std::memcmp(selbase(same.data) + same.palstart + 4 * i, im.pal(i), 3), 0) << i;
        }
        // Each successful load is closed by the test before the next image is loaded.
        closeimage(same);

        // 32 bits: the colours the file describes.
        timage deep{};
        ASSERT_EQ(pngkit::load(file, deep, 32), errnoerror);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Bytes lie in memory as blue, green, red, alpha, so red is p[2].
                const uint8_t* p = selbase(deep.data) + deep.imagestart + y * deep.bpl + 4 * x;
                uint8_t want[4];
                im.rgba(x, y, want);
                ASSERT_EQ((std::array<int, 3>{p[2], p[1], p[0]}),
                          (std::array<int, 3>{want[0], want[1], want[2]}))
                    << x << "," << y;
                // Only cases with alpha have it checked, since the fourth byte has no fixed value
                // when the file is plain RGB.
                if (c.flags & imalpha) {
                    ASSERT_EQ(p[3], want[3]);
                }
            }
        closeimage(deep);
    }
}

// Only the current frame is written, with its own palette.
TEST(PngWrite, WritesTheCurrentFrameOfAnAnimation) {
    timage im{};
    ASSERT_EQ(openimage(im, 5, 3, 8, 3, impalette), errnoerror);
    for (uint16_t f = 0; f < 3; ++f) {
        // Choosing a frame decides what imagestart and palstart refer to, so both are read afresh
        // in each turn. Frame f gets index 10 + f at its first pixel and red 100 + f in that
        // palette entry, which makes pixels and palette both tell the frames apart.
        ASSERT_EQ(setsubimage(im, f), errnoerror);
        std::memset(selbase(im.data) + im.imagestart, 0, size_t(im.bpl) * 3);
        selbase(im.data)[im.imagestart] = uint8_t(10 + f);
        uint8_t* pal = selbase(im.data) + im.palstart;
        // 1024 bytes are 256 entries of four bytes.
        std::memset(pal, 0, 1024);
        pal[4 * (10 + f) + 2] = uint8_t(100 + f); // red
    }
    // The loop ends on frame 2, so going back to the middle one makes a writer that takes the
    // first or the last frame fail: index 11 and red 101 belong to frame 1 alone.
    ASSERT_EQ(setsubimage(im, 1), errnoerror);
    bytes file;
    ASSERT_EQ(save_to_memory(im, file), errnoerror);
    pngkit::picture pic;
    ASSERT_TRUE(pngkit::read_png(file, pic));
    EXPECT_EQ(pic.at(0, 0, 0), 11);
    EXPECT_EQ(pic.palette[11].r, 101);
    closeimage(im);
}

TEST(PngWrite, SurfaceViewportIsWrittenAsItsPixels) {
    const write_case c{24, 0, 10, 6};
    case_image im(c);
    bytes file;
    {
        // The surface is made from the image and lives only in this block; the file bytes are
        // declared outside it and are decoded after it has gone.
        tplmem surface;
        ASSERT_TRUE(surface.init(im.im));
        TMemStream32 s;
        ASSERT_TRUE(s.Init(Pointer48{}, 1 << 16));
        ASSERT_EQ(savepng(s, surface), errnoerror);
        file.assign(selbase(s.Data.Selector), selbase(s.Data.Selector) + s.Position);
        s.Done();
    }
    pngkit::picture pic;
    ASSERT_TRUE(pngkit::read_png(file, pic));
    ASSERT_EQ(pic.w, 10u);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            uint8_t want[4];
            im.rgba(x, y, want);
            // The image has no alpha, so the fourth value of want is left out.
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(pic.at(x, y, ch), want[ch]);
        }
}

// A surface whose viewport holds no pixel has no picture: both forms refuse it and write nothing
// (neither a byte into the stream nor a file, and a file already there stays as it was).
TEST(PngWrite, EmptyViewportIsRefusedAndNothingIsWritten) {
    const fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "png_write" / "empty_viewport";
    // The folder is emptied first because the test counts its files at the end; leftovers of an
    // earlier run would spoil the count.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the old content is on disk
    // before any save is tried.
    std::ofstream(dir / "kept.png") << "old";
    case_image im({32, 0, 10, 10});
    tplmem surface;
    ASSERT_TRUE(surface.init(im.im));
    // Corners are inclusive: {4, 0, 3, 9} has 3 - 4 + 1 = 0 columns, {0, 6, 9, 5} has 0 rows, and
    // the first has its second corner before the first in both directions.
    const int16_t empties[][4] = {{8, 8, -1, -1}, {4, 0, 3, 9}, {0, 6, 9, 5}};
    for (const auto& v : empties) {
        SCOPED_TRACE(std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
                     std::to_string(v[3]));
        setviewport(surface, v[0], v[1], v[2], v[3]);
        TMemStream32 s;
        ASSERT_TRUE(s.Init(Pointer48{}, 1 << 16));
        EXPECT_EQ(savepng(s, surface), errempty);
        // The position shows that the refusal comes before even the PNG signature is written.
        EXPECT_EQ(s.Position, 0);
        s.Done();
        EXPECT_EQ(savepng((dir / "new.png").string(), surface), errempty);
        EXPECT_EQ(savepng((dir / "kept.png").string(), surface), errempty);
        EXPECT_EQ(file_bytes(dir / "kept.png"), (bytes{'o', 'l', 'd'}));
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, 1u); // kept.png alone: no new file, no temporary
    }
}

// A screen's picture, linear or banked, is what the display shows (the display widens 5- and
// 6-bit channels by repeating their bits, the file with zero low bits: the top bits agree).
TEST(PngWrite, ScreenIsWrittenAsTheDisplayShowsIt) {
    const fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "png_write";
    fs::create_directories(dir);
    const std::pair<int, bool> screens[] = {{16, false}, {16, true}, {24, false}, {32, false}, {32, true}};
    for (const auto& [depth, banked] : screens) {
        SCOPED_TRACE(std::to_string(depth) + (banked ? " banked" : " linear"));
        tplscreen screen;
        ASSERT_TRUE(screen.init(640, 480, depth, banked ? mdbanked : 0));
        // The rectangles overlap and the last one ends at 607, 403, so all stay on the screen. The
        // colour sums stay within a byte too: at i = 11 they are 231, 112 and 117.
        for (int i = 0; i < 12; ++i)
            screen.fillrect(i * 37, i * 23, i * 37 + 200, i * 23 + 150,
                            screen.rgb(uint8_t(i * 21), uint8_t(255 - i * 13), uint8_t(i * 7 + 40)), 0);
        screen.line(0, 479, 639, 0, screen.rgb(255, 255, 255), 0);
        const fs::path path = dir / "screen.png";
        ASSERT_EQ(savepng(path.string(), screen), errnoerror);
        machine::frame shown;
        // The frame is taken while the screen is still open and after the save, so it also shows
        // that saving left the picture intact.
        ASSERT_TRUE(machine::current_frame(shown));
        screen.close();
        pngkit::picture pic;
        ASSERT_TRUE(pngkit::read_png(file_bytes(path), pic));
        ASSERT_EQ(pic.w, 640u);
        ASSERT_EQ(pic.h, 480u);
        // The mask keeps the top 5, 6 and 5 bits of the channels. Full red at 16 bits is 248 in
        // the file and 255 on the display, and both give 248 under it.
        const uint32_t keep = depth == 16 ? 0xF8FCF8 : 0xFFFFFF;
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                // Packed as red, green, blue from the top, the layout of the display's pixels.
                const uint32_t got =
                    uint32_t(pic.at(x, y, 0)) << 16 | uint32_t(pic.at(x, y, 1)) << 8 | pic.at(x, y, 2);
                ASSERT_EQ(got & keep, shown.pixels[y * 640 + x] & keep) << x << "," << y;
            }
    }
}

TEST(PngWrite, RefusesWhatItCannotWrite) {
    case_image good({8, impalette, 4, 4});
    // Neither a palette nor the grey flag, so nothing says what colours the indices mean.
    case_image nopal({8, 0, 4, 4});
    case_image rle({32, 0, 4, 4});
    // Only the flag is set and the pixels stay plain; the flag alone must be enough for the
    // refusal.
    rle.im.flags |= imrle;
    timage closed{};
    bytes file;
    struct {
        const char* what;
        // A reference, so the images above have to outlive the table.
        const timage& im;
        int32_t level;
        uint16_t code;
    } table[] = {
        {"not opened", closed, 6, errnotopen},     {"no palette", nopal.im, 6, errnopal},
        {"run-length", rle.im, 6, errfalseformat}, {"level 10", good.im, 10, errrangeerror},
        {"level -1", good.im, -1, errrangeerror},
    };
    // The levels 10 and -1 lie just outside the accepted range of 0 to 9.
    for (const auto& t : table) EXPECT_EQ(save_to_memory(t.im, file, t.level), t.code) << t.what;

    TMemStream32 failed;
    ASSERT_TRUE(failed.Init(Pointer48{}, 100));
    // The stream is put into its error state before anything is written, and the code differs from
    // that of a stream which fails during the write.
    failed.Error(stWriteError, 0);
    EXPECT_EQ(savepng(failed, good.im), errfileerror);
    failed.Done();
}

// Every compression level gives a file that decodes to the same picture.
TEST(PngWrite, EveryLevelDecodesAlike) {
    case_image im({32, imalpha, 40, 20});
    bytes first;
    // Level 0 stores the data without compression and serves as the reference for the other nine.
    ASSERT_EQ(save_to_memory(im.im, first, 0), errnoerror);
    pngkit::picture want;
    ASSERT_TRUE(pngkit::read_png(first, want));
    for (int level = 1; level <= 9; ++level) {
        bytes file;
        ASSERT_EQ(save_to_memory(im.im, file, level), errnoerror);
        pngkit::picture pic;
        ASSERT_TRUE(pngkit::read_png(file, pic));
        // The decoded samples are compared and not the files, whose bytes may well differ from
        // level to level.
        EXPECT_EQ(pic.samples, want.samples) << level;
    }
}

// A stream that fails while the file is written says why: a memory stream too small for the file
// and a file that refuses writing are write errors; a file on a full device is a full disk, as
// the path form reports it.
TEST(PngWrite, AStreamThatFailsMidWriteSaysWhy) {
    case_image im({24, 0, 64, 64});
    bytes file;
    // At level 0 the file holds at least 64 * (64 * 3 + 1) = 12352 bytes, so a capacity of 2000
    // must run out in the middle of the write.
    EXPECT_EQ(save_to_memory(im.im, file, 0, 2000), errwriteerror);
    EXPECT_EQ(file.size(), 2000u); // what fitted

    const fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "png_write";
    fs::create_directories(dir);
    std::ofstream(dir / "read_only.png") << "old";
    // Opened for reading only, Init succeeds and the failure comes with the first write.
    TFileStream32 reading;
    ASSERT_TRUE(reading.Init((dir / "read_only.png").string(), stOpenRead));
    EXPECT_EQ(savepng(reading, im.im), errwriteerror);
    reading.Done();

    // The skip stands here so that the checks above still run on a system without this device.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TFileStream32 full;
    ASSERT_TRUE(full.Init("/dev/full", stOpenWrite));
    // Writes to this device fail for lack of space, which savepng tells apart from other write
    // errors. The stream's own status stays the general write error.
    EXPECT_EQ(savepng(full, im.im), errnodiskmem);
    EXPECT_EQ(full.Status, stWriteError);
    full.Done();
}

fs::path scratch(const std::string& name) {
    // The folder is emptied on each call, so two tests must not share a name. Removing a folder
    // that is not there is no error.
    fs::path p = fs::path(PELRIN_TEST_BINARY_DIR) / "png_write" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

TEST(PngWrite, FileIsWrittenWholeOrNotAtAll) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("files");
    case_image im({32, imalpha, 50, 40});
    bytes from_stream;
    ASSERT_EQ(save_to_memory(im.im, from_stream), errnoerror);
    const fs::path good = dir / "good.png";
    ASSERT_EQ(savepng(good.string(), im.im), errnoerror);
    // Both forms use the default level, so the file must match the stream's bytes one for one.
    EXPECT_EQ(file_bytes(good), from_stream);

    // A folder that cannot exist: nothing is made.
    std::ofstream(dir / "plain") << "x";
    // "plain" is a file, so no folder of that name can be opened or made.
    EXPECT_EQ(savepng((dir / "plain" / "a.png").string(), im.im), errfileerror);

    // A write that fails half-way (files limited to 1000 bytes) leaves the old file as it was
    // and no partial file beside it.
    const fs::path kept = dir / "kept.png";
    std::ofstream(kept) << "old";
    // The size limit holds for a whole process and cannot be raised again once the hard limit is
    // lowered, so it is set in a child and the test's own process keeps its limits.
    auto r = test::run_in_child([&] {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that savepng can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
        // Level 0 keeps the file far above the limit: 40 rows of 50 * 4 + 1 bytes are 8040. The
        // code goes back to the parent as hex text on standard output.
        std::printf("%x\n", savepng(kept.string(), im.im, 0));
    });
    EXPECT_EQ(r.out, "1010\n"); // errwriteerror
    EXPECT_EQ(file_bytes(kept), (bytes{'o', 'l', 'd'}));
    // A leftover file with this extension would be the partly written one.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

} // namespace
} // namespace pelrin
