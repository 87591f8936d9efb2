// The kernels each effect has by image depth: printed as a matrix (so what each effect supports
// can be read from a test run), checked against the effects themselves (a depth without a rule is
// refused with errfalsebpp, every other depth is done) and against the depths the effects are
// known to take. A depth without a kernel is reported once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/unsupported.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"
#include "support/child.h"
#include "support/image_fixture.h"

namespace pelrin {
namespace {

using test::seeded_image;

struct effect {
    const char* name;
    std::function<bool(int32_t)> has;            // whether the effect's list has a kernel for a depth
    std::function<uint16_t(uint16_t bpp)> apply; // the effect on 6 x 4 images of that depth
};

// A destination the effect opens itself, closed afterwards.
struct closed_dest {
    timage im{};
    ~closed_dest() { closeimage(im); }
};

const effect effects[] = {
    {"brightness_image", [](int32_t b) { return bool(first_match(fx::brightness_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp), d(6, 4, bpp);
         return brightness_image(s.im, d.im, 100);
     }},
    {"brightness_alpha", [](int32_t b) { return bool(first_match(fx::alpha_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp, imalpha);
         return brightness_alpha(s.im, 100);
     }},
    {"fadeout_image", [](int32_t b) { return bool(first_match(fx::fadeout_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp);
         return fadeout_image(s.im, 8);
     }},
    {"blend", [](int32_t b) { return bool(first_match(fx::blend_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image a(6, 4, bpp), b(6, 4, bpp);
         closed_dest d;
         return blend(a.im, b.im, d.im, 100);
     }},
    {"rotate_image", [](int32_t b) { return bool(first_match(fx::rotate_rules(false), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp);
         closed_dest d;
         return rotate_image(s.im, d.im, 30.0, 0);
     }},
    {"rotate (keep)", [](int32_t b) { return bool(first_match(fx::rotate_rules(true), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp);
         closed_dest d;
         return rotate_image(s.im, d.im, 30.0, -1);
     }},
    {"blockout", [](int32_t b) { return bool(first_match(fx::blockout_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp);
         closed_dest d;
         return blockout(s.im, d.im, 2, 2);
     }},
    {"blur_image", [](int32_t b) { return bool(first_match(fx::blur_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp);
         return blur_image(s.im);
     }},
    {"scaleup_image", [](int32_t b) { return bool(first_match(fx::scaleup_rules(), b)); },
     [](uint16_t bpp) {
         seeded_image s(6, 4, bpp);
         closed_dest d;
         return scaleup_image(s.im, d.im, 1, 1);
     }},
};
const uint16_t depths[] = {1, 4, 8, 15, 16, 24, 32};

const effect& named(const char* name) {
    for (const effect& e : effects)
        if (std::string(e.name) == name) return e;
    ADD_FAILURE() << "no effect " << name;
    return effects[0];
}

TEST(FxChoice, PrintsTheMatrixAndEachEffectTakesExactlyItsDepths) {
    // The reports of the depths without a kernel would drown the matrix: they go nowhere while
    // it is made.
    std::fflush(stderr);
    const int saved_stderr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::printf("effect kernels by image depth ('+' a kernel)\n  %-17s", "");
    for (uint16_t bpp : depths) std::printf(" %2d", int(bpp));
    std::printf("\n");
    for (const effect& e : effects) {
        std::printf("  %-17s", e.name);
        for (uint16_t bpp : depths) {
            const bool yes = e.has(bpp);
            std::printf("  %c", yes ? '+' : '.');
            EXPECT_EQ(yes ? errnoerror : errfalsebpp, e.apply(bpp)) << e.name << " at " << bpp << " bits";
        }
        std::printf("\n");
    }
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    close(null);
    const struct {
        const char* effect;
        uint16_t bpp;
        bool want;
    } known[] = {
        {"brightness_image", 8, false},
        {"brightness_image", 15, true},
        {"brightness_alpha", 32, true},
        {"brightness_alpha", 24, false},
        {"fadeout_image", 16, true},
        {"blend", 16, false},
        {"blend", 24, true},
        {"rotate_image", 8, true},
        {"rotate_image", 4, false},
        {"blockout", 1, false},
        {"blur_image", 16, false},
        {"blur_image", 24, true},
        {"scaleup_image", 8, true},
    };
    for (const auto& k : known) EXPECT_EQ(k.want, named(k.effect).has(k.bpp)) << k.effect << " at " << k.bpp;
}

TEST(FxChoice, ADepthWithoutAKernelIsReportedOncePerEffect) {
    if (!unsupported_reports_on()) GTEST_SKIP() << "reports are off (PELRIN_DEBUG unset, unchecked build)";
    auto c = test::run_in_child([] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        // 2-bit images: a depth the matrix above does not ask about, so that a run of every test
        // in one process has said nothing of them yet.
        seeded_image two(6, 4, 2), deep(6, 4, 32);
        for (int i = 0; i < 3; ++i) blur_image(two.im);
        fadeout_image(two.im, 8);
        blur_image(deep.im); // has a kernel: nothing said
        timage closed{};
        closed.bpp = 2;
        closed_dest d;
        rotate_image(closed, d.im, 0.0, 0); // refused for being closed, not for its depth
    });
    EXPECT_EQ(c.out, "pelrin: blur_image: no routine for a 2-bit image; no pixels changed\n"
                     "pelrin: fadeout_image: no routine for a 2-bit image; no pixels changed\n");
}

} // namespace
} // namespace pelrin
