// 1-bit text: the fast path and the general path against an independent model, on every depth,
// linear and banked; alignment, rotation, clipping, underline, strike-out, add and absent glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "font/text_support.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {
namespace {

using test::canvas;
using test::model_glyph;
using test::target;

// A proportional font of codes A..F: a glyph wider than one byte, a declared width beyond the
// drawn columns, an empty glyph, and E whose table entry points outside the block.
constexpr uint8_t dist = 1;
// The pen moves w + dist past a glyph but dist + spacer = 6 past an absent character. A width
// leaves out the dist behind the last character, so a lone absent one measures 5.
constexpr int32_t spacer = 5;
constexpr uint16_t baseline = 4;

// E is left out because its table entry is spoiled in var_font_file, so the model must treat it as
// absent, like G. F is different: it is present with width 0, and moves the pen by dist alone.
const std::map<int, model_glyph>& glyphs() {
    static const std::map<int, model_glyph> g = {
        {'A', {3, {"#.#", ".#.", "###", "#.#"}}},
        {'B', {10, {"##########", "#........#", "#.######.#", "#........#", "##########"}}},
        {'C', {1, {"#", "#", "#", "#", "#"}}},
        {'D', {4, {"##..", ".##."}}},
        {'F', {0, {}}},
    };
    return g;
}

// The file form of glyphs(), with two bytes per row because B is 10 pixels wide. The declared
// width g.w goes into the glyph record, not the length of the rows. sizex and space can be varied
// for the tests of fixed pitch and of extreme spacers.
std::vector<uint8_t> var_font_file(int32_t flags = 0, uint16_t sizex = 10, int32_t space = spacer) {
    test::headvals h;
    h.flags = flags;
    h.sub.start = 'A', h.sub.end = 'F', h.sub.bpl = 2, h.sub.distance = dist, h.sub.spacer = space;
    h.sub.sizex = sizex, h.sub.sizey = 5, h.sub.baseline = baseline;
    test::bitset_map m;
    for (auto& [c, g] : glyphs()) m[c] = test::bitglyph{g.rows, g.w};
    auto data = test::bit_data('A', 'F', 2, {m});
    // Must follow bit_data, which has pointed E at the shared empty record: entry 4, at byte 16,
    // now leads far outside the block.
    test::put32(data, ('E' - 'A') * 4, 0xFFFF0000u);
    return test::make_file(h, data);
}

// Keeps the source stream beside the font loaded from it; init does not close the stream, so src
// does on destruction. The check is an EXPECT because the ASSERT macros return from the function
// and cannot be used in a constructor.
struct font_obj {
    test::mem_source src;
    tplr f;
    explicit font_obj(const std::vector<uint8_t>& bytes) : src(bytes) { EXPECT_TRUE(f.init(src.stream)); }
};

// Direction of the text: none is left to right, up is drawn for an angle of 90 and down for 270.
enum class rot { none, up, down };

// The model: the pen arithmetic and pixel placement of the documented drawing rules.
void model(canvas& cv, const std::map<int, model_glyph>& gl, int x, int y, const std::string& s, uint32_t col,
           rot r = rot::none, int vx = 0, int vy = 0, int vw = 1 << 20, int vh = 1 << 20,
           int64_t absent = dist + spacer) {
    // The pen runs along x for level text and along y for both quarter turns. It has 64 bits so
    // that a spacer near the limits of int32_t cannot overflow it.
    int64_t p = r == rot::none ? x : y;
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        // Upward text is walked from its last character, because the pen still moves down the
        // screen and the end of the string belongs at the top.
        const int ch = (unsigned char)s[size_t(r == rot::up ? n - 1 - i : i)];
        auto it = gl.find(ch);
        if (it == gl.end()) {
            p += absent;
            continue;
        }
        const model_glyph& g = it->second;
        const int h = int(g.rows.size());
        for (int rr = 0; rr < h; ++rr)
            for (int c = 0; c < g.w && c < int(g.rows[size_t(rr)].size()); ++c) {
                if (g.rows[size_t(rr)][size_t(c)] != '#') continue;
                int64_t px = p + c, py = y + rr;
                // Column 0 is the lowest: with p = 10 and a width of 3, columns 0, 1 and 2 land on
                // y 13, 12 and 11. Rows go to the right from x.
                if (r == rot::up) px = x + rr, py = p + g.w - c;
                // The mirror case: columns go down from p, and row 0 is the rightmost, at x + h. A
                // glyph 4 high fills x + 4 down to x + 1.
                if (r == rot::down) px = x + h - rr, py = p + c;
                // Clipping is tested in viewport coordinates, and the viewport's origin is added
                // only afterwards.
                if (px >= 0 && py >= 0 && px < vw && py < vh) cv.set(vx + int(px), vy + int(py), col);
            }
        p += g.w + dist;
    }
}

