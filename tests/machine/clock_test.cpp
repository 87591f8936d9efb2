// The machine clock: the virtual clock moves only by what the program waits, a change of clock
// never turns time back, the display's refreshes lie on a fixed grid, and the BIOS tick count is
// current whenever the program comes into the machine.
#include <gtest/gtest.h>

#include <functional>

#include "machine/card_fixture.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/clock.h"
#include "pelrin/platform/pit_clock.h"
#include "pelrin/timer/timebase.h"
#include "support/clock_scope.h"
#include "support/key_script_scope.h"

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

} // namespace
} // namespace pelrin
