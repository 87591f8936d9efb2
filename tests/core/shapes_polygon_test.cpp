// Polygons and triangles: random (self-intersecting) polygons against the crossing-count model at
// every depth, linear and banked, clipped on every side; meshes that share edges cover each pixel
// once; far-away corners; polylines are the clipped lines between their points.
#include "core/shapes_testing.h"
#include "pelrin/core/switching.h"
#include "support/variant_scope.h"

namespace pelrin::test {
namespace {

// Checks filled polygons and polylines by doing the same drawing twice and comparing memory. The
// fill tests draw through rig.s(), paint the pixels chosen by a coverage rule into the model with
// the same colour and flags, and let rig.same compare the two byte by byte, border and row padding
// included. Both sides keep what earlier draws left, so every library call needs its paint before
// the next comparison. DescribedShapes instead compares with rows written as text, and the first
// Polyline test compares two library routes with each other.
std::vector<shape_point> random_polygon(std::mt19937& rng, size_t n, int32_t w, int32_t h) {
    std::vector<shape_point> p(n);
    // The cast comes before the subtraction so that the result can go negative. With w = 108,
    // rng() % 148 - 20 gives x from -20 to 127, which is 20 pixels past the viewport's columns 0
    // to 107 on either side.
    for (auto& q : p) q = {int32_t(rng() % uint32_t(w + 40)) - 20, int32_t(rng() % uint32_t(h + 40)) - 20};
    return p;
}

TEST(FilledPolygon, RandomPolygonsAgainstTheCrossingModelOnEverySurface) {
    for (int32_t ext : {0, cpummx}) {
        variant_scope variant(ext, {switchcpuext});
        for (const surface_kind& k : every_surface_kind()) {
            // The viewport is 113 - 6 + 1 = 108 wide and 85 - 4 + 1 = 82 high. These are the sizes
            // passed to random_polygon below, so change them together or the corners no longer
            // overhang every side evenly.
            shape_rig rig(k.bpp, 120, 90, k.banked, 6, 4, 113, 85, k.bpp * 3 + ext);
            std::mt19937 rng(k.bpp + ext * 5 + k.banked);
            for (int i = 0; i < 50; ++i) {
                // Goes through the rig rather than the surface, because the model needs its own
                // copy of the pattern for paint to match.
                rig.set_pattern(random_pattern(rng));
                const bool nonzero = rng() % 2;
                // paint takes the mode from the top eight bits of flags and draws nothing unless
                // it is 0, 1, 2 or 4. For a mode outside those, the library is therefore expected
                // to leave the surface alone too.
                const int32_t flags = random_fill_mode(rng) | (nonzero ? fillnonzero : 0);
                const uint32_t c = random_colour(rng, k.bpp);
                const auto p = random_polygon(rng, 3 + rng() % 9, 108, 82);
                // About half of the three-corner polygons go through fill_triangle, which has to
                // cover the same pixels as fill_polygon. The extra random number is only drawn
                // when there are three corners.
                const bool triangle = p.size() == 3 && rng() % 2;
                if (triangle)
                    rig.s().fill_triangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, c, flags);
                else
                    rig.s().fill_polygon(p, c, flags);
                // paint passes absolute coordinates while the corners are viewport-relative, so
                // polygon_covers gets the viewport's origin to shift them by.
                rig.paint([&](int64_t X,
                              int64_t Y) { return polygon_covers(p, rig.m.vx1, rig.m.vy1, X, Y, nonzero); },
                          c, flags);
            }
            // Compared once after all fifty polygons, so a failure names the surface and ext but
            // not the polygon that caused it.
            ASSERT_TRUE(rig.same("polygon_" + kind_name(k) + "_" + std::to_string(ext)));
        }
    }
}

// Polygons of many corners, whose rows are crossed by a few edges, by dozens or by hundreds (put in
// order by an insertion sort, a full sort or by counting per column, row by row): the same rule
// everywhere.
TEST(FilledPolygon, ManyCornersAgainstTheCrossingModel) {
    struct geometry {
        uint16_t w, h; // the surface; the viewport leaves a border of 4 and 3 pixels
        std::vector<size_t> corners;
    };
    // With 2000 corners on the small surface, a row can have far more crossings than its 50
    // viewport columns. The wide surface is the opposite case: 150 edges can never give more than
    // 150 crossings on a row of 622 columns.
    const geometry geometries[] = {{58, 48, {8, 30, 300, 2000}}, {630, 30, {150}}};
    for (const surface_kind& k : every_surface_kind())
        for (const geometry& g : geometries) {
            const int16_t vx2 = int16_t(g.w - 5), vy2 = int16_t(g.h - 4);
            shape_rig rig(k.bpp, g.w, g.h, k.banked, 4, 3, vx2, vy2, k.bpp);
            std::mt19937 rng(k.bpp * 7 + k.banked);
            for (size_t corners : g.corners) {
                for (bool nonzero : {false, true}) {
                    const uint32_t c = random_colour(rng, k.bpp);
                    // Xor makes a pixel drawn twice by one polygon look undrawn, where a plain
                    // fill would hide the second write.
                    const int32_t flags = fillxor | (nonzero ? fillnonzero : 0);
                    // vx2 - 3 and vy2 - 2 are the viewport's width and height, as it starts at (4,
                    // 3). For the 58 x 48 surface vx2 = 53 and vy2 = 44 give 50 x 42.
                    const auto p = random_polygon(rng, corners, vx2 - 3, vy2 - 2);
                    rig.s().fill_polygon(p, c, flags);
                    rig.paint(
                        [&](int64_t X, int64_t Y) {
                            return polygon_covers(p, rig.m.vx1, rig.m.vy1, X, Y, nonzero);
                        },
                        c, flags);
                    ASSERT_TRUE(rig.same("polygon_many_" + kind_name(k)))
                        << corners << " corners " << nonzero;
                }
            }
        }
}

TEST(FilledPolygon, DescribedShapes) {
    struct poly_case {
        const char* what;
        std::vector<shape_point> p;
        int32_t flags;
        std::vector<const char*> rows; // the 8 x 6 viewport, '#' filled
    };
    // The rows follow from the crossing rule. In row 1 of the bow tie the edges cross at 0, 1.5,
    // 4.5 and 6; a pixel is in when an odd number of crossings lie at or left of it, which gives
    // 0, 1 and 5. In row 2 they cross at 0, 3, 3 and 6, and the two at 3 cancel, so 0 to 5 are
    // filled.
    const poly_case cases[] = {
        {"square covers its corners' pixel area",
         {{1, 1}, {5, 1}, {5, 4}, {1, 4}},
         0,
         {"........", ".####...", ".####...", ".####...", "........", "........"}},
        {"right triangle",
         {{0, 0}, {4, 0}, {0, 4}},
         0,
         {"####....", "###.....", "##......", "#.......", "........", "........"}},
        {"bow tie",
         {{0, 0}, {6, 4}, {6, 0}, {0, 4}},
         0,
         {"........", "##...#..", "######..", "##...#..", "........", "........"}},
        {"star even-odd leaves the middle",
         {{0, 2}, {7, 2}, {7, 4}, {2, 4}, {2, 0}, {4, 0}, {4, 6}, {0, 6}},
         0,
         {"..##....", "..##....", "##..###.", "##..###.", "####....", "####...."}},
        {"star non-zero fills it",
         {{0, 2}, {7, 2}, {7, 4}, {2, 4}, {2, 0}, {4, 0}, {4, 6}, {0, 6}},
         fillnonzero,
         {"..##....", "..##....", "#######.", "#######.", "####....", "####...."}},
        {"line has no area",
         {{0, 1}, {7, 1}},
         0,
         {"........", "........", "........", "........", "........", "........"}},
        {"flat triangle has no area",
         {{0, 1}, {3, 1}, {7, 1}},
         0,
         {"........", "........", "........", "........", "........", "........"}},
    };
    for (const auto& c : cases) {
        shape_rig rig(32, 10, 8, false, 1, 1, 8, 6);
        // The rig starts with random pixels; clearing them lets the loop below expect exactly 0
        // wherever nothing is drawn, the one-pixel border included. The model is not used in this
        // test.
        std::memset(rig.r.mem(), 0, rig.r.size);
        rig.s().fill_polygon(c.p, 0xFFFFFF, c.flags);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                uint32_t v;
                std::memcpy(&v, rig.r.mem() + y * rig.r.bpl + 4 * x, 4);
                // The range tests must come first, as they keep the border pixels from indexing
                // outside the text rows.
                const bool in = x >= 1 && x <= 8 && y >= 1 && y <= 6 && c.rows[size_t(y - 1)][x - 1] == '#';
                ASSERT_EQ(v, in ? 0xFFFFFFu : 0u) << c.what << " at " << x - 1 << "," << y - 1;
            }
    }
}

