// Fuzzes the memory and file streams with a program of operations taken from the input: each
// step is an operation byte and a 32-bit operand. After every step the stream must keep its
// promises (position within the stream, no more bytes moved than asked, a sticky first error),
// and the checked build traps any access outside the blocks.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pelrin/start/startup.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

using namespace pelrin;

namespace {

constexpr int32_t kBuf = 70000; // larger than two transfer chunks

std::string g_file;

int32_t operand(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void run(TStream32& s, TSelector buf, const uint8_t* data, size_t size, bool mem) {
    for (size_t i = 0; i + 5 <= size; i += 5) {
        const uint8_t op = data[i] % 8;
        int32_t arg = operand(data + i + 1);
        // Counts stay inside the caller's buffer (negative ones are kept: they must be refused).
        int32_t count = arg < 0 ? arg : arg % (kBuf + 1);
        const int16_t before = s.Status;
        const int32_t pos = s.GetPos();
        int32_t moved = 0;
        switch (op) {
        case 0:
            moved = s.Read32(ptr48_of(buf, 0), count);
            break;
        case 1:
            moved = s.Write32(ptr48_of(buf, 0), count);
            break;
        case 2:
            s.Seek(arg % (2 * kBuf + 1));
            break;
        case 3:
            s.Seek(mem || arg < 0 ? arg : arg % (2 * kBuf + 1));
            break; // files stay small
        case 4:
            s.Truncate();
            break;
        case 5: {
            uint8_t small[300];
            s.Read(small, uint16_t(uint32_t(arg) % 300));
            break;
        }
        case 6:
            s.Write(selbase(buf), uint16_t(uint32_t(arg) % 300));
            break;
        case 7:
            s.Status = stOk; // the caller clears the error to go on
            s.ErrorInfo = 0;
            break;
        }
        check(moved >= 0 && (count < 0 ? moved == 0 : moved <= count));
        if (before != stOk && op != 7) {
            check(s.Status == before && moved == 0 && s.GetPos() == pos);
        }
        if (mem) {
            auto& m = static_cast<TMemStream32&>(s);
            check(m.Position >= 0 && m.Position <= m.Size);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_library();
    g_file = "/tmp/fuzz_stream32_" + std::to_string(getpid()) + ".bin";
    std::atexit([] { unlink(g_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    TSelector buf = 0;
    GetMem32(buf, kBuf);
    std::memset(selbase(buf), 0x5A, kBuf);

    const int32_t mem_size = int32_t(data[0]) * 300;
    TMemStream32 m;
    m.Init(Pointer48{}, mem_size);
    if (m.Status == stOk) run(m, buf, data + 2, size - 2, true);
    m.Done();

    TFileStream32 f;
    if (f.Init(g_file, data[1] & 1 ? stCreate : stOpen) || f.Init(g_file, stCreate))
        run(f, buf, data + 2, size - 2, false);
    f.Done();

    FreeMem32(buf);
    return 0;
}
