// Conventional memory of the stand-in PC: the first megabyte with the BIOS data area, the colour
// text memory and the video BIOS's own read-only area, and the DPMI host's services for buffers
// below 1 MiB and selectors of real-mode segments.
#pragma once

#include <cstdint>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

// DPMI: `bytes` of conventional memory; the result holds the real-mode segment in its high word
// and a selector for the block in its low word, 0 when no memory is left.
uint32_t GlobalDosAlloc(uint32_t bytes);
void GlobalDosFree(TSelector sel);
// A selector for a real-mode segment (64 KiB from segment * 16); the same one for the same segment.
TSelector GetRMSelector(uint16_t segment);

namespace machine {

constexpr uint32_t conventional_size = 0x100000;
constexpr uint32_t bda = 0x400; // BIOS data area (segment 40h)
constexpr uint32_t bda_video_mode = 0x449;
constexpr uint32_t bda_columns = 0x44A;
constexpr uint32_t bda_page_size = 0x44C;    // length of the display buffer in bytes
constexpr uint32_t bda_cursor = 0x450;       // page 0: column, row
constexpr uint32_t bda_cursor_shape = 0x460; // last line, first line (bit 5: hidden)
constexpr uint32_t bda_ticks = 0x46C;
constexpr uint32_t bda_midnight = 0x470; // not 0: midnight has passed since the count was last read
constexpr uint32_t bda_rows = 0x484;     // rows - 1
constexpr uint32_t bda_char_height = 0x485;
constexpr uint32_t text_memory = 0xB8000;
constexpr uint32_t text_memory_size = 0x8000;
constexpr uint32_t bios_rom = 0xC0000; // where the video BIOS keeps its strings and mode list

// Host address of conventional memory (linear 0).
uint8_t* lowmem();
uint16_t peek16(uint32_t linear);
void poke16(uint32_t linear, uint16_t v);
uint32_t peek32(uint32_t linear);
void poke32(uint32_t linear, uint32_t v);
// A real-mode far pointer (segment in the high word) as a linear address.
inline uint32_t far_to_linear(uint32_t farptr) { return (farptr >> 16) * 16 + (farptr & 0xFFFF); }

// Refreshes the BIOS tick count at 0040h:006Ch from the interval timer (pelrin/platform/pit_clock.h),
// and the midnight flag at 0040h:0070h when the count has restarted since. On the real clock a
// thread of the machine also refreshes them 18.2 times a second, as the timer's interrupt did.
void update_bios_ticks();
// The BIOS's time of day (INT 1Ah): the tick count and the midnight flag; function 0 clears the
// flag as it reads it.
void time_of_day_bios(uint8_t function, uint32_t& ticks, uint8_t& midnight);

void start_conventional();

} // namespace machine
} // namespace pelrin