// A grid of jittered points (straight along its border) cut into quads and triangles, each
// drawn by xor: every pixel of the grid's rectangle is drawn exactly once, none outside.
TEST(FilledPolygon, MeshesSharingEdgesDrawEveryPixelOnce) {
    for (const surface_kind& k : {surface_kind{16, false}, surface_kind{32, true}}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            shape_rig rig(k.bpp, 130, 110, k.banked, 5, 5, 124, 104, seed);
            std::memset(rig.r.mem(), 0, rig.r.size);
            // The model is cleared as well because the comparison covers each row's spare bytes,
            // which the pixel loops further down never reach.
            std::memset(rig.m.mem.data(), 0, rig.m.mem.size());
            std::mt19937 rng(seed);
            // Jitter small enough to keep every quad convex, so both of its diagonals split it.
            // The grid runs from (-12, -9) to (132, 111): past the viewport on every side.
            const int n = 9, m = 8, step_x = 18, step_y = 15, x0 = -12, y0 = -9;
            std::vector<shape_point> g((n + 1) * (m + 1));
            for (int j = 0; j <= m; ++j)
                for (int i = 0; i <= n; ++i) {
                    const bool border_x = i == 0 || i == n, border_y = j == 0 || j == m;
                    // A border point keeps the coordinate that puts it on the border but may slide
                    // along it; inner points move by up to 4 in x and 3 in y.
                    const int jx = border_x ? 0 : int(rng() % 9) - 4, jy = border_y ? 0 : int(rng() % 7) - 3;
                    g[size_t(j * (n + 1) + i)] = {x0 + i * step_x + jx, y0 + j * step_y + jy};
                }
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < n; ++i) {
                    // a, b, c, d run round the cell from its top left corner. Neighbouring cells
                    // read the same stored points, so their common edges are identical.
                    const shape_point a = g[size_t(j * (n + 1) + i)], b = g[size_t(j * (n + 1) + i + 1)];
                    const shape_point c = g[size_t((j + 1) * (n + 1) + i + 1)],
                                      d = g[size_t((j + 1) * (n + 1) + i)];
                    switch (rng() % 3) {
                    case 0:
                        rig.s().fill_polygon(std::vector<shape_point>{a, b, c, d}, 1, fillxor);
                        break;
                    case 1:
                        rig.s().fill_triangle(a.x, a.y, b.x, b.y, c.x, c.y, 1, fillxor);
                        // The diagonal from a to c is shared by a fill_triangle and a
                        // fill_polygon, so both must give its pixels to the same side.
                        rig.s().fill_polygon(std::vector<shape_point>{a, c, d}, 1, fillxor);
                        break;
                    default:
                        rig.s().fill_triangle(a.x, a.y, b.x, b.y, d.x, d.y, 1, fillxor);
                        // These corners run in the opposite direction to those of the triangle
                        // before, so coverage must not depend on the order in which corners are
                        // given.
                        rig.s().fill_triangle(d.x, d.y, c.x, c.y, b.x, b.y, 1, fillxor);
                        break;
                    }
                }
            // Everything in the viewport lies in the grid: each pixel holds 1, the border 0.
            rig.paint([](int64_t, int64_t) { return true; }, 1, filldefault);
            for (int64_t Y = 0; Y < 110; ++Y)
                for (int64_t X = 0; X < 130; ++X)
                    if (!rig.m.inside(X, Y)) rig.m.set(X, Y, 0);
            // A pixel left out, or drawn by two neighbours, holds 0 here instead of 1.
            ASSERT_TRUE(rig.same("mesh_" + kind_name(k) + "_" + std::to_string(seed)));
        }
    }
}

