// The stand-in PC: what DOS, the DPMI host and the PC's hardware gave the library.
#pragma once

#include "pelrin/machine/card.h"
#include "pelrin/machine/console.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/display.h"
#include "pelrin/machine/keyboard.h"
#include "pelrin/machine/vbe_records.h"
#include "pelrin/machine/video_bios.h"

namespace pelrin::machine {

// Builds the PC: conventional memory, the default card in text mode, the display back end
// (PELRIN_DISPLAY, PELRIN_CAPTURE) and the keyboard (PELRIN_KEYS). Runs right after the memory
// unit, before every other unit.
void start_machine();

} // namespace pelrin::machine
