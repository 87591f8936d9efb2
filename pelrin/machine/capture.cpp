// Frame capture: the numbered series of PNG files of presented frames, one series a folder at a
// time. The PNG unit writes the files through a slot it fills at its start (the stand-in PC knows
// nothing of images). A frame's number is its place in the series, written or not; the first
// failure is told when it happens and the count of failed frames when the series ends, so that a
// full disk is never passed over. A folder holds one series at a time: a second program that
// captures into a folder in use is refused.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "pelrin/machine/display.h"

namespace pelrin::machine {

namespace {

constinit frame_png_writer png_writer = nullptr;

struct capture_series {
    std::string dir;
    int lock = -1;       // the folder, held with an exclusive lock while the series runs
    uint32_t frames = 0; // frames handed to the series: the next frame's number
    uint32_t failed = 0;
    uint32_t first_failed = 0;
    int first_error = 0;
    bool failure_told = false;
};

capture_series& series() {
    static auto* s = new capture_series; // leaked: exit procedures still end the series
    return *s;
}

std::string frame_name(uint32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05u.png", unsigned(number));
    return name;
}

} // namespace

void set_frame_png_writer(frame_png_writer writer) { png_writer = writer; }

int write_frame_png(const std::string& path, const frame& f, existing_file existing) {
    // Without the PNG unit there is no writer: a failure to report, not a file to fake.
    if (!png_writer) return ENOSYS;
    return png_writer(path, f, existing);
}

bool write_png_rgb(const std::string& path, const frame& f) { return write_frame_png(path, f) == 0; }

std::string save_shown_picture(const frame& f, unsigned& next_number) {
    if (f.width == 0 || f.pixels.size() < size_t(f.width) * f.height) return {};
    // The name is taken by the write itself, which keeps a file that is there: a name that
    // another program takes meanwhile is passed over, never replaced.
    for (unsigned number = next_number; number <= 9999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "pelrin_%04u.png", number);
        const int err = write_frame_png(name, f, existing_file::keep);
        if (err == EEXIST) continue;
        std::error_code ec;
        const std::filesystem::path where = std::filesystem::absolute(name, ec);
        const std::string shown = ec ? std::string(name) : where.string();
        if (err) {
            std::fprintf(stderr, "pelrin: the picture could not be saved to %s: %s\n", shown.c_str(),
                         std::strerror(err));
            next_number = number;
            return {};
        }
        std::fprintf(stderr, "pelrin: picture saved to %s\n", shown.c_str());
        next_number = number + 1;
        return name;
    }
    std::fprintf(stderr, "pelrin: no free name pelrin_NNNN.png is left in the working folder\n");
    return {};
}

void report_capture_failure(const std::string& path, int err) {
    capture_series& s = series();
    if (s.failure_told) return;
    s.failure_told = true;
    std::fprintf(stderr, "pelrin: cannot capture frames: %s: %s\n", path.c_str(), std::strerror(err));
}

void end_capture_series() {
    capture_series& s = series();
    if (s.failed > 0)
        std::fprintf(stderr,
                     "pelrin: %u of %u captured frames could not be written to %s (the first: %s, %s)\n",
                     unsigned(s.failed), unsigned(s.frames), s.dir.c_str(),
                     frame_name(s.first_failed).c_str(), std::strerror(s.first_error));
    if (s.lock >= 0) ::close(s.lock); // the lock goes with the last descriptor of the folder
    s = capture_series{};
}

bool start_capture_series(const std::string& dir) {
    end_capture_series();
    if (dir.empty()) return false;
    capture_series& s = series();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        report_capture_failure(dir, ec.value());
        return false;
    }
    // Only a lock another capture holds refuses the folder: one that cannot be opened for the
    // lock (no read permission) or locked (some network file systems) still takes the frames.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        std::fprintf(
            stderr, "pelrin: cannot capture frames: %s is in use by another capture; no frames are written\n",
            dir.c_str());
        return false;
    }
    s.dir = dir;
    s.lock = fd;
    return true;
}

int capture_frame(const frame& f, std::string& path) {
    capture_series& s = series();
    const uint32_t number = s.frames++;
    path = s.dir + "/" + frame_name(number);
    // Frames of an earlier run in this folder are replaced.
    const int err = write_frame_png(path, f, existing_file::replace);
    if (err) {
        if (s.failed++ == 0) {
            s.first_failed = number;
            s.first_error = err;
        }
        report_capture_failure(path, err);
    }
    return err;
}

} // namespace pelrin::machine
