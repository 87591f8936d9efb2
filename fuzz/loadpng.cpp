// Fuzzes the PNG reader over a memory stream. The last byte of the input picks the depth asked
// for, so every row-delivery path is reached, and whether the chunk CRCs are put right first,
// so that mutations get past the CRC checks; the memory budget keeps huge headers cheap.
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "pelrin/core/images.h"
#include "pelrin/core/startup.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

using namespace pelrin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_library();
    set_memory_budget(96u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (8u << 20)) return 0;
    static constexpr int32_t depths[][2] = {{32, 0}, {0, ldauto}, {16, lddither},
                                            {24, 0}, {15, 0},     {8, ldalpha}};
    const auto& pick = depths[size ? data[size - 1] % 6 : 0];

    TSelector sel = 0;
    GetMem32(sel, int32_t(size + 1));
    if (sel == 0) return 0;
    uint8_t* file = selbase(sel);
    if (size) std::memcpy(file, data, size);
    if (size && (data[size - 1] & 0x80)) {
        for (size_t pos = 8; pos + 12 <= size;) {
            const uint32_t len = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                                 uint32_t(file[pos + 2]) << 8 | file[pos + 3];
            if (len > size - pos - 12) break;
            const uint32_t crc = uint32_t(crc32(0, file + pos + 4, uInt(len + 4)));
            for (int i = 0; i < 4; ++i) file[pos + 8 + len + i] = uint8_t(crc >> (24 - 8 * i));
            pos += 12 + len;
        }
    }
    TMemStream32 s;
    s.Init(ptr48_of(sel, 0), int32_t(size));
    timage img{};
    loadpng(s, img, pick[0], pick[1]);
    closeimage(img);
    FreeMem32(sel);
    return 0;
}
