// The shared pixel storage and channel rules, against models written from the field layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "pelrin/colour/pixel_traits.h"

namespace pelrin {
namespace {

// Field layout of a high-colour depth written out by hand: shift and width of blue, green, red.
struct layout {
    // Repeats width[1], so that expected values can tell the two depths apart without indexing the
    // arrays.
    uint32_t green_bits;
    std::array<uint32_t, 3> shift, width;
};
constexpr layout layout15{5, {0, 5, 10}, {5, 5, 5}};
constexpr layout layout16{6, {0, 5, 11}, {5, 6, 5}};

// Channel 0 is blue, 1 green and 2 red. For layout16 and 0xF800, channel 2 gives 0xF800 >> 11 =
// 31.
uint32_t field(const layout& l, uint32_t v, int ch) { return (v >> l.shift[ch]) & ((1u << l.width[ch]) - 1); }

// Reference for saturating arithmetic: each channel is taken out, added or subtracted, clamped to
// its own range and put back. Bits outside the three fields, such as bit 15 of the 15-bit depth,
// are zero in the result.
uint32_t model_op(const layout& l, uint32_t d, uint32_t c, bool add) {
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        // Signed 64-bit values let a difference go below zero before the clamp. With six green
        // bits, 60 + 10 = 70 is clamped to 63, and 10 - 60 becomes 0.
        const int64_t x = field(l, d, ch), y = field(l, c, ch), top = (1 << l.width[ch]) - 1;
        int64_t r = add ? x + y : x - y;
        r = r < 0 ? 0 : r > top ? top : r;
        out |= uint32_t(r) << l.shift[ch];
    }
    return out;
}

template <class F> void check_hicolour(const layout& l) {
    // Every pair of values of each channel, with the other channels and the stray bit 15 of the
    // 15-bit depth filled by a seeded generator.
    std::mt19937 rng(1234);
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t top = (1u << l.width[ch]) - 1;
        for (uint32_t x = 0; x <= top; ++x)
            for (uint32_t y = 0; y <= top; ++y) {
                // Clears just the field under test within 16 bits. The random neighbours around it
                // expose a carry or borrow that leaks out of the channel.
                const uint32_t keep = ~(top << l.shift[ch]) & 0xFFFF;
                const uint32_t d = (rng() & keep) | x << l.shift[ch];
                const uint32_t c = (rng() & keep) | y << l.shift[ch];
                ASSERT_EQ(F::adds(d, c), model_op(l, d, c, true)) << std::hex << d << " + " << c;
                ASSERT_EQ(F::subs(d, c), model_op(l, d, c, false)) << std::hex << d << " - " << c;
            }
    }
    // Here all three channels vary at once, so several of them can saturate in the same word.
    for (int i = 0; i < 200000; ++i) {
        const uint32_t d = rng() & 0xFFFF, c = rng() & 0xFFFF;
        ASSERT_EQ(F::adds(d, c), model_op(l, d, c, true)) << std::hex << d << " + " << c;
        ASSERT_EQ(F::subs(d, c), model_op(l, d, c, false)) << std::hex << d << " - " << c;
    }
    // Fields, widening and packing over every stored value.
    for (uint32_t v = 0; v < 0x10000; ++v) {
        const uint32_t b = field(l, v, 0), g = field(l, v, 1), r = field(l, v, 2);
        ASSERT_EQ(F::b(v), b);
        ASSERT_EQ(F::g(v), g);
        ASSERT_EQ(F::r(v), r);
        ASSERT_EQ(F::b8(v), b * 8);
        // Widening shifts in zero bits: two for a six-bit green, three for a five-bit one.
        ASSERT_EQ(F::g8(v), g * (l.green_bits == 6 ? 4 : 8));
        ASSERT_EQ(F::r8(v), r * 8);
        // The multiplication wraps at 32 bits and the shift leaves 24 of them. Values whose low 15
        // bits are zero, 0 and 0x8000, give black.
        const uint32_t colour = v & 0x7FFF ? v * 0x9E3779B1u >> 8 : 0; // a spread of 24-bit colours
        const uint32_t cb = colour & 0xFF, cg = colour >> 8 & 0xFF, cr = colour >> 16 & 0xFF;
        // Green starts at bit 5 in both layouts, so only the number of bits it loses depends on
        // the depth.
        const uint32_t want = (cr >> 3) << l.shift[2] | (cg >> (8 - l.green_bits)) << 5 | cb >> 3;
        ASSERT_EQ(F::pack8(cr, cg, cb), want) << std::hex << colour;
        // The byte above the 24-bit colour holds 0xAB here and must not reach the packed value.
        ASSERT_EQ(F::from_rgb24(colour | 0xAB000000u), want) << std::hex << colour;
    }
    // Together the masks cover the whole word at 16 bits and leave bit 15 free at 15 bits.
    EXPECT_EQ(F::masks[0] | F::masks[1] | F::masks[2], l.green_bits == 6 ? 0xFFFFu : 0x7FFFu);
    // With no shared bit, a word can be split into a red-blue part and a green part and joined
    // again without a bit being counted twice.
    EXPECT_EQ(F::rb_mask & F::g_mask, 0u);
}

