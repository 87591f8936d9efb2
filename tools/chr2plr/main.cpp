/*
 * Starts the CHR converter unless --help or --version is answered first.
 */
#include "tools/chr2plr/chr_convert.h"
#include "tools/command_line.h"

int main(int argc, char** argv) {
    switch (tools::find_standard_option(argc, argv)) {
    case tools::standard_option::help:
        // An argc of 1 selects the usage branch, whose result of 1 is dropped.
        chr2plr::run(1, argv); // the banner and the usage text
        return 0;
    case tools::standard_option::version:
        tools::print_version("chr2plr");
        return 0;
    case tools::standard_option::none:
        break;
    }
    return chr2plr::run(argc, argv);
}
