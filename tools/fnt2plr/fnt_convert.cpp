#include "tools/fnt2plr/fnt_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/messages.h"

namespace fnt2plr {

namespace {
uint8_t reverse_bits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The size is checked before the file is read, and no more than max_input + 1 bytes are ever
// read: a huge file, a device or a folder is a loading error, never a read without bound.
int load(const char* path, std::vector<uint8_t>& raw) {
    return plrfile::read_small_file(path, max_input, raw);
}
} // namespace

font convert(const std::vector<uint8_t>& raw, const std::string& name) {
    const uint32_t h = uint32_t(raw.size() / 256);
    font f{plrfile::new_header("BMP1"), {}};
    plrfile::header& hd = f.head;
    std::memcpy(hd.name, name.data(), std::min<size_t>(name.size(), 31));
    // Heights of 250 and more make a block beyond 64 KiB; the size field holds 32 bits, so the
    // whole block is written.
    hd.size = int32_t(256 * (h + 6));
    hd.flags = plrfile::fnfixed | plrfile::fnscaleable;
    hd.bpp = 1;
    hd.bpl = 1;
    hd.sizex = 8;
    hd.sizey = uint16_t(h);
    hd.baseline = uint16_t(h);
    hd.startchar = 0;
    hd.endchar = 255;
    hd.distance = 1;
    hd.usedcolors = 2;
    hd.spacer = 8;

    f.data.assign(size_t(hd.size), 0);
    uint32_t pos = 1024;
    for (uint32_t c = 0; c < 256; ++c) {
        put32(&f.data[4 * c], pos);
        f.data[pos] = 8;
        f.data[pos + 1] = uint8_t(h);
        for (uint32_t r = 0; r < h; ++r) f.data[pos + 2 + r] = reverse_bits(raw[c * h + r]);
        pos += h + 2;
    }
    return f;
}

int run(int argc, const char* const* argv) {
    std::printf("\nFNT Font to Pelrin FoNt (PLR) V1.01 converter\n");
    if (argc != 4) {
        std::printf("Usage:\nFNT2PLR [infile.fnt] [outfile.plr] [name of font]\n\n"
                    "The input file can be any 1 bit raw-font which has\n"
                    "got a width of 8 pixels and 256 included characters.\n");
        // The help (no arguments) asks for nothing more; a wrong count is told.
        if (argc > 1)
            std::fprintf(stderr, "fnt2plr: 3 arguments are needed (infile outfile.plr name), not %d\n",
                         argc - 1);
        return 1;
    }
    std::vector<uint8_t> raw;
    if (const int err = load(argv[1], raw)) {
        std::printf("An error occured while loading the FNT font.\nQuitting...\n");
        tools::tell_file_error("fnt2plr", "read", argv[1], err);
        return 1;
    }
    // 256 characters of 8 pixels each: the file holds the same whole number of rows for each.
    if (raw.empty() || raw.size() % 256 != 0) {
        std::printf("An error occured while loading the FNT font.\nQuitting...\n");
        const std::string why = std::to_string(raw.size()) + " bytes are not 256 characters of whole rows";
        tools::tell_file_error("fnt2plr", "convert", argv[1], why.c_str());
        return 1;
    }
    font f = convert(raw, argv[3]);
    if (const int err = plrfile::write_font(argv[2], f.head, f.data.data())) {
        std::printf("An error occured while saving the PLR file!\n");
        tools::tell_file_error("fnt2plr", "write", argv[2], err);
        return 1;
    }
    return 0;
}

} // namespace fnt2plr
