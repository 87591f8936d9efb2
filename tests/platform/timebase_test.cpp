#include "pelrin/timer/timebase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <time.h>
#include <vector>

#include "pelrin/platform/clock.h"
#include "pelrin/platform/pit_clock.h"
#include "support/clock_scope.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

// Rounding to nearest, halves to even, done in floating point as a second opinion.
int64_t round_even(long double v) { return int64_t(std::nearbyint(v)); }

// --- arithmetic -----------------------------------------------------------------------------------

TEST(TimebaseArithmetic, NearDivRoundsHalvesToEven) {
    const int64_t cases[][3] = {{5, 2, 2},    {7, 2, 4},   {3, 2, 2},   {1, 2, 0},    {-1, 2, 0},
                                {-3, 2, -2},  {-5, 2, -2}, {-7, 2, -4}, {10, 3, 3},   {11, 3, 4},
                                {-11, 3, -4}, {0, 7, 0},   {6, 3, 2},   {1, 1000, 0}, {999, 1000, 1}};
    for (const auto& c : cases) EXPECT_EQ(near_div(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
    for (int64_t n = -2000; n <= 2000; ++n)
        for (int64_t d : {1, 2, 3, 4, 7, 10, 1193})
            ASSERT_EQ(near_div(n, d), round_even((long double)n / d)) << n << "/" << d;
}

// Nearest nominal clock, equal distances going to the larger one.
uint32_t model_rating(uint32_t mhz) {
    uint32_t best = known_ratings[0];
    for (uint32_t r : known_ratings) {
        uint32_t d = r > mhz ? r - mhz : mhz - r, bd = best > mhz ? best - mhz : mhz - best;
        if (d < bd || (d == bd && r > best)) best = r;
    }
    return best;
}

TEST(TimebaseArithmetic, RatingIsTheNearestNominalClock) {
    const std::pair<uint32_t, uint32_t> cases[] = {{98, 100}, {1000, 800}, {0, 0},      {58, 66}, {8, 16},
                                                   {7, 0},    {725, 750},  {3000, 800}, {20, 16}, {21, 25}};
    for (auto [mhz, want] : cases) EXPECT_EQ(nearest_rating(mhz), want) << mhz;
    for (uint32_t r : known_ratings) EXPECT_EQ(nearest_rating(r), r);
    for (uint32_t mhz = 0; mhz <= 1200; ++mhz) ASSERT_EQ(nearest_rating(mhz), model_rating(mhz)) << mhz;
    EXPECT_EQ(known_ratings[0], 800u);
    EXPECT_EQ(known_ratings[35], 0u);
}

// --- clock measurement with fake counters ---------------------------------------------------------

// Interval-timer clocks advance by 10 at every reading. The time-stamp counter runs at a rate of
// its own per trial; a trial begins at the first time-stamp reading after two timer readings in
// a row (the wait before each measurement).
struct fake_tsc_clocks {
    std::vector<int64_t> rates; // ticks per timer clock, by trial (the last one repeats)
    int64_t time = 0, tsc = 0, last_time = 0;
    int trial = -1;
    bool pit_twice = false, last_was_pit = false;
    std::string kinds; // 'p' timer reading, 't' time-stamp reading, in call order
    std::vector<int64_t> times;

    int64_t pit() {
        if (last_was_pit) pit_twice = true;
        last_was_pit = true;
        time += 10;
        kinds += 'p';
        times.push_back(time);
        return time;
    }
    int64_t read_tsc() {
        last_was_pit = false;
        kinds += 't';
        times.push_back(time);
        if (pit_twice) {
            ++trial;
            pit_twice = false;
            last_time = time;
        }
        int64_t rate = rates[std::min<size_t>(size_t(std::max(trial, 0)), rates.size() - 1)];
        tsc += (time - last_time) * rate;
        last_time = time;
        return tsc;
    }
};

TEST(ClockMeasurement, StopsAfterThreeEqualTrialsOrTwentyOne) {
    struct measure_case {
        std::vector<int64_t> rates;
        int trials;
    };
    std::vector<int64_t> rising;
    for (int i = 0; i < 30; ++i) rising.push_back(1000 + 10 * i);
    const measure_case cases[] = {
        {{1000}, 3},
        {{1000, 1500, 1000}, 5},
        {{700, 800, 900, 1000}, 6},
        {{1000, 1000, 1001}, 5}, // 1193, 1193, then 1195 until three alike
        {rising, 21},
    };
    // Each trial measures 5000 timer clocks: 4190 us after rounding.
    const int64_t us = round_even(5000.0L * 1000000 / 1193181);
    ASSERT_EQ(us, 4190);
    for (const auto& c : cases) {
        fake_tsc_clocks f;
        f.rates = c.rates;
        tsc_measurement m = measure_tsc_clock([&] { return f.pit(); }, [&] { return f.read_tsc(); });
        // The model: per-trial results, stop rule on the last three, Near of their mean.
        std::vector<int64_t> a;
        int trials = 0;
        int64_t sum = 0;
        for (;;) {
            int64_t rate = c.rates[std::min<size_t>(size_t(trials), c.rates.size() - 1)];
            a.push_back(round_even((long double)(rate * 5000) / us));
            ++trials;
            int64_t a0 = a.back(), a1 = a.size() > 1 ? a[a.size() - 2] : 0,
                    a2 = a.size() > 2 ? a[a.size() - 3] : 0;
            sum = a0 + a1 + a2;
            bool steady = std::llabs(3 * a0 - sum) <= 1 && std::llabs(3 * a1 - sum) <= 1 &&
                          std::llabs(3 * a2 - sum) <= 1;
            if (trials > 20 || steady) break;
        }
        EXPECT_EQ(m.trials, trials) << c.rates.size();
        // Each trial: a wait of at least 50 clocks from its first reading, then a new start
        // reading t0, then 5000 clocks of time-stamp counting.
        int seen = 0;
        for (size_t i = 0; i + 1 < f.kinds.size(); ++i) {
            if (f.kinds[i] != 'p' || (i > 0 && f.kinds[i - 1] == 'p') || f.kinds[i + 1] != 'p') continue;
            size_t j = i;
            while (f.kinds[j + 1] == 'p') ++j; // j: t0, followed by s0
            size_t k = j + 1;
            while (k + 2 < f.kinds.size() && f.kinds[k + 1] == 'p' && f.kinds[k + 2] == 't') k += 2;
            EXPECT_EQ(f.times[j] - f.times[i], 60) << "trial " << seen;
            EXPECT_EQ(f.times[k] - f.times[j], 5000) << "trial " << seen;
            ++seen;
            i = k;
        }
        EXPECT_EQ(seen, trials);
        EXPECT_EQ(int64_t(m.mhz), round_even((long double)sum / 3)) << c.rates.size();
    }
}

TEST(ClockMeasurement, LoopMethodTakesTheFastestOfTenRuns) {
    struct loop_case {
        uint8_t family;
        std::vector<int64_t> runs; // timer clocks per run
        bool defined;
    };
    const loop_case cases[] = {
        {3, {900, 800, 1000, 850, 800, 820, 990, 805, 801, 830}, true},
        {4, {1200, 1100, 1190, 1150, 1100, 1101, 1300, 1400, 1500, 1099}, true},
        {5, {500, 500, 500, 500, 500, 500, 500, 500, 500, 500}, true},
        {6, {400, 401, 402, 403, 404, 405, 406, 407, 408, 399}, true},
        {7, {70000, 80000, 90000, 70000, 70000, 70000, 70000, 70000, 70000, 70000}, true},
        {8, {400, 400, 400, 400, 400, 400, 400, 400, 400, 400}, false},
        {2, {400, 400, 400, 400, 400, 400, 400, 400, 400, 400}, false},
    };
    const int64_t cycles[] = {115, 47, 43, 38, 65535};
    for (const auto& c : cases) {
        int64_t time = 0;
        size_t run = 0;
        uint32_t mhz = measure_loop_clock(
            c.family, [&] { return time; }, [&] { time += c.runs[run++ % c.runs.size()]; });
        if (!c.defined) {
            EXPECT_EQ(mhz, 0u) << int(c.family);
            continue;
        }
        EXPECT_EQ(run, 10u);
        int64_t d = *std::min_element(c.runs.begin(), c.runs.end());
        int64_t us = round_even((long double)d * 1000000 / 1193181);
        EXPECT_EQ(int64_t(mhz), round_even((long double)(cycles[c.family - 3] * 20000) / us))
            << int(c.family);
    }
    // A run too quick for the timer gives no clock instead of a division by zero.
    int64_t time = 0;
    EXPECT_EQ(measure_loop_clock(
                  5, [&] { return time; }, [] {}),
              0u);
}

// --- identification with fake processors ----------------------------------------------------------

cpuid_regs vendor_leaf(const char* v, uint32_t max) {
    cpuid_regs r;
    r.eax = max;
    std::memcpy(&r.ebx, v, 4);
    std::memcpy(&r.edx, v + 4, 4);
    std::memcpy(&r.ecx, v + 8, 4);
    return r;
}

struct fake_cpu {
    std::map<uint32_t, cpuid_regs> leaves;
    bool cpuid = true, fpu = true, i386 = false;
    int tsc_calls = 0, loop_calls = 0;
    uint8_t loop_family = 0;
    std::vector<uint32_t> clocks{200, 201, 202, 203, 207};

    cpu_probes probes() {
        cpu_probes p;
        p.has_fpu = [this] { return fpu; };
        p.has_cpuid = [this] { return cpuid; };
        p.is_386 = [this] { return i386; };
        p.cpuid = [this](uint32_t leaf) {
            auto it = leaves.find(leaf);
            return it == leaves.end() ? cpuid_regs{} : it->second;
        };
        p.tsc_clock = [this] { return clocks[size_t(tsc_calls++) % clocks.size()]; };
        p.loop_clock = [this](uint8_t f) {
            loop_family = f;
            return clocks[size_t(loop_calls++) % clocks.size()];
        };
        return p;
    }
};

TEST(Identification, WithoutTheIdentificationInstruction) {
    for (bool i386 : {true, false}) {
        fake_cpu f;
        f.cpuid = false;
        f.i386 = i386;
        f.clocks = {33, 33, 34, 33, 33};
        cpu_rec r;
        get_cpu_information(r, f.probes());
        EXPECT_EQ(uint32_t(r.capabilities), cHAVE_FPU);
        EXPECT_EQ(r.family, i386 ? 3 : 4);
        EXPECT_EQ(r.model, 0xFF);
        EXPECT_EQ(r.stepping, 0xFF);
        EXPECT_EQ(r.cpu_id(), "Unknown");
        EXPECT_EQ(r.manufacturer, cMFC_OTHER);
        EXPECT_EQ(f.tsc_calls, 0);
        EXPECT_EQ(f.loop_calls, 5);
        EXPECT_EQ(f.loop_family, r.family);
        EXPECT_EQ(uint32_t(r.clock_rate), 33u); // 166 / 5
        EXPECT_EQ(uint32_t(r.rating), 33u);
    }
    fake_cpu f;
    f.cpuid = false;
    f.fpu = false;
    cpu_rec r;
    get_cpu_information(r, f.probes());
    EXPECT_EQ(uint32_t(r.capabilities), 0u);
}

TEST(Identification, LeafOneFieldsAndCapabilityBits) {
    fake_cpu f;
    f.leaves[0] = vendor_leaf("GenuineIntel", 3);
    f.leaves[1] = {0x0000065Au, 0, 0, (1u << 4) | (1u << 23) | (1u << 25) | (1u << 18)};
    f.leaves[3] = {0, 0, 0x33333333u, 0x44444444u};
    cpu_rec r;
    get_cpu_information(r, f.probes());
    EXPECT_EQ(r.cpu_id(), "GenuineIntel");
    EXPECT_EQ(r.stepping, 0xA);
    EXPECT_EQ(r.model, 0x5);
    EXPECT_EQ(r.family, 6);
    EXPECT_EQ(uint32_t(r.capabilities),
              cHAVE_FPU | cHAVE_CPUID | cHAVE_RDTSC | cHAVE_MMX | cHAVE_KNI | cHAVE_SERNUM);
    EXPECT_EQ(uint32_t(r.sernum[0]), 0x0000065Au);
    EXPECT_EQ(uint32_t(r.sernum[1]), 0x44444444u);
    EXPECT_EQ(uint32_t(r.sernum[2]), 0x33333333u);
    EXPECT_EQ(r.manufacturer, cMFC_INTEL);
    EXPECT_EQ(f.tsc_calls, 5);
    EXPECT_EQ(f.loop_calls, 0);
    EXPECT_EQ(uint32_t(r.clock_rate), 202u); // (200 + 201 + 202 + 203 + 207) / 5, not rounded
    EXPECT_EQ(uint32_t(r.rating), 200u);

    // Without a time-stamp counter the loop method is used even with the instruction.
    fake_cpu g;
    g.leaves[0] = vendor_leaf("GenuineIntel", 1);
    g.leaves[1] = {0x00000543u, 0, 0, 1u << 23};
    get_cpu_information(r, g.probes());
    EXPECT_EQ(uint32_t(r.capabilities), cHAVE_FPU | cHAVE_CPUID | cHAVE_MMX);
    EXPECT_EQ(g.loop_calls, 5);
    EXPECT_EQ(g.loop_family, 5);
    EXPECT_EQ(uint32_t(r.sernum[0]), 0u);
}

TEST(Identification, ManufacturerByTheFirstVendorTestThatHolds) {
    struct vendor_case {
        const char* vendor;
        uint32_t max;
        bool centaur_leaf;
        uint8_t want;
    };
    const vendor_case cases[] = {
        {"AuthenticAMD", 1, false, cMFC_AMD},
        {"CyrixInstead", 2, false, cMFC_CYRIX},
        {"GenuineIntel", 1, false, cMFC_INTEL},
        {"NexGenDriven", 1, false, cMFC_NEXGEN},
        {"UMC UMC UMC ", 1, false, cMFC_UMC},
        {"CentaurHauls", 1, true, cMFC_CENTAUR},
        {"AuthenticAMD", 1, true, cMFC_CENTAUR},
        {"HygonGenuine", 1, false, cMFC_OTHER},
        {"AuthenticAMD", 0, false, cMFC_OTHER},
        {"GenuineIntel", 0, false, cMFC_OTHER},
        {"GenuineIntel", 0x80000000u, false, cMFC_INTEL}, // Intel's test only needs a non-zero leaf
        {"AuthenticAMD", 0x80000000u, false, cMFC_OTHER},
    };
    for (const auto& c : cases) {
        fake_cpu f;
        f.leaves[0] = vendor_leaf(c.vendor, c.max);
        f.leaves[1] = {0x00000610u, 0, 0, 0};
        if (c.centaur_leaf) f.leaves[0xC0000000u] = {0xC0000000u, 0, 0, 0};
        cpu_rec r;
        get_cpu_information(r, f.probes());
        EXPECT_EQ(r.manufacturer, c.want) << c.vendor << " max " << c.max;
        EXPECT_EQ(r.cpu_id(), c.vendor);
    }
}

TEST(Identification, ExtendedMmxAndThreeDNowFollowTheVendorRules) {
    struct ext_case {
        const char* vendor;
        uint32_t leaf1_eax; // family, model, stepping
        uint32_t ext_edx;
        uint32_t want;
    };
    const uint32_t both = (1u << 24) | (1u << 31);
    const ext_case cases[] = {
        {"AuthenticAMD", 0x0580, both, cHAVE_3DNOW},              // model 8
        {"AuthenticAMD", 0x0500, both, 0},                        // model 0
        {"AuthenticAMD", 0x0580, 1u << 24, 0},                    // no 3DNow! bit
        {"CyrixInstead", 0x0602, both, cHAVE_EMMX | cHAVE_3DNOW}, // 6x86MX: family 6, stepping 2
        {"CyrixInstead", 0x0601, both, 0},                        // stepping 1
        {"CyrixInstead", 0x0502, both, 0},                        // family 5
        {"CyrixInstead", 0x0602, 1u << 24, cHAVE_EMMX},
        {"GenuineIntel", 0x0680, both, 0},
    };
    for (const auto& c : cases) {
        for (bool has_ext_leaf : {true, false}) {
            fake_cpu f;
            f.leaves[0] = vendor_leaf(c.vendor, 1);
            f.leaves[1] = {c.leaf1_eax, 0, 0, 0};
            f.leaves[0x80000000u] = {has_ext_leaf ? 0x80000001u : 0x80000000u, 0, 0, 0};
            f.leaves[0x80000001u] = {0, 0, 0, c.ext_edx};
            cpu_rec r;
            get_cpu_information(r, f.probes());
            EXPECT_EQ(uint32_t(r.capabilities) & (cHAVE_EMMX | cHAVE_3DNOW), has_ext_leaf ? c.want : 0u)
                << c.vendor << " " << std::hex << c.leaf1_eax;
        }
    }
}

TEST(Identification, ThisProcessorIsFilledAtStartUp) {
    EXPECT_NE(this_cpu.cpu_id_len, 0);
#if defined(__x86_64__)
    EXPECT_TRUE(cpu_supported(cHAVE_FPU | cHAVE_CPUID | cHAVE_RDTSC | cHAVE_MMX));
    EXPECT_EQ(this_cpu.cpu_id_len, 12);
    EXPECT_GT(uint32_t(this_cpu.clock_rate), 0u);
    EXPECT_EQ(uint32_t(this_cpu.rating), nearest_rating(uint32_t(this_cpu.clock_rate)));
#endif
    EXPECT_TRUE(cpu_supported(0));
    EXPECT_FALSE(cpu_supported(0x80000000u));
    static_assert(sizeof(cpu_rec) == 41);
}

// --- the interval timer -----------------------------------------------------------------------

uint64_t g_fake_clocks = 0;
uint64_t fake_clock() { return g_fake_clocks; }

TEST(IntervalTimer, ValueIsClocksSinceMidnightFromTicksAndCounter) {
    auto old = machine::set_pit_source(fake_clock);
    for (uint64_t c : {0ull, 1ull, 65535ull, 65536ull, 65537ull, 123456789ull, 0x1800B0ull * 65536ull + 5}) {
        g_fake_clocks = c;
        int64_t v = -1;
        get_pit_value(v);
        EXPECT_EQ(v, int64_t(c));
        EXPECT_EQ(machine::bios_tick_count(), uint32_t(c / 65536 % 0x1800B0)); // restarts at midnight
        // The latched counter counts down from 65536.
        machine::pit_port_out(0x43, 0x00);
        uint32_t lo = machine::pit_port_in(0x40), hi = machine::pit_port_in(0x40);
        EXPECT_EQ(lo | hi << 8, uint32_t((65536 - c % 65536) % 65536)) << c;
    }
    // Another reload value shortens the count; restore the library's setting afterwards.
    machine::pit_port_out(0x43, 0x34);
    machine::pit_port_out(0x40, 1000 & 0xFF);
    machine::pit_port_out(0x40, 1000 >> 8);
    g_fake_clocks = 123456;
    machine::pit_port_out(0x43, 0x00);
    uint32_t lo = machine::pit_port_in(0x40), hi = machine::pit_port_in(0x40);
    EXPECT_EQ(lo | hi << 8, 1000u - 123456u % 1000u);
    EXPECT_EQ(machine::bios_tick_count(), 123456u / 1000u);
    machine::pit_port_out(0x43, 0x34);
    machine::pit_port_out(0x40, 0);
    machine::pit_port_out(0x40, 0);
    machine::set_pit_source(old);
}

std::vector<uint64_t> g_clock_script;
size_t g_clock_at = 0;
uint64_t scripted_clock() { return g_clock_script[std::min(g_clock_at++, g_clock_script.size() - 1)]; }

TEST(IntervalTimer, ReadingThatSpansATickIsTakenAgain) {
    // The tick count is read before the latch, the counter passes zero, the tick count moves on:
    // taken as it stands the value would fall back by a whole tick.
    g_clock_script = {65535, 65537, 65538, 65539, 65540, 65541, 65542};
    g_clock_at = 0;
    auto old = machine::set_pit_source(scripted_clock);
    int64_t v = 0;
    get_pit_value(v);
    machine::set_pit_source(old);
    EXPECT_GE(v, 65537);
    EXPECT_LE(v, 65542);
}

TEST(IntervalTimer, HostClockRunsAtTheTimerRate) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::on_real_clock()) return;
    int64_t a = 0, b = 0;
    get_pit_value(a);
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(30)) {
    }
    get_pit_value(b);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(b, a);
    EXPECT_NEAR(double(b - a) / secs, 1193181.0, 1193181.0 * 0.1);
    EXPECT_LT(a, int64_t(86400 + 3600) * 1193181); // counted from midnight
}

