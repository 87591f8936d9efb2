// Add, subtract, alpha and blend rows in both variants against per-pixel models written from the
// stated arithmetic, fourth-byte rules and variant differences included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"
#include "pelrin/platform/newfrontier.h"
#include "support/image_fixture.h"
#include "support/memory_block.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

using block = test::mem_block;

// Source data with many black (or alpha 0) pixels and many saturating sums.
void lumpy(block& b, std::mt19937& rng, int bytes) {
    // Only whole pixels are filled. With 3-byte pixels in a 128-byte block the last start is 123,
    // so 42 pixels are written and bytes 126 and 127 keep what the block held.
    for (uint32_t i = 0; i + bytes <= b.size; i += bytes) {
        uint32_t v = rng();
        // Half of the draws change the value. For 2- and 3-byte pixels case 1 leaves only zero
        // bits in the part that is stored, so about half of those pixels are black; for 4-byte
        // pixels it makes black with a varied fourth byte.
        switch (rng() % 4) {
        case 0:
            v = 0;
            break;
        case 1:
            v &= 0xFF000000u;
            break; // black colour, something in the fourth byte
        default:
            break;
        }
        test::store_le(b.p() + i, bytes, v);
    }
}

// --- 15/16-bit fields -----------------------------------------------------------------------------
struct fields {
    uint32_t r, g, b;
};
// Bit 15 is dropped in the 15-bit layout, so a value that goes through split and join comes back
// with that bit clear. On 16 bits 0xF7DE splits into 30, 62, 30.
fields split(uint32_t v, bool is16) {
    return is16 ? fields{(v >> 11) & 31, (v >> 5) & 63, v & 31}
                : fields{(v >> 10) & 31, (v >> 5) & 31, v & 31};
}
// Nothing is masked here, so each field must already be within its range or it would spill into
// its neighbour.
uint32_t join(fields f, bool is16) { return is16 ? f.r << 11 | f.g << 5 | f.b : f.r << 10 | f.g << 5 | f.b; }

uint32_t hc_op(uint32_t d, uint32_t s, bool is16, bool add) {
    fields a = split(d, is16), b = split(s, is16);
    int gmax = is16 ? 63 : 31;
    // The operands are signed so that a difference can fall below zero and be clamped; in unsigned
    // arithmetic 3 - 5 would wrap to a huge value and pass the max untouched.
    auto op = [&](int x, int y, int mx) { return uint32_t(add ? std::min(mx, x + y) : std::max(0, x - y)); };
    return join({op(a.r, b.r, 31), op(a.g, b.g, gmax), op(a.b, b.b, 31)}, is16);
}

using rowfn = void (*)(TSelOfs32, TSelOfs32, uint32_t);

struct hc_case {
    const char* name;
    rowfn fn;
    bool is16, add;
};

} // namespace

TEST(AddSubRows, HighColourSaturatesPerFieldSkipsBlackAndAlignsTheDestination) {
    const hc_case cases[] = {{"add_15", add_15, false, true},
                             {"add_16", add_16, true, true},
                             {"sub_15", sub_15, false, false},
                             {"sub_16", sub_16, true, false}};
    std::mt19937 rng(11);
    for (const auto& c : cases)
        for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 10u, 33u, 64u})
            for (uint32_t off : {0u, 2u, 4u, 6u}) {
                block src(80), dst(80);
                lumpy(src, rng, 2);
                dst.random(rng); // bit 15 set in many 15-bit pixels
                // The expectation starts as a copy of the whole block, so the comparison also
                // catches writes before the offset and past the end of the row.
                std::vector<uint8_t> want(dst.p(), dst.p() + dst.size);
                // The count is in bytes, and an odd trailing byte is ignored: 7 bytes make 3
                // pixels.
                uint32_t n = count / 2;
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t s = test::load_le(src.p() + 2 * i, 2);
                    // At offsets 2 and 6 the destination is not on a four-byte boundary, so its
                    // first pixel is handled by itself and the rest of the row starts aligned.
                    bool first_alone = i == 0 && (off % 4) != 0;
                    // computed even for black: only the 15-bit form's lone first pixel
                    if (s == 0 && !(first_alone && !c.is16)) continue;
                    uint32_t d = test::load_le(want.data() + off + 2 * i, 2);
                    // For the computed black pixel the fields do not change, but bit 15 is
                    // cleared, so 0x8000 becomes 0 where a skip would have kept it.
                    test::store_le(want.data() + off + 2 * i, 2, hc_op(d, s, c.is16, c.add));
                }
                c.fn(src.at(0), dst.at(off), count);
                ASSERT_EQ(0, std::memcmp(want.data(), dst.p(), dst.size))
                    << c.name << " count " << count << " offset " << off;
            }
}

