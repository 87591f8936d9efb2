// plnview FILE...: a picture viewer.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pelrin/all.h"
#include "tools/command_line.h"
#include "tools/plnview/file_list.h"
#include "tools/plnview/page_files.h"
#include "tools/plnview/viewer.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(
        to, "Usage: plnview FILE|FOLDER...\n"
            "Shows PNG, JPEG, GIF, BMP, TGA, PNM, WebP and PCX pictures (a folder: the pictures in it).\n"
            "Keys: right, down or space: next file; left, up or backspace: previous file;\n"
            "      + and -: larger and smaller (whole multiples); Escape: end.\n"
            "Animations play at their frame delays. PELRIN_DISPLAY, PELRIN_CAPTURE and PELRIN_KEYS\n"
            "work as for every Pelrin program.\n");
}

// --help and --version are answered before the library starts (this constructor runs ahead of
// every C++ static object), so that they neither open a window nor print the start-up messages.
[[gnu::constructor(101)]] void answer_standard_options() {
    tools::answer_standard_options_early("plnview", [] { usage(stdout); });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    // An option other than --help and --version (a dash and no such file) is a mistake, not a file.
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (argv[i][0] == '-' && argv[i][1] != '\0' && !std::filesystem::exists(argv[i], ec)) {
            std::fprintf(stderr, "plnview: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    const std::vector<std::string> files =
        plnview::expand_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (files.empty()) return 1; // each argument has been told on standard error
    return plnview::run(files, plnview::page_files());
}