// --- timers -------------------------------------------------------------------------------------

// A timer over a counter the test moves; `step` is added at every reading.
struct fake_timer : tZTimer {
    int64_t now = 0, step = 0;
    int reads = 0;
    int64_t ReadTime() override {
        ++reads;
        int64_t v = now;
        now += step;
        return v;
    }
};

fake_timer make_fake(bool tsc, uint32_t rate) {
    fake_timer t;
    t.Init();
    t.use_rdtsc = tsc;
    t.rate = rate;
    return t;
}

TEST(Timers, CountSumsFinishedIntervalsAndLapIsTheRunningOne) {
    fake_timer t = make_fake(true, 100); // 100 ticks per microsecond
    t.now = 1000;
    t.Start();
    EXPECT_TRUE(t.IsTiming());
    t.now = 1150;
    EXPECT_EQ(t.Lap(), 2); // 1.5 us -> 2
    t.Stop();
    EXPECT_FALSE(t.IsTiming());
    t.now = 5000;
    t.Start();
    t.now = 5250;
    t.Stop();
    EXPECT_EQ(t.tmElapsed, 400);
    EXPECT_EQ(t.Count(), 4); // the sum converted once: 4 us
    // After Stop the start is 0: Lap measures from count 0.
    t.now = 777700;
    EXPECT_EQ(t.Lap(), 7777);
    t.Stop(); // not running: nothing more is added
    EXPECT_EQ(t.tmElapsed, 400);
    t.Reset();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.tmStart, 0);
    EXPECT_FALSE(t.timing);
}

