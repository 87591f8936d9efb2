// Circles and ellipses: outlines and filled forms against their tables at every depth, linear and
// banked, clipped by an offset viewport on every side, in every fill mode and pattern; the
// antialiased circle against its stated blending.
#include <cmath>
#include <map>

#include "core/shapes_testing.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/switching.h"
#include "support/variant_scope.h"

namespace pelrin::test {
namespace {

// Each shape is drawn by the library and painted into the rig's model from the same table and
// arguments. The two are compared once per surface, after 60 shapes, so later shapes fall on what
// earlier ones left behind.
TEST(RoundShapes, RandomCirclesAndEllipsesAgainstTheirTablesOnEverySurface) {
    for (int32_t ext : {0, cpummx}) {
        variant_scope variant(ext, {switchcpuext});
        for (const surface_kind& k : every_surface_kind()) {
            // The viewport keeps 7 pixels of the surface free on the left and top, 5 on the right
            // and bottom: shapes crossing its edges must not reach them.
            shape_rig rig(k.bpp, 120, 100, k.banked, 7, 7, 114, 94, k.bpp + ext);
            // A fixed seed per surface and ext makes a failing sequence repeat exactly.
            std::mt19937 rng(k.bpp * 7 + ext + k.banked);
            for (int i = 0; i < 60; ++i) {
                rig.set_pattern(random_pattern(rng));
                const int32_t flags = random_fill_mode(rng);
                const uint32_t c = random_colour(rng, k.bpp);
                // Centres run from -20 to 129 across and -20 to 109 down, while the viewport is
                // 108 by 88, so shapes cross its edges and some centres lie outside it.
                const int32_t x = int32_t(rng() % 150) - 20, y = int32_t(rng() % 130) - 20;
                const bool outline = rng() % 2;
                // The library takes coordinates relative to the viewport and the model takes
                // absolute ones. With vx1 = 7, x = -20 becomes column -13, left of the surface.
                const int64_t cx = x + rig.m.vx1, cy = y + rig.m.vy1;
                if (rng() % 2) {
                    // Radii run from 0 to 44. Radius 0 is included and gives a one-entry table.
                    const auto r = uint16_t(rng() % 45);
                    const auto t = circle_table(r);
                    if (outline)
                        rig.s().circle(x, y, r, c, flags);
                    else
                        rig.s().fill_circle(x, y, r, c, flags);
                    rig.paint([&](int64_t X, int64_t Y) { return round_covers(t, cx, cy, X, Y, outline); }, c,
                              flags);
                } else {
                    // Both half-axes can come out 0, so flat and thin ellipses, which
                    // ellipse_halves answers without calling calc_ellipse, are mixed in with the
                    // others.
                    const auto a = int32_t(rng() % 50), b = int32_t(rng() % 40);
                    const auto h = ellipse_halves(a, b);
                    if (outline)
                        rig.s().ellipse(x, y, a, b, c, flags);
                    else
                        rig.s().fill_ellipse(x, y, a, b, c, flags);
                    rig.paint([&](int64_t X, int64_t Y) { return round_covers(h, cx, cy, X, Y, outline); }, c,
                              flags);
                }
            }
            // The comparison covers the whole model memory, not just the viewport, so a pixel
            // written into the free margins fails here too.
            ASSERT_TRUE(rig.same("round_" + kind_name(k) + "_" + std::to_string(ext)));
        }
    }
}

// Every radius, drawn with xor so that a pixel drawn twice (or left out) shows.
TEST(RoundShapes, EveryCircleAndEllipseIsExactlyItsTable) {
    // The viewport is the whole surface and the largest circle spans 5 to 405 around 205, so no
    // clipping takes part in this test.
    shape_rig rig(32, 420, 420, false, 0, 0, 419, 419);
    // The rig starts with random pixels. Xor leaves the plain colour only on zero, so the surface
    // is cleared first: a pixel then holds 0x123456 if drawn once and 0 if drawn twice or missed.
    std::memset(rig.r.mem(), 0, rig.r.size);
    std::memset(rig.m.mem.data(), 0, rig.m.mem.size());
    // Compares the surrounding box with the table's shape and wipes it on the way, so each shape
    // starts on zeros again. A failure returns early without wiping the rest, which does no harm
    // because ASSERT_TRUE then ends the test.
    auto check = [&](const std::vector<int64_t>& h, int64_t rx, bool outline, const char* what) {
        // The table has one row more than the vertical radius: circle_table(3) has 4 entries,
        // giving ry = 3. For an ellipse this is b.
        const int64_t ry = int64_t(h.size()) - 1, c = 205;
        // The box is one pixel larger than the shape on every side, so a row or column drawn just
        // too far out is caught.
        for (int64_t Y = c - ry - 1; Y <= c + ry + 1; ++Y)
            for (int64_t X = c - rx - 1; X <= c + rx + 1; ++X) {
                uint32_t v;
                // Pixels are read straight from the linear 32-bit memory, 4 bytes a column, so the
                // check does not depend on the library's own pixel reading.
                std::memcpy(&v, rig.r.mem() + Y * rig.r.bpl + 4 * X, 4);
                if (v != (round_covers(h, c, c, X, Y, outline) ? 0x123456u : 0u))
                    return ::testing::AssertionFailure() << what << " " << rx << "x" << ry << " at " << X - c
                                                         << "," << Y - c << " holds " << v;
                std::memset(rig.r.mem() + Y * rig.r.bpl + 4 * X, 0, 4);
            }
        return ::testing::AssertionSuccess();
    };
    for (uint16_t r = 0; r <= 200; ++r)
        for (bool outline : {false, true}) {
            if (outline)
                rig.s().circle(205, 205, r, 0x123456, fillxor);
            else
                rig.s().fill_circle(205, 205, r, 0x123456, fillxor);
            ASSERT_TRUE(check(circle_table(r), r, outline, "circle"));
        }
    // Starting at 0 covers the flat and thin ellipses as well as the single point 0 by 0.
    for (int32_t a = 0; a <= 64; ++a)
        for (int32_t b = 0; b <= 64; ++b)
            for (bool outline : {false, true}) {
                if (outline)
                    rig.s().ellipse(205, 205, a, b, 0x123456, fillxor);
                else
                    rig.s().fill_ellipse(205, 205, a, b, 0x123456, fillxor);
                ASSERT_TRUE(check(ellipse_halves(a, b), a, outline, "ellipse"));
            }
}

// The expected shapes are drawn out by hand here, so this test does not lean on calc_circle or
// calc_ellipse as the table tests above do. The half-widths can be read off from the top: 1, 2, 2,
// 2, 1 for the circle of radius 2 and 0, 2, 3, 2, 0 for the 3 x 2 ellipse.
TEST(RoundShapes, DescribedSmallShapes) {
    struct small_case {
        const char* what;
        std::function<void(tpelrin&)> draw;
        std::vector<const char*> rows; // '#' drawn, around the centre (3, 2) of a 7 x 5 area
    };
    const small_case cases[] = {
        {"circle r 0",
         [](tpelrin& s) { s.fill_circle(3, 2, 0, 1, 0); },
         {".......", ".......", "...#...", ".......", "......."}},
        {"circle r 2",
         [](tpelrin& s) { s.fill_circle(3, 2, 2, 1, 0); },
         {"..###..", ".#####.", ".#####.", ".#####.", "..###.."}},
        {"outline r 2",
         [](tpelrin& s) { s.circle(3, 2, 2, 1, 0); },
         {"..###..", ".#...#.", ".#...#.", ".#...#.", "..###.."}},
        {"ellipse 3 x 2",
         [](tpelrin& s) { s.fill_ellipse(3, 2, 3, 2, 1, 0); },
         {"...#...", ".#####.", "#######", ".#####.", "...#..."}},
        {"flat ellipse",
         [](tpelrin& s) { s.ellipse(3, 2, 2, 0, 1, 0); },
         {".......", ".......", ".#####.", ".......", "......."}},
        {"thin ellipse",
         [](tpelrin& s) { s.ellipse(3, 2, 0, 2, 1, 0); },
         {"...#...", "...#...", "...#...", "...#...", "...#..."}},
        {"negative radius",
         [](tpelrin& s) { s.fill_circle(3, 2, -1, 1, 0); },
         {".......", ".......", ".......", ".......", "......."}},
    };
    for (const auto& c : cases) {
        // The surface is exactly the size of the pictures, so every pixel has a character that
        // says whether it holds colour 1 or 0.
        shape_rig rig(16, 7, 5, false, 0, 0, 6, 4);
        std::memset(rig.r.mem(), 0, rig.r.size);
        c.draw(rig.s());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                uint16_t v;
                std::memcpy(&v, rig.r.mem() + y * rig.r.bpl + 2 * x, 2);
                ASSERT_EQ(v, c.rows[size_t(y)][x] == '#' ? 1 : 0) << c.what << " at " << x << "," << y;
            }
    }
}

// Centres and radii that reach far outside: only what lies in the viewport is drawn, quickly.
TEST(RoundShapes, FarAwayCentresDrawOnlyTheirInsides) {
    struct far_case {
        int32_t x, y, r;
    };
    // The fourth circle reaches x = -65000 + 65030 = 30, so its right edge crosses the viewport;
    // the fifth has its top at y = 65020 - 65000 = 20. The last one encloses the whole viewport:
    // filled, it covers every pixel there, while its outline shows none. The first three leave the
    // viewport untouched.
    const far_case cases[] = {{INT32_MIN, INT32_MIN, 65535},
                              {INT32_MAX, INT32_MAX, 65535},
                              {INT32_MAX, 10, 5},
                              {-65000, 20, 65030},
                              {20, 65020, 65000},
                              {30, 25, 65535}};
    for (const auto& c : cases)
        for (bool filled : {false, true}) {
            shape_rig rig(32, 60, 50, false, 5, 4, 54, 45);
            // The sum is formed in 64 bits because INT32_MAX + 5 does not fit in 32.
            const int64_t cx = int64_t(c.x) + rig.m.vx1, cy = int64_t(c.y) + rig.m.vy1;
            const auto t = circle_table(uint16_t(c.r));
            if (filled)
                rig.s().fill_circle(c.x, c.y, c.r, 0xABCDEF, 0);
            else
                rig.s().circle(c.x, c.y, c.r, 0xABCDEF, 0);
            rig.paint([&](int64_t X, int64_t Y) { return round_covers(t, cx, cy, X, Y, !filled); }, 0xABCDEF,
                      0);
            ASSERT_TRUE(rig.same("round_far")) << c.x << "," << c.y << " r " << c.r;
            // These two come after the comparison, so their pixels are not checked; the calls just
            // have to return for the extreme centres.
            rig.s().fill_ellipse(c.x, c.y, 32767, 32767, 0x111111, 0);
            rig.s().ellipse(c.x, c.y, 40000, 3, 0x111111, 0); // beyond the table: nothing
        }
}

// --- antialiased circle -----------------------------------------------------------------------------

// The stated blend: along the flat eighths (columns i with 2 i^2 <= r^2) the distance
// d = sqrt(r^2 - i^2) in 1/256; pixel floor(d) gets 255 - frac, the next one out frac; the steep
// eighths the same along the rows, for the columns beyond the flat ones; mirrors in all quadrants,
// each pixel once.
void aa_circle_model(model_surface& m, int64_t cx, int64_t cy, int64_t r, uint32_t rgb) {
    // Keyed by position, so a pixel reached twice keeps one alpha instead of being blended twice.
    // With dx = 0 the left and right mirrors share a key.
    std::map<std::pair<int64_t, int64_t>, uint32_t> alpha;
    // Last column of the flat eighth. For r = 10 it is 7, since 2 * 49 = 98 fits in 100 and 2 * 64
    // = 128 does not.
    int64_t last = 0;
    while (2 * (last + 1) * (last + 1) <= r * r) ++last;
    auto put = [&](int64_t dx, int64_t dy, uint32_t a) {
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) alpha[{cx + sx * dx, cy + sy * dy}] = a;
    };
    for (int64_t i = 0; i <= last; ++i) {
        const double d = std::sqrt(double(r * r - i * i));
        // The floating-point root is just a first guess; the two loops below correct it in
        // integers until q is exactly the floor of 256 * sqrt(r^2 - i^2), so rounding cannot shift
        // an alpha by one.
        auto q = int64_t(std::floor(d * 256));
        while (q * q > (r * r - i * i) * 65536) --q;
        while ((q + 1) * (q + 1) <= (r * r - i * i) * 65536) ++q;
        // For r = 10 and i = 7 the root of 51 gives q = 1828, so p = 7 and f = 36: row 7 gets
        // alpha 219 and row 8 gets 36.
        const int64_t p = q / 256;
        const auto f = uint32_t(q % 256);
        put(i, p, 255 - f), put(i, p + 1, f);
        // The steep eighths swap the roles of row and column, skipping columns the flat ones own.
        // In the example above p = 7 is not beyond last = 7 and is skipped, while p + 1 = 8 is put
        // at (8, 7).
        if (p > last) put(p, i, 255 - f);
        if (p + 1 > last) put(p + 1, i, f);
    }
    for (const auto& [xy, a] : alpha) m.ap(xy.first, xy.second, rgb, a);
}

