// The alpha fill mode of the shapes: every shape, every depth, linear and banked (spans across
// window boundaries), patterned and clipped, against the alpha pixel model; the flood fill
// blending its region once; stated values of the blend; the slot each surface gets.
#include <deque>

#include "core/shapes_testing.h"
#include "pelrin/core/images.h"
#include "pelrin/drivers/alpha_span.h"

namespace pelrin::test {
namespace {

// The packed colour of a depth unpacked to 8-bit channels, low bits zero.
uint32_t unpack(uint16_t bpp, uint32_t c) {
    if (bpp == 15) return (c & 0x1F) << 3 | ((c >> 5) & 0x1F) << 11 | ((c >> 10) & 0x1F) << 19;
    if (bpp == 16) return (c & 0x1F) << 3 | ((c >> 5) & 0x3F) << 10 | ((c >> 11) & 0x1F) << 19;
    return c & 0xFFFFFF;
}

// The model: covered pixels of the viewport whose pattern bit is set, each mixed once as the
// alpha pixel mixes it.
void paint_alpha(model_surface& m, const std::function<bool(int64_t, int64_t)>& cover, uint32_t col,
                 uint8_t level) {
    for (int64_t Y = m.vy1; Y <= m.vy2; ++Y)
        for (int64_t X = m.vx1; X <= m.vx2; ++X)
            if (cover(X, Y) && (m.solid || m.pattern_bit(X, Y)))
                m.ap(X, Y, unpack(uint16_t(m.bpp), col), level);
}

uint8_t random_level(std::mt19937& rng) {
    const uint8_t levels[] = {0, 1, 128, 254, 255, uint8_t(rng())};
    return levels[rng() % 6];
}

TEST(AlphaShapes, RandomShapesBlendAsTheAlphaPixelOnEverySurface) {
    for (const surface_kind& k : every_surface_kind()) {
        // 300 x 140 pixels: banked 16-bit rows cross one window boundary, 32-bit rows two. The
        // viewport keeps 7 pixels free on the left and top, 5 on the right and bottom.
        shape_rig rig(k.bpp, 300, 140, k.banked, 7, 7, 294, 134, k.bpp + k.banked);
        std::mt19937 rng(k.bpp * 5 + k.banked);
        const int64_t ox = rig.m.vx1, oy = rig.m.vy1;
        // First the whole viewport, so every window boundary inside it is crossed by a span.
        {
            const std::vector<shape_point> all{{-9, -9}, {400, -9}, {400, 200}, {-9, 200}};
            const uint32_t c = random_colour(rng, k.bpp);
            rig.s().fill_polygon(all, c, alpha_fill(77));
            paint_alpha(
                rig.m, [&](int64_t X, int64_t Y) { return polygon_covers(all, ox, oy, X, Y, false); }, c, 77);
            ASSERT_TRUE(rig.same("alpha_viewport_" + kind_name(k)));
        }
        for (int i = 0; i < 60; ++i) {
            rig.set_pattern(random_pattern(rng));
            const uint8_t level = random_level(rng);
            const uint32_t c = random_colour(rng, k.bpp);
            const int32_t x = int32_t(rng() % 340) - 20, y = int32_t(rng() % 180) - 20;
            const int64_t cx = x + ox, cy = y + oy;
            const bool outline = rng() % 2;
            switch (rng() % 4) {
            case 0: {
                const auto r = uint16_t(rng() % 70);
                const auto t = circle_table(r);
                if (outline)
                    rig.s().circle(x, y, r, c, alpha_fill(level));
                else
                    rig.s().fill_circle(x, y, r, c, alpha_fill(level));
                paint_alpha(
                    rig.m, [&](int64_t X, int64_t Y) { return round_covers(t, cx, cy, X, Y, outline); }, c,
                    level);
                break;
            }
            case 1: {
                const auto a = int32_t(rng() % 90), b = int32_t(rng() % 60);
                const auto h = ellipse_halves(a, b);
                if (outline)
                    rig.s().ellipse(x, y, a, b, c, alpha_fill(level));
                else
                    rig.s().fill_ellipse(x, y, a, b, c, alpha_fill(level));
                paint_alpha(
                    rig.m, [&](int64_t X, int64_t Y) { return round_covers(h, cx, cy, X, Y, outline); }, c,
                    level);
                break;
            }
            case 2: { // any polygon, crossing itself at times, either rule
                std::vector<shape_point> p(3 + rng() % 5);
                for (auto& q : p) q = {x + int32_t(rng() % 161) - 80, y + int32_t(rng() % 121) - 60};
                const bool nonzero = rng() % 2;
                rig.s().fill_polygon(p, c, alpha_fill(level) | (nonzero ? fillnonzero : 0));
                paint_alpha(
                    rig.m, [&](int64_t X, int64_t Y) { return polygon_covers(p, ox, oy, X, Y, nonzero); }, c,
                    level);
                break;
            }
            default: {
                std::vector<shape_point> p(3);
                for (auto& q : p) q = {x + int32_t(rng() % 161) - 80, y + int32_t(rng() % 121) - 60};
                rig.s().fill_triangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, c, alpha_fill(level));
                paint_alpha(
                    rig.m, [&](int64_t X, int64_t Y) { return polygon_covers(p, ox, oy, X, Y, false); }, c,
                    level);
                break;
            }
            }
        }
        ASSERT_TRUE(rig.same("alpha_" + kind_name(k)));
    }
}

// A banked screen showing a later page, through a strict window: rows move down by pageadd, the
// pattern stays on the absolute y without it (as the rectangle fill keeps it), and rows of 251
// pixels cross the window at changing positions.
TEST(AlphaShapes, BankedPageOffsetMovesTheRowsNotThePattern) {
    const uint32_t bpl = 1004;
    banked_buffer bank(bpl * 300, true);
    tpelrin s;
    bank.setup(s, 32, 251, 200, bpl);
    s.mode.pageadd = 90;
    model_surface m(32, bpl, 300);
    m.pageadd = 90, m.vx2 = 250, m.vy2 = 199;
    std::mt19937 rng(11);
    for (auto& b : m.mem) b = uint8_t(rng());
    bank.load(m.mem.data(), uint32_t(m.mem.size()));
    for (int i = 0; i < 40; ++i) {
        const tpattern& p = i % 2 ? ptxhatch : ptdefault;
        s.setpattern(p);
        m.solid = p.solid;
        std::memcpy(m.pattern, p.rows, 8);
        const uint32_t c = rng() & 0xFFFFFF;
        const auto level = uint8_t(rng());
        const int32_t x = int32_t(rng() % 251), y = int32_t(rng() % 200), r = int32_t(rng() % 80);
        s.fill_circle(x, y, r, c, alpha_fill(level));
        const auto t = circle_table(uint16_t(r));
        paint_alpha(
            m, [&](int64_t X, int64_t Y) { return round_covers(t, x, y, X, Y, false); }, c, level);
    }
    const uint8_t* got = bank.video();
    EXPECT_EQ(0, std::memcmp(got, m.mem.data(), m.mem.size()));
}

// The region is found before a pixel changes: blended exactly once, even where the blend gives
// back the region's own colour.
TEST(AlphaShapes, FloodFillBlendsItsRegionOnce) {
    for (const surface_kind& k : every_surface_kind()) {
        shape_rig rig(k.bpp, 300, 140, k.banked, 7, 7, 294, 134, k.bpp);
        std::mt19937 rng(k.bpp + 3 * k.banked);
        const uint32_t mask = k.bpp == 15 ? 0x7FFF : k.bpp == 16 ? 0xFFFF : 0xFFFFFF;
        // Open pixels of one colour, a fifth of them walls; 32-bit fourth bytes stay random.
        const uint32_t open = random_colour(rng, k.bpp), wall = open ^ 1;
        model_surface& m = rig.m;
        for (uint32_t y = 0; y < m.rows; ++y)
            for (uint32_t x = 0; x < 300; ++x) m.set(x, y, (m.get(x, y) & ~mask) | (rng() % 5 ? open : wall));
        m.set(100, 60, (m.get(100, 60) & ~mask) | open);
        rig.r.load(m.mem);
        rig.set_pattern(k.bpp == 32 ? ptxhatch : ptdefault);
        // Breadth-first: the 4-connected open pixels of the viewport around the seed.
        std::vector<bool> in(size_t(300) * 140);
        std::deque<std::pair<int64_t, int64_t>> todo{{100, 60}};
        in[60 * 300 + 100] = true;
        while (!todo.empty()) {
            const auto [x, y] = todo.front();
            todo.pop_front();
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int64_t nx = x + dx, ny = y + dy;
                if (!m.inside(nx, ny) || in[size_t(ny * 300 + nx)] || (m.get(nx, ny) & mask) != open)
                    continue;
                in[size_t(ny * 300 + nx)] = true;
                todo.push_back({nx, ny});
            }
        }
        const uint32_t c = random_colour(rng, k.bpp);
        rig.s().flood_fill(100 - m.vx1, 60 - m.vy1, c, alpha_fill(100));
        paint_alpha(
            rig.m, [&](int64_t X, int64_t Y) { return bool(in[size_t(Y * 300 + X)]); }, c, 100);
        ASSERT_TRUE(rig.same("alpha_flood_" + kind_name(k)));
    }
}

