// The demo's command line. --help (or -h) and --version are answered before the library starts
// (this constructor runs ahead of every C++ static object, the library's start among them), so
// that they neither open a window nor print the start-up messages. Any other argument is refused
// the same way, with the usage on standard error and exit code 2: the demo takes no others.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

const char* const usage =
    "Usage: plndemo [-h | --help | --version]\n"
    "\n"
    "Pelrin's demonstration program. Choose a colour depth on the menu (1-6, Enter\n"
    "for 16 bits, Escape to leave); then Enter moves from one show to the next and\n"
    "Escape ends the demo with a fade to black. Keys come from the window and from\n"
    "the terminal the demo was started from.\n"
    "\n"
    "Pictures: images/ beside the program, else images/ in the current folder, else\n"
    "the installed ones (share/pelrin/images beside the program's bin folder).\n"
    "\n"
    "Settings (environment; README.md tells them in full):\n"
    "  PELRIN_DISPLAY=window|headless  where the picture is shown\n"
    "  PELRIN_ASPECT=4:3               320x200 and 640x400 shown at 4:3\n"
    "  PELRIN_CAPTURE=DIR              every new frame to DIR/frame_NNNNN.png\n"
    "  PELRIN_KEYS=SCRIPT              keys and pauses instead of the keyboard\n"
    "  PELRIN_CLOCK=real|virtual       the host's clock, or time that moves only by waits\n"
    "  PELRIN_FONT=FILE.ttf            the font of the demo's text\n"
    "  PELRIN_CPUEXT=N                 the processor extensions to use (0, 1, 3, 5)\n"
    "  PELRIN_DEBUG=1                  name drawing requests that have no routine\n";

[[gnu::constructor(101)]] void answer_standard_options() {
    std::vector<std::string> args = tools::early_arguments();
#ifdef __EMSCRIPTEN__
    // Under node the command line is node's: the program's own starts at its script.
    if (args.size() >= 2 && args[1].size() > 3 && args[1].compare(args[1].size() - 3, 3, ".js") == 0)
        args.erase(args.begin());
#endif
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (argv.size() <= 1) return;
    const bool short_help = argv.size() == 2 && std::strcmp(argv[1], "-h") == 0;
    switch (short_help ? tools::standard_option::help
                       : tools::find_standard_option(int(argv.size()), argv.data())) {
    case tools::standard_option::help:
        std::fputs(usage, stdout);
        break;
    case tools::standard_option::version:
        tools::print_version("plndemo");
        break;
    case tools::standard_option::none: {
        // The first argument that cannot stand: an unknown one, or the one after an option.
        const bool known = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0 ||
                           std::strcmp(argv[1], "--version") == 0;
        std::fprintf(stderr, "plndemo: %s argument '%s'\n\n", known ? "unexpected" : "unknown",
                     argv[known ? 2 : 1]);
        std::fputs(usage, stderr);
        std::exit(2);
    }
    }
    std::fflush(stdout);
    std::exit(0);
}

} // namespace
