// Copying images: duplicate, flip and convert, their layouts and failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/images_testing.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"

namespace pelrin {
namespace {

using test::budget_scope;
using test::handle_exhaustion;
using test::record_is_zero;

// Random pixels and palettes; the frame table and headers of a multi-frame block are kept.
void fill_random(const timage& im, uint32_t seed) {
    std::mt19937 gen(seed);
    uint8_t* p = selbase(im.data);
    // Offsets and bytes to put back after the fill. Without them setsubimage would follow random
    // offsets.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> keep;
    if (im.flags & immulti) {
        const uint32_t n = im.numofimages;
        keep.push_back({0, std::vector<uint8_t>(p, p + 4 * n)});
        for (uint32_t i = 0; i < n; ++i) {
            // The block begins with one 32-bit offset per frame, each leading to a tsubimage
            // header. These must be read before the fill overwrites them.
            const uint32_t head = test::read_block<uint32_t>(im, 4 * i);
            keep.push_back({head, std::vector<uint8_t>(p + head, p + head + sizeof(tsubimage))});
        }
    }
    for (int32_t i = 0; i < im.size; ++i) p[i] = uint8_t(gen());
    for (const auto& [ofs, bytes] : keep) std::memcpy(p + ofs, bytes.data(), bytes.size());
}

// Copies size bytes, so a comparison also covers palettes, headers and the bytes behind the rows.
std::vector<uint8_t> block_bytes(const timage& im) {
    return std::vector<uint8_t>(selbase(im.data), selbase(im.data) + im.size);
}

uint32_t used_memory() {
    // The call returns the budget it replaces. It has to be restored before MaxAvail32 is asked,
    // or the difference would not be the memory in use.
    const uint32_t b = set_memory_budget(0);
    set_memory_budget(b);
    return b - MaxAvail32();
}

// --- duplicateimage ------------------------------------------------------------------------------

TEST(DuplicateImage, SingleAndMultiFrameCopiesAreIndependent) {
    struct dup_case {
        uint16_t sx, sy, bpp, n;
        int32_t flags;
    };
    const dup_case cases[] = {
        {7, 5, 8, 1, impalette}, {9, 3, 32, 1, imalpha}, {4, 4, 8, 3, impalette}, {5, 2, 16, 4, imswap}};
    for (const auto& c : cases) {
        timage src{}, dst{};
        ASSERT_EQ(openimage(src, c.sx, c.sy, c.bpp, c.n, c.flags), errnoerror);
        if (c.n > 1) {
            // Selecting a frame other than the first gives the record offsets that a freshly
            // opened copy would not have, so the comparison below proves they were taken over.
            ASSERT_EQ(setsubimage(src, 1), errnoerror);
        }
        fill_random(src, c.sx);
        // The lock belongs to the source record; the copy has to come out without it.
        src.flags |= imlocked;
        const auto content = block_bytes(src);
        ASSERT_EQ(duplicateimage(src, dst), errnoerror);
        EXPECT_NE(+dst.data, +src.data);
        EXPECT_EQ(+dst.flags, +src.flags & ~imlocked);
        // Works on copies of the records, because clearing data in src or dst would lose the
        // handles needed for closing. Handle and flags differ by design and are zeroed before the
        // byte comparison.
        timage a = src, b = dst;
        a.data = b.data = 0;
        a.flags = b.flags = 0;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "record fields besides block and lock";
        EXPECT_EQ(block_bytes(dst), content);
        // With several frames this byte belongs to the frame table, so frame 0 of src can't be
        // selected from here on.
        selbase(src.data)[0] ^= 0xFF;
        EXPECT_EQ(block_bytes(dst), content);
        if (c.n > 1) {
            // Table entry 2 is at byte 4 * 2 = 8. The selection must follow the table in the
            // copy's own block.
            ASSERT_EQ(setsubimage(dst, 2), errnoerror);
            EXPECT_EQ(+dst.imagestart,
                      +test::read_block<tsubimage>(dst, test::read_block<uint32_t>(dst, 8)).imagestart);
        }
        src.flags &= ~imlocked;
        closeimage(src);
        closeimage(dst);
    }
}

TEST(DuplicateImage, ReplacesAnOpenedDestination) {
    timage src{}, dst{};
    ASSERT_EQ(openimage(src, 4, 4, 24, 1, 0), errnoerror);
    ASSERT_EQ(openimage(dst, 100, 100, 32, 1, 0), errnoerror);
    // Measured with both images open, so the sum below can subtract the old destination: 40000
    // bytes of pixels and 8 more.
    const uint32_t before = used_memory();
    ASSERT_EQ(duplicateimage(src, dst), errnoerror);
    EXPECT_EQ(used_memory(), before - 100 * 100 * 4 - 8 + uint32_t(+src.size)); // the old block was released
    EXPECT_EQ(+dst.sizex, 4);
    closeimage(src);
    closeimage(dst);
}

TEST(DuplicateImage, OfItself) {
    timage im{};
    ASSERT_EQ(openimage(im, 6, 3, 8, 1, impalette), errnoerror);
    fill_random(im, 3);
    const auto content = block_bytes(im);
    const uint32_t before = used_memory();
    // The source block has to survive until its bytes are copied. Equal memory use afterwards
    // shows that no second block is left behind.
    ASSERT_EQ(duplicateimage(im, im), errnoerror);
    EXPECT_EQ(block_bytes(im), content);
    EXPECT_EQ(used_memory(), before);
    closeimage(im);
}

TEST(DuplicateImage, FailurePaths) {
    timage closed{}, dst{};
    // A mark in a record that was never opened: with a closed source the destination is left
    // alone, whereas the two allocation failures below end in a zero record.
    dst.sizex = 4;
    EXPECT_EQ(duplicateimage(closed, dst), errnotopen);
    EXPECT_EQ(+dst.sizex, 4);

    timage src{};
    ASSERT_EQ(openimage(src, 64, 64, 32, 1, 0), errnoerror);
    {
        // Leaves one byte less than the copy needs: the source takes 64 * 64 * 4 + 8 = 16392 bytes
        // and 16391 remain. Giving back the small destination first can't make up for that, as it
        // was opened under the same limit.
        budget_scope low(used_memory() + uint32_t(src.size) - 1);
        ASSERT_EQ(openimage(dst, 1, 1, 8, 1, 0), errnoerror);
        EXPECT_EQ(duplicateimage(src, dst), errnomem);
        EXPECT_TRUE(record_is_zero(dst));
    }
    {
        // Memory is plentiful here but handles are not, which has its own code, erralloc. The
        // handles return at the end of the scope, before the next openimage.
        handle_exhaustion full;
        EXPECT_EQ(duplicateimage(src, dst), erralloc);
        EXPECT_TRUE(record_is_zero(dst));
    }
    // A destination used by a surface keeps its block and record.
    ASSERT_EQ(openimage(dst, 2, 2, 8, 1, 0), errnoerror);
    dst.flags |= imlocked;
    // The comparison covers the record, including its handle and the lock flag.
    const timage locked = dst;
    EXPECT_EQ(duplicateimage(src, dst), errlocked);
    EXPECT_EQ(std::memcmp(&dst, &locked, sizeof dst), 0);
    dst.flags &= ~imlocked;
    closeimage(dst);
    closeimage(src);
}

// --- flipimage -------------------------------------------------------------------------------------

TEST(FlipImage, IntoAClosedDestinationOpensAndCopies) {
    struct flip_case {
        uint16_t sx, sy, bpp;
        int32_t flags;
    };
    const flip_case cases[] = {
        {13, 2, 1, impalette}, {9, 4, 8, impalette}, {5, 5, 24, 0}, {3, 7, 32, imalpha}};
    for (const auto& c : cases) {
        timage src{}, dst{};
        ASSERT_EQ(openimage(src, c.sx, c.sy, c.bpp, 1, c.flags), errnoerror);
        fill_random(src, 9);
        ASSERT_EQ(flipimage(src, dst), errnoerror);
        EXPECT_EQ(+dst.sizex, c.sx);
        EXPECT_EQ(+dst.bpp, c.bpp);
        // Equal sizes come first, so that the block comparison below covers the same range,
        // palette included.
        EXPECT_EQ(+dst.size, +src.size);
        EXPECT_EQ(block_bytes(dst), block_bytes(src));
        closeimage(src);
        closeimage(dst);
    }
}

TEST(FlipImage, GeometryMismatchCopiesNothing) {
    // The rows below separate the checks. At 4 x 2 and 16 bits stride and size match the source
    // and the depth alone differs, giving errfalsebpp. At 32 bits stride and depth both differ and
    // the size error wins. 8 x 2 at 8 bits has the same 8-byte stride and 24-byte size, yet is
    // refused for its width.
    struct mismatch {
        uint16_t sx, sy, bpp;
        int32_t flags;
        uint16_t code;
    };
    // Source: 4 x 2 at 15 bits (bpl 8, size 24).
    const mismatch cases[] = {{5, 2, 15, 0, errwrongsize},
                              {4, 3, 15, 0, errwrongsize},
                              {4, 2, 16, 0, errfalsebpp},
                              {4, 2, 32, 0, errwrongsize},
                              {8, 2, 8, 0, errwrongsize}};
    for (const auto& c : cases) {
        timage src{}, dst{};
        ASSERT_EQ(openimage(src, 4, 2, 15, 1, 0), errnoerror);
        ASSERT_EQ(openimage(dst, c.sx, c.sy, c.bpp, 1, c.flags), errnoerror);
        fill_random(src, 1);
        fill_random(dst, 2);
        // Taken after the fill, so that even a partly copied row would show.
        const auto before = block_bytes(dst);
        EXPECT_EQ(flipimage(src, dst), c.code) << c.sx << "x" << c.sy << " at " << c.bpp;
        EXPECT_EQ(block_bytes(dst), before);
        closeimage(src);
        closeimage(dst);
    }
    timage closed{}, dst{};
    EXPECT_EQ(flipimage(closed, dst), errnotopen);
    EXPECT_TRUE(record_is_zero(dst));
}

TEST(FlipImage, MultiFrameCopiesTheCurrentFrameOnly) {
    // Source frame 1 of 3 with its own palette into frame 2 of another, and into a single image.
    timage src{}, multi{}, single{};
    ASSERT_EQ(openimage(src, 5, 3, 8, 3, impalette), errnoerror);
    ASSERT_EQ(openimage(multi, 5, 3, 8, 3, impalette), errnoerror);
    ASSERT_EQ(openimage(single, 5, 3, 8, 1, impalette), errnoerror);
    fill_random(src, 4);
    fill_random(multi, 5);
    fill_random(single, 6);
    // Frames are selected after filling; fill_random keeps the headers, so the offsets are still
    // valid.
    ASSERT_EQ(setsubimage(src, 1), errnoerror);
    ASSERT_EQ(setsubimage(multi, 2), errnoerror);
    // The 8 bytes behind the rows are copied along with them.
    const uint32_t rows = uint32_t(src.sizey * src.bpl + 8);

    // Builds the expected block from a snapshot of the destination by patching in the source's
    // current rows and palette, 256 * 4 = 1024 bytes. Comparing whole blocks proves that the frame
    // table, headers and other frames did not change. src is captured by reference, so the lambda
    // follows the exchange of records further down.
    auto expect_frame = [&](const timage& d, std::vector<uint8_t> want) {
        const uint8_t* s = selbase(src.data);
        std::memcpy(want.data() + d.imagestart, s + src.imagestart, rows);
        std::memcpy(want.data() + d.palstart, s + src.palstart, 1024);
        EXPECT_EQ(block_bytes(d), want);
    };
    // Must be taken before the flip, as it stands for everything the flip may not touch.
    auto want_multi = block_bytes(multi);
    ASSERT_EQ(flipimage(src, multi), errnoerror);
    expect_frame(multi, want_multi);
    auto want_single = block_bytes(single);
    ASSERT_EQ(flipimage(src, single), errnoerror);
    expect_frame(single, want_single);

    // Into a closed destination: a single image of the frame's geometry with its palette.
    timage fresh{};
    ASSERT_EQ(flipimage(src, fresh), errnoerror);
    EXPECT_EQ(+fresh.numofimages, 1);
    EXPECT_EQ(+fresh.flags & immulti, 0);
    // A single image has its rows at the start of the block, so no offset is added for fresh.
    EXPECT_EQ(0, std::memcmp(selbase(+fresh.data), selbase(+src.data) + +src.imagestart, rows));
    EXPECT_EQ(0,
              std::memcmp(selbase(+fresh.data) + +fresh.palstart, selbase(+src.data) + +src.palstart, 1024));

    // A single image flipped into frame 0 of a multi-frame image leaves the other frames.
    ASSERT_EQ(setsubimage(multi, 0), errnoerror);
    // Taken anew, because frame 2 has changed since the first snapshot and frame 0 is now the
    // target.
    want_multi = block_bytes(multi);
    // src stands in for single for one call, and both records then name the same block. Putting
    // tmp back is essential: otherwise the loop at the end would close single's block twice and
    // lose the three-frame one.
    timage tmp = src;
    src = single;
    ASSERT_EQ(flipimage(src, multi), errnoerror);
    expect_frame(multi, want_multi);
    src = tmp;

    // Different frame width: refused.
    timage narrow{};
    ASSERT_EQ(openimage(narrow, 4, 3, 8, 2, impalette), errnoerror);
    EXPECT_EQ(flipimage(src, narrow), errwrongsize);
    for (timage* im : {&src, &multi, &single, &fresh, &narrow}) closeimage(*im);
}

TEST(FlipImage, SharedPaletteFrameIntoASingleImage) {
    timage src{}, single{};
    // With imallpal the frames share one palette, which must still reach the single image as its
    // own.
    ASSERT_EQ(openimage(src, 3, 3, 4, 2, impalette | imallpal), errnoerror);
    fill_random(src, 8);
    ASSERT_EQ(setsubimage(src, 1), errnoerror);
    ASSERT_EQ(flipimage(src, single), errnoerror);
    EXPECT_EQ(+single.flags & impalette, impalette);
    // Three 4-bit pixels take 2 bytes but the stride is 8, hence 3 * 8 bytes of rows and the 8
    // behind them. The palette below has 16 * 4 = 64 bytes.
    EXPECT_EQ(0, std::memcmp(selbase(+single.data), selbase(+src.data) + +src.imagestart, 3 * 8 + 8));
    EXPECT_EQ(0,
              std::memcmp(selbase(+single.data) + +single.palstart, selbase(+src.data) + +src.palstart, 64));
    closeimage(src);
    closeimage(single);
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// Records that promise more than their block holds are refused without touching memory outside
// it (the checked build stops the test at any such access).
TEST(ImageCopies, RecordsReachingPastTheirBlockAreRefused) {
    struct bad_record {
        const char* what;
        void (*spoil)(timage&);
    };
    // The honest record has a stride of 24 and a size of 4 * 24 + 8 = 104. The changes give a
    // start of 104, 9 rows needing 216 bytes, a stride of 96, a size of 168 and a start of -8.
    const bad_record cases[] = {
        {"rows start past the end", [](timage& im) { im.imagestart = im.size; }},
        {"more rows than the block", [](timage& im) { im.sizey += 5; }},
        {"stride wider than the block", [](timage& im) { im.bpl *= 4; }},
        {"size larger than the block", [](timage& im) { im.size += 64; }},
        {"negative start", [](timage& im) { im.imagestart = -8; }},
    };
    for (const auto& c : cases) {
        timage src{};
        ASSERT_EQ(openimage(src, 6, 4, 32, 1, 0), errnoerror);
        // Shares the block with src, which alone is closed at the end.
        timage spoiled = src;
        c.spoil(spoiled);
        timage a{}, b{}, d{};
        // Opened with the altered dimensions, so that a changed row count is not refused merely
        // because the two images differ in height.
        ASSERT_EQ(openimage(b, uint16_t(spoiled.sizex), uint16_t(spoiled.sizey), 32, 1, 0), errnoerror);
        const uint16_t dup = duplicateimage(spoiled, a);
        const uint16_t flip = flipimage(spoiled, b);
        const uint16_t conv = convertimage(spoiled, d, 16);
        // Whatever the answer, it is not a copy made from outside the block.
        if (dup == errnoerror) {
            EXPECT_LE(+a.size, +src.size) << c.what;
        }
        // A flip may succeed where the copied range still lies inside both blocks.
        if (flip == errnoerror) {
            // Summed in 64 bits so that the check itself can't overflow: a size of 168 from start
            // 0 exceeds 104, so a successful flip would fail here.
            EXPECT_LE(int64_t(spoiled.imagestart) + spoiled.size, int64_t(src.size)) << c.what;
        }
        if (conv == errnoerror) {
            EXPECT_EQ(+d.sizey, +spoiled.sizey) << c.what;
            // Counts the rows without the 8 bytes behind them. An oversized size field alone may
            // thus convert: 4 * 24 = 96 fits in 104.
            EXPECT_LE(int64_t(spoiled.imagestart) + int64_t(spoiled.sizey) * spoiled.bpl, int64_t(src.size))
                << c.what;
        }
        for (timage* im : {&src, &a, &b, &d}) closeimage(*im);
    }
}

} // namespace
} // namespace pelrin
