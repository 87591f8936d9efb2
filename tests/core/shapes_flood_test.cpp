// Flood fill against a breadth-first model on a maze, on every surface, bounded by the viewport;
// shapes on memory and window surfaces; a picture of every shape for the eye.
#include <algorithm>
#include <deque>

#include "core/shapes_testing.h"
#include "pelrin/core/images.h"
#include "pelrin/core/switching.h"

namespace pelrin::test {
namespace {

uint32_t colour_mask(uint16_t bpp) { return bpp == 15 ? 0x7FFF : bpp == 16 ? 0xFFFF : 0xFFFFFF; }

// A maze of corridors two pixels wide between walls one pixel thick, cut by a depth-first walk,
// with a few stray pixels of a third colour; in the 32-bit form the fourth bytes stay random.
void draw_maze(model_surface& m, uint32_t open, uint32_t wall, uint32_t stray, uint32_t seed) {
    std::mt19937 rng(seed);
    const int cw = int(m.bpl / m.B - 1) / 3, ch = int(m.rows - 1) / 3;
    auto put = [&](int64_t x, int64_t y, uint32_t c) {
        m.set(x, y, (m.get(x, y) & ~colour_mask(uint16_t(m.bpp))) | c);
    };
    for (uint32_t y = 0; y < m.rows; ++y)
        for (uint32_t x = 0; x < m.bpl / m.B; ++x) put(x, y, wall);
    std::vector<bool> seen(size_t(cw * ch));
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = true;
    auto cell = [&](int cx, int cy) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) put(1 + 3 * cx + x, 1 + 3 * cy + y, open);
    };
    cell(0, 0);
    while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        std::vector<std::pair<int, int>> next;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx >= 0 && ny >= 0 && nx < cw && ny < ch && !seen[size_t(ny * cw + nx)])
                next.push_back({nx, ny});
        }
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        const auto [nx, ny] = next[rng() % next.size()];
        seen[size_t(ny * cw + nx)] = true;
        cell(nx, ny);
        // the wall between the two cells
        for (int i = 0; i < 2; ++i) {
            if (nx != cx)
                put(1 + 3 * std::min(cx, nx) + 2, 1 + 3 * cy + i, open);
            else
                put(1 + 3 * cx + i, 1 + 3 * std::min(cy, ny) + 2, open);
        }
        stack.push_back({nx, ny});
    }
    for (int i = 0; i < 30; ++i) put(rng() % (m.bpl / m.B), rng() % m.rows, stray);
}

// The region as stated: pixels of the seed's colour reached by steps left, right, up and down
// without leaving the viewport.
std::vector<bool> region_model(model_surface& m, int64_t sx, int64_t sy, uint32_t mask) {
    const int64_t w = m.vx2 - m.vx1 + 1, h = m.vy2 - m.vy1 + 1;
    std::vector<bool> in(size_t(w * h));
    if (!m.inside(sx, sy)) return in;
    const uint32_t target = m.get(sx, sy) & mask;
    std::deque<std::pair<int64_t, int64_t>> q{{sx, sy}};
    in[size_t((sy - m.vy1) * w + sx - m.vx1)] = true;
    while (!q.empty()) {
        const auto [x, y] = q.front();
        q.pop_front();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int64_t X = x + dx, Y = y + dy;
            if (!m.inside(X, Y) || (m.get(X, Y) & mask) != target) continue;
            auto&& b = in[size_t((Y - m.vy1) * w + X - m.vx1)];
            if (b) continue;
            b = true;
            q.push_back({X, Y});
        }
    }
    return in;
}

TEST(FloodFill, MazeRegionsAgainstTheBreadthFirstModelOnEverySurface) {
    for (const surface_kind& k : every_surface_kind()) {
        const uint32_t mask = colour_mask(k.bpp);
        const uint32_t open = 0x5A5A5A & mask, wall = 0x102030 & mask, stray = 0x777777 & mask;
        struct fill_case {
            int32_t x, y; // viewport-relative seed
            int32_t flags;
            uint32_t col;
            const tpattern& pattern;
        };
        const fill_case cases[] = {
            {0, 0, filldefault, 0x00FF00u & mask, ptdefault}, // in a corridor at the viewport's corner
            {40, 30, fillxor, 0x0F0F0Fu & mask, ptdefault},
            {3, 3, filldefault, open, ptdefault}, // its own colour: nothing changes, and it ends
            {10, 20, fillxor, 0, ptdefault},      // an xor that changes nothing ends too
            {20, 10, filladd, 0x010101u & mask, ptxhatch},
            {1, 1, filldefault, 0x123456u & mask, ptdefault}, // maybe a wall: walls form one region too
            {-1, 5, filldefault, 0xFFu, ptdefault},           // outside the viewport: nothing
        };
        uint32_t seed = 1;
        for (const fill_case& c : cases) {
            shape_rig rig(k.bpp, 97, 73, k.banked, 4, 5, 90, 70);
            draw_maze(rig.m, open, wall, stray, ++seed);
            rig.r.load(rig.m.mem);
            rig.set_pattern(c.pattern);
            const int64_t sx = c.x + rig.m.vx1, sy = c.y + rig.m.vy1;
            const auto in = region_model(rig.m, sx, sy, mask);
            rig.s().flood_fill(c.x, c.y, c.col, c.flags);
            const int64_t w = rig.m.vx2 - rig.m.vx1 + 1;
            rig.paint([&](int64_t X, int64_t Y) { return in[size_t((Y - rig.m.vy1) * w + X - rig.m.vx1)]; },
                      c.col, c.flags);
            ASSERT_TRUE(rig.same("flood_" + kind_name(k))) << c.x << "," << c.y;
        }
    }
}

