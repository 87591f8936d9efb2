/*
 * Holds the machine's first megabyte as one host array and hands out pieces of it as selectors.
 * The peek and poke functions reach the array directly, while start_conventional maps it at linear
 * 0, so both see the same bytes. Allocated blocks and real-mode segment selectors are kept in
 * separate maps.
 */
#include "pelrin/machine/conventional.h"

#include <cstring>
#include <map>

#include "pelrin/platform/pit_clock.h"

namespace pelrin {
namespace machine {

namespace {
uint8_t* memory() {
    static uint8_t* m = new uint8_t[conventional_size](); // leaked: used by exit procedures too
    return m;
}

// Conventional blocks are handed out from this paragraph range (64 KiB .. 576 KiB).
constexpr uint32_t first_para = 0x1000;
constexpr uint32_t end_para = 0x9000;

struct dos_block {
    uint32_t para;
    uint32_t paras;
};
std::map<TSelector, dos_block>& dos_blocks() {
    static auto* m = new std::map<TSelector, dos_block>();
    return *m;
}
std::map<uint16_t, TSelector>& rm_selectors() {
    static auto* m = new std::map<uint16_t, TSelector>();
    return *m;
}
} // namespace

uint8_t* lowmem() { return memory(); }

// The mask keeps the low 20 bits, so 0x10046C reads 0x46C.
uint16_t peek16(uint32_t linear) {
    uint16_t v;
    std::memcpy(&v, memory() + (linear & (conventional_size - 1)), 2);
    return v;
}
void poke16(uint32_t linear, uint16_t v) {
    std::memcpy(memory() + (linear & (conventional_size - 1)), &v, 2);
}
uint32_t peek32(uint32_t linear) {
    uint32_t v;
    std::memcpy(&v, memory() + (linear & (conventional_size - 1)), 4);
    return v;
}
void poke32(uint32_t linear, uint32_t v) {
    std::memcpy(memory() + (linear & (conventional_size - 1)), &v, 4);
}

void update_bios_ticks() { poke32(bda_ticks, bios_tick_count()); }

void start_conventional() {
    map_linear(0, conventional_size, memory());
    update_bios_ticks();
}

} // namespace machine

uint32_t GlobalDosAlloc(uint32_t bytes) {
    using namespace machine;
    // At most 512 KiB; testing this first also keeps the rounding below from overflowing.
    if (bytes == 0 || bytes > (end_para - first_para) * 16) return 0;
    uint32_t paras = (bytes + 15) / 16;
    // First fit over the blocks in address order.
    std::map<uint32_t, uint32_t> used;
    // The block map is ordered by selector, so it is re-sorted by paragraph here.
    for (auto& [sel, b] : dos_blocks()) used[b.para] = b.paras;
    uint32_t at = first_para;
    for (auto& [p, n] : used) {
        // With 16-paragraph blocks at 0x1000 and 0x1020, a 16-paragraph request stops here with at
        // = 0x1010.
        if (p >= at + paras) break;
        at = p + n;
    }
    if (at + paras > end_para) return 0;
    TSelector sel = CreateDescriptor(at * 16, paras * 16);
    if (sel == 0) return 0;
    // Recorded only once the descriptor exists, so a failure reserves nothing.
    dos_blocks()[sel] = dos_block{at, paras};
    return at << 16 | sel;
}

void GlobalDosFree(TSelector sel) {
    auto& m = machine::dos_blocks();
    auto it = m.find(sel);
    // Selectors from GetRMSelector are not in this map, so they are left alone.
    if (it == m.end()) return;
    m.erase(it);
    FreeDescriptor(sel);
}

TSelector GetRMSelector(uint16_t segment) {
    auto& m = machine::rm_selectors();
    auto it = m.find(segment);
    if (it != m.end()) return it->second;
    TSelector sel = CreateDescriptor(uint32_t(segment) * 16, 0x10000);
    // A failed creation is not remembered; the next call tries again.
    if (sel) m[segment] = sel;
    return sel;
}

} // namespace pelrin
