// Row filters, the Paeth predictor, Adam7 geometry and row sizes against models written from
// the PNG filter definitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "pelrin/image/png/png_filters.h"

using namespace pelrin::pnglib;

namespace {

// The Paeth choice over plain ints, so p may leave the byte range: a = 0, b = 0, c = 255 gives p =
// -255 and distances 255, 255 and 510. The caller passes neighbours as values 0 to 255 and gets
// one of the three back, never p itself.
int model_paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int da = p > a ? p - a : a - p, db = p > b ? p - b : b - p, dc = p > c ? p - c : c - p;
    // The order of these tests carries the tie rule: left wins over both others, then above wins
    // over above-left. With a = 4, b = 1, c = 3, p is 2, the distances are 2, 1, 1 and the answer
    // is 1.
    if (da <= db && da <= dc) return a;
    return db <= dc ? b : c;
}

// Forward filter of one row: raw and prior are the unfiltered bytes.
std::vector<uint8_t> encode(int type, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& prior,
                            size_t b) {
    // One byte longer than raw: the type goes first, so raw[i] lands at out[i + 1].
    std::vector<uint8_t> out(raw.size() + 1);
    out[0] = uint8_t(type);
    for (size_t i = 0; i < raw.size(); ++i) {
        // The first b bytes have no left neighbour, so a and c count as 0 there. prior[i] is read
        // for each i, so prior must be at least as long as raw.
        const int a = i >= b ? raw[i - b] : 0, up = prior[i], c = i >= b ? prior[i - b] : 0;
        int pred = 0;
        switch (type) {
        case 1:
            pred = a;
            break;
        case 2:
            pred = up;
            break;
        case 3:
            // The sum is an int and keeps its ninth bit before it is halved.
            pred = (a + up) / 2;
            break;
        case 4:
            pred = model_paeth(a, up, c);
            break;
        default:
            break;
        }
        // The difference wraps modulo 256: raw 5 with prediction 10 is stored as 251, and adding
        // 10 when decoding brings back 5.
        out[i + 1] = uint8_t(raw[i] - pred);
    }
    return out;
}

} // namespace

TEST(PngPaeth, MatchesTheDefinitionForEveryTriple) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int c = 0; c < 256; c += 1) {
                // A plain comparison keeps the 16.7 million passes cheap; FAIL returns from the
                // test, so only the first wrong triple is printed.
                if (paethpredictor(a, b, c) != model_paeth(a, b, c)) {
                    FAIL() << "a=" << a << " b=" << b << " c=" << c;
                }
            }
}

TEST(PngPaeth, TiesPreferLeftThenAbove) {
    EXPECT_EQ(paethpredictor(10, 10, 10), 10);
    EXPECT_EQ(paethpredictor(0, 3, 2), 0); // pa = pc = 1 < pb: left
    EXPECT_EQ(paethpredictor(4, 1, 3), 1); // pb = pc = 1 < pa: above
    EXPECT_EQ(paethpredictor(7, 9, 8), 8); // pc = 0 is the only minimum
    EXPECT_EQ(paethpredictor(5, 0, 5), 0); // pb = 0
}

TEST(PngFilters, EveryTypeAndStrideUndoesTheEncoder) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    const size_t strides[] = {1, 2, 3, 4, 6, 8};
    // Lengths below the stride are wanted too: with n = 5 and b = 8 no byte of the row has a left
    // neighbour.
    const size_t lengths[] = {1, 2, 3, 5, 8, 13, 64, 301};
    for (size_t b : strides)
        for (size_t n : lengths)
            for (int type = 0; type <= 4; ++type)
                for (int zero_prior = 0; zero_prior < 2; ++zero_prior) {
                    // The zeroed prior stays as it is in the zero_prior turns and stands for the
                    // row above the first one.
                    std::vector<uint8_t> raw(n), prior(n, 0);
                    for (auto& v : raw) v = uint8_t(rng());
                    if (!zero_prior)
                        for (auto& v : prior) v = uint8_t(rng());
                    std::vector<uint8_t> row = encode(type, raw, prior, b);
                    std::vector<uint8_t> last(n + 1, 0xEE); // the filter byte of the prior row is not used
                    for (size_t i = 0; i < n; ++i) last[i + 1] = prior[i];
                    // The length passed includes the filter byte, hence n + 1, and the row is
                    // decoded in place.
                    ASSERT_TRUE(applyfilter(row.data(), last.data(), uint32_t(n + 1), uint32_t(b)));
                    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 1, row.end()), raw)
                        << "type " << type << " stride " << b << " length " << n << " zero prior "
                        << zero_prior;
                }
}

TEST(PngFilters, UnknownTypeIsRefusedAndLeavesTheRow) {
    // 5 is the first value past the defined types 0 to 4; 255 below is the largest a byte can
    // hold.
    std::vector<uint8_t> row = {5, 1, 2, 3}, last = {0, 9, 9, 9};
    EXPECT_FALSE(applyfilter(row.data(), last.data(), 4, 1));
    EXPECT_EQ(row, (std::vector<uint8_t>{5, 1, 2, 3}));
    row[0] = 255;
    EXPECT_FALSE(applyfilter(row.data(), last.data(), 4, 1));
}

