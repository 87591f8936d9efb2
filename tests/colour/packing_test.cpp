// Packing and unpacking of single colours, the colour records and the palette converters.
#include <gtest/gtest.h>

#include <cstddef>

#include "colour/colour_testing.h"
#include "pelrin/colour/pl_col.h"

namespace pelrin {
namespace {

using test::random_bytes;
using test::test_block;

// The word view is little-endian: blue is the lowest byte of l, then green, red and the spare byte
// d. Writing 0x01020304 through l therefore reads back as b = 4 and r = 2.
TEST(ColourRecords, TrgbOverlaysBytesAndWord) {
    trgb c{};
    c.b = 0x11;
    c.g = 0x22;
    c.r = 0x33;
    c.d = 0x44;
    EXPECT_EQ(c.l, 0x44332211u);
    EXPECT_EQ(c.col[0], 0x11);
    EXPECT_EQ(c.col[3], 0x44);
    c.l = 0x01020304;
    EXPECT_EQ(c.b, 4);
    EXPECT_EQ(c.r, 2);
    // The record sizes rule out padding. Palette code steps through packed 3-byte and 4-byte
    // entries, so a padded record would no longer match the data.
    static_assert(sizeof(trgb) == 4 && sizeof(thsv) == 3 && sizeof(tcmyk) == 4 && sizeof(tyuv) == 3);
    static_assert(sizeof(thls) == 3 && sizeof(tcmy) == 3 && sizeof(tcol32) == 4);
}

TEST(Packing, KnownValues) {
    EXPECT_EQ(rgb_16(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(rgb_15(255, 255, 255), 0x7FFFu);
    EXPECT_EQ(rgb_2432(1, 2, 3), 0x00010203u);
    EXPECT_EQ(rgb_16(255, 0, 0), 0xF800u);
    EXPECT_EQ(rgb_16(0, 255, 0), 0x07E0u);
    EXPECT_EQ(rgb_15(0, 0, 255), 0x001Fu);
    // Channels are cut, not rounded: 8 >> 3 gives 1, 16 >> 3 gives 2, and blue 7 falls to 0 and
    // leaves no bit.
    EXPECT_EQ(rgb_15(8, 16, 7), (1u << 10) | (2u << 5));
}

// The expected values use division and multiplication instead of shifts, so they don't repeat the
// usual packing formula. For v = 255 the 15-bit red is 31 * 1024 = 0x7C00.
TEST(Packing, EveryChannelValue) {
    for (uint32_t v = 0; v < 256; ++v) {
        const uint8_t c = uint8_t(v);
        EXPECT_EQ(rgb_15(c, 0, 0), (v / 8) * 1024);
        EXPECT_EQ(rgb_15(0, c, 0), (v / 8) * 32);
        EXPECT_EQ(rgb_15(0, 0, c), v / 8);
        EXPECT_EQ(rgb_16(c, 0, 0), (v / 8) * 2048);
        // Green has six bits at this depth, so it loses two low bits where red and blue lose
        // three.
        EXPECT_EQ(rgb_16(0, c, 0), (v / 4) * 32);
        EXPECT_EQ(rgb_16(0, 0, c), v / 8);
        EXPECT_EQ(rgb_2432(c, c, c), v * 0x010101);
    }
}

TEST(Unpacking, EveryPackedValueAndSpareByteKept) {
    for (uint32_t v = 0; v < 0x10000; ++v) {
        trgb c{};
        // A marker in the spare byte; the unpackers must write b, g and r and leave d alone.
        c.d = 0x5A;
        dergb_16(v, c);
        ASSERT_EQ(c.b, (v % 32) * 8);
        ASSERT_EQ(c.g, ((v / 32) % 64) * 4);
        // No modulo is needed here, because v stays below 0x10000 and only five bits remain above
        // bit 10.
        ASSERT_EQ(c.r, (v / 2048) * 8);
        ASSERT_EQ(c.d, 0x5A);
        dergb_15(v, c);
        ASSERT_EQ(c.b, (v % 32) * 8);
        ASSERT_EQ(c.g, ((v / 32) % 32) * 8);
        // Bit 15 is set in half of the values and must be ignored at this depth, hence the modulo.
        ASSERT_EQ(c.r, ((v / 1024) % 32) * 8);
        ASSERT_EQ(c.d, 0x5A);
    }
    trgb c{};
    // Unpacking fills the lost low bits with zeros, so full white returns as 248, 252, 248 and not
    // as 255.
    dergb_16(0xFFFF, c);
    EXPECT_EQ(c.b, 248);
    EXPECT_EQ(c.g, 252);
    EXPECT_EQ(c.r, 248);
    c.d = 7;
    // The top byte 0xAB is dropped and not copied into d, which keeps its 7.
    dergb_2432(0xAB123456, c);
    EXPECT_EQ(c.b, 0x56);
    EXPECT_EQ(c.g, 0x34);
    EXPECT_EQ(c.r, 0x12);
    EXPECT_EQ(c.d, 7);
}

TEST(PaletteConverters, EntriesAndUntouchedBytes) {
    const uint32_t n = 37;
    const auto src = random_bytes(4 * n, 11);
    const auto src3 = random_bytes(3 * n, 12);
    struct pal_case {
        const char* name;
        void (*fn)(TSelOfs32, TSelOfs32, uint32_t);
        bool from24;
        uint32_t out_stride;
    };
    const pal_case cases[] = {
        {"pal_24to32", pal_24to32, true, 4},
        {"pal_32to16", pal_32to16, false, 4},
        {"pal_32to15", pal_32to15, false, 4},
        {"pal_32to24", pal_32to24, false, 3},
        {"pal_32to24_swap", pal_32to24_swap, false, 3},
    };
    for (const auto& k : cases) {
        for (uint32_t count : {0u, 1u, 2u, n}) {
            // The target is 16 bytes longer than the largest output, so a write past the last
            // entry shows up when the whole block is compared.
            test_block s(4 * n), d(4 * n + 16);
            s.load(k.from24 ? src3 : src);
            const auto before = d.bytes();
            k.fn(s.at(), d.at(), count);
            // The expected block starts as a copy of the target before the call. Bytes a converter
            // should skip are then compared too, and a count of 0 must change nothing.
            auto exp = before;
            for (uint32_t i = 0; i < count; ++i) {
                // The 16 and 15-bit outputs keep a stride of 4: two bytes are written per entry
                // and the other two stay as they were.
                uint8_t* e = exp.data() + k.out_stride * i;
                if (k.from24) {
                    const uint8_t* p = src3.data() + 3 * i; // red, green, blue
                    e[0] = p[2], e[1] = p[1], e[2] = p[0];  // byte 3 kept
                    continue;
                }
                const uint8_t* p = src.data() + 4 * i; // blue, green, red, spare
                const uint32_t b = p[0], g = p[1], r = p[2];
                if (k.fn == pal_32to16 || k.fn == pal_32to15) {
                    uint32_t v = k.fn == pal_32to16 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                                    : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                    e[0] = uint8_t(v), e[1] = uint8_t(v >> 8);
                } else if (k.fn == pal_32to24) {
                    e[0] = uint8_t(b), e[1] = uint8_t(g), e[2] = uint8_t(r);
                } else {
                    // The swapping variant stores red first, the reverse of the byte order in the
                    // source entry.
                    e[0] = uint8_t(r), e[1] = uint8_t(g), e[2] = uint8_t(b);
                }
            }
            EXPECT_EQ(d.bytes(), exp) << k.name << " count " << count;
        }
    }
}

TEST(PaletteConverters, WideningInPlace) {
    // A palette read as 3-byte entries can be widened where it lies.
    const uint32_t n = 256;
    const auto src3 = random_bytes(3 * n, 5);
    test_block b(4 * n, 0);
    b.load(src3);
    // Source and target overlap, so the order of work matters. Going forwards, entry 1 would write
    // bytes 4 to 6 and destroy byte 6, the red of entry 2, before it is read.
    pal_24to32(b.at(), b.at(), n);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(b.p()[4 * i], src3[3 * i + 2]) << i;
        ASSERT_EQ(b.p()[4 * i + 1], src3[3 * i + 1]) << i;
        ASSERT_EQ(b.p()[4 * i + 2], src3[3 * i]) << i;
    }
}

} // namespace
} // namespace pelrin
