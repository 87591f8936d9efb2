// The PNG reader's failures: streams, signatures, headers, chunk CRCs, damaged and truncated
// compressed data, missing image data, memory, and the release of the stream on every exit.
#include <gtest/gtest.h>

#include "image/png_testkit.h"
#include "pelrin/core/pl_glob.h"

using namespace pelrin;
using namespace pngkit;

namespace {

// A 4 x 3 grey image, rows 0..3, 10..13, 20..23, unfiltered.
bytes grey_rows(uint32_t w = 4, uint32_t h = 3, uint8_t filter = 0) {
    // Each row is one filter byte followed by w samples, so the default image takes 3 * (1 + 4) =
    // 15 bytes and the filter bytes sit at 0, 5 and 10. Tests that cut or patch the raw data rely
    // on these offsets. Samples wrap at 256 in wide or tall images.
    bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(filter);
        for (uint32_t x = 0; x < w; ++x) raw.push_back(uint8_t(10 * y + x));
    }
    return raw;
}

bytes grey_file(const bytes& idat_zlib, uint32_t w = 4, uint32_t h = 3) {
    // The header's size is not derived from the data. The two must be kept in step by the caller,
    // and tests of short or surplus data pass a mismatch on purpose.
    return concat(
        {signature(), chunk("IHDR", ihdr(w, h, 8, 0)), chunk("IDAT", idat_zlib), chunk("IEND", {})});
}

uint16_t load32(const bytes& file) {
    // The image is closed here, after failed loads as well, so callers can compare MaxAvail32
    // before and after a call to find a leaked buffer.
    timage img{};
    const uint16_t code = load(file, img, 32);
    closeimage(img);
    return code;
}

void expect_grey_rows(const timage& img, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // A grey level is expected in the three low bytes with the top byte zero: the pixel at
            // x 2, y 1 has level 12 and reads 0x0C0C0C. A failed ASSERT leaves this helper but not
            // the test that called it.
            const uint8_t l = uint8_t(10 * y + x);
            ASSERT_EQ(image_pixel(img, x, y), uint32_t(l) | uint32_t(l) << 8 | uint32_t(l) << 16)
                << x << "," << y;
        }
}

// A file in a block of its own, loaded at 32 bits with only `spare` bytes of memory beyond what
// is in use when it was made.
struct tight_memory_load {
    TSelector sel = 0;
    int32_t size;
    uint32_t budget, used;
    explicit tight_memory_load(const bytes& file) : size(int32_t(file.size())) {
        GetMem32(sel, size);
        std::memcpy(selbase(sel), file.data(), file.size());
        // Setting a budget hands back the previous one, so it is read by setting 0 and then put
        // back at once. The file's block must be allocated before this point, because `used` has
        // to include it: otherwise `spare` would be short by the size of the file.
        budget = set_memory_budget(0);
        set_memory_budget(budget);
        used = budget - MaxAvail32();
    }
    ~tight_memory_load() { FreeMem32(sel); }
    uint16_t operator()(uint32_t spare, timage& img) const {
        // The stream is laid over the block afresh for each call, so one object can run many loads
        // of the same file. The block stays with this struct and is freed in the destructor.
        TMemStream32 s;
        s.Init(ptr48_of(sel, 0), size);
        // The narrow budget holds just for the load. It is put back before returning, so that
        // closing the image and all_released work against the full budget.
        set_memory_budget(used + spare);
        const uint16_t code = loadpng(s, img, 32, 0);
        set_memory_budget(budget);
        return code;
    }
    // Free memory must be back at its level from construction. An image that is still open counts
    // as unreleased, so after a successful load it has to be closed before asking.
    bool all_released() const { return MaxAvail32() == budget - used; }
};

// Counts Done calls, to see that the reader releases the stream.
struct counting_stream : TMemStream32 {
    int done_calls = 0;
    void Done() override {
        // The call is counted and then passed on, so the stream is really closed and the reader
        // sees ordinary behaviour.
        ++done_calls;
        TMemStream32::Done();
    }
};

} // namespace

