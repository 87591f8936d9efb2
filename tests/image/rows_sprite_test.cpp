// Sprite rows, plain and vector, against a per-pixel model of the key rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"
#include "pelrin/platform/newfrontier.h"
#include "support/image_fixture.h"
#include "support/memory_block.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

using block = test::mem_block;

// The rule of each depth: compare the (masked) source pixel with the key, write what differs.
void model(int bpp, const uint8_t* s, uint8_t* d, uint32_t count, uint32_t key, uint32_t ss, uint32_t ds,
           uint32_t rows) {
    int b = bpp == 8 ? 1 : bpp == 16 ? 2 : bpp == 24 ? 3 : 4;
    // The count is in bytes and a partial last pixel is dropped: 67 bytes are 22 pixels at 24 bits
    // and 16 at 32 bits.
    uint32_t n = count / uint32_t(b);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = test::load_le(s + r * ss + i * b, b);
            bool clear;
            if (bpp == 8)
                clear = v == (key & 0xFF);
            else if (bpp == 16)
                clear = v == (key & 0xFFFF);
            else if (bpp == 24)
                clear = v == (key & 0xFFFFFF);
            else {
                // Only the pixel is masked, not the key, so a key with anything in its fourth byte
                // can never match. The masked value is also what gets stored, which makes the
                // fourth byte of a drawn pixel 0.
                v &= 0xFFFFFF;
                clear = v == key;
            }
            if (!clear) test::store_le(d + r * ds + i * b, b, v);
        }
}

struct sprite_case {
    const char* name;
    tspriteproc fn;
    int bpp;
};

const sprite_case sprite_cases[] = {
    {"sprite_8", sprite_8, 8},
    {"spritemem_8_mmx", spritemem_8_mmx, 8},
    {"sprite_1516", sprite_1516, 16},
    {"spritemem_1516_mmx", spritemem_1516_mmx, 16},
    {"sprite_24", sprite_24, 24},
    {"sprite_32", sprite_32, 32},
    {"spritemem_32_mmx", spritemem_32_mmx, 32},
    {"spritemem_1516_avx2", spritemem_1516_avx2, 16},
    {"spritemem_32_avx2", spritemem_32_avx2, 32},
};

// Rows other than the two AVX2 ones run everywhere; those two are left out where the processor
// lacks the instructions.
bool runs_here(const sprite_case& c) {
    return test::machine_has_avx2() || (c.fn != spritemem_1516_avx2 && c.fn != spritemem_32_avx2);
}

} // namespace

TEST(SpriteRows, MatchTheKeyRuleForEveryWidthRowCountAndOffset) {
    std::mt19937 rng(7);
    for (const auto& c : sprite_cases) {
        if (!runs_here(c)) continue;
        int b = c.bpp == 8 ? 1 : c.bpp == 16 ? 2 : c.bpp == 24 ? 3 : 4;
        for (uint32_t count :
             {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 64u, 67u, 130u}) {
            for (uint32_t rows : {0u, 1u, 2u, 5u}) {
                for (uint32_t so : {0u, 1u, 3u}) {
                    // The two strides differ and both exceed the row length, so a row that mixes
                    // them up, or writes into the gap between rows, fails the comparison.
                    uint32_t ss = count + 13, ds = count + 5 + so;
                    // Six strides and 16 bytes more hold the five rows at offset 3 with space to
                    // spare.
                    block src(ss * 6 + 16), dst(ds * 6 + 16);
                    // Source pixels from a small alphabet so that the key occurs often; 32-bit
                    // pixels carry random fourth bytes.
                    uint32_t key = rng() & 0x030303;
                    // every other case with runs of the key colour, so that whole blocks are clear
                    const bool runs = (count + rows) % 2 == 0;
                    for (uint32_t i = 0; i + b <= src.size; i += b) {
                        // Each byte has four possible values, so a random pixel equals the key
                        // about once in 4 at 8 bits, once in 16 at 16 bits and once in 64 at 24 or
                        // 32 bits.
                        uint32_t v = rng() & 0x030303;
                        if (b == 2) v = rng() & 0x0303;
                        // Every second group of 16 pixels becomes the key colour, counted from the
                        // start of the block and not of the row, so the runs fall at shifting
                        // places in successive rows.
                        if (runs && (i / (16 * b)) % 2) v = key;
                        // This comes after the runs are set, so key-coloured pixels get varied
                        // fourth bytes too and must still be recognised as clear.
                        if (b == 4) v |= rng() << 24;
                        test::store_le(src.p() + i, b, v);
                    }
                    for (uint32_t i = 0; i < dst.size; ++i) dst.p()[i] = uint8_t(rng());
                    std::vector<uint8_t> want(dst.p(), dst.p() + dst.size);
                    model(c.bpp, src.p() + so, want.data() + so, count, key, ss, ds, rows);
                    c.fn(src.at(so), dst.at(so), count, key, ss, ds, rows);
                    ASSERT_EQ(0, std::memcmp(want.data(), dst.p(), dst.size))
                        << c.name << " count " << count << " rows " << rows << " offset " << so;
                }
            }
        }
    }
}

TEST(SpriteRows, ThirtyTwoBitKeyComparesColourOnlyAndAFourthByteInTheKeyMatchesNothing) {
    for (const auto& c : sprite_cases) {
        if (c.bpp != 32 || !runs_here(c)) continue;
        // 5 pixels: an odd last one after two pairs
        const uint32_t srcpix[5] = {0x80112233, 0x00112233, 0x7F445566, 0x00445566, 0xFF112233};
        for (uint32_t key : {0x00112233u, 0x01112233u}) {
            block src(32), dst(32);
            std::memcpy(src.p(), srcpix, 20);
            // The fill marks skipped pixels: a drawn pixel always ends with a fourth byte of 0, so
            // it cannot be mistaken for 0xEEEEEEEE.
            std::memset(dst.p(), 0xEE, 32);
            c.fn(src.at(0), dst.at(0), 20, key, 20, 20, 1);
            for (int i = 0; i < 5; ++i) {
                uint32_t got = test::load_le(dst.p() + 4 * i, 4);
                // With the first key, pixels 0, 1 and 4 are skipped despite their different fourth
                // bytes. With the second, all five are drawn.
                bool clear = key == 0x00112233 && (srcpix[i] & 0xFFFFFF) == 0x112233;
                EXPECT_EQ(clear ? 0xEEEEEEEEu : (srcpix[i] & 0xFFFFFF), got) << c.name << " pixel " << i;
            }
        }
    }
}

TEST(SpriteRows, EightBitSpriteOfEvenWidthDrawsEveryRow) {
    for (const auto& c : sprite_cases) {
        if (c.bpp != 8) continue;
        // Widths 8 and 16 are whole blocks of eight bytes, and 6 is shorter than one.
        for (uint32_t w : {8u, 16u, 6u}) {
            block src(w * 4), dst(w * 4);
            // Every third byte is the key 9. The others run from 11 to at most 72, so none equals
            // the key or the 0 the destination is filled with.
            for (uint32_t i = 0; i < w * 4; ++i) src.p()[i] = uint8_t(i % 3 == 0 ? 9 : i + 10);
            std::memset(dst.p(), 0, w * 4);
            // The strides equal the width, so the rows lie end to end and one index can check all
            // four.
            c.fn(src.at(0), dst.at(0), w, 9, w, w, 4);
            for (uint32_t i = 0; i < w * 4; ++i)
                ASSERT_EQ(i % 3 == 0 ? 0 : uint8_t(i + 10), dst.p()[i])
                    << c.name << " width " << w << " byte " << i;
        }
    }
}
