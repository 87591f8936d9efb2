#include "pelrin/machine/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pelrin/machine/card.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/display.h"

namespace pelrin::machine {

namespace {

struct text_screen {
    uint32_t cols = 0, rows = 0;
    uint8_t* cells = nullptr; // character and attribute bytes, row after row
};

// The text screen as the BIOS data area describes it; false in a graphics mode or before the
// video BIOS has set a text mode (a program that never starts the machine has no screen).
bool current_text_screen(text_screen& t) {
    if (state().mode) return false;
    t.cols = peek16(bda_columns);
    t.rows = lowmem()[bda_rows] + 1u;
    if (t.cols == 0 || t.cols * t.rows * 2 > text_memory_size) return false;
    t.cells = lowmem() + text_memory;
    return true;
}

void blank(uint8_t* at, uint32_t cells) {
    for (uint32_t i = 0; i < cells; ++i) {
        at[2 * i] = ' ';
        at[2 * i + 1] = console_attribute;
    }
}

void scroll_up(const text_screen& t) {
    const size_t row = size_t(t.cols) * 2;
    std::memmove(t.cells, t.cells + row, row * (t.rows - 1));
    blank(t.cells + row * (t.rows - 1), t.cols);
}

// What the video BIOS's teletype output does with each byte.
void to_text_screen(std::string_view text) {
    text_screen t;
    if (!current_text_screen(t)) return;
    uint8_t* cursor = lowmem() + bda_cursor; // page 0: column, row
    uint32_t x = std::min<uint32_t>(cursor[0], t.cols - 1);
    uint32_t y = std::min<uint32_t>(cursor[1], t.rows - 1);
    auto next_line = [&] {
        x = 0;
        if (++y == t.rows) {
            scroll_up(t);
            y = t.rows - 1;
        }
    };
    auto put = [&](uint8_t c) {
        uint8_t* cell = t.cells + (size_t(y) * t.cols + x) * 2;
        cell[0] = c;
        cell[1] = console_attribute;
        if (++x == t.cols) next_line();
    };
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        switch (c) {
        case '\r':
            x = 0;
            break;
        case '\n':
            next_line();
            break;
        case '\b':
            if (x > 0) --x;
            break;
        case '\t':
            do put(' ');
            while (x % 8 != 0);
            break;
        case '\a':
            break;
        default:
            put(c);
        }
    }
    cursor[0] = uint8_t(x);
    cursor[1] = uint8_t(y);
    present(present_reason::text_output); // the window shows the text before the program waits
}

} // namespace

void console_write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    to_text_screen(text);
}

void console_clear() {
    if (isatty(STDOUT_FILENO)) std::fputs("\033[2J\033[H", stdout);
    text_screen t;
    if (!current_text_screen(t)) return;
    blank(t.cells, t.cols * t.rows);
    lowmem()[bda_cursor] = 0;
    lowmem()[bda_cursor + 1] = 0;
    present(present_reason::text_output);
}

} // namespace pelrin::machine
