// The frame sizes the benchmarks run at, and the naming helper their registrations share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace bench {

struct frame_size {
    int w, h;
    std::string name() const { return std::to_string(w).append("x").append(std::to_string(h)); }
};

constexpr frame_size sizes[] = {{640, 480}, {1920, 1080}};

// Joins the parts of a benchmark name (one append each: GCC 12 warns falsely on literal + string).
inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s.append(p);
    return s;
}

} // namespace bench
