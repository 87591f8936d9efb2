// Test programs start the whole library before main, as every program linked with it does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "pelrin/all.h"
#include "support/state_guard.h"

int main(int argc, char** argv) {
    // Where the sources and the test data are, unless the caller says otherwise.
    setenv("PELRIN_SOURCE", PELRIN_SOURCE_DIR, 0);
    // Tests own the clock: the virtual one from the library's start (CTest sets it), unless the
    // caller chose. A program started by hand without it starts again with it.
    if (!std::getenv("PELRIN_CLOCK")) {
        setenv("PELRIN_CLOCK", "virtual", 1);
        execv("/proc/self/exe", argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the result printer, so its end event comes first.
    ::testing::UnitTest::GetInstance()->listeners().Append(new pelrin::test::state_guard);
    return RUN_ALL_TESTS();
}
