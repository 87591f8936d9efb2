/*
 * Reads and sleeps on the same monotonic host clock, so changing the date affects neither.
 */
#include "pelrin/machine/clock.h"

#include <cerrno>
#include <time.h>

namespace pelrin::machine {

int64_t clock_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The deadline is absolute, so a sleep restarted after a signal waits no longer.
void wait_until_ns(int64_t deadline) {
    timespec ts{};
    ts.tv_sec = time_t(deadline / 1000000000);
    ts.tv_nsec = long(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace pelrin::machine