TEST(PngErrors, AHandBuiltFileDecodes) {
    timage img{};
    ASSERT_EQ(load(grey_file(zlib_of(grey_rows())), img, 32), errnoerror);
    expect_grey_rows(img, 4, 3);
    closeimage(img);
}

TEST(PngErrors, StreamInErrorIsRefusedAndStaysOpen) {
    bytes file = grey_file(zlib_of(grey_rows()));
    TSelector sel = 0;
    GetMem32(sel, int32_t(file.size()));
    std::memcpy(selbase(sel), file.data(), file.size());
    counting_stream s;
    s.Init(ptr48_of(sel, 0), int32_t(file.size()));
    // The error is set before the load starts. The reader must then leave the stream untouched: no
    // Done, and nothing consumed, since the second load below runs on the same stream without a
    // seek and has to find the signature at its start.
    s.Status = stReadError;
    timage img{};
    EXPECT_EQ(loadpng(s, img, 32, 0), errfileerror);
    EXPECT_EQ(s.done_calls, 0);
    EXPECT_FALSE(image_opened(img));
    s.Status = stOk;
    EXPECT_EQ(loadpng(s, img, 32, 0), errnoerror);
    EXPECT_EQ(s.done_calls, 1);
    closeimage(img);
    FreeMem32(sel);
}

TEST(PngErrors, StreamIsClosedOnSuccessAndOnEveryError) {
    const bytes good = grey_file(zlib_of(grey_rows()));
    bytes badsig = good;
    badsig[1] = 'Q';
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, name 4, data 13, CRC 4), so a
    // cut at 40 falls 7 bytes into the IDAT chunk, before its length and name are complete.
    const bytes cases[] = {good, badsig, bytes(good.begin(), good.begin() + 40), bytes{}};
    for (const bytes& file : cases) {
        TSelector sel = 0;
        // One byte more than the file is asked for so that the empty case still gets a block to
        // point at. The stream is given the true length, so the extra byte is outside it.
        GetMem32(sel, int32_t(file.size() + 1));
        if (!file.empty()) std::memcpy(selbase(sel), file.data(), file.size());
        counting_stream s;
        s.Init(ptr48_of(sel, 0), int32_t(file.size()));
        timage img{};
        // The result code is ignored here, as other tests check it. What counts is exactly one
        // Done: none would leak the stream, and two would close it again after its release.
        loadpng(s, img, 32, 0);
        EXPECT_EQ(s.done_calls, 1) << file.size();
        closeimage(img);
        FreeMem32(sel);
    }
}

TEST(PngErrors, FileStreamReadsToo) {
    const bytes file = grey_file(zlib_of(grey_rows()));
    const std::string path = std::string(PELRIN_TEST_BINARY_DIR) + "/png_errors_grey.png";
    ASSERT_TRUE(write_file(path, file)) << path;
    TFileStream32 s;
    ASSERT_TRUE(s.Init(path, stOpenRead));
    timage img{};
    ASSERT_EQ(loadpng(s, img, 32, 0), errnoerror);
    expect_grey_rows(img, 4, 3);
    closeimage(img);
    // The load has already closed the stream by calling Done, so the file can be removed without
    // closing it here.
    std::remove(path.c_str());
}

