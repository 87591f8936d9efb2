// A per-depth choice as data: a first-match list of {depth, routine} rules. A chooser is its list
// and one lookup, so what it offers reads as rows and a depth without a row has no routine.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

namespace pelrin {

template <class K> struct depth_rule {
    int32_t bpp;
    K kernel;
};

// The routine of the first rule of `rules` for `bpp`; an empty one (null) when no rule is.
template <class Rules> auto first_match(const Rules& rules, int32_t bpp) {
    for (const auto& r : rules)
        if (r.bpp == bpp) return r.kernel;
    return decltype(std::begin(rules)->kernel){};
}

// For a constant list of procedure variables (rules holding their addresses): the routine the
// first rule's variable holds now, as the processor level left it; null when no rule is.
template <class Rules> auto first_match_now(const Rules& rules, int32_t bpp) {
    const auto* variable = first_match(rules, bpp);
    return variable ? *variable : std::remove_cvref_t<decltype(*variable)>{};
}

} // namespace pelrin
