#include "pelrin/core/unsupported.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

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

bool report_unsupported(const char* operation, int32_t from_bpp, int32_t to_bpp, surface_kind kind) {
    if (!unsupported_reports_on()) return false;
    static std::mutex guard;
    static std::set<std::tuple<std::string, int32_t, int32_t, surface_kind>> said;
    const std::lock_guard<std::mutex> lock(guard);
    if (!said.emplace(operation, from_bpp, to_bpp, kind).second) return false;
    const char* where = kind == surface_kind::banked ? "banked" : "linear";
    if (from_bpp > 0)
        std::fprintf(stderr,
                     "pelrin: %s: no routine for a %d-bit image on a %d-bit %s surface; nothing drawn\n",
                     operation, int(from_bpp), int(to_bpp), where);
    else
        std::fprintf(stderr, "pelrin: %s: no routine for a %d-bit %s surface; nothing drawn\n", operation,
                     int(to_bpp), where);
    return false;
}

} // namespace pelrin