TEST(PngErrors, SignaturesAndHeaders) {
    const bytes idat = chunk("IDAT", zlib_of(grey_rows()));
    const bytes iend = chunk("IEND", {});
    // Ten bytes are less than the 13 that IHDR requires.
    bytes short_ihdr = ihdr(4, 3, 8, 0);
    short_ihdr.resize(10);
    const bytes mng = concat({bytes(idmng, idmng + 8), chunk("IHDR", ihdr(4, 3, 8, 0)), idat, iend});
    // The codes separate kinds of refusal. Both oversized dimensions are legal in PNG but beyond
    // what the reader takes, hence errtoolarge. Depth 2 is legal and gets errfalsebpp, while
    // 16-bit samples, though legal too, share errfalseformat with the invalid combinations. Keep
    // these apart when changing the header checks.
    struct hcase {
        const char* what;
        bytes file;
        uint16_t code;
    } cases[] = {
        {"MNG signature", mng, errfalseformat},
        {"first chunk not IHDR",
         concat({signature(), chunk("gAMA", {0, 0, 0, 1}), chunk("IHDR", ihdr(4, 3, 8, 0)), idat, iend}),
         errfalseformat},
        {"short IHDR", concat({signature(), chunk("IHDR", short_ihdr), idat, iend}), errfalseformat},
        {"width 0", concat({signature(), chunk("IHDR", ihdr(0, 3, 8, 0)), idat, iend}), errfalseformat},
        {"height 0", concat({signature(), chunk("IHDR", ihdr(4, 0, 8, 0)), idat, iend}), errfalseformat},
        {"width 65536", concat({signature(), chunk("IHDR", ihdr(65536, 3, 8, 0)), idat, iend}), errtoolarge},
        {"height 2^31-1", concat({signature(), chunk("IHDR", ihdr(4, 0x7FFFFFFF, 8, 0)), idat, iend}),
         errtoolarge},
        {"16-bit grey", concat({signature(), chunk("IHDR", ihdr(4, 3, 16, 0)), idat, iend}), errfalseformat},
        {"16-bit RGB", concat({signature(), chunk("IHDR", ihdr(4, 3, 16, 2)), idat, iend}), errfalseformat},
        {"3-bit grey", concat({signature(), chunk("IHDR", ihdr(4, 3, 3, 0)), idat, iend}), errfalseformat},
        {"4-bit RGB", concat({signature(), chunk("IHDR", ihdr(4, 3, 4, 2)), idat, iend}), errfalseformat},
        {"colour type 1", concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 1)), idat, iend}), errfalseformat},
        {"colour type 7", concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 7)), idat, iend}), errfalseformat},
        {"compression 1", concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0, 0, 1)), idat, iend}),
         errfalseformat},
        {"filter method 1", concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0, 0, 0, 1)), idat, iend}),
         errfalseformat},
        {"interlace 2", concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0, 2)), idat, iend}),
         errfalseformat},
        {"2-bit grey", concat({signature(), chunk("IHDR", ihdr(4, 3, 2, 0)), idat, iend}), errfalsebpp},
        {"2-bit palette", concat({signature(), chunk("IHDR", ihdr(4, 3, 2, 3)), idat, iend}), errfalsebpp},
        {"second IHDR",
         concat(
             {signature(), chunk("IHDR", ihdr(4, 3, 8, 0)), chunk("IHDR", ihdr(400, 3, 8, 0)), idat, iend}),
         errfalseformat},
        {"no IDAT", concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0)), iend}), errempty},
        {"signature only", signature(), errfalseend},
        {"empty stream", bytes{}, errfalseend},
    };
    // load32 closes its image, so the free memory must return to this figure after each case,
    // whichever check refused the file.
    const uint32_t before = MaxAvail32();
    for (const hcase& c : cases) {
        EXPECT_EQ(load32(c.file), c.code) << c.what;
        EXPECT_EQ(MaxAvail32(), before) << c.what << ": a buffer was not released";
    }
}

TEST(PngErrors, RgbIntoAnEightBitImageHasNoConverter) {
    // The file itself is valid: one row of a filter byte and two RGB pixels, 7 bytes in all. The
    // refusal comes from asking for 8 bits per pixel.
    const bytes file = concat({signature(), chunk("IHDR", ihdr(2, 1, 8, 2)),
                               chunk("IDAT", zlib_of({0, 1, 2, 3, 4, 5, 6})), chunk("IEND", {})});
    timage img{};
    EXPECT_EQ(load(file, img, 8), errfalsebpp);
    closeimage(img);
}

TEST(PngErrors, CriticalChunkCrcsAreCheckedAncillaryOnesAreNot) {
    const bytes file = concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0)), chunk("tEXt", {'a', 0, 'b'}),
                               chunk("IDAT", zlib_of(grey_rows())), chunk("IEND", {})});
    ASSERT_EQ(load32(file), errnoerror);
    for (const chunk_pos& c : chunks_of(file)) {
        bytes bad = file;
        // `end` is one past the chunk, so this flips a bit in the last byte of its CRC and leaves
        // the data intact. IEND is among the chunks tried, so its CRC must be checked even though
        // all pixels are decoded by then.
        bad[c.end - 1] ^= 0x01;
        EXPECT_EQ(load32(bad), c.name == "tEXt" ? errnoerror : errfalseformat) << c.name;
    }
    // A damaged name byte also breaks the CRC.
    bytes bad = file;
    // Index 2 is IDAT, after IHDR and tEXt. A chunk starts with its 4-byte length, so start + 5 is
    // the second letter of the name, and 0x20 turns it to lower case.
    bad[chunks_of(file)[2].start + 5] ^= 0x20; // "IDAT" -> "IdAT": no image data at all
    EXPECT_NE(load32(bad), errnoerror);
}

