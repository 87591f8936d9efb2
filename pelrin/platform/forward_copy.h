// A forward copy with the result of the 32-bit-unit loop of the copy routines: whole four-byte
// units from low to high addresses, then the last 0-3 bytes. Where the destination lies 1-3 bytes
// above the source the units read bytes before the previous unit's write lands on them, exactly
// as the word loop does; every other case is an ordinary copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pelrin {

inline void forward_copy(uint8_t* dst, const uint8_t* src, size_t n) {
    if (dst <= src || dst >= src + n) {
        if (dst == src) return;
        std::memmove(dst, src, n); // no forward overlap: any copy order gives the same bytes
        return;
    }
    size_t gap = size_t(dst - src);
    size_t i = 0;
    if (gap >= 4) {
        // Each unit reads bytes that earlier units already wrote: a byte-by-byte forward copy.
        for (; i < n; ++i) dst[i] = src[i];
        return;
    }
    for (; i + 4 <= n; i += 4) {
        uint32_t w;
        std::memcpy(&w, src + i, 4);
        std::memcpy(dst + i, &w, 4);
    }
    for (; i < n; ++i) dst[i] = src[i];
}

} // namespace pelrin
