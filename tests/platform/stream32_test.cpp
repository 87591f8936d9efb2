/*
 * Tests the 32-bit stream classes over memory and over files, then the untyped file layer beneath
 * the file streams. Both streams share one error rule: the first failure sets Status and
 * ErrorInfo, and later transfers, seeks and truncations do nothing until the caller clears it. The
 * tests run Init, then transfers, then Done, and compare the bytes with a pattern computed from
 * offset and seed, so a wrong position shows as well as a wrong count. In the file layer an error
 * instead waits in InOutRes until IOResult takes it.
 */
#include "pelrin/platform/stream32.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelrin/platform/dosfile.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {
namespace {

// A block of `n` bytes filled with a pattern that depends on the offset and a seed.
struct block {
    TSelector sel = 0;
    uint32_t size = 0;
    explicit block(uint32_t n, uint8_t seed = 0) : size(n) {
        GetMem32(sel, int32_t(n));
        for (uint32_t i = 0; i < n; ++i) selbase(sel)[i] = uint8_t(i * 7 + seed);
    }
    ~block() { FreeMem32(sel); }
    uint8_t* p() const { return selbase(sel); }
    Pointer48 at(uint32_t off = 0) const { return ptr48_of(sel, off); }
};

// The same formula as in the block constructor, and the two must stay alike because expected bytes
// are computed here. As 7 is odd, 256 consecutive offsets give 256 different values.
uint8_t pattern(uint32_t i, uint8_t seed) { return uint8_t(i * 7 + seed); }

std::string temp_dir() {
    char t[] = "/tmp/plnstXXXXXX";
    const char* d = mkdtemp(t);
    return d ? d : "/tmp";
}

std::vector<uint8_t> slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so its length afterwards is exactly that of the vector.
void spit(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> pattern_bytes(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = pattern(i, seed);
    return v;
}

// --- memory streams -------------------------------------------------------------------------------

struct mem_read_case {
    int32_t size, pos, count;
    int32_t result, new_pos; // what the stated clipping rule gives
    // Written for the read direction. The write pass expects the same count and position but
    // stWriteError in place of stReadError.
    int16_t status;
};

TEST(MemStream, ReadAndWriteClipAtTheEndAndReportBytesMoved) {
    // The count is clipped to size - pos: 95 + 10 in a stream of 100 moves 5 and reports an error.
    // Asking for 0 at the end is no error, and a negative count moves nothing but is one. The
    // 70000-byte case moves 69000 bytes, more than a 16-bit count can hold.
    const mem_read_case cases[] = {
        {100, 95, 10, 5, 100, stReadError}, {100, 0, 100, 100, 100, stOk},
        {100, 100, 0, 0, 100, stOk},        {100, 100, 1, 0, 100, stReadError},
        {100, 50, -1, 0, 50, stReadError},  {100, 0, 0, 0, 0, stOk},
        {100, 99, 1, 1, 100, stOk},         {70000, 1000, 69500, 69000, 70000, stReadError},
    };
    for (const auto& c : cases) {
        for (int writing = 0; writing < 2; ++writing) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << " pos " << c.pos << " count " << c.count
                                            << (writing ? " write" : " read"));
            // Different seeds for stream and buffer, so each byte of the target shows whether it
            // was overwritten or kept.
            block mem(uint32_t(c.size), 1), other(uint32_t(c.size), 2);
            TMemStream32 s;
            ASSERT_TRUE(s.Init(mem.at(), c.size));
            EXPECT_FALSE(s.Created);
            s.Seek(c.pos);
            ASSERT_EQ(s.Status, stOk);
            int32_t got = writing ? s.Write32(other.at(), c.count) : s.Read32(other.at(), c.count);
            EXPECT_EQ(got, c.result);
            EXPECT_EQ(s.Position, c.new_pos);
            EXPECT_EQ(s.GetPos(), c.new_pos);
            EXPECT_EQ(s.GetSize(), c.size); // never grows
            EXPECT_EQ(s.Status, c.status == stOk ? stOk : (writing ? stWriteError : stReadError));
            EXPECT_EQ(s.ErrorInfo, 0);
            // Exactly `result` bytes moved from stream offset pos to buffer offset 0 (or back).
            const uint8_t* dst = writing ? mem.p() : other.p();
            for (int32_t i = 0; i < c.size; ++i) {
                // A write lands at pos in the stream memory, while a read lands at 0 in the
                // buffer. Bytes outside the moved range must still show the target's own seed.
                bool moved_to = writing ? (i >= c.pos && i < c.pos + c.result) : i < c.result;
                uint8_t want = moved_to ? pattern(uint32_t(writing ? i - c.pos : c.pos + i), writing ? 2 : 1)
                                        : pattern(uint32_t(i), writing ? 1 : 2);
                if (dst[i] != want) {
                    ADD_FAILURE() << "byte " << i;
                    break;
                }
            }
        }
    }
}

