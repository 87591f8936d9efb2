// Run-length row decoders and the doubling and halving rows, against models of the stated codes
// and averages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pelrin/image/pl_image.h"
#include "pelrin/platform/newfrontier.h"
#include "support/image_fixture.h"
#include "support/memory_block.h"

using namespace pelrin;

namespace {

using block = test::mem_block;

using rlefn = void (*)(TSelOfs32, TSelOfs32, uint16_t);

// Decodes codes until `count` pixels are reached or passed, a passing code whole.
std::vector<uint32_t> rle_model(int bytes, const std::vector<uint8_t>& row, uint32_t count) {
    std::vector<uint32_t> out;
    // Decoding starts at the third byte: the first two bytes of a row hold no codes.
    size_t i = 2;
    // Running out of bytes also ends the row, so a short stream gives fewer than `count` pixels.
    while (out.size() < count && i < row.size()) {
        uint8_t c = row[i++];
        // The low six bits are the run length, 0 to 63. A zero length adds no pixel, yet a repeat
        // code of length zero still uses up its colour bytes.
        uint32_t n = c & 0x3F;
        // With one-byte pixels a code from 0xC0 up is itself one pixel, so 0xC5 gives the pixel
        // 0xC5. With wider pixels the same code falls to the last branch, a literal run of its low
        // six bits.
        if (c >= 0xC0 && bytes == 1) {
            out.push_back(c);
        } else if (c < 0x80) {
            // A 32-bit repeat code carries three colour bytes and its fourth byte decodes as zero,
            // while a 32-bit literal run below carries all four bytes of each pixel.
            int rb = bytes == 4 ? 3 : bytes;
            uint32_t v = test::load_le(&row[i], rb);
            i += size_t(rb);
            out.insert(out.end(), n, v);
        } else {
            for (uint32_t k = 0; k < n; ++k, i += size_t(bytes)) out.push_back(test::load_le(&row[i], bytes));
        }
    }
    return out;
}

} // namespace

// The first row takes one code of each kind: 0x03 0x07 repeats 7 three times, 0x82 copies the two
// pixels 1 and 2, and 0xC5 stands for itself. That makes the six pixels asked for, and the seventh
// byte must still be the filler 0xAA.
TEST(RleRows, StatedRows) {
    block src(64), dst(64);
    src.fill({0x00, 0x00, 0x03, 0x07, 0x82, 0x01, 0x02, 0xC5});
    std::memset(dst.p(), 0xAA, 64);
    rle_8(src.at(0), dst.at(0), 6);
    EXPECT_EQ(0, std::memcmp(dst.p(), "\x07\x07\x07\x01\x02\xC5\xAA", 7));
    src.fill({0x00, 0x00, 0x02, 0x10, 0x20, 0x30});
    std::memset(dst.p(), 0xAA, 64);
    // The code 0x02 repeats the three bytes 10 20 30 twice, each time with a zero fourth byte, so
    // both pixels read 0x00302010.
    rle_32(src.at(0), dst.at(0), 2);
    EXPECT_EQ(0x00302010u, test::load_le(dst.p(), 4));
    EXPECT_EQ(0x00302010u, test::load_le(dst.p() + 4, 4));
    EXPECT_EQ(0xAAAAAAAAu, test::load_le(dst.p() + 8, 4));
}

