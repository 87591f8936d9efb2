// The demo's command line. --help and --version are answered before the library starts (this
// constructor runs ahead of every C++ static object, the library's start among them), so that they
// neither open a window nor print the start-up messages. Any other argument is passed over.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

[[gnu::constructor(101)]] void answer_standard_options() {
    const std::vector<std::string> args = tools::early_arguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    switch (tools::find_standard_option(int(argv.size()), argv.data())) {
    case tools::standard_option::help:
        std::fputs(usage, stdout);
        break;
    case tools::standard_option::version:
        tools::print_version("plndemo");
        break;
    case tools::standard_option::none:
        return;
    }
    std::fflush(stdout);
    std::exit(0);
}

} // namespace
