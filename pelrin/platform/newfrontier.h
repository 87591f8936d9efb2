// Large memory blocks: handles ("selectors") for blocks of any size addressed by 32-bit offsets,
// 32-bit copies and fills, file transfer into blocks, and the descriptor operations the display
// driver uses to reach video memory through linear addresses of the stand-in PC.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "Pelrin assumes a little-endian host");

namespace pelrin {

using TSelector = uint16_t;
using TOffset32 = int32_t;

#pragma pack(push, 1)
struct TSelOfs32 {
    uint32_t Offset32 = 0;
    uint16_t Selector = 0;
};
#pragma pack(pop)
static_assert(sizeof(TSelOfs32) == 6);
using Pointer48 = TSelOfs32;

inline TSelOfs32 ptr48_of(TSelector sel, uint32_t offset = 0) { return TSelOfs32{offset, sel}; }
inline TSelOfs32 operator+(TSelOfs32 p, uint32_t d) { return TSelOfs32{p.Offset32 + d, p.Selector}; }

#pragma pack(push, 1)
struct TDescriptor {
    uint16_t SegmentLimit0 = 0;
    uint16_t BaseAddress0 = 0;
    uint8_t BaseAddress1 = 0;
    uint8_t Flags0 = 0;
    uint8_t Flags1 = 0;
    uint8_t BaseAddress2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(TDescriptor) == 8);

// --- blocks -------------------------------------------------------------------------------------

void GetMem32(TSelector& sel, int32_t size);
void FreeMem32(TSelector& sel);
uint32_t MaxAvail32();
uint32_t MemAvail32();

// Free memory is counted against a budget (1 GiB by default) so that tests can make
// allocations fail. Returns the previous budget.
uint32_t set_memory_budget(uint32_t bytes);

// The handle table. Blocks resolve inline; descriptors and faults take the out-of-line path.
namespace detail {
enum class slot_kind : uint8_t { free, block, descriptor };
struct slot {
    uint8_t* base = nullptr; // blocks
    uint32_t size = 0;       // blocks
    slot_kind kind = slot_kind::free;
    TDescriptor desc{}; // descriptors
};
extern constinit slot slots[65536];
uint8_t* resolve_slow(TSelOfs32 p, uint32_t count);
} // namespace detail

// Host address of `count` bytes at `p`. Resolve once per call, never per pixel. In the checked
// build an access outside the block stops the program, as a protection fault would.
namespace detail {
// True when `count` bytes at offset `ofs` of the handle of slot `s` lie in its block (the checked
// build tests the bounds, as the protection did; else only that it is a block).
inline bool in_block(const slot& s, [[maybe_unused]] uint32_t ofs, [[maybe_unused]] uint32_t count) {
#ifdef PELRIN_CHECKED
    return s.kind == slot_kind::block && uint64_t(ofs) + count <= s.size;
#else
    return s.kind == slot_kind::block;
#endif
}
} // namespace detail
inline uint8_t* ptr48(TSelOfs32 p, uint32_t count) {
    const detail::slot& s = detail::slots[p.Selector];
    if (detail::in_block(s, p.Offset32, count)) return s.base + p.Offset32;
    return detail::resolve_slow(p, count);
}
// The same address when `p` is in a block, else nullptr (no descriptor resolved, no fault
// reported): short kernels call ptr48 only then, out of line, and so keep their inline path free
// of calls.
inline uint8_t* block_ptr48(TSelOfs32 p, uint32_t count) {
    const detail::slot& s = detail::slots[p.Selector];
    return detail::in_block(s, p.Offset32, count) ? s.base + p.Offset32 : nullptr;
}
// Host address of offset 0 of a block (no bounds test); nullptr for an unknown handle.
uint8_t* selbase(TSelector sel);
// Bytes addressable through a handle (block size, or descriptor limit + 1); 0 when unknown.
uint32_t selsize(TSelector sel);

// Resolve failures go through here; tests may replace it to observe them instead of dying.
using fault_handler = void (*)(const char* what, TSelOfs32 p, uint32_t count);
fault_handler set_fault_handler(fault_handler h);

// --- copies and fills (no bounds tests of their own beyond the checked resolve) ----------------

void Move32(Pointer48 source, Pointer48 dest, uint32_t count);
void FillChar32(Pointer48 dest, uint32_t count, uint8_t value);
void FillWord32(Pointer48 dest, uint32_t count, uint16_t value);
void FillLong32(Pointer48 dest, uint32_t count, uint32_t value);

// --- file transfer ------------------------------------------------------------------------------

struct FileRec; // the run time's untyped file (platform/dosfile.h)
// mode 0: file -> block, mode 1: block -> file; through a 32 KiB bounce buffer.
void BlockReadWrite32(FileRec& f, TSelOfs32 pos, uint32_t count, uint32_t& transferred, uint8_t mode);

// --- descriptors and the stand-in PC's linear address space -------------------------------------

// The stand-in PC maps ranges of its 32-bit linear address space to host memory (conventional
// memory, the bank window, video memory). Mapping a base again replaces that mapping; a size of 0
// removes it. Descriptors resolve base + offset through these mappings at every ptr48 call, so a
// moved bank window is seen at once.
void map_linear(uint32_t base, uint32_t size, uint8_t* host);
uint8_t* linear_to_host(uint32_t linear, uint32_t count); // nullptr when not mapped

TSelector AllocateDescriptor(uint16_t count);
void FreeDescriptor(TSelector sel);
bool GetDescriptor(TSelector sel, TDescriptor& d);
bool SetDescriptor(TSelector sel, const TDescriptor& d);
uint32_t PhysicalAddressMapping(uint32_t physical, uint32_t size);
uint16_t GetSegmentAccessRights(TSelector sel);
bool SetSegmentAccessRights(TSelector sel, uint16_t rights);
void SetDescriptorLimit(uint32_t size, TDescriptor& d);
TSelector CreateDescriptor(uint32_t base, uint32_t size);

uint32_t descriptor_base(const TDescriptor& d);
uint32_t descriptor_limit(const TDescriptor& d); // in bytes, granularity applied

// The first megabyte of the stand-in PC (created at unit start).
extern constinit TSelector LowMem;

void start_newfrontier();

} // namespace pelrin
