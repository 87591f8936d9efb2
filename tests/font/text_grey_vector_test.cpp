// Grey-level fonts (colour levels, transparency, random displacement, the animation sub-font) and
// stroked fonts (scale, first-point rule, rotation).
#include <gtest/gtest.h>

#include "font/text_support.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/platform/random.h"

namespace pelrin {
namespace {

using test::canvas;
using test::target;

// Builds small grey-level and stroked fonts in memory, loads them through tplr, draws short
// strings and compares the surface with expected pixels. For grey text, grey_data lays out the
// glyph block, grey_head gives the header, font_obj loads both, and model_grey repeats the pen
// arithmetic on a canvas that test::compare holds against the target. Stroked text has no such
// model: those tests look at chosen end points and count lit pixels. Size, angle, attributes and
// the last colour table stay in the font object between calls, and RandSeed is shared by the whole
// program, so the order of calls inside a test matters.
struct grey_glyph {
    int32_t addx, addy;
    uint32_t w, h;
    std::vector<uint8_t> px;
};
using grey_set = std::map<int, grey_glyph>;

// The block is one offset table of n * count entries, then a 40-byte record per sub-font when
// there are several, then the glyphs, each a 16-byte header and its pixels. With more than one
// sub-font recs needs an entry for each, or at() throws.
std::vector<uint8_t> grey_data(uint16_t start, uint16_t end, const std::vector<grey_set>& subs,
                               const std::vector<test::subvals>& recs = {}) {
    const size_t count = size_t(end) - start + 1, n = subs.size();
    std::vector<uint8_t> b(n * count * 4 + (n > 1 ? n * 40 : 0), 0);
    for (size_t k = 0; k < n && n > 1; ++k) test::put_sub(b, n * count * 4 + k * 40, recs.at(k));
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < count; ++i) {
            auto it = subs[k].find(int(start + i));
            // The glyph is appended next, so the current size is its offset. For one set over 'A'
            // to 'C' the table takes 12 bytes: A lies at 12, B at 12 + 16 + 5 = 33, and the
            // missing C gets an offset far beyond the 53 bytes of the block.
            test::put32(b, (k * count + i) * 4, it == subs[k].end() ? 0xFFFFFFF0u : uint32_t(b.size()));
            if (it == subs[k].end()) continue;
            const grey_glyph& g = it->second;
            const size_t at = b.size();
            b.resize(at + 16);
            test::put32(b, at, uint32_t(g.addx));
            test::put32(b, at + 4, uint32_t(g.addy));
            test::put32(b, at + 8, g.w);
            test::put32(b, at + 12, g.h);
            b.insert(b.end(), g.px.begin(), g.px.end());
        }
    return b;
}

// A holds each of the five levels once. In B, 0x80 and 0x85 have the high bit set, which marks a
// transparent pixel; the low bits of 0x85 would index past a table of five.
const grey_set& grey_glyphs() {
    static const grey_set g = {
        {'A', {1, 2, 5, 1, {0, 1, 2, 3, 4}}},
        {'B', {1, 0, 2, 2, {0x80, 4, 3, 0x85}}},
    };
    return g;
}

// The range ends at 'C' although grey_glyphs has only A and B, so an absent character inside the
// range can be tested as well as one outside it. rx and ry are set in every header but count only
// with fnanipos.
test::headvals grey_head(int32_t flags = 0) {
    test::headvals h;
    h.flags = flags;
    h.sub.bpp = 4, h.sub.usedcolors = 5, h.sub.start = 'A', h.sub.end = 'C', h.sub.distance = 1;
    h.sub.spacer = 6, h.sub.rx = 3, h.sub.ry = 2, h.sub.sizex = 5, h.sub.sizey = 3;
    return h;
}

// src is declared before f, so it is built first and destroyed last, and the stream exists for as
// long as the font that was loaded from it.
struct font_obj {
    test::mem_source src;
    tplr f;
    explicit font_obj(const std::vector<uint8_t>& bytes) : src(bytes) { EXPECT_TRUE(f.init(src.stream)); }
};

// Levels of one channel: ch * i div (levels - 1).
uint32_t level32(uint32_t r, uint32_t g, uint32_t b, int i) {
    return (r * i / 4) << 16 | (g * i / 4) << 8 | (b * i / 4);
}
// The level is worked out at 8 bits and then cut to 5, 6 and 5 bits. Red 255 at level 2 is 127,
// 127 >> 3 is 15, and 15 << 11 gives 0x7800.
uint32_t level16(uint32_t r, uint32_t g, uint32_t b, int i) {
    return ((r * i / 4) >> 3) << 11 | ((g * i / 4) >> 2) << 5 | ((b * i / 4) >> 3);
}

// Mirrors the pen: a glyph moves it by addx + width + 1, a character without a glyph by 1 + 6, the
// distance and spacer of grey_head. For "AGB" at (10, 5), A covers x 11 to 15 in row 7, the pen
// goes to 17, G takes it to 24, and B starts at 25 in row 5.
void model_grey(canvas& cv, int x, int y, const std::string& s, const std::vector<uint32_t>& table,
                const std::vector<int>& rx = {}, const std::vector<int>& ry = {}) {
    int p = x;
    // Characters count from 1 because rx and ry carry an extra value at index 0, which is drawn
    // from the generator but moves no glyph.
    for (size_t i = 1; i <= s.size(); ++i) {
        auto it = grey_glyphs().find((unsigned char)s[i - 1]);
        if (it == grey_glyphs().end()) {
            p += 1 + 6;
            continue;
        }
        const grey_glyph& g = it->second;
        const int dx = rx.empty() ? 0 : rx[i], dy = ry.empty() ? 0 : ry[i];
        p += g.addx + dx;
        for (uint32_t r = 0; r < g.h; ++r)
            for (uint32_t c = 0; c < g.w; ++c) {
                const uint8_t v = g.px[r * g.w + c];
                // Level 0 is painted like the other levels, as black; only the high bit leaves the
                // background as it was.
                if (!(v & 0x80)) cv.set(p + int(c), y + g.addy + dy + int(r), table[v]);
            }
        // The random shift moves the picture but not the pen, so it is taken out again before the
        // advance and cannot add up along the line.
        p -= dx;
        p += 1 + int(g.w);
    }
}

// Puts the same non-black background on the surface and the model, so a transparent pixel can be
// told from one of level 0.
void fill(target& t, canvas& cv, uint32_t bg) {
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) t.s.putpixel(x, y, bg), cv.set(x, y, bg);
}

