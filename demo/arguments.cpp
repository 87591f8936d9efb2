// The demo's command line. --help and --version are answered before the library starts (this
// constructor runs ahead of every C++ static object, the library's start among them), so that they
// neither open a window nor print the start-up messages. Any other argument is passed over.
#include <cstdio>

#include "tools/command_line.h"

namespace {

const char* const usage = "Usage: plndemo [--help | --version]\n"
                          "\n"
                          "Pelrin's demonstration program. Choose a colour depth on the menu (1-6, Enter\n"
                          "for 16 bits, Escape to leave); then Enter moves from one show to the next and\n"
                          "Escape ends the demo with a fade to black. Keys come from the window and from\n"
                          "the terminal the demo was started from.\n"
                          "\n"
                          "Pictures: images/ beside the program, else images/ in the current folder, else\n"
                          "the installed ones (share/pelrin/images beside the program's bin folder).\n"
                          "\n"
                          "Settings (environment): PELRIN_DISPLAY=window|headless, PELRIN_CAPTURE=DIR,\n"
                          "PELRIN_KEYS=SCRIPT, PELRIN_FONT=FILE.ttf, PELRIN_CPUEXT=N (see README.md).\n";

void print_usage() { std::fputs(usage, stdout); }

[[gnu::constructor(101)]] void answer_standard_options() {
    tools::answer_standard_options_early("plndemo", print_usage);
}

} // namespace