// One pixel (a circle of radius 0) of stated values; alpha 255 is almost exactly the colour, as
// for the alpha pixel, and the 32-bit fourth byte is the blend's borrow.
TEST(AlphaShapes, StatedValuesOfTheBlend) {
    struct value_case {
        uint16_t bpp;
        uint32_t before, col;
        int32_t flags;
        uint32_t after;
    };
    const value_case cases[] = {
        {16, 0x0000, 0xFFFF, alpha_fill(128), 0x7BEF}, // white over black at half
        {15, 0x001F, 0x03E0, alpha_fill(5), 0x001E},   // green over blue: blue 248 -> 243
        {24, 0x000000, 0xFFFFFF, alpha_fill(128), 0x7F7F7F},
        {32, 0x00000000, 0xFF0000, alpha_fill(128), 0x017F0000},
        {32, 0xAB000000, 0xFFFFFF, alpha_fill(255), 0x01FEFEFE},
        {32, 0xFFFFFFFF, 0x000000, alpha_fill(255), 0x00000000},
        {32, 0x12345678, 0xFFFFFF, alpha_fill(0), 0x12345678},             // level 0: nothing
        {32, 0x12345678, 0xFFFFFF, alpha_fill(200) | filladd, 0x12345678}, // two modes: nothing
        {32, 0x12345678, 0xFFFFFF, fillalpha, 0x12345678},
    };
    for (const value_case& v : cases) {
        shape_rig rig(v.bpp, 4, 3, false, 0, 0, 3, 2);
        rig.m.set(1, 1, v.before);
        rig.r.load(rig.m.mem);
        rig.s().fill_circle(1, 1, 0, v.col, v.flags);
        rig.m.set(1, 1, v.after);
        EXPECT_TRUE(rig.same("alpha_value")) << v.bpp << " " << std::hex << v.before << " " << v.flags;
    }
}

