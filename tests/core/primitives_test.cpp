// Primitives: clipped lines, antialiased lines, filled rectangles with every fill mode and pattern,
// the accelerated fill hand-over, and the circle and ellipse tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "drivers/drawing_model.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/primitives.h"
#include "pelrin/core/switching.h"
#include "support/banked_buffer.h"
#include "support/variant_scope.h"
#include "support/save_png.h"

namespace pelrin::test {
namespace {

::testing::AssertionResult same(const std::string& name, const uint8_t* got, const model_surface& m,
                                uint32_t width) {
    // Compares the model's full memory, viewport or not, so a stray write outside the drawn area
    // fails too. The first differing byte index is turned back into a position: with bpl 360 and 4
    // bytes per pixel, index 730 is row 2, pixel 2, byte 2.
    for (size_t i = 0; i < m.mem.size(); ++i)
        if (got[i] != m.mem[i]) {
            save_png(name + "_got", got, width, m.rows, m.bpl, m.bpp);
            save_png(name + "_want", m.mem.data(), width, m.rows, m.bpl, m.bpp);
            return ::testing::AssertionFailure()
                   << name << ": pixel (" << (i % m.bpl) / m.B << ", " << i / m.bpl << ") byte "
                   << (i % m.bpl) % m.B << " got " << int(got[i]) << " want " << int(m.mem[i]);
        }
    return ::testing::AssertionSuccess();
}

// A linear surface and its model with the same viewport.
struct drawing {
    uint16_t W, H;
    linear_buffer buf;
    tpelrin s;
    model_surface m;
    // Rows have no padding: the pitch is the width times (bpp + 7) / 8 bytes, so 15 bits take 2
    // bytes and 24 bits take 3. The viewport is set on both the surface and the model; a change to
    // one must be made to the other or the comparison means nothing.
    drawing(uint16_t bpp, uint16_t w, uint16_t h, int16_t vx1, int16_t vy1, int16_t vx2, int16_t vy2)
        : W(w), H(h), buf(uint32_t(w) * ((bpp + 7) / 8) * h, 16), m(bpp, uint32_t(w) * ((bpp + 7) / 8), h) {
        buf.setup(s, bpp, w, h, m.bpl);
        setviewport(s, vx1, vy1, vx2, vy2);
        m.vx1 = vx1, m.vy1 = vy1, m.vx2 = vx2, m.vy2 = vy2;
    }
};

// --- clipped lines --------------------------------------------------------------------------------

// The clipper as stated: outcodes, edges in the order below, above, right, left, truncating
// division measured from the points as they stand.
bool clip_model(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int64_t mx, int64_t my) {
    // One bit per edge: 8 below, 4 above, 2 right, 1 left. Points on an edge, 0 or mx and my,
    // count as inside and give 0.
    auto code = [&](int64_t x, int64_t y) {
        return (y > my ? 8 : y < 0 ? 4 : 0) | (x > mx ? 2 : x < 0 ? 1 : 0);
    };
    int c1 = code(x1, y1), c2 = code(x2, y2);
    while (c1 | c2) {
        // A shared bit means both ends lie beyond the same edge, so no part of the line can be
        // visible. Past this test the ends differ on the edge being cut, which keeps the divisors
        // below from being zero.
        if (c1 & c2) return false;
        const int c = c1 ? c1 : c2;
        int64_t x, y;
        // Cuts are taken from the points as already moved, so truncation carries over and the
        // order of the edges affects the result. Example: (-3, 0) to (4, 5) cut at the left gives
        // y = 0 + 5 * 3 / 7 = 2, so the line then starts at (0, 2).
        if (c & 8)
            x = x1 + (x2 - x1) * (my - y1) / (y2 - y1), y = my;
        else if (c & 4)
            x = x1 + (x2 - x1) * (0 - y1) / (y2 - y1), y = 0;
        else if (c & 2)
            y = y1 + (y2 - y1) * (mx - x1) / (x2 - x1), x = mx;
        else
            y = y1 + (y2 - y1) * (0 - x1) / (x2 - x1), x = 0;
        // Comparing codes is enough to tell which end was cut: if c1 is 0, c is the nonzero c2,
        // and two equal nonzero codes have already returned false.
        if (c == c1)
            x1 = x, y1 = y, c1 = code(x1, y1);
        else
            x2 = x, y2 = y, c2 = code(x2, y2);
    }
    return true;
}

TEST(ClippedLine, RandomLinesAgainstTheClipperAndLineModel) {
    for (uint16_t bpp : {16, 32}) {
        drawing d(bpp, 90, 70, 11, 7, 80, 60);
        std::mt19937 rng(bpp);
        for (int i = 0; i < 1500; ++i) {
            // The remainder is cast to signed before the subtraction; otherwise small values would
            // wrap instead of going negative. x runs from -60 to 139 around a viewport 70 pixels
            // wide.
            int64_t x1 = int32_t(rng() % 200) - 60, y1 = int32_t(rng() % 160) - 50;
            int64_t x2 = int32_t(rng() % 200) - 60, y2 = int32_t(rng() % 160) - 50;
            const uint32_t c = rng() & (bpp == 16 ? 0xFFFF : 0xFFFFFFFF);
            // The surface has to draw before clip_model runs, because the clipper changes the four
            // coordinates in place.
            d.s.line(int32_t(x1), int32_t(y1), int32_t(x2), int32_t(y2), c, 0);
            // Clipping works relative to the viewport, here with limits 69 and 53; the viewport's
            // corner is added back afterwards because the model draws at absolute positions.
            if (clip_model(x1, y1, x2, y2, d.m.vx2 - d.m.vx1, d.m.vy2 - d.m.vy1))
                d.m.line_linear(x1 + d.m.vx1, y1 + d.m.vy1, x2 + d.m.vx1, y2 + d.m.vy1, c);
        }
        ASSERT_TRUE(same("clipped_lines_" + std::to_string(bpp), d.buf.video(), d.m, d.W));
    }
}

TEST(ClippedLine, DescribedCases) {
    struct line_case {
        int32_t x1, y1, x2, y2;
        int32_t from_x, to_x, row; // expected horizontal run, or from_x > to_x for nothing
    };
    const line_case cases[] = {
        {-10, 5, 20, 5, 0, 20, 5},
        {-5, -5, -1, -1, 1, 0, 0},
        {50, 99, 150, 99, 50, 99, 99},
        {0, 100, 99, 100, 1, 0, 0},
    };
    for (const auto& c : cases) {
        drawing d(32, 100, 100, 0, 0, 99, 99);
        d.s.line(c.x1, c.y1, c.x2, c.y2, 0x00FFFFFF, 0);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                uint32_t v;
                std::memcpy(&v, d.buf.video() + y * 400 + 4 * x, 4);
                // A case with from_x 1 and to_x 0 makes this false at each pixel, so the whole
                // surface must still be zero. For the line from -10 to 20 on row 5, exactly x 0 to
                // 20 must be lit.
                const bool on = y == c.row && x >= c.from_x && x <= c.to_x;
                ASSERT_EQ(v, on ? 0x00FFFFFFu : 0u) << c.x1 << "," << c.y1 << " at " << x << "," << y;
            }
    }
}

// --- antialiased lines ----------------------------------------------------------------------------

uint16_t backshift_model(uint32_t v) {
    // Rounds a 16.16 value to the nearest whole number with an exact half going down: 0x8000
    // becomes 0x7FFF and gives 0, while 0x8001 becomes 0x8000 and gives 1. For 0 the subtraction
    // wraps, and 0xFFFF + 1 cut to 16 bits is 0 again.
    const uint32_t w = v - 1;
    return uint16_t((w >> 16) + ((w >> 15) & 1));
}

// The antialiased line as stated, drawing through the model's alpha pixel.
void aaline_model(model_surface& m, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t rgb) {
    int64_t xd = x2 - x1, yd = y2 - y1;
    uint32_t s = 1;
    if (std::llabs(xd) > std::llabs(yd)) {
        // Steps run towards larger x. Both differences change sign with the swap, so the gradient
        // stays the same, but the line style then starts from the other end.
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2), xd = -xd, yd = -yd;
        // xd cannot be zero here, since its size exceeds that of yd. The gradient is 16.16 and
        // truncated towards zero: a fall of 1 over 3 gives -21845.
        const int32_t grad = int32_t((yd * 65536) / xd);
        // The bias makes a whole y put its full weight on its own row. For y1 = 0, f is
        // 0xFFFF8001, which rounds to row 0 with v = 0, so the weights are 255 and 0. Half a row
        // further down, f is 1 and the weights are 127 and 128.
        uint32_t f = uint32_t(y1 * 65536) - 0x7FFF;
        for (int64_t x = x1; x <= x2; ++x) {
            const uint32_t v = (((f & 0xFFFF) + 0x7FFF) >> 8) & 0xFF;
            if (s & m.linestyle) {
                m.ap(x, backshift_model(f), rgb, 255 - v);
                // The cast keeps rows in 16 bits: row -1 is 65535, and its lower neighbour must
                // wrap to row 0 rather than become 65536.
                m.ap(x, uint16_t(backshift_model(f) + 1), rgb, v);
            }
            // The style bit rotates on skipped pixels too, or gaps would not advance the pattern.
            // After 32 steps it is back at bit 0.
            s = (s << 1) | (s >> 31);
            f += uint32_t(grad);
        }
    } else {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2), xd = -xd, yd = -yd;
        // Lines at exactly 45 degrees and single points also come here. yd is zero only if xd is
        // zero as well, and the loop then draws one pair of pixels.
        const int32_t grad = yd ? int32_t((xd * 65536) / yd) : 0;
        // The bias has the opposite sign to the flat case, and the pair is the rounded column and
        // the one to its left. For x1 = 0, f is 0x7FFF: column 0 gets 255 and column -1 gets 0. At
        // half a column, f is 0xFFFF, so column 1 gets 127 and column 0 gets 128.
        uint32_t f = uint32_t(x1 * 65536) + 0x7FFF;
        for (int64_t y = y1; y <= y2; ++y) {
            const uint32_t v = (((f & 0xFFFF) + 0x7FFF) >> 8) & 0xFF;
            if (s & m.linestyle) {
                m.ap(uint16_t(backshift_model(f) - 1), y, rgb, 255 - v);
                m.ap(backshift_model(f), y, rgb, v);
            }
            s = (s << 1) | (s >> 31);
            f += uint32_t(grad);
        }
    }
}

