#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/newfrontier.h"
#include "tools/command_line.h"
#include "tools/ttf2plr/ttf_convert.h"

int main(int argc, char** argv) {
    const tools::standard_option option = tools::find_standard_option(argc, argv);
    if (option == tools::standard_option::version) {
        tools::print_version("ttf2plr");
        return 0;
    }
    // Only the units this program needs, so that none of the display start-up shows: blocks and
    // the shared definitions.
    pelrin::start_newfrontier();
    pelrin::start_pl_glob();
    if (option == tools::standard_option::help) {
        ttf2plr::run(1, argv); // the banner and the usage text
        return 0;
    }
    return ttf2plr::run(argc, argv);
}
