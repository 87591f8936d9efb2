// TrueType fonts: the generated 1-bit font against FreeType's own monochrome rendering of every
// glyph, its layout, repeatability, the engine count and drawing through the 1-bit paths.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "font/text_support.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {
namespace {

// Checks the 1-bit font that tttf generates from a TrueType file. The struct reference renders the
// same characters directly with FreeType at the same size and derives the layout numbers, and the
// tests compare these with the header, data block, widths and pictures of tttf. Further tests
// cover rebuilding at another size, refused sizes, a source file emptied after loading, the count
// of live objects and drawing with two attribute settings. They need this installed font and skip
// themselves without it.
const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Each test asks this first, since reference uses its face without looking at FreeType's return
// codes.
bool have_dejavu() { return std::ifstream(dejavu).good(); }

// The reference: FreeType's own monochrome rendering, placed by the documented layout rules
// (rows from the top of the cell, the picture one row taller than the outline's box).
struct ref_glyph {
    bool present = false;
    int xo = 0, yo = 0, adv = 0, rastw = 0, rasth = 0;
    int first_row = 0; // raster row of the top bitmap row
    int bl = 0;        // bitmap_left minus the whole-pixel left of the box
    std::vector<std::vector<bool>> bits;
};

// Owns the library and the face and frees both, so it must not be copied. g is indexed by
// character code; entries below 29 stay absent.
struct reference {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    int y_ppem = 0;
    ref_glyph g[256];

    explicit reference(double points) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, dejavu, 0, &face);
        // Sizes are in 64ths of a point and a width of 0 means the same as the height. At 96 dpi,
        // 12 points are 768 units and 12 * 96 / 72 = 16 pixels per em.
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::nearbyint(points * 64)), 96, 96);
        y_ppem = face->size->metrics.y_ppem;
        for (int c = 29; c < 256; ++c) {
            const FT_UInt idx = FT_Get_Char_Index(face, FT_ULong(c));
            // Index 0 means the face has no glyph for the code, so the entry stays absent instead
            // of taking the replacement picture.
            if (idx == 0) continue;
            if (FT_Load_Glyph(face, idx, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) continue;
            FT_BBox b;
            // The box has to be read before FT_Render_Glyph, which turns the slot's outline into a
            // bitmap.
            FT_Outline_Get_CBox(&face->glyph->outline, &b);
            ref_glyph& r = g[c];
            r.present = true;
            // Rounds the box up to whole pixels and adds one spare: 640 units give 703 / 64 = 10,
            // plus 1 is 11. An empty outline still gets 1.
            r.rastw = int((b.xMax - b.xMin + 63) / 64 + 1);
            r.rasth = int((b.yMax - b.yMin + 63) / 64 + 1);
            // The division cuts toward zero, which matters for outlines reaching left of the
            // origin: -100 gives -37 / 64 = 0, where a shift would give -1.
            r.xo = int((b.xMin + 63) / 64);
            // Row of the glyph's top, with the baseline at three quarters of the em. At 16 pixels
            // per em that is row 12, and a top of 768 units gives 12 - 12 = 0. Taller glyphs come
            // out negative.
            r.yo = ((3 * y_ppem) >> 2) + int(-(b.yMax + 63) / 64);
            r.adv = int(face->glyph->metrics.horiAdvance / 64 + 1);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            const FT_Bitmap& bm = face->glyph->bitmap;
            // Masking rounds down for negative values too: -10 becomes -64, one pixel below the
            // baseline.
            const int floor_ymin = int((b.yMin & -64) / 64);
            // For a box from 0 to 768 units, rasth is 13 and bitmap_top is 12, so the bitmap
            // starts in raster row 1, under one blank row.
            r.first_row = floor_ymin + r.rasth - face->glyph->bitmap_top;
            r.bl = face->glyph->bitmap_left - int((b.xMin & -64) / 64);
            r.bits.assign(bm.rows, std::vector<bool>(bm.width));
            // FreeType keeps the leftmost pixel in the highest bit: x = 10 is bit 5 of byte 1.
            for (unsigned y = 0; y < bm.rows; ++y)
                for (unsigned x = 0; x < bm.width; ++x)
                    r.bits[y][x] = (bm.buffer[y * unsigned(bm.pitch) + x / 8] >> (7 - x % 8)) & 1;
        }
    }
    // The face belongs to the library and is released before it.
    ~reference() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