TEST(AddSubRows, StatedHighColourCases) {
    block src(8), dst(8);
    // This is 1 in each field. Added to 30, 62, 30 it gives 31, 63, 31, the top of every field,
    // without carrying into the next one.
    test::store_le(src.p(), 2, 0x0821);
    test::store_le(dst.p(), 2, 0xF7DE);
    add_16(src.at(0), dst.at(0), 2);
    EXPECT_EQ(0xFFFFu, test::load_le(dst.p(), 2));
    test::store_le(src.p(), 2, 0);
    test::store_le(dst.p(), 2, 0x1234);
    add_16(src.at(0), dst.at(0), 2);
    EXPECT_EQ(0x1234u, test::load_le(dst.p(), 2));
    // 15 bits: a computed result clears bit 15, a skipped black pixel keeps it
    test::store_le(src.p(), 2, 0x0001);
    // Only bit 15 is set, which split ignores: the sum is 0 + 1 in blue, and the old bit does not
    // survive.
    test::store_le(dst.p(), 2, 0x8000);
    add_15(src.at(0), dst.at(0), 2);
    EXPECT_EQ(0x0001u, test::load_le(dst.p(), 2));
    test::store_le(src.p() + 2, 2, 0);
    test::store_le(dst.p() + 2, 2, 0x8000);
    sub_15(src.at(2), dst.at(2), 2); // lone first pixel at offset 2: computed
    EXPECT_EQ(0x0000u, test::load_le(dst.p() + 2, 2));
    // The source pixel is the same black one at offset 2 as in the call before. Only the
    // destination offset changes, which shows that the destination's alignment decides between
    // computing and skipping.
    test::store_le(dst.p(), 2, 0x8000);
    sub_15(src.at(2), dst.at(0), 2); // aligned: black skipped
    EXPECT_EQ(0x8000u, test::load_le(dst.p(), 2));
}

namespace {

struct tc_case {
    const char* name;
    rowfn fn;
    int bytes;
    // The vector flag selects the rule in tc_model, so it has to agree with the function named in
    // the same entry.
    bool add, vector;
};

// Plain: a black pixel is skipped, bytes 0-2 saturate, the fourth byte stays.
// Vector (32 bits): pairs, skipped only when both are black; a pair or a last single pixel
// combines all four bytes.
void tc_model(const tc_case& c, const uint8_t* s, uint8_t* d, uint32_t count) {
    auto op = [&](int x, int y) { return uint8_t(c.add ? std::min(255, x + y) : std::max(0, x - y)); };
    int b = c.bytes;
    uint32_t n = count / uint32_t(b);
    if (!c.vector) {
        for (uint32_t i = 0; i < n; ++i) {
            // Only the three colour bytes are tested, so a 32-bit source of 0x80000000 counts as
            // black and its fourth byte has no effect here.
            if ((test::load_le(s + i * b, 3)) == 0) continue;
            for (int k = 0; k < 3; ++k) d[i * b + k] = op(d[i * b + k], s[i * b + k]);
        }
        return;
    }
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // One coloured pixel is enough to process both. The black partner's colours do not change,
        // but its fourth byte is still added or subtracted.
        if (test::load_le(s + 4 * i, 3) == 0 && test::load_le(s + 4 * i + 4, 3) == 0) continue;
        for (int k = 0; k < 8; ++k) d[4 * i + k] = op(d[4 * i + k], s[4 * i + k]);
    }
    // The odd last pixel has no black test: adding 0x80000000 to 0x90000000 gives 0xFF000000,
    // while the same pixels inside an all-black pair would leave 0x90000000.
    if (i < n)
        for (int k = 0; k < 4; ++k) d[4 * i + k] = op(d[4 * i + k], s[4 * i + k]);
}

} // namespace

