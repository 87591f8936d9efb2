// The converters' word on a file they could not read or write: one line on standard error with
// the program, the path and the reason, beside the program's own message on standard output.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace tools {

inline void tell_file_error(const char* program, const char* doing, const std::string& path,
                            const char* reason) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", program, doing, path.c_str(), reason);
}

// The same with an errno as the reason.
inline void tell_file_error(const char* program, const char* doing, const std::string& path, int err) {
    tell_file_error(program, doing, path, std::strerror(err));
}

} // namespace tools
