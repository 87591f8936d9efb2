#include "pelrin/platform/random.h"

#include <chrono>

namespace pelrin {

constinit uint32_t RandSeed = 0;

uint32_t Random(uint32_t n) {
    uint32_t s = next_randseed();
    if (n <= 0x10000u) return ((s >> 16) * n) >> 16;
    // Beyond 16 bits the high half alone cannot reach every value below n.
    return uint32_t((uint64_t(s) * n) >> 32);
}

double Random() { return double(next_randseed()) / 4294967296.0; }

void Randomize() {
    auto t = std::chrono::system_clock::now().time_since_epoch();
    RandSeed = uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

} // namespace pelrin