TEST(Timers, TicksConvertToMicrosecondsByTheirRate) {
    fake_timer pit = make_fake(false, PIT_RATE);
    for (int64_t t : {0ll, 1ll, 2ll, 596591ll, 1193181ll, 1193181ll * 3600 * 24 * 30, 12345678ll})
        EXPECT_EQ(pit.TicksTo_usec(t), round_even((long double)t * 1000000 / PIT_RATE)) << t;
    fake_timer tsc = make_fake(true, 3000);
    for (int64_t t : {0ll, 1499ll, 1500ll, 4500ll, 3000000000ll, 7500ll})
        EXPECT_EQ(tsc.TicksTo_usec(t), round_even((long double)t / 3000)) << t;
    EXPECT_DOUBLE_EQ(tsc.Resolution(), 0.000001);
    // A clock of 2995.3 MHz is kept as 2995 in the record; the conversion goes by the exact rate,
    // so 50 ms of ticks are 50 ms, not 50.005.
    tsc.rate = 2995;
    tsc.use_exact_rate(2995300000u);
    for (int64_t t : {149765000ll, 2995300ll, 1ll, 2995300000ll * 3600})
        EXPECT_EQ(tsc.TicksTo_usec(t), round_even((long double)t * 1000000 / 2995300000.0L)) << t;
}