// Banked screens of several windows: the region is read a piece of a row at a time through the
// window, pieces that cross its end included, and more pieces than the reader keeps at once. The
// picture is random pixels of two colours, mostly the region's, so that the region reaches nearly
// every row and column in an irregular order.
TEST(FloodFill, RandomRegionsAcrossTheBankWindowAgainstTheModel) {
    for (uint16_t bpp : {16, 32}) {
        const uint32_t mask = colour_mask(bpp);
        const uint32_t open = 0x5A5A5A & mask, wall = 0x102030 & mask;
        shape_rig rig(bpp, 331, 230, true, 7, 3, 320, 226);
        std::mt19937 rng(bpp);
        for (uint32_t y = 0; y < 230; ++y)
            for (uint32_t x = 0; x < 331; ++x)
                rig.m.set(x, y, (rig.m.get(x, y) & ~mask) | (rng() % 10 < 7 ? open : wall));
        rig.m.set(12, 5, (rig.m.get(12, 5) & ~mask) | open);
        rig.r.load(rig.m.mem);
        const auto in = region_model(rig.m, 12, 5, mask);
        ASSERT_GT(std::count(in.begin(), in.end(), true), 30000); // most of the viewport
        rig.s().flood_fill(12 - rig.m.vx1, 5 - rig.m.vy1, 0x0F0F0F & mask, fillxor);
        const int64_t w = rig.m.vx2 - rig.m.vx1 + 1;
        rig.paint([&](int64_t X, int64_t Y) { return in[size_t((Y - rig.m.vy1) * w + X - rig.m.vx1)]; },
                  0x0F0F0F & mask, fillxor);
        ASSERT_TRUE(rig.same("flood_random_banked_" + std::to_string(bpp)));
    }
}

// A comb: teeth one pixel wide joined by the top row, so that each row below the top holds
// hundreds of spans of the region, found in every order (the seed at the top, at the foot of the
// last tooth, of a middle one); the rows are wider than a few machine words.
TEST(FloodFill, CombsOfManySpansARowFillEveryTooth) {
    for (const surface_kind& k : every_surface_kind()) {
        const uint32_t mask = colour_mask(k.bpp);
        const uint32_t open = 0x2468AC & mask, wall = 0x135791 & mask;
        const int32_t seeds[][2] = {{0, 0}, {1010, 29}, {500, 29}, {7, 12}};
        for (const auto& seed : seeds) {
            shape_rig rig(k.bpp, 1030, 40, k.banked, 6, 3, 1016, 32); // the viewport: 1011 x 30
            for (uint32_t y = 0; y < 40; ++y)
                for (uint32_t x = 0; x < 1030; ++x)
                    rig.m.set(x, y, (rig.m.get(x, y) & ~mask) | ((y > 3 && x % 2 == 1) ? wall : open));
            rig.r.load(rig.m.mem);
            const auto in = region_model(rig.m, seed[0] + rig.m.vx1, seed[1] + rig.m.vy1, mask);
            rig.s().flood_fill(seed[0], seed[1], 0x0F0F0F & mask, fillxor);
            const int64_t w = rig.m.vx2 - rig.m.vx1 + 1;
            rig.paint([&](int64_t X, int64_t Y) { return in[size_t((Y - rig.m.vy1) * w + X - rig.m.vx1)]; },
                      0x0F0F0F & mask, fillxor);
            ASSERT_TRUE(rig.same("flood_comb_" + kind_name(k))) << seed[0] << "," << seed[1];
        }
    }
}

TEST(FloodFill, FillsAnOpenViewportInOneGoAndStopsAtItsEdges) {
    shape_rig rig(32, 300, 200, false, 10, 10, 289, 189);
    std::memset(rig.r.mem(), 0, rig.r.size);
    rig.s().circle(100, 90, 60, 0xFFFFFF, 0);
    rig.s().flood_fill(0, 0, 0x0000FF, 0);    // outside the ring, up to the viewport's edges
    rig.s().flood_fill(100, 90, 0x00FF00, 0); // inside the ring
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint32_t v;
            std::memcpy(&v, rig.r.mem() + y * rig.r.bpl + 4 * x, 4);
            const bool vp = x >= 10 && x <= 289 && y >= 10 && y <= 189;
            const double d = std::hypot(x - 110.0, y - 100.0);
            const uint32_t want = !vp ? 0u : d < 58 ? 0x00FF00u : d > 62 ? 0x0000FFu : v;
            ASSERT_EQ(v, want) << x << "," << y;
        }
}