TEST(PixelTraits, FifteenBitChannelsSaturateSeparately) { check_hicolour<pixfmt::format15>(layout15); }
TEST(PixelTraits, SixteenBitChannelsSaturateSeparately) { check_hicolour<pixfmt::format16>(layout16); }

TEST(PixelTraits, ByteChannelsSaturate) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b) {
            const int s = int(a) + int(b), t = int(a) - int(b);
            ASSERT_EQ(pixfmt::sat_add8(a, b), uint32_t(s > 255 ? 255 : s));
            ASSERT_EQ(pixfmt::sat_sub8(a, b), uint32_t(t < 0 ? 0 : t));
        }
}

// The destination moves in steps of 3 to shorten the run; 255 is a multiple of 3, so both ends of
// the range are still reached.
TEST(PixelTraits, AlphaMixMovesFromTheDestinationTowardsTheSource) {
    // s + floor((d - s) * (256 - a) / 256), with the floor of negative values taken downwards.
    for (int a = 0; a <= 256; ++a)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; d += 3) {
                const int num = (d - s) * (256 - a);
                // Integer division in C++ truncates towards zero, so negative numerators need this
                // form to round down. For s = 200, d = 10 and a = 255, num is -190: plain division
                // would give 0, while the floor is -1 and the result 199.
                const int fl = num >= 0 ? num / 256 : -((-num + 255) / 256);
                ASSERT_EQ(pixfmt::mix8(uint32_t(s), uint32_t(d), uint32_t(a)), uint32_t(s + fl))
                    << s << " " << d << " " << a;
            }
    EXPECT_EQ(pixfmt::mix8(200, 10, 256), 200u); // full alpha: the source
    EXPECT_EQ(pixfmt::mix8(200, 10, 0), 10u);    // none: the destination
}

// N is the number of low bytes that take part. The expected words start as d, so with N = 3 the
// top byte must come back as it was in d, whatever s holds there.
template <uint32_t N> void check_bytes() {
    std::mt19937 rng(N);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t d = rng(), s = rng();
        uint32_t add = d, sub = d;
        for (uint32_t k = 0; k < N; ++k) {
            const int x = int(d >> (8 * k) & 0xFF), y = int(s >> (8 * k) & 0xFF);
            // Replacing one byte at a time keeps a byte that overflows from touching the next:
            // 0xFF + 1 stays 0xFF and carries nothing upwards.
            const uint32_t keep = ~(0xFFu << (8 * k));
            add = (add & keep) | uint32_t(std::min(255, x + y)) << (8 * k);
            sub = (sub & keep) | uint32_t(std::max(0, x - y)) << (8 * k);
        }
        ASSERT_EQ(pixfmt::adds_bytes<N>(d, s), add) << std::hex << d << " " << s;
        ASSERT_EQ(pixfmt::subs_bytes<N>(d, s), sub) << std::hex << d << " " << s;
    }
}

TEST(PixelTraits, WordsSaturateByteByByteAndKeepTheBytesAbove) {
    check_bytes<3>();
    check_bytes<4>();
}

// Channel c of the word mix, from the stated rule: c + floor((d - c) * (256 - alpha) / 256).
uint32_t model_mix(uint32_t d, uint32_t c, uint32_t alpha, int ch) {
    const int dc = int(d >> (8 * ch) & 0xFF), cc = int(c >> (8 * ch) & 0xFF);
    const int num = (dc - cc) * (256 - int(alpha));
    return uint32_t(cc + (num >= 0 ? num / 256 : -((-num + 255) / 256)));
}

