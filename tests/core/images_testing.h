// Helpers of the image tests: reading a block, an expected-layout model, handle exhaustion.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::test {

inline bool record_is_zero(const timage& im) {
    static const timage zero{};
    return std::memcmp(&im, &zero, sizeof im) == 0;
}

template <class T> T read_block(const timage& im, uint32_t ofs) {
    T v;
    std::memcpy(&v, selbase(im.data) + ofs, sizeof v);
    return v;
}

// Takes every free handle, so that the next allocation gives no block; gives them back at the end.
struct handle_exhaustion {
    std::vector<TSelector> held;
    handle_exhaustion() {
        for (;;) {
            TSelector s = 0;
            GetMem32(s, 0);
            if (s == 0) break;
            held.push_back(s);
        }
    }
    ~handle_exhaustion() {
        for (auto& s : held) FreeMem32(s);
    }
};

// Lowers the allocator's budget for a scope.
struct budget_scope {
    uint32_t old;
    explicit budget_scope(uint32_t bytes) : old(set_memory_budget(bytes)) {}
    ~budget_scope() { set_memory_budget(old); }
};

} // namespace pelrin::test
