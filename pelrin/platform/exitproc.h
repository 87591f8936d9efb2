// The exit chain: procedures that run in reverse order of joining when the program ends, whether
// it returns from main or ends through exit (the failure device does that).
#pragma once

namespace pelrin {

using exit_proc = void (*)();
void add_exit_proc(exit_proc p);

// The code the program ends with, for exit procedures that act differently after an error.
int exit_code();
[[noreturn]] void halt(int code);

} // namespace pelrin