TEST(AntialiasedCircle, AgainstTheBlendModelOnEverySurface) {
    for (const surface_kind& k : every_surface_kind()) {
        shape_rig rig(k.bpp, 110, 90, k.banked, 6, 5, 104, 84, k.bpp);
        std::mt19937 rng(k.bpp + 50 * k.banked);
        for (int i = 0; i < 40; ++i) {
            // Centres reach beyond the 99 by 80 viewport on all sides, and radii run from 0 to 59.
            const int32_t x = int32_t(rng() % 140) - 20, y = int32_t(rng() % 120) - 20,
                          r = int32_t(rng() % 60);
            const uint32_t rgb = rng() & 0xFFFFFF;
            // At 15 and 16 bits packing loses low bits of the colour. The model therefore blends
            // with the colour unpacked from the packed value, not with the random one.
            const uint32_t packed = rig.s().rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
            trgb unpacked{};
            rig.s().dergb(packed, unpacked);
            rig.s().aa_circle(x, y, r, packed);
            aa_circle_model(rig.m, x + rig.m.vx1, y + rig.m.vy1, r, unpacked.l & 0xFFFFFF);
        }
        ASSERT_TRUE(rig.same("aa_circle_" + kind_name(k)));
    }
}

TEST(AntialiasedCircle, PixelsLieOnTheCircleAndFarCentresAreSafe) {
    shape_rig rig(32, 101, 101, false, 0, 0, 100, 100);
    // Blending onto black makes any pixel with a visible share of white non-zero, which is what
    // the count below relies on.
    std::memset(rig.r.mem(), 0, rig.r.size);
    rig.s().aa_circle(50, 50, 40, 0xFFFFFF);
    int drawn = 0;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x) {
            uint32_t v;
            std::memcpy(&v, rig.r.mem() + y * rig.r.bpl + 4 * x, 4);
            if ((v & 0xFFFFFF) == 0) continue;
            ++drawn;
            // The blended pair lies at most one pixel from the exact circle along its row or
            // column, so 1.5 leaves some room.
            EXPECT_LT(std::abs(std::hypot(x - 50.0, y - 50.0) - 40.0), 1.5) << x << "," << y;
        }
    // For r = 40 the flat eighth ends at column 28, so eight eighths of about 28 steps with two
    // pixels each give roughly 450.
    EXPECT_GT(drawn, 400); // about 2 pi r pixels, two across
    for (int32_t far : {INT32_MIN, INT32_MAX}) rig.s().aa_circle(far, far, 65535, 0xFF);
    rig.s().aa_circle(-65500, 50, 65535, 0xFF); // its edge crosses the picture near x = 35
}

} // namespace
} // namespace pelrin::test
