// The stand-in PC's real-mode services: the video BIOS (interrupt 10h) with the text-mode
// functions the library uses and the VBE functions 4F00h-4F07h on the virtual card.
#pragma once

#include <cstdint>

#include "pelrin/machine/vbe_records.h"

namespace pelrin::machine {

// What DPMI function 0300h does: runs real-mode interrupt `intno` with `regs`. False when the
// stand-in PC has no handler for that interrupt.
bool simulate_realmode_int(uint8_t intno, trealregs& regs);

// Interrupt 10h.
void video_bios(trealregs& regs);

// The text mode of the BIOS: mode 3, 80 columns, 25 rows of 16-line characters (50 rows of 8).
void bios_set_text_mode(bool clear);

} // namespace pelrin::machine
