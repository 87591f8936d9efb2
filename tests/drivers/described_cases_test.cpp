// The particular cases of the per-depth routines: span directions, 16-bit arguments, the two line
// forms on the same end points, line styles and rejected pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "pelrin/drivers/drv_1516.h"
#include "pelrin/drivers/drv_2432.h"
#include "support/banked_buffer.h"

namespace pelrin::test {
namespace {

using point_set = std::set<std::pair<int32_t, int32_t>>;

// A 40 x 30 surface of one family, linear or banked, cleared to 0.
struct small_surface {
    uint16_t bpp;
    bool banked;
    // B and bpl must stay declared above the buffers: members are built in declaration order, and
    // both buffer sizes are computed from bpl.
    uint32_t B, bpl;
    linear_buffer lin;
    banked_buffer bnk;
    tpelrin s;
    // A line is 40 * B + 4 bytes, so a routine that stepped by width times pixel size would land
    // off the row; at 24 bits the step is 124, not 120. Both buffers are allocated, but just the
    // chosen one is bound to s.
    small_surface(uint16_t depth, bool is_banked)
        : bpp(depth), banked(is_banked), B((depth + 7) / 8), bpl(40 * B + 4), lin(bpl * 30), bnk(bpl * 30) {
        if (banked)
            bnk.setup(s, bpp, 40, 30, bpl);
        else
            lin.setup(s, bpp, 40, 30, bpl);
    }
    uint8_t* mem() { return banked ? bnk.video() : lin.video(); }
    // Reads the raw memory instead of calling proc_gp, so a drawing routine is judged without help
    // from a reading one. A pixel counts as drawn when its value is not zero, so tests that use
    // this need a nonzero colour and a surface still cleared.
    point_set drawn() {
        point_set out;
        const uint8_t* p = mem();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Zeroed for every pixel because memcpy fills just B bytes; at 15, 16 and 24 bits
                // the upper bytes would otherwise hold leftovers.
                uint32_t v = 0;
                std::memcpy(&v, p + y * bpl + x * B, B);
                if (v) out.insert({x, y});
            }
        return out;
    }
};

struct family_case {
    uint16_t bpp;
    bool banked;
};
const family_case families[] = {{15, false}, {16, false}, {24, false}, {32, false},
                                {15, true},  {16, true},  {32, true}};

// Both ends are included, unlike the start and size the span routines take: start 10 with size 5
// corresponds to row_run(y, 10, 14).
point_set row_run(int32_t y, int32_t from, int32_t to) {
    point_set p;
    for (int32_t x = from; x <= to; ++x) p.insert({x, y});
    return p;
}

TEST(DescribedCases, HorizontalSpanDirections) {
    for (const auto& f : families) {
        {
            small_surface t(f.bpp, f.banked);
            // A negative size runs left and leaves out the start pixel: from 10 with -5 the pixels
            // are 5 to 9, while +5 below gives 10 to 14.
            t.s.proc_hline(10, 0, -5, 0x1F, t.s.mode);
            EXPECT_EQ(t.drawn(), row_run(0, 5, 9)) << f.bpp << f.banked;
        }
        {
            small_surface t(f.bpp, f.banked);
            t.s.proc_hline(10, 0, 5, 0x1F, t.s.mode);
            EXPECT_EQ(t.drawn(), row_run(0, 10, 14)) << f.bpp << f.banked;
        }
        {
            small_surface t(f.bpp, f.banked);
            // Five spans that must leave no trace: above the surface, below it, past the right
            // edge, ending just before x = 0 (-3 to -1), and of size 0. They share one surface, so
            // a single check covers them.
            t.s.proc_hline(30, -1, 5, 0x1F, t.s.mode);
            t.s.proc_hline(30, 30, 5, 0x1F, t.s.mode);
            t.s.proc_hline(41, 3, 5, 0x1F, t.s.mode);
            t.s.proc_hline(-3, 3, 3, 0x1F, t.s.mode);
            t.s.proc_hline(5, 3, 0, 0x1F, t.s.mode);
            EXPECT_TRUE(t.drawn().empty()) << f.bpp << f.banked;
            t.s.proc_hline(-3, 4, 5, 0x1F, t.s.mode);  // trimmed at the left
            t.s.proc_hline(38, 5, 10, 0x1F, t.s.mode); // trimmed at the right
            point_set want = row_run(4, 0, 1);
            want.merge(row_run(5, 38, 39));
            EXPECT_EQ(t.drawn(), want) << f.bpp << f.banked;
        }
    }
}

TEST(DescribedCases, VerticalSpanDirections) {
    for (const auto& f : families) {
        small_surface t(f.bpp, f.banked);
        // The same rule going up: from y 10 with -4 come rows 6 to 9. The next span asks for 27 to
        // 36 and is cut at row 29, and the one at x = 40 is one column too far right.
        t.s.proc_vline(3, 10, -4, 0x1F, t.s.mode);
        t.s.proc_vline(5, 27, 10, 0x1F, t.s.mode);
        t.s.proc_vline(40, 0, 10, 0x1F, t.s.mode);
        point_set want;
        for (int32_t y = 6; y <= 9; ++y) want.insert({3, y});
        for (int32_t y = 27; y <= 29; ++y) want.insert({5, y});
        EXPECT_EQ(t.drawn(), want) << f.bpp << f.banked;
    }
}

// Routines documented to take the low 16 bits of their arguments see 0x10003 as 3.
TEST(DescribedCases, SixteenBitSpanArguments) {
    // narrow tells whether the routine for that depth and memory form is expected to drop the
    // upper halves of its arguments.
    struct narrow_case {
        uint16_t bpp;
        bool banked;
        bool narrow;
    };
    const narrow_case cases[] = {
        {24, false, true}, {32, true, true}, {15, true, true}, {32, false, false}, {16, false, false}};
    for (const auto& c : cases) {
        small_surface t(c.bpp, c.banked);
        // The low halves are x 3, y 1 and size 2, hence pixels 3 and 4 of row 1. Taken in full, x
        // is 65539 and y is 131073, far off the surface, so nothing may appear.
        t.s.proc_hline(0x10003, 0x20001, 0x10002, 0x1F, t.s.mode);
        EXPECT_EQ(t.drawn(), c.narrow ? row_run(1, 3, 4) : point_set{}) << c.bpp << c.banked;
    }
}

TEST(DescribedCases, LineFormsOnTheSameEndPoints) {
    // Expected pixels are kept per form because the two may round a halfway step differently. From
    // (1,0) to (0,2) the linear form starts at the top and reaches x = 0 on row 1; the banked form
    // starts at the left end (0,2) and is already at x = 1 there.
    struct line_case {
        int32_t x1, y1, x2, y2;
        point_set linear, banked;
    };
    const line_case cases[] = {
        {5, 5, 5, 5, {{5, 5}}, {{5, 5}}},
        {1, 0, 0, 2, {{1, 0}, {0, 1}, {0, 2}}, {{0, 2}, {1, 1}, {1, 0}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {4, 1, 0, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const auto& f : families)
        for (const auto& c : cases) {
            small_surface t(f.bpp, f.banked);
            t.s.proc_line(c.x1, c.y1, c.x2, c.y2, 0x1F, t.s.mode);
            EXPECT_EQ(t.drawn(), f.banked ? c.banked : c.linear)
                << f.bpp << (f.banked ? " banked " : " linear ") << c.x1 << "," << c.y1 << "-" << c.x2 << ","
                << c.y2;
        }
}

TEST(DescribedCases, LineStyleCountsFromTheFirstEndPoint) {
    for (const auto& f : families) {
        // Both directions must give the same pixels, so the style is counted from the left end
        // even when the right one is passed first. The length of 20 tells them apart: counted from
        // x = 20, pixel 1 would be lit and pixel 3 dark, the reverse of what is wanted.
        for (bool reversed : {false, true}) {
            small_surface t(f.bpp, f.banked);
            t.s.mode.linestyle = lnsdotted;
            if (reversed)
                t.s.proc_line(20, 2, 0, 2, 0x1F, t.s.mode);
            else
                t.s.proc_line(0, 2, 20, 2, 0x1F, t.s.mode);
            point_set want;
            for (int32_t x = 0; x <= 20; ++x)
                if (f.banked || (x % 4) >= 2) want.insert({x, 2}); // banked lines are always solid
            EXPECT_EQ(t.drawn(), want) << f.bpp << f.banked << reversed;
        }
        small_surface t(f.bpp, f.banked);
        t.s.mode.linestyle = lnsdashed; // 0xF8F8F8F8: pixels 3..7 of each 8 on a y-major line
        t.s.proc_line(7, 0, 7, 17, 0x1F, t.s.mode);
        point_set want;
        // The line starts at y = 0, so y is also the index into the style; 18 pixels run through
        // the 8-pixel period twice and begin a third.
        for (int32_t y = 0; y <= 17; ++y)
            if (f.banked || (y % 8) >= 3) want.insert({7, y});
        EXPECT_EQ(t.drawn(), want) << f.bpp << f.banked;
    }
}

TEST(DescribedCases, RejectedPixelsChangeNothingAndReadZero) {
    for (const auto& f : families) {
        small_surface t(f.bpp, f.banked);
        // A nonzero fill makes both kinds of mistake visible: a stray write alters a byte, and a
        // read that should have been rejected returns something other than 0.
        std::memset(t.mem(), 0x11, t.bpl * 30);
        setviewport(t.s, 2, 2, 20, 20);
        // Relative to the viewport, whose corners are inclusive, valid coordinates are 0 to 18.
        // Thus -1 and 19 become absolute 1 and 21, which still lie in the surface memory, so a
        // missed viewport test would show up in the bytes.
        const int32_t outside[][2] = {{-1, 0}, {0, -1}, {19, 0}, {0, 19}, {100000, 3}, {3, -100000}};
        for (const auto& o : outside) {
            t.s.proc_pp(o[0], o[1], 0x1F, t.s.mode);
            t.s.proc_addp(o[0], o[1], 0x1F, t.s.mode);
            t.s.proc_subp(o[0], o[1], 0x1F, t.s.mode);
            EXPECT_EQ(t.s.proc_gp(o[0], o[1], t.s.mode), 0u) << o[0] << "," << o[1];
        }
        // Alpha pixels take absolute coordinates: (1, 5) and (21, 5) lie outside, alpha 0 draws nothing.
        t.s.proc_ap(1, 5, 0xFFFFFF, 200, t.s.mode);
        t.s.proc_ap(21, 5, 0xFFFFFF, 200, t.s.mode);
        t.s.proc_ap(5, 5, 0xFFFFFF, 0, t.s.mode);
        for (uint32_t i = 0; i < t.bpl * 30; ++i)
            ASSERT_EQ(t.mem()[i], 0x11) << f.bpp << f.banked << " byte " << i;
        // The counterpart of the zero reads above: relative (0, 0) is absolute (2, 2), inside the
        // viewport, and must return the fill at the width of the pixel.
        EXPECT_EQ(t.s.proc_gp(0, 0, t.s.mode), f.bpp == 32 ? 0x11111111u : f.bpp == 24 ? 0x111111u : 0x1111u);
    }
}

} // namespace
} // namespace pelrin::test

namespace pelrin::test {
namespace {

// Extreme coordinates and sizes: nothing is written outside the viewport, nothing outside the
// memory (the checked build stops on any access past a block or window), no trap.
TEST(DescribedCases, ExtremeArgumentsStayInsideTheViewport) {
    // The values sit around the edges of 16-bit and 32-bit integers, where truncation or negation
    // changes the sign or the size: 65536 cut to 16 bits is 0, and 65535 becomes -1. 18 is the
    // last coordinate inside the viewport.
    const int32_t values[] = {INT32_MIN, -65537, -65536, -32769, -32768, -1,    0,
                              1,         18,     32767,  32768,  65535,  65536, INT32_MAX};
    for (const auto& f : families) {
        small_surface t(f.bpp, f.banked);
        setviewport(t.s, 2, 2, 20, 20);
        t.s.mode.pattern = ptxhatch;
        for (int32_t a : values)
            for (int32_t b : values) {
                t.s.proc_pp(a, b, 0x1F, t.s.mode);
                t.s.proc_addp(a, b, 0x1F, t.s.mode);
                t.s.proc_subp(b, a, 0x01, t.s.mode);
                t.s.proc_ap(a, b, 0xFFFFFF, 100, t.s.mode);
                // The result is ignored; the call is here for its memory access and arithmetic
                // alone.
                t.s.proc_gp(a, b, t.s.mode);
                for (int32_t c : {INT32_MIN, -40000, -30, 30, 40000, INT32_MAX}) {
                    t.s.proc_hline(a, b, c, 0x1F, t.s.mode);
                    // These casts bring the large values back to small ones, so 65536 arrives as 0
                    // and the call can really draw instead of being rejected early.
                    t.s.proc_vline(int16_t(a), int16_t(b), int16_t(c), 0x1F, t.s.mode);
                    t.s.proc_patternln(int16_t(a), int16_t(b), int16_t(c), 0x1F, filladd, t.s.mode);
                    t.s.line(a, b, c, a, 0x1F, 0);
                    t.s.line(b, c, a, c, 0x1F, lnantialias);
                    t.s.aaline(a, b, c, b ^ c, 0x1F);
                    t.s.fillrect(a, b, c, c, 0x1F, fillxor);
                }
            }
        // End points 2^32 - 1 apart with a slope numerator of -2^31: a 32-bit division would trap.
        t.s.aaline(INT32_MIN, 0, INT32_MAX, 32768, 0x1F);
        // The same end points with x and y exchanged, so that the long extent is the vertical one.
        t.s.aaline(0, INT32_MIN, 32768, INT32_MAX, 0x1F);
        const uint8_t* p = t.mem();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Absolute coordinates with both corners included. Pixels inside may hold anything
                // after so many calls; those outside must still be 0 from the start.
                const bool inside = x >= 2 && x <= 20 && y >= 2 && y <= 20;
                if (inside) continue;
                for (uint32_t k = 0; k < t.B; ++k)
                    ASSERT_EQ(p[y * t.bpl + x * t.B + k], 0) << f.bpp << f.banked << " at " << x << "," << y;
            }
    }
}

} // namespace
} // namespace pelrin::test
