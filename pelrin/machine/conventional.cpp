#include "pelrin/machine/conventional.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "pelrin/platform/clock.h"
#include "pelrin/platform/pit_clock.h"

namespace pelrin {
namespace machine {

namespace {
uint8_t* memory() {
    static uint8_t* m = new uint8_t[conventional_size](); // leaked: used by exit procedures too
    return m;
}

// Conventional blocks are handed out from this paragraph range (64 KiB .. 576 KiB).
constexpr uint32_t first_para = 0x1000;
constexpr uint32_t end_para = 0x9000;

struct dos_block {
    uint32_t para;
    uint32_t paras;
};
std::map<TSelector, dos_block>& dos_blocks() {
    static auto* m = new std::map<TSelector, dos_block>();
    return *m;
}
std::map<uint16_t, TSelector>& rm_selectors() {
    static auto* m = new std::map<uint16_t, TSelector>();
    return *m;
}
} // namespace

uint8_t* lowmem() { return memory(); }

// The mask keeps the low 20 bits, so 0x10046C reads 0x46C.
uint16_t peek16(uint32_t linear) {
    uint16_t v;
    std::memcpy(&v, memory() + (linear & (conventional_size - 1)), 2);
    return v;
}
void poke16(uint32_t linear, uint16_t v) {
    std::memcpy(memory() + (linear & (conventional_size - 1)), &v, 2);
}
uint32_t peek32(uint32_t linear) {
    uint32_t v;
    std::memcpy(&v, memory() + (linear & (conventional_size - 1)), 4);
    return v;
}
void poke32(uint32_t linear, uint32_t v) {
    std::memcpy(memory() + (linear & (conventional_size - 1)), &v, 4);
}

// --- the timer's tick ---------------------------------------------------------------------------
// The PC's timer interrupt kept the tick count current while a program did nothing but read it. The
// program's own ways into the machine refresh it (update_bios_ticks); on the real clock a thread of
// the machine stands in for the interrupt as well, so that a loop that only reads 0040h:006Ch sees
// it move. The virtual clock moves only when the program waits, so there nothing is to be done.

namespace {

std::mutex g_tick_lock;              // one writer of the tick count and the midnight flag at a time
constinit uint64_t g_days_seen = 0;  // days the timer had counted at the last refresh
constinit bool g_have_days = false;  // g_days_seen was set
std::atomic<bool> g_ticking = false; // the thread runs (in this process)

void store_ticks_locked() {
    const uint64_t ticks = timer_ticks();
    const uint64_t days = ticks / bios_ticks_per_day;
    // Past midnight the count starts again and the flag says so, until a program reads it
    // through the BIOS (INT 1Ah, function 0).
    if (g_have_days && days > g_days_seen) memory()[bda_midnight] = 1;
    g_days_seen = days;
    g_have_days = true;
    __atomic_store_n(reinterpret_cast<uint32_t*>(memory() + bda_ticks), uint32_t(ticks % bios_ticks_per_day),
                     __ATOMIC_RELAXED);
}

int64_t host_now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// 18.2 times a second, as the interrupt came; the count itself comes from the timer, so that a
// late wake-up never loses a tick.
[[noreturn]] void tick_loop() {
    constexpr int64_t tick_ns = 54925494; // 65536 / 1193181 s
    int64_t next = host_now_ns();
    for (;;) {
        next += tick_ns;
        const int64_t now = host_now_ns();
        if (next < now) next = now + tick_ns; // after a stop (Ctrl+Z) or a long delay
        timespec ts{time_t(next / 1000000000), long(next % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        if (current_clock() != clock_kind::real || !pit_on_host_clock()) continue;
        std::lock_guard<std::mutex> hold(g_tick_lock);
        store_ticks_locked();
    }
}

// A child process has only the thread that forked: that thread holds the lock across the fork, so
// that it is free on both sides, and the child starts a tick of its own when it needs one.
void before_fork() { g_tick_lock.lock(); }
void after_fork_parent() { g_tick_lock.unlock(); }
void after_fork_child() {
    g_tick_lock.unlock(); // the child's copy of the forking thread holds it
    g_ticking = false;
}

void start_ticking() {
    if (g_ticking.exchange(true)) return;
    static const bool hooked = pthread_atfork(before_fork, after_fork_parent, after_fork_child) == 0;
    if (!hooked) return; // without the fork hooks a child could find the lock taken for ever
    // Blocks every signal in the thread, so that signals meant for the program reach its own thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread(tick_loop).detach();
    } catch (...) {
        g_ticking = false; // no thread: the program's own ways in still refresh the count
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

void update_bios_ticks() {
    {
        std::lock_guard<std::mutex> hold(g_tick_lock);
        store_ticks_locked();
    }
    if (!g_ticking && current_clock() == clock_kind::real) start_ticking();
}

void time_of_day_bios(uint8_t function, uint32_t& ticks, uint8_t& midnight) {
    std::lock_guard<std::mutex> hold(g_tick_lock);
    store_ticks_locked();
    ticks = peek32(bda_ticks);
    midnight = memory()[bda_midnight];
    if (function == 0) memory()[bda_midnight] = 0;
}

void start_conventional() {
    map_linear(0, conventional_size, memory());
    update_bios_ticks();
}

} // namespace machine

uint32_t GlobalDosAlloc(uint32_t bytes) {
    using namespace machine;
    // At most 512 KiB; testing this first also keeps the rounding below from overflowing.
    if (bytes == 0 || bytes > (end_para - first_para) * 16) return 0;
    uint32_t paras = (bytes + 15) / 16;
    // First fit over the blocks in address order.
    std::map<uint32_t, uint32_t> used;
    // The block map is ordered by selector, so it is re-sorted by paragraph here.
    for (auto& [sel, b] : dos_blocks()) used[b.para] = b.paras;
    uint32_t at = first_para;
    for (auto& [p, n] : used) {
        // With 16-paragraph blocks at 0x1000 and 0x1020, a 16-paragraph request stops here with at
        // = 0x1010.
        if (p >= at + paras) break;
        at = p + n;
    }
    if (at + paras > end_para) return 0;
    TSelector sel = CreateDescriptor(at * 16, paras * 16);
    if (sel == 0) return 0;
    // Recorded only once the descriptor exists, so a failure reserves nothing.
    dos_blocks()[sel] = dos_block{at, paras};
    return at << 16 | sel;
}

void GlobalDosFree(TSelector sel) {
    auto& m = machine::dos_blocks();
    auto it = m.find(sel);
    // Selectors from GetRMSelector are not in this map, so they are left alone.
    if (it == m.end()) return;
    m.erase(it);
    FreeDescriptor(sel);
}

TSelector GetRMSelector(uint16_t segment) {
    auto& m = machine::rm_selectors();
    auto it = m.find(segment);
    if (it != m.end()) return it->second;
    TSelector sel = CreateDescriptor(uint32_t(segment) * 16, 0x10000);
    // A failed creation is not remembered; the next call tries again.
    if (sel) m[segment] = sel;
    return sel;
}

} // namespace pelrin
