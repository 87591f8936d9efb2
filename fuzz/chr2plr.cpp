// The CHR reader of the stroked-font converter on arbitrary bytes: never a read outside the
// file, and every font it accepts is consistent.
#include <cstdlib>
#include <cstring>

#include "tools/chr2plr/chr_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > chr2plr::max_input) return 0;
    std::vector<uint8_t> file(data, data + size);
    auto font = chr2plr::convert(file);
    if (!font) return 0;
    const auto& h = font->head;
    const size_t count = size_t(h.endchar) - h.startchar + 1;
    if (size_t(h.size) != font->data.size() || font->data.size() > chr2plr::max_output) std::abort();
    for (size_t i = 0; i < count; ++i) {
        uint32_t ofs;
        std::memcpy(&ofs, &font->data[4 * i], 4);
        if (ofs + 4 > font->data.size()) std::abort();
        uint16_t points;
        std::memcpy(&points, &font->data[ofs + 2], 2);
        if (ofs + 4 + 3 * size_t(points) > font->data.size()) std::abort();
    }
    return 0;
}