TEST(FilledPolygon, FarAwayCornersDrawOnlyTheirInsides) {
    // Edges here span up to 2^32 - 1, so products of two differences can exceed 64 bits, and
    // adding the viewport origin to INT32_MAX no longer fits 32 bits. The first shape covers the
    // whole viewport, while the fourth lies wholly outside it.
    const std::vector<std::vector<shape_point>> cases = {
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}},
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, 30}, {INT32_MIN, INT32_MAX}},
        {{INT32_MIN, 0}, {INT32_MAX, 1}, {INT32_MAX, 40}, {10, INT32_MAX}},
        {{INT32_MAX, INT32_MAX}, {INT32_MAX - 5, INT32_MAX}, {INT32_MAX, INT32_MAX - 9}},
        {{-2000000000, -1999999999}, {2000000000, 2000000001}, {-2000000000, 2000000000}, {30, 20}},
        {{0, INT32_MIN}, {50, INT32_MAX}, {-50, INT32_MAX}, {25, 0}, {INT32_MIN, 5}},
    };
    for (const auto& p : cases)
        for (bool triangle : {false, true}) {
            // Only the second and fourth shapes have three corners, so only they are drawn a
            // second time as triangles.
            if (triangle && p.size() != 3) continue;
            shape_rig rig(24, 64, 48, false, 3, 2, 60, 45);
            if (triangle)
                rig.s().fill_triangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, 0x345678, fillxor);
            else
                rig.s().fill_polygon(p, 0x345678, fillxor);
            rig.paint(
                [&](int64_t X, int64_t Y) { return polygon_covers(p, rig.m.vx1, rig.m.vy1, X, Y, false); },
                0x345678, fillxor);
            ASSERT_TRUE(rig.same("polygon_far")) << p[0].x << "," << p[0].y;
        }
}

