// The 128-byte header of a font file as the stand-alone converters write it, and the writer they
// share. The converters do not link the font unit: they only produce files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "pelrin/platform/whole_file.h"

namespace plrfile {

#pragma pack(push, 1)
struct header {
    char id[4];
    uint16_t version;
    char name[32];
    char copyright[32];
    char fonttype[4];
    uint16_t numofsubfonts;
    uint16_t data;
    uint8_t space[2];
    int32_t size;
    int32_t flags;
    // From here on the layout of a sub-font record.
    int32_t fontstart;
    uint8_t bpp;
    uint16_t bpl;
    uint16_t sizex;
    uint16_t sizey;
    uint16_t baseline;
    uint16_t descender;
    uint16_t startchar;
    uint16_t endchar;
    uint8_t distance;
    uint8_t randomx;
    uint8_t randomy;
    int32_t usedcolors;
    int32_t spacer;
    uint8_t reserved[10];
};
#pragma pack(pop)
static_assert(sizeof(header) == 128);
static_assert(offsetof(header, size) == 80 && offsetof(header, fontstart) == 88 &&
              offsetof(header, bpl) == 93);
static_assert(offsetof(header, usedcolors) == 110 && offsetof(header, spacer) == 114);

constexpr int32_t fnfixed = 1;
constexpr int32_t fnscaleable = 0x10;
constexpr int32_t fnvector = 0x20;

// A cleared header with the identification and version every file carries.
inline header new_header(const char fonttype[4]) {
    header h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.id, "Fnt2", 4);
    h.version = 0x0101;
    std::memcpy(h.fonttype, fonttype, 4);
    return h;
}

// Writes `path` as the header and `h.size` bytes of `data`, whole or not at all
// (pelrin/platform/whole_file.h): 0, or the errno of the failure.
inline int write_font(const std::string& path, const header& h, const uint8_t* data) {
    const size_t size = h.size > 0 ? size_t(h.size) : 0;
    return pelrin::write_whole_file(path, {{&h, sizeof h}, {data, size}});
}

} // namespace plrfile
