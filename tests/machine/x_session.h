// A virtual X server for window tests, the program under test in a child process that opens its
// window there and obeys one-letter commands, screenshots of that window and X events sent to it.
// Every wait is for a condition, with a generous time limit: a busy machine only makes it slower.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pelrin/platform/clock.h"
#include "pelrin/machine/machine.h"
#include "support/frame_compare.h"

// Last: Xlib defines macros (None, Bool, True) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace pelrin::test {

inline bool have_program(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

inline bool have_screenshots() {
    return have_program("import") || (have_program("xwd") && have_program("convert"));
}

struct xvfb {
    pid_t pid = -1;
    std::string display;
    // The server picks a free display itself and names it when it is ready, so that tests
    // running at the same time never share one.
    bool start(const char* screen = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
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

// A small window manager on the server, for what only a window manager does (full screen).
struct window_manager {
    pid_t pid = -1;
    bool start(const std::string& display) {
        if (!have_program("evilwm")) return false;
        pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execlp("evilwm", "evilwm", "-display", display.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }
    ~window_manager() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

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
    decltype(&XMoveResizeWindow) move_resize = get<decltype(&XMoveResizeWindow)>(x11, "XMoveResizeWindow");
    decltype(&XFetchName) fetch_name = get<decltype(&XFetchName)>(x11, "XFetchName");
    using fake_key_fn = int (*)(Display*, unsigned, int, unsigned long);
    fake_key_fn fake_key = get<fake_key_fn>(xtst, "XTestFakeKeyEvent");
    bool ok() const {
        return open && close && keycode && flush && tree && atom && send && free && move_resize && fake_key &&
               fetch_name;
    }

    std::vector<Window> top_windows(Display* d) {
        Window root_ret, parent_ret, *children = nullptr;
        unsigned n = 0;
        tree(d, DefaultRootWindow(d), &root_ret, &parent_ret, &children, &n);
        std::vector<Window> out(children, children + n);
        if (children) free(children);
        return out;
    }
    // Whether a window named `name` is anywhere below `w` (a window manager puts a frame around it).
    bool has_named(Display* d, Window w, const char* name) {
        char* got = nullptr;
        if (fetch_name(d, w, &got) && got) {
            const bool same = std::strcmp(got, name) == 0;
            free(got);
            if (same) return true;
        }
        Window root_ret, parent_ret, *children = nullptr;
        unsigned n = 0;
        if (!tree(d, w, &root_ret, &parent_ret, &children, &n)) return false;
        bool found = false;
        for (unsigned i = 0; i < n && !found; ++i) found = has_named(d, children[i], name);
        if (children) free(children);
        return found;
    }
    // Presses and releases keys, with `modifier` (a keysym, 0 for none) held.
    void type(Display* d, std::initializer_list<KeySym> keys, KeySym modifier = 0) {
        for (KeySym k : keys) {
            if (modifier) fake_key(d, keycode(d, modifier), True, 0);
            fake_key(d, keycode(d, k), True, 0);
            fake_key(d, keycode(d, k), False, 0);
            if (modifier) fake_key(d, keycode(d, modifier), False, 0);
            flush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

// Whether the display has a window named "Pelrin". A screenshot program asked for a window that is
// not there waits for the user to pick one, with the server grabbed (every client then stands
// still), so it is asked only once the window is there.
inline bool have_window(const std::string& display) {
    static xlib x11;
    if (!x11.open || !x11.fetch_name || !x11.tree || !x11.free) return true; // cannot tell: take the picture
    Display* d = x11.open(display.c_str());
    if (!d) return false;
    const bool found = x11.has_named(d, DefaultRootWindow(d), "Pelrin");
    x11.close(d);
    return found;
}

// The pixels of the window named "Pelrin"; empty when no picture could be taken (or there is no
// such window).
inline std::vector<uint32_t> screenshot(const std::string& display, const std::string& path, uint32_t& w,
                                        uint32_t& h) {
    if (!have_window(display)) return {};
    std::string cmd = have_program("import")
                          ? "import -display " + display + " -window Pelrin png24:" + path
                          : "xwd -display " + display + " -name Pelrin -silent | convert xwd:- png24:" + path;
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return {};
    return read_png_rgb(path, w, h);
}

// Polls `done` until it holds or `seconds` have passed.
inline bool wait_for(const std::function<bool()>& done, int seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The program under test: a child process with the library's window on `display`. It answers each
// command letter with one line from `command` (the letter 'q' ends it) and keeps its window up
// between commands.
struct window_program {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
    bool has_window = false;
    // The window is left to open as at start-up, when the program first needs the monitor; the
    // child then does nothing between commands.
    bool when_needed = false;

    // A child that dies before its first word is started again: with a window manager starting
    // beside it, the X server can refuse the new window's first focus request (BadMatch), and
    // Xlib's default handler then ends the program.
    bool start(const std::string& display, const std::function<std::string(char)>& command,
               const std::function<void()>& before = {}) {
        signal(SIGPIPE, SIG_IGN); // a child that has died answers writes with EPIPE
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!start_once(display, command, before)) return false;
            if (has_window || !last_line.empty()) return true;
            finish();
        }
        return true;
    }
    std::string last_line; // the child's first line: "ready", "nowindow" or "" when it died

  private:
    bool start_once(const std::string& display, const std::function<std::string(char)>& command,
                    const std::function<void()>& before) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return false;
        std::fflush(stdout);
        pid = fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            setenv("DISPLAY", display.c_str(), 1);
            // A window watched from outside lives in real time: its refreshes, blinking and
            // presents follow the host's clock, not a virtual one that only moves when waited on.
            machine::set_clock(machine::clock_kind::real);
            if (before) before();
            auto say = [&](const std::string& s) {
                std::string line = s + "\n";
                if (write(up[1], line.data(), line.size()) < 0) _exit(3);
            };
            if (when_needed) {
                machine::open_window_when_needed();
            } else if (!machine::select_display("window")) {
                say("nowindow");
                _exit(0);
            }
            say("ready");
            for (;;) {
                pollfd p{down[0], POLLIN, 0};
                if (poll(&p, 1, 10) > 0) {
                    char c = 0;
                    if (read(down[0], &c, 1) != 1 || c == 'q') break;
                    say(command(c));
                } else if (!when_needed || machine::display_name() == "window") {
                    machine::present(machine::present_reason::key_poll);
                }
            }
            machine::select_display("headless");
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        to_child = down[1];
        from_child = up[0];
        last_line = read_line(60);
        has_window = last_line == "ready";
        return true;
    }

  public:
    // The child's next line; "" when none came within `seconds`.
    std::string read_line(int seconds = 60) {
        std::string line;
        pollfd p{from_child, POLLIN, 0};
        char c;
        while (poll(&p, 1, seconds * 1000) > 0 && read(from_child, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    std::string ask(char c) {
        if (write(to_child, &c, 1) != 1) return "";
        return read_line();
    }
    // Ends the child; its exit status (-1 when it had to be killed).
    int finish() {
        if (pid <= 0) return -1;
        char q = 'q';
        if (write(to_child, &q, 1) < 0) {
        }
        close(to_child);
        int status = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(from_child);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~window_program() {
        if (pid > 0) finish();
    }
};

} // namespace pelrin::test
