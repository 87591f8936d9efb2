// A block of the stand-in PC's memory for row and kernel tests, reached through a selector as
// the library's routines reach theirs; released when the test leaves, also on a failed assertion.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pelrin/platform/newfrontier.h"

namespace pelrin::test {

struct mem_block {
    TSelector sel = 0;
    uint32_t size;
    explicit mem_block(uint32_t n) : size(n) { GetMem32(sel, int32_t(n)); }
    ~mem_block() { FreeMem32(sel); }
    mem_block(const mem_block&) = delete;
    mem_block& operator=(const mem_block&) = delete;

    uint8_t* p() const { return selbase(sel); }
    TSelOfs32 at(uint32_t off) const { return TSelOfs32{off, sel}; }
    // Every byte from the generator.
    template <class Rng> void random(Rng& rng) {
        for (uint32_t i = 0; i < size; ++i) p()[i] = uint8_t(rng());
    }
    // The first v.size() bytes.
    void fill(const std::vector<uint8_t>& v) { std::memcpy(p(), v.data(), v.size()); }
};

} // namespace pelrin::test
