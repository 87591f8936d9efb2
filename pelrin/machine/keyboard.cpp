#include "pelrin/machine/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "pelrin/machine/conventional.h"
#include "pelrin/machine/display.h"
#include "pelrin/platform/clock.h"

namespace pelrin::machine {

namespace {

constexpr int64_t ms_ns = 1000000;
// A key wait with a window open pumps its events this often; without one it still presents now
// and then, so that a frame drawn just before the wait is shown and captured.
constexpr int64_t window_step_ns = 8 * ms_ns;
constexpr int64_t idle_step_ns = 50 * ms_ns;

struct keyboard_data {
    std::deque<uint8_t> typed;
    bool have_script = false;
    std::deque<script_key> script;
    int64_t since = clock_ns(); // when the current pause started
    bool stdin_ended = false;
    // The standard input the program started with, as a descriptor of our own, and what it
    // was then: the program may close descriptor 0 and open a file that takes its number.
    dev_t input_dev = 0;
    ino_t input_ino = 0;
    bool after_cr = false;         // a line feed right after a carriage return ends the same line
    bool end_escape_given = false; // the one Escape that a poll sees when the keys have run out
};

keyboard_data& data() {
    static auto* d = new keyboard_data;
    return *d;
}

// --- the terminal ---------------------------------------------------------------------------------
// Raw mode: keys arrive one by one and unechoed; ISIG stays, so Ctrl+C still ends the program. The
// settings the program found are put back on every way out: a normal end or halt (atexit), the
// signals that end a program (put back, then the signal's own action), and Ctrl+Z (put back while
// stopped, raw again on continuing). The handlers only call tcsetattr, sigaction and raise.

termios g_saved{}, g_raw_settings{};
volatile sig_atomic_t g_raw = 0;
// The keyboard's copy of standard input; -1 when there is none (it was closed or invalid).
volatile sig_atomic_t g_input = -1;

void restore_terminal() {
    if (g_raw) tcsetattr(g_input, TCSANOW, &g_saved);
    g_raw = 0;
}

bool stdin_is_terminal() { return g_input >= 0 && isatty(g_input) == 1; }

// A program started in the background (or put there) leaves its terminal alone: setting or reading
// it would stop the program until it is in the foreground again. A terminal that is not the
// program's controlling one (no foreground group to ask for) has no such rule.
bool in_foreground() {
    const pid_t foreground = tcgetpgrp(g_input);
    return foreground == -1 || foreground == getpgrp();
}

using signal_action = struct sigaction;

struct hooked_signal {
    int sig;
    signal_action previous;
};
hooked_signal g_ending[] = {{SIGINT, {}},  {SIGTERM, {}}, {SIGHUP, {}}, {SIGQUIT, {}}, {SIGABRT, {}},
                            {SIGSEGV, {}}, {SIGBUS, {}},  {SIGFPE, {}}, {SIGILL, {}}};

void on_ending_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    restore_terminal();
    // From now on the signal does what it did before we were here: the default action, or the
    // handler that was installed (a sanitizer's report).
    for (const hooked_signal& h : g_ending)
        if (h.sig == sig) sigaction(sig, &h.previous, nullptr);
    // A fault the processor raised comes again when the instruction runs again; any other signal
    // is sent anew and acts once this handler returns.
    const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (!fault || !info || info->si_code <= 0) raise(sig);
    errno = saved_errno;
}

void on_stop_signal(int) {
    const int saved_errno = errno;
    const bool was_raw = g_raw;
    restore_terminal();
    signal_action stop{}, ours{};
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // stops here until the shell continues the program
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // Continued in the background, the next key poll in the foreground sets raw mode again.
    if (was_raw && in_foreground() && tcsetattr(g_input, TCSANOW, &g_raw_settings) == 0) g_raw = 1;
    errno = saved_errno;
}

void hook_signals() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    std::atexit(restore_terminal);
    auto is = [](const signal_action& a, void (*handler)(int)) {
        return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == handler;
    };
    for (hooked_signal& h : g_ending) {
        signal_action now{};
        sigaction(h.sig, nullptr, &now);
        if (is(now, SIG_IGN)) continue; // stays ignored
        signal_action sa{};
        sa.sa_sigaction = on_ending_signal;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        if (sigaction(h.sig, &sa, &h.previous) != 0) h.previous = now;
    }
    // Ctrl+Z only where stopping is what it does now (a program's own handler stays).
    signal_action now{};
    sigaction(SIGTSTP, nullptr, &now);
    if (is(now, SIG_DFL)) {
        signal_action sa{};
        sa.sa_handler = on_stop_signal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTSTP, &sa, nullptr);
    }
}