TEST(PngErrors, PaletteChunksOutOfRange) {
    // One row of a filter byte and the indices 0 and 1, so two palette entries are enough. The
    // accepted sizes below are 6 bytes, which is 2 entries, and 768 bytes, which is the full 256.
    const bytes idat = chunk("IDAT", zlib_of({0, 0, 1}));
    auto file = [&](const bytes& plte) {
        return concat(
            {signature(), chunk("IHDR", ihdr(2, 1, 8, 3)), chunk("PLTE", plte), idat, chunk("IEND", {})});
    };
    EXPECT_EQ(load32(file(bytes(6, 9))), errnoerror);
    EXPECT_EQ(load32(file(bytes(768, 9))), errnoerror);
    EXPECT_EQ(load32(file(bytes(771, 9))), errfalseformat); // 257 entries
    EXPECT_EQ(load32(file(bytes(7, 9))), errfalseformat);   // a partial entry
}

TEST(PngErrors, PaletteImagesNeedTheirPaletteBeforeTheData) {
    const bytes head = concat({signature(), chunk("IHDR", ihdr(2, 1, 8, 3))});
    const bytes plte = chunk("PLTE", {1, 2, 3, 4, 5, 6});
    const bytes idat = chunk("IDAT", zlib_of({0, 0, 1}));
    const bytes iend = chunk("IEND", {});
    const struct {
        const char* what;
        bytes file;
    } cases[] = {
        {"no PLTE", concat({head, idat, iend})},
        {"empty PLTE", concat({head, chunk("PLTE", {}), idat, iend})},
        {"PLTE after the data", concat({head, idat, plte, iend})},
    };
    const uint32_t before = MaxAvail32();
    for (const auto& c : cases)
        for (int32_t flags : {0, ldauto}) {
            timage img{};
            EXPECT_EQ(load(c.file, img, 32, flags), errfalseformat) << c.what;
            EXPECT_FALSE(image_opened(img)) << c.what; // the image opened for it is closed again
            closeimage(img);
            EXPECT_EQ(MaxAvail32(), before) << c.what;
        }
    // An image of the caller's that the file would have reused is kept as it was.
    timage mine{};
    // This image has the size and depth of the file, 2 x 1 at 8 bits with a palette, so ldauto has
    // no need to open another. The fill value makes any write to its pixels show up, and the
    // refusal must come before the first one.
    ASSERT_EQ(openimage(mine, 2, 1, 8, 1, impalette), errnoerror);
    std::memset(selbase(mine.data), 0x3C, uint32_t(mine.size));
    EXPECT_EQ(load(cases[0].file, mine, 8, ldauto), errfalseformat);
    ASSERT_TRUE(image_opened(mine));
    for (int32_t i = 0; i < mine.size; ++i) ASSERT_EQ(selbase(mine.data)[i], 0x3C) << i;
    closeimage(mine);
    // An RGB file may carry an empty suggested palette: it is skipped.
    EXPECT_EQ(load32(concat({signature(), chunk("IHDR", ihdr(1, 1, 8, 2)), chunk("PLTE", {}),
                             chunk("IDAT", zlib_of({0, 1, 2, 3})), iend})),
              errnoerror);
}