// Builds streams that hold enough codes for the count, decodes them with the model and the row,
// and compares the pixels and the one just after them.
TEST(RleRows, RandomCodeStreamsDecodeLikeTheModel) {
    std::mt19937 rng(21);
    const struct {
        const char* name;
        rlefn fn;
        int bytes;
    } cases[] = {{"rle_8", rle_8, 1}, {"rle_1516", rle_1516, 2}, {"rle_32", rle_32, 4}};
    for (const auto& c : cases)
        for (int trial = 0; trial < 60; ++trial) {
            uint32_t count = 1 + rng() % 120;
            std::vector<uint8_t> row = {uint8_t(rng()), uint8_t(rng())};
            uint32_t made = 0;
            // The last code may pass the count. With 9 pixels made of 10, a repeat code 0x3F
            // brings the total to 72, and the decoder must write all 72. The branches below must
            // append the same number of bytes as the model reads, or the two would lose step.
            while (made < count) {
                uint8_t code = uint8_t(rng());
                uint32_t n = code & 0x3F;
                row.push_back(code);
                if (code >= 0xC0 && c.bytes == 1) {
                    made += 1;
                } else if (code < 0x80) {
                    for (int k = 0; k < (c.bytes == 4 ? 3 : c.bytes); ++k) row.push_back(uint8_t(rng()));
                    made += n;
                } else {
                    for (uint32_t k = 0; k < n * uint32_t(c.bytes); ++k) row.push_back(uint8_t(rng()));
                    made += n;
                }
            }
            std::vector<uint32_t> want = rle_model(c.bytes, row, count);
            // Four bytes are reserved for each pixel whatever the depth, with four pixels to
            // spare, so the guard pixel checked at the end lies inside the block.
            block src(uint32_t(row.size()) + 8), dst(uint32_t(want.size() + 4) * 4);
            src.fill(row);
            std::memset(dst.p(), 0x5A, dst.size);
            c.fn(src.at(0), dst.at(0), uint16_t(count));
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_EQ(want[k], test::load_le(dst.p() + k * c.bytes, c.bytes))
                    << c.name << " trial " << trial << " pixel " << k;
            // The pixel after the last decoded one must still hold the filler, compared at the
            // width of the depth.
            ASSERT_EQ(uint32_t(c.bytes == 1   ? 0x5A
                               : c.bytes == 2 ? 0x5A5A
                                              : 0x5A5A5A5A),
                      test::load_le(dst.p() + want.size() * c.bytes, c.bytes))
                << c.name << " wrote past the decoded codes";
        }
}

TEST(RleRows, CodesRunningPastEitherBlockStopAtItsEnd) {
    // A repeat code of 63 pixels at the end of a small destination block, and a literal run that
    // announces more bytes than the source block holds: nothing outside either block is touched
    // (the checked build stops the program on any such access).
    block src(6), dst(10);
    std::vector<uint8_t> row = {0, 0, 0x3F, 0x11, 0xBF, 0x22};
    src.fill(row);
    std::memset(dst.p(), 0, 10);
    // The first code alone asks for 63 pixels where ten bytes exist, so the block fills with 0x11.
    // The count of 70 is more than that code supplies, which leaves the literal code 0xBF, with
    // one byte behind it, still to be met.
    rle_8(src.at(0), dst.at(0), 70);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0x11, dst.p()[i]);
    block src2(5);
    src2.fill({0, 0, 0x85, 0x01, 0x02});
    std::memset(dst.p(), 0, 10);
    // 0x85 announces five two-byte pixels, ten bytes, but only two bytes follow it. One pixel,
    // 0x0201, arrives at offset 2, and the next one stays zero although the destination has room
    // for it.
    rle_1516(src2.at(0), dst.at(2), 5);
    EXPECT_EQ(0x0201u, test::load_le(dst.p() + 2, 2));
    EXPECT_EQ(0u, test::load_le(dst.p() + 4, 2));
}

namespace {

using resizefn = void (*)(TSelOfs32, TSelOfs32, uint32_t, uint32_t);

} // namespace

TEST(ResizeRows, DoublingAveragesNeighboursAndTakesFourthBytesByVariant) {
    std::mt19937 rng(22);
    const struct {
        const char* name;
        resizefn fn;
        int b;
        bool vec;
    } cases[] = {{"doublesize_24_386", doublesize_24_386, 3, false},
                 {"doublesize_32_386", doublesize_32_386, 4, false},
                 {"doublesize_32_mmx", doublesize_32_mmx, 4, true}};
    for (const auto& c : cases)
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 9u, 16u}) {
            // The last pixel is averaged with its right neighbour as well, so each source row
            // needs one readable pixel past its n.
            uint32_t stride = n * c.b + 8 + 4; // room for the pixel after the row
            block src(stride * 2 + 8), dst(stride * 4 + 8);
            for (uint32_t i = 0; i < src.size; ++i) src.p()[i] = uint8_t(rng());
            for (uint32_t i = 0; i < dst.size; ++i) dst.p()[i] = uint8_t(rng());
            // The expected block starts as a copy of the random destination, so the final
            // comparison also covers the bytes between and after the rows.
            std::vector<uint8_t> want(dst.p(), dst.p() + dst.size);
            const uint8_t* s = src.p();
            for (uint32_t x = 0; x < n; ++x) {
                const uint8_t *P = s + x * c.b, *R = P + c.b, *D = P + stride, *E = D + c.b;
                uint8_t* o0 = want.data() + 2 * x * c.b;
                // The two output rows lie twice the source stride apart.
                uint8_t* o1 = o0 + 2 * stride;
                for (int k = 0; k < c.b; ++k) {
                    o0[k] = P[k];
                    o0[c.b + k] = uint8_t((P[k] + R[k]) / 2);
                    o1[k] = uint8_t((P[k] + D[k]) / 2);
                    o1[c.b + k] = uint8_t((P[k] + R[k] + D[k] + E[k]) / 4);
                }
                // The plain 32-bit row copies fourth bytes instead of averaging them: from the
                // pixel itself, its right neighbour, the one below, and the pixel itself again for
                // the diagonal. The vector row averages them like colours.
                if (c.b == 4 && !c.vec) {
                    o0[3] = P[3];
                    o0[7] = R[3];
                    o1[3] = D[3];
                    o1[7] = P[3];
                }
            }
            c.fn(src.at(0), dst.at(0), n * c.b, stride);
            ASSERT_EQ(0, std::memcmp(want.data(), dst.p(), dst.size)) << c.name << " pixels " << n;
        }
}