TEST(AntialiasedLine, BackshiftRoundsHalvesUp) {
    struct bs {
        uint32_t v;
        uint16_t want;
    };
    // The pairs on either side of a half fix the rounding: 0x18000 stays at 1 and 0x18001 moves to
    // 2. 0xFFFF8001 is the value a flat line at y = 0 starts from, and it must give row 0.
    for (const bs c : {bs{0x10000, 1}, bs{0x8000, 0}, bs{0x8001, 1}, bs{0x18000, 1}, bs{0x18001, 2}, bs{0, 0},
                       bs{1, 0}, bs{0xFFFF8001u, 0}, bs{0x12345678, 0x1234}})
        EXPECT_EQ(backshift(int32_t(c.v)), c.want) << std::hex << c.v;
}

TEST(AntialiasedLine, RandomLinesAgainstTheModelAtEveryDepth) {
    for (uint16_t bpp : {15, 16, 24, 32}) {
        drawing d(bpp, 80, 60, 4, 3, 75, 55);
        std::mt19937 rng(bpp + 100);
        for (int i = 0; i < 300; ++i) {
            const uint32_t style = i % 3 == 0 ? 0xFFFFFFFFu : rng();
            d.s.mode.linestyle = int32_t(style);
            d.m.linestyle = style;
            const int32_t x1 = int32_t(rng() % 100) - 10, y1 = int32_t(rng() % 80) - 10;
            const int32_t x2 = int32_t(rng() % 100) - 10, y2 = int32_t(rng() % 80) - 10;
            const uint32_t rgb = rng() & 0xFFFFFF;
            const uint32_t packed = d.s.rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
            trgb unpacked{};
            // The colour goes through the surface's own packing and back, so the model blends the
            // channels as the depth can hold them; with the original 24 bits, the 15 and 16 bit
            // runs would differ.
            d.s.dergb(packed, unpacked);
            d.s.aaline(x1, y1, x2, y2, packed);
            aaline_model(d.m, x1, y1, x2, y2, unpacked.l & 0xFFFFFF);
        }
        ASSERT_TRUE(same("aaline_" + std::to_string(bpp), d.buf.video(), d.m, d.W));
    }
}

