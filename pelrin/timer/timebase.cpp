// Processor identification, clock measurement and the stopwatch timers.
#include "pelrin/timer/timebase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "pelrin/platform/clock.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/display.h"
#include "pelrin/platform/pit_clock.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define PELRIN_X86 1
#endif

namespace pelrin {

constinit cpu_rec this_cpu{};
constinit uint64_t tsc_hz = 0;

const uint32_t known_ratings[36] = {800, 750, 700, 666, 600, 533, 500, 450, 433, 400, 380, 366,
                                    350, 333, 300, 266, 240, 233, 225, 200, 180, 166, 150, 133,
                                    120, 100, 90,  75,  66,  50,  40,  33,  30,  25,  16,  0};
const uint16_t loop_cycles[5] = {115, 47, 43, 38, 65535};

std::string cpu_rec::cpu_id() const { return std::string(cpu_id_chars, std::min<size_t>(cpu_id_len, 12)); }

void cpu_rec::set_cpu_id(const std::string& s) {
    cpu_id_len = uint8_t(std::min<size_t>(s.size(), 12));
    std::memset(cpu_id_chars, 0, sizeof cpu_id_chars);
    std::memcpy(cpu_id_chars, s.data(), cpu_id_len);
}

// --- arithmetic ---------------------------------------------------------------------------------

namespace {

// Nearest integer of num / den for den > 0, halves to even; wide enough for clocks x 10^6.
int64_t near_div_wide(__int128 num, __int128 den) {
    __int128 q = num / den, r = num % den;
    if (r < 0) { // floor division, so that the remainder is in [0, den)
        q -= 1;
        r += den;
    }
    __int128 twice = 2 * r;
    if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
    if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return int64_t(q);
}

int64_t clocks_to_usec(int64_t clocks) { return near_div_wide(__int128(clocks) * 1000000, PIT_RATE); }

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

void short_pause() {
    volatile int sink = 0;
    for (int i = 0; i <= 2000; ++i) sink = i;
    (void)sink;
}

} // namespace

int64_t near_div(int64_t num, int64_t den) { return den > 0 ? near_div_wide(num, den) : 0; }

uint32_t nearest_rating(uint32_t mhz) {
    auto dist = [mhz](uint32_t r) { return r > mhz ? r - mhz : mhz - r; };
    size_t i = 0;
    while (i + 1 < std::size(known_ratings) && dist(known_ratings[i + 1]) < dist(known_ratings[i])) ++i;
    return known_ratings[i];
}

// --- clock measurements -------------------------------------------------------------------------

tsc_measurement measure_tsc_clock(const counter_source& pit, const counter_source& tsc) {
    int64_t a0 = 0, a1 = 0, a2 = 0, sum = 0;
    int trials = 0;
    for (;;) {
        short_pause();
        ++trials;
        a2 = a1;
        a1 = a0;
        int64_t w = pit();
        while (pit() - w < 50) {
        }
        short_pause();
        int64_t t0 = pit(), s0 = tsc(), t1 = 0, s1 = 0;
        do {
            t1 = pit();
            s1 = tsc();
        } while (t1 - t0 < 5000);
        int64_t us = clocks_to_usec(t1 - t0); // at least 4190: 5000 clocks are 4.19 ms
        a0 = near_div(s1 - s0, us);
        sum = a0 + a1 + a2;
        bool steady = abs64(3 * a0 - sum) <= 1 && abs64(3 * a1 - sum) <= 1 && abs64(3 * a2 - sum) <= 1;
        if (trials > 20 || steady) break;
    }
    int64_t mhz = near_div(sum, 3);
    return {uint32_t(std::clamp<int64_t>(mhz, 0, std::numeric_limits<uint32_t>::max())), trials};
}

uint32_t measure_loop_clock(uint8_t family, const counter_source& pit, const std::function<void()>& probe) {
    // Families outside the timing table have no loop timing to go by.
    if (family < 3 || family > 7) return 0;
    int64_t k = int64_t(loop_cycles[family - 3]) * 20000;
    int64_t d = std::numeric_limits<int64_t>::max();
    for (int run = 0; run < 10; ++run) {
        int64_t t0 = pit();
        probe();
        d = std::min(d, pit() - t0);
    }
    int64_t us = clocks_to_usec(d);
    if (us <= 0) return 0; // too quick to time: no clock can be told
    int64_t mhz = near_div(k, us);
    return uint32_t(std::clamp<int64_t>(mhz, 0, std::numeric_limits<uint32_t>::max()));
}

void probe_loop() {
    volatile uint32_t value = 0x80000000u;
    uint32_t acc = 0;
    for (uint32_t n = 20000; n != 0; --n) acc += uint32_t(31 - __builtin_clz(value));
    value = acc;
}

// --- the processor ------------------------------------------------------------------------------

void get_rdtsc_value(int64_t& v) {
    machine::spend_virtual_ns(machine::counter_read_ns);
    machine::update_bios_ticks();
#ifdef PELRIN_X86
    if (machine::current_clock() == machine::clock_kind::real) {
        v = int64_t(__rdtsc());
        return;
    }
#endif
    // On the virtual clock (and without a time-stamp counter): a counter of known rate on the
    // machine clock.
    v = int64_t(uint64_t(machine::clock_ns()) / (1000000000 / virtual_tsc_hz));
}

void get_pit_value(int64_t& v) {
    machine::spend_virtual_ns(machine::counter_read_ns);
    machine::update_bios_ticks();
    // Latch and tick count must belong to the same tick: read the count on both sides of the
    // latch and try again when a tick came between.
    // The count of the timer's interrupts stands for the BIOS count here: it goes on across
    // midnight where the BIOS count restarts, so that an interval spanning midnight is not
    // negative.
    uint64_t t1 = 0, t2 = 0;
    uint16_t counter = 0;
    do {
        t1 = machine::timer_ticks();
        machine::pit_port_out(0x43, 0x00);
        uint8_t lo = machine::pit_port_in(0x40);
        uint8_t hi = machine::pit_port_in(0x40);
        counter = uint16_t(lo | hi << 8);
        t2 = machine::timer_ticks();
    } while (t1 != t2);
    v = int64_t(t1) * 65536 + (65536 - int64_t(counter)) % 65536;
}

bool cpu_supported(uint32_t flags) { return (this_cpu.capabilities & flags) == flags; }

cpu_probes real_cpu_probes() {
    cpu_probes p;
#ifdef PELRIN_X86
    p.has_fpu = [] {
        uint16_t sw = 0x5A5A;
        asm volatile("fninit\n\tfnstsw %0" : "+m"(sw));
        return sw == 0;
    };
    p.has_cpuid = [] { return __get_cpuid_max(0, nullptr) != 0; };
    p.cpuid = [](uint32_t leaf) {
        cpuid_regs r;
        __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    };
#else
    p.has_fpu = [] { return true; };
    p.has_cpuid = [] { return false; };
    p.cpuid = [](uint32_t) { return cpuid_regs{}; };
#endif
    // Only asked without the identification instruction, which every processor that runs this
    // code has past the 386.
    p.is_386 = [] { return false; };
    p.tsc_clock = [] {
        return measure_tsc_clock(
                   [] {
                       int64_t v;
                       get_pit_value(v);
                       return v;
                   },
                   [] {
                       int64_t v;
                       get_rdtsc_value(v);
                       return v;
                   })
            .mhz;
    };
    p.loop_clock = [](uint8_t family) {
        return measure_loop_clock(
            family,
            [] {
                int64_t v;
                get_pit_value(v);
                return v;
            },
            probe_loop);
    };
    return p;
}

namespace {

bool vendor_is(const cpuid_regs& leaf0, const char* name) {
    char v[12];
    std::memcpy(v, &leaf0.ebx, 4);
    std::memcpy(v + 4, &leaf0.edx, 4);
    std::memcpy(v + 8, &leaf0.ecx, 4);
    return std::memcmp(v, name, 12) == 0;
}

} // namespace

void get_cpu_information(cpu_rec& r, const cpu_probes& probes) {
    r = cpu_rec{};
    r.model = 0xFF;
    r.stepping = 0xFF;
    r.set_cpu_id("Unknown");
    r.family = cFAMILY_UNKNOWN;
    r.manufacturer = cMFC_OTHER;

    if (probes.has_fpu()) r.capabilities |= cHAVE_FPU;
    cpuid_regs leaf0;
    if (probes.has_cpuid()) {
        r.capabilities |= cHAVE_CPUID;
        leaf0 = probes.cpuid(0);
        char v[12];
        std::memcpy(v, &leaf0.ebx, 4);
        std::memcpy(v + 4, &leaf0.edx, 4);
        std::memcpy(v + 8, &leaf0.ecx, 4);
        r.set_cpu_id(std::string(v, 12));
        const bool std_leaf1 = int32_t(leaf0.eax) >= 1;
        bool cyrix_mx = false, emmx = false, now3d = false;
        if (std_leaf1) {
            cpuid_regs l1 = probes.cpuid(1);
            r.stepping = uint8_t(l1.eax & 0x0F);
            r.model = uint8_t(l1.eax >> 4 & 0x0F);
            r.family = uint8_t(l1.eax >> 8 & 0x0F);
            if (l1.edx & 1u << 4) r.capabilities |= cHAVE_RDTSC;
            if (l1.edx & 1u << 23) r.capabilities |= cHAVE_MMX;
            if (l1.edx & 1u << 25) r.capabilities |= cHAVE_KNI;
            if (l1.edx & 1u << 18) {
                cpuid_regs l3 = probes.cpuid(3);
                r.capabilities |= cHAVE_SERNUM;
                r.sernum[0] = l1.eax;
                r.sernum[1] = l3.edx;
                r.sernum[2] = l3.ecx;
            }
            cyrix_mx = r.family == 6 && r.stepping > 1;
        }
        if (probes.cpuid(0x80000000u).eax >= 0x80000001u) {
            uint32_t edx = probes.cpuid(0x80000001u).edx;
            emmx = (edx & 1u << 24) != 0;
            now3d = (edx & 1u << 31) != 0;
        }
        const bool cyrix = std_leaf1 && vendor_is(leaf0, "CyrixInstead");
        const bool amd = std_leaf1 && vendor_is(leaf0, "AuthenticAMD");
        if (cyrix && cyrix_mx && emmx) r.capabilities |= cHAVE_EMMX;
        if (now3d && ((amd && r.model >= 1 && r.model != 0xFF) || (cyrix && cyrix_mx)))
            r.capabilities |= cHAVE_3DNOW;
    } else {
        r.family = probes.is_386() ? cFAMILY_I386 : cFAMILY_I486;
    }

    // The record's own capabilities choose the method, so that a record filled after start-up
    // does not depend on this_cpu.
    const bool tsc = (r.capabilities & (cHAVE_CPUID | cHAVE_RDTSC)) == (cHAVE_CPUID | cHAVE_RDTSC);
    uint64_t sum = 0;
    for (int i = 0; i < 5; ++i) sum += tsc ? probes.tsc_clock() : probes.loop_clock(r.family);
    r.clock_rate = uint32_t(sum / 5);
    r.rating = nearest_rating(r.clock_rate);

    if (r.capabilities & cHAVE_CPUID) {
        const bool std_leaf1 = int32_t(leaf0.eax) >= 1;
        if (probes.cpuid(0xC0000000u).eax == 0xC0000000u)
            r.manufacturer = cMFC_CENTAUR;
        else if (std_leaf1 && vendor_is(leaf0, "AuthenticAMD"))
            r.manufacturer = cMFC_AMD;
        else if (std_leaf1 && vendor_is(leaf0, "CyrixInstead"))
            r.manufacturer = cMFC_CYRIX;
        else if (leaf0.eax != 0 && vendor_is(leaf0, "GenuineIntel"))
            r.manufacturer = cMFC_INTEL;
        else if (std_leaf1 && vendor_is(leaf0, "NexGenDriven"))
            r.manufacturer = cMFC_NEXGEN;
        else if (std_leaf1 && vendor_is(leaf0, "UMC UMC UMC "))
            r.manufacturer = cMFC_UMC;
    }
}

void get_cpu_information(cpu_rec& r) {
    // On the virtual clock the identification takes the same time on every processor, whichever
    // way it measures the clock, so that a program sees the same times after it on every host.
    const bool fixed = machine::current_clock() == machine::clock_kind::virtual_time;
    const int64_t begin = machine::clock_ns();
    get_cpu_information(r, real_cpu_probes());
    if (fixed) machine::wait_until_ns(begin + virtual_identification_ns);
}

// --- timers -------------------------------------------------------------------------------------

void tTimer::Reset() {
    tmStart = 0;
    tmElapsed = 0;
    timing = false;
}

void tTimer::Start() {
    timing = true;
    tmStart = ReadTime();
}

void tTimer::Stop() {
    // A timer that is not running has no interval to add; adding ReadTime - 0 would count the
    // time since the counter began.
    if (timing) tmElapsed += ReadTime() - tmStart;
    timing = false;
    tmStart = 0;
}

bool tTimer::IsTiming() { return timing; }

namespace {
int64_t wait_usec(tTimer& t, uint32_t ms) {
    return int64_t(std::nearbyint(double(ms) / t.Resolution() / 1000.0));
}

// Waits until the timer's lap reaches `usec` and the machine clock `deadline`. The wait sleeps
// until the timer should have got there, waking at each refresh of the display in between, so
// that a program that waits on a timer still shows its frames.
void wait_until(tTimer& t, int64_t usec, int64_t deadline) {
    for (;;) {
        const int64_t lap = t.Lap();
        const int64_t now = machine::clock_ns();
        if (lap >= usec && now >= deadline) return;
        machine::on_timer_wait();
        int64_t until = lap < usec ? std::max(deadline, now + (usec - lap) * 1000) : deadline;
        machine::wait_until_ns(std::min(until, machine::next_refresh_ns(now)));
    }
}

} // namespace

void tTimer::Delay(uint32_t ms) {
    const int64_t n = wait_usec(*this, ms);
    // The lap rounds to whole microseconds; the machine clock makes sure the wait is never
    // shorter than asked.
    const int64_t deadline = machine::clock_ns() + n * 1000;
    Start();
    wait_until(*this, n, deadline);
    Stop();
    Reset();
}

void tTimer::WaitFor(uint32_t ms) {
    const int64_t n = wait_usec(*this, ms);
    wait_until(*this, n, std::numeric_limits<int64_t>::min());
    Stop();
    Reset();
}

bool tZTimer::Init() {
    // A measured clock of 0 gives no rate to convert with; the interval timer always has one.
    use_rdtsc = cpu_supported(cHAVE_CPUID | cHAVE_RDTSC) && this_cpu.clock_rate > 0;
    rate = use_rdtsc ? uint32_t(this_cpu.clock_rate) : PIT_RATE;
    use_exact_rate(use_rdtsc && tsc_hz ? tsc_hz : 0);
    Reset();
    return true;
}

void tZTimer::use_exact_rate(uint64_t counts_per_second) {
    exact_hz_ = counts_per_second;
    exact_for_rdtsc_ = use_rdtsc;
    exact_for_rate_ = rate;
}

void tZTimer::Done() {}

int64_t tZTimer::ReadTime() {
    int64_t v = 0;
    if (use_rdtsc)
        get_rdtsc_value(v);
    else
        get_pit_value(v);
    return v;
}

int64_t tZTimer::TicksTo_usec(int64_t t) {
    if (exact_hz_ != 0 && use_rdtsc == exact_for_rdtsc_ && rate == exact_for_rate_)
        return near_div_wide(__int128(t) * 1000000, __int128(exact_hz_));
    if (rate == 0) return 0; // no rate to convert with (not initialised)
    return use_rdtsc ? near_div_wide(t, rate) : near_div_wide(__int128(t) * 1000000, rate);
}

int64_t tZTimer::Count() { return TicksTo_usec(tmElapsed); }
int64_t tZTimer::Lap() { return TicksTo_usec(ReadTime() - tmStart); }
double tZTimer::Resolution() { return 0.000001; }

void start_timebase() {
    // Channel 0, low then high byte, rate generator, binary; count 0 = 65536.
    machine::pit_port_out(0x43, 0x34);
    machine::pit_port_out(0x40, 0);
    machine::pit_port_out(0x40, 0);
    // The exact rate of the time-stamp counter for the timers, from the counter and the machine
    // clock read on both sides of the measurement (at least 60 ms apart).
    int64_t tsc0 = 0, tsc1 = 0;
    const int64_t ns0 = machine::clock_ns();
    get_rdtsc_value(tsc0);
    get_cpu_information(this_cpu);
    get_rdtsc_value(tsc1);
    const int64_t ns1 = machine::clock_ns();
    if (machine::current_clock() == machine::clock_kind::virtual_time)
        tsc_hz = virtual_tsc_hz;
    else if (ns1 > ns0 && tsc1 > tsc0)
        tsc_hz = uint64_t(near_div_wide(__int128(tsc1 - tsc0) * 1000000000, ns1 - ns0));
}

} // namespace pelrin
