#include "tools/ttf2plr/ttf_convert.h"

#include <cstdio>

#include "pelrin/core/pl_glob.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/platform/stream32.h"
#include "tools/plrfile/replace_file.h"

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
    switch (font.setfontsize(size)) {
    case errnoerror:
        break;
    case errtoolarge:
        std::printf("The font size %d is too large: a glyph would be wider or taller than 255 pixels.\n"
                    "Quitting...\n",
                    int(size));
        return 1;
    case errrangeerror:
        std::printf("The TTF font cannot be rendered at size %d.\nQuitting...\n", int(size));
        return 1;
    default:
        std::printf("An error occured while rendering the TTF font.\nQuitting...\n");
        return 1;
    }
    font.font.flags = fnfixed | fnscaleable;

    // The font is saved into memory first and the file then written whole or not at all, so a
    // failed write never leaves a partial file or harms an existing one.
    const int32_t bytes = int32_t(sizeof(tfont)) + font.font.size;
    TMemStream32 s;
    bool saved = s.Init(Pointer48{}, bytes) && font.savefont(s) == errnoerror && s.Position == bytes &&
                 plrfile::replace_file(argv[2], {{ptr48(s.Data, uint32_t(bytes)), size_t(bytes)}});
    s.Done();
    if (!saved) {
        std::printf("An error occured while saving the PLR file!\n");
        return 1;
    }
    return 0;
}

} // namespace ttf2plr
