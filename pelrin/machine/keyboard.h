// The keyboard of the stand-in PC: character codes as the run time's keyboard routines give them
// (Enter 13, Escape 27; extended keys as 0 followed by their scan code).
//
// Sources: keys the window (or a test) typed, merged in the order they come with those of standard
// input; a key script in PELRIN_KEYS replaces standard input for unattended runs. Standard input
// that is a terminal is put in raw mode (each key at once, no echo; Ctrl+C still ends the program)
// and its settings are put back however the program ends. From a file or pipe its bytes are keys,
// a lone CR, CR LF and LF each one Enter; its end types Escape unless a window is open. Standard
// input is the one the program started with: when it was closed or invalid then, the input has
// ended from the start, and a file the program opens later under descriptor 0 is never read.
// A key script is a list of tokens separated by blanks or commas: the names enter, esc, space,
// tab, backspace, up, down, left, right; "wait=MS" for a pause of MS milliseconds before the next
// key (at most an hour); "code=N" for the character code N (0-255); any other token types its
// characters.
//
// Key waits sleep until a key can have come: on standard input, until the next scripted key, and
// a few milliseconds at a time while a window is open, whose events are pumped at every poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelrin::machine {

bool keypressed();
// Waits for a key. When no key can ever come (the script or standard input has ended and no window
// is open) it answers Escape, so that a program run unattended ends instead of waiting for ever.
char readkey();

// Keys typed by the window or by tests; they come before every other source.
void push_key(uint8_t code);
// Replaces the key script ("" for none) and forgets queued keys.
void set_key_script(const std::string& script);

struct script_key {
    uint8_t code;
    uint32_t pause_ms; // before the key is available; at most an hour
};
std::vector<script_key> parse_key_script(const std::string& script);

// Takes what descriptor 0 is now as the keyboard's standard input, as if the program had started
// with it (start-up does this; a child process that puts a terminal or pipe there calls it).
void attach_standard_input();

void start_keyboard();

} // namespace pelrin::machine

namespace pelrin {
using machine::keypressed;
using machine::readkey;
} // namespace pelrin