TEST(AddSubRows, TrueColourPlainAndVectorFormsFollowTheirRules) {
    const tc_case cases[] = {
        {"add_24_386", add_24_386, 3, true, false}, {"sub_24_386", sub_24_386, 3, false, false},
        {"add_32_386", add_32_386, 4, true, false}, {"sub_32_386", sub_32_386, 4, false, false},
        {"add_32_mmx", add_32_mmx, 4, true, true},  {"sub_32_mmx", sub_32_mmx, 4, false, true}};
    std::mt19937 rng(12);
    for (const auto& c : cases)
        for (uint32_t count : {0u, 3u, 4u, 5u, 8u, 12u, 16u, 20u, 24u, 28u, 60u, 63u, 64u, 100u})
            for (uint32_t off : {0u, 1u, 4u}) {
                // The largest count is 100 and the largest offset 4, so the blocks leave room
                // after the row where a stray write would show up.
                block src(128), dst(128);
                lumpy(src, rng, c.bytes);
                dst.random(rng);
                std::vector<uint8_t> want(dst.p(), dst.p() + dst.size);
                // The model has to run on the copy before the real row changes the destination;
                // both then start from the same bytes.
                tc_model(c, src.p(), want.data() + off, count);
                c.fn(src.at(0), dst.at(off), count);
                ASSERT_EQ(0, std::memcmp(want.data(), dst.p(), dst.size))
                    << c.name << " count " << count << " offset " << off;
            }
}

TEST(AddSubRows, StatedTrueColourCases) {
    block src(16), dst(16);
    // fourth bytes: the vector form saturates them, the plain form keeps the destination's
    test::store_le(src.p(), 4, 0x80010101);
    test::store_le(dst.p(), 4, 0x90000000);
    // In the fourth byte 0x80 + 0x90 is 0x110, which stops at 0xFF. This is a lone pixel, so it
    // takes the path for the odd last one.
    add_32_mmx(src.at(0), dst.at(0), 4);
    EXPECT_EQ(0xFF010101u, test::load_le(dst.p(), 4));
    test::store_le(dst.p(), 4, 0x90000000);
    add_32_386(src.at(0), dst.at(0), 4);
    EXPECT_EQ(0x90010101u, test::load_le(dst.p(), 4));
    // (blue, green, red) = (0x40, 0x40, 0x40) - (0x10, 0x50, 0) = (0x30, 0, 0x40)
    test::store_le(src.p(), 3, 0x005010);
    test::store_le(dst.p(), 3, 0x404040);
    sub_24_386(src.at(0), dst.at(0), 3);
    EXPECT_EQ(0x400030u, test::load_le(dst.p(), 3));
    test::store_le(src.p(), 3, 0);
    sub_24_386(src.at(0), dst.at(0), 3);
    EXPECT_EQ(0x400030u, test::load_le(dst.p(), 3));
}

namespace {

// The weights add up to 256 but alpha ends at 255, so a full alpha still leaves 1/256 of the
// destination. The division rounds down, and the largest sum, 255 * 256, is far from overflowing.
uint32_t mix(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (256 - a)) / 256; }

struct alpha_case {
    const char* name;
    rowfn fn;
    int depth;
    bool vector;
};

void alpha_model(const alpha_case& c, const uint8_t* s, uint8_t* d, uint32_t count) {
    // The count measures source bytes, at four per pixel for every depth. The destination advances
    // by 2, 3 or 4 bytes per pixel, so 64 source bytes cover only 32 destination bytes at 16 bits.
    uint32_t n = count / 4;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* sp = s + 4 * i;
        uint32_t a = sp[3];
        // The skip is more than a shortcut: mixing at weight 0 would still clear bit 15 of a
        // 15-bit pixel and rewrite the fourth byte of a 32-bit one.
        if (a == 0) continue;
        if (c.depth == 15 || c.depth == 16) {
            bool is16 = c.depth == 16;
            uint8_t* dp = d + 2 * i;
            fields f = split(test::load_le(dp, 2), is16);
            // Fields are widened by shifting only, with zeros in the low bits, so a full 31
            // becomes 248 and not 255. The mix then works on 8-bit values and the result is
            // shifted back down.
            uint32_t r8 = f.r << 3, g8 = is16 ? f.g << 2 : f.g << 3, b8 = f.b << 3;
            uint32_t r = mix(sp[2], r8, a), g = mix(sp[1], g8, a), b = mix(sp[0], b8, a);
            test::store_le(dp, 2, join({r >> 3, is16 ? g >> 2 : g >> 3, b >> 3}, is16));
        } else if (c.depth == 24) {
            for (int k = 0; k < 3; ++k) d[3 * i + k] = uint8_t(mix(sp[k], d[3 * i + k], a));
        } else {
            uint8_t* dp = d + 4 * i;
            uint32_t d3 = dp[3];
            // The fourth byte must be worked out before the colour loop, because the plain rule
            // compares the old destination bytes 2 and 0 with the source. The vector rule moves
            // the old fourth byte towards alpha: from 200 with alpha 100, -10000 / 256 is floored
            // to -40, giving 160.
            uint32_t fourth;
            if (c.vector)
                fourth = uint32_t(int(d3) + int(std::floor((int(a) - int(d3)) * int(a) / 256.0)));
            else
                fourth = (dp[2] < sp[2] || (dp[2] == sp[2] && dp[0] < sp[0])) ? 1 : 0;
            for (int k = 0; k < 3; ++k) dp[k] = uint8_t(mix(sp[k], dp[k], a));
            dp[3] = uint8_t(fourth);
        }
    }
}

} // namespace