TEST(AntialiasedLine, FarAwayEndPointsGiveTheSamePixelsWithoutTheSteps) {
    struct far_case {
        int32_t x1, y1, x2, y2;
    };
    // The model walks each step from the far end, so a drawer that jumps ahead must arrive with
    // the same fraction and the same style bit. In the third case x = 0 is step 70001, which is
    // bit 17 of the style (70001 mod 32).
    const far_case cases[] = {
        {-200000, 3, 200000, 40}, {30, -150000, 10, 150000}, {-70001, 50, 90, -12}, {5, 5, 300000, 6}};
    for (const auto& c : cases) {
        drawing d(32, 60, 50, 4, 3, 55, 45);
        d.s.mode.linestyle = lnscenter;
        d.m.linestyle = uint32_t(lnscenter);
        d.s.aaline(c.x1, c.y1, c.x2, c.y2, 0x00C08040);
        aaline_model(d.m, c.x1, c.y1, c.x2, c.y2, 0x00C08040);
        ASSERT_TRUE(same("aaline_far", d.buf.video(), d.m, d.W)) << c.x1 << "," << c.y1;
    }
}

TEST(AntialiasedLine, PointsOnARowGetFullColourAndEmptyNeighbours) {
    drawing d(32, 20, 5, 0, 0, 19, 4);
    std::memset(d.buf.video(), 0, 20 * 4 * 5);
    // The flag sends an ordinary line call down the antialiased path. The gradient is 0, so the
    // starting weights, 255 on row 0 and 0 on row 1, hold along the whole line.
    d.s.line(0, 0, 10, 0, 0x00FFFFFF, lnantialias);
    for (int32_t x = 0; x < 20; ++x) {
        uint32_t row0, row1;
        std::memcpy(&row0, d.buf.video() + 4 * x, 4);
        std::memcpy(&row1, d.buf.video() + 80 + 4 * x, 4);
        // alpha 255 over black: each channel floor(255 * 255 / 256) = 254, fourth byte 1
        EXPECT_EQ(row0, x <= 10 ? 0x01FEFEFEu : 0u) << x;
        EXPECT_EQ(row1, 0u) << x; // alpha 0 draws nothing
    }
}