// The record's fields are what the conversions go by: a timer set to count interval-timer clocks
// after Init converts them at the rate it was given, and so do Count, Lap and the waits, however
// the counter Init chose was measured.
TEST(Timers, FieldsSetAfterInitAreWhatTheConversionsUse) {
    tZTimer t;
    ASSERT_TRUE(t.Init());
    t.use_rdtsc = false;
    t.rate = PIT_RATE;
    EXPECT_EQ(t.TicksTo_usec(1193181), 1000000);
    EXPECT_EQ(t.TicksTo_usec(596591), 500000);
    t.use_rdtsc = true;
    t.rate = 250; // counts per microsecond
    EXPECT_EQ(t.TicksTo_usec(250000000), 1000000);
    t.rate = 0;
    EXPECT_EQ(t.TicksTo_usec(12345), 0); // no rate: nothing to convert with

    // The exact rate measured at start-up counts only while the fields are the ones it was measured for.
    fake_timer f = make_fake(true, 3000);
    f.use_exact_rate(2995300000u);
    EXPECT_EQ(f.TicksTo_usec(2995300), 1000);
    f.rate = 2000;
    EXPECT_EQ(f.TicksTo_usec(2000000), 1000);
    f.rate = 3000;
    EXPECT_EQ(f.TicksTo_usec(2995300), 1000);

    // Counting interval-timer clocks: the lap, the count and a wait keep their microseconds.
    tZTimer pit;
    ASSERT_TRUE(pit.Init());
    pit.use_rdtsc = false;
    pit.rate = PIT_RATE;
    const int64_t t0 = machine::clock_ns();
    pit.Start();
    pit.WaitFor(40);
    const int64_t waited = machine::clock_ns() - t0;
    EXPECT_GE(waited, 40000000);
    if (machine::current_clock() == machine::clock_kind::virtual_time) {
        EXPECT_LT(waited, 41000000);
    }
    pit.Start();
    machine::wait_until_ns(machine::clock_ns() + 3000000);
    pit.Stop();
    EXPECT_GE(pit.Count(), 3000);
    if (machine::current_clock() == machine::clock_kind::virtual_time) {
        EXPECT_LE(pit.Count(), 3010);
    }
}

