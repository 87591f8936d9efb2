// PLR files: the built-in system font image, loading, refusing, releasing and writing fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "font/font_builder.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {
namespace {

using test::get16;
using test::get32;

// Compares the raw bytes of the record instead of its fields, so that a leftover in a field no
// test names, or a handle that was not reset, also counts as not cleared.
bool all_zero(const tfont& f) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&f);
    for (size_t i = 0; i < sizeof f; ++i)
        if (p[i]) return false;
    return true;
}

// The character range is forced to 65..67 over whatever h holds, because the header must agree
// with the table that bit_data builds; the other header values pass through. Code 67 has no glyph
// and points at the shared empty record. The data is 23 bytes: a table of 3 * 4 = 12, the empty
// record at 12, glyph 65 at 14 (2 + 2 rows) and glyph 66 at 18 (2 + 3 rows), which makes a file of
// 151 bytes.
std::vector<uint8_t> small_font(test::headvals h = {}) {
    h.sub.start = 65, h.sub.end = 67;
    test::bitset_map g{{65, {{"#.#", ".#."}}}, {66, {{"##", "##", "##"}}}};
    return test::make_file(h, test::bit_data(65, 67, 1, {g}));
}

TEST(SystemFont, ImageHeaderIsExactlyAsDocumented) {
    const uint8_t* im = systemfont_image();
    EXPECT_EQ(0, std::memcmp(im, "Fnt2", 4));
    EXPECT_EQ(0x0101, get16(im + 4));
    EXPECT_STREQ("System Font", reinterpret_cast<const char*>(im + 6));
    for (int i = 6 + 11; i < 38; ++i) EXPECT_EQ(0, im[i]) << i;
    for (int i = 38; i < 70; ++i) EXPECT_EQ(0, im[i]) << i;
    EXPECT_EQ(0, std::memcmp(im + 70, "BMP1", 4));
    EXPECT_EQ(0, get16(im + 74));
    EXPECT_EQ(0, get16(im + 76));
    // 256 table entries of 4 bytes and 256 glyph records of 10 bytes (width, height, 8 rows): 1024
    // + 2560 = 3584.
    EXPECT_EQ(3584u, get32(im + 80));
    EXPECT_EQ(0x11u, get32(im + 84));
    EXPECT_EQ(0u, get32(im + 88));
    EXPECT_EQ(1, im[92]);
    // Pairs of header offset and expected value. The single byte at 92 puts these 16-bit fields on
    // odd offsets, so get16 puts them together from bytes.
    const int fields16[][2] = {{93, 1}, {95, 8}, {97, 8}, {99, 8}, {101, 0}, {103, 0}, {105, 255}};
    for (auto& f : fields16) EXPECT_EQ(f[1], get16(im + f[0])) << "offset " << f[0];
    EXPECT_EQ(0, im[107]);
    EXPECT_EQ(0, im[108]);
    EXPECT_EQ(0, im[109]);
    EXPECT_EQ(2u, get32(im + 110));
    EXPECT_EQ(0u, get32(im + 114));
    for (int i = 118; i < 128; ++i) EXPECT_EQ(0, im[i]);
    const uint8_t* data = im + 128;
    for (uint32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(1024 + 10 * c, get32(data + 4 * c)) << c;
        EXPECT_EQ(8, data[1024 + 10 * c]);
        EXPECT_EQ(8, data[1024 + 10 * c + 1]);
    }
    // Bit 0 of a row byte is the leftmost pixel, so 0x1C (bits 2, 3 and 4) shows as ..###... on
    // the screen. Glyph 65 lies at 1024 + 10 * 65 = 1674, and the 2 skips its width and height
    // bytes.
    const uint8_t A[8] = {0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63, 0x00};
    EXPECT_EQ(0, std::memcmp(data + 1674 + 2, A, 8));
}