TEST(GreyText, ColourLevelsTransparencyAndReuse) {
    font_obj fo(test::make_file(grey_head(), grey_data('A', 'C', {grey_glyphs()})));
    // A takes 1 + 5 + 1 = 7 and B takes 1 + 2 + 1 = 4; the distance after the last glyph is
    // dropped, which leaves 10. The height is the lowest bottom edge, A's 2 + 1.
    EXPECT_EQ(10, fo.f.width("AB"));
    EXPECT_EQ(3, fo.f.height("AB"));
    EXPECT_EQ(6, fo.f.width("C")) << "C's record lies outside the block: absent";
    struct depth_case {
        uint16_t bpp;
        uint32_t red, green;
        uint32_t (*level)(uint32_t, uint32_t, uint32_t, int);
        uint32_t bg;
    } cases[] = {{32, 0xFF0000, 0x00FF00, level32, 0x112233}, {16, 0xF800, 0x07E0, level16, 0x1234}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.bpp);
        target t(c.bpp, false, 40, 20);
        canvas want(40, 20);
        fill(t, want, c.bg);
        // An explicit colour has to come first for each depth, because the -1 below draws with
        // whatever table the font holds by then.
        fo.f.write(t.s, 10, 5, "AGB", int32_t(c.red));
        fo.f.write(t.s, 10, 12, "BA", -1); // the table of the previous call
        std::vector<uint32_t> red(5), green(5);
        for (int i = 0; i < 5; ++i) {
            red[size_t(i)] = c.level(255, 0, 0, i);
            green[size_t(i)] = c.level(0, 255, 0, i);
        }
        if (c.bpp == 32) {
            EXPECT_EQ(0x3Fu << 16, red[1]);
            EXPECT_EQ(0x7Fu << 16, red[2]);
            EXPECT_EQ(0xBFu << 16, red[3]);
            EXPECT_EQ(0xFFu << 16, red[4]);
        }
        model_grey(want, 10, 5, "AGB", red);
        model_grey(want, 10, 12, "BA", red);
        EXPECT_EQ(0, test::compare(t, want, "grey_levels"));
        fo.f.write(t.s, 20, 0, "A", int32_t(c.green));
        model_grey(want, 20, 0, "A", green);
        EXPECT_EQ(0, test::compare(t, want, "grey_levels2"));
    }
}

