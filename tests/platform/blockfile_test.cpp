/*
 * Checks how BlockReadWrite32 moves bytes between an open file and a memory block, in chunks of at
 * most 32 KiB. The fixture gives each test its own directory and installs an observer that logs
 * the transfers in g_calls. The tests then compare that log, the returned count and the bytes in
 * the block or file with expected values. The log is shared by the whole program, so it is cleared
 * before each test and wherever one test checks several requests separately.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelrin/platform/dosfile.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/newfrontier_file.h"
#include "support/child.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

// One observed transfer, with mode 0 for a read and 1 for a write. Comparing whole calls lets a
// test check number, order and sizes at once.
struct call {
    uint8_t mode;
    uint32_t requested, moved;
    bool operator==(const call&) const = default;
};
std::vector<call> g_calls;
void record(uint8_t mode, uint32_t requested, uint32_t moved) { g_calls.push_back({mode, requested, moved}); }

std::vector<uint8_t> bytes(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // The i >> 9 term keeps the chunks distinct. i * 13 alone repeats every 256 bytes, so swapped
    // chunks would look the same; with it, byte 32768 differs from byte 0 by 64.
    for (uint32_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + seed + (i >> 9));
    return v;
}

class BlockFile : public testing::Test {
  protected:
    std::string dir;
    FileRec f;
    TSelector sel = 0;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char t[] = "/tmp/plnbfXXXXXX";
        dir = mkdtemp(t);
        g_calls.clear();
        dos::set_transfer_observer(record);
    }
    void TearDown() override {
        // The observer goes first, so nothing done during the clean-up is logged.
        dos::set_transfer_observer(nullptr);
        if (dos::is_open(f)) dos::close(f);
        // Takes any error still pending, so that it does not reach the next test.
        IOResult();
        FreeMem32(sel);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string name() const { return dir + "/data.bin"; }
    void make_file(const std::vector<uint8_t>& content) {
        std::ofstream out(name(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    }
    std::vector<uint8_t> file() const {
        std::ifstream in(name(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void open_read() {
        dos::assign(f, name());
        // FileMode is global and decides how reset opens the file: 0 makes it read-only, which the
        // refused write test needs. It goes back to 2 before the assertion, which may return
        // early.
        FileMode = 0;
        dos::reset(f, 1);
        FileMode = 2;
        ASSERT_EQ(IOResult(), 0);
    }
    void open_new() {
        dos::assign(f, name());
        dos::rewrite(f, 1);
        ASSERT_EQ(IOResult(), 0);
    }
    // Fills the block with a known byte so that untouched parts can be recognised. It overwrites
    // sel, so a caller that wants a second block has to free the first.
    uint8_t* make_block(uint32_t n, uint8_t fill) {
        GetMem32(sel, int32_t(n));
        std::memset(selbase(sel), fill, n);
        return selbase(sel);
    }
};

// The stated transfer plan: whole 32 KiB chunks until one comes back short, then the rest only
// when the last chunk was whole.
std::vector<call> planned_reads(uint32_t file_len, uint32_t count) {
    std::vector<call> plan;
    uint32_t left = file_len;
    auto take = [&](uint32_t n) {
        uint32_t got = std::min(n, left);
        left -= got;
        plan.push_back({0, n, got});
        return got;
    };
    // Starts as a whole chunk so that a count below 32768, which skips the loop, still asks for
    // its rest.
    uint32_t last = 32768;
    for (uint32_t i = 0; i < count / 32768; ++i) {
        last = take(32768);
        if (last < 32768) break;
    }
    // A file of 65536 bytes with a count of 70000 gives two whole chunks, then a request for 4464
    // that moves 0. A file of 20000 with a count of 50000 stops after one request, with no rest.
    if (last == 32768 && count % 32768) take(count % 32768);
    return plan;
}

TEST_F(BlockFile, ReadsFollowTheChunkPlanAndStopAtAShortChunk) {
    struct read_case {
        uint32_t file_len, count;
    };
    const read_case cases[] = {
        {100, 0},       {40000, 32768}, {20000, 50000},   {65536, 65536}, {65536, 70000}, {100000, 100000},
        {32768, 32769}, {32767, 32768}, {200000, 100000}, {0, 5},         {70000, 1},     {98304, 131072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << c.file_len << " count " << c.count);
        g_calls.clear();
        make_file(bytes(c.file_len, 3));
        open_read();
        // The 16 extra bytes lie before the target address, so a transfer that ignores the offset
        // overwrites the fill and is found.
        uint8_t* blk = make_block(c.count + 16, 0xC5);
        // A value no case can yield, so the zero-length case shows that the count is really set to
        // 0.
        uint32_t transferred = 12345;
        BlockReadWrite32(f, ptr48_of(sel, 16), c.count, transferred, 0);
        std::vector<call> plan = planned_reads(c.file_len, c.count);
        uint32_t want = 0;
        for (const call& p : plan) want += p.moved;
        EXPECT_EQ(transferred, want);
        EXPECT_EQ(g_calls, plan);
        EXPECT_EQ(IOResult(), 0);
        std::vector<uint8_t> src = bytes(c.file_len, 3);
        for (uint32_t i = 0; i < c.count + 16; ++i) {
            // The i >= 16 test must come first, as i - 16 would wrap around in unsigned
            // arithmetic.
            uint8_t expect = (i >= 16 && i - 16 < want) ? src[i - 16] : 0xC5;
            if (blk[i] != expect) {
                ADD_FAILURE() << "block byte " << i;
                break;
            }
        }
        // The next round reuses f and sel, so both are released here.
        dos::close(f);
        FreeMem32(sel);
    }
}

TEST_F(BlockFile, HundredThousandByteWriteGoesOutInChunks) {
    open_new();
    std::vector<uint8_t> src = bytes(100000, 9);
    uint8_t* blk = make_block(100000, 0);
    std::memcpy(blk, src.data(), src.size());
    uint32_t transferred = 0;
    BlockReadWrite32(f, ptr48_of(sel, 0), 100000, transferred, 1);
    EXPECT_EQ(transferred, 100000u);
    // Three whole chunks make 98304 bytes, which leaves 1696 for the rest.
    const std::vector<call> want = {{1, 32768, 32768}, {1, 32768, 32768}, {1, 32768, 32768}, {1, 1696, 1696}};
    EXPECT_EQ(g_calls, want);
    dos::close(f);
    EXPECT_EQ(file(), src);
}

TEST_F(BlockFile, WriteOfExactlyOneChunkHasNoRest) {
    open_new();
    make_block(32768, 0x11);
    uint32_t transferred = 0;
    BlockReadWrite32(f, ptr48_of(sel, 0), 32768, transferred, 1);
    EXPECT_EQ(transferred, 32768u);
    EXPECT_EQ(g_calls, (std::vector<call>{{1, 32768, 32768}}));
    g_calls.clear();
    // A count of zero must make no transfer at all, yet still replace the old 32768 in
    // transferred.
    BlockReadWrite32(f, ptr48_of(sel, 0), 0, transferred, 1);
    EXPECT_EQ(transferred, 0u);
    EXPECT_TRUE(g_calls.empty());
    dos::close(f);
    EXPECT_EQ(file(), std::vector<uint8_t>(32768, 0x11));
}

TEST_F(BlockFile, WithoutABounceBufferNothingHappens) {
    make_file(bytes(50000, 1));
    open_read();
    uint8_t* blk = make_block(50000, 0x77);
    bool old = set_bounce_buffer_available(false);
    uint32_t transferred = 99;
    BlockReadWrite32(f, ptr48_of(sel, 0), 50000, transferred, 0);
    // Put back before the checks, since the setting outlives this test.
    set_bounce_buffer_available(old);
    EXPECT_EQ(transferred, 0u);
    EXPECT_TRUE(g_calls.empty());
    // The file position has not moved either, which is why the repeated request below can read all
    // 50000 bytes from the start.
    EXPECT_EQ(dos::filepos(f), 0);
    EXPECT_EQ(std::count(blk, blk + 50000, 0x77), 50000);
    // Available again: the same request now works.
    BlockReadWrite32(f, ptr48_of(sel, 0), 50000, transferred, 0);
    EXPECT_EQ(transferred, 50000u);
}

TEST_F(BlockFile, WriteThatHitsTheFileSizeLimitStopsAfterTheShortChunk) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    open_new();
    std::vector<uint8_t> src = bytes(100000, 5);
    std::memcpy(make_block(100000, 0), src.data(), src.size());
    // The size limit is set in a child so that it does not bind the test process. The child's
    // g_calls is its own copy, so the results come back as printed text.
    test::child_result r = test::run_in_child([&] {
        // Ignored, because by default this signal would end the child when a write goes beyond the
        // limit.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{40000, 40000};
        setrlimit(RLIMIT_FSIZE, &lim);
        uint32_t transferred = 0;
        BlockReadWrite32(f, ptr48_of(sel, 0), 100000, transferred, 1);
        std::printf("%u %zu %u %u\n", transferred, g_calls.size(), unsigned(IOResult()),
                    g_calls.size() > 1 ? g_calls[1].moved : 0u);
    });
    // The first chunk fits whole and the second gets 40000 - 32768 = 7232 bytes; being short, it
    // ends the transfer before a third request.
    EXPECT_EQ(r.out, "40000 2 0 7232\n"); // full disk: only a short count, no error
    dos::close(f);
    EXPECT_EQ(file(), std::vector<uint8_t>(src.begin(), src.begin() + 40000));
}

TEST_F(BlockFile, RefusedTransfersLeaveTheErrorPendingAndMoveNothing) {
    make_file(bytes(1000, 2));
    open_read();
    make_block(1000, 0);
    uint32_t transferred = 5;
    BlockReadWrite32(f, ptr48_of(sel, 0), 1000, transferred, 1); // read-only file
    EXPECT_EQ(transferred, 0u);
    // Reading the result also clears it, so the next request starts without a pending error.
    EXPECT_EQ(IOResult(), dos::io_access_denied);
    BlockReadWrite32(f, ptr48_of(sel, 0), 1000, transferred, 7); // no such mode
    EXPECT_EQ(transferred, 0u);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(file(), bytes(1000, 2));
}

TEST_F(BlockFile, CountsAreBytesWhateverTheRecordSize) {
    make_file(bytes(5000, 4));
    dos::assign(f, name());
    dos::reset(f, 128);
    ASSERT_EQ(IOResult(), 0);
    uint8_t* blk = make_block(1100, 0xEE);
    uint32_t transferred = 0;
    // 1000 is no multiple of 128, so rounding to whole records would show in the count. The
    // untouched byte after the data shows that the count was not taken as records.
    BlockReadWrite32(f, ptr48_of(sel, 0), 1000, transferred, 0);
    EXPECT_EQ(transferred, 1000u);
    EXPECT_EQ(f.RecSize, 128);
    std::vector<uint8_t> src = bytes(5000, 4);
    EXPECT_EQ(std::memcmp(blk, src.data(), 1000), 0);
    EXPECT_EQ(blk[1000], 0xEE);
}

} // namespace
} // namespace pelrin