TEST(AlphaRows, EveryDepthAndVariantMatchesTheWeightedMix) {
    const alpha_case cases[] = {{"alpha_15_386", alpha_15_386, 15, false},
                                {"alpha_16_386", alpha_16_386, 16, false},
                                {"alpha_24_386", alpha_24_386, 24, false},
                                {"alpha_32_386", alpha_32_386, 32, false},
                                {"alpha_32_mmx", alpha_32_mmx, 32, true}};
    std::mt19937 rng(13);
    for (const auto& c : cases)
        for (uint32_t count : {0u, 3u, 4u, 8u, 12u, 16u, 20u, 36u, 64u, 66u, 128u})
            for (uint32_t off : {0u, 2u, 3u, 16u + 2u}) { // the last: runs of wholly clear blocks
                // 160 bytes hold the longest case, 128 bytes of 32-bit pixels at offset 18, with
                // room left to notice an overrun.
                block src(160), dst(160);
                src.random(rng);
                // About a third of the alphas are 0 and two ninths are 255; the rest are random.
                // The two ends therefore occur often enough to sit next to ordinary values.
                for (uint32_t i = 3; i < src.size; i += 4)
                    src.p()[i] = uint8_t(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng());
                // Alpha is cleared for about half of the groups of four source pixels, so a row
                // that tests several pixels at once meets both wholly clear groups and mixed ones.
                if (off > 3)
                    for (uint32_t i = 0; i < src.size; i += 16)
                        if (rng() % 2)
                            for (uint32_t k = i + 3; k < i + 16; k += 4) src.p()[k] = 0;
                dst.random(rng);
                std::vector<uint8_t> want(dst.p(), dst.p() + dst.size);
                alpha_model(c, src.p(), want.data() + off, count);
                c.fn(src.at(0), dst.at(off), count);
                ASSERT_EQ(0, std::memcmp(want.data(), dst.p(), dst.size))
                    << c.name << " count " << count << " offset " << off;
            }
}

TEST(AlphaRows, StatedCases) {
    block src(8), dst(8);
    test::store_le(src.p(), 4, 0xFF0000FF); // blue 255, alpha 255
    test::store_le(dst.p(), 4, 0);
    alpha_32_386(src.at(0), dst.at(0), 4);
    // 255 * 255 / 256 is 254.004, rounded down: a full alpha does not quite reach the source
    // value.
    EXPECT_EQ(254u, dst.p()[0]);
    test::store_le(src.p(), 4, 0x00FFFFFF); // alpha 0 leaves the destination
    test::store_le(dst.p(), 4, 0x12345678);
    alpha_32_386(src.at(0), dst.at(0), 4);
    alpha_32_mmx(src.at(0), dst.at(0), 4);
    alpha_16_386(src.at(0), dst.at(0), 4);
    EXPECT_EQ(0x12345678u, test::load_le(dst.p(), 4));
    // white at 128 over black on 16 bits: 127 per channel, 0x7BEF
    test::store_le(src.p(), 4, 0x80FFFFFF);
    // 127 >> 3 is 15 and 127 >> 2 is 31, so the fields 15, 31, 15 join to 0x7BEF.
    test::store_le(dst.p(), 2, 0);
    alpha_16_386(src.at(0), dst.at(0), 4);
    EXPECT_EQ(0x7BEFu, test::load_le(dst.p(), 2));
    // pure green at 5 over 0x001F on 15 bits gives 0x001E
    test::store_le(src.p(), 4, 0x0500FF00);
    // Blue 31 widens to 248; 248 * 251 / 256 is 243, which shifts down to 30. Green becomes 255 *
    // 5 / 256 = 4, which is lost in the shift by 3.
    test::store_le(dst.p(), 2, 0x001F);
    alpha_15_386(src.at(0), dst.at(0), 4);
    EXPECT_EQ(0x001Eu, test::load_le(dst.p(), 2));
}

