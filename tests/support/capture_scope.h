// Captures the frames presented while it lives into a folder, and then captures as the library
// started to (PELRIN_CAPTURE, or not at all), also when a test leaves early through a failed
// assertion.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "pelrin/machine/display.h"

namespace pelrin::test {

struct capture_scope {
    explicit capture_scope(const std::filesystem::path& dir) { machine::set_capture_dir(dir.string()); }
    ~capture_scope() { end(); }
    // Stops capturing before the scope ends.
    void end() {
        const char* start = std::getenv("PELRIN_CAPTURE");
        machine::set_capture_dir(start ? start : "");
    }
    capture_scope(const capture_scope&) = delete;
    capture_scope& operator=(const capture_scope&) = delete;
};

} // namespace pelrin::test
