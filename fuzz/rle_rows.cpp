// Fuzzes the run-length row decoders: the first byte picks the decoder, the next two the pixel
// count, the rest is the encoded row. Source and destination blocks are exactly as large as the
// data and the count, so any read or write past either shows up.
#include <cstdint>
#include <cstring>

#include "pelrin/start/startup.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/platform/newfrontier.h"

using namespace pelrin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    static void (*const decoders[])(TSelOfs32, TSelOfs32, uint16_t) = {rle_8, rle_1516, rle_32};
    static const uint32_t bytes[] = {1, 2, 4};
    uint32_t which = data[0] % 3;
    uint16_t count = uint16_t(data[1] | data[2] << 8);
    if (count == 0) count = 1;
    uint32_t rowbytes = uint32_t(size - 3);
    TSelector src = 0, dst = 0;
    GetMem32(src, int32_t(rowbytes ? rowbytes : 1));
    GetMem32(dst, int32_t(count * bytes[which]));
    if (src && dst) {
        if (rowbytes) std::memcpy(selbase(src), data + 3, rowbytes);
        decoders[which](TSelOfs32{0, src}, TSelOfs32{0, dst}, count);
    }
    FreeMem32(src);
    FreeMem32(dst);
    return 0;
}