// Adds dist behind each character and takes the last one off again: AB gives 3 + 1 + 10 = 14. An
// empty string gives -dist, so a caller who may pass one has to deal with that.
int model_width(const std::string& s) {
    int t = 0;
    for (unsigned char c : s) {
        auto it = glyphs().find(c);
        t += dist + (it == glyphs().end() ? spacer : it->second.w);
    }
    return t - dist;
}

struct surface_kind {
    uint16_t bpp;
    bool banked;
};
const surface_kind kinds[] = {{15, false}, {16, false}, {24, false}, {32, false},
                              {15, true},  {16, true},  {32, true}};

// The 15-bit colour keeps bit 15 clear, and the colour for 24 and 32 bits keeps the top byte
// clear, so the same value can be expected back from the screen.
uint32_t colour_for(uint16_t bpp) { return bpp == 15 ? 0x5AB5u : bpp == 16 ? 0xB5AEu : 0x00C08040u; }

TEST(BitmapText, FastAndGeneralPathsMatchTheModelOnEveryDepth) {
    font_obj fo(var_font_file());
    // Mixes the cases that move the pen differently: G lies just above the font's range and ?
    // below it, E has a bad table entry, and F is empty.
    const std::string s = "ABGCDEBAF?A";
    for (auto k : kinds) {
        SCOPED_TRACE(testing::Message() << k.bpp << (k.banked ? " banked" : " linear"));
        // Rows of 4000 and 2000 bytes cross a 64 KiB window in the middle of a row; strings are
        // placed across those rows.
        const uint16_t w = 1000, h = 72;
        const uint32_t col = colour_for(k.bpp);
        // The place {760, 30} puts a B on pixels 764..773 of rows 30..34. Row 32 meets a window
        // end at pixel 768 on both banked sizes: 131072 - 32 * 4000 = 3072 bytes at 4 bytes a
        // pixel, and 65536 - 32 * 2000 = 1536 at 2.
        const int places[][2] = {{3, 2}, {370, 14}, {760, 30}, {0, 60}, {900, 66}};
        canvas want(w, h);
        for (auto& pl : places) model(want, glyphs(), pl[0], pl[1], s, col);
        for (int32_t flags : {0, textadd}) {
            SCOPED_TRACE(flags ? "general path" : "fast path");
            target t(k.bpp, k.banked, w, h);
            fo.f.setfontattributes(0, 0, flags); // adding to black draws the colour itself
            for (auto& pl : places) fo.f.write(t.s, pl[0], pl[1], s, int32_t(col));
            EXPECT_EQ(0, test::compare(t, want, "fast_general"));
        }
    }
}

