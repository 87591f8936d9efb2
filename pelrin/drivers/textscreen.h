// The text screen a program was started from: saved before a graphics mode is set and put back,
// with its cursor, video mode and character height, when the graphics mode is left.
#pragma once

#include <cstdint>

namespace pelrin {

struct ttextcursor {
    int32_t x = 0; // column
    int32_t y = 0; // row
};

struct ttextscreen {
    uint8_t* data = nullptr; // heap copy of the text display memory
    bool grabbed = false;
    ttextcursor cpos;
    uint16_t size = 0; // bytes saved
    uint16_t mode = 0; // low byte: BIOS video mode; high byte: character height
};

extern constinit ttextscreen textscreen;

void textscreen_get();     // nothing when a copy is already held
void textscreen_put();     // restores and releases the copy; nothing when none is held
void textscreen_discard(); // releases the copy without restoring

} // namespace pelrin
