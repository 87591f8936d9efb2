// The menu key chooses the depth; the layout is the tiled background with the hatched frame, the
// darkened text band, the black effect area, the logo, the information column and the text
// window, checked against a model built from the demo's pictures.
#include <gtest/gtest.h>

#include <set>

#include "demo/demo_run.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

struct depth_case {
    const char* name; // the menu key as the key script names it
    int bits;         // 15, 16 or 24 / 32 (these two look alike on the display)
    bool dither = false;
};

class DemoLayout : public ::testing::TestWithParam<depth_case> {};

int sat(int v) { return v < 0 ? 0 : v; }

// Mean difference of the tiled area right of the text window from the tile: the fade changes it.
double tile_mad(const rgb_picture& f, const rgb_picture& tile) {
    double sum = 0;
    long n = 0;
    for (int y = 250; y < 480; y += 2)
        for (int x = 360; x < 640; x += 2)
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(f.at(x, y)[c]) - int(tile.at(x % tile.w, y % tile.h)[c]));
                ++n;
            }
    return sum / n;
}

bool tile_intact(const rgb_picture& f, const rgb_picture& tile, double tol) {
    return tile_mad(f, tile) < tol;
}

TEST_P(DemoLayout, MenuKeyPicksDepthAndScreenShowsTheLayout) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const depth_case& dc = GetParam();
    const bool high = dc.bits <= 16;
    const int tol = high ? 20 : 1;
    const fs::path cap = scratch(std::string("layout-") + dc.name);
    // Escape while the first explanation is being typed.
    const demo_run r = run_demo(std::string(dc.name) + " wait=700 esc", source_dir() / "demo", cap);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    ASSERT_GT(r.frames.size(), 30u);

    const rgb_picture tile = read_png(images_dir() / "bg2.png");
    const rgb_picture logo = read_png(images_dir() / "pln-250.png");
    ASSERT_TRUE(tile && logo);
    auto tl = [&](int x, int y, int c) { return int(tile.at(x % tile.w, y % tile.h)[c]); };
    // Text window lines are 10 pixels apart from y 290; a line is lit where text was added.
    auto lit = [&](const rgb_picture& f, int line) {
        int n = 0;
        for (int y = 290 + 10 * line; y < 300 + 10 * line; ++y)
            for (int x = 20; x <= 340; ++x) n += f.at(x, y)[1] - sat(tl(x, y, 1) - 100) > 80;
        return n;
    };
    // The first frame of the layout with the first explanation being typed (line 16) under the
    // loading lines, which the empty line before it pushed up to line 11.
    rgb_picture f;
    fs::path chosen;
    for (const fs::path& p : r.frames) {
        rgb_picture g = read_png(p);
        ASSERT_EQ(g.w, 640);
        ASSERT_EQ(g.h, 480);
        if (tile_intact(g, tile, dc.dither ? 12 : high ? 6 : 0.5) && lit(g, 16) > 10 && lit(g, 11) > 30) {
            f = std::move(g);
            chosen = p;
            break;
        }
    }
    ASSERT_TRUE(f) << "no frame shows the layout with text being typed";

    // Depth: the number of distinct levels of each channel.
    std::set<int> lv[3];
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c) lv[c].insert(f.at(x, y)[c]);
    if (dc.bits == 15) {
        for (auto& s : lv) EXPECT_LE(s.size(), 32u);
    } else if (dc.bits == 16) {
        EXPECT_LE(lv[0].size(), 32u);
        EXPECT_LE(lv[2].size(), 32u);
        EXPECT_LE(lv[1].size(), 64u);
        EXPECT_GT(lv[1].size(), 32u);
    } else {
        EXPECT_GT(lv[0].size(), 64u);
    }

    int bad = 0;
    // Left margin: the tile as it is. Effect area: black.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c) bad += std::abs(f.at(x, y)[c] - tl(x, y, c)) > tol;
    EXPECT_EQ(bad, 0) << "left margin";
    bad = 0;
    for (int y = 20; y <= 259; ++y)
        for (int x = 20; x <= 339; ++x)
            for (int c = 0; c < 3; ++c) bad += f.at(x, y)[c] != 0;
    EXPECT_EQ(bad, 0) << "effect area";

    // Hatched frame: row 16 is a full row of the pattern, row 11 has every fourth pixel.
    bad = 0;
    for (int x = 10; x <= 350; ++x)
        for (int c = 0; c < 3; ++c) bad += std::abs(f.at(x, 16)[c] - sat(tl(x, 16, c) - 127)) > tol;
    EXPECT_EQ(bad, 0) << "hatched row";
    int dark = 0;
    bad = 0;
    for (int x = 10; x <= 350; ++x) {
        const bool d = std::abs(f.at(x, 11)[1] - sat(tl(x, 11, 1) - 127)) <= tol;
        const bool plain = std::abs(f.at(x, 11)[1] - tl(x, 11, 1)) <= tol;
        dark += d;
        bad += !d && !plain;
    }
    EXPECT_EQ(bad, 0) << "hatch row 11 holds other values";
    EXPECT_NEAR(dark, 341 / 4, 3) << "hatch row 11";
    // Right of the frame, the tile again.
    bad = 0;
    for (int y = 10; y <= 270; ++y)
        for (int c = 0; c < 3; ++c) bad += std::abs(f.at(355, y)[c] - tl(355, y, c)) > tol;
    EXPECT_EQ(bad, 0) << "column 355";

    // Text band above the text window: darkened by 100 everywhere.
    bad = 0;
    for (int y = 280; y <= 289; ++y)
        for (int x = 10; x <= 350; ++x)
            for (int c = 0; c < 3; ++c) bad += std::abs(f.at(x, y)[c] - sat(tl(x, y, c) - 100)) > tol;
    EXPECT_EQ(bad, 0) << "text band";

    // The logo at (365, 15).
    EXPECT_LT(mad(f, {365, 15, 614, 64}, logo, 365, 15, 1), high ? 14.0 : 0.5);

    // Information column: each line of text darkens its band; between 190 and 215 nothing.
    auto darkened = [&](int y1, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = 370; x < 640; ++x) n += tl(x, y, 1) - f.at(x, y)[1] > 60;
        return n;
    };
    for (int y : {70, 90, 100, 110, 120, 140, 150, 160, 170, 180, 220})
        EXPECT_GT(darkened(y, y + 9), 20) << y;
    EXPECT_EQ(darkened(192, 214), 0);
    EXPECT_EQ(darkened(240, 479), 0);

    // The text window: the four loading lines (11 to 14), an empty line (15, which descenders of
    // line 14 reach into) and the line being typed (16); nothing above.
    for (int line = 0; line <= 10; ++line) EXPECT_LE(lit(f, line), 2) << line << " in " << chosen;
    for (int line : {11, 12, 13, 14}) EXPECT_GT(lit(f, line), 30) << line << " in " << chosen;

    // The end: the fade leaves a black screen.
    const rgb_picture last = read_png(r.frames.back());
    int lit_px = 0;
    for (uint8_t v : last.px) lit_px += v != 0;
    EXPECT_EQ(lit_px, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, DemoLayout,
                         ::testing::Values(depth_case{"enter", 16}, depth_case{"1", 15},
                                           depth_case{"2", 15, true}, depth_case{"3", 16},
                                           depth_case{"4", 16, true}, depth_case{"5", 32},
                                           depth_case{"6", 24}),
                         [](const auto& info) { return std::string("key_") + info.param.name; });

} // namespace
} // namespace demo_test
