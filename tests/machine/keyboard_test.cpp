// The keyboard: the key script, keys typed by the window, standard input, and never hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/platform/clock.h"
#include "support/child.h"
#include "support/key_script_scope.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;

std::vector<int> drain(size_t n) {
    std::vector<int> out;
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(readkey()));
    return out;
}

TEST(Keyboard, ScriptTokensGiveTheirCodes) {
    struct {
        const char* script;
        std::vector<int> codes;
    } cases[] = {
        {"enter", {13}},
        {"ESC,space tab backspace", {27, 32, 9, 8}},
        {"a bc 7", {'a', 'b', 'c', '7'}},
        {"code=200 code=0", {200, 0}},
        {"up down left right", {0, 72, 0, 80, 0, 75, 0, 77}},
        {"  x ,, y  ", {'x', 'y'}},
        {"code=300", {'c', 'o', 'd', 'e', '=', '3', '0', '0'}}, // not a code: typed as it stands
    };
    test::key_script_scope keys;
    for (auto& c : cases) {
        set_key_script(c.script);
        EXPECT_EQ(drain(c.codes.size()), c.codes) << c.script;
        EXPECT_TRUE(keypressed()) << c.script; // the Escape at the end of the keys
        EXPECT_EQ(readkey(), 27);
        EXPECT_FALSE(keypressed()) << c.script;
    }
}

TEST(Keyboard, ScriptPauses) {
    struct {
        const char* script;
        std::vector<std::pair<int, uint32_t>> keys; // code, pause before it
    } cases[] = {
        {"wait=100 wait=50 a b", {{'a', 150}, {'b', 0}}},
        {"enter wait=0 up", {{13, 0}, {0, 0}, {72, 0}}},
        {"wait=20 up", {{0, 20}, {72, 0}}},
        {"wait=9999999 z", {{'z', 3600000}}}, // an hour at most
        {"wait=3000000 wait=3000000 z", {{'z', 3600000}}},
        {"wait=12345678 z", {{'z', 3600000}}}, // any number of digits is a pause, held to the hour
        {"wait=99999999999999999999999 z", {{'z', 3600000}}},
        {"wait=0000000000040 z", {{'z', 40}}},
        {"code=0000000065", {{'A', 0}}},
        {"wait=-5", {{'w', 0}, {'a', 0}, {'i', 0}, {'t', 0}, {'=', 0}, {'-', 0}, {'5', 0}}},
        {"x wait=40", {{'x', 0}}}, // a pause with no key after it ends nothing
    };
    for (auto& c : cases) {
        std::vector<std::pair<int, uint32_t>> got;
        for (auto& k : parse_key_script(c.script)) got.push_back({k.code, k.pause_ms});
        EXPECT_EQ(got, c.keys) << c.script;
    }
}

TEST(Keyboard, AnEndedScriptAnswersEscapeInsteadOfWaiting) {
    test::key_script_scope keys("q");
    EXPECT_TRUE(keypressed());
    EXPECT_EQ(readkey(), 'q');
    EXPECT_TRUE(keypressed()); // one Escape waits for a program that polls
    EXPECT_EQ(readkey(), 27);
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(readkey(), 27);
    EXPECT_EQ(readkey(), 27);
}

TEST(Keyboard, APollAtTheEndOfStandardInputSeesOneEscape) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        if (write(fds[1], "x", 1) != 1) _exit(3);
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        attach_standard_input();
        set_key_script("");
        std::string got;
        for (int i = 0; i < 4; ++i) {
            got += keypressed() ? "1" : "0";
            if (got.back() == '1') got += "=" + std::to_string(uint8_t(readkey()));
            got += " ";
        }
        std::printf("%s", got.c_str());
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "1=120 1=27 0 0 ");
}

