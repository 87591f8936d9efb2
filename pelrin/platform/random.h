// The run time's random-number generator: one 32-bit seed shared with the random-array kernels
// (core/kernels.h), advanced by the linear congruential step seed = seed * 134775813 + 1.
#pragma once

#include <cstdint>

namespace pelrin {

extern constinit uint32_t RandSeed; // 0 at program start, as the run time has it

// One step of the shared generator; returns the new seed.
inline uint32_t next_randseed() {
    RandSeed = RandSeed * 134775813u + 1u;
    return RandSeed;
}

// 0 .. n-1 (0 when n is 0). For n up to 65536 this is ((seed >> 16) * n) >> 16, the same value
// the random-array kernels store; larger ranges use the whole seed, (seed * n) >> 32, so that
// every value below n can come out.
uint32_t Random(uint32_t n);
// A value in [0, 1): the seed read as a 32-bit fraction.
double Random();
// Seeds the generator from the clock.
void Randomize();

} // namespace pelrin
