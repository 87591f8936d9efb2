/*
 * Owns the shared scratch buffer and the error device that turns a message into the end of the
 * program, beside a few small helpers. start_pl_glob opens the device and fills in the buffer's
 * selector and both pointers, which are zero or null before that. A write to the device ends in
 * flush, which calls the text-mode hook if one is set, prints the message and halts.
 */
#include "pelrin/core/pl_glob.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pelrin/core/failure.h"
#include "pelrin/machine/console.h"
#include "pelrin/platform/exitproc.h"

namespace pelrin {

constinit TSelector gfxbufsel = 0;
constinit TSelOfs32 gfxbufptr{};
constinit uint8_t* gfxbufptr32 = nullptr;
constinit plerror_device plerror;

namespace {
constinit plain_hook g_textmode = nullptr;
constinit plain_hook g_retrace = nullptr;

void out(const std::string& s) { machine::console_write(s); }
void line(const std::string& s) { out(s + "\n"); }
} // namespace

void set_textmode_hook(plain_hook h) { g_textmode = h; }
void set_retrace_hook(plain_hook h) { g_retrace = h; }

// --- the error device ------------------------------------------------------------------------------

bool plerror_device::open_for(char mode) {
    if (mode != 'w') {
        last_io_error = 5;
        return false;
    }
    open = true;
    used = 0;
    last_io_error = 0;
    return true;
}

// Since flush never returns, the first full buffer ends the program, and a longer text shows its
// first 128 characters.
void plerror_device::write(const std::string& text) {
    for (char c : text) {
        buffer[used++] = c;
        if (used == buffer_size) flush();
    }
    flush(); // the end of every write statement
}

void plerror_device::writeln(const std::string& text) { write(text + "\r\n"); }

void plerror_device::flush() {
    std::string text(buffer, used);
    used = 0;
    if (g_textmode) g_textmode();
    line("PLN -- application error");
    out(text);
    line("Quitting...");
    // An application error must not read as success.
    halt(1);
}

// --- utility routines ------------------------------------------------------------------------------

void swaplong(int32_t& a, int32_t& b) { std::swap(a, b); }
void swapint(int16_t& a, int16_t& b) { std::swap(a, b); }
void swapendian32(uint32_t& v) { v = __builtin_bswap32(v); }
std::string inttostr(int32_t v) { return std::to_string(v); }
// Bit numbers of 8 and above read as clear.
bool getbit(uint8_t value, uint8_t bit) { return bit < 8 && (value >> bit & 1) != 0; }

void waitretrace() {
    if (g_retrace) g_retrace();
}

int32_t strtoint(const std::string& s) {
    // The decimal value, or 0 when s is not a valid number (sign allowed, no blanks).
    if (s.empty()) return 0;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return 0;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + (s[i] - '0');
        // Leaving early keeps v far from 64-bit overflow however long the input is. 2147483648
        // itself must pass, because with a minus sign it is the valid INT32_MIN; without one, the
        // range check below turns it into 0.
        if (v > int64_t(1) << 31) return 0;
    }
    if (s[0] == '-') v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return int32_t(v);
}

// --- start-up --------------------------------------------------------------------------------------

void start_pl_glob() {
    plerror.open_for('w');
    GetMem32(gfxbufsel, int32_t(gfxbufsize));
    if (gfxbufsel == 0) {
        line("");
        line("Error while allocating graphic data buffer");
        line("Quitting...");
        halt(1);
    }
    // Reached with a non-zero selector, so both pointers describe the same allocated block.
    gfxbufptr = ptr48_of(gfxbufsel);
    gfxbufptr32 = selbase(gfxbufsel);
}

} // namespace pelrin
