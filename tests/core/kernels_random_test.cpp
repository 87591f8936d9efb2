// Random-array kernels: values, storage width and the shared seed, against the generator written
// out from its constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernels_testing.h"
#include "pelrin/core/kernels.h"
#include "pelrin/platform/random.h"

namespace pelrin::test {
namespace {

struct lcg {
    uint32_t seed;
    uint32_t next(uint32_t range) {
        // The cast back to 32 bits takes the product modulo 2^32. The seed advances even when
        // range is 0.
        seed = uint32_t(uint64_t(seed) * 0x08088405u + 1u);
        // From seed 1 the new seed is 0x08088405 + 1, whose upper half is 2056; range 1000 then
        // gives 2056000 >> 16 = 31. Up to range 65536 the product fits in 32 bits and the result
        // stays below range; larger ranges can wrap, and the model must wrap alike.
        return uint32_t(uint64_t(seed >> 16) * range) >> 16; // product kept to 32 bits
    }
};

class RandomArrays : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so this captures the seed before the test
    // body changes it.
    uint32_t saved = RandSeed;
    void TearDown() override { RandSeed = saved; }
};

// Results wider than the element are cut to its low bits: a value of 300 is stored as byte 44.
// Starting at 128 leaves untouched bytes on both sides for the comparison to check.
TEST_F(RandomArrays, BytesAndWordsFollowTheGeneratorAndAdvanceTheSeed) {
    const uint32_t ranges[] = {0, 1, 2, 7, 100, 255, 256, 1000, 65535, 65536, 70000, 0x12345678, 0xFFFFFFFF};
    const uint32_t seeds[] = {0, 1, 0x80000000, 0xDEADBEEF};
    test_block blk;
    for (bool words : {false, true})
        for (uint32_t range : ranges)
            for (uint32_t seed : seeds)
                for (uint32_t count : {0u, 1u, 3u, 17u, 64u, 600u}) {
                    blk.scramble();
                    lcg m{seed};
                    for (uint32_t i = 0; i < count; ++i) {
                        uint32_t v = m.next(range);
                        if (words)
                            put16(blk.model.data() + 128 + 2 * i, v & 0xFFFF);
                        else
                            blk.model[128 + i] = uint8_t(v);
                    }
                    RandSeed = seed;
                    (words ? randarray_word : randarray_byte)(blk.at(128), count, range);
                    std::string d = blk.mismatch();
                    ASSERT_TRUE(d.empty()) << (words ? "word" : "byte") << " range " << range << " seed "
                                           << seed << " count " << count << ": " << d;
                    ASSERT_EQ(m.seed, RandSeed) << "seed after " << count << " steps";
                }
}

TEST_F(RandomArrays, FullByteRangeSpreadsOverEveryValue) {
    test_block blk;
    RandSeed = 20261222;
    randarray_byte(blk.at(0), test_block::size, 256);
    std::vector<int> seen(256);
    for (uint32_t i = 0; i < test_block::size; ++i) ++seen[blk.host[i]];
    // 8192 bytes over 256 values give 32 each, so every count must lie between 11 and 95.
    const int expected = int(test_block::size / 256);
    for (int v = 0; v < 256; ++v) {
        EXPECT_GT(seen[v], expected / 3) << "value " << v << " far too rare";
        EXPECT_LT(seen[v], expected * 3) << "value " << v << " far too often";
    }
}

TEST_F(RandomArrays, WordValuesStayBelowTheRange) {
    test_block blk;
    for (uint32_t range : {1u, 3u, 640u, 480u, 65536u}) {
        RandSeed = range * 7919u;
        randarray_word(blk.at(0), test_block::size / 2, range);
        uint32_t top = 0;
        for (uint32_t i = 0; i < test_block::size / 2; ++i) top = std::max(top, get16(blk.host + 2 * i));
        EXPECT_LT(top, range);
        // The largest of 4096 draws must come close to the range: for 640 at least 629, for 3
        // exactly 2.
        EXPECT_GE(top, range - 1 - range / 64) << "range " << range << " not reached near its top";
    }
}

TEST_F(RandomArrays, KernelsAndRandomShareOneGenerator) {
    test_block blk;
    RandSeed = 99;
    randarray_word(blk.at(0), 50, 1000);
    // Saved before the seed is reset, so that both sequences start from 99 and their final seeds
    // can be compared.
    uint32_t after_kernel = RandSeed;
    RandSeed = 99;
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(get16(blk.host + 2 * i), Random(1000)) << "element " << i;
    EXPECT_EQ(after_kernel, RandSeed);
}

} // namespace
} // namespace pelrin::test
