// The fill kernels of every fill mode and depth: printed as a matrix of what each fill has (a
// span form, a rows form, a pattern form) and checked against the procedure variables and fixed
// routines they stand for, at the plain and the vector level.
#include <gtest/gtest.h>

#include <cstdio>

#include "pelrin/core/fill_choice.h"
#include "pelrin/core/switching.h"
#include "support/variant_scope.h"

namespace pelrin {
namespace {

TEST(FillChoice, PrintsTheMatrixAndReadsTheSlotsOfTheLevelInUse) {
    test::variant_scope variants(cpuext, {switchcpuext});
    const char* names[] = {"solid", "subtract", "add", "xor"};
    const uint32_t modes[] = {0, 1, 2, 4};
    for (int32_t flags : {0, cpummx}) {
        variants.use(flags);
        std::printf("fill kernels, %s level: mode x depth 8 15 16 24 32 (s span, r rows, p pattern)\n",
                    flags ? "vector" : "plain");
        for (int m = 0; m < 4; ++m) {
            std::printf("  %-9s", names[m]);
            for (uint16_t bpp : {8, 15, 16, 24, 32}) {
                const rect_kernels k = fill_kernels(modes[m], bpp);
                std::printf(" %c%c%c", k.solid.span ? 's' : '-', k.solid.rows ? 'r' : '-',
                            k.patt ? 'p' : '-');
            }
            std::printf("\n");
        }
        // Spot checks: the variables as the switch set them, the fixed routines, no 8-bit fills
        // and no fill mode 3.
        EXPECT_EQ(fill32screen, fill_kernels(0, 32).solid.span);
        EXPECT_EQ(filldword_rows, fill_kernels(0, 32).solid.rows);
        EXPECT_EQ(flags ? test::vector_form(filldword_rows_sse2, filldword_rows_simd128) : nullptr,
                  fill_kernels(0, 32).solid.rows);
        EXPECT_EQ(fill16screen, fill_kernels(0, 15).solid.span);
        EXPECT_EQ(&subfill_15, fill_kernels(1, 15).solid.span);
        EXPECT_EQ(nullptr, fill_kernels(1, 15).solid.rows);
        EXPECT_EQ(addfill_32, fill_kernels(2, 32).solid.span);
        EXPECT_EQ(pattadd_32, fill_kernels(2, 32).patt);
        EXPECT_EQ(&pattxor_24_386, fill_kernels(4, 24).patt);
        EXPECT_EQ(fillxor_1516_rows, fill_kernels(4, 16).solid.rows);
        EXPECT_EQ(nullptr, fill_kernels(0, 8).solid.span);
        EXPECT_EQ(nullptr, fill_kernels(3, 32).solid.span);
    }
}

} // namespace
} // namespace pelrin
