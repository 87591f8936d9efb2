/*
 * Tests the selector memory layer: blocks reached through a selector and a 32-bit offset,
 * descriptors that describe a linear range, and the move and fill routines that work through such
 * addresses. A selector is resolved to a host pointer at the time of use, which is why remapping a
 * linear range changes what an existing descriptor shows. The memory budget, the linear mappings
 * and the fault handler are process-wide, so a test that changes one puts it back or clears it
 * before it ends.
 */
#include "pelrin/platform/newfrontier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pelrin {
namespace {

TEST(Blocks, AllocationGivesAddressableBlockAndFreeClearsHandle) {
    TSelector s = 0;
    // One byte more than 64 KiB, so the last offset, 65536, does not fit in 16 bits. An offset cut
    // to 16 bits would hit byte 0 instead.
    GetMem32(s, 65537);
    ASSERT_NE(s, 0);
    EXPECT_EQ(selsize(s), 65537u);
    uint8_t* p = ptr48(ptr48_of(s, 65536), 1);
    *p = 7;
    EXPECT_EQ(selbase(s)[65536], 7);
    FreeMem32(s);
    EXPECT_EQ(s, 0);
    FreeMem32(s); // a zero handle is left alone
    EXPECT_EQ(s, 0);
}

TEST(Blocks, BudgetLimitsAllocationAndQueries) {
    uint32_t before = MaxAvail32();
    uint32_t old = set_memory_budget(1000000);
    EXPECT_LE(MaxAvail32(), 1000000u);
    TSelector s = 0;
    GetMem32(s, 2000000);
    // A refused allocation is reported only through the handle, which stays zero.
    EXPECT_EQ(s, 0);
    set_memory_budget(old);
    EXPECT_EQ(MaxAvail32(), before);
}

struct limit_case {
    uint32_t size;
    uint16_t limit0;
    uint8_t flags1;
};

// The limit is the size minus one, with its low 16 bits in SegmentLimit0 and the next four in
// Flags1. Above 1 MB it counts 4 KiB pages and bit 0x80 is set: 0x100001 gives 0x100000 >> 12 =
// 0x100. Size 0 gives limit 0, the same as size 1.
TEST(Descriptors, LimitFollowsTheOneMegabyteGranularityRule) {
    const limit_case cases[] = {
        {0, 0, 0},
        {1, 0, 0},
        {65536, 0xFFFF, 0},
        {0x100000, 0xFFFF, 0x0F},           // exactly 1 MB: byte granular
        {0x100001, 0x0100, 0x80},           // 1 MB + 1: pages
        {0x80000000u, 0xFFFF, 0x80 | 0x07}, // 2 GB
    };
    for (const auto& c : cases) {
        TDescriptor d{};
        SetDescriptorLimit(c.size, d);
        EXPECT_EQ(d.SegmentLimit0, c.limit0) << c.size;
        EXPECT_EQ(d.Flags1, c.flags1) << c.size;
    }
}

TEST(Descriptors, ResolveThroughLinearMappingsAndFollowMovedWindow) {
    std::vector<uint8_t> low(0x100000, 0), window_a(0x10000, 0xAA), window_b(0x10000, 0xBB);
    map_linear(0, 0x100000, low.data());
    map_linear(0xA0000, 0x10000, window_a.data());
    TSelector sel = CreateDescriptor(0xA0000, 0x10000);
    ASSERT_NE(sel, 0);
    EXPECT_EQ(*ptr48(ptr48_of(sel, 5), 1), 0xAA);
    // The same range is mapped again without touching the descriptor. The next read through sel
    // must already see the new memory, so a resolved pointer must not be kept across a remap.
    map_linear(0xA0000, 0x10000, window_b.data());
    EXPECT_EQ(*ptr48(ptr48_of(sel, 5), 1), 0xBB);
    // The narrowest mapping wins inside the first megabyte.
    EXPECT_EQ(*ptr48(ptr48_of(LowMem, 0xA0001), 1), 0xBB);
    EXPECT_EQ(*ptr48(ptr48_of(LowMem, 0x400), 1), 0);
    FreeDescriptor(sel);
    // The mappings point into local vectors, so they are cleared before those vectors are
    // destroyed.
    map_linear(0xA0000, 0, nullptr);
    map_linear(0, 0, nullptr);
}

TEST(Descriptors, AccessRightsAndZeroSelector) {
    EXPECT_EQ(AllocateDescriptor(0), 0);
    TDescriptor d{};
    // The zero selector is treated differently by the two setters: writing a descriptor reports
    // success, while changing access rights reports failure.
    EXPECT_TRUE(SetDescriptor(0, d));
    EXPECT_FALSE(SetSegmentAccessRights(0, 0x92));
    // Two descriptors are requested at once and the second is reached as s + 1. They are freed one
    // by one, and a freed selector reads back rights of 0.
    TSelector s = AllocateDescriptor(2);
    ASSERT_NE(s, 0);
    EXPECT_TRUE(SetSegmentAccessRights(TSelector(s + 1), 0x40F2));
    EXPECT_EQ(GetSegmentAccessRights(TSelector(s + 1)), 0x40F2);
    FreeDescriptor(s);
    FreeDescriptor(TSelector(s + 1));
    EXPECT_EQ(GetSegmentAccessRights(s), 0);
}

TEST(Copies, MoveAndFillsCoverTailsAndForwardOverlap) {
    TSelector s = 0;
    GetMem32(s, 64);
    uint8_t* b = selbase(s);
    for (int i = 0; i < 64; ++i) b[i] = uint8_t(i);
    Move32(ptr48_of(s, 0), ptr48_of(s, 1), 7); // destination one above: the word loop's result
    // Bytes 0 to 3 move as one unit to offsets 1 to 4, which puts 3 at offset 4. The last three
    // bytes then go singly, each reading the one just written, so the 3 spreads to the end. A
    // memmove would give 0 0 1 2 3 4 5 6 instead.
    const uint8_t want_overlap[] = {0, 0, 1, 2, 3, 3, 3, 3};
    EXPECT_EQ(0, std::memcmp(b, want_overlap, 8));
    std::memset(b, 0, 64);
    FillWord32(ptr48_of(s, 0), 3, 0x1234);
    // Words are stored low byte first, and the seventh byte shows that the count of 3 means words,
    // ending after six bytes.
    const uint8_t want_words[] = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0};
    EXPECT_EQ(0, std::memcmp(b, want_words, 7));
    FillChar32(ptr48_of(s, 10), 5, 0xEE);
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(b[14], 0xEE);
    EXPECT_EQ(b[15], 0);
    FillLong32(ptr48_of(s, 20), 2, 0xA1B2C3D4);
    // Two longs cover offsets 20 to 27, and the highest byte of the value lands last.
    EXPECT_EQ(b[27], 0xA1);
    EXPECT_EQ(b[28], 0);
    FreeMem32(s);
}

