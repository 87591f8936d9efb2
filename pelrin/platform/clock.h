// The stand-in PC's clock: every part of the machine that tells time or waits (interval timer,
// BIOS tick count, time-stamp counter, retrace, key-script pauses, Delay) asks this clock, so that
// one setting can change how time passes for all of them.
//
// Two clocks stand behind it, chosen by PELRIN_CLOCK when the program starts:
// - real (the default): the host's monotonic clock; waits sleep on the host.
// - virtual: time is a counter that starts at 0 and moves only when the program waits, by exactly
//   the time it waits (a wait returns at once, the clock then reads the deadline), plus the small
//   fixed costs below. Nothing else moves it, so a program that does the same things sees the
//   same times on every run, whatever the machine's speed or load, and never sleeps.
#pragma once

#include <cstdint>

namespace pelrin::machine {

enum class clock_kind { real, virtual_time };

// The clock in use; the first call reads PELRIN_CLOCK ("real" or "virtual").
clock_kind current_clock();
// Changes the clock (tests). The time goes on from where it was, so it never goes back.
void set_clock(clock_kind k);

// Nanoseconds on the machine's clock, counted from an arbitrary origin; never goes back.
int64_t clock_ns();

// Returns once clock_ns() >= deadline. Sleeps on the host; returns at once when it has passed.
void wait_until_ns(int64_t deadline);
// How the real clock sleeps on the host for `ns` nanoseconds (at least). A page replaces it with
// a sleep that hands control back to the browser; nullptr restores the host's own.
using host_sleep_fn = void (*)(int64_t ns);
void set_host_sleep(host_sleep_fn sleep);

// What the program cannot do without time passing on the virtual clock: a look at a counter (the
// interval timer, the time-stamp counter) takes a microsecond, as the port reads of the PC did, so a
// loop that watches a counter sees it move; a key poll that finds no key takes a millisecond, so a
// loop that only polls the keyboard still reaches the end of a key-script pause. The real clock
// moves by itself; there these do nothing.
constexpr int64_t counter_read_ns = 1000;
constexpr int64_t idle_poll_ns = 1000000;
void spend_virtual_ns(int64_t ns);

// The display refreshes 60 times a second; refresh n begins at n * 1e9 / 60 ns on the machine
// clock. The first refresh that begins strictly after t.
int64_t next_refresh_ns(int64_t t);

} // namespace pelrin::machine
