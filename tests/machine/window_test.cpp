// A real window: under a virtual X server, a screen drawn by the library shows in its window
// exactly as the headless capture has it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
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
#include "support/frame_compare.h"

// Last: Xlib defines macros (None, Bool, True) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace pelrin {
namespace {

namespace fs = std::filesystem;

bool have(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct xvfb {
    pid_t pid = -1;
    std::string display;
    // The server picks a free display itself and names it when it is ready, so that tests
    // running at the same time never share one.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        display = ":" + number;
        return true;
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
    auto capture = test::read_png_rgb(line, cw, ch);
    auto screen = test::read_png_rgb(shot, sw, sh);
    ASSERT_EQ(cw, 640u);
    ASSERT_EQ(ch, 480u);
    ASSERT_EQ(sw, 640u);
    ASSERT_EQ(sh, 480u);
    test::report_pixel_differences(screen, capture, 640, "window", "capture");
}

// Xlib and its test extension, reached at run time so that the tests need no X libraries to link.
struct xlib {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    template <class F> F get(void* lib, const char* name) {
        return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    }
    decltype(&XOpenDisplay) open = get<decltype(&XOpenDisplay)>(x11, "XOpenDisplay");
    decltype(&XCloseDisplay) close = get<decltype(&XCloseDisplay)>(x11, "XCloseDisplay");
    decltype(&XKeysymToKeycode) keycode = get<decltype(&XKeysymToKeycode)>(x11, "XKeysymToKeycode");
    decltype(&XFlush) flush = get<decltype(&XFlush)>(x11, "XFlush");
    decltype(&XQueryTree) tree = get<decltype(&XQueryTree)>(x11, "XQueryTree");
    decltype(&XInternAtom) atom = get<decltype(&XInternAtom)>(x11, "XInternAtom");
    decltype(&XSendEvent) send = get<decltype(&XSendEvent)>(x11, "XSendEvent");
    decltype(&XFree) free = get<decltype(&XFree)>(x11, "XFree");
    using fake_key_fn = int (*)(Display*, unsigned, int, unsigned long);
    fake_key_fn fake_key = get<fake_key_fn>(xtst, "XTestFakeKeyEvent");
    bool ok() const { return open && close && keycode && flush && tree && atom && send && free && fake_key; }
};

TEST(Window, KeysAndClosingTheWindowReachTheKeyboard) {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    xlib x11;
    if (!x11.ok()) GTEST_SKIP() << "no X client libraries";
    xvfb x;
    ASSERT_TRUE(x.start());
    int ready[2], keys[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(keys), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(keys[0]);
        setenv("DISPLAY", x.display.c_str(), 1);
        if (!machine::select_display("window")) {
            if (write(ready[1], "n", 1) < 0) _exit(3);
            _exit(0);
        }
        tplscreen s;
        if (!s.init(640, 480, 32, 0)) _exit(2);
        for (int i = 0; i < 5; ++i) waitretrace();
        if (write(ready[1], "y", 1) < 0) _exit(3);
        std::string got;
        for (int i = 0; i < 3; ++i) got += std::to_string(uint8_t(readkey())) + " ";
        if (write(keys[1], got.data(), got.size()) < 0) _exit(3);
        s.close();
        machine::select_display("headless");
        _exit(0);
    }
    close(ready[1]);
    close(keys[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    if (answer == 'n') {
        waitpid(child, nullptr, 0);
        GTEST_SKIP() << "this build has no window back end";
    }
    Display* d = x11.open(x.display.c_str());
    ASSERT_NE(d, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (KeySym k : {KeySym(XK_a), KeySym(XK_Return)}) {
        unsigned code = x11.keycode(d, k);
        x11.fake_key(d, code, True, 0);
        x11.fake_key(d, code, False, 0);
        x11.flush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Close every top-level window as a window manager would.
    Window root_ret, parent_ret, *children = nullptr;
    unsigned n = 0;
    x11.tree(d, DefaultRootWindow(d), &root_ret, &parent_ret, &children, &n);
    Atom protocols = x11.atom(d, "WM_PROTOCOLS", False), del = x11.atom(d, "WM_DELETE_WINDOW", False);
    for (unsigned i = 0; i < n; ++i) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = children[i];
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(del);
        e.xclient.data.l[1] = CurrentTime;
        x11.send(d, children[i], False, NoEventMask, &e);
    }
    if (children) x11.free(children);
    x11.flush(d);
    pollfd p{keys[0], POLLIN, 0};
    bool answered = poll(&p, 1, 5000) > 0;
    std::string got;
    char c;
    while (answered && read(keys[0], &c, 1) == 1) got.push_back(c);
    if (!answered) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    x11.close(d);
    EXPECT_EQ(got, "97 13 27 ");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace pelrin