TEST(MemStream, FirstErrorSticksUntilTheCallerClearsIt) {
    block mem(100, 3), buf(100, 4);
    TMemStream32 s;
    s.Init(mem.at(), 100);
    s.Seek(95);
    EXPECT_EQ(s.Read32(buf.at(), 10), 5);
    ASSERT_EQ(s.Status, stReadError);
    // Everything is ignored now, also requests that would succeed.
    EXPECT_EQ(s.Read32(buf.at(), 1), 0);
    EXPECT_EQ(s.Write32(buf.at(), 1), 0);
    s.Seek(10);
    s.Truncate();
    // The seek to 10 was dropped, so the position is still where the short read left it.
    EXPECT_EQ(s.Position, 100);
    EXPECT_EQ(s.Status, stReadError);
    EXPECT_EQ(mem.p()[99], pattern(99, 3));
    // Clearing the fields directly is enough to revive the stream. The position was kept, so the
    // next seek and read work as usual.
    s.Status = stOk;
    s.ErrorInfo = 0;
    s.Seek(10);
    EXPECT_EQ(s.Read32(buf.at(), 2), 2);
    EXPECT_EQ(buf.p()[0], pattern(10, 3));
    EXPECT_EQ(s.Status, stOk);
}

TEST(MemStream, SeekAllowsZeroToSizeAndTruncateAlwaysFails) {
    struct seek_case {
        int32_t pos;
        bool ok;
    };
    // Position 100 is allowed because it is the end of the stream, where a write would move
    // nothing. The two extreme values guard against range checks that overflow.
    const seek_case cases[] = {{0, true},    {1, true},   {99, true},         {100, true},
                               {101, false}, {-1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    block mem(100);
    for (const auto& c : cases) {
        TMemStream32 s;
        s.Init(mem.at(), 100);
        // A nonzero start makes a refused seek visible: the position must stay 40 and not fall
        // back to 0.
        s.Seek(40);
        s.Seek(c.pos);
        EXPECT_EQ(s.Status, c.ok ? stOk : stError) << c.pos;
        EXPECT_EQ(s.Position, c.ok ? c.pos : 40) << c.pos;
        EXPECT_EQ(s.ErrorInfo, 0);
    }
    TMemStream32 s;
    s.Init(mem.at(), 100);
    s.Truncate();
    EXPECT_EQ(s.Status, stError);
    EXPECT_EQ(s.Size, 100);
}

TEST(MemStream, OwnBlockIsTakenForNullDataAndFreedAtDoneOnly) {
    // Free memory is the measure of ownership here: it must fall by exactly the stream's size and
    // return to this value once the stream is finished.
    const uint32_t before = MaxAvail32();
    {
        TMemStream32 s;
        ASSERT_TRUE(s.Init(Pointer48{}, 5000));
        EXPECT_TRUE(s.Created);
        EXPECT_NE(TSelector(s.Data.Selector), 0);
        EXPECT_EQ(selsize(s.Data.Selector), 5000u);
        EXPECT_EQ(MaxAvail32(), before - 5000);
        block src(5000, 9), back(5000, 0);
        EXPECT_EQ(s.Write32(src.at(), 5000), 5000);
        s.Seek(0);
        EXPECT_EQ(s.Read32(back.at(), 5000), 5000);
        EXPECT_EQ(std::memcmp(src.p(), back.p(), 5000), 0);
    } // the destructor does Done
    EXPECT_EQ(MaxAvail32(), before);

    TMemStream32 s;
    s.Init(Pointer48{}, 300);
    s.Done();
    EXPECT_EQ(MaxAvail32(), before);
    // Done clears the selector as well as freeing the block, so the second call below has nothing
    // left to free.
    EXPECT_EQ(TSelector(s.Data.Selector), 0);
    s.Done(); // a second Done frees nothing twice

    // A block of the caller's is never freed; a null pointer of size 0 takes none.
    block mem(64, 5);
    TMemStream32 over;
    over.Init(mem.at(), 64);
    over.Done();
    // The selector still has its size after Done, because a stream laid over the caller's memory
    // never takes ownership.
    EXPECT_EQ(selsize(mem.sel), 64u);
    EXPECT_EQ(mem.p()[63], pattern(63, 5));
    TMemStream32 empty;
    empty.Init(Pointer48{}, 0);
    EXPECT_FALSE(empty.Created);
    EXPECT_EQ(TSelector(empty.Data.Selector), 0);
    TMemStream32 offset_only; // only all six bytes zero are the null pointer
    // A zero selector with offset 16 counts as an address supplied by the caller, so no block is
    // allocated and the offset is kept. Only Init's choice is tested, and the stream is never
    // read.
    offset_only.Init(Pointer48{16, 0}, 100);
    EXPECT_FALSE(offset_only.Created);
    EXPECT_EQ(uint32_t(offset_only.Data.Offset32), 16u);
}

TEST(MemStream, FailedOwnAllocationIsReportedAndLeavesAnEmptyStream) {
    uint32_t old = set_memory_budget(1000);
    TMemStream32 s;
    EXPECT_FALSE(s.Init(Pointer48{}, 100000));
    // Restored before any expectation and before the 16-byte buffer below is allocated.
    set_memory_budget(old);
    EXPECT_EQ(s.Status, stInitError);
    EXPECT_FALSE(s.Created);
    // Size is 0 although 100000 was asked for, so the stream claims no bytes that it has no memory
    // for.
    EXPECT_EQ(s.Size, 0);
    block buf(16);
    EXPECT_EQ(s.Read32(buf.at(), 16), 0);
}

int g_hook_calls = 0;
// Kept to check that the hook receives the stream that failed and not a copy of it.
TStream* g_hook_stream = nullptr;
void count_hook(TStream& s) {
    ++g_hook_calls;
    g_hook_stream = &s;
}

// A stream that overrides the virtual Error, as descendants may.
struct logging_stream : TMemStream32 {
    std::vector<std::pair<int16_t, int16_t>> seen;
    // Records the call and then hands it to the inherited version, so that the ordinary status
    // handling and the hook still run.
    void Error(int16_t Code, int16_t Info) override {
        seen.emplace_back(Code, Info);
        TMemStream32::Error(Code, Info);
    }
};

TEST(StreamErrors, GoThroughTheVirtualErrorAndTheHook) {
    g_hook_calls = 0;
    StreamError = count_hook;
    block mem(10), buf(20);
    logging_stream s;
    s.Init(mem.at(), 10);
    s.Read32(buf.at(), 20);
    s.Read32(buf.at(), 20); // ignored: no second error
    // The hook is a global, so it is removed before the assertion that could leave the test early.
    StreamError = nullptr;
    ASSERT_EQ(s.seen.size(), 1u);
    EXPECT_EQ(s.seen[0].first, stReadError);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_hook_stream, &s);
    // Clears the earlier read error. Otherwise the truncation would be ignored and the missing
    // hook would never be put to the test.
    s.Status = 0;
    s.Truncate(); // no hook installed now: only the status
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(s.Status, stError);
}

TEST(StreamBridge, SixteenBitTransfersReachOrdinaryBuffers) {
    block mem(300, 6);
    TMemStream32 s;
    s.Init(mem.at(), 300);
    uint8_t host[64];
    std::memset(host, 0xEE, sizeof host);
    s.Seek(10);
    // Read and Write take an ordinary host pointer, unlike Read32 and Write32, which take a
    // selector and offset. Both kinds advance the same position, here from 10 to 70.
    s.Read(host, 60);
    EXPECT_EQ(s.Status, stOk);
    EXPECT_EQ(s.Position, 70);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(host[i], pattern(uint32_t(10 + i), 6)) << i;
    EXPECT_EQ(host[60], 0xEE);

    const uint8_t out[5] = {1, 2, 3, 4, 5};
    s.Write(out, 5);
    EXPECT_EQ(std::memcmp(mem.p() + 70, out, 5), 0);
    // Partial at the end: the available bytes arrive, the rest of the buffer is untouched.
    std::memset(host, 0xEE, sizeof host);
    s.Seek(290);
    // Only offsets 290 to 299 exist, so ten bytes arrive and the eleventh buffer byte keeps its
    // filler.
    s.Read(host, 64);
    EXPECT_EQ(s.Status, stReadError);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(host[i], pattern(uint32_t(290 + i), 6));
    EXPECT_EQ(host[10], 0xEE);

    // Many small transfers leave no handles behind.
    TMemStream32 t;
    t.Init(mem.at(), 300);
    // A selector has 16 bits and so at most 65536 values. If each small read left one behind,
    // 70000 rounds would use them up and the allocation below would fail.
    for (int i = 0; i < 70000; ++i) {
        t.Seek(0);
        uint8_t b;
        t.Read(&b, 1);
    }
    EXPECT_EQ(t.Status, stOk);
    TSelector probe = AllocateDescriptor(1);
    EXPECT_NE(probe, 0);
    FreeDescriptor(probe);
}

// --- file streams ---------------------------------------------------------------------------------

class FileStream : public testing::Test {
  protected:
    std::string dir = temp_dir();
    std::string path(const std::string& leaf) const { return dir + "/" + leaf; }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
};

TEST_F(FileStream, OpenFailuresGiveInitErrorWithTheDosCodeAndDoneClosesNothing) {
    struct open_case {
        std::string leaf;
        uint16_t mode;
        int16_t info;
    };
    // A missing file in an existing folder gives 2, while a missing folder on the way gives 3.
    // Opening a directory gives 5 whether for reading or creating.
    const open_case cases[] = {
        {"missing.bin", stOpenRead, 2},
        {"missing.bin", stOpen, 2},
        {"no/such/dir.bin", stOpenRead, 3},
        {"no/file.bin", stCreate, 3},
        {"", stOpenRead, 2},
        {".", stOpenRead, 5},
        {".", stCreate, 5},
        {"x.bin", uint16_t(0x3D03), 12},
    };
    // The file exists, so the last case fails because of its mode value and not because of its
    // name.
    spit(path("x.bin"), {1, 2, 3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        TFileStream32 s;
        EXPECT_FALSE(s.Init(c.leaf.empty() ? "" : path(c.leaf), c.mode));
        EXPECT_EQ(s.Status, stInitError);
        EXPECT_EQ(s.ErrorInfo, c.info);
        // Init must leave the global FileMode at its usual value on the failure path too, or later
        // opens would use the wrong mode.
        EXPECT_EQ(FileMode, 2);
        // With no file open, position and size are -1, which tells this state from a stream that
        // merely has an error set.
        EXPECT_EQ(s.GetPos(), -1);
        EXPECT_EQ(s.GetSize(), -1);
        s.Done();
        EXPECT_EQ(s.Status, stInitError); // no close attempted, so no close error
        // The file layer's pending error must already have been taken, or it would block the next
        // file operation in the program.
        EXPECT_EQ(InOutRes, 0);
    }
}

TEST_F(FileStream, HundredThousandByteWriteGoesInChunksAndReadsBack) {
    // Static so that the lambda can use it without a capture, which lets the lambda convert to the
    // plain function pointer the observer needs. It is cleared because a static survives a
    // repeated run of the test.
    static std::vector<uint32_t> chunks;
    chunks.clear();
    auto old = dos::set_transfer_observer([](uint8_t mode, uint32_t req, uint32_t) {
        if (mode == 1) chunks.push_back(req);
    });
    block src(100000, 11);
    TFileStream32 s;
    ASSERT_TRUE(s.Init(path("big.bin"), stCreate));
    EXPECT_EQ(s.Write32(src.at(), 100000), 100000);
    EXPECT_EQ(s.Status, stOk);
    EXPECT_EQ(s.GetPos(), 100000);
    EXPECT_EQ(s.GetSize(), 100000);
    // Closed before the file is read back independently, and before the observer is replaced.
    s.Done();
    dos::set_transfer_observer(old);
    EXPECT_EQ(chunks, (std::vector<uint32_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(slurp(path("big.bin")), pattern_bytes(100000, 11));

    block back(100000, 0);
    TFileStream32 r;
    ASSERT_TRUE(r.Init(path("big.bin"), stOpenRead));
    EXPECT_EQ(r.Read32(back.at(), 100000), 100000);
    EXPECT_EQ(std::memcmp(back.p(), src.p(), 100000), 0);
    EXPECT_EQ(r.Status, stOk);
}

TEST_F(FileStream, ShortReadDeliversTheRestAndSticks) {
    spit(path("f.bin"), pattern_bytes(1000, 4));
    block buf(1500, 0);
    std::memset(buf.p(), 0xAB, 1500);
    TFileStream32 s;
    ASSERT_TRUE(s.Init(path("f.bin"), stOpenRead));
    s.Seek(200);
    // From position 200 only 800 of the 1000 bytes are left. They are delivered, and the error
    // reports the missing 700.
    EXPECT_EQ(s.Read32(buf.at(), 1500), 800);
    EXPECT_EQ(s.Status, stReadError);
    EXPECT_EQ(s.ErrorInfo, 0); // merely short
    for (int i = 0; i < 800; ++i) ASSERT_EQ(buf.p()[i], pattern(uint32_t(200 + i), 4));
    EXPECT_EQ(buf.p()[800], 0xAB);
    // Sticky: nothing moves, the position stays.
    s.Seek(0);
    EXPECT_EQ(s.Read32(buf.at(), 10), 0);
    // GetPos still answers while the error is set, and it shows that the seek to 0 was ignored.
    EXPECT_EQ(s.GetPos(), 1000);
    EXPECT_EQ(buf.p()[0], pattern(200, 4));
}

TEST_F(FileStream, SixteenBitReadMatchesThirtyTwoBitRead) {
    spit(path("f.bin"), pattern_bytes(3000, 8));
    // The positions after each step are 0, 1, 701 and 2701, and the last request finds only 299
    // bytes. The sequence thus covers an empty, a tiny, two ordinary and a short read.
    const uint16_t counts[] = {0, 1, 700, 2000, 1000};
    TFileStream32 a, b;
    // Two streams on one file, each with its own position, run side by side.
    ASSERT_TRUE(a.Init(path("f.bin"), stOpenRead));
    ASSERT_TRUE(b.Init(path("f.bin"), stOpenRead));
    for (uint16_t n : counts) {
        SCOPED_TRACE(n);
        // One byte more than requested, so the comparison also covers the byte behind the data. It
        // gives the vector a valid element when n is 0 as well.
        std::vector<uint8_t> host(n + 1, 0x5C);
        block blk(n + 1u, 0);
        std::memset(blk.p(), 0x5C, n + 1u);
        a.Read(host.data(), n);
        b.Read32(blk.at(), n);
        EXPECT_EQ(std::memcmp(host.data(), blk.p(), n + 1u), 0);
        EXPECT_EQ(a.Status, b.Status);
        EXPECT_EQ(a.ErrorInfo, b.ErrorInfo);
        EXPECT_EQ(a.GetPos(), b.GetPos());
    }
    EXPECT_EQ(a.Status, stReadError); // 1000 from position 2701 runs out
}

TEST_F(FileStream, ModesDecideWhatMayBeDone) {
    spit(path("f.bin"), pattern_bytes(100, 1));
    block buf(50, 2);
    {
        TFileStream32 s; // read only: writing is refused by the system
        ASSERT_TRUE(s.Init(path("f.bin"), stOpenRead));
        // Opening succeeds and the refusal comes only at the transfer, with code 5 in ErrorInfo. A
        // merely short transfer leaves that field 0.
        EXPECT_EQ(s.Write32(buf.at(), 10), 0);
        EXPECT_EQ(s.Status, stWriteError);
        EXPECT_EQ(s.ErrorInfo, 5);
    }
    {
        TFileStream32 s; // write only: reading is refused
        ASSERT_TRUE(s.Init(path("f.bin"), stOpenWrite));
        EXPECT_EQ(s.Read32(buf.at(), 10), 0);
        EXPECT_EQ(s.Status, stReadError);
        EXPECT_EQ(s.ErrorInfo, 5);
    }
    {
        TFileStream32 s;                                   // read/write keeps the contents
        ASSERT_TRUE(s.Init(path("f.bin"), stOpen | 0x40)); // with a sharing flag
        EXPECT_EQ(s.GetSize(), 100);
        s.Seek(10);
        EXPECT_EQ(s.Write32(buf.at(), 5), 5);
    }
    std::vector<uint8_t> want = pattern_bytes(100, 1);
    // Only offsets 10 to 14 change. The rest of the file must survive opening in stOpen mode.
    for (int i = 0; i < 5; ++i) want[10 + size_t(i)] = pattern(uint32_t(i), 2);
    EXPECT_EQ(slurp(path("f.bin")), want);
    {
        TFileStream32 s; // create empties an existing file
        ASSERT_TRUE(s.Init(path("f.bin"), stCreate));
        EXPECT_EQ(s.GetSize(), 0);
        EXPECT_EQ(s.Read32(buf.at(), 1), 0);
        EXPECT_EQ(s.Status, stReadError);
    }
    EXPECT_TRUE(slurp(path("f.bin")).empty());
}

TEST_F(FileStream, SeekTruncateAndTheirFailures) {
    spit(path("f.bin"), pattern_bytes(5000, 3));
    TFileStream32 s;
    ASSERT_TRUE(s.Init(path("f.bin"), stOpen));
    s.Seek(1234);
    EXPECT_EQ(s.GetPos(), 1234);
    // Cuts at the current position, so the file keeps its first 1234 bytes.
    s.Truncate();
    EXPECT_EQ(s.Status, stOk);
    EXPECT_EQ(s.GetSize(), 1234);
    // A memory stream refuses this. Here it succeeds without making the file longer, as the
    // contents check after Done confirms.
    s.Seek(6000); // beyond the end is a valid position for a file
    EXPECT_EQ(s.Status, stOk);
    s.Seek(-1);
    EXPECT_EQ(s.Status, stError);
    EXPECT_NE(s.ErrorInfo, 0);
    s.Seek(0); // ignored
    // The refused seek to -1 left the position alone, and the sticky error then blocked the seek
    // to 0.
    EXPECT_EQ(s.GetPos(), 6000);
    s.Done();
    EXPECT_EQ(slurp(path("f.bin")), pattern_bytes(1234, 3));

    TFileStream32 r; // cutting a file opened for reading only is refused
    ASSERT_TRUE(r.Init(path("f.bin"), stOpenRead));
    r.Seek(10);
    r.Truncate();
    EXPECT_EQ(r.Status, stError);
    EXPECT_EQ(r.ErrorInfo, 5);
    // The size is unchanged, so the refused cut did nothing to the file.
    EXPECT_EQ(r.GetSize(), 1234);
}

TEST_F(FileStream, NegativeCountsMoveNothing) {
    spit(path("f.bin"), pattern_bytes(100, 3));
    block buf(16);
    for (int writing = 0; writing < 2; ++writing) {
        TFileStream32 s;
        ASSERT_TRUE(s.Init(path("f.bin"), stOpen));
        EXPECT_EQ(writing ? s.Write32(buf.at(), -5) : s.Read32(buf.at(), -5), 0);
        EXPECT_EQ(s.Status, writing ? stWriteError : stReadError);
        // Position 0 shows that a negative count is not taken as a large unsigned one or as a step
        // backwards.
        EXPECT_EQ(s.GetPos(), 0);
    }
    EXPECT_EQ(slurp(path("f.bin")), pattern_bytes(100, 3));
}

TEST_F(FileStream, FullDiskIsAShortWriteWithoutCode) {
    // Writes to this device fail with the disk-full error, which tests the case without filling a
    // real disk. Where it does not exist the test is skipped.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    block buf(40000, 1);
    TFileStream32 s;
    ASSERT_TRUE(s.Init("/dev/full", stOpenWrite));
    EXPECT_EQ(s.Write32(buf.at(), 40000), 0);
    EXPECT_EQ(s.Status, stWriteError);
    // A full disk is reported like any short write: the status is set but no code is given,
    // although the same errno maps to 101 when translated directly.
    EXPECT_EQ(s.ErrorInfo, 0);
}

TEST_F(FileStream, LongNamesReachTheirOwnFiles) {
    // Two names alike in far more than their first 79 characters, and one in a deep folder whose
    // path is longer than a single name may be.
    const std::string stem = path(std::string(74, 'n'));
    const std::string deep = path(std::string(200, 'd'));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    const std::string names[] = {stem + "-size-12.plr", stem + "-size-24.plr",
                                 deep + "/" + std::string(200, 'f')};
    for (uint8_t i = 0; i < 3; ++i) {
        block b(100, i);
        TFileStream32 s;
        ASSERT_TRUE(s.Init(names[i], stCreate)) << i;
        // The record holds at most 79 characters of the name, so it must not be used to find the
        // file again.
        EXPECT_EQ(std::string(s.Data.Name), names[i].substr(0, 79)); // the record's copy, for display
        EXPECT_EQ(s.Write32(b.at(), 100), 100);
        s.Done();
        EXPECT_EQ(s.Status, stOk);
    }
    for (uint8_t i = 0; i < 3; ++i) {
        // Each file holds the pattern of its own index. Had two names met in one file, the earlier
        // contents would have been overwritten.
        EXPECT_EQ(slurp(names[i]), pattern_bytes(100, i)) << i;
        TFileStream32 s;
        ASSERT_TRUE(s.Init(names[i], stOpenRead)) << i;
        EXPECT_EQ(s.GetSize(), 100);
        s.Done();
    }
    struct stat st;
    // No file may exist under the shortened name, which is what opening by the record's copy would
    // have created.
    EXPECT_NE(stat(names[0].substr(0, 79).c_str(), &st), 0);
}

TEST_F(FileStream, NamesTheSystemRefusesAreOpenErrors) {
    const std::string too_long_leaf = path(std::string(300, 'x')); // longer than a name may be
    std::string too_long_path = path("");                          // longer than a path may be
    while (too_long_path.size() < 5000) too_long_path += "sub/";
    too_long_path += "f";
    // As a C string this would end after "zero", so passing it on unchecked would create a file of
    // that shorter name.
    const std::string with_zero = path("zero") + std::string(1, '\0') + "tail";
    for (const std::string& name : {too_long_leaf, too_long_path, with_zero})
        for (uint16_t mode : {stCreate, stOpen}) {
            TFileStream32 s;
            EXPECT_FALSE(s.Init(name, mode)) << name.size();
            EXPECT_EQ(s.Status, stInitError);
            // All three names give the same code in both modes, and none may be shortened until it
            // fits.
            EXPECT_EQ(s.ErrorInfo, dos::io_path_not_found);
            s.Done();
        }
    struct stat st;
    // stat has to fail for the shortened forms, which proves that the create attempts left no file
    // behind.
    EXPECT_NE(stat(too_long_leaf.substr(0, 79).c_str(), &st), 0);
    EXPECT_NE(stat(path("zero").c_str(), &st), 0);
    // The file layer refuses to open a record by a Name that is not the whole name it was given.
    FileRec f;
    dos::assign(f, too_long_leaf);
    dos::rewrite(f, 1);
    EXPECT_EQ(IOResult(), dos::io_path_not_found);
    EXPECT_FALSE(dos::is_open(f));
    EXPECT_NE(stat(too_long_leaf.substr(0, 79).c_str(), &st), 0);
}

TEST_F(FileStream, DoneAndTheDestructorCloseTheHandle) {
    int fd = -1;
    {
        TFileStream32 s;
        ASSERT_TRUE(s.Init(path("a.bin"), stCreate));
        fd = int(s.Data.Handle);
        // F_GETFD is a cheap test of whether a descriptor is open: it returns -1 once the number
        // has been closed.
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    TFileStream32 s;
    ASSERT_TRUE(s.Init(path("a.bin"), stOpen));
    int first = int(s.Data.Handle);
    ASSERT_TRUE(s.Init(path("a.bin"), stOpen)); // a second Init closes the first file
    fd = int(s.Data.Handle);
    // The system may hand the same number out again, which is possible only after the first was
    // closed. If the numbers differ, the first must be found closed.
    EXPECT_TRUE(fd == first || fcntl(first, F_GETFD) == -1);
    s.Done();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(s.Status, stOk);
    // The second Done must not close again, which would set an error or hit a descriptor since
    // reused by something else.
    s.Done(); // once only
    EXPECT_EQ(s.Status, stOk);
}

// --- the untyped file -----------------------------------------------------------------------------

TEST(DosFile, ErrnoMapsToDosCodes) {
    // Several errno values share one code, for example ENOTDIR and ENAMETOOLONG both give 3, so
    // the mapping cannot be reversed. EINVAL gives 1.
    const std::pair<int, uint16_t> cases[] = {
        {0, 0},       {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {EACCES, 5},
        {EPERM, 5},   {EISDIR, 5},   {EBADF, 6},   {ENOMEM, 8},       {ENOSPC, 101}, {EFBIG, 101},
        {EROFS, 150}, {ESPIPE, 156}, {EIO, 162},   {EINVAL, 1},
    };
    for (auto [e, code] : cases) EXPECT_EQ(dos::error_from_errno(e), code) << e;
}

TEST_F(FileStream, PendingErrorBlocksTheFileLayerUntilTaken) {
    spit(path("f.bin"), pattern_bytes(10, 0));
    FileRec f;
    uint8_t buf[20];
    uint32_t got = 77;
    dos::blockread(f, buf, 1, &got); // never assigned
    // A record that was never assigned gives 102, while one assigned but not open gives 103. Each
    // IOResult call also clears the error, without which the next operation would be skipped.
    EXPECT_EQ(IOResult(), 102);
    dos::assign(f, path("f.bin"));
    dos::blockread(f, buf, 1, &got); // not open
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(IOResult(), 103);
    FileMode = 0;
    dos::reset(f, 1);
    FileMode = 2;
    ASSERT_EQ(IOResult(), 0);
    // Without a result pointer a short read has no other way to be reported, so it becomes error
    // 100. With a pointer the caller sees the count instead.
    dos::blockread(f, buf, 20); // short without a result: read past the end
    // Reading InOutRes leaves the error pending, unlike IOResult, and the next lines depend on
    // that.
    EXPECT_EQ(InOutRes, 100);
    dos::seek(f, 0);
    EXPECT_EQ(dos::filepos(f), -1); // everything waits for IOResult
    EXPECT_EQ(IOResult(), 100);
    // The position is 10: the failed read had consumed all ten bytes, and the seek to 0 made while
    // the error was pending had no effect.
    EXPECT_EQ(dos::filepos(f), 10);
    dos::seek(f, 2);
    dos::blockread(f, buf, 5, &got);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(buf[0], pattern(2, 0));
    EXPECT_FALSE(dos::eof(f));
    // Opening an open file again closes the first descriptor.
    int first = int(f.Handle);
    dos::reset(f, 1);
    ASSERT_EQ(IOResult(), 0);
    EXPECT_TRUE(int(f.Handle) == first || fcntl(first, F_GETFD) == -1);
    // Opening again starts from the beginning, although the position was 7 before.
    EXPECT_EQ(dos::filepos(f), 0);
    dos::close(f);
    EXPECT_EQ(IOResult(), 0);
    // A second close is an error at this level, whereas Done on a stream can be repeated without
    // one.
    dos::close(f);
    EXPECT_EQ(IOResult(), 103);
}

TEST_F(FileStream, RecordSizesCountWholeRecords) {
    spit(path("f.bin"), pattern_bytes(1000, 0));
    FileRec f;
    dos::assign(f, path("f.bin"));
    dos::reset(f, 128);
    ASSERT_EQ(IOResult(), 0);
    // 1000 bytes hold seven whole records of 128, or 896 bytes, and the 104 left over do not
    // count.
    EXPECT_EQ(dos::filesize(f), 7);
    std::vector<uint8_t> buf(128 * 10);
    uint32_t got = 0;
    dos::blockread(f, buf.data(), 10, &got);
    EXPECT_EQ(got, 7u); // the partial eighth record is not counted, its bytes arrive
    EXPECT_EQ(buf[999], pattern(999, 0));
    // The position is counted in whole records as well, so it reads 7 although the file pointer
    // has passed the partial record.
    EXPECT_EQ(dos::filepos(f), 7);
    // Seeking is also by record: record 1 starts at byte 128, as the byte check below confirms.
    dos::seek(f, 1);
    dos::blockread(f, buf.data(), 1, &got);
    EXPECT_EQ(buf[0], pattern(128, 0));
    dos::close(f);
    EXPECT_EQ(IOResult(), 0);
}

} // namespace
} // namespace pelrin
