/*
 * Starts the raw bitmap font converter unless --help or --version is answered first.
 */
#include "tools/command_line.h"
#include "tools/fnt2plr/fnt_convert.h"

int main(int argc, char** argv) {
    switch (tools::find_standard_option(argc, argv)) {
    case tools::standard_option::help:
        // Any argc but 4 prints the usage; the result of 1 is dropped.
        fnt2plr::run(1, argv); // the banner and the usage text
        return 0;
    case tools::standard_option::version:
        tools::print_version("fnt2plr");
        return 0;
    case tools::standard_option::none:
        break;
    }
    return fnt2plr::run(argc, argv);
}
