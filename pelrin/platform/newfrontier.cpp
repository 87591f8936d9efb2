// The block table behind selectors: ordinary allocations and descriptors over the stand-in PC's
// linear address space.
#include "pelrin/platform/newfrontier.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pelrin/platform/exitproc.h"
#include "pelrin/platform/forward_copy.h"

namespace pelrin {

constinit TSelector LowMem = 0;
// One slot for each 16-bit value, so a selector indexes the table without a range check.
constinit detail::slot detail::slots[65536];

namespace {

using detail::slot;
using kind = detail::slot_kind;
using entry = slot;

constexpr uint32_t kHandles = 65536;
constexpr size_t kAlign = 64;
#ifdef PELRIN_CHECKED
constexpr uint8_t kPoison = 0xCB;
#endif

slot* table() { return detail::slots; }

// Ceiling for the sum of requested block sizes, which g_used counts; rounding for alignment is not
// charged.
constinit uint32_t g_budget = 1u << 30;
constinit uint32_t g_used = 0;
constinit TSelector g_next = 1; // where the search for a free handle starts

// A range of linear addresses backed by host memory. The host pointer is borrowed: removing a
// mapping frees nothing behind it.
struct mapping {
    uint32_t base;
    uint32_t size;
    uint8_t* host;
};
std::vector<mapping>& mappings() {
    // Never deleted, so exit procedures and static destructors can still look up addresses.
    static auto* m = new std::vector<mapping>();
    return *m;
}

[[noreturn]] void default_fault(const char* what, TSelOfs32 p, uint32_t count) {
    std::fprintf(stderr, "pelrin: protection fault: %s (selector %u, offset %u, %u bytes)\n", what,
                 unsigned(p.Selector), unsigned(p.Offset32), unsigned(count));
    std::fflush(stderr);
    std::abort();
}
void default_fault_handler(const char* what, TSelOfs32 p, uint32_t count) { default_fault(what, p, count); }
constinit fault_handler g_fault = default_fault_handler;

// Finds `count` consecutive free handles; 0 when there are none.
TSelector find_free(uint16_t count) {
    slot* t = table();
    // A failed try moves g_next just past the occupied slot it met, so the search ends even when
    // the table is full.
    for (uint32_t tries = 0; tries < kHandles; ++tries) {
        uint32_t first = g_next;
        // Handle 0 is never given out because it means failure, and a run may not cross the end of
        // the table: from 65535 a count of 2 restarts at 1.
        if (first == 0 || first + count > kHandles) first = 1;
        bool ok = true;
        for (uint32_t i = 0; i < count; ++i)
            if (t[first + i].kind != kind::free) {
                ok = false;
                // With first = 10, count = 3 and slot 11 taken, the next try starts at 12. Past
                // slot 65535 the cast wraps to 0, which the next try turns into 1.
                g_next = TSelector(first + i + 1);
                break;
            }
        if (ok) {
            g_next = TSelector(first + count);
            return TSelector(first);
        }
    }
    return 0;
}

// A handler that returns makes the access yield a null address, which callers have to test for.
uint8_t* fault(const char* what, TSelOfs32 p, uint32_t count) {
    g_fault(what, p, count);
    return nullptr;
}

} // namespace

fault_handler set_fault_handler(fault_handler h) {
    fault_handler old = g_fault;
    g_fault = h ? h : default_fault_handler;
    return old;
}

// --- blocks -------------------------------------------------------------------------------------

void GetMem32(TSelector& sel, int32_t size) {
    sel = 0;
    if (size < 0 || uint32_t(size) > MaxAvail32()) return;
    TSelector h = find_free(1);
    if (h == 0) return;
    // 100 bytes take 128 from the host, but e.size stays 100, so bounds are checked against the
    // request. A size of 0 still allocates 64 bytes and gets a valid selector.
    size_t bytes = (size_t(size) + kAlign - 1) / kAlign * kAlign;
    void* mem = ::operator new(bytes ? bytes : kAlign, std::align_val_t(kAlign), std::nothrow);
    if (!mem) return;
#ifdef PELRIN_CHECKED
    std::memset(mem, kPoison, bytes);
#endif
    entry& e = table()[h];
    e.kind = kind::block;
    e.base = static_cast<uint8_t*>(mem);
    e.size = uint32_t(size);
    g_used += uint32_t(size);
    sel = h;
}

void FreeMem32(TSelector& sel) {
    if (sel == 0) return;
    entry& e = table()[sel];
    // Only a block owns memory and budget. A descriptor's slot stays in use here, though the
    // caller's variable is cleared all the same; FreeDescriptor releases it.
    if (e.kind == kind::block) {
        ::operator delete(e.base, std::align_val_t(kAlign));
        g_used -= e.size;
        e = entry{};
    }
    sel = 0;
}

// The budget can be set below what is already in use, and the plain subtraction would then wrap to
// a huge value.
uint32_t MaxAvail32() { return g_used >= g_budget ? 0 : g_budget - g_used; }
uint32_t MemAvail32() { return MaxAvail32(); }

uint32_t set_memory_budget(uint32_t bytes) {
    uint32_t old = g_budget;
    g_budget = bytes;
    return old;
}

// Turns a selector and offset into a host address after checking the whole range. A block is
// checked against its size; a descriptor first against its limit, then against the linear
// mappings, as a segment may cover addresses that nothing backs.
uint8_t* detail::resolve_slow(TSelOfs32 p, uint32_t count) {
    const entry& e = table()[p.Selector];
    if (e.kind == kind::block) {
        // The 64-bit sum cannot wrap. In a block of 16 bytes, offset 12 with count 4 passes and
        // with count 5 faults.
        if (uint64_t(p.Offset32) + count > e.size) return fault("access outside the block", p, count);
        return e.base + p.Offset32;
    }
    if (e.kind == kind::descriptor) {
        uint64_t limit = descriptor_limit(e.desc);
        // The limit is the last valid offset, not a size: limit 0xFFFF admits 2 bytes at 0xFFFE. A
        // count of 0 skips the test, since 0 + 0 - 1 would wrap.
        if (count > 0 && uint64_t(p.Offset32) + count - 1 > limit)
            return fault("access beyond the descriptor limit", p, count);
        uint8_t* host = linear_to_host(descriptor_base(e.desc) + p.Offset32, count);
        if (!host) return fault("access to unmapped linear memory", p, count);
        return host;
    }
    return fault("invalid selector", p, count);
}

uint8_t* selbase(TSelector sel) {
    const entry& e = table()[sel];
    if (e.kind == kind::block) return e.base;
    // Count 0 asks for the base address alone, so the result does not promise that the whole
    // segment is mapped.
    if (e.kind == kind::descriptor) return linear_to_host(descriptor_base(e.desc), 0);
    return nullptr;
}

uint32_t selsize(TSelector sel) {
    const entry& e = table()[sel];
    if (e.kind == kind::block) return e.size;
    if (e.kind == kind::descriptor) {
        uint64_t n = uint64_t(descriptor_limit(e.desc)) + 1;
        // A limit of 0xFFFFFFFF means 4 GiB, one more than the result can hold, so it is reported
        // one byte short.
        return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    }
    return 0;
}

// --- copies and fills ---------------------------------------------------------------------------

namespace {
// Host address of `units` items of `size` bytes; a run past 4 GiB fits no block, so the largest
// count is resolved instead, which the checked build refuses.
uint8_t* resolve_units(Pointer48 p, uint32_t units, uint32_t size) {
    const uint64_t bytes = uint64_t(units) * size;
    return ptr48(p, bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes));
}
} // namespace