TEST(AntialiasedLine, DottedStyleSkipsTwoDrawsTwo) {
    drawing d(32, 20, 3, 0, 0, 19, 2);
    d.s.mode.linestyle = lnsdotted;
    d.s.aaline(0, 1, 15, 1, 0x00FFFFFF);
    for (int32_t x = 0; x < 20; ++x) {
        uint32_t v;
        std::memcpy(&v, d.buf.video() + 80 + 4 * x, 4);
        // The line starts at x = 0, so the style bit number equals x. Its row is a whole number,
        // which puts the full weight on row 1, the row read here.
        EXPECT_EQ(v != 0, x <= 15 && (x % 4) >= 2) << x;
    }
}

// --- rectangles -----------------------------------------------------------------------------------

void fillrect_model(model_surface& m, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t c,
                    int32_t flags) {
    // The fill mode is the top byte of the flags. Combined or unknown modes, such as fillsub with
    // filladd, draw nothing at all.
    const uint32_t mode = uint32_t(flags) >> 24;
    if (mode != 0 && mode != 1 && mode != 2 && mode != 4) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Corners may come in either order and both ends are included. The loops visit the unclipped
    // rectangle in absolute coordinates and test each pixel against the viewport, so the model has
    // no clipping arithmetic of its own.
    for (int64_t Y = y1 + m.vy1; Y <= y2 + m.vy1; ++Y)
        for (int64_t X = x1 + m.vx1; X <= x2 + m.vx1; ++X)
            if (m.inside(X, Y)) m.span_pixel(X, Y, c, mode, Y);
}

// The kernels' levels: plain, vector, and AVX2 where the processor has it.
std::vector<int32_t> kernel_levels() {
    std::vector<int32_t> levels{0, cpummx};
    // The AVX2 level is left out where the processor lacks it, since running those kernels there
    // would fault.
    if (test::machine_has_avx2()) levels.push_back(cpummx | cpuavx2);
    return levels;
}