TEST(ResizeRows, StatedDoublingCase) {
    for (resizefn fn : {doublesize_32_386, doublesize_32_mmx}) {
        block src(32), dst(64);
        std::memset(src.p(), 0, 32);
        const uint8_t px[8] = {10, 20, 30, 0, 11, 20, 30, 0};
        std::memcpy(src.p(), px, 8);
        // One pixel of four bytes with a stride of 12 puts the second output row at byte 24. The
        // source row below is zero, so (1, 0) has (10 + 11) / 2 = 10 and (1, 1) has (10 + 11 + 0 +
        // 0) / 4 = 5.
        fn(src.at(0), dst.at(0), 4, 12);
        EXPECT_EQ(0x1E140Au, test::load_le(dst.p() + 4, 4) & 0xFFFFFF);      // (1, 0): 10, 20, 30
        EXPECT_EQ(0x0F0A05u, test::load_le(dst.p() + 24 + 4, 4) & 0xFFFFFF); // (1, 1): 5, 10, 15
    }
}

TEST(ResizeRows, HalvingAveragesEachBlockTheLastOneIncluded) {
    std::mt19937 rng(23);
    const struct {
        const char* name;
        resizefn fn;
        int b;
        bool vec;
    } cases[] = {{"halfsize_24_386", halfsize_24_386, 3, false},
                 {"halfsize_32_386", halfsize_32_386, 4, false},
                 {"halfsize_32_mmx", halfsize_32_mmx, 4, true}};
    for (const auto& c : cases)
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 17u}) {
            // The source has only four bytes after the last pair of each row, so there is no room
            // to read a further block.
            uint32_t stride = 2 * n * c.b + 4;
            block src(stride * 2), dst(n * c.b + 8);
            for (uint32_t i = 0; i < src.size; ++i) src.p()[i] = uint8_t(rng());
            for (uint32_t i = 0; i < dst.size; ++i) dst.p()[i] = uint8_t(rng());
            std::vector<uint8_t> srccopy(src.p(), src.p() + src.size);
            std::vector<uint8_t> want(dst.p(), dst.p() + dst.size);
            for (uint32_t x = 0; x < n; ++x) {
                const uint8_t* A = src.p() + 2 * x * c.b;
                const uint8_t* C = A + stride;
                // The four bytes are summed before one division. For 1, 0 above 3, 0 this gives 4
                // / 4 = 1, where averaging each pair first would give 0.
                for (int k = 0; k < c.b; ++k)
                    want[x * c.b + k] = uint8_t((A[k] + A[c.b + k] + C[k] + C[c.b + k]) / 4);
                if (c.b == 4 && !c.vec) want[x * 4 + 3] = A[3];
            }
            // The width here is in result pixels, where the doubling rows take it in source bytes.
            c.fn(src.at(0), dst.at(0), n, stride);
            ASSERT_EQ(0, std::memcmp(want.data(), dst.p(), dst.size)) << c.name << " pixels " << n;
            ASSERT_EQ(0, std::memcmp(srccopy.data(), src.p(), src.size)) << c.name << " changed its source";
        }
}
