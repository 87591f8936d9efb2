// Whole runs of the demo through a key script on the virtual clock: every show appears in its
// turn, each animation moves one step a frame, the end fades to black step by step; Escape in a
// show fades out too; an Enter that speeds up the typing is used up by it; the same keys give the
// same frames on a busy machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "demo/demo_run.h"
#include "pelrin/all.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

constexpr rect area{20, 20, 339, 259};   // the effect area on the screen
constexpr rect top{20, 20, 339, 108};    // the part of it above the title
constexpr rect title{30, 115, 317, 178}; // where the title fades in (text.png is 288 x 64)

// The README's walk: demo/walk.keys after the menu key.
std::string walk_keys(char menu_key) {
    std::ifstream in(source_dir() / "demo" / "walk.keys");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string keys = ss.str();
    for (char& c : keys)
        if (c == '\n') c = ' ';
    return std::string(1, menu_key) + " " + keys;
}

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

// What the demo computes at 32 bits, computed here by the library itself: the pictures loaded as
// the demo loads them, the rotation at an angle, the cross-fade at a weight, the fade of a screen.
struct effects {
    pelrin::timage fade1{}, fade2{};
    effects() {
        load(fade1, "fade1.png");
        load(fade2, "fade2.png");
    }
    ~effects() {
        pelrin::closeimage(fade1);
        pelrin::closeimage(fade2);
    }
    static void load(pelrin::timage& im, const char* name) {
        pelrin::TFileStream32 s;
        ASSERT_TRUE(s.Init((images_dir() / name).string(), pelrin::stOpenRead));
        ASSERT_EQ(pelrin::loadpng(s, im, 32, 0), 0);
        s.Done();
    }
    static rgb_picture to_rgb(const pelrin::timage& im) {
        rgb_picture p;
        p.w = im.sizex, p.h = im.sizey;
        p.px.resize(size_t(p.w) * p.h * 3);
        uint8_t* out = p.px.data();
        const uint8_t* b = pelrin::selbase(im.data) + im.imagestart;
        for (int y = 0; y < p.h; ++y)
            for (const uint8_t *q = b + size_t(y) * im.bpl, *end = q + size_t(p.w) * 4; q != end;
                 q += 4, out += 3)
                out[0] = q[2], out[1] = q[1], out[2] = q[0];
        return p;
    }
    rgb_picture rotated(int angle) const {
        pelrin::timage im3{};
        EXPECT_EQ(pelrin::duplicateimage(fade2, im3), 0);
        pelrin::flipimage(fade1, im3);
        EXPECT_EQ(pelrin::rotate_image(fade2, im3, angle, -1), 0);
        rgb_picture p = to_rgb(im3);
        pelrin::closeimage(im3);
        return p;
    }
    rgb_picture blended(uint8_t v) const {
        pelrin::timage im3{};
        EXPECT_EQ(pelrin::blend(fade1, fade2, im3, v), 0);
        rgb_picture p = to_rgb(im3);
        pelrin::closeimage(im3);
        return p;
    }
    // `screen` after each of `steps` fades by 8, as the demo's end does them.
    static std::vector<rgb_picture> faded(const rgb_picture& screen, int steps) {
        pelrin::timage im{};
        EXPECT_EQ(pelrin::openimage(im, uint16_t(screen.w), uint16_t(screen.h), 32, 1, 0), 0);
        uint8_t* b = pelrin::selbase(im.data) + im.imagestart;
        for (int y = 0; y < screen.h; ++y)
            for (int x = 0; x < screen.w; ++x) {
                uint8_t* q = b + size_t(y) * im.bpl + size_t(x) * 4;
                const uint8_t* s = screen.at(x, y);
                q[0] = s[2], q[1] = s[1], q[2] = s[0], q[3] = 0;
            }
        std::vector<rgb_picture> out;
        for (int i = 0; i < steps; ++i) {
            pelrin::fadeout_image(im, 8);
            out.push_back(to_rgb(im));
        }
        pelrin::closeimage(im);
        return out;
    }
};

// Pixels of the frame's rectangle that differ from the picture placed at its corner.
long differing(const rgb_picture& f, rect r, const rgb_picture& pic) {
    long n = 0;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) n += std::memcmp(f.at(x, y), pic.at(x - r.x1, y - r.y1), 3) != 0;
    return n;
}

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
    ASSERT_GE(frames.size(), 33u);
    EXPECT_TRUE(black(read_png(frames.back())));
    int darker = 0;
    double prev = brightness(read_png(frames.back()));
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

class DemoWalk : public ::testing::TestWithParam<walk_case> {};