namespace {

using blendfn = void (*)(TSelOfs32, TSelOfs32, TSelOfs32, uint32_t, uint8_t);

} // namespace

TEST(BlendRows, FactorBlendsDifferInWeightFourthByteAndOddPixel) {
    std::mt19937 rng(14);
    struct form {
        blendfn fn;
        const char* name;
        bool vec;
    };
    const form forms[] = {{blend_32_386, "blend_32_386", false},
                          {blend_32_mmx, "blend_32_mmx", true},
                          {blend_32_avx2, "blend_32_avx2", true}};
    for (const form& f : forms)
        for (int factor : {0, 1, 64, 128, 200, 254, 255})
            for (uint32_t count : {0u, 4u, 8u, 12u, 16u, 20u, 40u, 44u, 64u, 72u, 104u}) {
                block a(112), b(112), d(112);
                a.random(rng);
                b.random(rng);
                d.random(rng);
                std::vector<uint8_t> want(d.p(), d.p() + d.size);
                const uint8_t* s1 = a.p();
                const uint8_t* s2 = b.p();
                if (!f.vec) {
                    // The plain weight of the first source runs from 256 down to 1, so factor 0
                    // returns its colours exactly, while factor 255 still lets 1/256 of the
                    // difference through.
                    uint32_t k = 256 - uint32_t(factor);
                    for (uint32_t i = 0; i < count / 4; ++i) {
                        const uint8_t* p = s1 + 4 * i;
                        const uint8_t* q = s2 + 4 * i;
                        for (int c = 0; c < 3; ++c)
                            want[4 * i + c] =
                                uint8_t(q[c] + int(std::floor((int(p[c]) - int(q[c])) * int(k) / 256.0)));
                        // The fourth byte comes from neither source: it is 1 when the second
                        // source's byte 2 is the larger, or when those are equal and its byte 0 is
                        // larger.
                        want[4 * i + 3] = (p[2] < q[2] || (p[2] == q[2] && p[0] < q[0])) ? 1 : 0;
                    }
                } else {
                    // The vector weight runs from 255 to 0, the reverse of the plain form at the
                    // ends: factor 255 gives the second source exactly, and factor 0 falls just
                    // short of the first.
                    int w = 255 - factor;
                    // Only whole pairs are written, all four bytes alike. With a count of 12,
                    // bytes 8 to 11 keep the destination's old values. Flooring matters for
                    // negative differences: from 1 towards 0 at weight 255 gives 0, where
                    // truncation would leave 1.
                    for (uint32_t i = 0; i < count / 8 * 8; ++i)
                        want[i] = uint8_t(s2[i] + int(std::floor((int(s1[i]) - int(s2[i])) * w / 256.0)));
                }
                // The skip comes after the blocks are filled, so the random sequence is the same
                // on machines with and without AVX2.
                if (f.fn == blend_32_avx2 && !test::machine_has_avx2()) continue;
                f.fn(a.at(0), b.at(0), d.at(0), count, uint8_t(factor));
                ASSERT_EQ(0, std::memcmp(want.data(), d.p(), d.size))
                    << f.name << " factor " << factor << " count " << count;
            }
}

