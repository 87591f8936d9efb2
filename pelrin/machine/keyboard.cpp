#include "pelrin/machine/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>

#include "pelrin/machine/clock.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/display.h"

namespace pelrin::machine {

namespace {

struct keyboard_data {
    std::deque<uint8_t> typed;
    bool have_script = false;
    std::deque<script_key> script;
    int64_t since = clock_ns(); // when the current pause started (machine clock)
    bool stdin_ended = false;
    bool end_escape_given = false; // the one Escape that a poll sees when the keys have run out
    bool raw = false;
    termios saved{};
};

keyboard_data& data() {
    static auto* d = new keyboard_data;
    return *d;
}

void restore_terminal() {
    keyboard_data& d = data();
    if (d.raw) tcsetattr(STDIN_FILENO, TCSANOW, &d.saved);
    d.raw = false;
}

void enter_raw_mode() {
    keyboard_data& d = data();
    if (d.raw || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &d.saved) != 0) return;
    termios t = d.saved;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) {
        d.raw = true;
        static bool hooked = (std::atexit(restore_terminal), true);
        (void)hooked;
    }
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
    // Decimal digits only, at most 7 of them.
    auto number = [&](size_t from, uint32_t& v) {
        if (from >= low.size() || low.size() - from > 7) return false;
        v = 0;
        for (size_t i = from; i < low.size(); ++i) {
            if (low[i] < '0' || low[i] > '9') return false;
            v = v * 10 + uint32_t(low[i] - '0');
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

// When the next scripted key is due on the machine clock.
int64_t script_due() { return data().since + int64_t(data().script.front().pause_ms) * 1000000; }

bool script_ready() { return !data().script.empty() && clock_ns() >= script_due(); }

uint8_t take_script() {
    keyboard_data& d = data();
    uint8_t c = d.script.front().code;
    d.script.pop_front();
    d.since = clock_ns();
    return c;
}

bool stdin_ready() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP));
}

// One key from standard input, translated to the run time's codes; false at its end.
bool read_stdin(uint8_t& code) {
    keyboard_data& d = data();
    if (d.stdin_ended) return false;
    unsigned char c;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            d.stdin_ended = true;
            return false;
        }
        if (c == '\r' && !d.raw) continue; // a CR LF line end is one Enter
        break;
    }
    if (c == '\n' || c == '\r')
        c = 13;
    else if (c == 127)
        c = 8;
    else if (c == 27 && d.raw) {
        // An escape sequence of a cursor key arrives at once; Escape alone does not continue.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        unsigned char seq[2];
        if (poll(&p, 1, 30) > 0 && read(STDIN_FILENO, &seq[0], 1) == 1 && seq[0] == '[' &&
            read(STDIN_FILENO, &seq[1], 1) == 1) {
            uint8_t scan = seq[1] == 'A'   ? 72
                           : seq[1] == 'B' ? 80
                           : seq[1] == 'C' ? 77
                           : seq[1] == 'D' ? 75
                                           : 0;
            if (scan) {
                d.typed.push_back(scan);
                c = 0;
            }
        }
    }
    code = c;
    return true;
}

bool console_source() { return !data().have_script && display_name() != std::string("window"); }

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

// When the script or standard input has run out, one Escape is waiting for the next poll, so a
// program that polls for its keys ends as it would when its user pressed Escape; reads after that
// answer Escape as well.
static bool give_end_escape(keyboard_data& d) {
    if (d.end_escape_given) return false;
    d.end_escape_given = true;
    d.typed.push_back(27);
    return true;
}

// A poll that finds no key: on the virtual clock it takes a moment, so that a program that only
// polls still comes to the end of a pause.
static bool nothing_yet() {
    spend_virtual_ns(idle_poll_ns);
    update_bios_ticks();
    return false;
}

bool keypressed() {
    present(present_reason::key_poll);
    keyboard_data& d = data();
    if (!d.typed.empty()) return true;
    if (d.have_script) return script_ready() || (d.script.empty() && give_end_escape(d)) || nothing_yet();
    if (!console_source()) return nothing_yet();
    if (d.stdin_ended) return give_end_escape(d);
    enter_raw_mode();
    if (!stdin_ready()) return nothing_yet();
    uint8_t c;
    if (!read_stdin(c)) return give_end_escape(d);
    d.typed.push_front(c);
    return true;
}

char readkey() {
    keyboard_data& d = data();
    for (;;) {
        present(present_reason::key_poll);
        if (!d.typed.empty()) {
            uint8_t c = d.typed.front();
            d.typed.pop_front();
            return char(c);
        }
        if (d.have_script) {
            if (d.script.empty()) {
                d.end_escape_given = true;
                return 27;
            }
            if (script_ready()) return char(take_script());
        } else if (console_source()) {
            enter_raw_mode();
            uint8_t c;
            if (!read_stdin(c)) {
                d.end_escape_given = true;
                return 27;
            }
            return char(c);
        }
        // Sleep a little (the window's keys come through the presents) or up to a scripted key.
        int64_t until = clock_ns() + 5000000;
        if (d.have_script && !d.script.empty()) until = std::min(until, script_due());
        wait_until_ns(until);
    }
}

void start_keyboard() {
    if (const char* k = std::getenv("PELRIN_KEYS")) set_key_script(k);
}

} // namespace pelrin::machine