TEST(SystemFont, PrintableGlyphsAreDistinctAndVisible) {
    const uint8_t* data = systemfont_image() + 128;
    std::set<uint64_t> seen;
    for (int c = 33; c <= 126; ++c) {
        // Eight rows of one byte fit one 64-bit value, so a glyph can be compared as a number;
        // byte order does not matter for tests of zero and equality.
        uint64_t bits;
        std::memcpy(&bits, data + 1024 + 10 * c + 2, 8);
        EXPECT_NE(0u, bits) << "glyph " << c << " is empty";
        EXPECT_TRUE(seen.insert(bits).second) << "glyph " << c << " repeats another";
    }
    uint64_t space;
    std::memcpy(&space, data + 1024 + 10 * 32 + 2, 8);
    EXPECT_EQ(0u, space);
}

TEST(SystemFont, LoadedAtStartIntoRecordAndObject) {
    ASSERT_TRUE(font_loaded(fnsystem));
    EXPECT_EQ(3584, int64_t(fnsystem.size));
    EXPECT_EQ(1, int64_t(fnsystem.bpl));
    EXPECT_EQ(8, int64_t(fnsystem.sizex));
    EXPECT_EQ(8, int64_t(fnsystem.sizey));
    EXPECT_EQ(0, int64_t(fnsystem.fontstart));
    const uint8_t* block = selbase(fnsystem.data);
    // Table entries count from the start of the data block, not of the file, so entry 65, at byte
    // 260, holds the same 1674 here as in the image.
    EXPECT_EQ(1674u, get32(block + 65 * 4));
    EXPECT_EQ(8, block[1674]);
    EXPECT_EQ(8, block[1675]);
    EXPECT_EQ(0, std::memcmp(block, systemfont_image() + 128, 3584));
    ASSERT_TRUE(sysfont.loaded());
    EXPECT_EQ(3584, int64_t(sysfont.font.size));
    EXPECT_EQ(0.0, sysfont.fnsizex);
}

TEST(LoadFont, ReadsHeaderAndBlockAndClosesTheStream) {
    auto bytes = small_font();
    test::mem_source src(bytes);
    tfont f{};
    ASSERT_EQ(errnoerror, loadfont(src.stream, f));
    EXPECT_EQ(1, src.stream.dones);
    EXPECT_TRUE(font_loaded(f));
    EXPECT_EQ(int64_t(bytes.size() - 128), int64_t(f.size));
    // The header is kept as read; only the handle is the block's.
    EXPECT_EQ(0, std::memcmp(&f, bytes.data(), 76));
    // Bytes 76 and 77 are the handle, so the comparison resumes at 78 for the remaining 50 bytes
    // of the 128-byte header. Both checks depend on tfont having the layout of the file header.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&f) + 78, bytes.data() + 78, 50));
    // The block must be at least 8 bytes longer than the data and a multiple of 8 long: 23 bytes
    // of data need 31, so 32 is the smallest size that passes both checks.
    EXPECT_GE(selsize(f.data), uint32_t(int64_t(f.size) + 8));
    EXPECT_EQ(0u, selsize(f.data) % 8);
    EXPECT_EQ(0, std::memcmp(selbase(f.data), bytes.data() + 128, size_t(int64_t(f.size))));
    EXPECT_EQ(errnoerror, closefont(f));
    EXPECT_TRUE(all_zero(f));
}

