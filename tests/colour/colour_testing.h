// Small helpers of the colour tests: blocks with guard bytes, seeded pixel data.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pelrin/platform/newfrontier.h"

namespace pelrin::test {

// A block whose every byte starts as `fill`, so that bytes a routine must not touch can be
// checked afterwards.
struct test_block {
    TSelector sel = 0;
    uint32_t size = 0;
    explicit test_block(uint32_t n, uint8_t fill = 0xA5) : size(n) {
        GetMem32(sel, int32_t(n));
        if (sel) std::memset(selbase(sel), fill, n);
    }
    ~test_block() { FreeMem32(sel); }
    test_block(const test_block&) = delete;
    test_block& operator=(const test_block&) = delete;
    uint8_t* p() const { return selbase(sel); }
    TSelOfs32 at(uint32_t ofs = 0) const { return ptr48_of(sel, ofs); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(p(), p() + size); }
    void load(const std::vector<uint8_t>& v, uint32_t ofs = 0) const {
        std::memcpy(p() + ofs, v.data(), v.size());
    }
};

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(gen());
    return v;
}

} // namespace pelrin::test
