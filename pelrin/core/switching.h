// Processor-level switching: detection of the processor's extensions, the list of the units'
// switch procedures, and the form of the units' tables of switchable routines. Each unit keeps
// one table of its procedure variables with their forms per level; its switch applies the table
// for the level of cpuext (use_level), and the tests and the global-state check walk the same
// tables.
#pragma once

#include <cstdint>

#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/cpu_levels.h"

namespace pelrin {

// Detected extensions: cpummx, cpu3dn, cpuavx2 (core/pl_glob.h); 0 until detection.
extern constinit int32_t cpuext;

// A unit's switch: applies the unit's table for level_of(flags) (vector forms when flags has
// cpummx, AVX2 forms where there are some when it has cpuavx2 too). No switch looks at cpu3dn.
using tcpuswitch = void (*)(int32_t flags);

struct tswitchregistered {
    tcpuswitch switchproc = nullptr;
    tswitchregistered* next = nullptr;
};
// List head: its next is the most recently registered switch.
extern constinit tswitchregistered lastswitch;

// Links a new node at the head of the list; false only when no node could be had.
bool registercpuswitch(tcpuswitch sw);

bool testmmx();
bool test3dnow();
// True when the processor has AVX2 and the operating system keeps the 256-bit registers across
// task switches (OSXSAVE, AVX, XCR0 bits 1 and 2, AVX2 in leaf 7).
bool testavx2();

// The level of the forms a switch installs for a value of flags: plain without cpummx; with it
// the build's vector level (SSE2 on x86-64, SIMD on WebAssembly), or its wide level where flags
// has cpuavx2 too (AVX2 on x86-64; WebAssembly has none wider).
constexpr cpu_level level_of(int32_t flags) {
    if (!(flags & cpummx)) return cpu_level::plain;
    return (flags & cpuavx2) ? wide_level : vector_level;
}

// The core unit's switch: the span kernel pointers of core/kernels.h (core/kernel_routines.h).
void switchcpuext(int32_t flags);

// Start-up step of the core unit: cpuext = 0; "3DNow! extension detected" (cpummx | cpu3dn) or
// "MMX extension detected" (cpummx) on standard output; with cpummx, cpuavx2 when testavx2 (no
// message); PELRIN_CPUEXT (a number of cpuext bits, decimal or 0x-hex) then overrides the value,
// its cpuavx2 only where testavx2; registers the core switch and applies every registered switch
// (the core's and those of the units started before, such as the colour unit's) with the value.
void detect_cpuext();

// Processor identification used by testmmx/test3dnow. Answers false when the processor has no
// identification instruction; else fills the four result registers of `leaf`. Tests replace it
// to stand for other processors; nullptr restores the real one. Returns the previous source.
using cpuid_source = bool (*)(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx);
cpuid_source set_cpuid_source(cpuid_source src);

} // namespace pelrin