TEST(FilledRectangle, EveryModeAndPatternAtEveryDepthAgainstTheModel) {
    const int32_t modes[] = {filldefault,   fillsub,           filladd,   fillxor,
                             fillantialias, fillsub | filladd, 0x20000000};
    const tpattern patterns[] = {ptdefault, ptline, ptliteslash, ptbkslash, ptltbkslash, ptxhatch, ptwidedot};
    test::variant_scope variants(cpuext, {pelrin::switchcpuext}); // the setting comes back after
    for (int32_t ext : kernel_levels()) {
        switchcpuext(ext);
        for (uint16_t bpp : {15, 16, 24, 32})
            for (int16_t left : {5, 0}) { // a viewport of whole lines lets rectangles cover whole lines
                drawing d(bpp, 64, 48, left, 3, int16_t(left ? 58 : 63), 44);
                std::mt19937 rng(bpp * 3 + ext + left);
                // Adding, subtracting and xor depend on what is already there, so both sides start
                // from the same noise; on a blank surface many errors in them would not show.
                for (auto& b : d.m.mem) b = uint8_t(rng());
                if (bpp == 15)
                    for (size_t i = 1; i < d.m.mem.size(); i += 2) d.m.mem[i] &= 0x7F;
                d.buf.load(d.m.mem.data(), uint32_t(d.m.mem.size()));
                for (int i = 0; i < 200; ++i) {
                    const tpattern& p = patterns[rng() % 7];
                    // Pattern and solid flag must be set on the surface and the model alike before
                    // each fill, as both keep them as state between calls.
                    d.s.setpattern(p);
                    d.m.solid = p.solid;
                    std::memcpy(d.m.pattern, p.rows, 8);
                    const int32_t flags = modes[rng() % 7];
                    uint32_t c = rng() & (bpp == 15 ? 0x7FFF : bpp == 16 ? 0xFFFF : 0xFFFFFF);
                    const int32_t x1 = int32_t(rng() % 80) - 10, y1 = int32_t(rng() % 60) - 10;
                    const int32_t x2 = int32_t(rng() % 80) - 10, y2 = int32_t(rng() % 60) - 10;
                    d.s.fillrect(x1, y1, x2, y2, c, flags);
                    fillrect_model(d.m, x1, y1, x2, y2, c, flags);
                }
                ASSERT_TRUE(same("fillrect_" + std::to_string(bpp) + "_" + std::to_string(ext), d.buf.video(),
                                 d.m, d.W));
            }
    }
}

TEST(FilledRectangle, DescribedCases) {
    struct rect_case {
        int32_t x1, y1, x2, y2, flags;
        int32_t ex1, ey1, ex2, ey2; // the block filled, ex1 > ex2 for nothing
    };
    const rect_case cases[] = {
        {10, 10, 5, 5, 0, 5, 5, 10, 10},
        {5, 5, 10, 10, 0, 5, 5, 10, 10},
        {-10, -10, 3, 3, 0, 0, 0, 3, 3},
        {5, 5, 8, 8, fillantialias, 1, 0, 0, 0},
        {5, 5, 8, 8, fillsub | filladd, 1, 0, 0, 0},
        {30, 2, 40, 4, 0, 1, 0, 0, 0},
        {18, 18, 50, 50, 0, 18, 18, 19, 19},
        {-5, 3, 30, 7, 0, 0, 3, 19, 7}, // whole lines: one run over several rows
        {-5, 3, 30, 7, filladd, 0, 3, 19, 7},
        {-5, 0, 30, 19, fillxor, 0, 0, 19, 19},
    };
    for (const auto& c : cases) {
        drawing d(16, 20, 20, 0, 0, 19, 19);
        // On zeroed memory plain, add and xor fills all leave the colour itself, so a single
        // expected value, 0x1234, serves the drawing modes in the table.
        d.s.fillrect(c.x1, c.y1, c.x2, c.y2, 0x1234, c.flags);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                uint16_t v;
                std::memcpy(&v, d.buf.video() + y * 40 + 2 * x, 2);
                const bool in = x >= c.ex1 && x <= c.ex2 && y >= c.ey1 && y <= c.ey2;
                ASSERT_EQ(v, in ? 0x1234 : 0)
                    << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x << "," << y;
            }
    }
}

TEST(FilledRectangle, LinePatternLeavesRowsTwoThreeSixSevenAlone) {
    drawing d(32, 16, 24, 0, 0, 15, 23);
    d.s.setpattern(ptline);
    d.s.fillrect(0, 0, 15, 23, 0x00FFFFFF, 0);
    for (int32_t y = 0; y < 24; ++y) {
        uint32_t v;
        std::memcpy(&v, d.buf.video() + y * 64 + 4 * 7, 4);
        // The pattern repeats after 8 rows and the 24 rows cover it three times: row 10 is pattern
        // row 2 and stays untouched.
        const bool untouched = (y & 7) == 2 || (y & 7) == 3 || (y & 7) == 6 || (y & 7) == 7;
        EXPECT_EQ(v, untouched ? 0u : 0x00FFFFFFu) << y;
    }
}