TEST_P(DemoWalk, EveryShowAppearsInTurnAndTheEndFadesToBlack) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const walk_case& wc = GetParam();
    const double t = wc.bits <= 16 ? 6 : 1; // difference allowed for a picture shown as it is
    const pictures pic;
    ASSERT_TRUE(pic.fade1 && pic.fade2 && pic.flare);
    const fs::path cap = scratch("walk-" + std::to_string(wc.bits));
    const demo_run r = run_demo(walk_keys(wc.key), source_dir() / "demo", cap);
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
    for (int k = 0; k < kinds; ++k) ASSERT_GE(first[k], 0) << names[k] << " never seen";
    for (int k = 1; k < kinds; ++k)
        EXPECT_LT(first[k - 1], first[k]) << names[k - 1] << " after " << names[k];
    expect_fade_at_end(r.frames);
    if (wc.bits != 32) return;

    // At 32 bits the frames are the effects exactly, one step a frame: the cross-fade from its first
    // weight (0, 3, 7, 11, ...), the rotation from one degree on, the fade of the end by 8 a step.
    const effects fx;
    // The first frame of a sequence: the one from `from` to `to` that shows `pic` in the effect area.
    auto find = [&](long from, long to, const rgb_picture& pic) {
        for (long i = std::max(0L, from); i <= to && i < long(r.frames.size()); ++i)
            if (differing(read_png(r.frames[size_t(i)]), area, pic) == 0) return i;
        return -1L;
    };
    long at = find(first[added], first[crossfaded], fx.blended(0));
    ASSERT_GE(at, 0) << "no frame shows the cross-fade's first step";
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(differing(read_png(r.frames[size_t(at + i)]), area, fx.blended(uint8_t(4 * i - 1))), 0)
            << "cross-fade step " << i;
    at = find(first[crossfaded], first[rotated] + 3, fx.rotated(1));
    ASSERT_GE(at, 0) << "no frame shows the rotation by one degree";
    for (int a = 2; a <= 20; ++a)
        EXPECT_EQ(differing(read_png(r.frames[size_t(at + a - 1)]), area, fx.rotated(a)), 0)
            << a << " degrees";
    const size_t n = r.frames.size();
    const std::vector<rgb_picture> fade = effects::faded(read_png(r.frames[n - 33]), 32);
    for (size_t k = 0; k < 32; ++k)
        EXPECT_EQ(differing(read_png(r.frames[n - 32 + k]), {0, 0, 639, 479}, fade[k]), 0)
            << "fade step " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Depths, DemoWalk, ::testing::Values(walk_case{'3', 16}, walk_case{'5', 32}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "bits"; });

// Busy loops beside the test, each a child process that spins until it is stopped.
struct busy_loops {
    std::vector<pid_t> pids;
    explicit busy_loops(int n) {
        for (int i = 0; i < n; ++i) {
            const pid_t p = fork();
            if (p == 0)
                for (;;) asm volatile("");
            pids.push_back(p);
        }
    }
    ~busy_loops() {
        for (pid_t p : pids) kill(p, SIGKILL), waitpid(p, nullptr, 0);
    }
};

std::vector<std::string> contents(const std::vector<fs::path>& frames) {
    std::vector<std::string> out;
    for (const fs::path& p : frames) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back(ss.str());
    }
    return out;
}

TEST(DemoRuns, TheSameKeysGiveTheSameFramesOnABusyMachine) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    // The walk to the end of the cross-fade, twice at once beside two busy loops.
    const std::string keys = walk_keys('5').substr(0, walk_keys('5').find("wait=600"));
    const busy_loops load(2);
    demo_run runs[2];
    {
        std::thread other(
            [&] { runs[1] = run_demo(keys + " esc", source_dir() / "demo", scratch("same-b")); });
        runs[0] = run_demo(keys + " esc", source_dir() / "demo", scratch("same-a"));
        other.join();
    }
    for (const demo_run& r : runs) ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    ASSERT_GT(runs[0].frames.size(), 200u);
    EXPECT_EQ(runs[0].frames.size(), runs[1].frames.size());
    EXPECT_TRUE(contents(runs[0].frames) == contents(runs[1].frames)) << "the frames differ";
}

TEST(DemoShows, EscapeDuringAShowFadesOutAndEndsWithZero) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path cap = scratch("esc-in-show");
    // Enter speeds the first text up; Escape comes half a second into the first show.
    const demo_run r = run_demo("5 wait=1000 enter wait=1500 esc", source_dir() / "demo", cap);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    expect_fade_at_end(r.frames);
    // Before the fade (32 frames at 32 bits) the effect area showed the show: the picture coming
    // up out of black, not yet whole.
    ASSERT_GE(r.frames.size(), 34u);
    const pictures pic;
    const rgb_picture before = read_png(r.frames[r.frames.size() - 33]);
    int shown = 0;
    for (int y = area.y1; y <= area.y2; ++y)
        for (int x = area.x1; x <= area.x2; ++x) shown += before.at(x, y)[0] != 0;
    EXPECT_GT(shown, 1000);
    EXPECT_GT(mad(before, area, pic.fade1, 20, 20), 5.0);
}

TEST(DemoShows, EnterThatSpeedsUpTheTypingDoesNotAlsoContinue) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const pictures pic;
    const fs::path cap = scratch("enter-consumed");
    // The second Enter falls into the typing of the second text: it must not start the next show,
    // so the demo goes on waiting until Escape.
    const demo_run r =
        run_demo("5 wait=1000 enter wait=5000 enter wait=3000 esc", source_dir() / "demo", cap);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    ASSERT_GE(r.frames.size(), 34u);
    // The last frame before the fade: the title over the first picture, no flare.
    const rgb_picture f = read_png(r.frames[r.frames.size() - 33]);
    EXPECT_LT(mad(f, top, pic.fade1, 20, 20), 1.0);
    EXPECT_GT(mad(f, title, pic.fade1, 20, 20), 15.0);
    for (const fs::path& p : r.frames) EXPECT_GT(mad(read_png(p), area, pic.added, 20, 20), 3.0) << p;
}

} // namespace
} // namespace demo_test
