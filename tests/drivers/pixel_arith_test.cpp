// The arithmetic of the pixel routines: the alpha blend checked exhaustively for one channel, the
// fourth byte of the 32-bit blend, and the field saturation of add and subtract at every depth.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pelrin/drivers/drv_1516.h"
#include "pelrin/drivers/drv_2432.h"
#include "support/banked_buffer.h"

namespace pelrin::test {
namespace {

// Runs the pixel routines on small in-memory surfaces and compares the stored bits with a plain
// reference worked out beside them. Tests write raw pixels into a row_surface or banked_buffer,
// call a routine with the surface's mode, then read the raw bytes back. The routines update the
// destination in place, so it is written anew before each compared call. blend is the reference
// for one channel and truncates: 255 over 0 at alpha 128 gives 32640 / 256 = 127, and even alpha
// 255 keeps 1/256 of the destination.
uint32_t blend(uint32_t c, uint32_t d, uint32_t a) { return (c * a + d * (256 - a)) / 256; }

// A one-line linear surface of 256 pixels.
struct row_surface {
    linear_buffer buf;
    // Filled by setup; the tests take the mode argument and the proc_ pointers for the chosen
    // depth from here.
    tpelrin s;
    uint32_t B;
    // The buffer has room for 256 pixels of four bytes plus 64 spare, so one size serves every
    // depth. Bytes per pixel round up: 15 bits give 22 / 8 = 2.
    explicit row_surface(uint16_t bpp) : buf(256 * 4 + 64), B((bpp + 7) / 8) {
        buf.setup(s, bpp, 256, 1, 256 * B);
    }
    // v starts at zero because fewer than four bytes are copied below 32 bits, and the upper ones
    // must then compare as zero.
    uint32_t get(uint32_t x) {
        uint32_t v = 0;
        std::memcpy(&v, buf.video() + x * B, B);
        return v;
    }
    // Copies the low B bytes, so bits of v above the pixel are dropped and the next pixel stays as
    // it was.
    void set(uint32_t x, uint32_t v) { std::memcpy(buf.video() + x * B, &v, B); }
};

TEST(AlphaPixel, ThirtyTwoBitsEveryAlphaColourAndDestination) {
    row_surface r(32);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            // Pixel x holds grey level x, so one row covers all destinations for a colour. The
            // 0x5A in the fourth byte shows whether a call left that byte alone.
            for (uint32_t d = 0; d < 256; ++d) r.set(d, 0x5A000000u | d * 0x010101u);
            const uint32_t col = c * 0x010101u;
            for (uint32_t d = 0; d < 256; ++d) ap_32_lin(int32_t(d), 0, col, uint8_t(a), r.s.mode);
            for (uint32_t d = 0; d < 256; ++d) {
                // Alpha 0 must leave the whole pixel, 0x5A included. Otherwise the fourth byte is
                // replaced: 1 where the destination is below the colour, else 0. With greys, red
                // and blue compare alike, so d < c is enough here.
                const uint32_t want = a == 0 ? (0x5A000000u | d * 0x010101u)
                                             : blend(c, d, a) * 0x010101u | (d < c ? 0x01000000u : 0);
                if (r.get(d) != want)
                    FAIL() << "alpha " << a << " colour " << c << " destination " << d << ": got " << std::hex
                           << r.get(d) << " want " << want;
            }
        }
}

TEST(AlphaPixel, FourthByteFollowsTheRedThenBlueComparison) {
    struct fourth_case {
        uint32_t dest, col;
        uint8_t alpha;
        uint32_t want;
    };
    // In the second row blue is (48 * 200 + 32 * 56) / 256 = 44, or 0x2C, and the fourth byte
    // becomes 1 because 0x20 is below 0x30. An old fourth byte of 0xFF does not survive.
    const fourth_case cases[] = {
        {0x00000000, 0x00FF0000, 128, 0x017F0000}, // pure red over black
        {0x00100020, 0x00100030, 200, 0x0110002C}, // reds equal, destination blue lower
        {0x00100030, 0x00100020, 200, 0x00100023}, // reds equal, destination blue higher
        {0xFF200000, 0x00100000, 1, 0x001F0000},   // destination red higher: 0
        {0xFF123456, 0x00123456, 77, 0x00123456},  // equal colours: 0
    };
    row_surface r(32);
    banked_buffer bank(0x20000);
    tpelrin sb;
    bank.setup(sb, 32, 256, 256, 1024);
    for (const auto& k : cases) {
        r.set(3, k.dest);
        ap_32_lin(3, 0, k.col, k.alpha, r.s.mode);
        EXPECT_EQ(r.get(3), k.want) << std::hex << k.dest << " " << k.col;
        // Row 70 starts at byte 71680, beyond the first 64 KiB, so the banked routine has to reach
        // past it. Pixel 3 is at byte 12 of the line.
        std::memcpy(bank.video() + 70 * 1024 + 12, &k.dest, 4);
        ap_32_bnk(3, 70, k.col, k.alpha, sb.mode);
        uint32_t got;
        std::memcpy(&got, bank.video() + 70 * 1024 + 12, 4);
        EXPECT_EQ(got, k.want) << "banked " << std::hex << k.dest << " " << k.col;
    }
}

TEST(AlphaPixel, TwentyFourBitsWritesThreeBytes) {
    row_surface r(24);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t d = rng() & 0xFFFFFF, c = rng() & 0xFFFFFF, a = rng() & 0xFF;
        r.set(10, d);
        // Pixel 10 takes bytes 30 to 32. A routine that stored four bytes would overwrite this
        // mark.
        r.buf.video()[33] = 0xEE; // the byte after the pixel
        ap_24_lin(10, 0, c, uint8_t(a), r.s.mode);
        uint32_t want = d;
        if (a)
            want = blend(c & 0xFF, d & 0xFF, a) | blend((c >> 8) & 0xFF, (d >> 8) & 0xFF, a) << 8 |
                   blend(c >> 16, d >> 16, a) << 16;
        ASSERT_EQ(r.get(10), want) << i;
        ASSERT_EQ(r.buf.video()[33], 0xEE);
    }
}