struct accel_log {
    // The fill hook is a plain function with no context argument, so its record has to be static.
    // It outlives each case, and the count must be set back to 0 before the next call.
    static inline int calls = 0;
    static inline int32_t a[6];
    static void fill(int32_t x, int32_t y, int32_t sx, int32_t sy, uint32_t col, int32_t flags) {
        ++calls;
        a[0] = x, a[1] = y, a[2] = sx, a[3] = sy, a[4] = int32_t(col), a[5] = flags;
    }
};

TEST(FilledRectangle, AcceleratedFillGetsSolidPlainAndXorRectangles) {
    struct accel_case {
        bool solid;
        int32_t flags;
        bool accelerated;
    };
    const accel_case cases[] = {
        {true, 0, true},   {true, fillxor, true},   {true, filladd, false},         {true, fillsub, false},
        {false, 0, false}, {false, fillxor, false}, {true, fillxor | filladd, true}};
    for (const auto& c : cases) {
        drawing d(32, 40, 40, 2, 3, 30, 35);
        d.s.mode.pageadd = 100;
        d.s.proc_fillrect = accel_log::fill;
        d.s.setpattern(c.solid ? ptdefault : pthatch);
        accel_log::calls = 0;
        // The corners are reversed and overhang the viewport. In absolute terms x runs from -2 to
        // 42 and is clamped to 2 to 30, a width of 29; y runs from 4 to 8, five rows, passed as 4.
        d.s.fillrect(40, 1, -4, 5, 0x55, c.flags);
        ASSERT_EQ(accel_log::calls, c.accelerated ? 1 : 0) << c.flags;
        // Without a hand-over the record still holds the arguments of an earlier case, so they
        // must not be checked.
        if (!c.accelerated) continue;
        EXPECT_EQ(accel_log::a[0], 2);       // clamped to the viewport's left edge
        EXPECT_EQ(accel_log::a[1], 4 + 100); // absolute y plus pageadd
        EXPECT_EQ(accel_log::a[2], 29);      // width
        EXPECT_EQ(accel_log::a[3], 4);       // rows drawn minus one
        EXPECT_EQ(accel_log::a[5], c.flags);
    }
}

// A banked screen with pageadd: rectangle rows take the pattern row of the absolute y without
// pageadd and cross the window at every pixel position of a row; solid fills of many rows inside
// one window go there in one call, under both forms of the kernels.
TEST(FilledRectangle, BankedRowsSplitAtTheWindowWithPageOffset) {
    test::variant_scope variants(cpuext, {pelrin::switchcpuext});
    for (int32_t ext : kernel_levels()) {
        switchcpuext(ext);
        const uint32_t bpl = 1004; // 251 pixels of 32 bits
        // The memory has 300 rows for a screen of 200: with pageadd 90 the lowest row drawn is 199
        // + 90 = 289, which still fits.
        banked_buffer bank(bpl * 300, true);
        tpelrin s;
        bank.setup(s, 32, 251, 200, bpl);
        s.mode.pageadd = 90;
        model_surface m(32, bpl, 300);
        m.pageadd = 90, m.vx2 = 250, m.vy2 = 199;
        std::mt19937 rng(9);
        const int32_t modes[] = {fillxor, 0, filladd, 0, fillsub, 0};
        for (int i = 0; i < 150; ++i) {
            // This choice and the mode table move in step: odd i gives the cross hatch with flags
            // 0, even i gives the solid pattern with xor, add or subtract. Changing the length or
            // order of either changes which pairs are covered.
            const tpattern p = i % 2 ? ptxhatch : ptdefault;
            s.setpattern(p);
            m.solid = p.solid;
            std::memcpy(m.pattern, p.rows, 8);
            const int32_t flags = modes[i % 6];
            const uint32_t c = rng() & 0xFFFFFF;
            int32_t x1 = int32_t(rng() % 251), y1 = int32_t(rng() % 200), x2 = int32_t(rng() % 251);
            const int32_t y2 = int32_t(rng() % 200);
            if (i % 5 == 0) x1 = -5, x2 = 300; // whole lines, back to back through the windows
            s.fillrect(x1, y1, x2, y2, c, flags);
            fillrect_model(m, x1, y1, x2, y2, c, flags);
        }
        ASSERT_TRUE(same("fillrect_banked_" + std::to_string(ext), bank.video(), m, 251));
    }
}

