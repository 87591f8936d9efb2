#include "pelrin/platform/random.h"

#include "pelrin/platform/clock.h"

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
    // From the machine clock, as the run time took the time of day: on the virtual clock a run
    // that does the same things draws the same numbers.
    RandSeed = uint32_t(machine::clock_ns() / 1000);
}

} // namespace pelrin
