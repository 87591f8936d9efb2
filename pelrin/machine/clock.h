// The stand-in PC's clock: every part of the machine that tells time or waits (interval timer,
// BIOS tick count, time-stamp counter, retrace, key-script pauses, Delay) asks this clock, so that
// one setting can change how time passes for all of them.
#pragma once

#include <cstdint>

namespace pelrin::machine {

// Nanoseconds on the machine's clock, counted from an arbitrary origin; never goes back.
int64_t clock_ns();

// Returns once clock_ns() >= deadline. Sleeps on the host; returns at once when it has passed.
void wait_until_ns(int64_t deadline);

} // namespace pelrin::machine