// Whether g_saved holds the settings of the terminal on the keyboard's descriptor.
bool g_have_saved = false;

void enter_raw_mode() {
    if (g_raw || !stdin_is_terminal()) return;
    if (!g_have_saved) {
        if (tcgetattr(g_input, &g_saved) != 0) return;
        g_have_saved = true;
        g_raw_settings = g_saved;
        g_raw_settings.c_lflag &= tcflag_t(~(ICANON | ECHO));
        g_raw_settings.c_cc[VMIN] = 1;
        g_raw_settings.c_cc[VTIME] = 0;
        hook_signals();
    }
    if (tcsetattr(g_input, TCSANOW, &g_raw_settings) == 0) g_raw = 1;
}

// A pause longer than an hour is taken as an hour: nobody waits longer for a scripted key.
constexpr uint32_t longest_pause_ms = 3600000;

bool add_named(const std::string& tok, std::vector<script_key>& out, uint32_t& pause) {
    static const struct {
        const char* name;
        uint8_t first, second;
    } names[] = {{"enter", 13, 0},    {"esc", 27, 0}, {"escape", 27, 0}, {"space", 32, 0}, {"tab", 9, 0},
                 {"backspace", 8, 0}, {"up", 0, 72},  {"down", 0, 80},   {"left", 0, 75},  {"right", 0, 77}};
    std::string low;
    for (char c : tok) low.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    for (auto& n : names)
        if (low == n.name) {
            out.push_back({n.first, pause});
            if (n.first == 0) out.push_back({n.second, 0});
            pause = 0;
            return true;
        }
    // Decimal digits only, as many as given: a value past an hour is held at an hour, so that a
    // long run of digits is still a number (a pause of an hour, a code that is none).
    auto number = [&](size_t from, uint32_t& v) {
        if (from >= low.size()) return false;
        v = 0;
        for (size_t i = from; i < low.size(); ++i) {
            if (low[i] < '0' || low[i] > '9') return false;
            v = std::min(longest_pause_ms, v * 10 + uint32_t(low[i] - '0'));
        }
        return true;
    };
    uint32_t v = 0;
    if (low.rfind("wait=", 0) == 0 && number(5, v)) {
        pause = std::min(longest_pause_ms, pause + std::min(v, longest_pause_ms));
        return true;
    }
    if (low.rfind("code=", 0) == 0 && number(5, v) && v < 256) {
        out.push_back({uint8_t(v), pause});
        pause = 0;
        return true;
    }
    return false;
}

bool separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::vector<script_key> parse_key_script(const std::string& s) {
    std::vector<script_key> out;
    uint32_t pause = 0;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && separator(s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !separator(s[j])) ++j;
        if (j == i) break;
        std::string tok = s.substr(i, j - i);
        if (!add_named(tok, out, pause))
            for (char c : tok) {
                out.push_back({uint8_t(c), pause});
                pause = 0;
            }
        i = j;
    }
    return out;
}

