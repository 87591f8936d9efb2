// Whole runs of the demo through a key script: every show appears in its turn and the end fades
// to black; Escape in a show fades out too; an Enter that speeds up the typing is used up by it.
#include <gtest/gtest.h>

#include <cmath>

#include "demo/demo_run.h"

namespace demo_test {
namespace {

constexpr rect area{20, 20, 339, 259};   // the effect area on the screen
constexpr rect top{20, 20, 339, 108};    // the part of it above the title
constexpr rect title{30, 115, 317, 178}; // where the title fades in (text.png is 288 x 64)

struct pictures {
    rgb_picture fade1 = read_png(images_dir() / "fade1.png");
    rgb_picture fade2 = read_png(images_dir() / "fade2.png");
    rgb_picture flare = read_png(images_dir() / "flare1.png");
    rgb_picture added;              // fade1 + flare1, saturated: the last frame of the additive show
    std::vector<rgb_picture> mixes; // v / 255 of fade2 over fade1 for v = 40, 45 .. 215
    pictures() {
        added = fade1;
        for (size_t i = 0; i < added.px.size(); ++i)
            added.px[i] = uint8_t(std::min(255, fade1.px[i] + flare.px[i]));
        for (int v = 40; v <= 215; v += 5) {
            rgb_picture m = fade1;
            for (size_t i = 0; i < m.px.size(); ++i)
                m.px[i] = uint8_t((fade1.px[i] * (255 - v) + fade2.px[i] * v) / 255);
            mixes.push_back(std::move(m));
        }
    }
};

double brightness(const rgb_picture& f) {
    double s = 0;
    for (uint8_t v : f.px) s += v;
    return s;
}

bool black(const rgb_picture& f) {
    for (uint8_t v : f.px)
        if (v) return false;
    return true;
}

// The frames at the end are the fade: each darker than the one before, the last black.
void expect_fade_at_end(const std::vector<fs::path>& frames) {
    ASSERT_GE(frames.size(), 32u);
    int darker = 0;
    double prev = brightness(read_png(frames.back()));
    EXPECT_TRUE(black(read_png(frames.back())));
    for (size_t i = frames.size() - 1; i-- > 0;) {
        const double b = brightness(read_png(frames[i]));
        if (b <= prev) break;
        ++darker, prev = b;
    }
    EXPECT_GE(darker, 30) << "steps of the fade";
}

struct walk_case {
    char key;
    int bits;
};

// The whole walk: the first Enter of a block falls into its typing and shows the rest at once, the
// next continues to the show, a third ends a show that does not end by itself.
const std::vector<step> walk = {
    after_frames(40, enter),  // typing of the first text
    after_frames(300, enter), // typing of the second, after the fade-in show (at most ~240 frames)
    when_idle(enter),         // -> additive show
    after_frames(200, enter), // typing of the third, after it (at most ~160 frames)
    when_idle(enter),         // -> cross-fade
    after_frames(40, enter),  // ends it
    after_frames(30, enter),  // typing
    when_idle(enter),         // -> rotation
    after_frames(40, enter),  // ends it
    after_frames(30, enter),  // typing
    when_idle(enter),         // -> zoom
    after_frames(40, enter),  // ends it
    after_frames(30, enter),  // typing
    when_idle(enter),         // -> the last text
    after_frames(20, enter),  // typing
    when_idle(enter),         // "Enter to exit ;)"
};

class DemoWalk : public ::testing::TestWithParam<walk_case> {};

TEST_P(DemoWalk, EveryShowAppearsInTurnAndTheEndFadesToBlack) {
    const walk_case& wc = GetParam();
    const double t = wc.bits <= 16 ? 6 : 1; // difference allowed for a picture shown as it is
    const pictures pic;
    ASSERT_TRUE(pic.fade1 && pic.fade2 && pic.flare);
    const fs::path cap = scratch(std::string("walk-") + wc.key);
    driven_run r = drive_demo(wc.key, walk, cap);
    EXPECT_EQ(r.failed_step, -1);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(r.result.out.find("application error"), std::string::npos) << r.result.out;

    // The first frame of each kind.
    enum { shown1, titled, added, crossfaded, rotated, zoomed, kinds };
    const char* names[kinds] = {"fade1 shown", "title", "flare added", "cross-fade", "rotation", "zoom"};
    long first[kinds];
    std::fill(first, first + kinds, -1L);
    auto seen = [&](int k, long i) {
        if (first[k] < 0) first[k] = i;
    };
    for (size_t i = 0; i < r.frames.size(); ++i) {
        const rgb_picture f = read_png(r.frames[i]);
        ASSERT_EQ(f.w, 640);
        const double d1 = mad(f, area, pic.fade1, 20, 20), d2 = mad(f, area, pic.fade2, 20, 20);
        if (d1 < t) seen(shown1, long(i));
        if (mad(f, top, pic.fade1, 20, 20) < t && mad(f, title, pic.fade1, 20, 20) > 15)
            seen(titled, long(i));
        if (mad(f, area, pic.added, 20, 20) < t + 2) seen(added, long(i));
        if (d1 > 10 && d2 > 10) {
            // Between the two pictures: a mix of them at some weight well inside 0..255.
            for (const rgb_picture& m : pic.mixes)
                if (mad(f, area, m, 20, 20, 6) < t + 2) {
                    seen(crossfaded, long(i));
                    break;
                }
            // Turned: the middle is the second picture's, a corner the first one's.
            if (mad(f, {175, 135, 184, 144}, pic.fade2, 20, 20, 1) < t + 4 &&
                mad(f, {20, 20, 23, 23}, pic.fade1, 20, 20, 1) < t + 4)
                seen(rotated, long(i));
        }
        // Zoom: mostly dark, with green sparks.
        int dark = 0, sparks = 0, all = 0;
        for (int y = area.y1; y <= area.y2; y += 2)
            for (int x = area.x1; x <= area.x2; x += 2) {
                const uint8_t* p = f.at(x, y);
                dark += std::max({p[0], p[1], p[2]}) < 30;
                sparks += p[0] < 40 && p[1] > 50 && p[1] > p[0] + 40;
                ++all;
            }
        if (dark * 10 > all * 3 && sparks >= 10) seen(zoomed, long(i));
    }
    for (int k = 0; k < kinds; ++k) EXPECT_GE(first[k], 0) << names[k] << " never seen";
    for (int k = 1; k < kinds; ++k)
        EXPECT_LT(first[k - 1], first[k]) << names[k - 1] << " after " << names[k];
    expect_fade_at_end(r.frames);
}

INSTANTIATE_TEST_SUITE_P(Depths, DemoWalk, ::testing::Values(walk_case{'3', 16}, walk_case{'5', 32}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "bits"; });

TEST(DemoShows, EscapeDuringAShowFadesOutAndEndsWithZero) {
    const fs::path cap = scratch("esc-in-show");
    // Enter speeds the first text up; Escape comes once the first picture has begun to come up in
    // the effect area, however busy the machine is.
    const auto picture_coming_up = [](const rgb_picture& f) {
        int lit = 0;
        for (int y = area.y1; y <= area.y2; ++y)
            for (int x = area.x1; x <= area.x2; ++x) lit += f.at(x, y)[0] != 0;
        return lit > 1000;
    };
    driven_run r = drive_demo('5', {after_frames(40, enter), when_shown(picture_coming_up, escape)}, cap);
    EXPECT_EQ(r.failed_step, -1);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    expect_fade_at_end(r.frames);
    // Before the fade (32 frames at 32 bits) the effect area showed the show: the picture coming
    // up out of black, however little of it there was yet.
    ASSERT_GE(r.frames.size(), 34u);
    const rgb_picture before = read_png(r.frames[r.frames.size() - 33]);
    int shown = 0;
    for (int y = area.y1; y <= area.y2; ++y)
        for (int x = area.x1; x <= area.x2; ++x) shown += before.at(x, y)[0] != 0;
    EXPECT_GT(shown, 1000);
}

TEST(DemoShows, EnterThatSpeedsUpTheTypingDoesNotAlsoContinue) {
    const pictures pic;
    const fs::path cap = scratch("enter-consumed");
    // The second Enter falls into the typing of the second text: it must not start the next show,
    // so the demo goes on waiting until Escape.
    driven_run r =
        drive_demo('5', {after_frames(40, enter), after_frames(300, enter), when_idle(escape)}, cap);
    EXPECT_EQ(r.failed_step, -1);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    ASSERT_GE(r.frames.size(), 34u);
    // The last frame before the fade: the title over the first picture, no flare; the text window
    // ends with the second text's last line.
    const rgb_picture f = read_png(r.frames[r.frames.size() - 33]);
    EXPECT_LT(mad(f, top, pic.fade1, 20, 20), 1.0);
    EXPECT_GT(mad(f, title, pic.fade1, 20, 20), 15.0);
    for (const fs::path& p : r.frames) EXPECT_GT(mad(read_png(p), area, pic.added, 20, 20), 3.0) << p;
}

} // namespace
} // namespace demo_test
