// Fill, exclusive-or, saturating and pattern kernels in both forms against a per-pixel model,
// over every run length up to 67 bytes (and some long ones) at 16 start alignments, with the
// bytes around the run checked untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels_testing.h"
#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

namespace pelrin::test {
namespace {

enum class op { set, xr, add, sub };
// Tells how add and sub split a pixel into channels: one per byte, or the packed fields of 15 or
// 16 bits. Set and exclusive-or have no carries, so their two-byte kernels are listed as bytes.
enum class fmt { bytes, p15, p16 };

struct kernel_case {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique.
    const char* name;
    fill_kernel solid; // one of solid / patt
    patt_kernel patt;
    // Bytes per pixel, not bits.
    uint32_t bpp;
    op o;
    fmt f;
    bool byte3 = false; // the saturating operation reaches byte 3 of 32-bit pixels
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// kernel_case; without it a failing case would print as raw bytes.
void PrintTo(const kernel_case& k, std::ostream* os) { *os << k.name; }

// Applies the kernel's stated effect to the model bytes of a run.
void model_run(const kernel_case& k, uint8_t* m, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    // count is in bytes and the division drops a partial pixel: 10 bytes at 3 per pixel give 3
    // pixels, and the tenth byte must stay as it was.
    uint32_t pixels = count / k.bpp;
    std::vector<bool> sel = k.patt ? model_selected(xphase, row, pixels) : std::vector<bool>(pixels, true);
    for (uint32_t i = 0; i < pixels; ++i) {
        if (!sel[i]) continue;
        uint8_t* p = m + i * k.bpp;
        // Packed channels cross the byte boundary, so these pixels are computed whole on 16 bits
        // and skip the byte loop below.
        if (k.f != fmt::bytes && (k.o == op::add || k.o == op::sub)) {
            put16(p, model_sat16(k.f == fmt::p15 ? layout_15 : layout_16, get16(p), col & 0xFFFF,
                                 k.o == op::add));
            continue;
        }
        for (uint32_t b = 0; b < k.bpp; ++b) {
            // The lowest colour byte comes first in memory: 0x00112233 gives 33, 22, 11.
            uint8_t c = uint8_t(col >> (8 * b));
            switch (k.o) {
            case op::set:
                p[b] = c;
                break;
            case op::xr:
                p[b] ^= c;
                break;
            case op::add:
            case op::sub:
                // Add and sub reach byte 3 of a 32-bit pixel only where the case says so; set and
                // exclusive-or change it in every form.
                if (b < 3 || k.byte3) p[b] = sat_byte(p[b], c, k.o == op::add);
                break;
            }
        }
    }
}

// Each entry runs in KernelRuns and in the zero-count test, and those with a patt also in
// PatternRuns. A vector form of a 32-bit add or sub needs the trailing true, or the model leaves
// byte 3 alone and the comparison fails.
const kernel_case kernel_cases[] = {
    {"fillbyte_386", fillbyte_386, nullptr, 1, op::set, fmt::bytes},
    {"fillword_386", fillword_386, nullptr, 2, op::set, fmt::bytes},
    {"fillword_mmx", fillword_mmx, nullptr, 2, op::set, fmt::bytes},
    {"fillword_simd128", fillword_simd128, nullptr, 2, op::set, fmt::bytes},
    {"fill24_386", fill24_386, nullptr, 3, op::set, fmt::bytes},
    {"filldword_386", filldword_386, nullptr, 4, op::set, fmt::bytes},
    {"filldword_mmx", filldword_mmx, nullptr, 4, op::set, fmt::bytes},
    {"filldword_simd128", filldword_simd128, nullptr, 4, op::set, fmt::bytes},
    {"fillxor_1516_386", fillxor_1516_386, nullptr, 2, op::xr, fmt::bytes},
    {"fillxor_1516_mmx", fillxor_1516_mmx, nullptr, 2, op::xr, fmt::bytes},
    {"fillxor_1516_simd128", fillxor_1516_simd128, nullptr, 2, op::xr, fmt::bytes},
    {"fillxor_24_386", fillxor_24_386, nullptr, 3, op::xr, fmt::bytes},
    {"fillxor_32_386", fillxor_32_386, nullptr, 4, op::xr, fmt::bytes},
    {"fillxor_32_mmx", fillxor_32_mmx, nullptr, 4, op::xr, fmt::bytes},
    {"fillxor_32_simd128", fillxor_32_simd128, nullptr, 4, op::xr, fmt::bytes},
    {"addfill_15", addfill_15, nullptr, 2, op::add, fmt::p15},
    {"addfill_16", addfill_16, nullptr, 2, op::add, fmt::p16},
    {"addfill_24_386", addfill_24_386, nullptr, 3, op::add, fmt::bytes},
    {"addfill_32_386", addfill_32_386, nullptr, 4, op::add, fmt::bytes},
    {"addfill_32_sse2", addfill_32_sse2, nullptr, 4, op::add, fmt::bytes, true},
    {"addfill_32_simd128", addfill_32_simd128, nullptr, 4, op::add, fmt::bytes, true},
    {"subfill_15", subfill_15, nullptr, 2, op::sub, fmt::p15},
    {"subfill_16", subfill_16, nullptr, 2, op::sub, fmt::p16},
    {"subfill_24_386", subfill_24_386, nullptr, 3, op::sub, fmt::bytes},
    {"subfill_32_386", subfill_32_386, nullptr, 4, op::sub, fmt::bytes},
    {"subfill_32_sse2", subfill_32_sse2, nullptr, 4, op::sub, fmt::bytes, true},
    {"subfill_32_simd128", subfill_32_simd128, nullptr, 4, op::sub, fmt::bytes, true},
    {"fillpatt_8", nullptr, fillpatt_8, 1, op::set, fmt::bytes},
    {"fillpatt_1516", nullptr, fillpatt_1516, 2, op::set, fmt::bytes},
    {"fillpatt_24", nullptr, fillpatt_24, 3, op::set, fmt::bytes},
    {"fillpatt_32", nullptr, fillpatt_32, 4, op::set, fmt::bytes},
    {"pattxor_1516", nullptr, pattxor_1516, 2, op::xr, fmt::bytes},
    {"pattxor_24_386", nullptr, pattxor_24_386, 3, op::xr, fmt::bytes},
    {"pattxor_32_386", nullptr, pattxor_32_386, 4, op::xr, fmt::bytes},
    {"pattxor_32_sse2", nullptr, pattxor_32_sse2, 4, op::xr, fmt::bytes},
    {"pattxor_32_simd128", nullptr, pattxor_32_simd128, 4, op::xr, fmt::bytes},
    {"pattadd_15", nullptr, pattadd_15, 2, op::add, fmt::p15},
    {"pattadd_16", nullptr, pattadd_16, 2, op::add, fmt::p16},
    {"pattadd_24_386", nullptr, pattadd_24_386, 3, op::add, fmt::bytes},
    {"pattadd_32_386", nullptr, pattadd_32_386, 4, op::add, fmt::bytes},
    {"pattadd_32_sse2", nullptr, pattadd_32_sse2, 4, op::add, fmt::bytes, true},
    {"pattadd_32_simd128", nullptr, pattadd_32_simd128, 4, op::add, fmt::bytes, true},
    {"pattsub_15", nullptr, pattsub_15, 2, op::sub, fmt::p15},
    {"pattsub_16", nullptr, pattsub_16, 2, op::sub, fmt::p16},
    {"pattsub_24_386", nullptr, pattsub_24_386, 3, op::sub, fmt::bytes},
    {"pattsub_32_386", nullptr, pattsub_32_386, 4, op::sub, fmt::bytes},
    {"pattsub_32_sse2", nullptr, pattsub_32_sse2, 4, op::sub, fmt::bytes, true},
    {"pattsub_32_simd128", nullptr, pattsub_32_simd128, 4, op::sub, fmt::bytes, true},
};

class KernelRuns : public ::testing::TestWithParam<kernel_case> {
  protected:
    test_block blk;
    // The seed is fixed and the fixture is made anew for each test, so a kernel meets the same
    // values whether it runs alone or with the others.
    std::mt19937 rng{777};

