// The display driver of the system: graphics cards through the VESA BIOS Extension, with a linear
// frame buffer (VBE 2.0 and later) or 64 KiB bank windows.
#pragma once

#include <cstdint>

#include "pelrin/core/drivers.h"
#include "pelrin/machine/vbe_records.h"

namespace pelrin {

struct tmode;

extern constinit tgfxdriver vbedriver;

// Unit state.
extern constinit tvesainfo vesainfo; // of the last detection
extern constinit tmodeinfo modeinfo; // of the last mode queried
extern constinit tmode* modeptr;     // the surface whose mode was set last
extern constinit bool twowins;       // banks are set in both windows
extern constinit uint8_t shifter;    // bank number << shifter = window position

// Real-mode interrupt through the DPMI host; true when the host reports success.
bool intr32(uint8_t intno, trealregs& regs);
bool getvesainfo(tvesainfo& info);                // 4F00h
bool getmodeinfo(tmodeinfo& info, uint16_t mode); // 4F01h
bool initvesamode(uint16_t mode, bool lfb);       // 4F02h

uint16_t detect_vesa();
void fillmodetable_vesa(tmodetable& table);
uint16_t setupvideo_vesa(int32_t modenum, tmode& mode, int32_t flags);
void closevideo_vesa(tmode& mode);
void setbank_vesa(uint16_t bank);
void incbank_vesa();
void decbank_vesa();
void setdisplaypos_vesa(uint16_t x, uint16_t y);
uint16_t setvirtualscreenwidth_vesa(uint16_t width);

void start_drv_vesa();

} // namespace pelrin