// Standard input is the one the program started with. Closed then, it has ended from the start:
// a key wait answers Escape at once, and a file the program opens later (which takes descriptor 0)
// is the program's to read, never taken as keys. Open then, it stays the source of keys when the
// program puts a file on descriptor 0.
TEST(Keyboard, StandardInputIsTheOneTheProgramStartedWith) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const std::string path = std::string(PELRIN_TEST_BINARY_DIR) + "/keyboard_later_file.txt";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("abc", f);
        std::fclose(f);
    }
    struct {
        const char* name;
        const char* piped; // nullptr: standard input closed at the start
        const char* keys;
    } cases[] = {{"closed", nullptr, "27 27 "}, {"pipe", "x", "120 27 "}};
    for (auto& c : cases) {
        auto r = test::run_in_child([&] {
            close(STDIN_FILENO);
            if (c.piped) {
                int fds[2];
                if (pipe(fds) != 0 || fds[0] != STDIN_FILENO) _exit(3);
                if (write(fds[1], c.piped, std::strlen(c.piped)) < 0) _exit(3);
                close(fds[1]);
            }
            attach_standard_input(); // as the program starts
            set_key_script("");
            if (c.piped) close(STDIN_FILENO);
            const int fd = open(path.c_str(), O_RDONLY);
            if (fd != STDIN_FILENO) _exit(4);
            std::string got;
            for (int i = 0; i < 2; ++i) got += std::to_string(uint8_t(readkey())) + " ";
            char buf[8] = {};
            const ssize_t n = read(fd, buf, sizeof buf - 1);
            std::printf("%s%s", got.c_str(), n > 0 ? buf : "(nothing left)");
        });
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.out, std::string(c.keys) + "abc") << c.name;
    }
}

TEST(Keyboard, PausesHoldTheNextKeyBack) {
    // On the virtual clock the pause is exact: from taking 'a' to 'b' is 150 ms.
    ASSERT_EQ(current_clock(), clock_kind::virtual_time);
    test::key_script_scope keys("a wait=150 b");
    EXPECT_EQ(readkey(), 'a');
    const int64_t t0 = clock_ns();
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(readkey(), 'b'); // waits for the pause
    EXPECT_EQ(clock_ns() - t0, 150000000);
    // A program that only polls comes to the key too: each empty poll takes a moment.
    test::key_script_scope more("a wait=40 b");
    EXPECT_EQ(readkey(), 'a');
    int polls = 0;
    while (!keypressed()) ++polls;
    EXPECT_EQ(readkey(), 'b');
    EXPECT_EQ(polls, 40);
}

TEST(Keyboard, TypedKeysComeFirst) {
    test::key_script_scope keys("s");
    push_key(13);
    push_key(27);
    EXPECT_EQ(drain(3), (std::vector<int>{13, 27, 's'}));
}

// Standard input that is no terminal: its bytes, a line end as Enter, Escape at its end.
TEST(Keyboard, StandardInputBytes) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        const char text[] = "ab\r\nz\n";
        if (write(fds[1], text, sizeof text - 1) != ssize_t(sizeof text - 1)) _exit(3);
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        attach_standard_input();
        set_key_script("");
        bool waiting = keypressed();
        std::string got;
        for (int i = 0; i < 6; ++i) got += std::to_string(uint8_t(readkey())) + " ";
        const bool after_end = keypressed(); // the end was already answered with Escape
        std::printf("%d %s%d", waiting ? 1 : 0, got.c_str(), after_end ? 1 : 0);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "1 97 98 13 122 13 27 0");
}

// A terminal: raw mode (no line buffering, no echo), cursor keys as 0 and their scan code,
// Escape alone as 27.
TEST(Keyboard, TerminalInRawMode) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    int keep = open(slave.c_str(), O_RDWR | O_NOCTTY); // the terminal holds input while nobody reads
    ASSERT_GE(keep, 0);
    const char typed[] = "x\x1b[A\x1b";
    ASSERT_EQ(write(master, typed, sizeof typed - 1), ssize_t(sizeof typed - 1));
    auto r = test::run_in_child([&] {
        int fd = open(slave.c_str(), O_RDWR);
        if (fd < 0) _exit(3);
        dup2(fd, STDIN_FILENO);
        close(fd);
        attach_standard_input();
        set_key_script("");
        std::string got;
        for (int i = 0; i < 4; ++i) got += std::to_string(uint8_t(readkey())) + " ";
        termios t;
        tcgetattr(STDIN_FILENO, &t);
        std::printf("%s%s", got.c_str(), (t.c_lflag & (ICANON | ECHO)) ? "cooked" : "raw");
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "120 0 72 27 raw");
    close(keep);
    close(master);
}

} // namespace
} // namespace pelrin