TEST(BitmapText, FastPathHonoursTheDisplayOffset) {
    font_obj fo(var_font_file());
    for (int32_t flags : {0, textadd}) {
        // The picture starts one row and seven pixels into the block, 284 bytes, so a path that
        // ignored the offset would draw into the bytes checked at the end.
        test::linear_buffer buf(64 * 4 * 16, 4 * 7 + 64 * 4);
        tpelrin s;
        buf.setup(s, 32, 64, 16, 64 * 4);
        fo.f.setfontattributes(0, 0, flags);
        fo.f.write(s, 3, 2, "ABDC", 0x00ABCDEF);
        canvas want(64, 16);
        model(want, glyphs(), 3, 2, "ABDC", 0x00ABCDEF);
        int bad = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                uint32_t v;
                std::memcpy(&v, buf.video() + y * 256 + x * 4, 4);
                bad += v != want.px[size_t(y) * 64 + size_t(x)];
            }
        EXPECT_EQ(0, bad) << (flags ? "general path" : "fast path");
        for (int i = 0; i < 4 * 7 + 256; ++i) EXPECT_EQ(0, buf.block()[i]) << "nothing before the offset";
    }
    fo.f.setfontattributes(0, 0, 0);
}

TEST(BitmapText, WidthsHeightsAndAbsentCharacters) {
    font_obj fo(var_font_file());
    struct row {
        const char* s;
        int width, height;
    } rows[] = {
        {"A", 3, 4}, {"AB", 3 + 1 + 10, 5}, {"G", spacer, 0}, {"E", spacer, 0}, {"AGA", 3 + 1 + 5 + 1 + 3, 4},
        {"F", 0, 0}, {"DC", 4 + 1 + 1, 5},  {"", 0, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(r.width, fo.f.width(r.s));
        // The factor is 0 for the empty string, for which model_width gives -1, and 1 otherwise.
        EXPECT_EQ(model_width(r.s) * (r.s[0] != 0), fo.f.width(r.s));
        EXPECT_EQ(r.height, fo.f.height(r.s));
        // Turned a quarter (or any angle but 0 and 180) the two exchange.
        for (double a : {90.0, 270.0, 45.0}) {
            fo.f.fnangle = a;
            EXPECT_EQ(r.height, fo.f.width(r.s));
            EXPECT_EQ(r.width, fo.f.height(r.s));
        }
        fo.f.fnangle = 180;
        EXPECT_EQ(r.width, fo.f.width(r.s));
        fo.f.fnangle = 0;
    }
}

TEST(BitmapText, RandomPositionsWidenMeasuresOfEveryKind) {
    test::headvals h;
    h.flags = fnanipos;
    h.sub.start = 'A', h.sub.end = 'B', h.sub.rx = 4, h.sub.ry = 3, h.sub.distance = 2;
    test::bitset_map m{{'A', {{"###", "#.#"}}}};
    test::mem_source src(test::make_file(h, test::bit_data('A', 'B', 1, {m})));
    tplr f;
    ASSERT_TRUE(f.init(src.stream));
    // Two glyphs of 3 with a distance of 2 make 8, and rx adds its 4 once for the whole string,
    // not per character; ry widens the height of 2 in the same way.
    EXPECT_EQ(3 + 2 + 3 + 4, f.width("AA"));
    EXPECT_EQ(2 + 3, f.height("AA"));
    // 1-bit glyphs themselves are not moved.
    target t(32, false, 20, 8);
    f.write(t.s, 1, 1, "AA", 0xFF);
    canvas want(20, 8);
    // The model always steps by dist, which is 1, but this font has a distance of 2, so each A is
    // placed by a call of its own.
    model(want, {{'A', {3, {"###", "#.#"}}}}, 1, 1, "A", 0xFF);
    model(want, {{'A', {3, {"###", "#.#"}}}}, 1 + 3 + 2, 1, "A", 0xFF);
    EXPECT_EQ(0, test::compare(t, want, "anipos_bits"));
}

TEST(BitmapText, SystemFontMeasuresAndAlignsRight) {
    ASSERT_TRUE(sysfont.loaded());
    EXPECT_EQ(40, sysfont.width("Hello"));
    EXPECT_EQ(8, sysfont.height("Hello"));
    std::map<int, model_glyph> sys;
    const uint8_t* data = systemfont_image() + 128;
    for (int c = 0; c < 256; ++c) {
        model_glyph g{8, {}};
        for (int r = 0; r < 8; ++r) {
            std::string row;
            // Bit 0 is the leftmost pixel of the row.
            for (int x = 0; x < 8; ++x) row += (data[1024 + 10 * c + 2 + r] >> x & 1) ? '#' : '.';
            g.rows.push_back(row);
        }
        sys[c] = g;
    }
    for (int align : {textleft, textright, textcentered}) {
        target t(32, false, 160, 20);
        sysfont.setfontattributes(align, texttop, 0);
        sysfont.write(t.s, 100, 5, "Hello", 0xFFFFFF);
        // sysfont is shared with other tests, so its attributes are put back as soon as the text
        // is drawn.
        sysfont.setfontattributes(0, 0, 0);
        canvas want(160, 20);
        // Hello is 40 wide: right-aligned at 100 it starts at 60, centred at 80.
        const int start = align == textright ? 60 : (align == textcentered ? 80 : 100);
        int p = start;
        for (char c : std::string("Hello")) {
            // One call per character, because the system font advances by exactly 8 while the
            // model would add dist between characters.
            model(want, {{c, sys[c]}}, p, 5, std::string(1, c), 0xFFFFFF);
            p += 8;
        }
        EXPECT_EQ(0, test::compare(t, want, "sys_align")) << "alignment " << align;
    }
    // Bottom and centred vertical alignment move the text up by its height.
    target t(32, false, 40, 30);
    sysfont.setfontattributes(textleft, textbottom, 0);
    sysfont.write(t.s, 0, 20, "I", 0xFF);
    sysfont.setfontattributes(0, 0, 0);
    canvas want(40, 30);
    // Aligned to the bottom at 20, text 8 high starts at 12.
    model(want, {{'I', sys['I']}}, 0, 12, "I", 0xFF);
    EXPECT_EQ(0, test::compare(t, want, "sys_bottom"));
}

TEST(BitmapText, QuarterTurnsAndOtherAngles) {
    font_obj fo(var_font_file());
    const std::string s = "ABGD";
    struct turn_case {
        double angle;
        // 45 and 180 expect level text: only the exact quarter turns change the drawing, even
        // though 45 already exchanges width and height when measuring.
        rot r;
    } cases[] = {{90, rot::up}, {270, rot::down}, {45, rot::none}, {180, rot::none}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.angle);
        target t(32, false, 64, 64);
        fo.f.fnangle = c.angle;
        fo.f.write(t.s, 20, 10, s, 0x123456);
        fo.f.fnangle = 0;
        canvas want(64, 64);
        model(want, glyphs(), 20, 10, s, 0x123456, c.r);
        EXPECT_EQ(0, test::compare(t, want, "turns"));
    }
    // Upward text: the last character nearest the top, the first column of the first glyph at the
    // bottom of its band.
    target t(32, false, 64, 64);
    fo.f.fnangle = 90;
    fo.f.write(t.s, 20, 10, "AC", 0xFF);
    fo.f.fnangle = 0;
    // C is placed first, with p = 10 and width 1, so its column 0 is at y 11. The pen then moves
    // to 12, and column 0 of A, which is 3 wide, falls on 15.
    EXPECT_EQ(0xFFu, t.at(20, 10 + 1)) << "C (last) at the top";
    EXPECT_EQ(0xFFu, t.at(20, 10 + 2 + 3)) << "A's column 0, row 0 at p + w";
}

