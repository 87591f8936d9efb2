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

} // namespace
} // namespace pelrin