TEST(PngErrors, DamagedCompressedData) {
    const bytes rows = grey_rows();
    const bytes z = zlib_of(rows);
    struct dcase {
        const char* what;
        bytes data;
        uint16_t code;
    };
    bytes badadler = z;
    // The rows still inflate to the right bytes, yet a check value that is present and wrong
    // refuses the file. A missing one is accepted, as WhatFollowsTheCompressedStream shows.
    badadler.back() ^= 0x40;
    bytes badheader = z;
    badheader[0] = 0x79; // window above 32 KiB
    bytes dict = z;
    dict[1] |= 0x20;
    bytes badcheck = z;
    // The two header bytes read as a 16-bit number must be a multiple of 31. Flipping the lowest
    // bit moves it by 1, so it no longer can be.
    badcheck[1] ^= 0x01;
    bytes corrupt = z;
    // The deflate data begin after the 2-byte zlib header. The low three bits of their first byte
    // are the final-block flag and the block type, all set here.
    corrupt[2] = 0xFF; // reserved block type 3
    bytes badfilter = zlib_of([] {
        bytes r = grey_rows();
        // Byte 5 is the filter byte of the second row, since each row takes 5 bytes. PNG defines
        // filter types 0 to 4.
        r[5] = 9;
        return r;
    }());
    // Wrong data give errfalseformat and missing data errfalseend. The first short case is a
    // complete zlib stream holding 12 of the 15 bytes. The second loses the 4 bytes of the
    // Adler-32 and the last 2 of the deflate data.
    const dcase cases[] = {
        {"wrong Adler-32", badadler, errfalseformat},
        {"window too large", badheader, errfalseformat},
        {"preset dictionary", dict, errfalseformat},
        {"header check", badcheck, errfalseformat},
        {"corrupt deflate", corrupt, errfalseformat},
        {"unknown filter type", badfilter, errfalseformat},
        {"data end before the last row", zlib_of(bytes(rows.begin(), rows.end() - 3)), errfalseend},
        {"deflate cut short", bytes(z.begin(), z.end() - 6), errfalseend},
    };
    const uint32_t before = MaxAvail32();
    for (const dcase& c : cases) {
        EXPECT_EQ(load32(grey_file(c.data)), c.code) << c.what;
        EXPECT_EQ(MaxAvail32(), before) << c.what << ": a buffer was not released";
    }
}

TEST(PngErrors, ExtraDecompressedBytesChangeNothing) {
    bytes raw = grey_rows();
    // The image needs 15 bytes, so these 100 lie wholly behind the last row. They must neither be
    // written past the image nor turn the load into an error.
    raw.insert(raw.end(), 100, 0xAB);
    timage img{};
    ASSERT_EQ(load(grey_file(zlib_of(raw)), img, 32), errnoerror);
    expect_grey_rows(img, 4, 3);
    closeimage(img);
}

TEST(PngErrors, UnlistedAndMngChunksAreSkipped) {
    // MHDR and MEND have the capital first letter that marks a critical chunk in PNG, and are
    // still skipped. The gAMA value 0x3E8 is 1000, a gamma of 0.01, and the pixels must come out
    // unchanged by it.
    const bytes file = concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0)), chunk("MHDR", bytes(28, 0)),
                               chunk("prVt", bytes(70000, 1)), chunk("gAMA", {0, 0, 0x3, 0xE8}),
                               chunk("IDAT", zlib_of(grey_rows())), chunk("zzzz", {}), chunk("MEND", {}),
                               chunk("IEND", {})});
    timage img{};
    ASSERT_EQ(load(file, img, 32), errnoerror);
    expect_grey_rows(img, 4, 3);
    closeimage(img);
}

TEST(PngErrors, ImageDataSplitAcrossChunksWithEmptyOnes) {
    const bytes z = zlib_of(grey_rows());
    bytes file = concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0))});
    file = concat({file, chunk("IDAT", {})});
    // Pieces of 3 bytes split the stream at arbitrary places, the check value included. std::min
    // shortens the last piece: with 20 bytes it would run from 18 to 20. An empty chunk between
    // pieces must not be taken for the end of the data.
    for (size_t i = 0; i < z.size(); i += 3) {
        file = concat({file, chunk("IDAT", bytes(z.begin() + i, z.begin() + std::min(z.size(), i + 3)))});
        file = concat({file, chunk("IDAT", {})});
    }
    file = concat({file, chunk("IEND", {})});
    timage img{};
    ASSERT_EQ(load(file, img, 32), errnoerror);
    expect_grey_rows(img, 4, 3);
    closeimage(img);
}

