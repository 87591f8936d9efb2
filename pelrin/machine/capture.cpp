// PNG files of presented frames: the PNG unit writes them through a slot it fills at its start
// (the stand-in PC knows nothing of images); failures are told once, never passed over.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "pelrin/machine/display.h"

namespace pelrin::machine {

namespace {

constinit frame_png_writer png_writer = nullptr;
constinit bool failure_told = false;

} // namespace

void set_frame_png_writer(frame_png_writer writer) { png_writer = writer; }

int write_frame_png(const std::string& path, const frame& f) {
    // Without the PNG unit there is no writer: a failure to report, not a file to fake.
    if (!png_writer) return ENOSYS;
    return png_writer(path, f);
}

bool write_png_rgb(const std::string& path, const frame& f) { return write_frame_png(path, f) == 0; }

std::string save_shown_picture(const frame& f, unsigned& next_number) {
    if (f.width == 0 || f.pixels.size() < size_t(f.width) * f.height) return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string name;
    for (; next_number <= 9999; ++next_number) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "pelrin_%04u.png", next_number);
        if (!fs::exists(buf, ec) && !ec) {
            name = buf;
            break;
        }
    }
    if (name.empty()) {
        std::fprintf(stderr, "pelrin: no free name pelrin_NNNN.png is left in the working folder\n");
        return {};
    }
    ++next_number;
    fs::path where = fs::absolute(name, ec);
    const std::string shown = ec ? name : where.string();
    if (!write_png_rgb(name, f)) {
        std::fprintf(stderr, "pelrin: the picture could not be saved to %s\n", shown.c_str());
        return {};
    }
    std::fprintf(stderr, "pelrin: picture saved to %s\n", shown.c_str());
    return name;
}

void report_capture_failure(const std::string& path, int err) {
    if (failure_told) return;
    failure_told = true;
    std::fprintf(stderr, "pelrin: cannot capture frames: %s: %s\n", path.c_str(), std::strerror(err));
}

void start_capture_dir(const std::string& dir) {
    failure_told = false;
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) report_capture_failure(dir, ec.value());
}

} // namespace pelrin::machine