TEST(LoadFont, RefusesWhatIsNotAFontOfThisVersion) {
    // Each case departs from a loadable font in one header value, so that the refusal can be put
    // down to that value.
    struct bad {
        const char* what;
        test::headvals h;
    } cases[] = {
        {"version 0x0100",
         [] {
             test::headvals h;
             h.version = 0x0100;
             return h;
         }()},
        {"version 0x0102",
         [] {
             test::headvals h;
             h.version = 0x0102;
             return h;
         }()},
        {"wrong id",
         [] {
             test::headvals h;
             h.id = "Fnt1";
             return h;
         }()},
        {"negative size",
         [] {
             test::headvals h;
             h.size_from_data = false;
             h.size = -5;
             return h;
         }()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::mem_source src(small_font(c.h));
        tfont f{};
        EXPECT_EQ(errfalseformat, loadfont(src.stream, f));
        // loadfont closes a stream it refuses, once; mem_source then finds dones above 0 and does
        // not close it again.
        EXPECT_EQ(1, src.stream.dones);
        EXPECT_FALSE(font_loaded(f));
        EXPECT_EQ(errnotopen, closefont(f));
    }
    // A reversed character range describes no table.
    test::headvals h;
    // Built with make_file directly, since small_font would overwrite the range with 65..67. The
    // 64 data bytes are really there, so the refusal cannot come from a short file.
    h.sub.start = 70, h.sub.end = 60;
    test::mem_source src(test::make_file(h, std::vector<uint8_t>(64, 0)));
    tfont f{};
    EXPECT_EQ(errfalseformat, loadfont(src.stream, f));
    EXPECT_EQ(1, src.stream.dones);
}

TEST(LoadFont, TruncatedFilesGiveUnexpectedEnd) {
    auto bytes = small_font();
    // The cuts fall before and inside the header, exactly behind it (128), one byte into the data,
    // and one byte before the end.
    for (size_t cut : {size_t(0), size_t(50), size_t(127), size_t(128), size_t(129), bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        test::mem_source src(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        tfont f{};
        EXPECT_EQ(errfalseend, loadfont(src.stream, f));
        EXPECT_EQ(1, src.stream.dones);
        EXPECT_FALSE(font_loaded(f));
        if (cut >= 128) {
            EXPECT_TRUE(all_zero(f)) << "a record cut in its data is left all zero";
        }
    }
}

TEST(LoadFont, StreamInErrorIsLeftAlone) {
    test::mem_source src(small_font());
    src.stream.Status = stReadError;
    tfont f{};
    // A fill other than zero shows up a routine that clears the record before it looks at the
    // stream's status.
    std::memset(&f, 0x5A, sizeof f);
    tfont before = f;
    EXPECT_EQ(errfileerror, loadfont(src.stream, f));
    EXPECT_EQ(0, src.stream.dones);
    EXPECT_EQ(0, std::memcmp(&f, &before, sizeof f));
}

TEST(LoadFont, NotEnoughMemoryIsReportedAndOwnsNothing) {
    test::headvals h;
    h.data = 0x1234; // a handle from a file must never be released
    test::mem_source src(small_font(h));
    tfont f{};
    const uint32_t old = set_memory_budget(MemAvail32() > 0 ? 0 : 0);
    const uint16_t e = loadfont(src.stream, f);
    set_memory_budget(old);
    EXPECT_EQ(errnomem, e);
    EXPECT_EQ(1, src.stream.dones);
    // The header stays readable after this failure, unlike after a cut in the data, but the 0x1234
    // from the file must be gone: closefont would otherwise take it for a block to release.
    EXPECT_EQ(0, int64_t(f.data));
    EXPECT_EQ(0, std::memcmp(f.id, "Fnt2", 4));
    EXPECT_EQ(errnotopen, closefont(f));
}

TEST(LoadFont, ALoadedRecordIsReleasedFirst) {
    test::mem_source a(small_font()), b(small_font());
    tfont f{};
    ASSERT_EQ(errnoerror, loadfont(a.stream, f));
    // Both files are identical, so their blocks are equally large and the free memory must come
    // out the same; a first block left behind would lower it.
    const uint32_t avail = MemAvail32();
    ASSERT_EQ(errnoerror, loadfont(b.stream, f));
    EXPECT_EQ(avail, MemAvail32()) << "the first block is gone, the second in its place";
    EXPECT_EQ(errnoerror, closefont(f));
}

TEST(LoadFont, LockedFontsStay) {
    test::headvals h;
    h.flags = fnlocked;
    test::mem_source a(small_font(h)), b(small_font());
    tfont f{};
    ASSERT_EQ(errnoerror, loadfont(a.stream, f));
    EXPECT_EQ(errlocked, closefont(f));
    EXPECT_TRUE(font_loaded(f));
    // The first table entry is the offset of glyph 65, and the byte found there is its width, 3.
    EXPECT_EQ(3, selbase(f.data)[get32(selbase(f.data))]) << "block still readable";
    // Loading over a locked font fails before anything is read.
    EXPECT_EQ(errlocked, loadfont(b.stream, f));
    EXPECT_EQ(0, b.stream.dones);
    EXPECT_EQ(0, b.stream.Position);
    // The lock came in with the file's flags; it has to be cleared in the record before the block
    // can be released.
    f.flags &= ~fnlocked;
    EXPECT_EQ(errnoerror, closefont(f));
    EXPECT_EQ(errnotopen, closefont(f));
}

TEST(FontObject, ConstructorLoadsWithoutClosingAndFailsCleanly) {
    test::mem_source ok(small_font());
    tplr p;
    ASSERT_TRUE(p.init(ok.stream));
    // Unlike loadfont, init leaves the stream open whether it succeeds or fails, so here the
    // destructor of mem_source closes it.
    EXPECT_EQ(0, ok.stream.dones);
    EXPECT_TRUE(p.loaded());
    EXPECT_EQ(0, p.fnalign.x);
    EXPECT_EQ(0.0, p.fnangle);
    EXPECT_NE(0, p.fnbmp8data);
    p.close();
    EXPECT_FALSE(p.loaded());
    EXPECT_EQ(0, p.fnbmp8data);

    auto bytes = small_font();
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100),
        small_font([] {
            test::headvals h;
            h.version = 0x100;
            return h;
        }()),
    };
    for (auto& b : bad) {
        test::mem_source src(b);
        tplr q;
        // Measured after the source has taken its own block, so that a difference later can only
        // come from init.
        const uint32_t avail = MemAvail32();
        EXPECT_FALSE(q.init(src.stream));
        EXPECT_EQ(0, src.stream.dones);
        EXPECT_FALSE(q.loaded());
        EXPECT_TRUE(all_zero(q.font));
        EXPECT_EQ(avail, MemAvail32());
    }
}

TEST(FontObject, GreyFontsWithTooManyLevelsAreRefused) {
    // 127 is the last number of levels accepted for this 4-bit header. The glyph data is still
    // that of a 1-bit font, which does not matter because nothing is drawn.
    for (int32_t levels : {127, 128, 200}) {
        test::headvals h;
        h.sub.bpp = 4;
        h.sub.usedcolors = levels;
        test::mem_source src(small_font(h));
        tplr p;
        EXPECT_EQ(levels <= 127, p.init(src.stream)) << levels;
    }
}

TEST(FontObject, MultiSubFontTablesAndSizes) {
    // Three sub-fonts of 96 characters: tables at 0, 384 and 768, records at 1152, 1192, 1232.
    std::vector<test::subvals> recs(3);
    std::vector<test::bitset_map> subs(3);
    for (int k = 0; k < 3; ++k) {
        recs[k].start = 32, recs[k].end = 127;
        recs[k].sizex = uint16_t(5 + k), recs[k].sizey = uint16_t(7 + k), recs[k].spacer = 10 * (k + 1);
        // The A of sub-font k is k + 1 pixels wide, so the measured width tells which table was
        // used.
        subs[k][65] = test::bitglyph{{std::string(size_t(k + 1), '#')}};
    }
    test::headvals h;
    // nsub counts the sub-fonts beyond the first: 2 stands for three.
    h.nsub = 2;
    h.flags = fnmulti;
    h.sub = recs[0];
    h.sub.sizex = 99; // the header's own copy is replaced by sub-font 0 at construction
    auto data = test::bit_data(32, 127, 1, subs, recs);
    ASSERT_EQ(1152u + 40 * 0, 3 * 96 * 4u);
    EXPECT_EQ(uint32_t(5), data[1152 + 7]);
    EXPECT_EQ(uint32_t(6), data[1192 + 7]);
    EXPECT_EQ(uint32_t(7), data[1232 + 7]);
    test::mem_source src(test::make_file(h, data));
    tplr p;
    ASSERT_TRUE(p.init(src.stream));
    EXPECT_EQ(5, int64_t(p.font.sizex));
    struct step {
        double size;
        int sub;
    } steps[] = {{1, 1}, {2, 2}, {9, 2}, {1.7, 1}, {0, 0}, {-3, 0}};
    // The size is cut to a whole number (1.7 gives 1) and held within the existing sub-fonts (9
    // gives 2, -3 gives 0). The steps go up and down again, so values left from an earlier choice
    // would show.
    for (auto& s : steps) {
        SCOPED_TRACE(s.size);
        p.setfontsize(s.size);
        EXPECT_EQ(5 + s.sub, int64_t(p.font.sizex));
        EXPECT_EQ(7 + s.sub, int64_t(p.font.sizey));
        EXPECT_EQ(10 * (s.sub + 1), int64_t(p.font.spacer));
        EXPECT_EQ(s.sub + 1, p.width("A")) << "glyph from sub-font " << s.sub << "'s table";
    }
}

TEST(FontObject, SubFontRecordOutsideTheBlockIsAbsent) {
    test::headvals h;
    h.nsub = 5; // claims five more sub-fonts, but the block only holds one table
    h.sub.start = 65, h.sub.end = 66;
    test::bitset_map g{{65, {{"###"}}}};
    // This block is 13 bytes: a table of 8, the empty record of 2 and a glyph of 3. With six
    // tables of 8 bytes, the records would begin at 48.
    test::mem_source src(test::make_file(h, test::bit_data(65, 66, 1, {g})));
    tplr p;
    ASSERT_TRUE(p.init(src.stream));
    const tfont before = p.font;
    p.setfontsize(3);
    // The font record stays as it was, although the requested size is still remembered in fnsizex.
    EXPECT_EQ(0, std::memcmp(&before, &p.font, sizeof before));
    EXPECT_EQ(3.0, p.fnsizex);
}

TEST(SaveFont, WritesHeaderWithoutHandleAndTheBlock) {
    test::headvals h;
    h.data = 0x7777;
    auto bytes = small_font(h);
    test::mem_source src(bytes);
    tplr p;
    ASSERT_TRUE(p.init(src.stream));
    const uint16_t handle = p.font.data;
    ASSERT_NE(0, handle);
    TMemStream32 out;
    // Room for exactly the expected file, so a single byte too many would not fit.
    out.Init(Pointer48{}, int32_t(bytes.size()));
    ASSERT_EQ(errnoerror, p.savefont(out));
    EXPECT_EQ(int32_t(bytes.size()), out.GetPos());
    // The handle is written as 0 to the file, yet the record in memory must keep it, or the block
    // could no longer be reached.
    EXPECT_EQ(int64_t(handle), int64_t(p.font.data));
    const uint8_t* w = ptr48(out.Data, uint32_t(bytes.size()));
    EXPECT_EQ(0, get16(w + 76));
    auto expect = bytes;
    expect[76] = expect[77] = 0;
    EXPECT_EQ(0, std::memcmp(w, expect.data(), bytes.size()));
    // A stream too small for it reports a full disk; a stream in error is refused.
    TMemStream32 tiny;
    // 100 bytes do not even hold the 128-byte header.
    tiny.Init(Pointer48{}, 100);
    EXPECT_EQ(errnodiskmem, p.savefont(tiny));
    TMemStream32 broken;
    broken.Init(Pointer48{}, 1000);
    broken.Status = stWriteError;
    EXPECT_EQ(errfileerror, p.savefont(broken));
    out.Done(), tiny.Done(), broken.Done();
}

} // namespace
} // namespace pelrin