TEST(PngErrors, TruncationAtEveryChunkBoundaryAndInsideChunks) {
    picture pic;
    pic.w = 23;
    pic.h = 9;
    pic.ct = 3;
    pic.depth = 4;
    for (int i = 0; i < 16; ++i) pic.palette.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
    for (uint32_t i = 0; i < pic.w * pic.h; ++i) pic.samples.push_back(uint8_t((i * 7) % 16));
    pic.has_trns = true;
    pic.trns_alpha = {255, 0, 7};
    write_options opt;
    // Small data chunks give the file several IDATs, so the cuts below also fall between and
    // inside them.
    opt.idat_bytes = 20;
    const bytes file = write_png(pic, opt);
    const auto cs = chunks_of(file);
    ASSERT_GT(cs.size(), 5u);
    // These cut before the signature, inside it and right behind it. For each chunk the loop adds
    // a cut at its start, one in the middle of its name and one in the middle of its CRC.
    std::vector<size_t> cuts = {0, 3, 8};
    for (const chunk_pos& c : cs) {
        cuts.push_back(c.start);
        cuts.push_back(c.start + 6);
        cuts.push_back(c.end - 2);
    }
    for (size_t cut : cuts) {
        if (cut >= file.size()) continue;
        const bytes part(file.begin(), file.begin() + cut);
        timage img{};
        const uint16_t code = load(part, img, 32);
        // Cut inside the image data, or before the end of IEND: the file ends early.
        EXPECT_TRUE(code == errfalseend) << "cut at " << cut << " gives " << code;
        closeimage(img);
    }
    timage img{};
    EXPECT_EQ(load(file, img, 32), errnoerror);
    EXPECT_EQ(compare(pic, img), "");
    closeimage(img);
}

TEST(PngErrors, ImageKeepsWhatWasDecodedBeforeTheDataEnded) {
    bytes raw = grey_rows(4, 3);
    const bytes z = zlib_of(bytes(raw.begin(), raw.begin() + 10)); // two full rows
    timage img{};
    EXPECT_EQ(load(grey_file(z), img, 32), errfalseend);
    // Unlike a refused palette file, a file that ends early leaves the image open, so the caller
    // can show the rows that arrived. Only the first two are compared, as the third was not in the
    // data.
    ASSERT_TRUE(image_opened(img));
    expect_grey_rows(img, 4, 2);
    closeimage(img);
}

TEST(PngErrors, OutOfMemoryIsReported) {
    const tight_memory_load load_with(grey_file(zlib_of(grey_rows())));
    // Too little for the read buffer; then enough for it but not for the inflate window.
    for (uint32_t spare : {1000u, 65536u + 1000u}) {
        timage img{};
        EXPECT_EQ(load_with(spare, img), errnomem) << spare;
        // This is asked before closeimage, so a failed load must itself have given back the image
        // memory along with its buffers.
        EXPECT_TRUE(load_with.all_released()) << "a buffer was not released";
        closeimage(img);
    }
}

TEST(PngErrors, AnImageTooLargeForMemoryIsReportedAsSuch) {
    // 2000 x 1000 at 32 bits needs 8 MB; the budget leaves room for the reader's buffers only.
    const tight_memory_load load_with(grey_file(zlib_of(grey_rows(2000, 1000)), 2000, 1000));
    timage img{};
    EXPECT_EQ(load_with(1000000, img), errnomem);
    EXPECT_FALSE(image_opened(img));
    EXPECT_TRUE(load_with.all_released());
}

TEST(PngErrors, ALockedImageOfAnotherSizeIsKept) {
    timage img{};
    ASSERT_EQ(openimage(img, 7, 7, 32, 1, 0), errnoerror);
    img.flags |= imlocked; // as a memory surface does
    // Loading a 4 x 3 file would mean replacing the 7 x 7 image, which the lock forbids. The load
    // must report that and leave the size alone.
    EXPECT_EQ(load(grey_file(zlib_of(grey_rows())), img, 32), errlocked);
    EXPECT_EQ(img.sizex, 7);
    img.flags &= ~imlocked;
    closeimage(img);
}

