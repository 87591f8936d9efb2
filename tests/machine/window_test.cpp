// A real window: under a virtual X server, a screen drawn by the library shows in its window
// exactly as the headless capture has it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/core/screen.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;

bool have(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::vector<uint32_t> read_png(const std::string& path, uint32_t& w, uint32_t& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> out;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    img.format = PNG_FORMAT_BGRA;
    w = img.width, h = img.height;
    out.resize(size_t(w) * h);
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) out.clear();
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

struct xvfb {
    pid_t pid = -1;
    std::string display;
    bool start() {
        for (int n = 91; n < 120; ++n) {
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(sock) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            display = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (fs::exists(sock)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            stop();
        }
        return false;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~xvfb() { stop(); }
};

void draw(tplscreen& s) {
    s.fillrect(0, 0, 639, 479, s.rgb(10, 20, 200), filldefault);
    for (int i = 0; i < 32; ++i)
        s.fillrect(i * 20, 100, i * 20 + 19, 200, s.rgb(uint8_t(i * 8), uint8_t(255 - i * 8), 90),
                   filldefault);
    s.line(0, 0, 639, 479, s.rgb(255, 255, 255), lndefault);
    s.line(639, 0, 0, 479, s.rgb(255, 0, 0), lndefault);
    for (int y = 300; y < 480; y += 3) s.hline(0, y, 640, s.rgb(uint8_t(y), 3, uint8_t(y / 2)));
    s.putpixel(639, 479, s.rgb(0, 255, 0));
}

TEST(Window, ShowsWhatTheCaptureHolds) {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    bool use_import = have("import");
    if (!use_import && !(have("xwd") && have("convert"))) GTEST_SKIP() << "no X screenshot program";
    xvfb x;
    ASSERT_TRUE(x.start());
    fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "window_capture";
    fs::remove_all(dir);
    fs::create_directories(dir);

    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(done[1]);
        setenv("DISPLAY", x.display.c_str(), 1);
        std::string answer;
        tplscreen s;
        if (!machine::select_display("window")) {
            answer = "nowindow\n";
        } else {
            machine::set_capture_dir(dir.string());
            if (!s.init(640, 480, 16, 0)) _exit(2);
            draw(s);
            for (int i = 0; i < 5; ++i) waitretrace();
            answer = machine::last_capture_path() + "\n";
        }
        if (write(ready[1], answer.data(), answer.size()) < 0) _exit(3);
        // Keep the window up, refreshing it, until the picture has been taken.
        pollfd p{done[0], POLLIN, 0};
        while (poll(&p, 1, 20) == 0) waitretrace();
        s.close();
        machine::select_display("headless");
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    std::string line;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    auto finish = [&] {
        close(done[1]);
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    if (line == "nowindow") {
        finish();
        GTEST_SKIP() << "this build has no window back end";
    }
    ASSERT_FALSE(line.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string shot = (dir / "screenshot.png").string();
    std::string cmd = use_import
                          ? "import -display " + x.display + " -window root png24:" + shot
                          : "xwd -display " + x.display + " -root -silent | convert xwd:- png24:" + shot;
    int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    int status = finish();
    ASSERT_EQ(rc, 0) << cmd;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    uint32_t cw = 0, ch = 0, sw = 0, sh = 0;
    auto capture = read_png(line, cw, ch);
    auto screen = read_png(shot, sw, sh);
    ASSERT_EQ(cw, 640u);
    ASSERT_EQ(ch, 480u);
    ASSERT_EQ(sw, 640u);
    ASSERT_EQ(sh, 480u);
    int bad = 0;
    for (size_t i = 0; i < capture.size() && bad < 5; ++i)
        if (capture[i] != screen[i]) {
            ++bad;
            ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << std::hex << ": window " << screen[i]
                          << ", capture " << capture[i];
        }
}

} // namespace
} // namespace pelrin
