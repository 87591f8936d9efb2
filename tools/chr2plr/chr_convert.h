// Stroked fonts in the CHR format to vector font files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/plrfile/plr_header.h"
#include "tools/plrfile/small_file.h"

namespace chr2plr {

constexpr size_t max_input = 65535;  // the whole file must fit one buffer below 64 KiB
constexpr size_t max_output = 65528; // the data block
constexpr size_t max_points = 1024;  // per character
constexpr size_t max_files = 255;    // in mass conversion

struct font {
    plrfile::header head;
    std::vector<uint8_t> data; // head.size bytes
};

// Converts a CHR file held in memory; nothing when the file is not valid or does not fit the
// converter's limits.
std::optional<font> convert(const std::vector<uint8_t>& file);

// The output name for a mass conversion: the extension replaced by ".plr".
std::string output_name(const std::string& input);

// The whole program. Returns the exit code.
int run(int argc, const char* const* argv);

} // namespace chr2plr
