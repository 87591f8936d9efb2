/*
 * Keeps a last-in, first-out list of procedures and drains it from one atexit hook, which the
 * first add_exit_proc registers.
 */
#include "pelrin/platform/exitproc.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pelrin {

namespace {
std::vector<exit_proc>& chain() {
    static std::vector<exit_proc>* c = new std::vector<exit_proc>(); // outlives static destructors
    return *c;
}
constinit int g_exit_code = 0;
void run_chain() {
    auto& c = chain();
    while (!c.empty()) {
        exit_proc p = c.back();
        // Removed before the call, so a procedure may add another, which then runs next.
        c.pop_back();
        p();
    }
}
} // namespace

void add_exit_proc(exit_proc p) {
    static bool hooked = (std::atexit(run_chain), true);
    (void)hooked;
    chain().push_back(p);
}

int exit_code() { return g_exit_code; }

void halt(int code) {
    g_exit_code = code;
    std::fflush(stdout);
    std::exit(code);
}

} // namespace pelrin
