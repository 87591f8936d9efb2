// The demo's keys from outside, as a user gives them: a pipe (a lone CR is Enter) and the terminal
// the demo runs on (raw keys, Escape and Ctrl+C end it, the terminal's settings come back).
#include <gtest/gtest.h>

#include <string>

#include "demo/demo_frames.h"
#include "support/terminal.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

// In a child: becomes the demo, headless, from its folder, its frames going to `capture`.
[[noreturn]] void exec_headless_demo(const fs::path& capture) {
    if (chdir((source_dir() / "demo").c_str()) != 0) _exit(97);
    setenv("PELRIN_DISPLAY", "headless", 1);
    setenv("PELRIN_CAPTURE", capture.c_str(), 1);
    unsetenv("PELRIN_KEYS");
    unsetenv("PELRIN_CPUEXT");
    execl(PELRIN_DEMO_BINARY, "plndemo", static_cast<char*>(nullptr));
    _exit(98);
}

// Runs the demo headless from its folder with `input` on standard input (then its end).
demo_run run_with_input(const std::string& input, const fs::path& capture) {
    demo_run r;
    int in[2];
    if (pipe(in) != 0) std::abort();
    if (write(in[1], input.data(), input.size()) != ssize_t(input.size())) std::abort();
    close(in[1]);
    r.result = pelrin::test::run_in_child([&] {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        exec_headless_demo(capture);
    });
    close(in[0]);
    for (const auto& e : fs::directory_iterator(capture))
        if (e.path().extension() == ".png") r.frames.push_back(e.path());
    std::sort(r.frames.begin(), r.frames.end());
    return r;
}

// printf '5\r' | plndemo: 32 bits, the Enter, then the end of the input is Escape: the screen
// that was built fades out. A lone CR answers the menu with 16 bits.
TEST(DemoConsoleInput, APipeChoosesTheDepthAndItsEndLeaves) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    struct {
        const char* input;
        bool deep; // 32 bits
    } cases[] = {{"5\r", true}, {"\r", false}, {"5\r\n", true}};
    for (auto& c : cases) {
        const fs::path cap =
            scratch("pipe-" + std::to_string(c.input[0]) + std::to_string(std::strlen(c.input)));
        const demo_run r = run_with_input(c.input, cap);
        EXPECT_EQ(r.result.exit_code, 0) << testing::PrintToString(c.input);
        // The screen came up: the tiles right of the text band, at the chosen depth.
        const rect tiles{360, 240, 639, 479};
        bool seen = false;
        for (const fs::path& p : r.frames) {
            const rgb_picture f = read_png(p);
            if (f.w != 640 || lit_share(f, tiles) < 0.5) continue;
            seen = true;
            EXPECT_EQ(high_colour_only(f, tiles), !c.deep) << testing::PrintToString(c.input) << " " << p;
            break;
        }
        EXPECT_TRUE(seen) << testing::PrintToString(c.input) << ": the screen never came up";
    }
}

// plndemo <&-: a closed standard input is the end of the input, as a pipe's end is, so the menu
// gets Escape and the demo ends with 0 instead of watching the closed descriptor for ever.
TEST(DemoConsoleInput, AClosedStandardInputIsTheEndOfTheInput) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path cap = scratch("stdin-closed");
    const auto r = pelrin::test::run_in_child([&] {
        close(STDIN_FILENO);
        alarm(120); // a demo that never sees the end is stopped here
        exec_headless_demo(cap);
    });
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[6] 24 bpp (Linear only)"), std::string::npos) << r.out; // the menu came
}

// The terminal's settings as the shell had them, checked after the demo has gone.
struct terminal_run {
    pelrin::test::terminal_child t;
    fs::path capture;
    explicit terminal_run(const std::string& name) : capture(scratch(name)) {
        const fs::path cap = capture;
        t.start([cap] { exec_headless_demo(cap); });
    }
    // Types 5 on the menu, then Enter now and then (each shows a text at once) until a show is on
    // the screen at 32 bits.
    bool reach_32_bit_show() {
        if (!t.wait_for_text("[6] 24 bpp (Linear only)")) return false;
        t.type("5");
        auto last = std::chrono::steady_clock::now();
        return frame_appears(
            capture, show_at_32_bits, [&] { return t.poll_end(); }, 120,
            [&] {
                if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(300)) {
                    t.type("\r");
                    last = std::chrono::steady_clock::now();
                }
            });
    }
};

TEST(DemoConsoleInput, KeysTypedOnTheTerminalReachTheShowsAndEscapeEnds) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    terminal_run run("terminal-escape");
    ASSERT_TRUE(run.reach_32_bit_show()) << run.t.out;
    run.t.type("\x1b");
    run.t.finish();
    EXPECT_EQ(run.t.exit_code(), 0) << run.t.out;
    EXPECT_TRUE(run.t.settings_kept());
}

TEST(DemoConsoleInput, CtrlCOnTheTerminalEndsTheDemoAndTheTerminalIsAsBefore) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    terminal_run run("terminal-ctrl-c");
    ASSERT_TRUE(run.reach_32_bit_show()) << run.t.out;
    run.t.type("\x03");
    run.t.finish();
    EXPECT_EQ(run.t.signal_number(), SIGINT);
    EXPECT_TRUE(run.t.settings_kept());
}

} // namespace
} // namespace demo_test
