// Shared body of the picture readers' fuzz targets: the input is the file, except its last byte,
// which picks the depth asked for (and the flags). The memory budget keeps huge headers cheap.
#pragma once

#include <cstdint>
#include <cstring>

#include "pelrin/core/images.h"
#include "pelrin/start/startup.h"
#include "pelrin/image/formats/readers.h"
#include "pelrin/platform/newfrontier.h"

namespace picture_fuzz {

using namespace pelrin;

constexpr int32_t depths[][2] = {{32, 0}, {0, ldauto}, {16, lddither}, {24, 0},
                                 {15, 0}, {8, 0},      {4, 0},         {8, ldalpha}};

inline void init() {
    start_library();
    set_memory_budget(96u << 20);
}

inline int run(const uint8_t* data, size_t size, formats::reader_proc reader) {
    if (size == 0 || size > (4u << 20)) return 0;
    const int pick = data[size - 1] % 8;
    --size;
    // The reader gets the bytes in a block of their own size, so that a read past the end is seen.
    TSelector sel = 0;
    GetMem32(sel, int32_t(size + 1));
    if (sel == 0) return 0;
    if (size) std::memcpy(selbase(sel), data, size);
    timage img{};
    reader(selbase(sel), uint32_t(size), img, depths[pick][0], depths[pick][1]);
    // A second load into the image just made: the path that reuses it.
    if (image_opened(img)) reader(selbase(sel), uint32_t(size), img, 32, 0);
    closeimage(img);
    FreeMem32(sel);
    return 0;
}

} // namespace picture_fuzz