TEST(GreyText, ExtremeOffsetsWrapInWidthAndDrawOnlyInside) {
    grey_set g = {{'A', {INT32_MAX, INT32_MIN, 3, 1, {1, 2, 3}}}, {'B', {-4, -2, 2, 3, {4, 4, 4, 4, 4, 4}}}};
    font_obj fo(test::make_file(grey_head(), grey_data('A', 'C', {g})));
    // Widths are kept to 16 bits. A's sum is 0x80000002, which becomes 2; B's is -2, which becomes
    // 65534. The expected values use unsigned arithmetic because the signed sum would overflow.
    EXPECT_EQ(int32_t(uint16_t(1u + 0x7FFFFFFFu + 3u - 1u)), fo.f.width("A"));
    EXPECT_EQ(int32_t(uint16_t(1u + uint32_t(-4) + 2u - 1u)), fo.f.width("B"));
    target t(32, false, 20, 10);
    setviewport(t.s, 2, 2, 17, 7);
    fo.f.write(t.s, 3, 1, "BAB", 0xFFFFFF); // after A the pen is far right
    // Only B can be seen: at 3 - 4 = -1 its left column is cut, at 1 - 2 = -1 its top row.
    canvas want(20, 10);
    // Text coordinates count from the viewport corner, so the view's column 0 and rows 0 and 1 are
    // surface pixels (2, 2) and (2, 3).
    want.set(2, 2, 0xFFFFFF);
    want.set(2, 3, 0xFFFFFF);
    EXPECT_EQ(0, test::compare(t, want, "grey_extreme"));
}

TEST(GreyText, RandomDisplacementFollowsTheSharedGenerator) {
    font_obj fo(test::make_file(grey_head(fnanipos), grey_data('A', 'C', {grey_glyphs()})));
    // A font with random displacement reserves its full range, rx = 3 and ry = 2, on top of the
    // plain width and height.
    EXPECT_EQ(10 + 3, fo.f.width("AB"));
    EXPECT_EQ(3 + 2, fo.f.height("AB"));
    const std::string s = "ABAAB";
    target t(32, false, 60, 20);
    canvas want(60, 20);
    RandSeed = 12345;
    uint32_t seed = 12345;
    // Repeats the generator step by step: the high 16 bits times the range, shifted down, give 0
    // to range - 1. From 12345 the first high half is 25254, and 25254 * 3 >> 16 is 1. It makes
    // one draw more than there are characters.
    auto draw = [&](uint32_t range) {
        std::vector<int> v;
        for (size_t i = 0; i <= s.size(); ++i) {
            seed = seed * 134775813u + 1u;
            v.push_back(int(((seed >> 16) * range) >> 16));
        }
        return v;
    };
    // All horizontal values come before the vertical ones. Swapping the two declarations would
    // pair the same random numbers with the wrong axis.
    const auto rx = draw(3), ry = draw(2);
    fo.f.write(t.s, 5, 5, s, 0xFFFFFF);
    std::vector<uint32_t> table(5);
    for (int i = 0; i < 5; ++i) table[size_t(i)] = level32(255, 255, 255, i);
    model_grey(want, 5, 5, s, table, rx, ry);
    EXPECT_EQ(0, test::compare(t, want, "grey_anipos"));
    // Equal seeds show that the write used exactly these twelve steps, six for each axis, so later
    // users of the generator see the same sequence.
    EXPECT_EQ(seed, RandSeed);
}

