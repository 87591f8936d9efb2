// Running the built demo program unattended and reading back the frames it presented.
#pragma once

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/child.h"

#ifndef PELRIN_DEMO_BINARY
#define PELRIN_DEMO_BINARY PELRIN_TEST_BINARY_DIR "/../demo/plndemo"
#endif

namespace demo_test {

namespace fs = std::filesystem;

struct rgb_picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px; // R, G, B
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 3]; }
    explicit operator bool() const { return w > 0; }
};

inline rgb_picture read_png(const fs::path& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    rgb_picture out;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    img.format = PNG_FORMAT_RGB;
    out.w = int(img.width);
    out.h = int(img.height);
    out.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) out = {};
    return out;
}

inline fs::path source_dir() { return fs::path(std::getenv("PELRIN_SOURCE")); }
inline fs::path images_dir() { return source_dir() / "demo" / "images"; }

struct demo_run {
    pelrin::test::child_result result;
    std::vector<fs::path> frames; // in the order they were presented
};

// A fresh folder below the test build folder.
inline fs::path scratch(const std::string& name) {
    fs::path p = fs::path(PELRIN_TEST_BINARY_DIR) / "demo-runs" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Runs plndemo from `workdir` headless with the key script on the virtual clock, so the keys land
// at the same points of the program on every run whatever the machine's load; frames go to
// `capture`.
inline demo_run run_demo(const std::string& keys, const fs::path& workdir, const fs::path& capture,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
    demo_run r;
    fs::create_directories(capture);
    r.result = pelrin::test::run_in_child([&] {
        if (chdir(workdir.c_str()) != 0) _exit(97);
        setenv("PELRIN_DISPLAY", "headless", 1);
        setenv("PELRIN_CLOCK", "virtual", 1);
        setenv("PELRIN_KEYS", keys.c_str(), 1);
        setenv("PELRIN_CAPTURE", capture.c_str(), 1);
        unsetenv("PELRIN_CPUEXT");
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        execl(PELRIN_DEMO_BINARY, "plndemo", static_cast<char*>(nullptr));
        _exit(98);
    });
    for (const auto& e : fs::directory_iterator(capture))
        if (e.path().extension() == ".png") r.frames.push_back(e.path());
    std::sort(r.frames.begin(), r.frames.end());
    return r;
}

// One step of a driven run: wait until `frames` more frames were presented (or, with frames 0,
// until nothing new was presented for `idle_ms`: the demo waits for a key; or, with `shows`, until
// a presented frame passes that test), then type `key`.
struct step {
    int frames;
    int idle_ms;
    char key;
    std::function<bool(const rgb_picture&)> shows = nullptr;
};
inline step after_frames(int n, char key) { return {n, 0, key}; }
inline step when_idle(char key) { return {0, 1500, key}; }
inline step when_shown(std::function<bool(const rgb_picture&)> test, char key) {
    return {0, 0, key, std::move(test)};
}

// The newest frame that is surely written whole: the one before the newest.
inline fs::path complete_frame(const fs::path& dir) {
    std::vector<fs::path> all;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".png") all.push_back(it->path());
    if (all.size() < 2) return {};
    std::sort(all.begin(), all.end());
    return all[all.size() - 2];
}
constexpr char enter = '\n', escape = 27;

inline size_t frames_in(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".png";
    return n;
}

// Runs plndemo headless on the real clock with its keys typed on standard input, each when the
// frames it presents show that it has reached the step's point, for runs that need the real clock.
// A run with a key script on the virtual clock (run_demo) is exact and quicker. `failed_step` is the step
// that never came (-1 when all did); the demo then gets Escape.
struct driven_run : demo_run {
    int failed_step = -1;
};

inline driven_run drive_demo(char menu_key, const std::vector<step>& steps, const fs::path& capture,
                             int step_timeout_s = 120) {
    driven_run r;
    fs::create_directories(capture);
    const fs::path workdir = source_dir() / "demo";
    std::fflush(stdout);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        if (chdir(workdir.c_str()) != 0) _exit(97);
        setenv("PELRIN_DISPLAY", "headless", 1);
        setenv("PELRIN_CAPTURE", capture.c_str(), 1);
        setenv("PELRIN_CLOCK", "real", 1);
        unsetenv("PELRIN_KEYS");
        unsetenv("PELRIN_CPUEXT");
        execl(PELRIN_DEMO_BINARY, "plndemo", static_cast<char*>(nullptr));
        _exit(98);
    }
    close(in[0]), close(out[1]);
    signal(SIGPIPE, SIG_IGN); // a key typed after the demo ended is simply lost
    int status = 0;
    bool ended = false;
    auto poll_end = [&] {
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    };
    // The child's output is small (the console texts): it fits the pipe until the end.
    auto type = [&](char c) { (void)!write(in[1], &c, 1); };
    type(menu_key);
    using clock = std::chrono::steady_clock;
    for (size_t i = 0; i < steps.size() && r.failed_step < 0; ++i) {
        const step& s = steps[i];
        const size_t start = frames_in(capture);
        size_t last = start, checked = start;
        auto changed = clock::now();
        const auto deadline = clock::now() + std::chrono::seconds(step_timeout_s);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const size_t n = frames_in(capture);
            if (n != last) last = n, changed = clock::now();
            if (s.shows) {
                if (n != checked) {
                    checked = n;
                    const fs::path f = complete_frame(capture);
                    if (!f.empty())
                        if (const rgb_picture pic = read_png(f); pic && s.shows(pic)) break;
                }
            } else if (s.frames > 0 ? n >= start + size_t(s.frames)
                                    : n > 0 && clock::now() - changed >= std::chrono::milliseconds(s.idle_ms))
                break;
            if (clock::now() > deadline || poll_end()) {
                r.failed_step = int(i);
                break;
            }
        }
        type(r.failed_step < 0 ? s.key : escape);
    }
    // The demo ends by itself after the last key; one that hangs gets Escape, then is stopped.
    for (int wait_ms = 0; !poll_end(); wait_ms += 20) {
        if (wait_ms == 60000) type(escape);
        if (wait_ms == 90000) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(in[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.result.out.append(buf, size_t(n));
    close(out[0]);
    r.result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const auto& e : fs::directory_iterator(capture))
        if (e.path().extension() == ".png") r.frames.push_back(e.path());
    std::sort(r.frames.begin(), r.frames.end());
    return r;
}

// Screen rectangle, edges inclusive.
struct rect {
    int x1, y1, x2, y2;
};

// Mean absolute difference per channel between the frame's rectangle and a picture placed at
// (px, py), every `step`-th pixel in both directions.
inline double mad(const rgb_picture& f, rect r, const rgb_picture& pic, int px, int py, int step = 3) {
    double sum = 0;
    long n = 0;
    for (int y = r.y1; y <= r.y2; y += step)
        for (int x = r.x1; x <= r.x2; x += step) {
            const uint8_t* a = f.at(x, y);
            const uint8_t* b = pic.at(x - px, y - py);
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a[c]) - int(b[c]));
            n += 3;
        }
    return n ? sum / n : 0;
}

} // namespace demo_test
