// The PNG writer's inside: a picture described once (rows in host memory, depth, palette,
// transparency) and the encoder that hands the file's bytes to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pelrin/platform/whole_file.h"

namespace pelrin::pnglib {

// Pixels in one of the library's encodings, rows `stride` bytes apart.
struct png_source {
    const uint8_t* rows = nullptr;
    uint32_t stride = 0;
    uint32_t width = 0, height = 0;
    int32_t bpp = 0;                  // 1, 2, 4, 8, 15, 16, 24 or 32
    bool alpha = false;               // 32 bits: byte 3 is alpha
    bool swap = false;                // red in the low bits (15/16) or byte 0 (24/32)
    const uint8_t* palette = nullptr; // 2^bpp trgb entries; nullptr: grey levels
    bool has_transcol = false;
    uint32_t transcol = 0; // in the source's own encoding
};

// Receives the file's bytes in order; false stops the writing.
class png_sink {
  public:
    virtual bool put(const uint8_t* data, size_t count) = 0;

  protected:
    ~png_sink() = default;
};

// Writes the whole file. errnoerror, errwriteerror when the sink refused bytes, errnomem when
// the encoder could not get its memory.
uint16_t encode_png(const png_source& src, png_sink& sink, int32_t level);

// Writes the file at `path` whole or not at all, by whole_file's rules (links followed, devices
// written in place, a replaced file's permissions kept). `err` gets the errno of a failure (0 on
// success); the result is the library's error code: errfileerror when the file cannot be made or
// put in place, errnodiskmem for a full disk, errwriteerror for other failed writes.
uint16_t write_png_file(const std::string& path, const png_source& src, int32_t level, int& err,
                        existing_file existing = existing_file::replace, bool durable = true);

// Writes `size` bytes as the file at `path`, by the same rules and with the same codes: for the
// writers of other formats, which build their whole file in memory first.
uint16_t write_file_bytes(const std::string& path, const uint8_t* data, size_t size);

} // namespace pelrin::pnglib
