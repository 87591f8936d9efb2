#include "tools/ttf2plr/ttf_convert.h"

#include <cstdio>

#include "pelrin/core/pl_glob.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/platform/stream32.h"

namespace ttf2plr {

namespace {
void usage() {
    std::printf("Usage:\nTTF2PLR [infile.fnt] [outfile.plr] [font size]\n\n"
                "Converts almost any TTF font file to an PLR font. The font size\n"
                "defines at which size the TTF font should get converted to PLR.\n");
}
} // namespace

int run(int argc, const char* const* argv) {
    using namespace pelrin;
    std::printf("\nTTF to Pelrin FoNt (PLR) V1.01 converter\n");
    if (argc != 4) {
        usage();
        return 1;
    }
    // The rasteriser's answer to a size of 0 (or a negative one) is not to be relied on.
    const int32_t size = strtoint(argv[3]);
    if (size <= 0) {
        usage();
        return 1;
    }
    tttf font;
    if (!font.init(argv[1])) {
        std::printf("An error occured while loading the TTF file!\nQuitting...\n");
        return 1;
    }
    font.setfontsize(size);
    font.font.flags = fnfixed | fnscaleable;

    TFileStream32 s;
    s.Init(argv[2], stCreate);
    const bool saved = font.savefont(s) == errnoerror;
    s.Done();
    if (!saved) {
        std::printf("An error occured while saving the PLR file!\n");
        return 1;
    }
    return 0;
}

} // namespace ttf2plr
