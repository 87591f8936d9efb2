// Fuzzes the PNG reader over a memory stream. The last byte of the input picks the depth asked
// for, so every row-delivery path is reached; the memory budget keeps huge headers cheap.
#include <cstdint>
#include <cstring>

#include "pelrin/all.h"
#include "pelrin/core/images.h"
#include "pelrin/image/pnglib.h"

using namespace pelrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budget = [] {
        set_memory_budget(96u << 20);
        return true;
    }();
    (void)budget;
    if (size > (8u << 20)) return 0;
    static constexpr int32_t depths[][2] = {{32, 0}, {0, ldauto}, {16, lddither}, {24, 0}, {15, 0}, {8, ldalpha}};
    const auto& pick = depths[size ? data[size - 1] % 6 : 0];

    TSelector sel = 0;
    GetMem32(sel, int32_t(size + 1));
    if (sel == 0) return 0;
    if (size) std::memcpy(selbase(sel), data, size);
    TMemStream32 s;
    s.Init(ptr48_of(sel, 0), int32_t(size));
    timage img{};
    loadpng(s, img, pick[0], pick[1]);
    closeimage(img);
    FreeMem32(sel);
    return 0;
}
