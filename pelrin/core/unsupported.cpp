/*
 * Formats a message for a request that cannot be served and writes it to standard error once per
 * distinct text. Both report functions first ask whether reporting is on, build the line in a
 * stack buffer and hand it to one helper that remembers printed lines for the whole process.
 */
#include "pelrin/core/unsupported.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace pelrin {

bool unsupported_reports_on() {
#if defined(PELRIN_CHECKED)
    return true;
#else
    static const bool on = [] {
        const char* s = std::getenv("PELRIN_DEBUG");
        return s && *s && std::strcmp(s, "0") != 0;
    }();
    return on;
#endif
}

namespace {

// Writes `line` unless it was written before: every combination has a line of its own.
bool say_once(const char* line) {
    // The lock covers both the lookup and the write, so two threads reporting the same line cannot
    // both print it.
    static std::mutex guard;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> lock(guard);
    if (said.emplace(line).second) std::fputs(line, stderr);
    return false;
}

} // namespace

bool report_unsupported(const char* operation, int32_t from_bpp, int32_t to_bpp, surface_kind kind) {
    if (!unsupported_reports_on()) return false;
    const char* where = kind == surface_kind::banked ? "banked" : "linear";
    // snprintf cuts text beyond 255 characters, closing newline included, so operation names have
    // to stay short.
    char line[256];
    if (from_bpp > 0)
        std::snprintf(line, sizeof line,
                      "pelrin: %s: no routine for a %d-bit image on a %d-bit %s surface; nothing drawn\n",
                      operation, int(from_bpp), int(to_bpp), where);
    else
        std::snprintf(line, sizeof line, "pelrin: %s: no routine for a %d-bit %s surface; nothing drawn\n",
                      operation, int(to_bpp), where);
    return say_once(line);
}

bool report_unsupported_effect(const char* operation, int32_t bpp) {
    if (!unsupported_reports_on()) return false;
    char line[256];
    std::snprintf(line, sizeof line, "pelrin: %s: no routine for a %d-bit image; no pixels changed\n",
                  operation, int(bpp));
    return say_once(line);
}

} // namespace pelrin
