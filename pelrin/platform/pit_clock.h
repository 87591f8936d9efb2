// The stand-in PC's programmable interval timer, channel 0, and the BIOS tick count it drives.
// The input clock runs at 1193181 Hz and is derived from the machine clock (pelrin/platform/clock.h),
// counted from local midnight at the first use (on the virtual clock from midnight exactly). The counter
// counts down from its reload value (0 stands for 65536); the BIOS tick count goes up by one each time it
// passes zero.
#pragma once

#include <cstdint>

namespace pelrin::machine {

constexpr uint32_t pit_input_rate = 1193181;

// Input clocks since midnight. Unlike the BIOS count it does not restart at midnight, so an
// interval that spans midnight never comes out negative.
uint64_t pit_clocks();

// Ports 0x40 (channel 0 data) and 0x43 (mode/command). Control 0x34 followed by two bytes
// programs the reload value; control 0x00 latches the counter for two reads of port 0x40 (low
// byte, then high byte). Other ports read 0xFF and ignore writes.
void pit_port_out(uint16_t port, uint8_t value);
uint8_t pit_port_in(uint16_t port);

// Times the counter has passed zero since midnight of the first day: the count of the timer's
// interrupts, which goes on across midnight.
uint64_t timer_ticks();

// The BIOS counts its day in ticks of the rate it set itself: at 0x1800B0 ticks it is midnight,
// and the count restarts at 0.
constexpr uint32_t bios_ticks_per_day = 0x1800B0;
// The BIOS tick count (0040h:006Ch): times the counter has passed zero since the last midnight.
uint32_t bios_tick_count();

// Replaces the clock with a source of input clocks since midnight (nullptr: the host clock);
// for tests. Returns the previous source.
using pit_source = uint64_t (*)();
pit_source set_pit_source(pit_source s);
// No test source replaces the clock.
bool pit_on_host_clock();

} // namespace pelrin::machine
