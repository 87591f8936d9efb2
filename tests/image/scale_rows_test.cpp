// The 32-bit sampling row and the reducing 32-bit filter row called directly, against models of
// the stated arithmetic. Filter row:
// whole-pixel and fractional steps, rows cut at the top and bottom, exact and inexact
// reciprocals, sums at the 16-bit limit, and the arguments the scaled draw never passes; under
// the plain, the vector and the AVX2 setting of the image unit's switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/platform/newfrontier.h"
#include "support/memory_block.h"
#include "support/param_names.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

using block = test::mem_block;

struct row_args {
    uint32_t width, fx, fxy, gyab, eyab, topval, bottomval;
};

// Pixel i of the row: every source pixel of its footprint counts floor(c * 65536 / fxy), floored
// by its column weight and then by its row weight; the sum stops at 65535; the fourth byte is the
// footprint's last pixel's.
std::vector<uint8_t> model(const uint8_t* src, uint32_t bpl, const row_args& a) {
    std::vector<uint8_t> out(4 * size_t(a.width));
    for (uint32_t i = 0; i < a.width; ++i) {
        const int64_t xl = int64_t(i) * a.fx, xr = xl + a.fx;
        const int64_t cl = xl / 256, cr = xr / 256 - (xr % 256 == 0 ? 1 : 0);
        const int64_t wl = (cl + 1) * 256 - xl, wr = xr - cr * 256;
        int64_t sum[3] = {0, 0, 0};
        const int64_t last_row = a.eyab == a.gyab ? a.gyab : a.eyab;
        for (int64_t row = a.gyab; row <= last_row; ++row) {
            const int64_t wy = row == a.gyab ? a.topval : row == a.eyab ? a.bottomval : 256;
            for (int64_t col = cl; col <= cr; ++col) {
                const int64_t wx = col == cl ? wl : col == cr ? wr : 256;
                const uint8_t* p = src + row * bpl + col * 4;
                for (int k = 0; k < 3; ++k) {
                    int64_t t = (int64_t(p[k]) << 8) * 256 / a.fxy;
                    t = t * wx / 256;
                    t = t * wy / 256;
                    sum[k] += t;
                }
            }
        }
        for (int k = 0; k < 3; ++k) out[4 * i + k] = uint8_t(std::min<int64_t>(sum[k], 65535) >> 8);
        out[4 * i + 3] = src[last_row * bpl + cr * 4 + 3];
    }
    return out;
}

// Runs the row on a source block holding exactly the bytes the row may read.
void check(const row_args& a, uint32_t seed, bool bright, const std::string& what) {
    const uint32_t last = uint32_t((uint64_t(a.width) * a.fx - 1) / 256); // last footprint column
    const uint32_t bpl = (last + 1) * 4 + 4 * (seed % 3);
    const uint32_t rows = std::max(a.gyab, a.eyab) + 1;
    block src((rows - 1) * bpl + (last + 1) * 4), dst(4 * a.width + 16);
    std::mt19937 rng(seed);
    for (uint32_t n = 0; n < src.size; ++n) src.p()[n] = bright ? uint8_t(255 - rng() % 2) : uint8_t(rng());
    std::memset(dst.p(), 0xA5, dst.size);
    const std::vector<uint8_t> want = model(src.p(), bpl, a);
    biscaledown_32(TSelOfs32{0, src.sel}, TSelOfs32{8, dst.sel}, a.width, bpl, a.bottomval, a.topval, a.fx,
                   a.fxy, a.gyab, a.eyab);
    for (uint32_t n = 0; n < 8; ++n) ASSERT_EQ(dst.p()[n], 0xA5) << what << ": byte before the row";
    for (uint32_t n = 0; n < 4 * a.width; ++n)
        ASSERT_EQ(dst.p()[8 + n], want[n]) << what << ": pixel " << n / 4 << " byte " << n % 4;
    for (uint32_t n = 8 + 4 * a.width; n < dst.size; ++n)
        ASSERT_EQ(dst.p()[n], 0xA5) << what << ": byte after the row";
}

// The rows of a draw reduced by fy, as the scaled draw works them out.
row_args draw_row(uint32_t width, uint32_t fx, uint32_t fy, uint32_t r) {
    const uint32_t gy = r * fy, ey = (r + 1) * fy;
    const uint32_t gyab = gy >> 8, eyab = (ey >> 8) - ((ey & 0xFF) == 0 ? 1 : 0);
    return {width, fx, fx * fy / 256, gyab, eyab, (gyab + 1) * 256 - gy, ey - eyab * 256};
}

// Under each setting of the image unit's switch; the start-up setting comes back afterwards.
class at_each_level : public ::testing::TestWithParam<int32_t> {
  protected:
    test::variant_scope scope{GetParam(), {pl_image::switchcpuext}};
    void SetUp() override {
        if ((GetParam() & cpuavx2) && !test::machine_has_avx2()) GTEST_SKIP() << test::no_avx2_message;
    }
};
class ReducingFilterRow : public at_each_level {};
class SamplingRow : public at_each_level {};

} // namespace