TEST(BitmapText, ClippedAtTheBottomOfTheViewport) {
    font_obj fo(var_font_file());
    for (int32_t flags : {0, textadd}) {
        for (auto k : kinds) {
            SCOPED_TRACE(testing::Message() << k.bpp << (k.banked ? " banked " : " linear ") << flags);
            target t(k.bpp, k.banked, 80, 30);
            setviewport(t.s, 5, 4, 70, 20);
            const uint32_t col = colour_for(k.bpp);
            fo.f.setfontattributes(0, 0, flags);
            fo.f.write(t.s, 2, t.s.maxy, "ABC", int32_t(col));
            // Starts one row below the viewport and must leave no trace, so the model is not given
            // this text at all.
            fo.f.write(t.s, 40, t.s.maxy + 1, "ABC", int32_t(col));
            canvas want(80, 30);
            // The corners of the viewport are inclusive: 70 - 5 + 1 = 66 columns and 20 - 4 + 1 =
            // 17 rows.
            model(want, glyphs(), 2, t.s.maxy, "ABC", col, rot::none, 5, 4, 66, 17);
            EXPECT_EQ(0, test::compare(t, want, "clip_maxy"));
        }
    }
    fo.f.setfontattributes(0, 0, 0);
}

TEST(BitmapText, TextRightOfOrBelowTheViewportDrawsNothingNotEvenLines) {
    font_obj fo(var_font_file());
    fo.f.setfontattributes(0, 0, textunderline | textstrikeout);
    target t(32, false, 50, 50);
    setviewport(t.s, 0, 0, 39, 39);
    // The lines begin one pixel before the text, here at 39, which is still inside the viewport.
    // Clipping alone would therefore leave a dot; the whole call has to be dropped.
    fo.f.write(t.s, 40, 5, "AB", 0xFF);
    fo.f.write(t.s, 5, 40, "AB", 0xFF);
    EXPECT_EQ(0, test::compare(t, canvas(50, 50), "outside"));
}

