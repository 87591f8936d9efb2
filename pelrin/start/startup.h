// Library start-up: every unit's start procedure, in dependency order, exactly once.
#pragma once

namespace pelrin {

// Runs the start procedures of all units (idempotent). Programs get this through pelrin/all.h
// before main; tests and tools that include only single units may call it themselves.
void start_library();

// Nifty counter: the first object constructed in any translation unit that includes all.h
// starts the library.
struct library_starter {
    library_starter();
};

} // namespace pelrin
