// Copy and byte-combining kernels in both forms against byte models: every length up to 67 bytes
// (and long ones) at every source and destination alignment, overlapping runs, and row copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernels_testing.h"
#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

namespace pelrin::test {
namespace {

// The reference copy: whole four-byte units from low to high addresses, each read before it is
// written, then the last 0-3 bytes one by one.
void model_forward(std::vector<uint8_t>& m, size_t src, size_t dst, size_t n) {
    size_t i = 0;
    // The condition leaves n % 4 bytes for the tail: a count of 11 makes two units and three
    // single bytes, and a count below 4 skips this loop.
    for (; i + 4 <= n; i += 4) {
        // The buffer matters when dst lies 1 to 3 bytes above src. With a gap of 1, n = 8 and the
        // text ABCDEFGHI, the first unit puts ABCD at offset 1, the second then reads DFGH from
        // offset 4, and the result is AABCDDFGH. A plain byte loop would give nine A's.
        uint8_t unit[4];
        for (int k = 0; k < 4; ++k) unit[k] = m[src + i + k];
        for (int k = 0; k < 4; ++k) m[dst + i + k] = unit[k];
    }
    for (; i < n; ++i) m[dst + i] = m[src + i];
}

// Byte by byte from the last byte downwards.
void model_backward(std::vector<uint8_t>& m, size_t src, size_t dst, size_t n) {
    // The test comes before the decrement, so the unsigned index still reaches 0 and n = 0 copies
    // nothing. With dst above src, each byte is read before it is overwritten. With dst one below
    // src, the last byte of the run spreads down over the whole destination.
    for (size_t i = n; i-- > 0;) m[dst + i] = m[src + i];
}

struct move_case {
    const char* name;
    move_kernel k;
    // Selects the model for overlapping runs. Separate runs give the same bytes in either
    // direction, so that test ignores it.
    bool backward;
};
const move_case move_cases[] = {
    {"move2_386", move2_386, false},
    {"move2screen_386", move2screen_386, false},
    {"move2screen_mmx", move2screen_mmx, false},
    {"movefromscreen_386", movefromscreen_386, false},
    {"movefromscreen_mmx", movefromscreen_mmx, false},
    {"move2screen_simd128", move2screen_simd128, false},
    {"movefromscreen_simd128", movefromscreen_simd128, false},
    {"backmove2_386", backmove2_386, true},
    {"backmove2_mmx", backmove2_mmx, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the kernel's name instead of the
// raw bytes of the struct.
void PrintTo(const move_case& c, std::ostream* os) { *os << c.name; }

class MoveRuns : public ::testing::TestWithParam<move_case> {};

TEST_P(MoveRuns, SeparateRunsAtEveryAlignmentCopyExactlyTheRun) {
    const move_case& c = GetParam();
    test_block blk;
    // Sources start at 64 to 71 and destinations at 4000 to 4015. The longest run, 3001 bytes,
    // therefore ends its source by 3072 and its destination by 7016, so the runs stay apart inside
    // the 8192-byte block.
    for_each_separate_run([&](uint32_t len, uint32_t src, uint32_t dst) {
        blk.scramble();
        // The model must change after scramble, which overwrites it with the block's new contents.
        // The kernel changes only the block, so the two results stay independent.
        model_forward(blk.model, src, dst, len);
        c.k(blk.at(src), blk.at(dst), len);
        std::string d = blk.mismatch();
        // A failed ASSERT returns from this lambda only; for_each_separate_run checks for the
        // fatal failure and ends the sweep.
        ASSERT_TRUE(d.empty()) << c.name << " count " << len << " src " << src << " dst " << dst << ": " << d;
    });
}

TEST_P(MoveRuns, OverlappingRunsCopyInTheirDirection) {
    const move_case& c = GetParam();
    test_block blk;
    std::vector<uint32_t> lens;
    for (uint32_t n = 0; n <= 67; ++n) lens.push_back(n);
    for (uint32_t n : {128u, 301u, 1031u, 2048u, 3001u}) lens.push_back(n);
    for (uint32_t len : lens)
        for (int gap = -40; gap <= 40; ++gap) {
            blk.scramble();
            // The destination runs from 1160 to 1240, so even 3001 bytes end by 4241, inside the
            // block. Gap 0 copies a run onto itself, and lengths shorter than the gap make the
            // runs separate.
            uint32_t src = 1200, dst = uint32_t(int(src) + gap);
            if (c.backward)
                model_backward(blk.model, src, dst, len);
            else
                model_forward(blk.model, src, dst, len);
            c.k(blk.at(src), blk.at(dst), len);
            std::string d = blk.mismatch();
            ASSERT_TRUE(d.empty()) << c.name << " count " << len << " gap " << gap << ": " << d;
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MoveRuns, ::testing::ValuesIn(move_cases),
                         [](const ::testing::TestParamInfo<move_case>& i) {
                             // GoogleTest needs these names to be unique within the suite and made
                             // of letters, digits and underscores, so a new table entry must keep
                             // to that.
                             return std::string(i.param.name);
                         });

TEST(MoveExamples, ForwardCopyOverlappingUpwardsRepeatsOrKeepsUnitsAsTheWordLoopDoes) {
    struct {
        const char* text;
        uint32_t gap, count;
        const char* want;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", 4, 12, "ABCDABCDABCDABCD"}, // units read bytes already written
        {"ABCDEFGHIJKLMNOP", 1, 8, "AABCDDFGHJKLMNOP"},  // each unit is read before it lands
        {"ABCDEFGHIJKLMNOP", 2, 3, "ABABAFGHIJKLMNOP"},  // a tail alone goes byte by byte
        {"ABCDEFGHIJKLMNOP", 5, 11, "ABCDEABCDEABCDEA"},
    };
    for (move_kernel k : {move2_386, move2screen_mmx, movefromscreen_mmx, move2}) {
        test_block blk;
        for (const auto& c : cases) {
            // Each case restores the text, since the one before changed it. The 16 leaves out the
            // terminating zero, and no gap plus count exceeds 16, so the comparison covers every
            // byte a case should write.
            blk.set(100, c.text, 16);
            k(blk.at(100), blk.at(100 + c.gap), c.count);
            EXPECT_EQ(std::string(c.want), std::string(reinterpret_cast<char*>(blk.host + 100), 16))
                << "gap " << c.gap << " count " << c.count;
        }
    }
}

// --- byte combining ------------------------------------------------------------------------------

struct combine_case {
    const char* name;
    move_kernel k;
    char o; // '^', '&', '|'
};
// The operator must match the kernel beside it, because the model computes the expected bytes from
// that character alone.
const combine_case combine_cases[] = {
    {"xor2screen_386", xor2screen_386, '^'},         {"xor2screen_sse2", xor2screen_sse2, '^'},
    {"and2screen_386", and2screen_386, '&'},         {"and2screen_sse2", and2screen_sse2, '&'},
    {"or2screen_386", or2screen_386, '|'},           {"or2screen_sse2", or2screen_sse2, '|'},
    {"xor2screen_simd128", xor2screen_simd128, '^'}, {"and2screen_simd128", and2screen_simd128, '&'},
    {"or2screen_simd128", or2screen_simd128, '|'},
};

uint8_t combine_byte(char o, uint8_t d, uint8_t s) {
    // Any character other than '^' and '&' is taken as OR.
    return uint8_t(o == '^' ? d ^ s : o == '&' ? d & s : d | s);
}

void PrintTo(const combine_case& c, std::ostream* os) { *os << c.name; }

class CombineRuns : public ::testing::TestWithParam<combine_case> {};

TEST_P(CombineRuns, EveryLengthAndAlignmentCombinesExactlyTheRun) {
    const combine_case& c = GetParam();
    test_block blk;
    for_each_separate_run([&](uint32_t len, uint32_t src, uint32_t dst) {
        blk.scramble();
        for (uint32_t i = 0; i < len; ++i)
            blk.model[dst + i] = combine_byte(c.o, blk.model[dst + i], blk.model[src + i]);
        c.k(blk.at(src), blk.at(dst), len);
        std::string d = blk.mismatch();
        ASSERT_TRUE(d.empty()) << c.name << " count " << len << " src " << src << " dst " << dst << ": " << d;
    });
}

TEST_P(CombineRuns, ARunCombinedWithItself) {
    const combine_case& c = GetParam();
    test_block blk;
    for (uint32_t len : {1u, 3u, 16u, 67u, 300u}) {
        blk.scramble();
        // Source and destination are the same bytes, so XOR must leave zeros (0x5A ^ 0x5A = 0),
        // while AND and OR must leave the run unchanged. Offset 70 is not a multiple of 4, 8 or
        // 16.
        for (uint32_t i = 0; i < len; ++i)
            blk.model[70 + i] = combine_byte(c.o, blk.model[70 + i], blk.model[70 + i]);
        c.k(blk.at(70), blk.at(70), len);
        EXPECT_EQ("", blk.mismatch()) << c.name << " count " << len;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CombineRuns, ::testing::ValuesIn(combine_cases),
                         [](const ::testing::TestParamInfo<combine_case>& i) {
                             return std::string(i.param.name);
                         });

TEST(CombineExamples, ShortXorRunsCombineExactlyThatManyBytes) {
    for (move_kernel k : {xor2screen_386, xor2screen_sse2}) {
        for (uint32_t count : {1u, 2u, 3u}) {
            test_block blk;
            // The fourth byte lies beyond the largest count and must stay 0x55; a kernel that
            // combined a whole four-byte unit would turn it into 0xAA.
            const uint8_t src[4] = {0x0F, 0xF0, 0xFF, 0xFF}, dst[4] = {0xFF, 0xFF, 0x00, 0x55};
            blk.set(10, src, 4);
            blk.set(33, dst, 4);
            k(blk.at(10), blk.at(33), count);
            const uint8_t want[4] = {0xF0, 0x0F, 0xFF, 0x55};
            // Bytes from count onwards must keep their old value: count 2 gives F0 0F 00 55.
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(i < count ? want[i] : dst[i], blk.host[33 + i])
                    << "count " << count << " byte " << i;
        }
    }
}

// --- row copies ----------------------------------------------------------------------------------

TEST(MoveRows, RowCopiesFollowBothStridesInBothForms) {
    struct {
        uint32_t width;
        // Strides are signed distances between row starts. The cases include -40, which walks
        // upwards from 600 to 400, 0, which repeats one source row, and a destination stride of 8
        // under a width of 16, where each row overwrites the second half of the row before.
        int32_t srcstride, dststride;
        uint32_t rows, src, dst;
    } cases[] = {
        {0, 16, 16, 3, 64, 2000},     {1, 1, 1, 1, 64, 2000},        {7, 7, 7, 9, 65, 2003},
        {13, 40, 100, 7, 64, 2001},   {64, 64, 320, 4, 64, 2000},    {33, 50, 33, 5, 70, 2050},
        {20, -40, 30, 6, 600, 2000},  {20, 30, -44, 6, 64, 2600},    {100, 0, 120, 4, 64, 2000},
        {16, 16, 8, 5, 64, 2000},     {37, 37, 37, 1, 64, 2007},     {301, 320, 640, 3, 64, 1500},
        {24, 24, 24, 10, 100, 104},   {24, 24, 24, 10, 104, 100},    // overlapping images
        {700, 700, 700, 5, 64, 4000}, {512, 512, 512, 7, 4100, 500}, // rows back to back, copied as one
    };
    for (movemul_kernel k : {movemul2screen_386, movemul2screen_mmx, movemul2screen_simd128}) {
        test_block blk;
        for (const auto& c : cases) {
            blk.scramble();
            size_t s = c.src, d = c.dst;
            // Rows are modelled first to last, which decides the result where rows or images
            // overlap. A negative stride becomes a huge size_t, but the addition wraps round: 600
            // plus size_t(-40) is 560. Width 0 must leave the block untouched, whatever the row
            // count.
            for (uint32_t r = 0; c.width && r < c.rows;
                 ++r, s += size_t(c.srcstride), d += size_t(c.dststride))
                model_forward(blk.model, s, d, c.width);
            k(blk.at(c.src), blk.at(c.dst), c.width, c.srcstride, c.dststride, c.rows);
            EXPECT_EQ("", blk.mismatch()) << "width " << c.width << " strides " << c.srcstride << "/"
                                          << c.dststride << " rows " << c.rows;
        }
    }
}

} // namespace
} // namespace pelrin::test
