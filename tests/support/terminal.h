// A child process on a terminal of its own (a pseudo-terminal that is its controlling terminal, on
// standard input, output and error), as a program run from a shell has: the test types keys into
// it, reads what it writes, and checks the terminal's settings after the child has gone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "pelrin/machine/keyboard.h"

namespace pelrin::test {

inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct terminal_child {
    pid_t pid = -1;
    int master = -1, slave = -1; // the test keeps the slave open to read its settings at the end
    termios before{};
    std::string out; // what the child wrote so far
    int status = 0;
    bool ended = false;

    // Runs `body` in the child; it ends with exit code 0 when body returns.
    bool start(const std::function<void()>& body) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
        tcgetattr(slave, &before);
        std::fflush(stdout);
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
            close(master);
            if (slave > STDERR_FILENO) close(slave);
            pelrin::machine::attach_standard_input(); // the terminal is the program's standard input
            body();
            std::fflush(stdout);
            _exit(0);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Types every byte, however busy the child is: the side of the terminal is not blocking, so a
    // full input queue takes part of a long sequence and the rest follows once the child reads.
    void type(const std::string& keys) {
        size_t done = 0;
        while (done < keys.size()) {
            const ssize_t n = write(master, keys.data() + done, keys.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            if (poll_end()) return; // also takes the child's output, so that it can go on
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }

    // Reads what is there; true once the child has ended.
    bool poll_end() {
        char buf[4096];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    }

    // Waits until `done` holds or the child ends, at most `seconds`; the result of `done`.
    bool wait_for(const std::function<bool()>& done, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const bool over = poll_end();
            if (done()) return true;
            if (over || std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{master, POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
    bool wait_for_text(const std::string& text, int seconds = 60) {
        return wait_for([&] { return out.find(text) != std::string::npos; }, seconds);
    }
    // Waits for the end; a child that does not end is killed.
    void finish(int seconds = 60) {
        if (!wait_for([&] { return ended; }, seconds)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }
    bool settings_kept() const {
        termios now{};
        return tcgetattr(slave, &now) == 0 && same_settings(before, now);
    }
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    int signal_number() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

    ~terminal_child() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

} // namespace pelrin::test
