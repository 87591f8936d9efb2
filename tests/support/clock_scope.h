// The machine clock for tests: a scope that puts one clock in place and the one before back, and
// a way to run a test on the real clock from its start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pelrin/platform/clock.h"
#include "support/child.h"

namespace pelrin::test {

struct clock_scope {
    machine::clock_kind before = machine::current_clock();
    explicit clock_scope(machine::clock_kind k) { machine::set_clock(k); }
    ~clock_scope() { machine::set_clock(before); }
    clock_scope(const clock_scope&) = delete;
    clock_scope& operator=(const clock_scope&) = delete;
};

// True in a test program that started on the clock `kind` ("real" or "virtual"): the test then
// goes on. Otherwise the current test runs again in a new test program started on that clock (the
// library measures the processor at its start with the clock it starts with), its failures
// become this test's, and the answer is false: the test has nothing more to do.
inline bool started_on_clock(const std::string& kind) {
    const char* now = std::getenv("PELRIN_CLOCK");
    if (now && kind == now) return true;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const child_result r = run_in_child([&] {
        setenv("PELRIN_CLOCK", kind.c_str(), 1);
        execl("/proc/self/exe", "test", filter.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    });
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
    return false;
}
inline bool on_real_clock() { return started_on_clock("real"); }

} // namespace pelrin::test
