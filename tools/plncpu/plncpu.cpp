// Shows what the timer unit found out about the processor at start-up.
#include <cstdio>
#include <string>

#include "pelrin/all.h"

namespace {

// The code is the table index, so the order of the names matters and the bound must match their
// count: 6 gives "other", 7 gives "?".
const char* manufacturer_name(uint8_t m) {
    static const char* const names[] = {"AMD", "Centaur", "Cyrix", "Intel", "NexGen", "UMC", "other"};
    return m < 7 ? names[m] : "?";
}

// Names follow table order; bits without an entry are skipped, so a value holding only such bits
// also gives "none".
std::string capability_names(uint32_t caps) {
    static const struct {
        uint32_t bit;
        const char* name;
    } bits[] = {{pelrin::cHAVE_FPU, "FPU"}, {pelrin::cHAVE_CPUID, "CPUID"},  {pelrin::cHAVE_RDTSC, "RDTSC"},
                {pelrin::cHAVE_MMX, "MMX"}, {pelrin::cHAVE_EMMX, "EMMX"},    {pelrin::cHAVE_3DNOW, "3DNow!"},
                {pelrin::cHAVE_KNI, "KNI"}, {pelrin::cHAVE_SERNUM, "SERNUM"}};
    std::string s;
    for (const auto& b : bits)
        if (caps & b.bit) {
            if (!s.empty()) s += ' ';
            s += b.name;
        }
    return s.empty() ? "none" : s;
}

} // namespace

int main() {
    const pelrin::cpu_rec& c = pelrin::this_cpu;
    std::printf("vendor       : %s\n", c.cpu_id().c_str());
    // The number is printed too, so a code shown as "?" can still be told apart.
    std::printf("manufacturer : %s (%u)\n", manufacturer_name(c.manufacturer), unsigned(c.manufacturer));
    std::printf("family       : %u\n", unsigned(c.family));
    std::printf("model        : %u\n", unsigned(c.model));
    std::printf("stepping     : %u\n", unsigned(c.stepping));
    // The hex value also shows bits that have no name. The temporary string lives until printf
    // returns, which keeps its c_str() valid.
    std::printf("capabilities : 0x%02X (%s)\n", unsigned(c.capabilities),
                capability_names(c.capabilities).c_str());
    std::printf("clock rate   : %u MHz\n", unsigned(c.clock_rate));
    std::printf("rating       : %u MHz\n", unsigned(c.rating));
    // Without this bit the whole line is left out, whatever sernum holds.
    if (c.capabilities & pelrin::cHAVE_SERNUM)
        std::printf("serial number: %08X-%08X-%08X\n", unsigned(c.sernum[0]), unsigned(c.sernum[1]),
                    unsigned(c.sernum[2]));
    return 0;
}
