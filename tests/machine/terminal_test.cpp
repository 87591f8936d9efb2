// The keyboard on a terminal and on a pipe: the terminal's settings come back on every way out,
// Ctrl+C still works, line ends of a pipe, and key waits that sleep.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pelrin/core/failure.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/machine/keyboard.h"
#include "pelrin/platform/exitproc.h"
#include "support/child.h"
#include "support/terminal.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;

// A fault the processor raises (no sanitizer sees it coming: the page is mapped, just not writable).
void fault() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

TEST(Terminal, SettingsComeBackOnEveryWayOut) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    struct way {
        const char* name;
        void (*leave)();
        int exit_code; // -1: ends by a signal
        int signal;    // 0: any signal, or a sanitizer's report
    } ways[] = {
        {"exit", [] { std::exit(0); }, 0, 0},
        {"failure procedure", [] { check4fail_std(errnomem); }, 1, 0},
        {"SIGINT", [] { raise(SIGINT); }, -1, SIGINT},
        {"SIGTERM", [] { raise(SIGTERM); }, -1, SIGTERM},
        {"SIGHUP", [] { raise(SIGHUP); }, -1, SIGHUP},
        {"abort", [] { std::abort(); }, -1, SIGABRT},
        {"fault", fault, -2, 0},
        {"Ctrl+C typed", nullptr, -1, SIGINT},
    };
    for (const way& w : ways) {
        test::terminal_child t;
        ASSERT_TRUE(t.start([&] {
            set_key_script("");
            const char c = readkey(); // raw mode from here
            termios now{};
            tcgetattr(STDIN_FILENO, &now);
            std::printf("got %c %s\n", c, (now.c_lflag & (ICANON | ECHO)) ? "cooked" : "raw");
            std::fflush(stdout);
            if (w.leave) w.leave();
            for (;;) readkey(); // until Ctrl+C
        }));
        t.type("k");
        ASSERT_TRUE(t.wait_for_text("got k raw")) << w.name << ": " << t.out;
        if (!w.leave) t.type("\x03");
        t.finish();
        EXPECT_TRUE(t.settings_kept()) << w.name;
        if (w.exit_code >= 0) {
            EXPECT_EQ(t.exit_code(), w.exit_code) << w.name;
        }
        if (w.exit_code == -1) {
            EXPECT_EQ(t.exit_code(), -1) << w.name;
        }
        if (w.signal) {
            EXPECT_EQ(t.signal_number(), w.signal) << w.name;
        }
        if (w.exit_code == -2) { // a signal or a report
            EXPECT_TRUE(t.exit_code() != 0) << w.name;
        }
    }
}

// A terminal's keys: the escape sequences of cursor, editing and function keys become 0 and the
// scan code; Escape alone, Escape twice and Alt with a key stay what they are; Delete is backspace.
TEST(Terminal, EscapeSequencesOfTheKeys) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    struct key_case {
        std::string bytes;
        const char* codes;
    };
    std::vector<key_case> cases = {
        {"\x1b[A", "0 72"},   {"\x1bOB", "0 80"},  {"\x1b[1;5C", "0 77"}, {"\x1b[D", "0 75"},
        {"\x1b[H", "0 71"},   {"\x1b[4~", "0 79"}, {"\x1b[5~", "0 73"},   {"\x1b[6~", "0 81"},
        {"\x1b[2~", "0 82"},  {"\x1b[3~", "0 83"}, {"\x1bOP", "0 59"},    {"\x1b[15~", "0 63"},
        {"\x1b[21~", "0 68"}, {"\x1b[200~", ""},   {"\x1b", "27"},        {"\x1b\x1b", "27 27"},
        {"\x1bx", "27 120"},  {"\x7f", "8"},       {"q\r", "113 13"},
    };
    // However many parameters a sequence has, it is taken whole: the key of its final byte, or
    // nothing (a mouse report, thousands of parameter bytes).
    cases.push_back({"\x1b[1;2;3;4;5A", "0 72"});
    cases.push_back({"\x1b[<0;125;37M", ""});
    cases.push_back({"\x1b[<0;125;37m", ""});
    cases.push_back({"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20~", "0 71"});
    cases.push_back({"\x1b[" + std::string(3000, '9') + "M", ""});
    test::terminal_child t;
    ASSERT_TRUE(t.start([] {
        set_key_script("");
        keypressed(); // raw mode from here: nothing typed is echoed
        std::printf("ready\n");
        std::fflush(stdout);
        // Each key is told as it comes, so that the test can see a lone Escape taken before it
        // types what follows; '|' ends a case.
        for (;;) {
            const int k = uint8_t(readkey());
            if (k == '|')
                std::printf("]\n");
            else
                std::printf("%d ", k);
            std::fflush(stdout);
        }
    }));
    ASSERT_TRUE(t.wait_for_text("ready"));
    for (auto& c : cases) {
        const std::string codes = *c.codes ? std::string(c.codes) + " " : std::string();
        const std::string want = codes + "]";
        t.out.clear();
        t.type(c.bytes);
        // Escape alone is known by nothing following it for a while: what follows is typed only
        // once the program has taken it, however busy the machine is.
        if (c.bytes.back() == '\x1b') {
            ASSERT_TRUE(t.wait_for_text(codes)) << testing::PrintToString(c.bytes);
        }
        t.type("|");
        ASSERT_TRUE(t.wait_for_text("]")) << testing::PrintToString(c.bytes);
        EXPECT_EQ(t.out.substr(0, t.out.find('\n') - 1), want) << testing::PrintToString(c.bytes);
    }
    t.type("\x03");
    t.finish();
}

