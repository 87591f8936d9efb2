// The text screen as the stand-in PC's monitor shows it: the characters and attributes of the
// colour text memory in the rows the BIOS keeps, drawn with the built-in character set, with
// blinking characters and the cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "pelrin/machine/display.h"

namespace pelrin::machine {

// The 16 colours of text attributes, 0x00RRGGBB.
extern const uint32_t text_colours[16];

// How long the cursor and blinking characters stay on (and then off), as a VGA at 70 Hz has
// them: 8 and 16 refreshes.
constexpr int64_t cursor_blink_ns = 114285714;
constexpr int64_t char_blink_ns = 228571429;

// What the monitor shows of the text screen, read from conventional memory.
struct text_layout {
    uint32_t columns = 80, rows = 25, char_height = 16;
    uint32_t cursor_column = 0, cursor_row = 0;
    int32_t cursor_first = -1, cursor_last = -1; // scan lines of the cell; -1: no cursor
};
text_layout read_text_layout();

// Keeps a picture of the text screen and redraws only the cells that changed since the last call.
class text_renderer {
  public:
    // Brings `f` up to date for the time `now_ns` (blink phases); false when nothing changed.
    bool update(frame& f, int64_t now_ns);
    // The next update draws every cell (after `f` was given to someone else or was changed).
    void invalidate() { cells_.clear(); }

  private:
    text_layout layout_{};
    std::vector<uint32_t> cells_; // what each cell shows: character, attribute, blink and cursor state
};

} // namespace pelrin::machine
