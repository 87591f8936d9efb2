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
// `capture`. With `and_stderr` the output holds what went to standard error too.
inline demo_run run_demo(const std::string& keys, const fs::path& workdir, const fs::path& capture,
                         std::vector<std::pair<std::string, std::string>> env = {}, bool and_stderr = false) {
    demo_run r;
    fs::create_directories(capture);
    r.result = pelrin::test::run_in_child([&] {
        if (chdir(workdir.c_str()) != 0) _exit(97);
        if (and_stderr) dup2(STDOUT_FILENO, STDERR_FILENO);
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
