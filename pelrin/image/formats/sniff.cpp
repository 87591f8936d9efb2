// Telling picture formats apart by their first bytes.
#include <cstring>

#include "pelrin/image/formats/formats.h"

namespace pelrin {

namespace {

// The length test comes first, so memcmp never reads past the n bytes at b.
bool starts(const uint8_t* b, uint32_t n, const char* sig, uint32_t len) {
    return n >= len && std::memcmp(b, sig, len) == 0;
}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// A TGA header has no signature: its fields must each hold a value the format defines.
bool plausible_tga(const uint8_t* b, uint32_t n) {
    if (n < 18) return false;
    const uint8_t maptype = b[1], type = b[2], mapbits = b[7], bits = b[16];
    if (maptype > 1) return false;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
    const bool mapped = type == 1 || type == 9, truecolour = type == 2 || type == 10,
               grey = type == 3 || type == 11;
    if (!mapped && !truecolour && !grey) return false;
    if (mapped && (maptype != 1 || bits != 8)) return false;
    // Truecolour and grey files may carry a colour map too, so its entry size is checked whenever
    // maptype is 1.
    if (maptype == 1 && mapbits != 15 && mapbits != 16 && mapbits != 24 && mapbits != 32) return false;
    if (truecolour && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    if (grey && bits != 8) return false;
    return le16(b + 12) != 0 && le16(b + 14) != 0;
}

} // namespace

// The order matters: formats with a signature are tried before TGA, whose field check other data
// could pass by chance. Each test compares n with the bytes it needs before reading them, so empty
// or short input ends as unknown.
picture_format sniff_picture(const uint8_t* b, uint32_t n) {
    if (starts(b, n, "\x89PNG\r\n\x1a\n", 8)) return picture_format::png;
    if (starts(b, n, "\xFF\xD8\xFF", 3)) return picture_format::jpeg;
    if (starts(b, n, "GIF87a", 6) || starts(b, n, "GIF89a", 6)) return picture_format::gif;
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so the comparison skips
    // them.
    if (n >= 12 && starts(b, n, "RIFF", 4) && std::memcmp(b + 8, "WEBP", 4) == 0) return picture_format::webp;
    if (n >= 26 && starts(b, n, "BM", 2)) return picture_format::bmp;
    // The white space after the digit is part of the test: P6 and a newline pass, while text such
    // as P2P does not.
    if (n >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
        (b[2] == ' ' || b[2] == '\t' || b[2] == '\r' || b[2] == '\n'))
        return picture_format::pnm;
    // PCX: maker 10, a known version, plain or run-length rows, 1, 2, 4 or 8 bits a plane.
    if (n >= 128 && b[0] == 0x0A && (b[1] == 0 || (b[1] >= 2 && b[1] <= 5)) && b[2] <= 1 &&
        (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8))
        return picture_format::pcx;
    if (plausible_tga(b, n)) return picture_format::tga;
    return picture_format::unknown;
}

const char* picture_format_name(picture_format f) {
    switch (f) {
    case picture_format::png:
        return "PNG";
    case picture_format::jpeg:
        return "JPEG";
    case picture_format::gif:
        return "GIF";
    case picture_format::bmp:
        return "BMP";
    case picture_format::tga:
        return "TGA";
    case picture_format::pnm:
        return "PNM";
    case picture_format::webp:
        return "WebP";
    case picture_format::pcx:
        return "PCX";
    default:
        return "unknown";
    }
}

} // namespace pelrin
