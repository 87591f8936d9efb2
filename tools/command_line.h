// The options every program answers on its own: --help (its usage) and --version (the library's
// version), each as the only argument. Every other command line goes to the program as it is.
#pragma once

#include <cstdio>
#include <cstring>

#include "pelrin/core/pl_glob.h"

namespace tools {

enum class standard_option { none, help, version };

inline standard_option find_standard_option(int argc, const char* const* argv) {
    if (argc != 2) return standard_option::none;
    if (std::strcmp(argv[1], "--help") == 0) return standard_option::help;
    if (std::strcmp(argv[1], "--version") == 0) return standard_option::version;
    return standard_option::none;
}

inline void print_version(const char* program) {
    std::printf("%s (Pelrin) %s\n", program, pelrin::pl_versionstr);
}

} // namespace tools