TEST(PngFilters, AverageSumsInNineBits) {
    // 125 + 250 = 375 halves to 187, not (375 mod 256) / 2 = 59.
    std::vector<uint8_t> row = {3, 0, 0}, last = {0, 250, 250};
    // Both stored bytes are 0, so the results are the bare predictions: first (0 + 250) / 2 = 125,
    // which then serves as the left neighbour of the second byte.
    ASSERT_TRUE(applyfilter(row.data(), last.data(), 3, 1));
    EXPECT_EQ(row[1], 125);
    EXPECT_EQ(row[2], 187);
}

TEST(PngAdam7, PassesCoverEveryPixelOnce) {
    // Up to 19 pixels a side means two whole 8-pixel tiles and a part of a third, so each
    // remainder modulo 8 occurs in both directions.
    for (uint32_t w = 1; w <= 19; ++w)
        for (uint32_t h = 1; h <= 19; ++h) {
            std::vector<int> hits(w * h, 0);
            for (int p = 0; p < 7; ++p) {
                const uint32_t pw = passwidth(w, p), ph = passheight(h, p);
                // Brute-force count of the pass's columns and rows.
                uint32_t cols = 0, rows = 0;
                for (uint32_t x = adam7_startcol[p]; x < w; x += adam7_incrmcol[p]) ++cols;
                for (uint32_t y = adam7_startrow[p]; y < h; y += adam7_incrmrow[p]) ++rows;
                // These two checks must come before the marking below: a pass width or height that
                // is too large would index outside hits.
                ASSERT_EQ(pw, cols) << w << "x" << h << " pass " << p;
                ASSERT_EQ(ph, rows) << w << "x" << h << " pass " << p;
                for (uint32_t j = 0; j < ph; ++j)
                    for (uint32_t i = 0; i < pw; ++i)
                        ++hits[(adam7_startrow[p] + j * adam7_incrmrow[p]) * w + adam7_startcol[p] +
                               i * adam7_incrmcol[p]];
            }
            // A 0 here is a pixel that no pass holds, a 2 one that two passes share.
            for (int v : hits) ASSERT_EQ(v, 1) << w << "x" << h;
        }
    EXPECT_EQ(passwidth(4, 1), 0u); // a 4-pixel-wide image has nothing in pass 1
}

TEST(PngLineSize, ByColourTypeAndDepth) {
    // The expected size is the row's bits rounded up to whole bytes, plus one filter byte. Nine
    // 1-bit grey pixels need 2 + 1 = 3 bytes; 65535 RGBA pixels need 262140 + 1, which no longer
    // fits in 16 bits.
    struct Case {
        uint32_t w;
        uint8_t ct, bits;
        uint64_t bytes;
    } cases[] = {
        {1, 0, 1, 2},   {8, 0, 1, 2},   {9, 0, 1, 3},          {3, 0, 4, 3},
        {5, 3, 2, 3},   {7, 3, 8, 8},   {1, 2, 8, 4},          {10, 2, 8, 31},
        {10, 4, 8, 21}, {10, 6, 8, 41}, {65535, 6, 8, 262141}, {65535, 0, 1, 8193},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLineSize(c.w, c.ct, c.bits), c.bytes) << c.w << " " << int(c.ct) << " " << int(c.bits);
    EXPECT_EQ(getbypp(2, 8), 3u);
    EXPECT_EQ(getbypp(6, 8), 4u);
    EXPECT_EQ(getbypp(4, 8), 2u);
    // A 4-bit pixel is half a byte, yet the stride is rounded up to 1.
    EXPECT_EQ(getbypp(3, 4), 1u);
}

TEST(PngFilters, VectorAndPlainFormsAgree) {
    // Random bytes will do as filtered rows, since decoding only adds modulo 256 and so accepts
    // any content. This test shows agreement alone; that the result is right is checked against
    // the encoder above.
    std::mt19937 rng(777);
    for (uint32_t b : {1u, 2u, 3u, 4u, 6u})
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 12u, 13u, 30u, 31u, 32u, 33u, 46u, 255u, 1000u}) {
            std::vector<uint8_t> row(n), prior(n);
            for (auto& v : row) v = uint8_t(rng());
            for (auto& v : prior) v = uint8_t(rng());
            // Each decoder overwrites its row, so each of the six calls needs a copy of its own.
            auto r1 = row, r2 = row, r3 = row, r4 = row, r5 = row, r6 = row;
            subfilt_decode(r5.data(), n, b);
            subfilt_decode_plain(r6.data(), n, b);
            EXPECT_EQ(r5, r6) << "sub stride " << b << " length " << n;
            averagefilt_decode(r1.data(), prior.data(), n, b);
            averagefilt_decode_plain(r2.data(), prior.data(), n, b);
            paethfilt_decode(r3.data(), prior.data(), n, b);
            paethfilt_decode_plain(r4.data(), prior.data(), n, b);
            EXPECT_EQ(r1, r2) << "average stride " << b << " length " << n;
            EXPECT_EQ(r3, r4) << "paeth stride " << b << " length " << n;
        }
}