// The child here plays the shell: the program runs as its job in a process group of its own (a
// stop only works on a group with a shell above it).
TEST(Terminal, StoppedWithCtrlZTheTerminalIsCookedAndRawAgainOnContinuing) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    test::terminal_child t;
    ASSERT_TRUE(t.start([] {
        signal(SIGTTOU, SIG_IGN);
        termios shell{};
        tcgetattr(STDIN_FILENO, &shell);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            set_key_script("");
            readkey();
            raise(SIGTSTP);
            termios now{};
            tcgetattr(STDIN_FILENO, &now);
            std::printf("continued %s\n", (now.c_lflag & (ICANON | ECHO)) ? "cooked" : "raw");
            std::fflush(stdout);
            std::exit(0);
        }
        setpgid(job, job);
        tcsetpgrp(STDIN_FILENO, job);
        std::printf("job started\n");
        std::fflush(stdout);
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        termios now{};
        tcgetattr(STDIN_FILENO, &now);
        std::printf("job %s, terminal %s\n", WIFSTOPPED(status) ? "stopped" : "not stopped",
                    test::same_settings(shell, now) ? "as before" : "changed");
        std::fflush(stdout);
        kill(job, SIGCONT);
        waitpid(job, &status, 0);
    }));
    ASSERT_TRUE(t.wait_for_text("job started"));
    t.type("k");
    t.finish();
    EXPECT_NE(t.out.find("job stopped, terminal as before"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("continued raw"), std::string::npos) << t.out;
    EXPECT_TRUE(t.settings_kept());
}

// A program started in the background of its terminal (`plndemo &`) polls for keys without being
// stopped and leaves the terminal as it is; the shell keeps it.
TEST(Terminal, InTheBackgroundTheTerminalIsLeftAlone) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    test::terminal_child t;
    ASSERT_TRUE(t.start([] {
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            set_key_script("");
            for (int i = 0; i < 5; ++i) keypressed();
            std::printf("polled\n");
            std::fflush(stdout);
            std::exit(0);
        }
        setpgid(job, job);
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        std::printf("job %s\n", WIFEXITED(status) ? "ended" : "stopped");
        std::fflush(stdout);
        if (!WIFEXITED(status)) kill(job, SIGKILL);
    }));
    t.type("k");
    t.finish();
    EXPECT_NE(t.out.find("polled"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("job ended"), std::string::npos) << t.out;
    EXPECT_TRUE(t.settings_kept());
}

// From a file or pipe: a lone CR, CR LF and LF are each one Enter, also when the LF of a CR LF
// comes only after the CR has been read; the end types Escape.
TEST(Terminal, LineEndsOfAPipe) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    struct {
        std::string first, later; // `later` is written once the first key has been read
        std::string codes;
    } cases[] = {
        {"\r", "", "13 27"},         {"\r\n", "", "13 27"},     {"\n", "", "13 27"},
        {"\r\r", "", "13 13 27"},    {"\n\r", "", "13 13 27"},  {"\n\n", "", "13 13 27"},
        {"a\rb", "", "97 13 98 27"}, {"\r", "\n5", "13 53 27"}, {"\r\n\r\n", "", "13 13 27"},
    };
    for (auto& c : cases) {
        int in[2], read_one[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(read_one), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(write(in[1], c.first.data(), c.first.size()), ssize_t(c.first.size()));
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[0]), close(in[1]), close(read_one[0]), close(out[0]);
            attach_standard_input();
            set_key_script("");
            std::string got;
            do {
                got += (got.empty() ? "" : " ") + std::to_string(uint8_t(readkey()));
                if (got.find(' ') == std::string::npos) (void)!write(read_one[1], "x", 1);
            } while (got.size() < 2 || got.substr(got.size() - 2) != "27");
            (void)!write(out[1], got.data(), got.size());
            _exit(0);
        }
        close(in[0]), close(read_one[1]), close(out[1]);
        char x;
        ASSERT_EQ(read(read_one[0], &x, 1), 1);
        ASSERT_EQ(write(in[1], c.later.data(), c.later.size()), ssize_t(c.later.size()));
        close(in[1]);
        std::string got;
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        close(out[0]), close(read_one[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(got, c.codes) << testing::PrintToString(c.first) << " then "
                                << testing::PrintToString(c.later);
    }
}

// A key wait sleeps until a key can have come: it takes next to no processor time, however long it
// lasts.
TEST(Terminal, KeyWaitsSleep) {
    PELRIN_NOT_IN_WEBASSEMBLY("a pseudo-terminal");
    auto cpu_ms = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    // A scripted pause.
    auto r = test::run_in_child([&] {
        set_key_script("wait=400 x");
        const double before = cpu_ms();
        readkey();
        std::printf("%.0f", cpu_ms() - before);
    });
    EXPECT_LT(std::atof(r.out.c_str()), 100) << "processor milliseconds during a 400 ms pause";
    // A terminal without a key for a while.
    test::terminal_child t;
    ASSERT_TRUE(t.start([&] {
        set_key_script("");
        std::printf("waiting\n");
        std::fflush(stdout);
        const double before = cpu_ms();
        readkey();
        std::printf("used %.0f\n", cpu_ms() - before);
    }));
    ASSERT_TRUE(t.wait_for_text("waiting"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // how long nobody types
    t.type("k");
    ASSERT_TRUE(t.wait_for_text("\n", 60) &&
                t.wait_for([&] { return t.out.find("used") != std::string::npos && t.out.back() == '\n'; }));
    t.finish();
    const size_t at = t.out.find("used ");
    EXPECT_LT(std::atof(t.out.c_str() + at + 5), 100) << t.out;
}

} // namespace
} // namespace pelrin
