// The screen surface: a drawing surface bound to the display in a video mode that the active
// display driver sets; closing it returns to the text screen that was there before.
#pragma once

#include <cstdint>

#include "pelrin/core/surfaces.h"

namespace pelrin {

struct tplscreen : tpelrin {
    bool pagewait = false;
    bool mode_open = false; // this surface has a video mode set

    ~tplscreen() { close(); }
    // xres x yres at bpp (15, 16, 24, 32 or a colour class); flags mdbanked, mdnoaccel, mdbestfit.
    // A 24-bit mode that would end up banked is refused: there are no banked 24-bit routines.
    bool init(int32_t xres, int32_t yres, int32_t bpp, int32_t flags);
    void close();
};

} // namespace pelrin
