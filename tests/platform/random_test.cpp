// The run time's random generator: its seed sequence and the ranges of its results.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pelrin/platform/random.h"

namespace pelrin {
namespace {

class RunTimeRandom : public ::testing::Test {
  protected:
    // Initialised when the fixture is built, before the test body sets its own seed. TearDown puts
    // it back because the seed is global.
    uint32_t saved = RandSeed;
    void TearDown() override { RandSeed = saved; }
};

TEST_F(RunTimeRandom, SeedFollowsTheLinearCongruentialStep) {
    RandSeed = 0;
    // 0 -> 1 -> 134775814 -> 134775814 * 134775813 + 1 (mod 2^32)
    uint32_t expect[3] = {1u, 134775814u, uint32_t((134775814ull * 134775813ull + 1ull) & 0xFFFFFFFFull)};
    for (uint32_t e : expect) {
        Random(10);
        EXPECT_EQ(e, RandSeed);
    }
}

TEST_F(RunTimeRandom, SmallRangesUseTheHighHalfOfTheSeed) {
    struct {
        uint32_t seed_before, n;
    } cases[] = {{0, 10}, {12345, 1}, {0xFFFFFFFF, 65536}, {7, 640}, {0x80000000, 2}, {42, 0}};
    for (auto c : cases) {
        RandSeed = c.seed_before;
        // The seed is stepped first and the result taken from the new value. For seed 0x80000000
        // and n 2 the step gives 0x80000001, its high half is 0x8000, and 0x8000 * 2 >> 16 is 1. A
        // range of 0 gives 0.
        uint32_t s = c.seed_before * 134775813u + 1u;
        uint32_t want = uint32_t((uint64_t(s >> 16) * c.n) >> 16);
        EXPECT_EQ(want, Random(c.n)) << "seed " << c.seed_before << " n " << c.n;
    }
}

TEST_F(RunTimeRandom, ResultsStayBelowTheRangeAndLargeRangesAreReached) {
    // The fixed seed makes every run draw the same numbers, so the statistical check below cannot
    // fail by chance from run to run.
    RandSeed = 1;
    for (uint32_t n : {1u, 2u, 3u, 100u, 65535u, 65536u, 65537u, 1000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        uint32_t top = 0;
        for (int i = 0; i < 2000; ++i) {
            uint32_t v = Random(n);
            ASSERT_LT(v, n);
            top = std::max(top, v);
        }
        // 2000 draws reach the top percent of the range (a 1-in-10^8 miss).
        EXPECT_GE(uint64_t(top) * 100, uint64_t(n - 1) * 99) << "n " << n;
    }
    EXPECT_EQ(0u, Random(0));
}

TEST_F(RunTimeRandom, RealValuesLieInTheUnitInterval) {
    RandSeed = 5;
    // The bounds start reversed so that the first draw sets both.
    double lo = 1, hi = 0;
    for (int i = 0; i < 5000; ++i) {
        double v = Random();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
}

} // namespace
} // namespace pelrin