// A refused resolve (a test's fault handler returns) gives no address: nothing is copied or
// written then.
void Move32(Pointer48 source, Pointer48 dest, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(source, count);
    uint8_t* d = ptr48(dest, count);
    if (!s || !d) return;
    // Overlap matters here: a destination just above the source repeats the leading bytes instead
    // of preserving the source as memmove would.
    forward_copy(d, s, count);
}

void FillChar32(Pointer48 dest, uint32_t count, uint8_t value) {
    if (count == 0) return;
    if (uint8_t* d = ptr48(dest, count)) std::memset(d, value, count);
}

void FillWord32(Pointer48 dest, uint32_t count, uint16_t value) {
    if (count == 0) return;
    uint8_t* d = resolve_units(dest, count, 2);
    if (!d) return;
    // memcpy because the destination may lie at an odd address.
    for (uint32_t i = 0; i < count; ++i) std::memcpy(d + 2 * size_t(i), &value, 2);
}

void FillLong32(Pointer48 dest, uint32_t count, uint32_t value) {
    if (count == 0) return;
    uint8_t* d = resolve_units(dest, count, 4);
    if (!d) return;
    for (uint32_t i = 0; i < count; ++i) std::memcpy(d + 4 * size_t(i), &value, 4);
}

// --- linear address space -------------------------------------------------------------------------

void map_linear(uint32_t base, uint32_t size, uint8_t* host) {
    auto& m = mappings();
    // One mapping per base: a new one replaces the old, and size 0 or a null host just removes it.
    m.erase(std::remove_if(m.begin(), m.end(), [&](const mapping& x) { return x.base == base; }), m.end());
    if (size > 0 && host) m.push_back({base, size, host});
}

uint8_t* linear_to_host(uint32_t linear, uint32_t count) {
    // The narrowest mapping that holds the whole range wins, so a window inside the first
    // megabyte takes precedence over conventional memory.
    const mapping* best = nullptr;
    for (const mapping& x : mappings()) {
        if (linear < x.base) continue;
        uint64_t end = uint64_t(linear) + count;
        if (end > uint64_t(x.base) + x.size) continue;
        // The strict comparison keeps the one earlier in the list when sizes are equal.
        if (!best || x.size < best->size) best = &x;
    }
    return best ? best->host + (linear - best->base) : nullptr;
}