TEST(PixelTraits, WordBlendMixesEachChannelAndKeepsTheRedBlueBorrowInByteThree) {
    // Every channel pair at every alpha (the same pair in all three channels, a stray byte 3 on
    // both sides), then seeded words with unrelated channels.
    for (uint32_t alpha = 0; alpha <= 256; ++alpha)
        for (uint32_t x = 0; x < 256; ++x)
            for (uint32_t y = 0; y < 256; ++y) {
                const uint32_t d = x * 0x010101u | (y << 24), c = y * 0x010101u | (x << 24);
                const uint32_t ch = model_mix(d, c, alpha, 0);
                // Byte 3 comes from neither input. Red and blue are mixed in one word, and when
                // their difference is negative a borrow leaves 1 there. For x = 1, y = 2 and alpha
                // 0 the result is 0x01010101. At alpha 256 the difference is multiplied by zero
                // and there is no borrow.
                const uint32_t want = ch * 0x010101u | (alpha < 256 && x < y ? 1u << 24 : 0u);
                ASSERT_EQ(pixfmt::blend_word(d, c, alpha), want) << x << " " << y << " " << alpha;
            }
    std::mt19937 rng(99);
    for (int i = 0; i < 300000; ++i) {
        const uint32_t d = rng(), c = rng();
        // The first 257 rounds walk through the alphas 0 to 256 in order; later rounds draw them
        // at random.
        const uint32_t alpha = i < 257 ? uint32_t(i) : rng() % 257;
        uint32_t want = 0;
        for (int ch = 0; ch < 3; ++ch) want |= model_mix(d, c, alpha, ch) << (8 * ch);
        // Red lies in the upper half of the masked word, so it decides the comparison, and blue
        // counts only when the reds are equal.
        want |= (alpha < 256 && (d & 0xFF00FF) < (c & 0xFF00FF) ? 1u : 0u) << 24; // no borrow at alpha 256
        ASSERT_EQ(pixfmt::blend_word(d, c, alpha), want) << std::hex << d << " " << c << " " << alpha;
    }
}

template <class F> void check_hicolour_blend(const layout& l) {
    std::mt19937 rng(7);
    for (uint32_t v = 0; v < 0x10000; ++v) {
        // Alpha stays within 0 to 255 here. The colour is a full random word, and its top byte has
        // no effect on the expected value.
        const uint32_t col = rng(), alpha = rng() % 256;
        // Channels widened with zero low bits, mixed, then cut back to their widths.
        uint32_t wide = 0;
        // Moves each field to the top of its own byte, giving a 24-bit word in the order model_mix
        // reads. A six-bit green of 63 becomes 252.
        for (int ch = 0; ch < 3; ++ch) wide |= field(l, v, ch) << (8 - l.width[ch]) << (8 * ch);
        // The mixed bytes are cut back without rounding, so a green of 200 is stored as 200 >> 2 =
        // 50. A set bit 15 in a 15-bit value is lost, as no field covers it.
        uint32_t want = 0;
        for (int ch = 0; ch < 3; ++ch)
            want |= (model_mix(wide, col, alpha, ch) >> (8 - l.width[ch])) << l.shift[ch];
        ASSERT_EQ(F::blend(v, col, alpha), want) << std::hex << v << " " << col << " " << alpha;
    }
}

TEST(PixelTraits, HighColourBlendWidensMixesAndNarrows) {
    check_hicolour_blend<pixfmt::format15>(layout15);
    check_hicolour_blend<pixfmt::format16>(layout16);
}

TEST(PixelTraits, StorageIsLittleEndianAtAnyAddressAndTouchesOnlyItsBytes) {
    // The four offsets cover each alignment a 32-bit access can meet.
    for (uint32_t at = 0; at < 4; ++at) {
        std::array<uint8_t, 12> buf{};
        // The filler 0xEE marks untouched bytes, so a store that is one byte too wide is seen
        // right after the pixel.
        buf.fill(0xEE);
        // Bits above the stored width are dropped: 0xAB does not reach memory.
        pixfmt::store16(buf.data() + at, 0xAB1234u);
        EXPECT_EQ(buf[at], 0x34);
        EXPECT_EQ(buf[at + 1], 0x12);
        EXPECT_EQ(buf[at + 2], 0xEE);
        EXPECT_EQ(pixfmt::load16(buf.data() + at), 0x1234u);

        buf.fill(0xEE);
        pixfmt::store24(buf.data() + at, 0xFF563412u);
        EXPECT_EQ(buf[at + 2], 0x56);
        EXPECT_EQ(buf[at + 3], 0xEE);
        EXPECT_EQ(pixfmt::load24(buf.data() + at), 0x563412u);
        EXPECT_EQ(pixfmt::load_px<3>(buf.data() + at), 0x563412u);

        buf.fill(0xEE);
        pixfmt::store_px<3>(buf.data() + at, 0x77665544u);
        EXPECT_EQ(buf[at + 3], 0xEE);
        // The three-byte store left the filler in place, and the four-byte load then picks it up
        // as the top byte.
        EXPECT_EQ(pixfmt::load_px<4>(buf.data() + at), 0xEE665544u);

        pixfmt::store32(buf.data() + at, 0x89ABCDEFu);
        EXPECT_EQ(buf[at], 0xEF);
        EXPECT_EQ(buf[at + 3], 0x89);
        EXPECT_EQ(buf[at + 4], 0xEE);
        EXPECT_EQ(pixfmt::load32(buf.data() + at), 0x89ABCDEFu);
        // Narrower loads at the same address return the low end of the stored word, which follows
        // from the little-endian order.
        EXPECT_EQ(pixfmt::load_px<2>(buf.data() + at), 0xCDEFu);
        EXPECT_EQ(pixfmt::load_px<1>(buf.data() + at), 0xEFu);
    }
}

} // namespace
} // namespace pelrin
