// The machine clock: the virtual clock moves only by what the program waits, a change of clock
// never turns time back, the display's refreshes lie on a fixed grid, and the BIOS tick count is
// current whenever the program comes into the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "machine/card_fixture.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/video_bios.h"
#include "pelrin/platform/clock.h"
#include "pelrin/platform/pit_clock.h"
#include "pelrin/timer/timebase.h"
#include "support/child.h"
#include "support/clock_scope.h"
#include "support/key_script_scope.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;

TEST(Clock, VirtualTimeMovesByWhatIsWaitedAndNeverBack) {
    test::clock_scope virt(clock_kind::virtual_time);
    const int64_t t0 = clock_ns();
    EXPECT_EQ(clock_ns(), t0); // looking at it moves nothing
    wait_until_ns(t0 + 2500);
    EXPECT_EQ(clock_ns(), t0 + 2500);
    wait_until_ns(t0); // a deadline that has passed
    EXPECT_EQ(clock_ns(), t0 + 2500);
    spend_virtual_ns(idle_poll_ns);
    EXPECT_EQ(clock_ns(), t0 + 2500 + idle_poll_ns);
    // A virtual clock far ahead: the real one goes on from there, and back again.
    wait_until_ns(t0 + int64_t(1e15));
    const int64_t ahead = clock_ns();
    {
        test::clock_scope real(clock_kind::real);
        const int64_t r = clock_ns();
        EXPECT_GE(r, ahead);
        spend_virtual_ns(int64_t(1e12)); // nothing on the real clock
        EXPECT_LT(clock_ns() - r, int64_t(1e11));
        wait_until_ns(clock_ns() + 2000000); // sleeps 2 ms on the host
        EXPECT_GE(clock_ns() - r, 2000000);
    }
    EXPECT_GE(clock_ns(), ahead + 2000000);
}

TEST(Clock, RefreshesComeSixtyTimesASecondOnAFixedGrid) {
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 16666667},
        {1, 16666667},
        {16666666, 16666667},
        {16666667, 33333334},
        {33333333, 33333334},
        {999999999, 1000000000},
        {1000000000, 1016666667},
        {int64_t(3600e9), int64_t(3600e9) + 16666667},
    };
    for (auto [t, next] : cases) EXPECT_EQ(next_refresh_ns(t), next) << t;
}

// Each way into the machine, and the tick count at 0040h:006Ch just after it.
TEST(BiosTicks, AreCurrentAfterEveryWayIntoTheMachine) {
    test::clock_scope virt(clock_kind::virtual_time);
    test::key_script_scope keys("");
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"key poll", [] { keypressed(); }},
        {"interval timer",
         [] {
             int64_t v;
             get_pit_value(v);
         }},
        {"time-stamp counter",
         [] {
             int64_t v;
             get_rdtsc_value(v);
         }},
        {"retrace", [] { waitretrace(); }},
        {"timer wait",
         [] {
             tZTimer t;
             t.Init();
             t.Delay(1);
         }},
        {"video BIOS", [] { test::int10(0x0F00); }},
    };
    for (const auto& [name, enter] : entries) {
        wait_until_ns(clock_ns() + 1000000000); // 18 ticks on
        ASSERT_LT(peek32(bda_ticks), bios_tick_count()) << name;
        enter();
        EXPECT_EQ(peek32(bda_ticks), bios_tick_count()) << name;
    }
}

uint64_t g_clocks = 0;
uint64_t given_clocks() { return g_clocks; }

// At midnight (0x1800B0 ticks) the count starts again from 0 and the midnight flag is set, as the
// BIOS did; the time of day through INT 1Ah reads the flag and clears it. The interval timer's
// value goes on across midnight, so that a timed interval there is not negative.
TEST(BiosTicks, RestartAtMidnightAndSayIt) {
    const pit_source before = set_pit_source(given_clocks);
    auto time_of_day = [] {
        trealregs r{};
        EXPECT_TRUE(simulate_realmode_int(0x1A, r));
        return std::pair<uint32_t, uint32_t>{(r.RealECX & 0xFFFF) << 16 | (r.RealEDX & 0xFFFF),
                                             r.RealEAX & 0xFF};
    };
    const uint64_t day = uint64_t(0x1800B0) * 65536; // input clocks
    const uint64_t hour = uint64_t(3600) * 1193181;
    struct {
        uint64_t clocks;
        uint32_t ticks; // at 0040h:006Ch
        uint8_t flag;   // at 0040h:0070h
    } steps[] = {
        {day - 1, 0x1800AF, 0}, // the day's last tick
        {day, 0, 1},
        {25 * hour, 65544, 1}, // 25 hours are 1,638,584 ticks: 65,544 into the second day
    };
    int64_t pit_before = 0;
    g_clocks = 0;
    update_bios_ticks();
    for (auto& s : steps) {
        g_clocks = s.clocks;
        update_bios_ticks();
        EXPECT_EQ(peek32(bda_ticks), s.ticks) << s.clocks;
        EXPECT_EQ(bios_tick_count(), s.ticks) << s.clocks;
        EXPECT_EQ(lowmem()[bda_midnight], s.flag) << s.clocks;
        int64_t pit = 0;
        get_pit_value(pit);
        EXPECT_GT(pit, pit_before) << s.clocks;
        pit_before = pit;
    }
    EXPECT_EQ(time_of_day(), (std::pair<uint32_t, uint32_t>{65544, 1}));
    EXPECT_EQ(time_of_day(), (std::pair<uint32_t, uint32_t>{65544, 0})); // read once
    EXPECT_EQ(lowmem()[bda_midnight], 0);
    set_pit_source(before);
    update_bios_ticks();
}

// On the real clock the count moves by itself, as the timer's interrupt moved it: a program that
// only reads 0040h:006Ch, as DOS programs waited for a tick, sees it advance.
TEST(BiosTicks, MoveOnTheirOwnOnTheRealClock) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const test::child_result r = test::run_in_child([] {
        set_clock(clock_kind::real);
        update_bios_ticks(); // what start-up does on the real clock
        const TSelector bios_data = GetRMSelector(0x40);
        const volatile uint32_t* ticks =
            reinterpret_cast<const volatile uint32_t*>(selbase(bios_data) + 0x6C);
        const uint32_t first = *ticks;
        // A generous limit that only a count standing still reaches: three ticks take 165 ms.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (*ticks - first < 3 && std::chrono::steady_clock::now() < give_up) {
        }
        std::printf("%s", *ticks - first >= 3 ? "moved" : "stood still");
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "moved");
}

} // namespace
} // namespace pelrin
