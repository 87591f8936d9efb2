// Fuzzes the TrueType font object: the input is written to a file and opened as a face; the last
// byte picks the point size and the one before it a second size tried after the first (large ones
// are refused and must leave the font as it was). Every glyph is rendered into the 1-bit font,
// then measured and drawn.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pelrin/all.h"
#include "pelrin/core/images.h"
#include "pelrin/font/pl_font.h"

using namespace pelrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_ttf_" + std::to_string(getpid()) + ".ttf";
    static const bool budget = [] {
        set_memory_budget(64u << 20);
        return true;
    }();
    (void)budget;
    if (size > (1u << 20)) return 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    static constexpr double sizes[] = {7, 12, 24, 3.5, 40, 1, 0, 9, 72, 150, 200, 5, 16, 11, 8, 1e6};
    tttf font;
    if (font.init(path)) {
        font.setfontsize(sizes[size ? data[size - 1] % 16 : 0]);
        font.setfontsize(sizes[size > 1 ? data[size - 2] % 16 : 0]);
        timage img{};
        if (openimage(img, 64, 32, 32, 1, 0) == 0) {
            tplmem surf;
            if (surf.init(img)) {
                std::string all;
                for (int c = 1; c < 256; ++c) all.push_back(char(c));
                font.width(all);
                font.height(all);
                font.write(surf, 0, 0, all, 0xFFFFFF);
                font.write(surf, 2, 3, "Pelrin", 0xFF);
                surf.close();
            }
            closeimage(img);
        }
        font.close();
    }
    return 0;
}