TEST_P(ReducingFilterRow, DrawRowsAtManyRatiosMatchTheModel) {
    // steps from one pixel to twelve: exact halving, fractional steps whose reciprocal has an
    // exact 16-bit multiplier and ones where it has none, and an area of exactly one pixel
    const uint32_t steps[][2] = {{256, 256}, {257, 300}, {300, 257},  {384, 384},   {512, 512},  {512, 700},
                                 {546, 614}, {640, 480}, {1000, 333}, {1137, 1097}, {3072, 2000}};
    // widths whose footprints span from one column to several blocks of the widest registers
    const uint32_t widths[] = {1, 2, 3, 5, 8, 17, 61, 150};
    uint32_t seed = 1;
    for (const auto& st : steps)
        for (uint32_t w : widths)
            for (uint32_t r : {0u, 1u, 2u, 7u}) {
                const row_args a = draw_row(w, st[0], st[1], r);
                check(a, seed++, false,
                      "fx " + std::to_string(st[0]) + " fy " + std::to_string(st[1]) + " width " +
                          std::to_string(w) + " row " + std::to_string(r));
            }
}

TEST_P(ReducingFilterRow, BrightAreasReachTheTopWithoutWrapping) {
    // the largest channel sums the reciprocals allow, and sums past 65535 where the area handed
    // in is smaller than the footprint's (they stay at the top)
    const row_args cases[] = {draw_row(9, 546, 614, 3),      draw_row(9, 257, 257, 5),
                              draw_row(6, 768, 768, 1),      {7, 1024, 256, 0, 3, 256, 256},
                              {7, 600, 300, 1, 4, 100, 200}, {5, 300, 257, 0, 1, 256, 256},
                              {5, 2000, 600, 0, 5, 256, 256}};
    uint32_t seed = 100;
    for (const auto& a : cases)
        for (bool bright : {true, false})
            check(a, seed++, bright, "fx " + std::to_string(a.fx) + " fxy " + std::to_string(a.fxy));
}

TEST_P(ReducingFilterRow, ArgumentsOutsideTheDrawsRangeFollowTheSameArithmetic) {
    // steps below one pixel, row weights above one pixel, a single row, and areas about the
    // largest whose remainder fits 16 bits
    const row_args cases[] = {{9, 200, 300, 0, 2, 100, 50},    {9, 128, 256, 1, 1, 256, 256},
                              {6, 546, 1309, 0, 2, 300, 256},  {6, 546, 1309, 2, 2, 90, 256},
                              {4, 9000, 40000, 0, 3, 17, 255}, {3, 4000, 32767, 0, 3, 200, 100},
                              {3, 4000, 32768, 1, 4, 3, 256},  {3, 256, 256, 0, 0, 1, 1}};
    uint32_t seed = 200;
    for (const auto& a : cases)
        check(a, seed++, false,
              "fx " + std::to_string(a.fx) + " fxy " + std::to_string(a.fxy) + " top " +
                  std::to_string(a.topval));
}

TEST_P(SamplingRow, PicksThePixelOfEachStep) {
    // result i is pixel (first + i * step) >> 16, first being one step when enlarging and 0
    // otherwise; steps about one and two pixels, where the wider blocks stop, and row lengths
    // about their width; the source block ends at the last pixel read
    const uint32_t steps[] = {0x4000,  0x8000,  0xFFFF,  0x10000, 0x10001, 0x18000,
                              0x1FFFF, 0x20000, 0x20001, 0x2AAAA, 0x5A3C1};
    const uint32_t counts[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 333};
    uint32_t seed = 300;
    for (uint32_t B : {2u, 4u})
        for (uint32_t step : steps)
            for (uint32_t n : counts) {
                const uint64_t first = step < 0x10000 ? step : 0;
                const uint64_t last = (first + uint64_t(n - 1) * step) >> 16;
                block src(uint32_t(B * (last + 1))), dst(B * n + 16);
                std::mt19937 rng(seed++);
                src.random(rng);
                std::memset(dst.p(), 0xA5, dst.size);
                (B == 4 ? scale_32 : scale_1516)(src.at(0), dst.at(8), B * n, step);
                const std::string what = std::to_string(8 * B) + " bits, step " + std::to_string(step) +
                                         " count " + std::to_string(n);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint64_t at = (first + uint64_t(i) * step) >> 16;
                    ASSERT_EQ(0, std::memcmp(dst.p() + 8 + B * i, src.p() + B * at, B)) << what << ": pixel " << i;
                }
                for (uint32_t k = 0; k < 8; ++k) ASSERT_EQ(dst.p()[k], 0xA5) << what << ": byte before the row";
                for (uint32_t k = 8 + B * n; k < dst.size; ++k)
                    ASSERT_EQ(dst.p()[k], 0xA5) << what << ": byte after the row";
            }
}

INSTANTIATE_TEST_SUITE_P(Scale, SamplingRow, ::testing::Values(0, cpummx, cpummx | cpuavx2),
                         test::variant_param_name());
INSTANTIATE_TEST_SUITE_P(Scale, ReducingFilterRow, ::testing::Values(0, cpummx, cpummx | cpuavx2),
                         test::variant_param_name());
