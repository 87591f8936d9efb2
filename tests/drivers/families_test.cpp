// Every routine of every per-depth family against the reference model, on linear surfaces (with a
// viewport away from (0, 0) and image data away from offset 0) and on banked screens whose lines
// cross the 64 KiB window; banked drawings against linear drawings of the same calls.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drivers/drawing_model.h"
#include "pelrin/core/switching.h"
#include "pelrin/drivers/drv_1516.h"
#include "pelrin/drivers/drv_2432.h"
#include "support/banked_buffer.h"
#include "support/param_names.h"
#include "support/save_png.h"
#include "support/variant_scope.h"

namespace pelrin::test {
namespace {

// Compares two pixel memories; on a difference saves both as PNG files and reports the first pixel.
::testing::AssertionResult same_pixels(const std::string& name, const uint8_t* got, const uint8_t* want,
                                       uint32_t bpl, uint32_t width, uint32_t height, uint32_t bpp) {
    // Rounding up makes 15 bits take two bytes: (15 + 7) / 8 = 2, while 24 gives 3 and 32 gives 4.
    // Only width * B bytes of each line are compared, so padding between there and bpl may differ
    // without a failure.
    const uint32_t B = (bpp + 7) / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width * B; ++x)
            if (got[size_t(y) * bpl + x] != want[size_t(y) * bpl + x]) {
                // Both images are written before the message is built, and only the path of the
                // first goes into it. The function returns at the first differing byte, so a
                // failing check saves one pair of files.
                const std::string a = save_png(name + "_got", got, width, height, bpl, bpp);
                save_png(name + "_want", want, width, height, bpl, bpp);
                return ::testing::AssertionFailure()
                       << name << ": first difference at pixel (" << x / B << ", " << y << ") byte " << x % B
                       << ": got " << int(got[size_t(y) * bpl + x]) << ", want "
                       << int(want[size_t(y) * bpl + x]) << " (images saved beside " << a << ")";
            }
    return ::testing::AssertionSuccess();
}

// A surface shape for the banked tests. bpl is in bytes and may exceed width times the pixel size,
// which leaves padding at the end of each line.
struct geometry {
    uint16_t bpp;
    uint16_t width, height;
    uint32_t bpl;
};

// About one pattern in three is marked solid, but its rows are still filled with random bytes, so
// a routine that ignores the flag gives a visible difference.
tpattern random_pattern(std::mt19937& rng) {
    tpattern p{};
    p.solid = (rng() % 3 == 0) ? 1 : 0;
    for (auto& r : p.rows) r = uint8_t(rng());
    return p;
}

// Colours whose top byte stays 0 for the saturating modes, so both kernel variants agree.
uint32_t random_colour(std::mt19937& rng, uint16_t bpp, bool saturating) {
    // One number is drawn whatever the depth, so the mask never shifts the random sequence. At 32
    // bits a plain colour keeps all its bits and a saturating one loses the top byte; 24 bits
    // keeps 0xFFFFFF, and 15 and 16 bits keep 0xFFFF, cut to 0x7FFF for saturating calls at 15
    // bits.
    uint32_t c = rng();
    if (bpp != 32 || saturating) c &= bpp == 32 || bpp == 24 ? 0xFFFFFF : 0xFFFF;
    if (bpp == 15 && saturating) c &= 0x7FFF;
    return c;
}

// One random call of a routine, carried out on the surface and on the model. `lines` selects which
// lines are drawn: on banked surfaces only those whose direction rules agree with the linear form.
struct call_mix {
    // Read only when banked_model is false; when this is false too, lines are drawn with all 32
    // style bits set.
    bool styled_lines = true;
    // Selects the model's banked line rule in place of the linear one, and is also passed on to
    // the model's patterned span.
    bool banked_model = false;
};

// The surface and the model must hold the same pixels, viewport and mode on entry, because nothing
// is compared here except the result of proc_gp. A wrong read clears gp_ok, which is never set
// back to true, so the caller can test it after many calls.
void random_call(std::mt19937& rng, tpelrin& s, model_surface& m, const call_mix& mix, bool& gp_ok) {
    const int32_t W = m.vx2 - m.vx1 + 1, H = m.vy2 - m.vy1 + 1;
    // Yields -20 to extent + 19, so points fall on both sides of the viewport and clipping is
    // exercised. For an extent of 56 that is rng() % 96 - 20, or -20 to 75.
    auto coord = [&](int32_t extent) { return int32_t(rng() % uint32_t(extent + 40)) - 20; };
    const uint16_t bpp = uint16_t(m.bpp);
    switch (rng() % 9) {
    case 0: {
        const int32_t x = coord(W), y = coord(H);
        const uint32_t c = random_colour(rng, bpp, false);
        s.proc_pp(x, y, c, s.mode);
        m.pp(x, y, c);
        break;
    }
    case 1: {
        const int32_t x = coord(W), y = coord(H);
        if (s.proc_gp(x, y, s.mode) != m.gp(x, y)) gp_ok = false;
        break;
    }
    case 2: {
        const int32_t x = coord(W), y = coord(H);
        const uint32_t c = random_colour(rng, bpp, true);
        if (rng() & 1)
            s.proc_addp(x, y, c, s.mode), m.addp(x, y, c);
        else
            s.proc_subp(x, y, c, s.mode), m.subp(x, y, c);
        break;
    }
    case 3: {
        // proc_ap is given coordinates with the viewport origin already added, unlike proc_pp,
        // which gets them relative to it. With the origin at (6, 4) X starts at -14, so some
        // points lie off the surface itself.
        const int32_t X = coord(W) + m.vx1, Y = coord(H) + m.vy1;
        const uint32_t c = rng() & 0xFFFFFF;
        const uint8_t a = uint8_t(rng());
        s.proc_ap(X, Y, c, a, s.mode);
        m.ap(X, Y, c, a);
        break;
    }
    case 4: {
        // Widths run from -W - 10 to W + 9, so zero and negative spans occur as well as spans
        // longer than the viewport. For W = 56 this is -66 to 65.
        const int32_t x = coord(W), y = coord(H), w = int32_t(rng() % uint32_t(2 * W + 20)) - W - 10;
        const uint32_t c = random_colour(rng, bpp, false);
        s.proc_hline(x, y, w, c, s.mode);
        m.hline(x, y, w, c);
        break;
    }
    case 5: {
        const int32_t x = coord(W), y = coord(H), h = int32_t(rng() % uint32_t(2 * H + 20)) - H - 10;
        const uint32_t c = random_colour(rng, bpp, false);
        s.proc_vline(int16_t(x), int16_t(y), int16_t(h), c, s.mode);
        m.vline(x, y, h, c);
        break;
    }
    case 6:
    case 7: {
        const int32_t x = coord(W), y = coord(H), w = int32_t(rng() % uint32_t(2 * W + 20)) - W - 10;
        // The modulus below has to equal the number of entries in this list. Sharing the body
        // between two case labels makes patterned spans twice as likely as each other kind of
        // call.
        static const int32_t modes[] = {
            0, fillsub, filladd, fillxor, fillsub | filladd, fillantialias, 0x10000000};
        const int32_t flags = modes[rng() % 7];
        const uint32_t c = random_colour(rng, bpp, true);
        const tpattern p = random_pattern(rng);
        s.setpattern(p);
        // The model keeps its own copy of the flag and the eight rows; both sides need the same
        // pattern before the span is drawn, or the comparison means nothing.
        m.solid = p.solid;
        std::memcpy(m.pattern, p.rows, 8);
        s.proc_patternln(int16_t(x), int16_t(y), int16_t(w), c, flags, s.mode);
        m.pline(x, y, w, c, flags, mix.banked_model);
        break;
    }
    case 8: {
        // Both end points lie inside the viewport and are absolute, since vx1 and vy1 are added,
        // so these lines never leave it.
        int32_t x1 = m.vx1 + int32_t(rng() % uint32_t(W)), y1 = m.vy1 + int32_t(rng() % uint32_t(H));
        int32_t x2 = m.vx1 + int32_t(rng() % uint32_t(W)), y2 = m.vy1 + int32_t(rng() % uint32_t(H));
        const uint32_t c = random_colour(rng, bpp, false);
        if (mix.banked_model) {
            s.proc_line(x1, y1, x2, y2, c, s.mode);
            m.line_banked(x1, y1, x2, y2, c);
        } else {
            // About half of the lines get a random style and the rest are solid. The style is
            // stored on both sides before each line, so one left from an earlier call has no
            // effect.
            const uint32_t style = mix.styled_lines && (rng() & 1) ? rng() : 0xFFFFFFFFu;
            s.mode.linestyle = int32_t(style);
            m.linestyle = style;
            s.proc_line(x1, y1, x2, y2, c, s.mode);
            m.line_linear(x1, y1, x2, y2, c);
        }
        break;
    }
    }
}

class LinearFamilies : public ::testing::TestWithParam<std::tuple<uint16_t, int32_t>> {};

TEST_P(LinearFamilies, EveryRoutineMatchesTheModelWithOffsetViewportAndData) {
    const auto [bpp, ext] = GetParam();
    test::variant_scope variant(ext, {switchcpuext});
    const uint16_t W = 70, H = 45;
    // The 8 extra bytes keep bpl apart from width times pixel size, for example 70 * 3 + 8 = 218
    // at 24 bits. A routine that steps by the width instead of bpl then drifts off the model.
    const uint32_t B = (bpp + 7) / 8, bpl = W * B + 8;
    linear_buffer lin(bpl * H, 40); // image data starts 40 bytes into its block
    tpelrin s;
    lin.setup(s, bpp, W, H, bpl);
    // The viewport covers x 6 to 61 and y 4 to 40 of a 70 by 45 surface. The margins around it are
    // compared too, so a pixel that escapes clipping shows up.
    setviewport(s, 6, 4, W - 9, H - 5);
    model_surface m(bpp, bpl, H);
    // These must repeat the setviewport numbers: random_call takes its coordinate ranges from the
    // model, and the model clips by them.
    m.vx1 = 6, m.vy1 = 4, m.vx2 = W - 9, m.vy2 = H - 5;
    std::mt19937 rng(bpp * 7919 + ext);
    // Both sides start from the same noise, because reads, blends and saturating sums depend on
    // what is already in memory.
    for (auto& b : m.mem) b = uint8_t(rng());
    lin.load(m.mem.data(), uint32_t(m.mem.size()));
    bool gp_ok = true;
    const std::string name = "linear_" + std::to_string(bpp) + "_" + std::to_string(ext);
    // The surfaces are not reset between batches, so 2000 calls pile up on one image. Comparing
    // after every 50 narrows a failure down to one batch.
    for (int batch = 0; batch < 40; ++batch) {
        for (int i = 0; i < 50; ++i) random_call(rng, s, m, call_mix{}, gp_ok);
        ASSERT_TRUE(same_pixels(name, lin.video(), m.mem.data(), bpl, W, H, bpp)) << "batch " << batch;
        ASSERT_TRUE(gp_ok) << "batch " << batch;
    }
    // Nothing was written before the image data.
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(lin.block()[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Depths, LinearFamilies,
                         ::testing::Combine(::testing::Values<uint16_t>(15, 16, 24, 32),
                                            ::testing::Values<int32_t>(0, cpummx)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "bits_" +
                                    variant_name(std::get<1>(info.param));
                         });

// Banked screens: lines of bpl bytes that are not a divisor of 64 KiB, so the window boundary falls
// at a different pixel of each crossing line; strict and plain windows.
class BankedFamilies : public ::testing::TestWithParam<std::tuple<geometry, bool, int32_t>> {};

TEST_P(BankedFamilies, SameCallsGiveTheSamePixelsAsALinearSurface) {
    const auto [g, strict, ext] = GetParam();
    test::variant_scope variant(ext, {switchcpuext});
    const uint32_t bytes = g.bpl * g.height;
    banked_buffer bank(bytes, strict);
    linear_buffer lin(bytes);
    tpelrin sb, sl;
    bank.setup(sb, g.bpp, g.width, g.height, g.bpl);
    lin.setup(sl, g.bpp, g.width, g.height, g.bpl);
    setviewport(sb, 3, 2, int16_t(g.width - 4), int16_t(g.height - 2));
    setviewport(sl, 3, 2, int16_t(g.width - 4), int16_t(g.height - 2));
    // The variant is not part of the seed, so both kernel variants of a geometry run through the
    // same sequence of calls.
    std::mt19937 rng(g.bpp * 31 + g.bpl + strict);
    std::vector<uint8_t> init(bytes);
    for (auto& b : init) b = uint8_t(rng());
    bank.load(init.data(), bytes);
    lin.load(init.data(), bytes);
    // The model of the linear surface, used only to pick the calls; both surfaces get each call.
    model_surface m(g.bpp, g.bpl, g.height);
    m.vx1 = 3, m.vy1 = 2, m.vx2 = g.width - 4, m.vy2 = g.height - 2;
    const int32_t W = m.vx2 - m.vx1 + 1, H = m.vy2 - m.vy1 + 1;
    const std::string name = "banked_" + std::to_string(g.bpp) + "_" + std::to_string(g.bpl);
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 60; ++i) {
            // The operation, point, colour and length are drawn even when the case does not use
            // them all. Changing that order changes every later call for the seed.
            const uint32_t op = rng() % 9;
            auto coord = [&](int32_t extent) { return int32_t(rng() % uint32_t(extent + 40)) - 20; };
            const int32_t x = coord(W), y = coord(H);
            const uint32_t c = random_colour(rng, g.bpp, op == 2 || op >= 6);
            const int32_t len = int32_t(rng() % uint32_t(2 * W + 20)) - W - 10;
            switch (op) {
            case 0:
                sb.proc_pp(x, y, c, sb.mode), sl.proc_pp(x, y, c, sl.mode);
                break;
            case 1:
                ASSERT_EQ(sb.proc_gp(x, y, sb.mode), sl.proc_gp(x, y, sl.mode)) << x << "," << y;
                break;
            case 2:
                sb.proc_addp(x, y, c, sb.mode), sl.proc_addp(x, y, c, sl.mode);
                // Swapping the coordinates and halving the colour makes the subtraction hit
                // another point than the addition, except where x equals y.
                sb.proc_subp(y, x, c >> 1, sb.mode), sl.proc_subp(y, x, c >> 1, sl.mode);
                break;
            case 3: {
                const uint8_t a = uint8_t(rng());
                // The 3 and 2 are the viewport origin set above, added because proc_ap takes
                // absolute coordinates.
                sb.proc_ap(x + 3, y + 2, c, a, sb.mode), sl.proc_ap(x + 3, y + 2, c, a, sl.mode);
                break;
            }
            case 4:
                sb.proc_hline(x, y, len, c, sb.mode), sl.proc_hline(x, y, len, c, sl.mode);
                break;
            case 5: {
                const int16_t h = int16_t(int32_t(rng() % uint32_t(2 * H + 20)) - H - 10);
                sb.proc_vline(int16_t(x), int16_t(y), h, c, sb.mode);
                sl.proc_vline(int16_t(x), int16_t(y), h, c, sl.mode);
                break;
            }
            case 6: {
                const tpattern p = random_pattern(rng);
                static const int32_t modes[] = {0, fillsub, filladd, fillxor, fillsub | filladd};
                const int32_t flags = modes[rng() % 5];
                sb.setpattern(p), sl.setpattern(p);
                sb.proc_patternln(int16_t(x), int16_t(y), int16_t(len), c, flags, sb.mode);
                sl.proc_patternln(int16_t(x), int16_t(y), int16_t(len), c, flags, sl.mode);
                break;
            }
            case 7: {
                const tpattern p = random_pattern(rng);
                static const int32_t modes[] = {0, fillsub, filladd, fillxor};
                const int32_t flags = modes[rng() % 4];
                sb.setpattern(p), sl.setpattern(p);
                // The second point is drawn independently of the first, so it may lie to the left
                // of it or above it, or outside the viewport.
                const int32_t x2 = coord(W), y2 = coord(H);
                sb.fillrect(x, y, x2, y2, c, flags), sl.fillrect(x, y, x2, y2, c, flags);
                break;
            }
            case 8: {
                // Lines whose start is the same under both direction rules (one-point lines too).
                int32_t x1 = m.vx1 + int32_t(rng() % uint32_t(W)), y1 = m.vy1 + int32_t(rng() % uint32_t(H));
                int32_t x2 = m.vx1 + int32_t(rng() % uint32_t(W)), y2 = m.vy1 + int32_t(rng() % uint32_t(H));
                if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
                // After the swap lines run left to right, and the steep ones that go up are
                // dropped: (10, 50) to (14, 20) has 30 > 4 and is skipped. A diagonal such as (10,
                // 20) to (14, 16) has 4 > 4 false and is drawn. The break leaves the switch, not
                // the loop.
                if (std::abs(y2 - y1) > x2 - x1 && y1 > y2) break;
                sb.proc_line(x1, y1, x2, y2, c, sb.mode), sl.proc_line(x1, y1, x2, y2, c, sl.mode);
                break;
            }
            }
        }
        ASSERT_TRUE(same_pixels(name, bank.video(), lin.video(), g.bpl, g.width, g.height, g.bpp))
            << "batch " << batch;
    }
    // Guards against an empty success: equal pixels prove little about banking if the window
    // hardly moved.
    EXPECT_GT(bank.switches(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Geometries, BankedFamilies,
                         ::testing::Combine(::testing::Values(geometry{32, 200, 250, 200 * 4 + 12},
                                                              geometry{32, 160, 300, 160 * 4},
                                                              geometry{16, 300, 300, 300 * 2 + 6},
                                                              geometry{15, 257, 400, 257 * 2}),
                                            ::testing::Bool(), ::testing::Values<int32_t>(0, cpummx)),
                         [](const auto& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, so the numbers are joined with letters and
                             // underscores.
                             const geometry& g = std::get<0>(info.param);
                             return std::to_string(g.bpp) + "bits_" + std::to_string(g.width) + "x" +
                                    std::to_string(g.height) + "_bpl" + std::to_string(g.bpl) +
                                    (std::get<1>(info.param) ? "_strict_" : "_") +
                                    variant_name(std::get<2>(info.param));
                         });

// Banked lines follow their own direction rules: always left to right, ties y-major, solid, one
// pixel for a zero-length line; checked against the banked model, on a page further down.
TEST(BankedLines, FollowTheBankedDirectionRulesAcrossWindows) {
    const geometry g{16, 300, 300, 300 * 2 + 6};
    // The memory holds 40 lines more than the screen, 606 * 340 = 206040 bytes. All 340 lines are
    // compared at the end, so a line drawn without the page offset is seen.
    banked_buffer bank(g.bpl * (g.height + 40), true);
    tpelrin s;
    bank.setup(s, g.bpp, g.width, g.height, g.bpl);
    s.mode.pageadd = 40;
    s.mode.linestyle = lnsdotted; // ignored by banked lines
    model_surface m(g.bpp, g.bpl, g.height + 40);
    m.vx2 = g.width - 1, m.vy2 = g.height - 1, m.pageadd = 40;
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) {
        const int32_t x1 = int32_t(rng() % g.width), y1 = int32_t(rng() % g.height);
        // Every tenth line, 40 of the 400, has equal end points to cover the single-pixel case.
        const int32_t x2 = i % 10 == 0 ? x1 : int32_t(rng() % g.width);
        const int32_t y2 = i % 10 == 0 ? y1 : int32_t(rng() % g.height);
        const uint32_t c = rng() & 0xFFFF;
        s.proc_line(x1, y1, x2, y2, c, s.mode);
        m.line_banked(x1, y1, x2, y2, c);
    }
    ASSERT_TRUE(
        same_pixels("banked_lines", bank.video(), m.mem.data(), g.bpl, g.width, g.height + 40, g.bpp));
}

// Each 32-bit or 16-bit pixel at every window boundary that the rows of a surface meet.
TEST(BankedSpans, SpansEndingExactlyAtTheWindowEndSwitchAfterwards) {
    // bank_after is the value expected in the global lastbank once the span is drawn. That can be
    // the bank after the one holding its last pixel.
    struct span_case {
        uint16_t bpp;
        uint32_t bpl;
        int32_t x, y, size;
        uint16_t bank_after;
    };
    // bpl 4096 (32 bits): line 15 ends at 65536 exactly; bpl 2048 (16 bits): line 31 ends there.
    const span_case cases[] = {
        {32, 4096, 1023, 15, 1, 1},                           // the last pixel of bank 0
        {32, 4096, 0, 15, 1024, 1},                           // a whole line ending at the end of the bank
        {32, 4096, 1000, 15, 24, 1}, {32, 4096, 0, 16, 1, 1}, // the first pixel of bank 1: no crossing
        {16, 2048, 1023, 31, 1, 1}, // a 1-pixel span at the last two bytes of a bank
        {16, 2048, 1020, 31, 4, 1},  {16, 2048, 1023, 32, -1, 1}, // negative size: x 1022 of line 32
    };
    for (const auto& c : cases) {
        banked_buffer bank(c.bpl * 40, true);
        tpelrin s;
        bank.setup(s, c.bpp, uint16_t(c.bpl / (c.bpp / 8 + (c.bpp == 15))), 40, c.bpl);
        bank.clear(0);
        const uint32_t col = c.bpp == 32 ? 0x11223344u : 0xA5A5u;
        s.proc_hline(c.x, c.y, c.size, col, s.mode);
        const uint32_t B = c.bpp == 32 ? 4 : 2;
        // A negative size covers the pixels before x and not x itself: x 1023 with size -1 gives
        // from = 1022 and n = 1.
        const int32_t from = c.size < 0 ? c.x + c.size : c.x, n = std::abs(c.size);
        const uint8_t* v = bank.video();
        // The whole buffer is scanned, not just the span, so a write that lands in the wrong bank
        // is caught as well.
        for (uint32_t ofs = 0; ofs < c.bpl * 40; ++ofs) {
            const uint32_t y = ofs / c.bpl, xb = ofs % c.bpl;
            const bool in = int32_t(y) == c.y && xb >= uint32_t(from) * B && xb < uint32_t(from + n) * B;
            // Pixels are stored low byte first, so 0x11223344 is expected as 0x44, 0x33, 0x22,
            // 0x11.
            const uint8_t want = in ? uint8_t(col >> (8 * (xb % B))) : 0;
            ASSERT_EQ(v[ofs], want) << "bpp " << c.bpp << " x " << c.x << " size " << c.size << " byte "
                                    << ofs;
        }
        EXPECT_EQ(lastbank, c.bank_after) << "bpp " << c.bpp << " x " << c.x;
    }
}

TEST(BankedSpans, PatternedSpanKeepsRowAndPhaseAcrossTheWindow) {
    // 16 bits, bpl 2000: line 32 runs from 64000 to 66000, the window ends at x = 768.
    banked_buffer bank(2000 * 40, true);
    tpelrin s;
    bank.setup(s, 16, 1000, 40, 2000);
    bank.clear(0);
    // The other seven rows are empty, so choosing the wrong row on either side of the boundary
    // loses pixels. The span puts 68 pixels in the first window and 132 in the second.
    const tpattern q{0, {0x96, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}; // line 32 uses row 0
    s.setpattern(q);
    s.proc_patternln(700, 32, 200, 0x1234, 0, s.mode);
    const uint8_t* v = bank.video();
    for (int32_t x = 0; x < 1000; ++x) {
        const uint16_t got = uint16_t(v[32 * 2000 + 2 * x] | (v[32 * 2000 + 2 * x + 1] << 8));
        // Column 0 of each group of eight uses bit 0, column 1 bit 7, and so on down to bit 1 for
        // column 7. 0x96 has bits 7, 4, 2 and 1 set, so columns 1, 4, 6 and 7 are drawn: x 700 is
        // column 4 and on, x 768 is column 0 and off, x 769 is on.
        const bool on = x >= 700 && x < 900 && ((0x96 >> ((8 - (x & 7)) & 7)) & 1);
        ASSERT_EQ(got, on ? 0x1234 : 0) << "x " << x;
    }
}

} // namespace
} // namespace pelrin::test
