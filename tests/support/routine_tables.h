// The tables of switchable routines of every unit that has one, for the tests that run every form
// of every slot and for the check of the global state between tests: adding an entry to a unit's
// table brings it under both without an edit here.
#pragma once

#include <cstring>
#include <string_view>
#include <type_traits>

#include "pelrin/colour/colour_routines.h"
#include "pelrin/core/kernel_routines.h"
#include "pelrin/image/effects/fx_routines.h"
#include "pelrin/image/image_routines.h"

namespace pelrin::test {

// Calls f(unit name, table) for each unit's table.
template <class Visit> void for_each_unit_table(Visit&& f) {
    f("core", kernel_routines);
    f("colour", colour_routines);
    f("image", image_routines);
    f("image resize", image_resize_routines);
    f("effects", fx_routines);
}

// Calls f(entry) for every entry of every unit's table.
template <class Visit> void for_each_switchable(Visit&& f) {
    for_each_unit_table([&](const char*, const auto& table) { for_each_routine(table, f); });
}

// The entry of type F named `name` in any table; nullptr when there is none.
template <class F> const switchable<F>* find_switchable(std::string_view name) {
    const switchable<F>* found = nullptr;
    for_each_switchable([&](const auto& entry) {
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, switchable<F>>)
            if (name == entry.name) found = &entry;
    });
    return found;
}

} // namespace pelrin::test
