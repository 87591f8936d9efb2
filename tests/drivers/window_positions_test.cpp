// The window boundary at every pixel position of a line: with a line length that is an odd number
// of pixels, the page offset moves the boundary to each position in turn, and every routine drawn
// across it on the banked screen gives what the same calls give on linear memory of the same layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pelrin/core/primitives.h"
#include "support/banked_buffer.h"
#include "support/param_names.h"
#include "support/save_png.h"

namespace pelrin::test {
namespace {

struct depth_case {
    uint16_t bpp;
    uint16_t width; // odd: the boundary reaches every position
};

class WindowPositions : public ::testing::TestWithParam<depth_case> {};

TEST_P(WindowPositions, EveryRoutineAcrossTheBoundaryAtEachPixel) {
    const depth_case dc = GetParam();
    const uint32_t B = dc.bpp == 32 ? 4 : 2, bpl = dc.width * B, rows = 12;
    const uint32_t lines = 0x10000 / B + rows + 8; // enough lines for every boundary position
    banked_buffer bank(bpl * lines, true);
    linear_buffer lin(bpl * lines);
    // For each boundary position b (pixels 1 ... width - 1 of a line), the first line whose end
    // crosses the window end at b.
    std::vector<int32_t> line_of(dc.width, -1);
    for (uint32_t L = 5; L + rows < lines; ++L) { // the page starts 5 lines above
        const uint32_t start = (L * bpl) & 0xFFFF;
        if (start + bpl <= 0x10000) continue;
        const uint32_t b = (0x10000 - start) / B;
        if (b < dc.width && line_of[b] < 0) line_of[b] = int32_t(L);
    }
    const uint32_t mask = dc.bpp == 32 ? 0xFFFFFF : dc.bpp == 16 ? 0xFFFF : 0x7FFF;
    tpattern stripes{0, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}}; // the same on every line
    int tested = 0;
    for (int32_t b = 1; b < dc.width; ++b) {
        if (line_of[b] < 0) continue;
        ++tested;
        const int32_t page = line_of[b] - 5; // the crossing line is line 5 of the page
        tpelrin sb, sl;
        bank.setup(sb, dc.bpp, dc.width, uint16_t(rows), bpl);
        lin.setup(sl, dc.bpp, dc.width, uint16_t(rows), bpl);
        sb.mode.pageadd = page;
        sl.mode.displayofs = uint32_t(page) * bpl; // the same memory layout, linearly
        uint32_t c = uint32_t(b) * 2654435761u;
        auto both = [&](auto&& f) {
            f(sb);
            f(sl);
            c = c * 1103515245u + 12345u;
        };
        const int32_t W = dc.width;
        both([&](tpelrin& s) { s.hline(0, 5, W, c & mask); });
        both([&](tpelrin& s) { s.hline(b - 2, 4, 3, c & mask); }); // ends one pixel past the boundary
        both([&](tpelrin& s) { s.hline(b, 5, -1, c & mask); });    // the last pixel before it
        for (int32_t mode : {0, fillsub, filladd, fillxor}) {
            both([&](tpelrin& s) {
                s.setpattern(stripes);
                s.proc_patternln(int16_t(b - 7), 5, 13, c & mask & 0x3DEF, mode, s.mode);
                s.setpattern(ptdefault);
                s.proc_patternln(int16_t(b - 1), 5, 2, c & mask & 0x3DEF, mode, s.mode);
            });
        }
        for (int32_t x : {b - 1, b, b + 1}) both([&](tpelrin& s) { s.vline(x, 0, int32_t(rows), c & mask); });
        both([&](tpelrin& s) { s.line(0, 0, W - 1, 11, c & mask, 0); });
        both([&](tpelrin& s) { s.line(0, 11, W - 1, 0, c & mask, 0); }); // upwards: borrows
        both([&](tpelrin& s) { s.line(b - 1, 0, b + 1, 11, c & mask, 0); });
        both([&](tpelrin& s) { s.line(b + 2, 0, b - 2, 11, c & mask, 0); });
        both([&](tpelrin& s) { s.fillrect(b - 5, 2, b + 5, 9, c & mask, 0); });
        both([&](tpelrin& s) {
            s.setpattern(stripes);
            s.fillrect(0, 3, W - 1, 7, c & mask & 0x3DEF, filladd);
        });
        for (int32_t x : {b - 1, b}) {
            both([&](tpelrin& s) { s.putpixel(x, 6, c & mask); });
            both([&](tpelrin& s) { s.proc_addp(x, 5, c & mask & 0x3DEF, s.mode); });
            both([&](tpelrin& s) { s.proc_subp(x, 4, c & mask & 0x1CE7, s.mode); });
            both([&](tpelrin& s) { s.proc_ap(x, 5, c & 0xFFFFFF, uint8_t(c >> 8), s.mode); });
            ASSERT_EQ(sb.proc_gp(x, 5, sb.mode), sl.proc_gp(x, 5, sl.mode)) << "b " << b << " x " << x;
        }
        const uint8_t* vb = bank.video() + size_t(page) * bpl;
        const uint8_t* vl = lin.video() + size_t(page) * bpl;
        if (std::memcmp(vb, vl, size_t(bpl) * rows) != 0) {
            save_png("window_" + std::to_string(dc.bpp) + "_got", vb, dc.width, rows, bpl, dc.bpp);
            save_png("window_" + std::to_string(dc.bpp) + "_want", vl, dc.width, rows, bpl, dc.bpp);
            size_t i = 0;
            while (vb[i] == vl[i]) ++i;
            FAIL() << "boundary at pixel " << b << ": first difference at pixel (" << (i % bpl) / B << ", "
                   << i / bpl << ")";
        }
    }
    EXPECT_EQ(tested, dc.width - 1); // every position was reached
}

INSTANTIATE_TEST_SUITE_P(Depths, WindowPositions,
                         ::testing::Values(depth_case{32, 257}, depth_case{16, 301}, depth_case{15, 129}),
                         [](const auto& info) { return std::to_string(info.param.bpp) + "bits"; });

} // namespace
} // namespace pelrin::test
