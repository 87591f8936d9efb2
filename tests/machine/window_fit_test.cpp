// Where the picture goes in the window: whole multiples, bars, shrinking, the 4:3 stretch.
#include <gtest/gtest.h>

#include <vector>

#include "pelrin/machine/window_fit.h"

namespace pelrin {
namespace {

using namespace machine;

TEST(WindowFit, PicturesTakeTheLargestWholeMultipleBetweenBars) {
    struct {
        extent area, shape;
        placement want;
    } cases[] = {
        {{1280, 960}, {320, 200}, {0, 80, 1280, 800}}, // 4x, bars above and below
        {{640, 480}, {640, 480}, {0, 0, 640, 480}},    // exactly the window
        {{1000, 700}, {320, 200}, {20, 50, 960, 600}}, // 3x, bars on all sides
        {{1920, 1080}, {640, 400}, {320, 140, 1280, 800}},
        {{960, 720}, {320, 240}, {0, 0, 960, 720}},   // the 4:3 shape of 320x200
        {{300, 300}, {640, 400}, {0, 56, 300, 187}},  // smaller than the picture: the width decides
        {{800, 200}, {640, 400}, {240, 0, 320, 200}}, // ... or the height
        {{0, 0}, {640, 400}, {0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        placement got = place_picture(c.area, c.shape);
        EXPECT_EQ(got, c.want) << c.area.width << "x" << c.area.height << " for " << c.shape.width << "x"
                               << c.shape.height << ": got " << got.x << "," << got.y << " " << got.width
                               << "x" << got.height;
    }
}

TEST(WindowFit, ShapesAndWindowSizes) {
    EXPECT_EQ(aspect_from("4:3"), aspect_setting::four_three);
    for (const char* s : {static_cast<const char*>(nullptr), "", "frame", "16:9", "4:3 "})
        EXPECT_EQ(aspect_from(s), aspect_setting::frame) << (s ? s : "unset");

    struct {
        extent picture;
        aspect_setting aspect;
        extent want;
    } shapes[] = {
        {{320, 200}, aspect_setting::four_three, {320, 240}},
        {{640, 400}, aspect_setting::four_three, {640, 480}},
        {{640, 480}, aspect_setting::four_three, {640, 480}},
        {{1280, 1024}, aspect_setting::four_three, {1280, 1024}},
        {{320, 200}, aspect_setting::frame, {320, 200}},
    };
    for (auto& c : shapes) EXPECT_EQ(shown_shape(c.picture, c.aspect), c.want) << c.picture.width;

    struct {
        extent shape, desktop, want;
    } sizes[] = {
        {{640, 400}, {1280, 1024}, {640, 400}},  // 2x would leave less than a tenth free
        {{320, 200}, {1920, 1080}, {1280, 800}}, // 4x
        {{640, 480}, {640, 480}, {640, 480}},    // the picture itself when it just fits
        {{1280, 1024}, {1024, 768}, {960, 768}}, // too large: shrunk to the desktop
        {{640, 400}, {0, 0}, {640, 400}},        // nothing known of the desktop
    };
    for (auto& c : sizes) EXPECT_EQ(window_size_for(c.shape, c.desktop), c.want) << c.shape.width;
}

// Stretched rows repeat unevenly but in order, each as often as its share of the shown rows.
TEST(WindowFit, StretchedRowsRepeatInOrder) {
    struct {
        uint32_t rows, shown, fewest, most, most_count;
    } cases[] = {{200, 720, 3, 4, 120}, {200, 240, 1, 2, 40}, {400, 480, 1, 2, 80}, {200, 960, 4, 5, 160}};
    for (auto& c : cases) {
        std::vector<uint32_t> repeats(c.rows, 0);
        uint32_t last = 0;
        for (uint32_t y = 0; y < c.shown; ++y) {
            uint32_t r = source_row(y, c.rows, c.shown);
            ASSERT_LT(r, c.rows);
            ASSERT_GE(r, last) << "row " << y;
            last = r;
            ++repeats[r];
        }
        uint32_t most_seen = 0;
        for (uint32_t n : repeats) {
            EXPECT_TRUE(n == c.fewest || n == c.most) << n;
            most_seen += n == c.most;
        }
        EXPECT_EQ(most_seen, c.most_count) << c.rows << " -> " << c.shown;
    }
}

// Area averaging written the long way: every source pixel repeated to.width x to.height times,
// then each result pixel the rounded mean of its from.width x from.height block of those.
std::vector<uint32_t> averaged_the_long_way(const std::vector<uint32_t>& in, extent from, extent to) {
    std::vector<uint32_t> out(size_t(to.width) * to.height);
    const uint64_t n = uint64_t(from.width) * from.height;
    for (uint32_t oy = 0; oy < to.height; ++oy)
        for (uint32_t ox = 0; ox < to.width; ++ox) {
            uint64_t sum[3] = {};
            for (uint32_t v = oy * from.height; v < (oy + 1) * from.height; ++v)
                for (uint32_t u = ox * from.width; u < (ox + 1) * from.width; ++u) {
                    const uint32_t p = in[size_t(v / to.height) * from.width + u / to.width];
                    sum[0] += p >> 16 & 0xFF, sum[1] += p >> 8 & 0xFF, sum[2] += p & 0xFF;
                }
            out[size_t(oy) * to.width + ox] = uint32_t((sum[0] + n / 2) / n) << 16 |
                                              uint32_t((sum[1] + n / 2) / n) << 8 |
                                              uint32_t((sum[2] + n / 2) / n);
        }
    return out;
}

TEST(WindowFit, AreaAveragingTakesEverySourcePixelByItsShare) {
    // Small cases worked by hand.
    struct {
        std::vector<uint32_t> in;
        extent from, to;
        std::vector<uint32_t> want;
    } cases[] = {
        {{0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}, {2, 2}, {1, 1}, {0x808080}}, // 510 / 4 rounds up
        {{0x030000, 0x000300, 0x000003}, {3, 1}, {2, 1}, {0x020100, 0x000102}}, // weights 2:1 and 1:2
        {{0x102030, 0x405060}, {2, 1}, {2, 1}, {0x102030, 0x405060}},           // the same size
        {{0x000000, 0x0000FF}, {1, 2}, {1, 1}, {0x000080}},
    };
    area_scratch scratch;
    for (auto& c : cases) {
        std::vector<uint32_t> got(size_t(c.to.width) * c.to.height, 0xDEADBEEF);
        area_average(c.in.data(), c.from, got.data(), c.to.width, c.to, scratch);
        EXPECT_EQ(got, c.want) << c.from.width << "x" << c.from.height << " to " << c.to.width << "x"
                               << c.to.height;
    }
    // Every ratio against the long way, rows of the result `pitch` apart.
    std::vector<uint32_t> picture(13 * 11);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    for (extent to :
         {extent{13, 11}, extent{6, 5}, extent{1, 1}, extent{12, 3}, extent{7, 11}, extent{4, 10}}) {
        const size_t pitch = to.width + 3;
        std::vector<uint32_t> got(pitch * to.height, 0xDEADBEEF);
        area_average(picture.data(), {13, 11}, got.data(), pitch, to, scratch);
        std::vector<uint32_t> rows;
        for (uint32_t y = 0; y < to.height; ++y)
            rows.insert(rows.end(), &got[y * pitch], &got[y * pitch] + to.width);
        EXPECT_EQ(rows, averaged_the_long_way(picture, {13, 11}, to)) << to.width << "x" << to.height;
        for (uint32_t y = 0; y < to.height; ++y)
            for (size_t x = to.width; x < pitch; ++x)
                EXPECT_EQ(got[y * pitch + x], 0xDEADBEEFu) << "past a row";
    }
    // A picture too large for 32-bit totals (255 x its area) to one pixel per half: the plain means.
    const extent huge{4112, 4112};
    std::vector<uint32_t> big(size_t(huge.width) * huge.height);
    uint64_t sums[2][3] = {};
    for (uint32_t y = 0; y < huge.height; ++y)
        for (uint32_t x = 0; x < huge.width; ++x) {
            const uint32_t p = uint32_t((x * 7 + y * 13) * 2654435761u) >> 8;
            big[size_t(y) * huge.width + x] = p;
            uint64_t* half = sums[x < huge.width / 2 ? 0 : 1];
            half[0] += p >> 16 & 0xFF, half[1] += p >> 8 & 0xFF, half[2] += p & 0xFF;
        }
    std::vector<uint32_t> two(2);
    area_average(big.data(), huge, two.data(), 2, {2, 1}, scratch);
    const uint64_t n = uint64_t(huge.width / 2) * huge.height;
    for (int h = 0; h < 2; ++h)
        EXPECT_EQ(two[h], uint32_t((sums[h][0] + n / 2) / n) << 16 | uint32_t((sums[h][1] + n / 2) / n) << 8 |
                              uint32_t((sums[h][2] + n / 2) / n))
            << h;
}

} // namespace
} // namespace pelrin