// 15 and 16 bits: the destination widened by shifting, blended, truncated back; every alpha,
// every colour channel value and every destination field value of one channel per field width.
TEST(AlphaPixel, HighColourEveryAlphaColourAndDestinationField) {
    struct field {
        uint16_t bpp;
        uint32_t shift, bits, colour_shift; // position in the pixel and in the 24-bit colour
    };
    const field fields[] = {{15, 0, 5, 0}, {15, 5, 5, 8}, {16, 5, 6, 8}, {16, 11, 5, 16}};
    for (const auto& f : fields) {
        row_surface r(f.bpp);
        const tproc_ap ap = f.bpp == 15 ? ap_15_lin : ap_16_lin;
        const uint32_t n = 1u << f.bits;
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c) {
                for (uint32_t d = 0; d < n; ++d) r.set(d, d << f.shift);
                for (uint32_t d = 0; d < n; ++d) ap(int32_t(d), 0, c << f.colour_shift, uint8_t(a), r.s.mode);
                for (uint32_t d = 0; d < n; ++d) {
                    // Widening fills the low bits with zeros, so a full 5-bit field becomes 248,
                    // not 255. With colour 0 at alpha 128 it blends to 124, and 124 >> 3 stores
                    // 15.
                    const uint32_t wide = d << (8 - f.bits);
                    const uint32_t v = a == 0 ? d : blend(c, wide, a) >> (8 - f.bits);
                    // The other channels blend 0 with colour 0: they stay 0.
                    const uint32_t want = v << f.shift;
                    if (r.get(d) != want)
                        FAIL() << f.bpp << " bits, field at " << f.shift << ": alpha " << a << " colour " << c
                               << " destination " << d << " got " << std::hex << r.get(d) << " want " << want;
                }
            }
    }
}

TEST(AlphaPixel, DescribedExamples) {
    struct example {
        uint16_t bpp;
        uint32_t dest, col;
        uint8_t alpha;
        uint32_t want;
    };
    // In the 15-bit case with alpha 5, blue 31 widens to 248, blends to 243 and is stored as 30.
    // Green reaches only 4 of 255, which truncates to 0, hence 0x001E.
    const example cases[] = {
        {16, 0x0000, 0xFFFFFF, 128, 0x7BEF},     {15, 0x001F, 0x00FF00, 5, 0x001E},
        {24, 0x000000, 0x0000FF, 128, 0x00007F}, {32, 0x00000000, 0x00FF0000, 128, 0x017F0000},
        {16, 0x1234, 0xABCDEF, 0, 0x1234},       {15, 0x7FFF, 0x000000, 255, 0x0000},
    };
    for (const auto& e : cases) {
        row_surface r(e.bpp);
        r.set(0, e.dest);
        // Goes through the pointer that setup stored, so the choice of routine for the depth is
        // tested as well.
        r.s.proc_ap(0, 0, e.col, e.alpha, r.s.mode);
        EXPECT_EQ(r.get(0), e.want) << e.bpp << " bits, dest " << std::hex << e.dest;
    }
}

// --- add and subtract --------------------------------------------------------------------------------

struct packing {
    uint16_t bpp;
    uint32_t shift[3], bits[3];
};
const packing packings[] = {
    {15, {0, 5, 10}, {5, 5, 5}},
    {16, {0, 5, 11}, {5, 6, 5}},
    {24, {0, 8, 16}, {8, 8, 8}},
    {32, {0, 8, 16}, {8, 8, 8}},
};