TEST(BitmapText, UnderlineAndStrikeOutOnAShiftedViewport) {
    font_obj fo(var_font_file());
    const std::string s = "ABD";
    const int W = model_width(s);
    const int half = fo.f.height("abcde") >> 1; // no glyphs for lower case: 0
    for (int32_t extra : {0, textadd}) {
        SCOPED_TRACE(extra ? "general path" : "fast path");
        target t(32, false, 80, 60);
        setviewport(t.s, 10, 20, 69, 49);
        fo.f.setfontattributes(0, 0, textunderline | textstrikeout | extra);
        // The green channel is full already, so where the strike-out crosses glyph pixels the
        // result is the same whether colours are replaced or added.
        fo.f.write(t.s, 6, 3, s, 0x00FF00);
        canvas want(80, 60);
        model(want, glyphs(), 6, 3, s, 0x00FF00, rot::none, 10, 20);
        // Both lines start one pixel before the text and end one behind it. ABD is 19 wide, so
        // they cover 21 pixels, 5..25, with the underline on row 3 + 4 + 2 = 9 and the strike-out
        // on row 3.
        for (int x = 6 - 1; x < 6 - 1 + W + 2; ++x) {
            want.set(10 + x, 20 + 3 + baseline + 2, 0x00FF00);
            want.set(10 + x, 20 + 3 + half, 0x00FF00);
        }
        EXPECT_EQ(0, test::compare(t, want, "underline"));
    }
    // Turned a quarter the lines run down the side of the band.
    for (double a : {90.0, 270.0}) {
        SCOPED_TRACE(a);
        target t(32, false, 80, 60);
        fo.f.setfontattributes(0, 0, textunderline);
        fo.f.fnangle = a;
        fo.f.write(t.s, 30, 10, s, 0xFF);
        fo.f.fnangle = 0;
        canvas want(80, 60);
        model(want, glyphs(), 30, 10, s, 0xFF, a == 90 ? rot::up : rot::down);
        // Turned up, the foot of the letters faces right and the underline is at 30 + 4 + 2 = 36;
        // turned down, it faces left and the line is at 28.
        const int lx = a == 90 ? 30 + baseline + 2 : 30 - 2;
        for (int y = 10 - 1; y < 10 - 1 + W + 2; ++y) want.set(lx, y, 0xFF);
        EXPECT_EQ(0, test::compare(t, want, "underline_turned"));
    }
    fo.f.setfontattributes(0, 0, 0);
}

