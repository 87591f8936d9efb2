// The options every program answers on its own: --help (its usage) and --version (the library's
// version), each as the only argument. Every other command line goes to the program as it is.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The arguments as the kernel keeps them, for code that runs before main (a program answering
// --help and --version ahead of the library's start, which prints and may open a window).
inline std::vector<std::string> early_arguments() {
#ifdef __EMSCRIPTEN__
    // A WebAssembly program's command line reaches main alone (/proc/self/cmdline is node's).
    return {};
#endif
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t at = 0; at < all.size();) {
        const size_t end = std::min(all.find('\0', at), all.size());
        args.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

// Answers --help (through `usage`) and --version and ends the program, when the command line is
// one of them; returns otherwise. Made to be called from a constructor that runs before the
// library starts.
inline void answer_standard_options_early(const char* program, void (*usage)()) {
    const std::vector<std::string> args = early_arguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    switch (find_standard_option(int(argv.size()), argv.data())) {
    case standard_option::help:
        usage();
        break;
    case standard_option::version:
        print_version(program);
        break;
    case standard_option::none:
        return;
    }
    std::fflush(stdout);
    std::exit(0);
}

} // namespace tools