// --- memory and window surfaces ---------------------------------------------------------------------

// Draws a few of every shape on s (viewport-relative), for surfaces of any kind.
void draw_every_shape(tpelrin& s, bool aa = true) {
    const uint32_t white = s.rgb(255, 255, 255), red = s.rgb(230, 40, 40), green = s.rgb(40, 200, 60);
    const uint32_t blue = s.rgb(50, 80, 230), yellow = s.rgb(240, 220, 40), grey = s.rgb(60, 60, 60);
    s.fill_circle(40, 40, 30, red, 0);
    s.circle(40, 40, 34, white, 0);
    s.fill_ellipse(120, 40, 40, 22, green, 0);
    s.ellipse(120, 40, 44, 26, white, 0);
    s.setpattern(ptxhatch);
    s.fill_circle(200, 40, 30, yellow, 0);
    s.setpattern(ptdefault);
    s.fill_circle(210, 50, 25, blue, filladd);
    const std::vector<shape_point> star = {{40, 90},  {52, 125}, {88, 125}, {58, 146}, {70, 182},
                                           {40, 160}, {10, 182}, {22, 146}, {-8, 125}, {28, 125}};
    s.fill_polygon(star, yellow, 0);
    const std::vector<shape_point> knot = {{110, 95}, {170, 180}, {170, 95}, {110, 180}, {140, 80}};
    s.fill_polygon(knot, green, 0);
    s.fill_polygon(knot, red, fillxor | fillnonzero);
    s.fill_triangle(190, 100, 250, 120, 205, 185, blue, 0);
    s.fill_triangle(190, 100, 205, 185, 185, 170, red, 0);
    s.polygon(star, white, 0);
    s.polyline(std::vector<shape_point>{{180, 90}, {255, 95}, {240, 185}}, grey, 0);
    if (aa)
        for (int r = 6; r < 40; r += 8) s.aa_circle(290, 140, r, white);
    s.fill_circle(290, 40, 32, grey, 0);
    s.circle(290, 40, 26, white, 0);
    s.flood_fill(290, 40, green, 0);
    s.fill_ellipse(60, 230, 200, 18, blue, fillsub); // crosses the viewport's right and bottom
}

// The picture is saved at 32 bits (shapes_picture_32.png in the test folder) for a look by eye.
TEST(ShapesOnSurfaces, MemoryAndWindowSurfacesDrawWhatARigDraws) {
    for (uint16_t bpp : {15, 16, 24, 32}) {
        timage img{};
        ASSERT_EQ(openimage(img, 330, 250, bpp, 1, 0), errnoerror);
        std::memset(selbase(img.data), 0, img.size);
        linear_buffer buf(uint32_t(img.bpl) * 250);
        tpelrin rig;
        buf.setup(rig, bpp, 330, 250, uint32_t(img.bpl));
        const uint8_t* got = selbase(img.data) + img.imagestart;
        auto same = [&](const std::string& stage) {
            if (std::memcmp(got, buf.video(), size_t(img.bpl) * 250) == 0)
                return ::testing::AssertionSuccess();
            save_png("shapes_" + stage + "_got", got, 330, 250, uint32_t(img.bpl), bpp);
            save_png("shapes_" + stage + "_want", buf.video(), 330, 250, uint32_t(img.bpl), bpp);
            return ::testing::AssertionFailure() << stage << " at " << bpp << " bits";
        };
        {
            tplmem mem;
            ASSERT_TRUE(mem.init(img));
            // The same drawings on a plain linear surface with the same viewports, in the same order.
            setviewport(mem, 3, 4, 325, 245);
            setviewport(rig, 3, 4, 325, 245);
            for (tpelrin* s : {static_cast<tpelrin*>(&mem), &rig}) {
                s->fillrect(-10, -10, 400, 400, s->rgb(24, 28, 40), 0);
                draw_every_shape(*s);
            }
            ASSERT_TRUE(same("memory"));
            if (bpp == 32) save_png("shapes_picture_32", got, 330, 250, uint32_t(img.bpl), bpp);
            tplwindow win;
            ASSERT_TRUE(win.init(mem, 20, 15, 200, 160));
            setviewport(rig, 20, 15, 200, 160);
            win.fillrect(0, 0, 400, 400, 0, fillxor);
            rig.fillrect(0, 0, 400, 400, 0, fillxor);
            draw_every_shape(win, false);
            draw_every_shape(rig, false);
            ASSERT_TRUE(same("window"));
        }
        img.flags &= ~imlocked;
        closeimage(img);
    }
}

} // namespace
} // namespace pelrin::test