namespace {
// A stream that fails with a device error after handing out `good` bytes.
struct failing_stream : TMemStream32 {
    int32_t good = 0;
    int32_t Read32(Pointer48 Buf, int32_t Count) override {
        // An error sticks: once it is set, further reads give nothing until Status is reset.
        if (Status != stOk) return 0;
        // The bytes left before the fault, but not below zero once Position has passed `good`.
        // With good 20, Position 8 and a request for 25, n is 12, so 12 bytes are delivered and
        // the error is raised.
        const int32_t n = std::min(Count, std::max(0, good - Position));
        const int32_t got = n > 0 ? TMemStream32::Read32(Buf, n) : 0;
        if (got < Count) Error(stReadError, 29); // read fault, not the end of the data
        return got;
    }
};
} // namespace

TEST(PngErrors, DeviceErrorsAreFileErrors) {
    const bytes file = grey_file(zlib_of(grey_rows()));
    // The faults fall before the signature, inside IHDR, inside the IDAT chunk's head and inside
    // IEND. The same cuts in a merely short file would give errfalseend, so the reader has to look
    // at the stream's status before blaming the file.
    for (int32_t good : {0, 20, 40, int32_t(file.size()) - 5}) {
        TSelector sel = 0;
        GetMem32(sel, int32_t(file.size()));
        std::memcpy(selbase(sel), file.data(), file.size());
        failing_stream s;
        s.good = good;
        s.Init(ptr48_of(sel, 0), int32_t(file.size()));
        timage img{};
        EXPECT_EQ(loadpng(s, img, 32, 0), errfileerror) << good;
        closeimage(img);
        FreeMem32(sel);
    }
}

TEST(PngErrors, PaletteAcrossTheReadBufferEdgeIsReadBack) {
    // The palette is checked and then read again after moving back; behind a large chunk it
    // straddles the end of the buffered data, so the move back has to seek in the stream.
    const bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const bytes idat = chunk("IDAT", zlib_of({0, 0, 1, 2}));
    // The terms after 65528 are the signature, the IHDR chunk and the 12 bytes around the padding
    // data. PLTE thus starts 12 bytes before offset 65528, leaving 4 palette bytes ahead of it; 6
    // before, which splits the chunk's head; 3 past it; and far beyond it.
    for (size_t pad :
         {65528u - 8 - 25 - 12 - 12, 65528u - 8 - 25 - 12 - 6, 65528u - 8 - 25 - 12 + 3, 200000u}) {
        const bytes file = concat({signature(), chunk("IHDR", ihdr(3, 1, 8, 3)), chunk("prVt", bytes(pad, 7)),
                                   chunk("PLTE", plte), idat, chunk("IEND", {})});
        for (bool on_disk : {false, true}) {
            SCOPED_TRACE(std::to_string(pad) + (on_disk ? " file" : " memory"));
            timage img{};
            if (on_disk) {
                const std::string path = std::string(PELRIN_TEST_BINARY_DIR) + "/png_errors_plte.png";
                ASSERT_TRUE(write_file(path, file)) << path;
                TFileStream32 s;
                ASSERT_TRUE(s.Init(path, stOpenRead));
                ASSERT_EQ(loadpng(s, img, 32, 0), errnoerror);
                std::remove(path.c_str());
            } else {
                ASSERT_EQ(load(file, img, 32), errnoerror);
            }
            // The file stores red, green, blue, while a pixel has blue in its low byte. Entry 0 is
            // 10, 20, 30 and must read as 0x0A141E.
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(image_pixel(img, x, 0), uint32_t(plte[3 * x + 2]) | uint32_t(plte[3 * x + 1]) << 8 |
                                                      uint32_t(plte[3 * x]) << 16);
            closeimage(img);
        }
    }
}

