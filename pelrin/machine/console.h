// The console of the stand-in PC, as DOS programs had it: text written to it goes to the process's
// standard output as it stands (so logs and pipes see every byte) and onto the text screen at
// B800h:0, at the cursor the video BIOS keeps in the BIOS data area, in light grey on black.
//
// On the text screen a carriage return goes back to the start of the line, a line feed starts the
// next line (as a terminal shows a program's line ends), backspace steps back, a tab moves to the
// next multiple of 8 columns, a bell is not shown, and writing past the bottom row scrolls the
// screen up. The screen's rows and columns are the BIOS data area's (80x25, or 80x50 with the 8x8
// character set). While the card shows a graphics mode the text screen is left alone: the text
// goes to standard output only.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelrin::machine {

// Standard output gets the text through the C stream (buffered as stdout is; halt flushes it).
void console_write(std::string_view text);
// Clears the text screen (cursor to the top left) and, where standard output is a terminal, the
// terminal too. A pipe or file keeps every line.
void console_clear();

constexpr uint8_t console_attribute = 0x07; // light grey on black

} // namespace pelrin::machine

namespace pelrin {
using machine::console_clear;
using machine::console_write;
} // namespace pelrin