TEST(Timers, VirtualClockGivesAFixedTimeStampRateAndExactWaits) {
    PELRIN_NOT_IN_WEBASSEMBLY("the processor identification instruction");
    if (!test::started_on_clock("virtual")) return;
    // Started on the virtual clock, the processor's clock is measured against it: always the same.
    EXPECT_EQ(uint32_t(this_cpu.clock_rate), uint32_t(virtual_tsc_hz / 1000000));
    EXPECT_EQ(tsc_hz, virtual_tsc_hz);
    tZTimer t;
    ASSERT_TRUE(t.Init());
    for (uint32_t ms : {0u, 1u, 25u, 45u, 1000u}) {
        const int64_t t0 = machine::clock_ns();
        t.Delay(ms);
        const int64_t waited = machine::clock_ns() - t0;
        EXPECT_GE(waited, int64_t(ms) * 1000000) << ms;
        EXPECT_LE(waited, int64_t(ms) * 1000000 + 10000) << ms; // a few counter readings more
    }
    t.Start();
    machine::wait_until_ns(machine::clock_ns() + 1234567);
    t.Stop();
    EXPECT_EQ(t.Count(), 1235 + 1); // the Stop's own reading takes a microsecond
}

// Whichever way the processor's clock is measured, identifying it takes the same virtual time, so
// that what a program does after its start happens at the same times on every host.
TEST(Timers, IdentificationTakesAFixedVirtualTime) {
    test::clock_scope virtual_clock(machine::clock_kind::virtual_time);
    for (int pass = 0; pass < 2; ++pass) {
        const int64_t t0 = machine::clock_ns();
        cpu_rec r;
        get_cpu_information(r);
        EXPECT_EQ(machine::clock_ns() - t0, virtual_identification_ns) << pass;
    }
}