TEST(GreyText, AnimatedFontsAlwaysUseTheFirstSubFont) {
    grey_set other = {{'A', {0, 0, 1, 1, {4}}}};
    // Both records are the same, so only the glyphs tell the sub-fonts apart.
    std::vector<test::subvals> recs(2, grey_head().sub);
    auto h = grey_head(fnanimate | fnmulti);
    h.nsub = 1;
    font_obj fo(test::make_file(h, grey_data('A', 'C', {grey_glyphs(), other}, recs)));
    fo.f.setfontsize(1);
    EXPECT_EQ(1.0, fo.f.fnsizex);
    EXPECT_EQ(6, fo.f.width("A")) << "sub-font 0's A: 1 + 1 + 5 - 1 (sub-font 1's would be 1)";
    target t(32, false, 30, 10);
    fo.f.write(t.s, 0, 0, "A", 0xFF);
    std::vector<uint32_t> table(5);
    for (int i = 0; i < 5; ++i) table[size_t(i)] = level32(0, 0, 255, i);
    canvas want(30, 10);
    model_grey(want, 0, 0, "A", table);
    EXPECT_EQ(0, test::compare(t, want, "grey_animate"));
}

// --- stroked fonts -----------------------------------------------------------------------------------

struct vec_glyph {
    uint8_t sx, sy;
    std::vector<std::array<uint8_t, 3>> pts;
};

// Each glyph is its width, height, point count and a zero byte, followed by three bytes per point:
// a code (1 moves, 2 draws a line), x and y. The count is one byte, so a glyph can have at most
// 255 points. Characters missing from the map get an offset beyond the block.
std::vector<uint8_t> vector_font(const std::map<int, vec_glyph>& gl, uint16_t start, uint16_t end) {
    const size_t count = size_t(end) - start + 1;
    std::vector<uint8_t> b(count * 4, 0);
    for (size_t i = 0; i < count; ++i) {
        auto it = gl.find(int(start + i));
        test::put32(b, i * 4, it == gl.end() ? 0x7FFFFFFFu : uint32_t(b.size()));
        if (it == gl.end()) continue;
        b.push_back(it->second.sx);
        b.push_back(it->second.sy);
        b.push_back(uint8_t(it->second.pts.size()));
        b.push_back(0);
        for (auto& p : it->second.pts) b.insert(b.end(), p.begin(), p.end());
    }
    test::headvals h;
    h.flags = fnvector;
    h.sub.bpl = 0, h.sub.sizex = 0, h.sub.sizey = 6, h.sub.start = start, h.sub.end = end, h.sub.distance = 2;
    h.sub.spacer = 5, h.sub.usedcolors = 1;
    return test::make_file(h, b);
}

const std::map<int, vec_glyph>& strokes() {
    static const std::map<int, vec_glyph> g = {
        {'A', {7, 6, {{1, 0, 0}, {2, 3, 5}}}},
        {'B', {5, 4, {{2, 4, 0}}}}, // first point draws from the pen start
        {'C', {3, 2, {}}},
    };
    return g;
}

TEST(VectorText, ScaleOneAndTwo) {
    font_obj fo(vector_font(strokes(), 'A', 'D'));
    EXPECT_EQ(1.0, fo.f.fnsizex);
    EXPECT_EQ(1.0, fo.f.fnsizey);
    struct scale_case {
        // Glyph sizes scale but the distance of 2 does not. At 1.5, A's 10.5 becomes 10 and B's
        // 7.5 becomes 8, so halves go to the even number.
        double s;
        int wA, wAB, hAB;
    } cases[] = {{1, 7, 7 + 2 + 5, 6}, {2, 14, 14 + 2 + 10, 12}, {1.5, 10, 10 + 2 + 8, 9}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.s);
        fo.f.setfontsize(c.s);
        EXPECT_EQ(c.wA, fo.f.width("A"));
        EXPECT_EQ(c.wAB, fo.f.width("AB"));
        EXPECT_EQ(c.hAB, fo.f.height("AB"));
        // Both sides come to 12: two spacers of 5 and one distance of 2, the same at every scale.
        EXPECT_EQ(2 + 5 + 2 - 2 + 5, fo.f.width("DD") + 2 - 2 + 0) << "out of range: spacer";
    }
    // The loop leaves the scale at 1.5, and the pixel checks below need 1.
    fo.f.setfontsize(1);
    target t(32, false, 200, 100);
    fo.f.write(t.s, 100, 50, "A", 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, t.at(100, 50) & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, t.at(103, 55) & 0xFFFFFF);
    int lit = 0;
    for (uint32_t v : t.picture()) lit += v != 0;
    // From (100, 50) to (103, 55) the longer axis spans 5 steps, which makes 6 pixels; doubled it
    // spans 10 and makes 11.
    EXPECT_EQ(6, lit) << "one line of 6 pixels";

    fo.f.setfontsize(2);
    target t2(32, false, 200, 100);
    fo.f.write(t2.s, 100, 50, "A", 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, t2.at(106, 60) & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, t2.at(103, 55) & 0xFFFFFF) << "the middle of the doubled stroke";
    int lit2 = 0;
    for (uint32_t v : t2.picture()) lit2 += v != 0;
    EXPECT_EQ(11, lit2) << "one line of 11 pixels from the pen start";
}

