// Every converter of the table against a model of the stated arithmetic, on random pixels,
// short, odd and ragged counts, with the bytes after the run checked untouched; under both
// settings of the unit's switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_testing.h"
#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "support/variant_scope.h"

namespace pelrin {
namespace {

using test::random_bytes;
using test::test_block;

// Runs converters on random blocks and compares the whole destination with what a simple
// pixel-by-pixel model computes. sweep fetches each converter through getcnvproc under the switch
// setting its caller chose, sets the globals cnvpal, cnvxpos and cnvypos that act as extra inputs,
// and gives the same bytes to model, which decodes, resizes or dithers, swaps and packs each
// pixel. Other tests call converters directly on small worked examples, and the last compares
// plain and vector forms with each other, without the model.
int bytes_of(int bpp) { return bpp == 15 ? 2 : (bpp + 7) / 8; }

// Dither thresholds, row y & 3 and column x & 3. They span 0 to 7 like the 3-bit remainder they
// are compared with, so a cell holding 7 never rounds up.
constexpr int matrix[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// One pixel taken apart. The widths travel with the values so that resize knows how far to shift.
struct channels {
    uint32_t r, g, b;
    int wr, wg, wb; // widths in bits
};

// Builds the pixel from little-endian bytes, highest address first, then cuts out the fields.
// Bytes 0x34 0x12 at 16 bits make 0x1234, which is r 2, g 17, b 20. The masks drop bit 15 of a
// 15-bit pixel and the fourth byte of a 32-bit one.
channels decode(int bpp, const uint8_t* p) {
    uint32_t v = 0;
    for (int i = bytes_of(bpp) - 1; i >= 0; --i) v = v << 8 | p[i];
    if (bpp == 15) return {(v >> 10) & 31, (v >> 5) & 31, v & 31, 5, 5, 5};
    if (bpp == 16) return {(v >> 11) & 31, (v >> 5) & 63, v & 31, 5, 6, 5};
    return {(v >> 16) & 255, (v >> 8) & 255, v & 255, 8, 8, 8};
}

// Widening fills with zero bits and narrowing cuts the low bits, with no rounding: 31 goes from 5
// to 8 bits as 248, and 63 from 6 to 5 bits as 31.
uint32_t resize(uint32_t v, int from, int to) { return to >= from ? v << (to - from) : v >> (from - to); }

// Adds one when the part cut off exceeds the threshold. The 6-bit case has only a 2-bit remainder,
// so it is doubled to fit the 0 to 7 thresholds. With v8 = 14 and m = 3, 5 bits give 1 + (6 > 3) =
// 2 and 6 bits give 3 + (4 > 3) = 4. The cap keeps 255 from overflowing into the neighbouring
// field.
uint32_t dith(uint32_t v8, int to, int m) {
    uint32_t out = to == 5 ? (v8 >> 3) + (int(v8 & 7) > m) : (v8 >> 2) + (int(2 * (v8 & 3)) > m);
    uint32_t top = to == 5 ? 31 : 63;
    return out > top ? top : out;
}

// The expected destination bytes after converting `count` from `src` (the whole source block,
// the run starting at `at`) into `dst` (the whole destination block before the call).
std::vector<uint8_t> model(int from, int to, int32_t flags, const std::vector<uint8_t>& src, uint32_t at,
                           uint32_t count, std::vector<uint8_t> dst, const std::vector<uint8_t>& pal,
                           int32_t xpos, int32_t ypos) {
    const bool swap = flags & cnvswap, dither = flags & cnvdither;
    const int ob = bytes_of(to);
    // Here count is bytes at every depth, even for 1 and 4 bits, where the converting pairs below
    // count pixels.
    if (from == to && !(swap && (from == 24 || from == 32))) {
        std::memcpy(dst.data(), src.data() + at, count); // the byte copy
        return dst;
    }
    if (from <= 8) {
        const uint32_t n = count; // pixels (bytes for 8 bits)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t idx;
            // The leftmost pixel sits in the high bits: the high nibble at 4 bits, bit 7 at 1 bit.
            if (from == 8)
                idx = src[at + i];
            else if (from == 4)
                idx = (src[at + i / 2] >> (i % 2 ? 0 : 4)) & 15;
            else
                idx = (src[at + i / 8] >> (7 - i % 8)) & 1;
            // Palette entries are 4 bytes apart and already in the destination's format, so the
            // first ob bytes are copied as they are. Swap and dither have no effect on indexed
            // sources.
            std::memcpy(dst.data() + ob * i, pal.data() + 4 * idx, ob == 2 ? 2 : ob);
        }
        return dst;
    }
    const int ib = bytes_of(from);
    // count is in bytes here, and the division drops a pixel that is cut short: 5 bytes of a
    // 24-bit source are one pixel.
    const uint32_t n = count / ib;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = src.data() + at + ib * i;
        uint8_t* d = dst.data() + ob * i;
        channels c = decode(from, s);
        int wt[3] = {to == 15 ? 5 : to == 16 ? 5 : 8, to == 16 ? 6 : to == 15 ? 5 : 8, to <= 16 ? 5 : 8};
        uint32_t r, g, b;
        if (dither && to <= 16 && from >= 24) {
            // Masking also works for negative positions: x = -1 selects column 3 and y = -3 row 1.
            const int m = matrix[ypos & 3][(xpos + int32_t(i)) & 3];
            r = dith(c.r, wt[0], m), g = dith(c.g, wt[1], m), b = dith(c.b, wt[2], m);
        } else {
            r = resize(c.r, c.wr, wt[0]), g = resize(c.g, c.wg, wt[1]), b = resize(c.b, c.wb, wt[2]);
        }
        // Swapping after the resize is sound because red and blue have equal widths in every
        // destination format, and dithering uses one threshold for all three channels.
        if (swap) std::swap(r, b);
        if (to == 15 || to == 16) {
            const uint32_t v = to == 15 ? r << 10 | g << 5 | b : r << 11 | g << 5 | b;
            d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
        } else {
            d[0] = uint8_t(b), d[1] = uint8_t(g), d[2] = uint8_t(r);
            // For the other sources the fourth byte of a 32-bit pixel keeps what the destination
            // held before, so a converter that writes it fails the comparison.
            if (to == 32 && from == 24) d[3] = s[3]; // the byte after the pixel
        }
    }
    return dst;
}

struct pair_case {
    int from, to;
};
const pair_case pairs[] = {{1, 1},   {1, 15},  {1, 16},  {1, 32},  {4, 4},   {4, 15},  {4, 16},  {4, 32},
                           {8, 8},   {8, 15},  {8, 16},  {8, 24},  {8, 32},  {15, 15}, {15, 16}, {15, 24},
                           {15, 32}, {16, 15}, {16, 16}, {16, 24}, {16, 32}, {24, 15}, {24, 16}, {24, 24},
                           {24, 32}, {32, 15}, {32, 16}, {32, 24}, {32, 32}};

// Runs of 0 .. 70 pixels; for byte-counted sources also counts that end inside a pixel.
std::vector<uint32_t> counts_for(int from) {
    // Pixel counts lie on and around 8, 16, 32 and 64, where a block-wise loop hands over to its
    // remainder. For 24 bits, p = 1 gives the byte counts 3, 4 and 5.
    std::vector<uint32_t> out;
    const uint32_t pixels[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 70};
    for (uint32_t p : pixels) {
        if (from < 8) {
            out.push_back(p);
            continue;
        }
        const uint32_t b = uint32_t(bytes_of(from));
        out.push_back(p * b);
        for (uint32_t extra = 1; extra < b; ++extra) out.push_back(p * b + extra);
    }
    return out;
}

void sweep(const char* variant) {
    // 344 bytes. The longest run is 70 * 4 + 3 = 283 bytes from offset 5, which leaves spare bytes
    // behind it in both blocks to show an overrun.
    const uint32_t room = 70 * 4 + 64;
    const auto palette = random_bytes(1024, 99);
    test_block pal(1024);
    pal.load(palette);
    // cnvpal is global and will point into pal, which is freed on return, so the old value goes
    // back before that.
    const TSelOfs32 saved_pal = cnvpal;
    cnvpal = pal.at();
    // Negative and large coordinates check that only the low two bits count: (1000001, 6) must
    // dither like (1, 2).
    const int32_t positions[][2] = {{0, 0}, {1, 2}, {3, 3}, {-1, -3}, {1000001, 6}};
    uint32_t seed = 1;
    for (const auto& pc : pairs)
        for (int f = 0; f < 4; ++f) {
            const int32_t flags = (f & 1 ? cnvswap : 0) | (f & 2 ? cnvdither : 0);
            const pcnvproc cnv = getcnvproc(pc.from, pc.to, flags);
            ASSERT_NE(cnv, nullptr) << pc.from << " " << pc.to;
            for (uint32_t count : counts_for(pc.from))
                for (const auto& xy : positions) {
                    // Without dithering only (0, 0) is left, so each count still runs once.
                    if (!(flags & cnvdither) && xy[0] != 0) continue; // positions only matter to dithering
                    // A new seed for each block gives every case different data, yet a failure
                    // repeats exactly on the next run.
                    const auto src = random_bytes(room, seed++);
                    const auto dst0 = random_bytes(room, seed++);
                    test_block s(room), d(room);
                    s.load(src);
                    d.load(dst0);
                    cnvxpos = xy[0];
                    cnvypos = xy[1];
                    const uint32_t at = 5; // an unaligned start
                    cnv(s.at(at), d.at(), count);
                    const auto want =
                        model(pc.from, pc.to, flags, src, at, count, dst0, palette, xy[0], xy[1]);
                    // Comparing the whole block, not just the run, also catches writes past its
                    // end, since model starts from the same dst0.
                    ASSERT_EQ(d.bytes(), want)
                        << variant << ": " << pc.from << " -> " << pc.to << " flags 0x" << std::hex << flags
                        << std::dec << " count " << count << " at (" << xy[0] << "," << xy[1] << ")";
                    ASSERT_EQ(s.bytes(), src) << "the source changed";
                }
        }
    cnvpal = saved_pal;
    cnvxpos = cnvypos = 0;
}

TEST(Converters, EveryConverterAgainstTheModelPlain) {
    pl_col::switchcpuext(0);
    sweep("plain");
    pl_col::switchcpuext(cpuext); // back to the start-up choice
}

TEST(Converters, EveryConverterAgainstTheModelVector) {
    pl_col::switchcpuext(cpummx);
    sweep("vector");
    pl_col::switchcpuext(cpuext); // back to the start-up choice
}

TEST(Converters, NamedCases) {
    test_block pal(1024), s(64), d(64, 0xEE);
    // Each palette entry starts with its own index, so the output shows which index was read.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t e[4] = {uint8_t(i), 0x10, 0x20, 0x30};
        std::memcpy(pal.p() + 4 * i, e, 4);
    }
    const TSelOfs32 saved = cnvpal;
    cnvpal = pal.at();
    // Three 4-bit pixels: both nibbles of the first byte and the high nibble of the second.
    s.p()[0] = 0x12;
    s.p()[1] = 0x34;
    conv_4to32(s.at(), d.at(), 3);
    // Three pixels fill 12 bytes; the 0xEE after them shows that the low nibble of 0x34 was not
    // converted.
    const uint8_t want4[] = {1, 0x10, 0x20, 0x30, 2, 0x10, 0x20, 0x30, 3, 0x10, 0x20, 0x30, 0xEE};
    EXPECT_EQ(0, std::memcmp(d.p(), want4, sizeof want4));
    cnvpal = saved;

