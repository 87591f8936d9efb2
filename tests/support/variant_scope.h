// Runs a test under one setting of the processor extensions: cpuext and the switches of the
// named units take it, and the setting from before comes back when the scope ends, so that the
// tests after it see the variants the library chose at start-up.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pelrin/core/switching.h"

namespace pelrin::test {

using unit_switch = void (*)(int32_t flags);

// Whether the processor running the tests can run the AVX2 forms, asked of it directly rather
// than of the detection under test.
inline bool machine_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
constexpr const char* no_avx2_message = "this processor has no AVX2: the AVX2 forms cannot run here";

// This build's vector form of a routine of its SSE2 form and its WebAssembly SIMD form.
template <class F> F vector_form(F sse2, F simd128) {
    return vector_level == cpu_level::simd128 ? simd128 : sse2;
}

// Whether the forms of a level can run in this test program: the levels of the build's own chain,
// AVX2 only where the processor has it.
inline bool level_runs_here(cpu_level level) {
    return level_in_build(level) && (level != cpu_level::avx2 || machine_has_avx2());
}

struct variant_scope {
    int32_t saved = cpuext;
    std::vector<unit_switch> units;
    variant_scope(int32_t flags, std::initializer_list<unit_switch> switches) : units(switches) {
        use(flags);
    }
    ~variant_scope() { use(saved); }
    void use(int32_t flags) {
        cpuext = flags;
        for (unit_switch s : units) s(flags);
    }
    variant_scope(const variant_scope&) = delete;
    variant_scope& operator=(const variant_scope&) = delete;
};

} // namespace pelrin::test
