// The cut of runs and rows at the end of the 64 KiB bank window: where the pieces lie, which
// bytes of the run they hold and when the next bank is mapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pelrin/core/bank_window.h"

namespace pelrin {
namespace {

// What a walk did, in order: a piece (window offset, bytes before it, bytes) or a bank switch.
struct event {
    uint32_t offset, before, bytes; // bytes == 0: the next bank was mapped
    bool operator==(const event&) const = default;
};
std::vector<event>* events = nullptr;
void note_incbank() { events->push_back({0, 0, 0}); }

// Runs `walk` with incbank noting its calls; the bank globals come back afterwards.
template <class Walk> std::vector<event> record(Walk&& walk) {
    std::vector<event> seen;
    events = &seen;
    const tbankstep saved = incbank;
    const uint16_t bank = lastbank;
    incbank = note_incbank;
    walk(seen);
    incbank = saved;
    lastbank = bank;
    events = nullptr;
    return seen;
}
constexpr event bank{0, 0, 0};

TEST(BankWindow, RunsAreCutOnlyWhereTheyGoPastTheWindowsEnd) {
    struct {
        uint32_t offset, bytes, unit;
        std::vector<event> want;
        uint32_t end;
    } cases[] = {
        {0, 100, 1, {{0, 0, 100}}, 100},
        {0xFF00, 0x100, 1, {{0xFF00, 0, 0x100}}, 0x10000},                // ends at the end: no switch
        {0xFF00, 0x101, 1, {{0xFF00, 0, 0x100}, bank, {0, 0x100, 1}}, 1}, // one byte past it
        {0xFFFE, 8, 4, {bank, {0, 0, 8}}, 8},                             // a straddling pixel goes whole
        {0xFFF6, 12, 4, {{0xFFF6, 0, 8}, bank, {0, 8, 4}}, 4},            // two pixels before the end
        {0xFFF6, 12, 3, {{0xFFF6, 0, 9}, bank, {0, 9, 3}}, 3},
        {0x8000,
         0x20000,
         1,
         {{0x8000, 0, 0x8000}, bank, {0, 0x8000, 0x10000}, bank, {0, 0x18000, 0x8000}},
         0x8000},
        {0x1234, 0, 1, {}, 0x1234},
    };
    for (const auto& c : cases) {
        uint32_t end = 0;
        const auto seen = record([&](std::vector<event>& out) {
            end = bank_window::for_each_run(c.offset, c.bytes, c.unit,
                                            [&](uint32_t o, uint32_t before, uint32_t n) {
                                                out.push_back({o, before, n});
                                            });
        });
        EXPECT_EQ(c.want, seen) << "offset " << c.offset << " bytes " << c.bytes << " unit " << c.unit;
        EXPECT_EQ(c.end, end) << "offset " << c.offset << " bytes " << c.bytes;
    }
}

TEST(BankWindow, RowsStartBplAfterTheStartOfTheRowBeforeAndLazyWalksMapTheBankOnlyForARow) {
    // Rows of 0x100 bytes, 0x4000 apart, from 0xBF00: the second row ends at the window's end
    // (whole in the window), the row two further on starts in the next bank.
    for (bool lazy : {false, true}) {
        std::vector<uint32_t> starts;
        const auto seen = record([&](std::vector<event>& out) {
            bank_window::rows walk(0xBF00, 0x4000, lazy);
            for (int r = 0; r < 2; ++r) {
                EXPECT_EQ(r == 0 ? 2u : 1u, walk.rows_before_end(0x100, 9)) << "row " << r;
                walk.row(0x100, 1, [&](uint32_t o, uint32_t before, uint32_t n) {
                    out.push_back({o, before, n});
                });
                starts.push_back(walk.offset());
                walk.next_rows(r == 0 ? 1 : 2);
            }
            walk.row(0x100, 1, [&](uint32_t o, uint32_t before, uint32_t n) {
                out.push_back({o, before, n});
            });
            walk.next_rows();
        });
        const std::vector<event> want = {{0xBF00, 0, 0x100}, {0xFF00, 0, 0x100}, bank, {0x7F00, 0, 0x100}};
        EXPECT_EQ(want, seen) << (lazy ? "lazy" : "eager");
        EXPECT_EQ((std::vector<uint32_t>{0xBF00, 0xFF00}), starts);
    }
    // A walk that stops where the next row would start in the next bank: an eager walk maps it,
    // a lazy one leaves the bank alone.
    for (bool lazy : {false, true}) {
        const auto seen = record([&](std::vector<event>&) {
            bank_window::rows walk(0xFF00, 0x100, lazy);
            walk.row(0x100, 1, [](uint32_t, uint32_t, uint32_t) {});
            walk.next_rows();
        });
        EXPECT_EQ(lazy ? 0u : 1u, seen.size()) << (lazy ? "lazy" : "eager");
    }
    // A row cut by the window's end: the next row's start counts from the bank it started in.
    const auto seen = record([&](std::vector<event>& out) {
        bank_window::rows walk(0xFF80, 0x200);
        walk.row(0x100, 1, [&](uint32_t o, uint32_t before, uint32_t n) { out.push_back({o, before, n}); });
        walk.next_rows();
        out.push_back({walk.offset(), 0, 1});
    });
    EXPECT_EQ((std::vector<event>{{0xFF80, 0, 0x80}, bank, {0, 0x80, 0x80}, {0x180, 0, 1}}), seen);
}

} // namespace
} // namespace pelrin
