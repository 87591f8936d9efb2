// Fuzzes the PLR font reader: loadfont into a bare record and the font object's constructor over
// a memory stream, then width, height and write of every code on a small surface. The last bytes
// of the input pick the angle, the text flags, the size (sub-font or scale) and the surface depth.
#include <cstdint>
#include <cstring>
#include <string>

#include "pelrin/all.h"
#include "pelrin/core/images.h"
#include "pelrin/font/pl_font.h"

using namespace pelrin;

namespace {

bool stream_over(TMemStream32& s, TSelector& sel, const uint8_t* data, size_t size) {
    GetMem32(sel, int32_t(size + 1));
    if (sel == 0) return false;
    if (size) std::memcpy(selbase(sel), data, size);
    s.Init(ptr48_of(sel, 0), int32_t(size));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budget = [] {
        set_memory_budget(64u << 20);
        return true;
    }();
    (void)budget;
    if (size > (1u << 20)) return 0;
    const uint8_t knob = size ? data[size - 1] : 0;
    const uint8_t knob2 = size > 1 ? data[size - 2] : 0;

    // The bare loader.
    {
        TSelector sel = 0;
        TMemStream32 s;
        if (!stream_over(s, sel, data, size)) return 0;
        tfont f{};
        loadfont(s, f);
        f.flags &= ~fnlocked;
        closefont(f);
        FreeMem32(sel);
    }

    // The object, measured and drawn.
    TSelector sel = 0;
    TMemStream32 s;
    if (!stream_over(s, sel, data, size)) return 0;
    tplr font;
    const bool ok = font.init(s);
    s.Done();
    FreeMem32(sel);
    if (!ok) return 0;

    static constexpr double angles[] = {0, 90, 270, 45, 180, 0, 0, 0};
    static constexpr int32_t flag_sets[] = {0,
                                            textunderline | textstrikeout,
                                            textadd,
                                            textsub,
                                            textantialias,
                                            textadd | textsub | textunderline,
                                            0,
                                            textstrikeout};
    static constexpr uint16_t depths[] = {32, 16, 15, 24};
    font.fnangle = angles[knob & 7];
    font.setfontattributes(knob2 % 3, (knob2 >> 2) % 3, flag_sets[(knob >> 3) & 7]);
    font.setfontsize(double(knob2 >> 5) * 0.75);

    timage img{};
    if (openimage(img, 48, 24, depths[(knob >> 6) & 3], 1, 0) != 0) return 0;
    {
        tplmem surf;
        if (surf.init(img)) {
            setviewport(surf, 2, 3, 40, 20);
            std::string all;
            for (int c = 1; c < 256; ++c) all.push_back(char(c));
            font.width(all);
            font.height(all);
            font.write(surf, 0, 0, all, -1);
            for (int c = 0; c < 256; ++c) {
                const std::string one(1, char(c));
                const int32_t w = font.width(one);
                const int32_t h = font.height(one);
                font.write(surf, (c * 7) % 50 - 8, (c * 3) % 30 - 6, one,
                           int32_t(0x00FFFFFFu ^ (uint32_t(w) + uint32_t(h))));
            }
            surf.close();
        }
    }
    closeimage(img);
    font.close();
    return 0;
}
