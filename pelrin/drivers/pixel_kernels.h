// Which span kernel a span of each pixel format goes to: the plain fill of horizontal spans and
// the fill-mode and pattern kernels of pattern spans (top byte of the flags: 1 subtract, 2 add,
// 4 exclusive-or, anything else plain).
#pragma once

#include <cstdint>

#include "pelrin/core/kernels.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/drivers/pixel_format.h"

namespace pelrin::pixel {

using fillproc = void (*)(TSelOfs32 dst, uint32_t count, uint32_t col);
using pattproc = void (*)(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);

// hline takes its kernel here for each format, and solid_kernel falls back to it. All two-byte
// families share fill16screen because a plain store never looks at where the channels lie.
template <class Px> fillproc plain_fill() {
    if constexpr (Px::family == kind::true32)
        return fill32screen;
    else if constexpr (Px::family == kind::true24)
        return fill24screen;
    else
        return fill16screen;
}

// pline calls this once per span when the pattern is solid, then span_bytes runs the kernel on
// each piece, passing count in bytes, not pixels.
template <class Px> fillproc solid_kernel(uint32_t fillmode, const tmode& m) {
    constexpr kind f = Px::family;
    // Whole values are compared, not bits: flags 0x02000000 give 2 and add, while 0x03000000 gives
    // 3 and fills plainly.
    switch (fillmode) {
    case 1:
        if constexpr (f == kind::true32)
            return subfill_32;
        else if constexpr (f == kind::true24)
            return subfill_24_386;
        else
            return m.bpp == 16 ? fillproc(subfill_16) : fillproc(subfill_15);
    // Saturation depends on the channel layout, so two-byte formats choose by m.bpp at run time.
    // 0x03E0 + 0x0020 = 0x0400 is valid green at 16 bits, but spills into red at 15.
    case 2:
        if constexpr (f == kind::true32)
            return addfill_32;
        else if constexpr (f == kind::true24)
            return addfill_24_386;
        else
            return m.bpp == 16 ? fillproc(addfill_16) : fillproc(addfill_15);
    // Exclusive-or carries nothing between bits, so one two-byte kernel serves both depths.
    case 4:
        if constexpr (f == kind::true32)
            return fillxor_32;
        else if constexpr (f == kind::true24)
            return fillxor_24_386;
        else
            return fillxor_1516;
    default:
        return plain_fill<Px>();
    }
}

// Its kernels also take xphase, which pline advances by the pixels already drawn, so a span split
// at a bank window keeps its pattern in step.
template <class Px> pattproc pattern_kernel(uint32_t fillmode, const tmode& m) {
    constexpr kind f = Px::family;
    switch (fillmode) {
    case 1:
        if constexpr (f == kind::true32)
            return pattsub_32;
        else if constexpr (f == kind::true24)
            return pattsub_24_386;
        else
            return m.bpp == 16 ? pattproc(pattsub_16) : pattproc(pattsub_15);
    case 2:
        if constexpr (f == kind::true32)
            return pattadd_32;
        else if constexpr (f == kind::true24)
            return pattadd_24_386;
        else
            return m.bpp == 16 ? pattproc(pattadd_16) : pattproc(pattadd_15);
    case 4:
        if constexpr (f == kind::true32)
            return pattxor_32;
        else if constexpr (f == kind::true24)
            return pattxor_24_386;
        else
            return pattxor_1516;
    // Unlike solid_kernel, this default must stay a pattern kernel, since a plain fill would
    // ignore the row.
    default:
        if constexpr (f == kind::true32)
            return fillpatt_32;
        else if constexpr (f == kind::true24)
            return fillpatt_24;
        else
            return fillpatt_1516;
    }
}

} // namespace pelrin::pixel
