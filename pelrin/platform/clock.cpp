#include "pelrin/platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

namespace pelrin::machine {

namespace {

// Atomic because the stand-in PC's timer tick reads the clock from a thread of its own; the
// program's thread is the only one that changes it.
struct clock_data {
    std::atomic<clock_kind> kind = clock_kind::real;
    std::atomic<int64_t> virtual_now = 0;
    std::atomic<int64_t> real_offset = 0; // added to the host clock, so that a change to it never goes back
};

int64_t host_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

#ifdef __EMSCRIPTEN__
// Emscripten's clock_nanosleep takes an absolute deadline as a duration: sleep for the rest.
void relative_sleep(int64_t ns) {
    timespec ts{};
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    nanosleep(&ts, nullptr);
}
constexpr host_sleep_fn default_host_sleep = relative_sleep;
#else
constexpr host_sleep_fn default_host_sleep = nullptr; // clock_nanosleep to the deadline
#endif
constinit host_sleep_fn host_sleep = default_host_sleep;

clock_data& data() {
    static clock_data* d = [] {
        auto* c = new clock_data; // leaked: the timer tick may read it while the program ends
        const char* want = std::getenv("PELRIN_CLOCK");
        if (want && std::strcmp(want, "virtual") == 0)
            c->kind = clock_kind::virtual_time;
        else if (want && *want && std::strcmp(want, "real") != 0)
            std::fprintf(stderr, "pelrin: PELRIN_CLOCK=%s is neither real nor virtual; the clock is real\n",
                         want);
        return c;
    }();
    return *d;
}

} // namespace

clock_kind current_clock() { return data().kind; }

void set_clock(clock_kind k) {
    clock_data& d = data();
    if (k == d.kind) return;
    const int64_t now = clock_ns();
    if (k == clock_kind::virtual_time) {
        d.virtual_now = now;
    } else {
        const int64_t host = host_ns();
        d.real_offset = now > host ? now - host : 0;
    }
    d.kind = k;
}

int64_t clock_ns() {
    const clock_data& d = data();
    return d.kind == clock_kind::virtual_time ? d.virtual_now.load() : host_ns() + d.real_offset;
}

void wait_until_ns(int64_t deadline) {
    clock_data& d = data();
    if (d.kind == clock_kind::virtual_time) {
        if (deadline > d.virtual_now) d.virtual_now = deadline; // only the program's thread waits
        return;
    }
    const int64_t host = deadline - d.real_offset;
    if (host_sleep) {
        for (int64_t now = host_ns(); now < host; now = host_ns()) host_sleep(host - now);
        return;
    }
    if (host <= host_ns()) return;
    timespec ts{};
    ts.tv_sec = time_t(host / 1000000000);
    ts.tv_nsec = long(host % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void set_host_sleep(host_sleep_fn sleep) { host_sleep = sleep ? sleep : default_host_sleep; }

void spend_virtual_ns(int64_t ns) {
    clock_data& d = data();
    if (d.kind == clock_kind::virtual_time && ns > 0) d.virtual_now += ns;
}

int64_t next_refresh_ns(int64_t t) {
    // n = floor(t * 60 / 1e9) + 1, then the ceiling of n * 1e9 / 60; in 128 bits for any t.
    const __int128 n = __int128(t < 0 ? 0 : t) * 60 / 1000000000 + 1;
    return int64_t((n * 1000000000 + 59) / 60);
}

} // namespace pelrin::machine
