// Transfers between an untyped file and a large block, through a bounce buffer on the ordinary
// heap (the file layer reads into ordinary memory only).
#include "pelrin/platform/newfrontier_file.h"

#include <cstring>
#include <memory>
#include <new>

#include "pelrin/platform/dosfile.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {
namespace {
constinit bool g_bounce_available = true;
} // namespace

bool set_bounce_buffer_available(bool available) {
    bool old = g_bounce_available;
    g_bounce_available = available;
    return old;
}

void BlockReadWrite32(FileRec& f, TSelOfs32 pos, uint32_t count, uint32_t& transferred, uint8_t mode) {
    transferred = 0;
    if (mode > 1) return;
    const uint32_t chunks = count / block_transfer_chunk;
    const uint32_t rest = count % block_transfer_chunk;
    uint32_t last = block_transfer_chunk;

    std::unique_ptr<uint8_t[]> bounce;
    if (g_bounce_available) bounce.reset(new (std::nothrow) uint8_t[block_transfer_chunk]);
    if (!bounce) return;
    // Counts are bytes whatever record size the file was opened with; a larger record would
    // overrun the bounce buffer.
    const uint16_t recsize = f.RecSize;
    f.RecSize = 1;

    auto one = [&](uint32_t n) -> uint32_t {
        uint32_t got = 0;
        if (mode == 0) {
            dos::blockread(f, bounce.get(), n, &got);
            if (got) std::memcpy(ptr48(pos, got), bounce.get(), got); // one resolve per chunk
        } else {
            std::memcpy(bounce.get(), ptr48(pos, n), n);
            dos::blockwrite(f, bounce.get(), n, &got);
        }
        return got;
    };

    for (uint32_t i = 0; i < chunks; ++i) {
        last = one(block_transfer_chunk);
        pos.Offset32 += block_transfer_chunk;
        transferred += last;
        if (last < block_transfer_chunk) break;
    }
    if (last == block_transfer_chunk && rest > 0) transferred += one(rest);
    f.RecSize = recsize;
}

} // namespace pelrin
