// Test programs start the whole library before main, as every program linked with it does.
#include <gtest/gtest.h>

#include "pelrin/all.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