TEST(BitmapText, LinesOfTheSystemFontAtEveryAngle) {
    // The system font: baseline 8, "abcde" 40 wide and 8 high.
    const std::string s = "Pelrin";
    const int W = 48, x = 30, y = 60;
    struct line_case {
        // Expected line for an angle and a flag. The strike-out at 270 starts at y instead of y -
        // 1, with the same length. At 45 degrees len is 0: no line is expected at all.
        double angle;
        int32_t flags;
        bool vertical;
        int at, from, len; // x (or y) of the line, its start and length
    } cases[] = {
        {0, textunderline, false, y + 8 + 2, x - 1, W + 2},  {0, textstrikeout, false, y + 4, x - 1, W + 2},
        {90, textunderline, true, x + 8 + 2, y - 1, W + 2},  {90, textstrikeout, true, x + 4, y - 1, W + 2},
        {270, textunderline, true, x - 2, y - 1, W + 2},     {270, textstrikeout, true, x + 8 - 4, y, W + 2},
        {45, textunderline | textstrikeout, false, 0, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.flags);
        // The same text is drawn without and with lines. The plain picture serves as the expected
        // background, so this test judges the lines alone and does not depend on the glyph model.
        target plain(32, false, 140, 140), lined(32, false, 140, 140);
        sysfont.fnangle = c.angle;
        sysfont.setfontattributes(0, 0, 0);
        sysfont.write(plain.s, x, y, s, 0xFF);
        sysfont.setfontattributes(0, 0, c.flags);
        sysfont.write(lined.s, x, y, s, 0xFF);
        sysfont.setfontattributes(0, 0, 0);
        sysfont.fnangle = 0;
        canvas want(140, 140);
        want.px = plain.picture();
        for (int i = 0; i < c.len; ++i) {
            if (c.vertical)
                want.set(c.at, c.from + i, 0xFF);
            else
                want.set(c.from + i, c.at, 0xFF);
        }
        EXPECT_EQ(0, test::compare(lined, want, "lines"));
    }
}

TEST(BitmapText, AddAndSubtractSaturatePerChannel) {
    font_obj fo(var_font_file());
    // With the colour 0xC83200 on 0x646464, adding gives 0x64 + 0xC8 = 0x12C, held at 0xFF, then
    // 0x96 and 0x64; subtracting gives 0 instead of a negative red, then 0x32 and 0x64.
    struct mix {
        int32_t flags;
        uint32_t bg, col, want;
    } cases[] = {
        {textadd, 0x646464, 0xC83200, 0xFF9664},
        {textsub, 0x646464, 0xC83200, 0x003264},
        {textadd | textsub, 0x646464, 0xC83200, 0xFF9664}, // both: adding wins
    };
    for (auto& c : cases) {
        target t(32, false, 20, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) t.s.putpixel(x, y, c.bg);
        fo.f.setfontattributes(0, 0, c.flags);
        fo.f.write(t.s, 2, 2, "C", int32_t(c.col));
        EXPECT_EQ(c.want, t.at(2, 2) & 0xFFFFFF) << std::hex << c.flags;
        EXPECT_EQ(c.bg, t.at(3, 2) & 0xFFFFFF) << "background beside the glyph untouched";
    }
    // 16 bits: red 5, green 6, blue 5 bits, each saturating on its own.
    target t(16, false, 20, 10);
    // Adding gives red 20 + 20 = 40, held at 31, green 40 + 10 = 50, which fits its 6 bits, and
    // blue 30 + 5 = 35, held at 31. A carry out of blue would change green.
    const uint32_t bg = (20u << 11) | (40u << 5) | 30u, col = (20u << 11) | (10u << 5) | 5u;
    for (int x = 0; x < 20; ++x) t.s.putpixel(x, 2, bg);
    fo.f.setfontattributes(0, 0, textadd);
    fo.f.write(t.s, 2, 2, "C", int32_t(col));
    EXPECT_EQ((31u << 11) | (50u << 5) | 31u, t.at(2, 2));
    fo.f.setfontattributes(0, 0, 0);
}

