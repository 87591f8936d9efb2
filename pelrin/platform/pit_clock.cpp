// The stand-in interval timer: channel 0 as a down counter over a clock derived from the host.
#include "pelrin/platform/pit_clock.h"

#include <time.h>

#include <atomic>

#include "pelrin/platform/clock.h"

namespace pelrin::machine {
namespace {

// Read by the stand-in PC's timer tick in its own thread as well.
constinit std::atomic<pit_source> g_source = nullptr;
constinit bool g_have_origin = false;
constinit uint64_t g_origin_clocks = 0; // clocks since midnight at the first reading
constinit int64_t g_origin_ns = 0;      // machine clock at the first reading

constinit std::atomic<uint32_t> g_reload = 65536;
constinit uint16_t g_new_reload = 0;
constinit int g_write_phase = -1; // -1: no count expected; 0: low byte next; 1: high byte next
constinit uint16_t g_latched = 0;
constinit int g_read_phase = -1; // -1: nothing latched; 0: low byte next; 1: high byte next
constinit bool g_free_high = false;

// Nanoseconds to input clocks without overflow for any run time.
uint64_t ns_to_clocks(int64_t ns) {
    uint64_t s = uint64_t(ns / 1000000000), rem = uint64_t(ns % 1000000000);
    return s * pit_input_rate + rem * pit_input_rate / 1000000000u;
}

uint64_t host_clocks() {
    int64_t now = clock_ns();
    if (!g_have_origin) {
        // On the virtual clock the day begins with the program, so that every run counts alike.
        int64_t since_midnight = 0;
        if (current_clock() == clock_kind::real) {
            time_t t = time(nullptr);
            tm local{};
            localtime_r(&t, &local);
            since_midnight = int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
        }
        g_origin_clocks = uint64_t(since_midnight) * pit_input_rate;
        g_origin_ns = now;
        g_have_origin = true;
    }
    return g_origin_clocks + ns_to_clocks(now - g_origin_ns);
}

uint16_t counter_at(uint64_t clocks) {
    // Mode 2 counts reload .. 1; the value 65536 reads as 0.
    return uint16_t(g_reload - clocks % g_reload);
}

} // namespace

uint64_t pit_clocks() {
    const pit_source s = g_source;
    return s ? s() : host_clocks();
}

bool pit_on_host_clock() { return g_source == nullptr; }

pit_source set_pit_source(pit_source s) { return g_source.exchange(s); }

void pit_port_out(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if ((value & 0xC0) != 0) return; // channels 1 and 2 are not stood in for
        if ((value & 0x30) == 0) {       // latch command
            g_latched = counter_at(pit_clocks());
            g_read_phase = 0;
        } else {
            g_write_phase = 0;
        }
        return;
    }
    if (port != 0x40 || g_write_phase < 0) return;
    if (g_write_phase == 0) {
        g_new_reload = value;
        g_write_phase = 1;
    } else {
        g_new_reload = uint16_t(g_new_reload | value << 8);
        g_reload = g_new_reload ? g_new_reload : 65536;
        g_write_phase = -1;
    }
}

uint8_t pit_port_in(uint16_t port) {
    if (port != 0x40) return 0xFF;
    if (g_read_phase < 0) { // unlatched: the running count, low and high bytes in turn
        uint16_t v = counter_at(pit_clocks());
        g_free_high = !g_free_high;
        return g_free_high ? uint8_t(v) : uint8_t(v >> 8);
    }
    if (g_read_phase == 1) {
        g_read_phase = -1;
        return uint8_t(g_latched >> 8);
    }
    g_read_phase = 1;
    return uint8_t(g_latched);
}

uint64_t timer_ticks() { return pit_clocks() / g_reload; }

uint32_t bios_tick_count() { return uint32_t(timer_ticks() % bios_ticks_per_day); }

} // namespace pelrin::machine