TEST(TrueType, GlyphsEqualTheEnginesOwnMonochromeRendering) {
    if (!have_dejavu()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    tttf f;
    ASSERT_TRUE(f.init(dejavu));
    for (double pts : {7.0, 12.0, 24.0}) {
        SCOPED_TRACE(pts);
        // The first pass leaves out setfontsize, so it checks the font that init itself builds at
        // 7 points.
        if (pts != 7.0) f.setfontsize(pts);
        reference ref(pts);
        ASSERT_EQ(ref.y_ppem, f.metrics.y_ppem);
        int last = 0;
        for (int c = 29; c < 256; ++c)
            if (ref.g[c].present && ref.g[c].yo < last) last = ref.g[c].yo;
        // Shift that brings the highest glyph to row 0: if the smallest yo is -3, every glyph
        // moves down by 3. It is 0 when no glyph rises above the line.
        last = -last;
        int sx = 0, sy = 0;
        for (int c = 29; c < 256; ++c)
            if (ref.g[c].present) {
                sx = std::max(sx, ref.g[c].rastw + ref.g[c].xo);
                sy = std::max(sy, ref.g[c].rasth + ref.g[c].yo + last);
            }
        const int bpl = (sx + 7) >> 3;
        const tfont& h = f.font;
        EXPECT_EQ(sx, int(h.sizex));
        EXPECT_EQ(sy, int(h.sizey));
        EXPECT_EQ(bpl, int(h.bpl));
        EXPECT_EQ(sy, int(h.baseline));
        EXPECT_EQ(sx >> 1, int(h.spacer));
        // Each of the 227 characters takes a 4-byte offset, two size bytes and a cell of sy rows.
        EXPECT_EQ(227 * (sy * bpl + 6), int(h.size));
        EXPECT_EQ(29, int(h.startchar));
        EXPECT_EQ(255, int(h.endchar));
        EXPECT_EQ(1, int(h.distance));
        EXPECT_EQ(1, int(h.bpp));
        EXPECT_EQ(2, int(h.usedcolors));
        EXPECT_EQ(0, int(h.flags));
        EXPECT_EQ(0, int(h.numofsubfonts));
        EXPECT_EQ(0, std::memcmp(h.fonttype, "BMP1", 4));
        const uint8_t* block = selbase(h.data);
        int compared = 0;
        for (int c = 29; c < 256; ++c) {
            const int i = c - 29;
            // All cells have the same length, so the offsets follow from the character's index,
            // and an absent character still occupies a cell, with width and height 0.
            const uint32_t pos = uint32_t(227 * 4 + i * (sy * bpl + 2));
            ASSERT_EQ(pos, test::get32(block + 4 * i)) << c;
            const ref_glyph& r = ref.g[c];
            if (!r.present) {
                EXPECT_EQ(0, block[pos]) << c;
                EXPECT_EQ(0, block[pos + 1]) << c;
                continue;
            }
            const int span = r.rastw + r.xo;
            // A space has an empty outline, so its span is 1 and span - 1 would make it zero wide;
            // its advance is stored instead.
            EXPECT_EQ((c == 32 ? r.adv : (span ? span - 1 : 0)) & 0xFF, block[pos]) << c;
            EXPECT_EQ((r.rasth + r.yo + last) & 0xFF, block[pos + 1]) << c;
            // Every bit of the cell, against the reference placed in it.
            int bad = 0;
            // Runs over whole bytes, so stray bits in the padding right of sx are found as well.
            for (int row = 0; row < sy; ++row)
                for (int col = 0; col < bpl * 8; ++col) {
                    // The generated font has the leftmost pixel in the lowest bit, the reverse of
                    // FreeType's order.
                    const bool got = (block[pos + 2 + row * bpl + col / 8] >> (col % 8)) & 1;
                    // Vertically the picture is moved by yo + last. Horizontally xo is not
                    // applied: the raster starts at the cell's left edge and xo only adds to the
                    // width.
                    const int ry = row - (r.yo + last) - r.first_row, rx = col - r.bl;
                    bool want = false;
                    // The row test comes first because bits[0] does not exist for an empty bitmap
                    // such as the space.
                    if (ry >= 0 && ry < int(r.bits.size()) && rx >= 0 && rx < int(r.bits[0].size()))
                        want = r.bits[size_t(ry)][size_t(rx)];
                    if (got != want) ++bad;
                }
            EXPECT_EQ(0, bad) << "character " << c << " at " << pts << " points";
            ++compared;
        }
        // Guards against a pass in which nearly all characters were absent and nothing was
        // compared.
        EXPECT_GT(compared, 180);
    }
}

TEST(TrueType, TwelvePointsIsSixteenPixelsPerEm) {
    if (!have_dejavu()) GTEST_SKIP();
    tttf f;
    ASSERT_TRUE(f.init(dejavu));
    f.setfontsize(12);
    EXPECT_EQ(768, f.metrics.pointsize);
    EXPECT_EQ(16, f.metrics.y_ppem);
    EXPECT_EQ(96, f.metrics.x_resolution);
    // A glyph whose top is 12 pixels above the baseline starts in row 0 of a line.
    tcharpic* p = f.getcharpic('H');
    ASSERT_NE(nullptr, p);
    ASSERT_TRUE(p->has_bitmap());
    reference ref(12);
    EXPECT_EQ(ref.g[int('H')].yo, p->yo);
    EXPECT_EQ(0, p->yo) << "the top of H lies 12 pixels above the baseline at 16 pixels per em";
}

TEST(TrueType, SpaceAndCodesBelowTheRange) {
    if (!have_dejavu()) GTEST_SKIP();
    tttf f;
    ASSERT_TRUE(f.init(dejavu));
    f.setfontsize(12);
    reference ref(12);
    EXPECT_EQ(ref.g[32].adv, f.width(" "));
    // The difference between two characters and one is a single distance plus spacer, here 1 +
    // half the cell width.
    EXPECT_EQ(1 + (f.font.sizex >> 1), f.width(std::string("\x05\x05", 2)) - f.width(std::string("\x05", 1)));
    EXPECT_EQ(int(f.font.spacer), f.width(std::string("\x10", 1)));
    test::target t(32, false, 40, 40);
    f.write(t.s, 5, 5, "   ", 0xFFFFFF);
    EXPECT_EQ(0, test::compare(t, test::canvas(40, 40), "ttf_space"));
}

TEST(TrueType, SecondBuildAtTheSameSizeIsIdentical) {
    if (!have_dejavu()) GTEST_SKIP();
    tttf f;
    ASSERT_TRUE(f.init(dejavu));
    f.setfontsize(12);
    // Header and data are copied now because the size changes below build the font anew.
    const tfont first = f.font;
    const std::vector<uint8_t> data(selbase(first.data), selbase(first.data) + first.size);
    f.setfontsize(24);
    f.setfontsize(12);
    tfont again = f.font;
    // The handle may differ between builds, so it is made equal before the headers are compared
    // byte by byte.
    again.data = first.data;
    EXPECT_EQ(0, std::memcmp(&first, &again, sizeof first));
    ASSERT_EQ(first.size, f.font.size);
    EXPECT_EQ(0, std::memcmp(data.data(), selbase(f.font.data), data.size()));
}

// The header (with its handle) and data block of the current font.
std::vector<uint8_t> font_bytes(const tttf& f) {
    std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(&f.font),
                           reinterpret_cast<const uint8_t*>(&f.font) + sizeof f.font);
    // The handle is followed only when a font is loaded; size gives the length of its block.
    if (f.loaded()) b.insert(b.end(), selbase(f.font.data), selbase(f.font.data) + f.font.size);
    return b;
}

