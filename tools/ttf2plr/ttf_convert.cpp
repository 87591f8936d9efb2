#include "tools/ttf2plr/ttf_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pelrin/core/failure.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/platform/stream32.h"
#include "pelrin/platform/whole_file.h"
#include "tools/messages.h"

namespace ttf2plr {

namespace {
void usage() {
    std::printf("Usage:\nTTF2PLR [infile.ttf] [outfile.plr] [font size]\n\n"
                "Converts almost any TTF font file to an PLR font. The font size\n"
                "defines at which size the TTF font should get converted to PLR.\n");
}
// Why a font that did not load could not be: the file's own failure where it has one.
std::string unreadable_reason(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? std::strerror(EISDIR) : "not a TrueType font the rasteriser can read";
}
} // namespace

int run(int argc, const char* const* argv) {
    using namespace pelrin;
    std::printf("\nTTF to Pelrin FoNt (PLR) V1.01 converter\n");
    if (argc != 4) {
        usage();
        // The help (no arguments) asks for nothing more; a wrong count is told.
        if (argc > 1)
            std::fprintf(stderr, "ttf2plr: 3 arguments are needed (infile.ttf outfile.plr size), not %d\n",
                         argc - 1);
        return 1;
    }
    // The rasteriser's answer to a size of 0 (or a negative one) is not to be relied on.
    const int32_t size = strtoint(argv[3]);
    if (size <= 0) {
        usage();
        std::fprintf(stderr, "ttf2plr: the font size '%s' is not a whole number of points above 0\n",
                     argv[3]);
        return 1;
    }
    tttf font;
    if (!font.init(argv[1])) {
        std::printf("An error occured while loading the TTF file!\nQuitting...\n");
        tools::tell_file_error("ttf2plr", "read", argv[1], unreadable_reason(argv[1]).c_str());
        return 1;
    }
    const uint16_t rendered = font.setfontsize(size);
    switch (rendered) {
    case errnoerror:
        break;
    case errtoolarge:
        std::printf("The font size %d is too large: a glyph would be wider or taller than 255 pixels.\n"
                    "Quitting...\n",
                    int(size));
        break;
    case errrangeerror:
        std::printf("The TTF font cannot be rendered at size %d.\nQuitting...\n", int(size));
        break;
    default:
        std::printf("An error occured while rendering the TTF font.\nQuitting...\n");
        break;
    }
    if (rendered != errnoerror) {
        const std::string why = rendered == errtoolarge ? "a glyph would be wider or taller than 255 pixels"
                                : rendered == errrangeerror ? "the rasteriser cannot render that size"
                                                            : geterrorstring(rendered);
        std::fprintf(stderr, "ttf2plr: cannot convert %s at size %d: %s\n", argv[1], int(size), why.c_str());
        return 1;
    }
    font.font.flags = fnfixed | fnscaleable;

    // The font is saved into memory first and the file then written whole or not at all, so a
    // failed write never leaves a partial file or harms an existing one.
    const int32_t bytes = int32_t(sizeof(tfont)) + font.font.size;
    TMemStream32 s;
    int err =
        s.Init(Pointer48{}, bytes) && font.savefont(s) == errnoerror && s.Position == bytes ? 0 : ENOMEM;
    if (!err) err = write_whole_file(argv[2], {{ptr48(s.Data, uint32_t(bytes)), size_t(bytes)}});
    s.Done();
    if (err) {
        std::printf("An error occured while saving the PLR file!\n");
        tools::tell_file_error("ttf2plr", "write", argv[2], err);
        return 1;
    }
    return 0;
}

} // namespace ttf2plr