    // Colours with every byte at its extremes, mixed ones and the top byte set.
    uint32_t colour(unsigned i) {
        static const uint32_t fixed[] = {0x00000000, 0xFFFFFFFF, 0x00112233, 0x80402010,
                                         0x7C1F03E0, 0x0000FFFF, 0xFF000001, 0x00F81F07};
        // The generator advances only for indices past the fixed eight; the callers take the index
        // modulo 11, so 3 of the 11 are drawn.
        return i < std::size(fixed) ? fixed[i] : uint32_t(rng());
    }

    void run_once(uint32_t ofs, uint32_t len, uint32_t col, uint8_t xphase, uint8_t row) {
        const kernel_case& k = GetParam();
        // The block is scrambled before the model runs, because add, sub and exclusive-or depend
        // on what is there: model and kernel have to start from the same bytes.
        blk.scramble();
        model_run(k, blk.model.data() + ofs, len, col, xphase, row);
        if (k.solid)
            k.solid(blk.at(ofs), len, col);
        else
            k.patt(blk.at(ofs), len, col, xphase, row);
        std::string diff = blk.mismatch();
        // A fatal assertion leaves only this function, so the callers ask HasFatalFailure after
        // each call to stop their loops.
        ASSERT_TRUE(diff.empty()) << k.name << " offset " << ofs << " count " << len << " col 0x" << std::hex
                                  << col << " xphase " << std::dec << int(xphase) << " row 0x" << std::hex
                                  << int(row) << ": " << diff;
    }
};

TEST_P(KernelRuns, EveryLengthAndAlignmentMatchesThePixelModel) {
    const kernel_case& k = GetParam();
    unsigned colours = k.patt ? 1 : 3;
    for (uint32_t len : run_lengths())
        for (uint32_t a = 0; a < 16; ++a)
            for (unsigned c = 0; c < colours; ++c) {
                // Successive values of c pick different colours: with len 1 and a 0 the indices
                // are 5, 6 and 7.
                uint32_t col = colour((len * 16 + a + c) % 11);
                // Declarators are initialised left to right, so the two draws have a fixed order;
                // written as arguments of one call they would not.
                uint8_t xphase = uint8_t(rng()), row = uint8_t(rng());
                // Starting at 64 leaves room in front of the run, where a write before its start
                // would show up.
                run_once(64 + a, len, col, xphase, row);
                if (HasFatalFailure()) return;
            }
}

// A suite of its own, so that it can be given only the pattern kernels; it takes over the fixture
// but not the tests of KernelRuns.
class PatternRuns : public KernelRuns {};

TEST_P(PatternRuns, EveryPhaseAndRowMatchesThePixelModel) {
    // Every pattern row of the library, the extremes, single bits, and phases past 7 (only the
    // low three bits count).
    const uint8_t rows[] = {0x00, 0xFF, 0x01, 0x80, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1,
                            0x83, 0x5A, 0x2D, 0x96, 0x4B, 0xA5, 0xD2, 0x69, 0xB4, 0x88, 0x18,
                            0x24, 0x42, 0x81, 0xCC, 0x33, 0x08, 0x22, 0x55, 0xAA, 0x10};
    for (unsigned xphase = 0; xphase < 20; ++xphase)
        for (uint8_t row : rows)
            for (uint32_t len : {67u, 300u}) {
                // Round 19 uses phase 255, whose low three bits are 7. Length 67 leaves a partial
                // pixel at 2, 3 and 4 bytes per pixel, 300 leaves none.
                run_once(64 + (xphase & 3), len, colour(xphase % 11), uint8_t(xphase == 19 ? 255 : xphase),
                         row);
                if (HasFatalFailure()) return;
            }
}

std::string case_name(const ::testing::TestParamInfo<kernel_case>& i) { return i.param.name; }

std::vector<kernel_case> pattern_cases() {
    std::vector<kernel_case> v;
    for (const auto& k : kernel_cases)
        if (k.patt) v.push_back(k);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelRuns, ::testing::ValuesIn(kernel_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Kernels, PatternRuns, ::testing::ValuesIn(pattern_cases()), case_name);

// --- stated examples ------------------------------------------------------------------------------

TEST(KernelExamples, Fill24WritesThreeWholePixelsOfTenBytes) {
    test_block blk;
    blk.scramble();
    // The tenth byte, read before the fill: it lies inside count but belongs to no whole pixel.
    uint8_t after = blk.host[64 + 9];
    fill24_386(blk.at(64), 10, 0x00112233);
    const uint8_t want[9] = {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, std::memcmp(blk.host + 64, want, 9));
    EXPECT_EQ(after, blk.host[64 + 9]);
}

struct sat16_example {
    const char* what;
    fill_kernel k;
    uint16_t pixel, col, want;
};

TEST(KernelExamples, SaturatingFillsOf15And16BitPixelsClampEachChannel) {
    // A plain 16-bit sum of 0x03E0 and 0x0020 would carry from green into red; clamped, green
    // stays at 31. In the last row 0x4210 is 16 in each channel and 0x0421 is 1, which leaves 15
    // in each, or 0x3DEF.
    const sat16_example cases[] = {
        {"addfill_16 white + anything", addfill_16, 0xFFFF, 0x1234, 0xFFFF},
        {"addfill_16 white + white", addfill_16, 0xFFFF, 0xFFFF, 0xFFFF},
        {"subfill_16 anything - white", subfill_16, 0x8421, 0xFFFF, 0x0000},
        {"subfill_16 white - white", subfill_16, 0xFFFF, 0xFFFF, 0x0000},
        {"addfill_15 red + one step of red", addfill_15, 0x7C00, 0x0400, 0x7C00},
        {"addfill_15 green carry stays in green", addfill_15, 0x03E0, 0x0020, 0x03E0},
        {"addfill_16 blue carry stays in blue", addfill_16, 0x001F, 0x0001, 0x001F},
        {"addfill_16 green 63 + 1", addfill_16, 0x07E0, 0x0020, 0x07E0},
        {"subfill_16 borrow stays in red", subfill_16, 0x0800, 0x1000, 0x0000},
        {"subfill_15 borrow stays in green", subfill_15, 0x0020, 0x0040, 0x0000},
        {"subfill_15 mixed", subfill_15, 0x4210, 0x0421, 0x3DEF},
    };
    test_block blk;
    for (const auto& c : cases) {
        blk.scramble();
        put16(blk.host + 64, c.pixel);
        c.k(blk.at(64), 2, c.col);
        EXPECT_EQ(c.want, get16(blk.host + 64)) << c.what;
    }
}

TEST(KernelExamples, FillPatt32WithRowOneDrawsEveryEighthPixelFromThePhase) {
    // Pixel i is drawn when the low three bits of xphase + i are 0, the number of the only bit set
    // in row 0x01. Phase 1 gives 7 and 15 within the 20 pixels; phase 9 has the same low bits and
    // so the same result.
    struct {
        uint8_t xphase;
        std::vector<int> drawn;
    } cases[] = {{0, {0, 8, 16}}, {1, {7, 15}}, {9, {7, 15}}, {7, {1, 9, 17}}};
    test_block blk;
    for (const auto& c : cases) {
        std::vector<uint8_t> zero(20 * 4, 0);
        blk.set(64, zero.data(), zero.size());
        fillpatt_32(blk.at(64), 20 * 4, 0xA1B2C3D4, c.xphase, 0x01);
        for (int i = 0; i < 20; ++i) {
            uint32_t v;
            std::memcpy(&v, blk.host + 64 + 4 * i, 4);
            bool want = std::find(c.drawn.begin(), c.drawn.end(), i) != c.drawn.end();
            EXPECT_EQ(want ? 0xA1B2C3D4u : 0u, v) << "xphase " << int(c.xphase) << " pixel " << i;
        }
    }
}

TEST(KernelExamples, ThirtyTwoBitSaturationOfByteThreeDependsOnTheForm) {
    // Plain forms leave byte 3; vector forms saturate it like the others.
    struct {
        const char* name;
        fill_kernel k;
        // In byte 3, 0x80 + 0x90 is 0x110: the vector form clamps it to 0xFF, the plain one keeps
        // 0x80. Likewise 0x80 - 0x90 clamps to 0 in the vector form only. The last row has a zero
        // top byte in the colour, which leaves byte 3 as it was in the vector form too.
        uint32_t pixel, col, want;
    } cases[] = {
        {"addfill_32_386", addfill_32_386, 0x80FF1010, 0x90010203, 0x80FF1213},
        {"addfill_32_sse2", addfill_32_sse2, 0x80FF1010, 0x90010203, 0xFFFF1213},
        {"subfill_32_386", subfill_32_386, 0x80001010, 0x90010203, 0x80000E0D},
        {"subfill_32_sse2", subfill_32_sse2, 0x80001010, 0x90010203, 0x00000E0D},
        {"addfill_32_sse2 without top byte", addfill_32_sse2, 0x80FF1010, 0x00010203, 0x80FF1213},
    };
    test_block blk;
    for (const auto& c : cases) {
        blk.set(64, &c.pixel, 4);
        c.k(blk.at(64), 4, c.col);
        uint32_t v;
        std::memcpy(&v, blk.host + 64, 4);
        EXPECT_EQ(c.want, v) << c.name;
    }
}

// --- the 15/16-bit channel arithmetic over every pixel value -------------------------------------

TEST(KernelArithmetic, SaturatingFifteenAndSixteenBitKernelsOverEveryPixel) {
    struct {
        const char* name;
        fill_kernel solid;
        patt_kernel patt;
        layout16 L;
        bool add;
    } kernels[] = {
        {"addfill_15", addfill_15, nullptr, layout_15, true},
        {"addfill_16", addfill_16, nullptr, layout_16, true},
        {"subfill_15", subfill_15, nullptr, layout_15, false},
        {"subfill_16", subfill_16, nullptr, layout_16, false},
        {"pattadd_15", nullptr, pattadd_15, layout_15, true},
        {"pattadd_16", nullptr, pattadd_16, layout_16, true},
        {"pattsub_15", nullptr, pattsub_15, layout_15, false},
        {"pattsub_16", nullptr, pattsub_16, layout_16, false},
    };
    const uint16_t colours[] = {0x0000, 0xFFFF, 0x001F, 0x03E0, 0x07E0, 0x7C00, 0xF800, 0x0001, 0x0020,
                                0x0400, 0x0800, 0x8000, 0x7FFF, 0x4210, 0x8410, 0x5A5A, 0xA5A5, 0x1234};
    TSelector sel = 0;
    // Room for 65536 pixels of two bytes, so that one call meets every 16-bit value.
    GetMem32(sel, 0x20000);
    ASSERT_NE(0, sel);
    uint8_t* p = selbase(sel);
    for (const auto& k : kernels)
        for (uint16_t c : colours) {
            // Written anew for each colour, since the call before changed the pixels; each pixel's
            // value is its own index.
            for (uint32_t v = 0; v < 0x10000; ++v) put16(p + 2 * v, v);
            // Row 0xFF selects every pixel at any phase, so the pattern kernels are held to the
            // same model as the solid ones.
            if (k.solid)
                k.solid(TSelOfs32{0, sel}, 0x20000, c);
            else
                k.patt(TSelOfs32{0, sel}, 0x20000, c, 0, 0xFF);
            uint32_t bad = 0, first = 0;
            // bad++ runs only on a mismatch, so first keeps the lowest failing value.
            for (uint32_t v = 0; v < 0x10000; ++v)
                if (get16(p + 2 * v) != model_sat16(k.L, v, c, k.add) && bad++ == 0) first = v;
            // EXPECT does not return on failure, so the block is still freed below.
            EXPECT_EQ(0u, bad) << k.name << " col 0x" << std::hex << c << " first pixel 0x" << first
                               << " gave 0x" << get16(p + 2 * first);
        }
    FreeMem32(sel);
}

TEST(KernelArithmetic, ZeroCountTouchesNothingInAnyKernel) {
    test_block blk;
    // Scrambled once and never modelled, so the block has to stay unchanged through all kernels; a
    // stray write would also be reported for the kernels after it.
    blk.scramble();
    // For one-byte kernels bpp - 1 is 0, so their second call repeats the first.
    for (const auto& k : kernel_cases) {
        if (k.solid)
            k.solid(blk.at(64), 0, 0xFFFFFFFF);
        else
            k.patt(blk.at(64), 0, 0xFFFFFFFF, 0, 0xFF);
        // Counts below one pixel are no pixels either.
        if (k.solid)
            k.solid(blk.at(64), k.bpp - 1, 0xFFFFFFFF);
        else
            k.patt(blk.at(64), k.bpp - 1, 0xFFFFFFFF, 0, 0xFF);
        EXPECT_EQ("", blk.mismatch()) << k.name;
    }
}

} // namespace
} // namespace pelrin::test
