// Opening, selecting and closing images: record fields, block layouts, failure paths.
#include <gtest/gtest.h>

#include "core/images_testing.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"

namespace pelrin {
namespace {

using test::budget_scope;
using test::handle_exhaustion;
using test::read_block;
using test::record_is_zero;

// The first five fields are the arguments of openimage, the rest what the record must hold
// afterwards.
struct open_case {
    uint16_t sx, sy, bpp, images;
    int32_t flags;
    // expected
    int32_t pixel, bpl, size, imagestart, palstart, out_flags;
    uint16_t numofimages;
};

// Rows are sx * pixel bytes (1, 2 and 4 bits packed into bytes), rounded up to 8.
const open_case open_cases[] = {
    {10, 3, 24, 1, 0, 3, 32, 104, 0, 0, 0, 1},
    {13, 2, 1, 1, impalette, 1, 8, 32, 0, 24, impalette, 1},
    {17, 1, 1, 1, 0, 1, 8, 16, 0, 0, 0, 1},
    {65, 1, 1, 1, 0, 1, 16, 24, 0, 0, 0, 1},
    {5, 2, 2, 1, impalette, 1, 8, 24 + 16, 0, 24, impalette, 1},
    {33, 1, 2, 1, 0, 1, 16, 24, 0, 0, 0, 1},
    {3, 3, 4, 1, impalette, 1, 8, 32 + 64, 0, 32, impalette, 1},
    {17, 2, 4, 1, 0, 1, 16, 40, 0, 0, 0, 1},
    {9, 2, 8, 1, impalette | imgreyscale, 1, 16, 40 + 1024, 0, 40, impalette | imgreyscale, 1},
    {3, 1, 15, 1, imswap | imalpha, 2, 8, 16, 0, 0, imswap, 1},
    {4, 4, 16, 1, impalette, 2, 8, 40, 0, 0, 0, 1},
    {7, 2, 32, 1, imalpha | imswap | imsprite | imrle | imcursor, 4, 32, 72, 0, 0,
     imalpha | imswap | imsprite, 1},
    {1, 1, 24, 1, imalpha, 3, 8, 16, 0, 0, 0, 1},
    {0, 0, 8, 1, 0, 1, 0, 8, 0, 0, 0, 1},
    {2, 2, 8, 1, imswap | imalpha | imlocked | immulti, 1, 8, 24, 0, 0, 0, 1},
    // several frames: per-frame palettes, shared palette, none
    {4, 4, 8, 3, impalette, 1, 8, 3360, 64, 104, impalette | immulti | imidentical, 3},
    {4, 4, 8, 3, impalette | imallpal, 1, 8, 1312, 64, 288, impalette | imallpal | immulti | imidentical, 3},
    {4, 4, 8, 3, imallpal, 1, 8, 288, 64, 0, imallpal | immulti | imidentical, 3},
    {4, 4, 32, 2, impalette | imalpha, 4, 16, 2 * (56 + 72), 60, 0, imalpha | immulti | imidentical, 2},
};

// The flags that come back depend on the depth: a palette request is dropped above 8 bits, and
// imalpha stays only at 32. Bits describing state, such as imlocked and immulti, are not accepted
// from the caller.
TEST(OpenImage, RecordFieldsAndSizes) {
    for (const auto& c : open_cases) {
        timage im{};
        ASSERT_EQ(openimage(im, c.sx, c.sy, c.bpp, c.images, c.flags), errnoerror) << c.sx << "x" << c.sy;
        // The unary plus passes a temporary value, so EXPECT_EQ does not bind a reference to the
        // record field itself.
        EXPECT_EQ(+im.id, idimage);
        EXPECT_EQ(+im.version, 0x100);
        EXPECT_NE(+im.data, 0);
        EXPECT_EQ(+im.sizex, c.sx);
        EXPECT_EQ(+im.sizey, c.sy);
        EXPECT_EQ(+im.bpp, c.bpp);
        EXPECT_EQ(+im.pixel, c.pixel) << c.bpp;
        EXPECT_EQ(+im.bpl, c.bpl) << c.sx << " at " << c.bpp;
        EXPECT_EQ(+im.size, c.size) << c.sx << "x" << c.sy << " at " << c.bpp << " x" << c.images;
        EXPECT_EQ(+im.imagestart, c.imagestart);
        EXPECT_EQ(+im.palstart, c.palstart);
        EXPECT_EQ(+im.flags, c.out_flags) << std::hex << c.flags;
        EXPECT_EQ(+im.numofimages, c.numofimages);
        EXPECT_EQ(+im.transcol, 0u);
        // The block may be larger than asked for, but not smaller.
        EXPECT_GE(selsize(+im.data), uint32_t(+im.size));
        EXPECT_EQ(closeimage(im), errnoerror);
        EXPECT_TRUE(record_is_zero(im));
    }
}

struct multi_case {
    uint16_t sx, sy, bpp, n;
    int32_t flags;
};

// The block starts with one 4-byte offset per frame. The frames follow, each a 52-byte header, its
// rows and perhaps its own palette; a shared palette comes last.
TEST(OpenImage, MultiFrameTableAndHeaders) {
    const multi_case cases[] = {
        {4, 4, 8, 3, impalette},          {4, 4, 8, 3, impalette | imallpal},
        {5, 3, 1, 4, impalette},          {3, 2, 4, 2, impalette | imallpal | imsprite},
        {6, 5, 16, 5, imswap | imsprite}, {2, 7, 32, 2, imalpha}};
    for (const auto& c : cases) {
        timage im{};
        ASSERT_EQ(openimage(im, c.sx, c.sy, c.bpp, c.n, c.flags), errnoerror);
        const int32_t rows = im.sizey * im.bpl + 8;
        // Four bytes for each of 2^bpp entries: 8 bytes at 1 bit, 64 at 4 bits and 1024 at 8 bits.
        const int32_t pal = c.bpp <= 8 ? 4 << c.bpp : 0;
        const bool own = c.bpp <= 8 && (c.flags & impalette) && !(c.flags & imallpal);
        const bool shared = c.bpp <= 8 && (c.flags & impalette) && (c.flags & imallpal);
        // What a frame holds after its header; a shared palette is not part of it.
        const int32_t f = rows + (own ? pal : 0);
        // 56 is the 4-byte table entry plus the 52-byte header. Three 4x4 frames at 8 bits with
        // their own palettes take 3 * (56 + 40 + 1024) = 3360 bytes.
        EXPECT_EQ(+im.size, c.n * (56 + f) + (shared ? pal : 0));
        for (uint16_t i = 0; i < c.n; ++i) {
            const uint32_t head = read_block<uint32_t>(im, 4 * i);
            // The headers are evenly spaced after the table: with three frames and f = 1064 they
            // lie at 12, 1128 and 2244.
            EXPECT_EQ(head, 4u * c.n + i * (52u + f)) << i;
            const tsubimage sub = read_block<tsubimage>(im, head);
            EXPECT_EQ(+sub.sizex, c.sx);
            EXPECT_EQ(+sub.sizey, c.sy);
            EXPECT_EQ(+sub.bpp, c.bpp);
            EXPECT_EQ(+sub.bpl, +im.bpl);
            EXPECT_EQ(+sub.pixel, +im.pixel);
            EXPECT_EQ(+sub.size, f);
            EXPECT_EQ(+sub.imagestart, int32_t(head + 52));
            // A frame's own palette follows its rows, while a shared one gives the same offset in
            // each header. Without a palette the offset is 0.
            const int32_t want_pal = own ? int32_t(head + 52 + rows) : shared ? c.n * (56 + f) : 0;
            EXPECT_EQ(+sub.palstart, want_pal) << i;
            // A header stores just the low 24 bits of the flags; the top byte belongs to the
            // record as a whole.
            EXPECT_EQ(+sub.flags, +im.flags & 0x00FFFFFF);
            EXPECT_EQ(+sub.transcol, 0u);
            EXPECT_EQ(+sub.time, 0);
            EXPECT_EQ(+sub.spotx, 0);
            EXPECT_EQ(+sub.spoty, 0);
            for (uint8_t b : sub.reserved) EXPECT_EQ(b, 0);
        }
        // The last frame's rows (and own palette) end where the shared palette or the block starts.
        const uint32_t last = read_block<uint32_t>(im, 4 * (c.n - 1));
        EXPECT_EQ(int32_t(last) + 52 + f, c.n * (56 + f));
        closeimage(im);
    }
}

TEST(OpenImage, NamedPerFrameAndSharedPaletteLayouts) {
    timage im{};
    ASSERT_EQ(openimage(im, 4, 4, 8, 3, impalette), errnoerror);
    EXPECT_EQ(read_block<uint32_t>(im, 0), 12u);
    EXPECT_EQ(read_block<uint32_t>(im, 4), 1128u);
    EXPECT_EQ(read_block<uint32_t>(im, 8), 2244u);
    // The last frame's palette begins at 2244 + 52 + 40 = 2336, and its 1024 bytes end exactly at
    // the block size 3360.
    EXPECT_EQ(read_block<tsubimage>(im, 2244).palstart + 1024, 3360);
    ASSERT_EQ(openimage(im, 4, 4, 8, 3, impalette | imallpal), errnoerror); // reopens
    EXPECT_EQ(+im.size, 1312);
    EXPECT_EQ(+im.palstart, 288);
    closeimage(im);
}

TEST(SetSubimage, SelectsFramesKeepingSizeAndImageFlags) {
    timage im{};
    ASSERT_EQ(openimage(im, 4, 4, 8, 3, impalette), errnoerror);
    im.flags |= imlocked; // a whole-image bit, kept across frames
    // Give frame 2 distinct fields to see them arrive.
    const uint32_t head2 = read_block<uint32_t>(im, 8);
    // Edits a copy and writes it back into the block. The record sees the new fields only once the
    // frame is selected.
    tsubimage sub = read_block<tsubimage>(im, head2);
    sub.transcol = 77;
    sub.time = 5;
    sub.spotx = 2;
    sub.spoty = 3;
    sub.flags |= imsprite | int32_t(0x40000000u); // the top byte of a header never arrives
    std::memcpy(selbase(im.data) + head2, &sub, sizeof sub);
    const int32_t size = im.size;

    ASSERT_EQ(setsubimage(im, 2), errnoerror);
    EXPECT_EQ(+im.imagestart, int32_t(head2 + 52));
    // 40 is the length of the rows part: four rows of 8 bytes plus the 8 extra bytes.
    EXPECT_EQ(+im.palstart, int32_t(head2 + 52 + 40));
    EXPECT_EQ(+im.transcol, 77u);
    EXPECT_EQ(+im.time, 5);
    EXPECT_EQ(+im.spotx, 2);
    EXPECT_EQ(+im.spoty, 3);
    // The record keeps the size of the whole block; taking the frame's own size over would lose
    // it.
    EXPECT_EQ(+im.size, size);
    // imsprite came from the header and imlocked stayed from the record, while 0x40000000 from the
    // header was masked out.
    EXPECT_EQ(+im.flags, impalette | imsprite | immulti | imidentical | imlocked);
    ASSERT_EQ(setsubimage(im, 1), errnoerror);
    EXPECT_EQ(+im.imagestart, 1128 + 52);
    EXPECT_EQ(+im.transcol, 0u);
    // The low flag bits are replaced and not merged, so imsprite from frame 2 is gone again.
    EXPECT_EQ(+im.flags, impalette | immulti | imidentical | imlocked);

    // Frames count from 0, so 3 is one past the last. The refusal leaves frame 1 selected.
    EXPECT_EQ(setsubimage(im, 3), errgenerror);
    EXPECT_EQ(+im.imagestart, 1128 + 52);
    // The lock has to go first: closeimage refuses a locked image, and the next call would then
    // meet an open record.
    im.flags &= ~imlocked;
    closeimage(im);
    EXPECT_EQ(setsubimage(im, 0), errgenerror); // not opened

    ASSERT_EQ(openimage(im, 4, 4, 8, 1, 0), errnoerror);
    EXPECT_EQ(setsubimage(im, 0), errgenerror); // a single frame
    closeimage(im);
}

TEST(SetSubimage, ATableEntryOutsideTheBlockIsRefused) {
    timage im{};
    ASSERT_EQ(openimage(im, 4, 4, 8, 2, 0), errnoerror);
    // Only 10 bytes remain from this offset to the end, and a header needs 52.
    const uint32_t bad = uint32_t(im.size) - 10; // a header would run past the block
    std::memcpy(selbase(im.data) + 4, &bad, 4);
    const timage before = im;
    EXPECT_EQ(setsubimage(im, 1), errgenerror);
    // Comparing the whole record shows that the entry is checked before a field is changed.
    EXPECT_EQ(std::memcmp(&im, &before, sizeof im), 0);
    closeimage(im);
}

TEST(OpenImage, UnsupportedDepths) {
    for (uint16_t bpp : {0, 3, 5, 7, 9, 12, 14, 17, 23, 31, 33, 64}) {
        timage im{};
        // A marker in a record without a block; it must survive, because a wrong depth is refused
        // before the record is filled.
        im.sizex = 99; // not opened: left as it was
        EXPECT_EQ(openimage(im, 4, 4, bpp, 1, 0), errfalsebpp) << bpp;
        EXPECT_EQ(+im.sizex, 99);
        timage opened{};
        ASSERT_EQ(openimage(opened, 4, 4, 8, 1, 0), errnoerror);
        // An open image is closed before the depth is checked, so the old block is gone even
        // though the call fails.
        EXPECT_EQ(openimage(opened, 4, 4, bpp, 1, 0), errfalsebpp);
        EXPECT_TRUE(record_is_zero(opened)); // closed first
    }
}

TEST(OpenImage, LockedImageIsKept) {
    timage im{};
    ASSERT_EQ(openimage(im, 8, 8, 16, 1, 0), errnoerror);
    im.flags |= imlocked;
    // A byte copy of the locked record; both refusals must leave it identical, with the block
    // still attached.
    const timage before = im;
    EXPECT_EQ(openimage(im, 2, 2, 32, 1, 0), errlocked);
    EXPECT_EQ(std::memcmp(&im, &before, sizeof im), 0);
    EXPECT_EQ(closeimage(im), errlocked);
    EXPECT_EQ(std::memcmp(&im, &before, sizeof im), 0);
    im.flags &= ~imlocked;
    EXPECT_EQ(closeimage(im), errnoerror);
    // Closing a record that holds no block counts as success.
    EXPECT_EQ(closeimage(im), errnoerror); // twice
    EXPECT_TRUE(record_is_zero(im));
}

TEST(OpenImage, OutOfMemoryBeforeAllocation) {
    struct mem_case {
        uint16_t sx, sy, bpp, n;
        int32_t flags;
    };
    const mem_case cases[] = {{100, 100, 32, 1, 0}, {64, 64, 8, 1, impalette}, {16, 16, 8, 20, impalette}};
    for (const auto& c : cases) {
        timage probe{};
        // Opens once to learn the real block size, then closes so that the memory is free again
        // before the limit is set.
        ASSERT_EQ(openimage(probe, c.sx, c.sy, c.bpp, c.n, c.flags), errnoerror);
        const int32_t need = probe.size;
        closeimage(probe);
        // Setting the budget returns the old one, so setting 0 and putting b back reads it without
        // a lasting change. The budget less what is still available is what the program already
        // uses: 1000 with 300 available gives 700.
        const uint32_t used = [] {
            const uint32_t b = set_memory_budget(0);
            set_memory_budget(b);
            return b - MaxAvail32();
        }();
        {
            // One byte short of the need. The call must fail and leave an empty record, unlike a
            // wrong depth, which keeps the fields.
            budget_scope lower(used + uint32_t(need) - 1);
            timage im{};
            im.sizex = 5;
            EXPECT_EQ(openimage(im, c.sx, c.sy, c.bpp, c.n, c.flags), errnomem) << need;
            EXPECT_TRUE(record_is_zero(im));
        }
        {
            // Exactly enough must succeed, so the comparison allows equality.
            budget_scope exact(used + uint32_t(need));
            timage im{};
            EXPECT_EQ(openimage(im, c.sx, c.sy, c.bpp, c.n, c.flags), errnoerror);
            closeimage(im);
        }
    }
}

TEST(OpenImage, BlockTooLargeForTheRecord) {
    struct big_case {
        uint16_t sx, sy, bpp, n;
    };
    // 65535 x 65535 at 32 bits is 16 GiB; many frames can overflow even from small frames.
    const big_case cases[] = {
        {65535, 65535, 32, 1}, {65535, 65535, 8, 1}, {40000, 20000, 24, 1}, {1024, 1024, 32, 600}};
    // The size field is a signed 32-bit number. 40000x20000 at 24 bits needs 2.4 billion bytes,
    // which fits 32 bits unsigned but not signed. 600 frames of 4 MiB each also pass the limit, so
    // the product with the frame count has to be checked too.
    for (const auto& c : cases) {
        timage im{};
        // Starts from an open image to show that it is closed even when the new size is refused.
        ASSERT_EQ(openimage(im, 4, 4, 8, 1, 0), errnoerror);
        EXPECT_EQ(openimage(im, c.sx, c.sy, c.bpp, c.n, 0), errtoolarge) << c.sx << "x" << c.sy;
        EXPECT_TRUE(record_is_zero(im));
    }
}

TEST(OpenImage, AllocationGivingNoBlock) {
    timage im{};
    {
        handle_exhaustion full;
        im.sizex = 3;
        // The memory budget is not the obstacle here but the allocation itself, hence a code of
        // its own instead of errnomem.
        EXPECT_EQ(openimage(im, 4, 4, 8, 1, 0), erralloc);
        EXPECT_TRUE(record_is_zero(im));
    }
    // Once the exhaustion scope has ended, the same record can be opened, so the failed attempt
    // left nothing behind in it.
    EXPECT_EQ(openimage(im, 4, 4, 8, 1, 0), errnoerror);
    closeimage(im);
}

} // namespace
} // namespace pelrin