    // Five bytes of a 24-bit source are one pixel.
    std::memset(d.p(), 0xEE, 64);
    const uint8_t px[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(s.p(), px, 6);
    conv_24to32(s.at(), d.at(), 5);
    // The fourth byte, 4, is the source byte after the pixel, although it belongs to the
    // incomplete second one.
    const uint8_t want24[] = {1, 2, 3, 4, 0xEE};
    EXPECT_EQ(0, std::memcmp(d.p(), want24, sizeof want24));
}

TEST(Converters, TwentyFourToThirtyTwoAtTheEndOfTheBlock) {
    // The byte after the last pixel is outside the block: it is not read, 0 stands in.
    test_block s(6), d(8, 0xEE);
    const uint8_t px[] = {1, 2, 3, 4, 5, 6};
    s.load(std::vector<uint8_t>(px, px + 6));
    conv_24to32(s.at(), d.at(), 6);
    const uint8_t want[] = {1, 2, 3, 4, 4, 5, 6, 0};
    EXPECT_EQ(0, std::memcmp(d.p(), want, 8));
    conv_24to32_swap(s.at(), d.at(), 6);
    // Only the three channel bytes trade places; the fourth byte is the same as without the swap.
    const uint8_t want_swap[] = {3, 2, 1, 4, 6, 5, 4, 0};
    EXPECT_EQ(0, std::memcmp(d.p(), want_swap, 8));
}

TEST(Converters, DitherOfAFlatColour) {
    // Channel value 12 (remainder 4): 2 where the threshold is below 4, else 1.
    test_block s(4 * 3 * 4), d(2 * 4);
    for (uint32_t i = 0; i < 4 * 4; ++i) s.p()[i] = 12;
    for (int32_t y = 0; y < 4; ++y) {
        cnvypos = y;
        cnvxpos = 0;
        dith4x4_24to15(s.at(), d.at(), 12);
        for (int x = 0; x < 4; ++x) {
            // Row 0 has thresholds 0, 4, 1, 5, so its pixels come out as 2, 1, 2, 1 in each
            // channel.
            const uint32_t c = matrix[y][x] < 4 ? 2 : 1;
            const uint32_t v = uint32_t(d.p()[2 * x]) | uint32_t(d.p()[2 * x + 1]) << 8;
            EXPECT_EQ(v, c << 10 | c << 5 | c) << x << "," << y;
        }
    }
    cnvypos = 0;
}

TEST(Converters, VectorAndPlainFormsGiveIdenticalPixels) {
    struct twin {
        pcnvproc plain, vec;
        const char* name;
    };
    std::vector<twin> twins = {{conv_32to15_386, conv_32to15_mmx, "32to15"},
                               {conv_32to15_386_swap, conv_32to15_mmx_swap, "32to15_swap"},
                               {conv_32to16_386, conv_32to16_mmx, "32to16"},
                               {conv_32to16_386_swap, conv_32to16_mmx_swap, "32to16_swap"}};
    // The AVX2 forms are called directly, past the switch, so they may run only where the
    // processor has those instructions.
    if (test::machine_has_avx2())
        twins.insert(twins.end(), {{conv_32to15_386, conv_32to15_avx2, "32to15 avx2"},
                                   {conv_32to15_386_swap, conv_32to15_avx2_swap, "32to15_swap avx2"},
                                   {conv_32to16_386, conv_32to16_avx2, "32to16 avx2"},
                                   {conv_32to16_386_swap, conv_32to16_avx2_swap, "32to16_swap avx2"}});
    const uint32_t n = 1031;
    const auto src = random_bytes(4 * n + 16, 7);
    for (const auto& t : twins)
        for (uint32_t at : {0u, 1u, 3u, 8u})
            for (uint32_t count : {0u, 3u, 4u, 28u, 32u, 36u, 4u * 31, 4u * 32 + 1, 4u * 47, 4u * 1000 + 2, 4u * n}) {
                // Both destinations start with the same fill and are written from offset 1, so the
                // comparison covers unaligned stores and the bytes around the run. The 16 spare
                // source bytes leave room for the largest start offset, 8.
                test_block s(4 * n + 16), a(2 * n + 16, 0x11), b(2 * n + 16, 0x11);
                s.load(src);
                t.plain(s.at(at), a.at(1), count);
                t.vec(s.at(at), b.at(1), count);
                ASSERT_EQ(a.bytes(), b.bytes()) << t.name << " at " << at << " count " << count;
            }
}

} // namespace
} // namespace pelrin
