// Test programs start the whole library before main, as every program linked with it does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pelrin/all.h"

int main(int argc, char** argv) {
    // Where the sources and the shared test data are, unless the caller says otherwise.
    setenv("PELRIN_SOURCE", PELRIN_SOURCE_DIR, 0);
    setenv("PELRIN_SHARED", PELRIN_SHARED_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
