// Gives one test the keyboard to itself: on leaving, queued keys are forgotten and the key script
// is the one the library started with (PELRIN_KEYS, or none), so later tests read the sources
// they would read in a fresh program.
#pragma once

#include <cstdlib>

#include "pelrin/machine/keyboard.h"

namespace pelrin::test {

struct key_script_scope {
    key_script_scope() = default;
    explicit key_script_scope(const char* script) { machine::set_key_script(script); }
    ~key_script_scope() {
        const char* start = std::getenv("PELRIN_KEYS");
        machine::set_key_script(start ? start : "");
    }
    key_script_scope(const key_script_scope&) = delete;
    key_script_scope& operator=(const key_script_scope&) = delete;
};

} // namespace pelrin::test
