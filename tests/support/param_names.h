// Readable names for parameterised tests, so that a listing and a run name every case alike
// (gtest would otherwise print the bytes of a struct, padding and all).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pelrin/core/switching.h"

namespace pelrin::test {

// "plain", "mmx" or "avx2" for a setting of the processor extensions.
inline std::string variant_name(int32_t ext) {
    if (!(ext & cpummx)) return "plain";
    return (ext & cpuavx2) ? "avx2" : "mmx";
}

// Names a test parameterised by the processor extensions alone.
struct variant_param_name {
    std::string operator()(const ::testing::TestParamInfo<int32_t>& info) const {
        return variant_name(info.param);
    }
};

} // namespace pelrin::test
