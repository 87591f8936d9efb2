// Raw 8-pixel-wide, 256-character bitmap fonts to 1-bit fixed-pitch font files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plrfile/plr_header.h"
#include "tools/plrfile/small_file.h"

namespace fnt2plr {

constexpr size_t max_input = 65528;

struct font {
    plrfile::header head;
    std::vector<uint8_t> data;
};

// Builds the font from the raw bitmaps (at most max_input bytes; the caller refuses longer files).
font convert(const std::vector<uint8_t>& raw, const std::string& name);

// The whole program: banner, arguments, load, convert, save. Returns the exit code.
int run(int argc, const char* const* argv);

} // namespace fnt2plr