TEST(AlphaShapes, AWindowDrawsThroughItsFathersSpan) {
    // A window draws through its father's span, offset by its own viewport.
    timage img{};
    ASSERT_EQ(openimage(img, 40, 30, 16, 1, 0), errnoerror);
    uint8_t* pixels = selbase(img.data) + img.imagestart;
    std::memset(pixels, 0x5A, size_t(img.bpl) * 30);
    {
        tplmem mem;
        ASSERT_TRUE(mem.init(img));
        tplwindow w;
        ASSERT_TRUE(w.init(mem, 10, 5, 30, 20));
        EXPECT_EQ(w.proc_alpha_span, alpha_span_16_lin);
        w.fill_circle(3, 4, 2, 0x1234, alpha_fill(90));
        model_surface m(16, img.bpl, 30);
        std::memset(m.mem.data(), 0x5A, m.mem.size());
        m.vx1 = 10, m.vy1 = 5, m.vx2 = 30, m.vy2 = 20;
        const auto t = circle_table(2);
        paint_alpha(
            m, [&](int64_t X, int64_t Y) { return round_covers(t, 13, 9, X, Y, false); }, 0x1234, 90);
        EXPECT_EQ(0, std::memcmp(pixels, m.mem.data(), m.mem.size()));
        EXPECT_NE(pixels[9 * img.bpl + 13 * 2], 0x5A);
    }
    closeimage(img);
}

} // namespace
} // namespace pelrin::test