TEST(Timers, DelayAndWaitForLeaveTheTimerReset) {
    fake_timer t = make_fake(true, 1); // one tick per microsecond
    t.Delay(0);                        // a clock that never moves: must return at once
    EXPECT_FALSE(t.timing);
    EXPECT_EQ(t.tmElapsed, 0);
    EXPECT_EQ(t.tmStart, 0);

    t.step = 100;
    t.now = 50;
    t.reads = 0;
    t.Delay(3); // 3000 us in steps of 100
    EXPECT_GE(t.now - 50, 3000);
    EXPECT_LE(t.now - 50, 3300);
    EXPECT_EQ(t.tmElapsed, 0);
    EXPECT_FALSE(t.timing);

    t.Start(); // WaitFor counts from the caller's Start
    int64_t started = t.now - 100;
    t.WaitFor(2);
    EXPECT_GE(t.now - started, 2000);
    EXPECT_LE(t.now - started, 2300);
    EXPECT_FALSE(t.timing);
    EXPECT_EQ(t.tmElapsed, 0);
}

TEST(Timers, RealTimerMeasuresRealTime) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!test::on_real_clock()) return;
    tZTimer t;
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.use_rdtsc, cpu_supported(cHAVE_CPUID | cHAVE_RDTSC) && this_cpu.clock_rate > 0);
    EXPECT_EQ(t.rate, t.use_rdtsc ? uint32_t(this_cpu.clock_rate) : PIT_RATE);

    // A wait is never shorter than asked on the monotonic clock, though the clock rate in the
    // record is whole MHz.
    for (uint32_t ms : {1u, 5u, 50u}) {
        timespec a{}, b{};
        clock_gettime(CLOCK_MONOTONIC, &a);
        t.Delay(ms);
        clock_gettime(CLOCK_MONOTONIC, &b);
        const int64_t ns = (b.tv_sec - a.tv_sec) * 1000000000ll + (b.tv_nsec - a.tv_nsec);
        EXPECT_GE(ns, int64_t(ms) * 1000000) << ms;
    }
    EXPECT_FALSE(t.IsTiming());

    // Two intervals of about 2 ms add up.
    for (int i = 0; i < 2; ++i) {
        t.Start();
        auto s = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - s < std::chrono::milliseconds(2)) {
        }
        t.Stop();
    }
    EXPECT_GE(t.Count(), 3900);
    EXPECT_LT(t.Count(), 1000000);
    t.Done();
}

} // namespace
} // namespace pelrin