TEST(Polyline, IsTheClippedLinesBetweenItsPoints) {
    for (const surface_kind& k : every_surface_kind()) {
        // One surface at a time: a banked buffer owns the global bank switch while it lives.
        auto drawn = [&](bool as_polyline) {
            shape_rig rig(k.bpp, 70, 50, k.banked, 4, 3, 65, 46);
            std::mt19937 rng(k.bpp);
            for (int i = 0; i < 20; ++i) {
                const auto p = random_polygon(rng, 2 + rng() % 6, 62, 44);
                const uint32_t c = random_colour(rng, k.bpp);
                // All random numbers are drawn before as_polyline is looked at, so both runs see
                // the same points, colours and closed choices.
                const bool closed = rng() % 2;
                if (as_polyline && closed) {
                    rig.s().polygon(p, c, 0);
                } else if (as_polyline) {
                    rig.s().polyline(p, c, 0);
                } else {
                    for (size_t j = 1; j < p.size(); ++j)
                        rig.s().line(p[j - 1].x, p[j - 1].y, p[j].x, p[j].y, c, 0);
                    // Two points get no line back, so polygon is expected to draw such a pair as
                    // one line.
                    if (closed && p.size() > 2) rig.s().line(p.back().x, p.back().y, p[0].x, p[0].y, c, 0);
                }
            }
            return rig.r.snapshot();
        };
        ASSERT_TRUE(drawn(true) == drawn(false)) << kind_name(k);
    }
}

// A line whose two ends are one point, given so or after clipping, is that one pixel on every
// surface kind: a line has its major length + 1 pixels, both ends included.
TEST(Polyline, OnePointLinesDrawTheirOnePixelOnEverySurface) {
    struct point_case {
        const char* name;
        std::vector<shape_point> points;
        bool closed;
        int64_t x, y; // the pixel, viewport-relative
    };
    // The second line has x + y = 0 and meets the viewport only at (0, 0). The third has x + y =
    // 110, which within 0 to 55 is reached only at (55, 55).
    const point_case cases[] = {
        {"given so", {{7, 9}, {7, 9}}, false, 7, 9},
        {"touching the corner only", {{-100, 100}, {100, -100}}, false, 0, 0},
        {"touching the far corner only", {{40, 70}, {80, 30}}, false, 55, 55},
        {"three equal corners", {{3, 4}, {3, 4}, {3, 4}}, true, 3, 4},
    };
    for (const surface_kind& k : every_surface_kind())
        for (const point_case& c : cases) {
            shape_rig rig(k.bpp, 70, 60, k.banked, 4, 3, 59, 58); // viewport 56 x 56
            std::mt19937 rng(k.bpp);
            const uint32_t col = random_colour(rng, k.bpp);
            if (c.closed)
                rig.s().polygon(c.points, col, 0);
            else
                rig.s().polyline(c.points, col, 0);
            // Adding 4 and 3, the viewport's origin, turns the case's pixel into the absolute
            // coordinates that paint passes.
            rig.paint([&](int64_t X, int64_t Y) { return X == c.x + 4 && Y == c.y + 3; }, col, filldefault);
            ASSERT_TRUE(rig.same(std::string("one_point_") + kind_name(k))) << c.name;
        }
}

} // namespace
} // namespace pelrin::test
