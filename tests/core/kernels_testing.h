// Shared frame of the span kernel tests: a block with random contents around the run, a copy of
// it that an independent model changes, and a whole-block comparison (so bytes outside the run
// that a kernel touched show up as well).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pelrin/platform/newfrontier.h"

namespace pelrin::test {

// Lengths around every step size of the kernels: 0..67 bytes, then around the 64- and 96-byte
// blocks of the inner loops and past the point where long runs take the string instructions.
inline std::vector<uint32_t> run_lengths() {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n <= 67; ++n) v.push_back(n);
    for (uint32_t n : {95u, 96u, 97u, 127u, 128u, 129u, 191u, 192u, 193u, 255u, 300u, 517u, 1031u, 2047u,
                       2048u, 2053u, 3001u})
        v.push_back(n);
    return v;
}

// Runs f(len, src, dst) for every run length at every source (0..7) and destination (0..15)
// alignment, the two runs apart; stops at the first fatal failure.
template <class F> void for_each_separate_run(F f) {
    for (uint32_t len : run_lengths())
        for (uint32_t as = 0; as < 8; ++as)
            for (uint32_t ad = 0; ad < 16; ++ad) {
                f(len, 64 + as, 4000 + ad);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

struct test_block {
    static constexpr uint32_t size = 8192;
    TSelector sel = 0;
    uint8_t* host = nullptr;
    std::vector<uint8_t> model;
    uint64_t state = 0x9E3779B97F4A7C15ull;

    test_block() {
        GetMem32(sel, size);
        host = selbase(sel);
        model.resize(size);
    }
    ~test_block() { FreeMem32(sel); }
    test_block(const test_block&) = delete;
    test_block& operator=(const test_block&) = delete;

    TSelOfs32 at(uint32_t ofs) const { return TSelOfs32{ofs, sel}; }

    // New random contents, copied to the model.
    void scramble() {
        for (uint32_t i = 0; i < size; i += 8) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17; // xorshift64
            std::memcpy(host + i, &state, 8);
        }
        std::memcpy(model.data(), host, size);
    }
    // Sets the same bytes in block and model.
    void set(uint32_t ofs, const void* data, size_t n) {
        std::memcpy(host + ofs, data, n);
        std::memcpy(model.data() + ofs, data, n);
    }

    // Empty when block and model agree, else the first differing offset and both bytes.
    std::string mismatch() const {
        if (std::memcmp(host, model.data(), size) == 0) return {};
        for (uint32_t i = 0; i < size; ++i)
            if (host[i] != model[i])
                return "first difference at offset " + std::to_string(i) + ": got " +
                       std::to_string(host[i]) + ", expected " + std::to_string(model[i]);
        return {};
    }
};

// --- independent models --------------------------------------------------------------------------

// Pattern selection as the rotation describes it: rotate left by the phase, test bit 0 for each
// pixel, rotate left by one more.
inline std::vector<bool> model_selected(uint8_t xphase, uint8_t row, size_t pixels) {
    std::vector<bool> sel(pixels);
    unsigned r = row, k = xphase & 7;
    r = ((r << k) | (r >> (8 - k))) & 0xFF;
    for (size_t i = 0; i < pixels; ++i) {
        sel[i] = (r & 1) != 0;
        r = ((r << 1) | (r >> 7)) & 0xFF;
    }
    return sel;
}

inline uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// One channel layout of 15/16-bit pixels: shift and width of blue, green, red.
struct layout16 {
    unsigned gbits, rshift;
};
inline constexpr layout16 layout_15{5, 10}, layout_16{6, 11};

inline uint32_t model_sat16(layout16 L, uint32_t p, uint32_t c, bool add) {
    auto chan = [](uint32_t v, unsigned shift, unsigned bits) { return (v >> shift) & ((1u << bits) - 1); };
    uint32_t out = 0;
    struct {
        unsigned shift, bits;
    } ch[3] = {{0, 5}, {5, L.gbits}, {L.rshift, 5}};
    for (auto [shift, bits] : ch) {
        int a = int(chan(p, shift, bits)), b = int(chan(c, shift, bits)), mx = (1 << bits) - 1;
        int r = add ? std::min(a + b, mx) : std::max(a - b, 0);
        out |= uint32_t(r) << shift;
    }
    return out;
}

inline uint8_t sat_byte(uint8_t a, uint8_t b, bool add) {
    int r = add ? int(a) + int(b) : int(a) - int(b);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace pelrin::test
