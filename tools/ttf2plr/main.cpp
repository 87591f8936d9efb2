#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/newfrontier.h"
#include "tools/ttf2plr/ttf_convert.h"

int main(int argc, char** argv) {
    // Only the units this program needs, so that none of the display start-up shows: blocks and
    // the shared definitions.
    pelrin::start_newfrontier();
    pelrin::start_pl_glob();
    return ttf2plr::run(argc, argv);
}