TEST(TrueType, SizesWhoseGlyphsDoNotFitAreRefusedAndTheFontStays) {
    if (!have_dejavu()) GTEST_SKIP();
    tttf f;
    ASSERT_TRUE(f.init(dejavu));
    ASSERT_EQ(errnoerror, f.setfontsize(12));
    const std::vector<uint8_t> at12 = font_bytes(f);
    const int32_t w12 = f.width("W");
    struct refusal {
        double points;
        uint16_t code;
    };
    // 'W' is 286 pixels wide at 200 points; from 65,535 points the engine takes no size at all.
    for (const refusal& r :
         {refusal{200, errtoolarge}, refusal{8000, errtoolarge}, refusal{32768, errtoolarge},
          refusal{65535, errrangeerror}, refusal{1e12, errrangeerror}}) {
        EXPECT_EQ(r.code, f.setfontsize(r.points)) << r.points;
        // The bytes include the handle, so even an identical block rebuilt under another handle
        // would count as a change.
        EXPECT_EQ(at12, font_bytes(f)) << r.points;
        EXPECT_EQ(768, f.metrics.pointsize) << r.points;
        EXPECT_EQ(w12, f.width("W")) << r.points;
        // A refused size must leave no glyph pictures behind. This is checked before getcharpic is
        // called below.
        for (const tcharpic* p : f.charmap) EXPECT_EQ(nullptr, p);
    }
    // The instance went back to the kept size too: a glyph rendered now is one of 12 points.
    reference ref12(12);
    tcharpic* p = f.getcharpic('W');
    ASSERT_TRUE(p && p->has_bitmap());
    EXPECT_EQ(ref12.g[int('W')].rastw, p->raster.Width);

    // A large size that fits keeps every width as it is, not cut to a byte.
    ASSERT_EQ(errnoerror, f.setfontsize(150));
    reference ref(150);
    const ref_glyph& w = ref.g[int('W')];
    EXPECT_GT(w.rastw + w.xo - 1, 200);
    EXPECT_EQ(w.rastw + w.xo - 1, f.width("W"));
}

