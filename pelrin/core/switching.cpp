// Processor-level switching: extension detection, the list of switch procedures and the core
// unit's switch over its table of span kernels.
#include "pelrin/core/switching.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "pelrin/core/kernel_routines.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/machine/console.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace pelrin {

constinit int32_t cpuext = 0;
constinit tswitchregistered lastswitch{};

namespace {

// Flipping flags bit 21 always succeeds on x86-64, so the identification instruction is there;
// other processors have none of these extensions.
bool host_cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) {
#if defined(__x86_64__) || defined(__i386__)
    // __get_cpuid_count checks the leaf against the highest one of its range: an unsupported leaf
    // must not answer with another leaf's feature bits. Sub-leaf 0 where a leaf has sub-leaves
    // (leaf 7); the others ignore it.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(leaf, 0, &a, &b, &c, &d)) {
        eax = ebx = ecx = edx = 0;
        return true;
    }
    eax = a, ebx = b, ecx = c, edx = d;
    return true;
#else
    (void)leaf, (void)eax, (void)ebx, (void)ecx, (void)edx;
    return false;
#endif
}

constinit cpuid_source current_cpuid = host_cpuid;

bool feature_edx(uint32_t leaf, uint32_t bit) {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    if (!current_cpuid(leaf, a, b, c, d)) return false;
    return (d & bit) != 0;
}

// Whether the operating system saves the SSE and AVX register state (XCR0 bits 1 and 2). Asked
// of the processor the program runs on, whatever processor the identification stands for:
// reading XCR0 faults where the system has not enabled it (OSXSAVE clear).
bool os_saves_ymm() {
#if defined(__x86_64__) || defined(__i386__)
    uint32_t a = 0, b = 0, c = 0, d = 0;
    if (!host_cpuid(1, a, b, c, d) || !(c & (1u << 27))) return false;
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    return (lo & 6u) == 6u;
#else
    return false;
#endif
}

// PELRIN_CPUEXT: a number (decimal, or hex with 0x) of cpuext bits. A value that is no such
// number is not used; bits that name nothing, and extensions the processor lacks (their forms would
// stop the program), are dropped. Either way one line on standard error says so and what is used.
bool env_cpuext(int32_t detected, int32_t& value) {
    const char* s = std::getenv("PELRIN_CPUEXT");
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 0);
    if (errno != 0 || *end != '\0' || v < 0 || v > INT32_MAX) {
        std::fprintf(stderr,
                     "pelrin: PELRIN_CPUEXT=%s is not a sum of extension bits (0 plain, 1 MMX, 3 MMX and "
                     "3DNow!, 5 MMX and AVX2); the detected ones are used: %d\n",
                     s, int(detected));
        return false;
    }
    const int32_t asked = int32_t(v);
    value = asked & (cpummx | cpu3dn | cpuavx2);
    std::string lacking;
    auto drop = [&](int32_t bit, bool have, const char* name) {
        if (!(value & bit) || have) return;
        value &= ~bit;
        lacking += lacking.empty() ? name : std::string(", ") + name;
    };
    drop(cpummx, testmmx(), "MMX");
    drop(cpu3dn, test3dnow(), "3DNow!");
    drop(cpuavx2, testavx2(), "AVX2");
    if ((value & cpuavx2) && !(value & cpummx))
        value &= ~cpuavx2; // AVX2 forms come only with the vector ones
    if (value == asked) return true;
    std::string why;
    if (!lacking.empty()) why = "this processor has no " + lacking;
    if (const int32_t unknown = asked & ~(cpummx | cpu3dn | cpuavx2))
        why += (why.empty() ? "" : "; ") + std::to_string(unknown) + " names no extension";
    if (why.empty()) why = "the AVX2 bit 4 counts only together with the MMX bit 1";
    std::fprintf(stderr, "pelrin: PELRIN_CPUEXT=%s: %s (bits: 1 MMX, 2 3DNow!, 4 AVX2 with 1); %d is used\n",
                 s, why.c_str(), int(value));
    return true;
}

} // namespace

cpuid_source set_cpuid_source(cpuid_source src) {
    cpuid_source old = current_cpuid;
    current_cpuid = src ? src : host_cpuid;
    return old;
}

bool testmmx() {
#if defined(PELRIN_WEB_SIMD)
    // A WebAssembly build with SIMD has no identification instruction; its 128-bit vectors run
    // the vector forms, as on a PC with the extension. A stand-in processor of a test still counts.
    if (current_cpuid == host_cpuid) return true;
#endif
    return feature_edx(1, 0x800000u);
}
bool test3dnow() { return feature_edx(0x80000001u, 0x80000000u); }

bool testavx2() {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    if (!current_cpuid(1, a, b, c, d)) return false;
    const uint32_t osxsave_avx = (1u << 27) | (1u << 28);
    if ((c & osxsave_avx) != osxsave_avx) return false;
    if (!current_cpuid(7, a, b, c, d) || !(b & (1u << 5))) return false;
    return os_saves_ymm();
}

bool registercpuswitch(tcpuswitch sw) {
    auto* node = new (std::nothrow) tswitchregistered{sw, lastswitch.next};
    if (!node) return false;
    lastswitch.next = node; // nodes stay for the program's life
    return true;
}

void switchcpuext(int32_t flags) { use_level(kernel_routines, level_of(flags)); }

void detect_cpuext() {
    cpuext = 0;
    if (test3dnow()) {
        console_write("3DNow! extension detected\n");
        cpuext |= cpummx | cpu3dn;
    } else if (testmmx()) {
        console_write("MMX extension detected\n");
        cpuext |= cpummx;
    }
    // AVX2 forms are chosen on top of the vector forms only; no message of its own.
    if ((cpuext & cpummx) && testavx2()) cpuext |= cpuavx2;
    int32_t forced;
    // The setting can take extensions away; it gives only what the processor has.
    if (env_cpuext(cpuext, forced)) cpuext = forced;
    registercpuswitch(switchcpuext);
    // Every switch registered so far runs again with the detected value, the core's own among
    // them: the units started before detection (the colour unit's converters) would otherwise
    // keep their plain forms for the program's life. The variants give the same results, so this
    // changes speed only. Units started later apply their switch themselves.
    for (tswitchregistered* n = lastswitch.next; n; n = n->next)
        if (n->switchproc) n->switchproc(cpuext);
}

} // namespace pelrin