// --- circle and ellipse tables --------------------------------------------------------------------

std::vector<int32_t> read_table(TSelector sel, uint32_t n, bool is_signed) {
    std::vector<int32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, selbase(sel) + 2 * i, 2);
        // Entries are 16 bits wide; the ellipse table holds negative offsets, so 0xFFFE must be
        // read as -2 there and not as 65534.
        out[i] = is_signed ? int16_t(v) : v;
    }
    return out;
}

TEST(CircleTable, DescribedRadii) {
    struct circle_case {
        uint16_t r;
        std::vector<int32_t> want;
    };
    const circle_case cases[] = {
        {0, {0}}, {1, {0, 1}}, {3, {1, 2, 3, 3}}, {10, {3, 5, 6, 7, 8, 9, 9, 10, 10, 10, 10}}};
    for (const auto& c : cases) {
        TSelector sel = 0;
        GetMem32(sel, 64);
        // The marker bytes show where writing stopped. Radius 10 has 11 entries, so bytes 0 to 21
        // belong to the table and byte 22 must still be 0xEE.
        std::memset(selbase(sel), 0xEE, 64);
        calc_circle(TSelOfs32{12, sel}, c.r); // the offset is not used
        EXPECT_EQ(read_table(sel, c.r + 1, false), c.want) << c.r;
        EXPECT_EQ(selbase(sel)[2 * (c.r + 1)], 0xEE) << c.r; // nothing past the table
        FreeMem32(sel);
    }
}

TEST(CircleTable, EveryEntryIsTheMidpointHalfWidth) {
    // Independent check: each entry is an outline point, less than a pixel off the true circle,
    // and the half-widths grow towards the centre row, which has r.
    for (uint16_t r = 1; r < 200; ++r) {
        TSelector sel = 0;
        // The block is exactly the size of the table, r + 1 entries of two bytes, one for each row
        // from the top of the circle to its centre.
        GetMem32(sel, (r + 1) * 2);
        calc_circle(TSelOfs32{0, sel}, r);
        const auto t = read_table(sel, r + 1, false);
        EXPECT_EQ(t[r], r);
        for (uint32_t k = 0; k < r; ++k) {
            ASSERT_LE(t[k], t[k + 1]) << r << " " << k;
            // Entry k lies r - k rows from the centre. For r = 3 and k = 1 the half-width is 2,
            // and the distance hypot(2, 2) = 2.83 is 0.17 off the radius.
            ASSERT_LT(std::abs(std::hypot(double(t[k]), double(r) - k) - r), 1.0) << r << " " << k;
        }
        FreeMem32(sel);
    }
}

TEST(EllipseTable, DescribedRadiiAndDegenerateOnes) {
    struct ellipse_case {
        int32_t a, b;
        std::vector<int32_t> want;
    };
    const ellipse_case cases[] = {{4, 4, {0, -2, -3, -4}}, {5, 3, {0, -3, -4}}, {1, 1, {0}}};
    for (const auto& c : cases) {
        TSelector sel = 0;
        GetMem32(sel, 64);
        std::memset(selbase(sel), 0xEE, 64);
        calc_ellipse(TSelOfs32{0, sel}, c.a, c.b);
        // An ellipse table has b entries, one fewer than a circle table of the same radius, and
        // holds offsets to the left as negative numbers.
        EXPECT_EQ(read_table(sel, uint32_t(c.b), true), c.want) << c.a << "," << c.b;
        EXPECT_EQ(selbase(sel)[2 * c.b], 0xEE);
        FreeMem32(sel);
    }
    TSelector sel = 0;
    GetMem32(sel, 16);
    std::memset(selbase(sel), 0xEE, 16);
    calc_ellipse(TSelOfs32{0, sel}, 0, 4);
    calc_ellipse(TSelOfs32{0, sel}, 4, 0);
    // A height of 100 needs 200 bytes and the block has 16. Like the two zero radii before it, the
    // call must write nothing, not even the part that would fit; one block serves all three calls
    // because it has to stay unchanged throughout.
    calc_ellipse(TSelOfs32{0, sel}, 3, 100); // the table would not fit the block
    for (int i = 0; i < 16; ++i) EXPECT_EQ(selbase(sel)[i], 0xEE) << i;
    FreeMem32(sel);
}

} // namespace
} // namespace pelrin::test