TEST(BlendRows, StatedFactorCases) {
    block a(8), b(8), d(8);
    test::store_le(a.p(), 4, 0x00102030);
    test::store_le(b.p(), 4, 0x7F405060);
    test::store_le(a.p() + 4, 4, 0x11223344);
    test::store_le(b.p() + 4, 4, 0x55667788);
    blend_32_386(a.at(0), b.at(0), d.at(0), 4, 0);
    // The fourth byte is masked off because this form writes its comparison result there, which is
    // 1 for these pixels since 0x10 is below 0x40.
    EXPECT_EQ(0x102030u, test::load_le(d.p(), 4) & 0xFFFFFF);
    // Eight bytes are needed, since a single pixel would not be written. The weight is 0, so both
    // pixels of the second source arrive whole, fourth bytes included.
    blend_32_mmx(a.at(0), b.at(0), d.at(0), 8, 255);
    EXPECT_EQ(0x7F405060u, test::load_le(d.p(), 4));
    EXPECT_EQ(0x55667788u, test::load_le(d.p() + 4, 4));
}

TEST(BlendRows, TableBlendsUseTheTableAtOffsetZeroOfItsBlock) {
    std::mt19937 rng(15);
    // The index b - a + 255 runs from 0 to 510, so 511 entries are used. Starting from offset 77
    // instead would give different sums, because the contents are random.
    block table(600);
    table.random(rng);
    for (int bytes : {3, 4})
        for (uint32_t count : {0u, 3u, 4u, 7u, 8u, 12u, 30u, 64u}) {
            block a(80), b(80), d(80);
            a.random(rng);
            b.random(rng);
            d.random(rng);
            std::vector<uint8_t> want(d.p(), d.p() + d.size);
            // Three bytes per pixel are replaced at either size, so the fourth byte of a 32-bit
            // destination stays as it was.
            for (uint32_t i = 0; i < count / uint32_t(bytes); ++i)
                for (int c = 0; c < 3; ++c) {
                    uint32_t o = i * bytes + c;
                    // With a = 10 and b = 4 the entry is 249, and its value is added to 10 modulo
                    // 256.
                    want[o] = uint8_t(a.p()[o] + table.p()[b.p()[o] - a.p()[o] + 255]);
                }
            // a table pointer with an offset: the offset is not used
            if (bytes == 3)
                blend_24_fast(a.at(0), b.at(0), d.at(0), table.at(77), count);
            else
                blend_32_fast(a.at(0), b.at(0), d.at(0), table.at(77), count);
            ASSERT_EQ(0, std::memcmp(want.data(), d.p(), d.size)) << bytes << " bytes, count " << count;
        }
}

TEST(RowVariables, SwitchSetsVectorOrPlainFormsAndLeavesTheFixedOnes) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    pl_image::switchcpuext(cpummx);
    // The variables hold function addresses, so these comparisons show which form a call through
    // the variable reaches.
    EXPECT_EQ(add_32, &add_32_mmx);
    EXPECT_EQ(sub_32, &sub_32_mmx);
    EXPECT_EQ(alpha_32, &alpha_32_mmx);
    EXPECT_EQ(blend_32, &blend_32_mmx);
    EXPECT_EQ(spritemem_8, &spritemem_8_mmx);
    EXPECT_EQ(spritemem_1516, &spritemem_1516_mmx);
    EXPECT_EQ(spritemem_32, &spritemem_32_mmx);
    EXPECT_EQ(doublesize_32, &doublesize_32_mmx);
    EXPECT_EQ(halfsize_32, &halfsize_32_mmx);
    pl_image::switchcpuext(cpu3dn); // no cpummx bit: plain
    EXPECT_EQ(add_32, &add_32_386);
    EXPECT_EQ(sub_32, &sub_32_386);
    EXPECT_EQ(alpha_32, &alpha_32_386);
    EXPECT_EQ(blend_32, &blend_32_386);
    // Under the plain setting the spritemem variables point at the general sprite rows.
    EXPECT_EQ(spritemem_8, &sprite_8);
    EXPECT_EQ(spritemem_1516, &sprite_1516);
    EXPECT_EQ(spritemem_32, &sprite_32);
    EXPECT_EQ(doublesize_32, &doublesize_32_386);
    EXPECT_EQ(halfsize_32, &halfsize_32_386);
    // The 24-bit variables have to hold the same forms whichever setting was chosen last.
    for (int32_t f : {0, cpummx}) {
        pl_image::switchcpuext(f);
        EXPECT_EQ(add_24, &add_24_386);
        EXPECT_EQ(sub_24, &sub_24_386);
        EXPECT_EQ(alpha_24, &alpha_24_386);
        EXPECT_EQ(doublesize_24, &doublesize_24_386);
        EXPECT_EQ(halfsize_24, &halfsize_24_386);
    }
}
