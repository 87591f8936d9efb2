// The processor levels a routine can have forms for, and the form of a unit's table of
// switchable routines: each procedure variable with its form at each level. A unit's switch
// applies its table for one level with one loop (use_level); the tests and the check of the
// global state between tests walk the same tables (for_each_routine).
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace pelrin {

// The processor levels a routine can have forms for. Levels belong to an architecture and form
// a chain from the portable code up, each level falling back to the one below it on its own
// chain: on x86-64 plain < SSE2 (chosen by cpummx, the x86-64 baseline) < AVX2 (cpummx and
// cpuavx2); on WebAssembly plain < SIMD (simd128, chosen by cpummx). A new level is one more
// value here with the level it falls back to, and one more column in the units' tables.
enum class cpu_level { plain, sse2, avx2, simd128 };
inline constexpr size_t cpu_level_count = 4;
inline constexpr const char* cpu_level_names[cpu_level_count] = {"plain", "sse2", "avx2", "simd128"};

// The level a level's routines fall back to where it has no form of its own.
constexpr cpu_level fallback_of(cpu_level level) {
    switch (level) {
    case cpu_level::avx2:
        return cpu_level::sse2;
    default:
        return cpu_level::plain;
    }
}

// The levels of the processor this build is for: `vector_level` is what cpummx chooses, and
// `wide_level` what cpummx with cpuavx2 chooses (the vector level where there is no wider one).
#if defined(__wasm__)
inline constexpr cpu_level vector_level = cpu_level::simd128;
inline constexpr cpu_level wide_level = cpu_level::simd128;
#else
inline constexpr cpu_level vector_level = cpu_level::sse2;
inline constexpr cpu_level wide_level = cpu_level::avx2;
#endif

// Whether a level is on this build's chain (its forms can be chosen here at all).
constexpr bool level_in_build(cpu_level level) {
    for (cpu_level l = wide_level;; l = fallback_of(l)) {
        if (l == level) return true;
        if (l == cpu_level::plain) return false;
    }
}

// The lowest level above plain on a level's chain, whose forms the ones above it build on
// (plain for plain).
constexpr cpu_level vector_base_of(cpu_level level) {
    while (level != cpu_level::plain && fallback_of(level) != cpu_level::plain) level = fallback_of(level);
    return level;
}

// How the forms of a routine agree with each other.
enum class forms_agree : unsigned char {
    all,          // every form gives the plain form's bytes
    but_top_byte, // the same, except the fourth byte of each 32-bit pixel, which the vector forms
                  // compute as well where the plain form keeps it or clears it
    from_vector,  // the vector form has arithmetic of its own (its fourth bytes, its rounding); the
                  // forms above it give the vector form's bytes
};

// One switchable routine of a unit: its procedure variable (`slot`, what callers go through) and
// its form at each level. A level without a form of its own (nullptr) uses the form of the
// nearest level below it on its chain that has one, so a routine with only a plain form keeps it
// everywhere.
template <class F> struct switchable {
    const char* name;
    F* slot;
    std::array<F, cpu_level_count> forms;
    forms_agree agree = forms_agree::all;

    constexpr F form_at(cpu_level level) const {
        for (; level != cpu_level::plain; level = fallback_of(level))
            if (forms[size_t(level)]) return forms[size_t(level)];
        return forms[0];
    }
    void use(cpu_level level) const { *slot = form_at(level); }
};

// A table entry: forms(name, &slot, plain, sse2, avx2, simd128); the later forms may be left out.
template <class F>
constexpr switchable<F> forms(const char* name, F* slot, F plain, std::type_identity_t<F> sse2 = nullptr,
                              std::type_identity_t<F> avx2 = nullptr,
                              std::type_identity_t<F> simd128 = nullptr) {
    return switchable<F>{name, slot, {plain, sse2, avx2, simd128}};
}
// The same for routines whose forms agree only as `agree` says.
template <class F>
constexpr switchable<F> forms(forms_agree agree, const char* name, F* slot, F plain,
                              std::type_identity_t<F> sse2, std::type_identity_t<F> avx2 = nullptr,
                              std::type_identity_t<F> simd128 = nullptr) {
    return switchable<F>{name, slot, {plain, sse2, avx2, simd128}, agree};
}

// Calls f(entry) for every entry of a unit's table (a std::tuple of switchable entries).
template <class Table, class Visit> constexpr void for_each_routine(const Table& table, Visit&& f) {
    std::apply([&](const auto&... entry) { (f(entry), ...); }, table);
}
// The one loop of every unit's switch: each slot of the table takes its form for `level`.
template <class Table> void use_level(const Table& table, cpu_level level) {
    for_each_routine(table, [level](const auto& entry) { entry.use(level); });
}

} // namespace pelrin