namespace {

bool window_open() { return display_name() == "window"; }

// The time the next scripted key becomes available.
int64_t script_due() {
    keyboard_data& d = data();
    return d.since + int64_t(d.script.front().pause_ms) * ms_ns;
}

bool script_ready() {
    keyboard_data& d = data();
    return !d.script.empty() && clock_ns() >= script_due();
}

uint8_t take_script() {
    keyboard_data& d = data();
    uint8_t c = d.script.front().code;
    d.script.pop_front();
    d.since = clock_ns();
    return c;
}

// Waits at most `timeout_ms` for standard input to have something (data, its end, a hang-up or
// a descriptor that is no longer valid, which the read then reports as the end).
bool stdin_ready(int timeout_ms) {
    pollfd p{g_input, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

enum class got { byte, nothing, end };

got read_byte(uint8_t& c, int timeout_ms) {
    if (!stdin_ready(timeout_ms)) return got::nothing;
    const ssize_t n = read(g_input, &c, 1);
    if (n == 1) return got::byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return got::nothing;
    return got::end;
}

// The extended key of a terminal's escape sequence ESC '[' or ESC 'O', read up to its final
// byte however long it is (a mouse report, a pasted sequence); 0 for a key that has no code here.
uint8_t escape_sequence_scan() {
    std::string params; // the first few parameter bytes: all that names a key
    uint8_t c = 0;
    // The rest of a sequence follows at once; a lost tail (nothing more for a quarter of a second,
    // or a byte that cannot be inside a sequence) ends it. Past ESC '[' the bytes are a sequence
    // in any case, so this wait can be longer than the one that tells Escape alone: a busy
    // machine or a long sequence split by the terminal still gives the whole key.
    while (read_byte(c, 250) == got::byte) {
        if (c >= 0x20 && c < 0x40) { // parameter and intermediate bytes
            if (params.size() < 16) params.push_back(char(c));
            continue;
        }
        if (c > 0x7E || c < 0x20) return 0;
        // The last letter names cursor keys, Home, End and F1-F4; "N~" the keys of the block
        // above the cursor keys and F1-F10 by number.
        static const char letters[] = "ABCDHFPQRS";
        static const uint8_t letter_scan[] = {72, 80, 77, 75, 71, 79, 59, 60, 61, 62};
        if (const char* at = std::strchr(letters, char(c)); at && c) return letter_scan[at - letters];
        if (c != '~') return 0;
        static const uint8_t tilde_scan[22] = {0,  71, 82, 83, 79, 73, 81, 71, 79, 0,  0,
                                               59, 60, 61, 62, 63, 0,  64, 65, 66, 67, 68};
        const int n = std::atoi(params.c_str()); // the first number; modifiers after ';' do not count
        return n > 0 && n < 22 ? tilde_scan[n] : 0;
    }
    return 0;
}

// Turns one byte of standard input into keys of the run time's codes at the end of the queue.
void add_input_byte(uint8_t c) {
    keyboard_data& d = data();
    const bool terminal = stdin_is_terminal();
    // From a terminal a cursor key's sequence arrives at once; Escape alone has nothing after it,
    // and Escape before another key (Alt with the key) is Escape, then that key.
    while (c == 27 && terminal) {
        uint8_t next = 0;
        if (read_byte(next, 30) != got::byte) return d.typed.push_back(27);
        if (next == '[' || next == 'O') {
            if (const uint8_t scan = escape_sequence_scan()) {
                d.typed.push_back(0);
                d.typed.push_back(scan);
            }
            return; // a sequence of a key that has no code here is dropped whole
        }
        d.typed.push_back(27);
        c = next;
    }
    const bool after_cr = d.after_cr;
    d.after_cr = false;
    if (c == '\r' || c == '\n') {
        // From a file or pipe a lone CR, CR LF and LF are each one Enter. A terminal sends one
        // byte per Enter (CR, or LF when it maps CR to LF).
        if (!terminal && c == '\n' && after_cr) return;
        d.after_cr = !terminal && c == '\r';
        d.typed.push_back(13);
    } else {
        d.typed.push_back(c == 127 ? 8 : c);
    }
}

// Whether the keyboard's descriptor is still the standard input the program started with (the
// program may have closed it and opened a file under the same number); once not, the input has
// ended.
bool input_still_ours(keyboard_data& d) {
    struct stat st {};
    if (g_input >= 0 && fstat(g_input, &st) == 0 && st.st_dev == d.input_dev && st.st_ino == d.input_ino)
        return true;
    d.stdin_ended = true;
    return false;
}

// Standard input gives keys now: no key script replaces the keyboard, it has not ended, and a
// terminal is ours (the program is in its foreground).
bool stdin_source() {
    keyboard_data& d = data();
#ifdef __EMSCRIPTEN__
    // A WebAssembly program takes no keys from standard input: in a page a read opens a prompt
    // box, under node it would hold the program until the input ends.
    d.stdin_ended = true;
    return false;
#endif
    return !d.have_script && !d.stdin_ended && input_still_ours(d) &&
           (!stdin_is_terminal() || in_foreground());
}

// Takes what the window and standard input have typed into the queue, in the order it came.
void gather_keys() {
    present(present_reason::key_poll); // the window's events become keys here
    keyboard_data& d = data();
    if (!stdin_source()) return;
    enter_raw_mode();
    // Bounded, so that an endless input cannot hold the program here.
    uint8_t c = 0;
    while (d.typed.size() < 64) {
        const got g = read_byte(c, 0);
        if (g == got::nothing) break;
        if (g == got::end) {
            d.stdin_ended = true;
            break;
        }
        add_input_byte(c);
    }
}

// No key can come any more: the script or standard input has ended and no window is open (a
// window's user can still type).
bool keys_ended() {
    keyboard_data& d = data();
    if (d.have_script) return d.script.empty();
    return d.stdin_ended && !window_open();
}

// Sleeps until a key may have come: standard input has something, the next scripted key is due,
// or it is time to pump the window's events (and present a frame) again.
void wait_for_keys() {
    keyboard_data& d = data();
    const int64_t step = window_open() ? window_step_ns : idle_step_ns;
    if (d.have_script) {
        wait_until_ns(std::min(script_due(), clock_ns() + step));
    } else if (stdin_source()) {
        stdin_ready(int(step / ms_ns));
    } else {
        wait_until_ns(clock_ns() + step);
    }
}

// When the script or standard input has run out, one Escape is waiting for the next poll, so a
// program that polls for its keys ends as it would when its user pressed Escape; reads after that
// answer Escape as well.
bool give_end_escape(keyboard_data& d) {
    if (d.end_escape_given) return false;
    d.end_escape_given = true;
    d.typed.push_back(27);
    return true;
}

} // namespace

void push_key(uint8_t code) { data().typed.push_back(code); }

void set_key_script(const std::string& script) {
    keyboard_data& d = data();
    d.typed.clear();
    d.have_script = !script.empty();
    auto keys = parse_key_script(script);
    d.script.assign(keys.begin(), keys.end());
    d.since = clock_ns();
    d.end_escape_given = false;
}

// A poll that finds no key: on the virtual clock it takes a moment, so that a program that only
// polls still comes to the end of a pause.
static bool nothing_yet() {
    spend_virtual_ns(idle_poll_ns);
    update_bios_ticks();
    return false;
}

bool keypressed() {
    keyboard_data& d = data();
    gather_keys();
    if (!d.typed.empty()) return true;
    if (d.have_script && script_ready()) return true;
    if (keys_ended() && give_end_escape(d)) return true;
    return nothing_yet();
}

char readkey() {
    keyboard_data& d = data();
    for (;;) {
        gather_keys();
        if (!d.typed.empty()) {
            uint8_t c = d.typed.front();
            d.typed.pop_front();
            return char(c);
        }
        if (d.have_script && script_ready()) return char(take_script());
        if (keys_ended()) {
            d.end_escape_given = true;
            return 27;
        }
        wait_for_keys();
    }
}

void attach_standard_input() {
    keyboard_data& d = data();
    restore_terminal();
    g_have_saved = false;
    if (g_input >= 0) close(g_input);
    g_input = -1;
    d.stdin_ended = true;
    d.after_cr = false;
    // A descriptor of our own, above the standard three and closed in programs this one starts:
    // what the program does with descriptor 0 from now on does not change where keys come from.
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    struct stat st {};
    if (fd < 0) return; // closed or invalid: no key will ever come from it
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    d.input_dev = st.st_dev;
    d.input_ino = st.st_ino;
    g_input = fd;
    d.stdin_ended = false;
}

void start_keyboard() {
    attach_standard_input();
    if (const char* k = std::getenv("PELRIN_KEYS")) set_key_script(k);
}

} // namespace pelrin::machine
