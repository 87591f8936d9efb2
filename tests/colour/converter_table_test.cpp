// getcnvproc over every pair of depths and every flag combination, and the unit's switch.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "support/variant_scope.h"

namespace pelrin {
namespace {

// Compares the converter lookup with a hand-written table of function pointers keyed by source and
// destination depth, and checks which forms the processor switch selects. check_whole_table
// rebuilds the table on each call because entries such as 32 to 16 read pointers that
// pl_col::switchcpuext changes; a table kept from before a switch would hold the wrong forms. The
// selection is global, so a test that switches ends by applying cpuext again, and
// PointersFollowTheSwitch relies on that for its first checks.
struct choice {
    pcnvproc plain, swap, dith, dith_swap;
};

// The table as published. "copy" entries are filled in with move2screen when looked up.
std::map<std::pair<int, int>, choice> expected_table() {
    const pcnvproc copy = move2screen;
    std::map<std::pair<int, int>, choice> t;
    // For pairs where neither flag matters: all four combinations must give the same converter.
    auto same = [](pcnvproc p) { return choice{p, p, p, p}; };
    // For pairs where only the swap matters. A dither request is ignored, so twin(p, s) expects p
    // for flag combinations 0 and 2, and s for 1 and 3.
    auto twin = [](pcnvproc p, pcnvproc s) { return choice{p, s, p, s}; };
    t[{1, 1}] = same(copy);
    t[{1, 15}] = same(conv_1to1516);
    t[{1, 16}] = same(conv_1to1516);
    t[{1, 32}] = same(conv_1to32);
    t[{4, 4}] = same(copy);
    t[{4, 15}] = same(conv_4to1516);
    t[{4, 16}] = same(conv_4to1516);
    t[{4, 32}] = same(conv_4to32);
    t[{8, 8}] = same(copy);
    t[{8, 15}] = same(conv_8to1516);
    t[{8, 16}] = same(conv_8to1516);
    t[{8, 24}] = same(conv_8to24);
    t[{8, 32}] = same(conv_8to32);
    t[{15, 15}] = same(copy);
    t[{15, 16}] = twin(conv_15to16, conv_15to16_swap);
    t[{15, 24}] = twin(conv_15to24, conv_15to24_swap);
    t[{15, 32}] = twin(conv_15to32, conv_15to32_swap);
    t[{16, 15}] = twin(conv_16to15, conv_16to15_swap);
    t[{16, 16}] = same(copy);
    t[{16, 24}] = twin(conv_16to24, conv_16to24_swap);
    t[{16, 32}] = twin(conv_16to32, conv_16to32_swap);
    // Dithered forms exist only from 24 or 32 bits down to 15 or 16, so these pairs spell out each
    // slot in the field order of choice.
    t[{24, 15}] = {conv_24to15, conv_24to15_386_swap, dith4x4_24to15, dith4x4_24to15_swap};
    t[{24, 16}] = {conv_24to16, conv_24to16_386_swap, dith4x4_24to16, dith4x4_24to16_swap};
    // Equal depths are a plain copy until a swap is requested. At 24 and 32 bits the swap then
    // needs a real converter, while 15 to 15 and 16 to 16 stay a copy even with the flag set.
    t[{24, 24}] = twin(copy, swap_24);
    t[{24, 32}] = twin(conv_24to32, conv_24to32_swap);
    t[{32, 15}] = {conv_32to15, conv_32to15_swap, dith4x4_32to15, dith4x4_32to15_swap};
    t[{32, 16}] = {conv_32to16, conv_32to16_swap, dith4x4_32to16, dith4x4_32to16_swap};
    t[{32, 24}] = twin(conv_32to24, conv_32to24_swap);
    t[{32, 32}] = twin(copy, swap_32);
    return t;
}

// Makes 11 x 11 x 4 x 3 = 1452 lookups under whatever switch setting is in force, so a caller must
// switch first.
void check_whole_table() {
    const auto table = expected_table();
    // 0, 2, 12 and 33 occur in no key, so a pair containing one must give null. So must known
    // depths without an entry together, such as 4 to 24.
    const int depths[] = {0, 1, 2, 4, 8, 12, 15, 16, 24, 32, 33};
    // Bits other than cnvswap and cnvdither change nothing.
    const int32_t extra[] = {0, 0x2, int32_t(0x80000000u)};
    for (int from : depths)
        for (int to : depths)
            for (int f = 0; f < 4; ++f)
                for (int32_t x : extra) {
                    // Bit 0 of f is the swap and bit 1 the dither, which follows the field order
                    // of choice: f = 3 sets both flags and expects dith_swap.
                    const int32_t flags = (f & 1 ? cnvswap : 0) | (f & 2 ? cnvdither : 0) | x;
                    auto it = table.find({from, to});
                    pcnvproc want = nullptr;
                    if (it != table.end()) {
                        const choice& c = it->second;
                        want = f == 0 ? c.plain : f == 1 ? c.swap : f == 2 ? c.dith : c.dith_swap;
                    }
                    EXPECT_EQ(getcnvproc(from, to, flags), want)
                        << from << " -> " << to << " flags " << std::hex << flags;
                }
}

TEST(ConverterTable, EveryPairUnderEveryFlagCombination) { check_whole_table(); }

TEST(ConverterTable, EveryPairWithTheVectorConverters) {
    pl_col::switchcpuext(cpummx);
    check_whole_table();
    // The table check alone would pass even if the switch had changed nothing, since both sides
    // read the same pointers. These two lines name the vector forms themselves.
    EXPECT_EQ(getcnvproc(32, 16, 0), test::vector_form(conv_32to16_mmx, conv_32to16_simd128));
    EXPECT_EQ(getcnvproc(32, 15, cnvswap), test::vector_form(conv_32to15_mmx_swap, conv_32to15_simd128_swap));
    pl_col::switchcpuext(cpuext);
}

TEST(ConverterTable, NamedCases) {
    EXPECT_EQ(getcnvproc(24, 24, cnvswap), swap_24);
    EXPECT_EQ(getcnvproc(15, 15, cnvswap), move2screen);
    EXPECT_EQ(getcnvproc(4, 24, 0), nullptr);
    EXPECT_EQ(getcnvproc(2, 32, 0), nullptr);
    EXPECT_EQ(getcnvproc(8, 4, 0), nullptr);
    EXPECT_EQ(getcnvproc(2, 2, 0), nullptr);
}

TEST(ConverterSwitch, PointersFollowTheSwitch) {
    // The colour unit starts before the extensions are known, and detection applies its switch
    // again: the converters an application finds are those of the detected extensions.
    const cpu_level level = level_of(cpuext);
    auto pick = [](cpu_level l, pcnvproc plain, pcnvproc sse2, pcnvproc avx2, pcnvproc simd128) {
        return l == cpu_level::avx2      ? avx2
               : l == cpu_level::sse2    ? sse2
               : l == cpu_level::simd128 ? simd128
                                         : plain;
    };
    EXPECT_EQ(conv_32to15,
              pick(level, conv_32to15_386, conv_32to15_mmx, conv_32to15_avx2, conv_32to15_simd128));
    EXPECT_EQ(conv_32to16,
              pick(level, conv_32to16_386, conv_32to16_mmx, conv_32to16_avx2, conv_32to16_simd128));
    EXPECT_EQ(conv_32to15_swap, pick(level, conv_32to15_386_swap, conv_32to15_mmx_swap, conv_32to15_avx2_swap,
                                     conv_32to15_simd128_swap));
    EXPECT_EQ(conv_32to16_swap, pick(level, conv_32to16_386_swap, conv_32to16_mmx_swap, conv_32to16_avx2_swap,
                                     conv_32to16_simd128_swap));
    EXPECT_EQ(getcnvproc(32, 16, 0), conv_32to16);
    // A test that points cnvpal elsewhere has to put it back, or these two checks would depend on
    // the order of the tests.
    EXPECT_EQ(cnvpal.Selector, gfxbufptr.Selector);
    EXPECT_EQ(cnvpal.Offset32, gfxbufptr.Offset32);
    EXPECT_EQ(cnvdrwmd, 0);
    EXPECT_EQ(cnvimgmd, 0);

    pl_col::switchcpuext(cpummx | cpu3dn);
    EXPECT_EQ(conv_32to15, test::vector_form(conv_32to15_mmx, conv_32to15_simd128));
    EXPECT_EQ(conv_32to16, test::vector_form(conv_32to16_mmx, conv_32to16_simd128));
    EXPECT_EQ(conv_32to15_swap, test::vector_form(conv_32to15_mmx_swap, conv_32to15_simd128_swap));
    EXPECT_EQ(conv_32to16_swap, test::vector_form(conv_32to16_mmx_swap, conv_32to16_simd128_swap));
    // The vector setting leaves the 24-bit sources on their _386 forms; only the 32-bit ones move.
    EXPECT_EQ(conv_24to15, conv_24to15_386);
    EXPECT_EQ(conv_24to16, conv_24to16_386);

    pl_col::switchcpuext(cpummx | cpuavx2);
    EXPECT_EQ(conv_32to15, test::vector_form(conv_32to15_avx2, conv_32to15_simd128));
    EXPECT_EQ(conv_32to16, test::vector_form(conv_32to16_avx2, conv_32to16_simd128));
    EXPECT_EQ(conv_32to15_swap, test::vector_form(conv_32to15_avx2_swap, conv_32to15_simd128_swap));
    EXPECT_EQ(conv_32to16_swap, test::vector_form(conv_32to16_avx2_swap, conv_32to16_simd128_swap));
    EXPECT_EQ(conv_24to16, conv_24to16_386);

    pl_col::switchcpuext(cpuavx2); // AVX2 only on top of the vector forms
    EXPECT_EQ(conv_32to16, conv_32to16_386);

    pl_col::switchcpuext(cpu3dn); // the 3DNow! bit alone selects nothing
    EXPECT_EQ(conv_32to15, conv_32to15_386);
    EXPECT_EQ(conv_32to16, conv_32to16_386);
    EXPECT_EQ(conv_32to15_swap, conv_32to15_386_swap);
    EXPECT_EQ(conv_32to16_swap, conv_32to16_386_swap);
    pl_col::switchcpuext(cpuext);
}

TEST(ConverterSwitch, RegisteredAtStartUp) {
    bool found = false;
    // The walk begins at lastswitch.next, so the entry lastswitch itself is not examined. Nothing
    // here registers the procedure, so it must already be linked in when the test runs.
    for (tswitchregistered* n = lastswitch.next; n; n = n->next)
        if (n->switchproc == pl_col::switchcpuext) found = true;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace pelrin
