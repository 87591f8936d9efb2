// PNG reader: loads a PNG image from any 32-bit stream into an image of the depth the caller
// chooses. Critical chunks are CRC-checked and the compressed data's Adler-32 is verified, so a
// damaged file is reported instead of decoded into garbage.
#pragma once

#include <cstdint>
#include <string>

#include "pelrin/platform/stream32.h"

namespace pelrin {

struct timage;  // pelrin/core/images.h
struct tpelrin; // pelrin/core/surfaces.h

inline constexpr uint8_t idpng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr uint8_t idmng[8] = {0x8A, 0x4D, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; // refused
constexpr int32_t numchunks = 16;
constexpr uint32_t readbuffsize = 0xFFF8;
constexpr uint8_t ctPalette = 1;
constexpr uint8_t ctColor = 2;
constexpr uint8_t ctAlpha = 4;

#pragma pack(push, 1)
// A chunk's header, in host order once read; while a chunk is processed `length` counts the bytes
// still unread (negative when a handler read past the chunk's end).
struct chunkhead {
    int32_t length = 0;
    char name[4] = {};
};
// The IHDR data.
struct pnghead {
    uint32_t sizex = 0;
    uint32_t sizey = 0;
    uint8_t bitspersample = 0;
    uint8_t colortype = 0;
    uint8_t cm = 0;     // compression method
    uint8_t filter = 0; // filter method
    uint8_t il = 0;     // 1: Adam7 interlace
};
// The MHDR layout; kept for callers, never filled.
struct mnghead {
    uint32_t sizex = 0, sizey = 0, tickspersecond = 0, nominallayer = 0, nominalframe = 0, nominalplay = 0,
             simpprofile = 0;
};
#pragma pack(pop)
static_assert(sizeof(chunkhead) == 8);
static_assert(sizeof(pnghead) == 13);
static_assert(sizeof(mnghead) == 28);

// Reads one PNG image from the stream's current position into `image`. `usebpp` and `flags`
// (ld... flags) choose the image's depth as prepareimage_cnv does; an open image of the PNG's
// size is reused at its own depth. The stream is closed (Done) before returning unless it was
// already in error on entry (then errfileerror and nothing else happens). On an error the image
// keeps whatever was decoded.
uint16_t loadpng(TStream32& stream, timage& image, int32_t usebpp, int32_t flags);
// The same from the file at `path`: errfilenotfound when it cannot be opened for reading.
uint16_t loadpng(const std::string& path, timage& image, int32_t usebpp, int32_t flags);

// zlib's balance of size and time; 0 stores, 1 is fastest, 9 smallest.
constexpr int32_t png_default_level = 6;

// Writes the current frame of `image` as a PNG file at the stream's position: depths up to 8
// as palette images (grey levels for a greyscale image without palette) with the transparent
// colour of a sprite image as tRNS; 15 and 16 bits widened to 8-bit RGB; 24 bits as RGB;
// 32 bits as RGBA with imalpha, else RGB (a sprite's transparent colour as tRNS). The stream
// stays open (unlike loadpng) and ends after the file. Errors: errnotopen, errfalseformat (run-
// length image), errnopal, errempty (no pixels), errrangeerror (level outside 0..9),
// errfileerror (stream in error on entry), errwriteerror (the stream failed while writing),
// errnomem.
uint16_t savepng(TStream32& stream, const timage& image, int32_t level = png_default_level);
// The surface's viewport, read as `get` reads it, written as an image of the surface's depth.
uint16_t savepng(TStream32& stream, tpelrin& surface, int32_t level = png_default_level);
// The same into a file, written whole or not at all by the rules of pelrin/platform/whole_file.h
// (a link leads to its target, a device or FIFO is written in place, a replaced file keeps its
// permissions), so a failure never leaves a partial picture under that name. errfileerror when
// the file cannot be made or put in place, errnodiskmem when the disk (or device) is full.
uint16_t savepng(const std::string& path, const timage& image, int32_t level = png_default_level);
uint16_t savepng(const std::string& path, tpelrin& surface, int32_t level = png_default_level);

// Start of the PNG unit: the stand-in PC's frame capture writes through this writer.
void start_pnglib();

} // namespace pelrin