TEST(BitmapText, FixedFontWithAnOverwideGlyphStaysInsideTheViewport) {
    // Fixed pitch of 3 claimed, but B is 10 wide: width() counts 3 per character.
    font_obj fo(var_font_file(fnfixed, 3));
    EXPECT_EQ(3 * (3 + dist) - dist, fo.f.width("BBB"));
    for (auto k : kinds) {
        SCOPED_TRACE(testing::Message() << k.bpp << (k.banked ? " banked" : " linear"));
        target t(k.bpp, k.banked, 60, 12);
        setviewport(t.s, 0, 0, 29, 11);
        const uint32_t col = colour_for(k.bpp);
        // x is 29 - 11 = 18. The glyphs still advance by their real width plus 1, so the first B
        // covers 18..27, the second shows just its first column at 29, and the third, at 40, is
        // outside.
        const int x = 29 - fo.f.width("BBB"); // the fast path's entry test just holds
        fo.f.write(t.s, x, 1, "BBB", int32_t(col));
        canvas want(60, 12);
        model(want, glyphs(), x, 1, "BBB", col, rot::none, 0, 0, 30, 12);
        EXPECT_EQ(0, test::compare(t, want, "fixed_overwide"));
    }
}

TEST(BitmapText, HostileSpacersStayInsideTheViewport) {
    // A spacer of -7 moves the pen back by 6 for each G, so B is drawn at 18, over the A at 20.
    // The extremes would overflow a 32-bit pen, and 65536 - 9 with the distance added would look
    // like -8 to 16-bit arithmetic and bring the text back into view.
    for (int32_t sp : {-7, -1000, INT32_MIN, INT32_MAX, 65536 - 9}) {
        font_obj fo(var_font_file(0, 10, sp));
        for (auto k : kinds) {
            SCOPED_TRACE(testing::Message() << sp << " " << k.bpp << (k.banked ? " banked" : " linear"));
            for (int32_t flags : {0, textadd}) {
                target t(k.bpp, k.banked, 90, 16);
                // The viewport lies inside the surface with a margin on each side, so pixels drawn
                // outside it are found by the comparison.
                setviewport(t.s, 10, 2, 69, 13);
                const uint32_t col = colour_for(k.bpp);
                fo.f.setfontattributes(0, 0, flags);
                fo.f.write(t.s, 20, 1, "AGBGGA", int32_t(col));
                canvas want(90, 16);
                model(want, glyphs(), 20, 1, "AGBGGA", col, rot::none, 10, 2, 60, 12, dist + int64_t(sp));
                // Glyphs pulled back over each other add up on the adding path.
                EXPECT_EQ(0, flags ? test::compare_lit(t, want, "hostile_spacer")
                                   : test::compare(t, want, "hostile_spacer"));
            }
        }
    }
}

TEST(BitmapText, FixedFontOutOfRangeAdvancesByCellWidth) {
    font_obj fo(var_font_file(fnfixed, 7));
    target t(32, false, 60, 12);
    fo.f.write(t.s, 0, 0, "GA", 0xFF);
    canvas want(60, 12);
    // In a fixed font the absent G takes a cell of sizex instead of the spacer: 7 + 1 = 8, so A
    // starts at 8, not at 6.
    model(want, glyphs(), 0, 0, "GA", 0xFF, rot::none, 0, 0, 1 << 20, 1 << 20, dist + 7);
    EXPECT_EQ(0, test::compare(t, want, "fixed_absent"));
}

TEST(BitmapText, NotLoadedFontsMeasureZeroAndDrawNothing) {
    // The object is used without a call of init, so measuring and drawing must cope with a record
    // that has no block.
    tplr f;
    target t(32, false, 10, 10);
    EXPECT_EQ(0, f.width("abc"));
    EXPECT_EQ(0, f.height("abc"));
    f.write(t.s, 0, 0, "abc", 0xFF);
    EXPECT_EQ(0, test::compare(t, canvas(10, 10), "not_loaded"));
}

} // namespace
} // namespace pelrin