TEST(TrueType, FileCutAfterOpeningStillRenders) {
    if (!have_dejavu()) GTEST_SKIP();
    const std::string copy = std::string(PELRIN_TEST_BINARY_DIR) + "/cut_font.ttf";
    std::filesystem::copy_file(dejavu, copy, std::filesystem::copy_options::overwrite_existing);
    tttf f;
    ASSERT_TRUE(f.init(copy));
    ASSERT_EQ(errnoerror, f.setfontsize(12));
    const std::vector<uint8_t> at12 = font_bytes(f);
    // From here the path holds no data, so both rebuilds have to work from what init kept. The
    // step to 24 points makes the return to 12 a real rebuild.
    std::filesystem::resize_file(copy, 0);
    ASSERT_EQ(errnoerror, f.setfontsize(24));
    ASSERT_EQ(errnoerror, f.setfontsize(12));
    std::vector<uint8_t> again = font_bytes(f);
    // The block's handle may differ; everything else is the same font.
    std::memcpy(&again[offsetof(tfont, data)], &at12[offsetof(tfont, data)], 2);
    EXPECT_EQ(at12, again);
    std::filesystem::remove(copy);
}

TEST(TrueType, EngineLivesWhileObjectsDo) {
    if (!have_dejavu()) GTEST_SKIP();
    EXPECT_EQ(0, tttf::live_count());
    {
        tttf a, b;
        ASSERT_TRUE(a.init(dejavu));
        EXPECT_EQ(1, tttf::live_count());
        ASSERT_TRUE(b.init(dejavu));
        EXPECT_EQ(2, tttf::live_count());
        // close gives up a's share at once, and its destructor must not count it again: the total
        // after the scope is 0, not -1.
        a.close();
        EXPECT_EQ(1, tttf::live_count());
        EXPECT_FALSE(a.loaded());
        EXPECT_TRUE(b.loaded());
    }
    EXPECT_EQ(0, tttf::live_count());
    tttf bad;
    EXPECT_FALSE(bad.init("/nonexistent/font.ttf"));
    EXPECT_EQ(0, tttf::live_count());
    const std::string junk = std::string(PELRIN_TEST_BINARY_DIR) + "/not_a_font.ttf";
    // The temporary stream closes at the end of this statement, so the text is on disk before init
    // reads it.
    std::ofstream(junk) << "this is not a TrueType file";
    EXPECT_FALSE(bad.init(junk));
    EXPECT_EQ(0, tttf::live_count());
    EXPECT_EQ(0, bad.width("abc"));
}

TEST(TrueType, FastAndGeneralPathsDrawTheSame) {
    if (!have_dejavu()) GTEST_SKIP();
    tttf f;
    ASSERT_TRUE(f.init(dejavu));
    f.setfontsize(12);
    const std::string s = "Pelrin draws text: 0123 jgq!";
    for (uint16_t bpp : {16, 24, 32}) {
        test::target a(bpp, false, 320, 40), b(bpp, false, 320, 40);
        f.setfontattributes(0, 0, 0);
        f.write(a.s, 4, 6, s, 0x7BEF);
        // On a black surface adding a colour gives the colour itself, so both settings must leave
        // the same pixels. This holds only while the string's glyphs do not overlap.
        f.setfontattributes(0, 0, textadd);
        f.write(b.s, 4, 6, s, 0x7BEF);
        f.setfontattributes(0, 0, 0);
        test::canvas want(320, 40);
        // The picture drawn with textadd serves as the expected one for the plain drawing.
        want.px = b.picture();
        EXPECT_EQ(0, test::compare(a, want, "ttf_paths"));
        int lit = 0;
        for (uint32_t v : want.px) lit += v != 0;
        // Two blank surfaces would also be equal, so some text must really have been drawn.
        EXPECT_GT(lit, 100);
    }
}

} // namespace
} // namespace pelrin