// The image data are inflated in one piece when they decode cleanly and streamed otherwise; what
// follows the compressed stream decides nothing about the pixels either way, and the chunks
// after it are read and checked as before.
TEST(PngErrors, WhatFollowsTheCompressedStream) {
    const bytes rows = grey_rows(4, 3);
    const bytes z = zlib_of(rows);
    const bytes deflate_only(z.begin(), z.end() - 4);
    const bytes adler(z.end() - 4, z.end());
    // Each element becomes an IDAT chunk of its own, and `after` goes between the last of them and
    // IEND.
    const auto file_of = [](std::initializer_list<bytes> idats, const bytes& after = {}) {
        bytes f = concat({signature(), chunk("IHDR", ihdr(4, 3, 8, 0))});
        for (const bytes& d : idats) f = concat({f, chunk("IDAT", d)});
        return concat({f, after, chunk("IEND", {})});
    };
    bytes badcrc_idat = chunk("IDAT", bytes(7, 0x55));
    badcrc_idat.back() ^= 1;
    struct fcase {
        const char* what;
        bytes file;
        uint16_t code;
    };
    const fcase cases[] = {
        {"junk after the check value in its chunk", file_of({concat({z, bytes(50, 0xEE)})}), errnoerror},
        {"junk beyond what clean data can be", file_of({concat({z, bytes(20000, 0xEE)})}), errnoerror},
        {"more data chunks after the stream", file_of({z, bytes(9, 1), {}, bytes(3, 2)}), errnoerror},
        {"check value in the next chunk", file_of({deflate_only, adler}), errnoerror},
        {"check value split over two chunks",
         file_of({concat({deflate_only, bytes(adler.begin(), adler.begin() + 1)}),
                  bytes(adler.begin() + 1, adler.end())}),
         errnoerror},
        {"no check value", file_of({deflate_only}), errnoerror},
        {"a later data chunk with a wrong CRC", file_of({z}, badcrc_idat), errfalseformat},
        {"data chunks, another chunk, data chunks", file_of({z, bytes(5, 1)}, chunk("tEXt", {'a', 0, 'b'})),
         errnoerror},
    };
    for (const fcase& c : cases) {
        timage img{};
        EXPECT_EQ(load(c.file, img, 32), c.code) << c.what;
        // The pixels are compared in the failing case too: a bad CRC found after the stream has
        // ended changes the code but leaves a complete, open image.
        expect_grey_rows(img, 4, 3);
        closeimage(img);
    }
}

// Inflating in one piece takes memory beside the image; a load that has only what streaming
// needs still decodes every pixel.
TEST(PngErrors, TooLittleMemoryToInflateInOnePieceStillDecodes) {
    const uint32_t w = 1000, h = 500;
    bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        // The row above the first counts as zeros, so row 0 holds x and each later row adds 1,
        // giving (x + y) mod 256. At x 260, y 7 that is 11. An error in one row carries into all
        // rows below, which is why comparing a sample of the pixels is enough at the end.
        raw.push_back(2); // Up: each row adds to the one before
        for (uint32_t x = 0; x < w; ++x) raw.push_back(uint8_t(y == 0 ? x : 1));
    }
    const tight_memory_load load_with(grey_file(zlib_of(raw), w, h));
    // The least memory with which the load succeeds.
    uint32_t lo = 0, hi = 64u << 20;
    // The bisection keeps lo as an amount that fails and hi as one that succeeds. The starting 64
    // MB is assumed to be enough, and the load with hi after the loop confirms it. The range
    // halves each time, so this takes 26 loads.
    while (lo + 1 < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        timage img{};
        (load_with(mid, img) == errnoerror ? hi : lo) = mid;
        // Each trial's image is closed before the next, or its memory would count against the
        // following budget.
        closeimage(img);
    }
    // The image (2 MB at 32 bits) and the inflated rows (0.5 MB) together would not fit in it.
    EXPECT_LT(hi, w * h * 4 + raw.size());
    // The last trial may have been one that failed, so the load is run again with the least
    // sufficient amount to get pixels to compare.
    timage img{};
    ASSERT_EQ(load_with(hi, img), errnoerror);
    for (uint32_t y = 0; y < h; y += 7)
        for (uint32_t x = 0; x < w; x += 13) {
            const uint32_t l = uint8_t(x + y);
            ASSERT_EQ(image_pixel(img, x, y), l | l << 8 | l << 16) << x << "," << y;
        }
    closeimage(img);
    EXPECT_TRUE(load_with.all_released()) << "a buffer was not released";
}