// Every pair of values of each field, the other fields random; also through the banked forms.
TEST(AddSubtractPixel, EveryFieldSaturatesOnItsOwn) {
    std::mt19937 rng(11);
    for (const auto& p : packings) {
        row_surface r(p.bpp);
        // Only the linear form is run at 24 bits; sb stays without a setup there and must not be
        // used.
        const bool banked_ok = p.bpp != 24;
        banked_buffer bank(0x30000);
        tpelrin sb;
        if (banked_ok) bank.setup(sb, p.bpp, 250, 200, 1000);
        for (int f = 0; f < 3; ++f) {
            // fm covers the field under test: for the 6-bit field of 16-bit pixels n is 64 and fm
            // is 0x07E0.
            const uint32_t n = 1u << p.bits[f], fm = (n - 1) << p.shift[f];
            for (uint32_t a = 0; a < n; ++a)
                for (uint32_t b = 0; b < n; ++b) {
                    // Random neighbours would expose a carry or borrow leaving the field. 32 bits
                    // need their own mask, as shifting a 32-bit value by 32 is undefined. The
                    // colour below is held to 24 bits there, while the destination's fourth byte
                    // is random.
                    const uint32_t other = rng() & (p.bpp == 32 ? 0xFFFFFFFFu : (1u << p.bpp) - 1) & ~fm;
                    const uint32_t other_c = rng() & ((1u << (p.bpp == 32 ? 24 : p.bpp)) - 1) & ~fm;
                    const uint32_t d = other | a << p.shift[f], c = other_c | b << p.shift[f];
                    for (int op = 0; op < 2; ++op) {
                        // The reference: each field on its own, the 32-bit fourth byte kept.
                        uint32_t want = p.bpp == 32 ? (d & 0xFF000000u) : 0;
                        for (int k = 0; k < 3; ++k) {
                            const uint32_t m = (1u << p.bits[k]) - 1;
                            // Signed values let a difference go below zero before the clamp: 3 - 5
                            // = -2 becomes 0, and 30 + 5 in five bits becomes 31.
                            const int32_t x = int32_t((d >> p.shift[k]) & m),
                                          y = int32_t((c >> p.shift[k]) & m);
                            want |= uint32_t(std::clamp(op == 0 ? x + y : x - y, 0, int32_t(m)))
                                    << p.shift[k];
                        }
                        r.set(7, d);
                        (op == 0 ? r.s.proc_addp : r.s.proc_subp)(7, 0, c, r.s.mode);
                        if (r.get(7) != want)
                            FAIL() << p.bpp << " bits " << (op ? "sub" : "add") << " " << std::hex << d << " "
                                   << c << " got " << r.get(7) << " want " << want;
                        // The banked form runs for the pairs whose sum is a multiple of 7, which
                        // keeps the number of extra calls down.
                        if (!banked_ok || (a + b) % 7) continue;
                        const uint32_t y = 65 + (a + b) % 100, x = (a * 3 + b) % 250;
                        uint8_t* px = bank.video() + y * 1000 + x * r.B;
                        std::memcpy(px, &d, r.B);
                        (op == 0 ? sb.proc_addp : sb.proc_subp)(int32_t(x), int32_t(y), c, sb.mode);
                        uint32_t got = 0;
                        std::memcpy(&got, bank.video() + y * 1000 + x * r.B, r.B);
                        if (got != want) FAIL() << "banked " << p.bpp << " bits " << (op ? "sub" : "add");
                    }
                }
        }
    }
}

TEST(AddSubtractPixel, DescribedExamples) {
    struct example {
        uint16_t bpp;
        bool add;
        uint32_t dest, col, want;
    };
    // 0x0821 is 1 in each 16-bit field, so white plus it stays white. 0x07E0 plus 0x0020 must not
    // carry into the field above, nor 0x7C00 plus 0x0400 into bit 15.
    const example cases[] = {
        {32, true, 0x7F10F0F0, 0x00202020, 0x7F30FFFF},
        {32, false, 0x00101010, 0x00202020, 0x00000000},
        {16, true, 0xFFFF, 0x0821, 0xFFFF},
        {16, true, 0x07E0, 0x0020, 0x07E0},
        {15, true, 0x0000, 0x0400, 0x0400},
        {15, false, 0x5ABC, 0x7FFF, 0x0000},
        {16, false, 0x0000, 0x0020, 0x0000},
        {15, true, 0x7C00, 0x0400, 0x7C00},
        {24, true, 0xF0F0F0, 0x202020, 0xFFFFFF},
    };
    for (const auto& e : cases) {
        row_surface r(e.bpp);
        r.set(0, e.dest);
        (e.add ? r.s.proc_addp : r.s.proc_subp)(0, 0, e.col, r.s.mode);
        EXPECT_EQ(r.get(0), e.want) << e.bpp << " bits " << std::hex << e.dest << " " << e.col;
    }
}

} // namespace
} // namespace pelrin::test