#if defined(PELRIN_CHECKED)
int faults = 0;
void count_fault(const char*, TSelOfs32, uint32_t) { ++faults; }

// With a fault handler that returns, a refused resolve stops the copy or fill: nothing is written
// and nothing is read through the address that was not given.
TEST(Copies, ARefusedResolveStopsTheCopyOrFill) {
    TSelector s = 0;
    GetMem32(s, 64);
    std::memset(selbase(s), 0x22, 64);
    const fault_handler old = set_fault_handler(count_fault);
    // Eight bytes from offset 60 would end four past the 64-byte block, and the other address
    // names a selector with no block behind it.
    const TSelOfs32 near_end = ptr48_of(s, 60), gone{0, 0xFFFF};
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture. Both bad addresses are passed
        // to each case, and the valid operand of a move is rebuilt from the selector of the first.
        void (*call)(TSelOfs32, TSelOfs32);
    } cases[] = {
        {"Move32 from past the block",
         [](TSelOfs32 e, TSelOfs32) {
             Move32(e, TSelOfs32{0, e.Selector}, 8);
         }},
        {"Move32 to past the block",
         [](TSelOfs32 e, TSelOfs32) {
             Move32(TSelOfs32{0, e.Selector}, e, 8);
         }},
        {"Move32 from no block",
         [](TSelOfs32 e, TSelOfs32 g) {
             Move32(g, TSelOfs32{0, e.Selector}, 8);
         }},
        {"FillChar32", [](TSelOfs32 e, TSelOfs32) { FillChar32(e, 8, 0xEE); }},
        {"FillWord32", [](TSelOfs32 e, TSelOfs32) { FillWord32(e, 4, 0xEEEE); }},
        {"FillLong32", [](TSelOfs32 e, TSelOfs32) { FillLong32(e, 2, 0xEEEEEEEE); }},
        {"FillChar32 into no block", [](TSelOfs32, TSelOfs32 g) { FillChar32(g, 8, 0xEE); }},
        // Counts whose byte length passes 4 GiB must not wrap to a short run.
        {"FillWord32 of 2^31 + 1 words", [](TSelOfs32 e, TSelOfs32) { FillWord32(e, 0x80000001u, 0xEEEE); }},
        {"FillLong32 of 2^30 + 1 longs",
         [](TSelOfs32 e, TSelOfs32) { FillLong32(e, 0x40000001u, 0xEEEEEEEE); }},
    };
    for (const auto& c : cases) {
        faults = 0;
        c.call(near_end, gone);
        // Exactly one fault per call: after the first refusal the routine must not go on to
        // resolve or report anything else.
        EXPECT_EQ(faults, 1) << c.what;
    }
    set_fault_handler(old);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(selbase(s)[i], 0x22) << i;
    FreeMem32(s);
}
#endif

} // namespace
} // namespace pelrin