// --- descriptors --------------------------------------------------------------------------------

uint32_t descriptor_base(const TDescriptor& d) {
    // Base 0x12345678 is stored as 0x5678, 0x34 and 0x12.
    return uint32_t(d.BaseAddress0) | uint32_t(d.BaseAddress1) << 16 | uint32_t(d.BaseAddress2) << 24;
}

uint32_t descriptor_limit(const TDescriptor& d) {
    uint32_t limit = uint32_t(d.SegmentLimit0) | uint32_t(d.Flags1 & 0x0F) << 16;
    // Bit 7 makes the limit count 4 KiB pages, the last one included whole: 0xFF becomes 0xFFFFF,
    // or 1 MiB.
    if (d.Flags1 & 0x80) limit = limit << 12 | 0xFFF;
    return limit;
}

TSelector AllocateDescriptor(uint16_t count) {
    if (count == 0) return 0;
    TSelector first = find_free(count);
    if (first == 0) return 0;
    // The handles are consecutive and the caller gets the first; FreeDescriptor releases one at a
    // time, so each needs its own call.
    for (uint32_t i = 0; i < count; ++i) {
        entry& e = table()[first + i];
        e = entry{};
        e.kind = kind::descriptor;
        e.desc.Flags0 = 0x92; // present, data, read/write
    }
    return first;
}

void FreeDescriptor(TSelector sel) {
    if (sel == 0) return;
    entry& e = table()[sel];
    if (e.kind == kind::descriptor) e = entry{};
}

bool GetDescriptor(TSelector sel, TDescriptor& d) {
    const entry& e = table()[sel];
    if (sel == 0 || e.kind != kind::descriptor) return false;
    d = e.desc;
    return true;
}

bool SetDescriptor(TSelector sel, const TDescriptor& d) {
    // Success here does not mean that anything was stored, so SetSegmentAccessRights rejects
    // selector 0 itself.
    if (sel == 0) return true;
    entry& e = table()[sel];
    if (e.kind != kind::descriptor) return false;
    e.desc = d;
    return true;
}

uint32_t PhysicalAddressMapping(uint32_t physical, uint32_t size) {
    // The stand-in PC maps physical addresses one to one; only mapped memory can be had.
    if (size == 0 || !linear_to_host(physical, size)) return 0;
    return physical;
}

uint16_t GetSegmentAccessRights(TSelector sel) {
    TDescriptor d;
    if (!GetDescriptor(sel, d)) return 0;
    // The high byte is all of Flags1, so it carries limit bits 16-19 and the page bit along with
    // the rights. Writing rights back with SetSegmentAccessRights therefore changes the limit too,
    // unless those bits are kept.
    return uint16_t(d.Flags0 | d.Flags1 << 8);
}

bool SetSegmentAccessRights(TSelector sel, uint16_t rights) {
    TDescriptor d;
    if (sel == 0 || !GetDescriptor(sel, d)) return false;
    d.Flags0 = uint8_t(rights);
    d.Flags1 = uint8_t(rights >> 8);
    return SetDescriptor(sel, d);
}

// Sizes up to 1 MiB are stored exactly; larger ones are rounded up to whole pages, so 0x100001
// reads back as limit 0x100FFF. Size 0 gives limit 0, which still admits one byte. Flags1 is only
// ORed into, so its limit bits and page bit must be clear on entry.
void SetDescriptorLimit(uint32_t size, TDescriptor& d) {
    uint32_t limit = size > 0 ? size - 1 : 0;
    if (limit >= 0x100000) {
        limit >>= 12;
        d.Flags1 |= 0x80;
    }
    d.SegmentLimit0 = uint16_t(limit);
    d.Flags1 |= uint8_t(limit >> 16);
}

TSelector CreateDescriptor(uint32_t base, uint32_t size) {
    TSelector sel = AllocateDescriptor(1);
    if (sel == 0) return 0;
    TDescriptor d;
    if (!GetDescriptor(sel, d)) return 0;
    d.BaseAddress0 = uint16_t(base);
    d.BaseAddress1 = uint8_t(base >> 16);
    d.BaseAddress2 = uint8_t(base >> 24);
    SetDescriptorLimit(size, d);
    // Bit 6 is the x86 default-size flag; clearing it marks a 16-bit segment.
    d.Flags1 &= uint8_t(~0x40);
    return SetDescriptor(sel, d) ? sel : 0;
}

void start_newfrontier() {
    // The first megabyte gives limit 0xFFFFF, the largest that needs no page units. Nothing has to
    // be mapped yet, as creating a descriptor does not look at the mappings.
    LowMem = CreateDescriptor(0, 0x100000);
    // The exit chain runs backwards, so procedures added after this one can still use LowMem.
    add_exit_proc([] {
        FreeDescriptor(LowMem);
        LowMem = 0;
    });
}

} // namespace pelrin