TEST(VectorText, FirstPointDrawsFromThePenStartAndAdvances) {
    font_obj fo(vector_font(strokes(), 'A', 'D'));
    target t(32, false, 100, 40);
    fo.f.write(t.s, 10, 20, "BDB", 0xFF);
    // B at 10: line (10,20)-(14,20); D out of range: 5; second B at 10 + 5 + 2 + 5 + 2 = 24.
    for (int x = 10; x <= 14; ++x) EXPECT_EQ(0xFFu, t.at(x, 20)) << x;
    for (int x = 24; x <= 28; ++x) EXPECT_EQ(0xFFu, t.at(x, 20)) << x;
    EXPECT_EQ(0u, t.at(15, 20));
    EXPECT_EQ(0u, t.at(23, 20));
    int lit = 0;
    for (uint32_t v : t.picture()) lit += v != 0;
    // Two strokes of 5 pixels each; a higher count would mean that D or the gaps had drawn
    // something.
    EXPECT_EQ(10, lit);
}

TEST(VectorText, AntialiasedStrokesBlend) {
    font_obj fo(vector_font(strokes(), 'A', 'D'));
    target plain(32, false, 60, 40), smooth(32, false, 60, 40);
    fo.f.setfontsize(4); // a long slanted stroke: (0,0)-(12,20)
    fo.f.write(plain.s, 10, 5, "A", 0xFFFFFF);
    // The attribute stays with the font, so the plain picture has to be drawn before it is set.
    fo.f.setfontattributes(0, 0, textantialias);
    fo.f.write(smooth.s, 10, 5, "A", 0xFFFFFF);
    fo.f.setfontattributes(0, 0, 0);
    int full = 0, partial = 0;
    for (uint32_t v : plain.picture()) full += (v & 0xFFFFFF) == 0xFFFFFF;
    for (uint32_t v : smooth.picture()) partial += (v & 0xFFFFFF) != 0 && (v & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(21, full) << "the plain stroke is solid";
    EXPECT_GT(partial, 10) << "the antialiased one has blended edges";
}

TEST(VectorText, QuarterTurnsFillTheBandBesideX) {
    font_obj fo(vector_font(strokes(), 'A', 'D'));
    // Measured while the angle is still 0, because width depends on the angle. W is 7 here.
    const int W = fo.f.width("A");
    struct turn_case {
        double a;
        int sx, sy, ex, ey; // start and end of A's stroke
    } cases[] = {
        {90, 40, 30 + W, 40 + 5, 30 + W - 3},
        {270, 40 + 6, 30, 40 + 6 - 5, 30 + 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.a);
        target t(32, false, 100, 80);
        fo.f.fnangle = c.a;
        fo.f.write(t.s, 40, 30, "A", 0xFF);
        fo.f.fnangle = 0;
        EXPECT_EQ(0xFFu, t.at(c.sx, c.sy));
        EXPECT_EQ(0xFFu, t.at(c.ex, c.ey));
        int lit = 0;
        for (uint32_t v : t.picture()) lit += v != 0;
        EXPECT_EQ(6, lit);
    }
}

} // namespace
} // namespace pelrin
