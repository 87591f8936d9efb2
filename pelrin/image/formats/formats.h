// Picture files beside PNG: JPEG, GIF (every frame of an animation), BMP, TGA, PNM, WebP and PCX,
// read into images of any depth; and writing images by the file name's extension.
//
// loadimage finds the format from the file's first bytes, never from its name, and follows
// loadpng's conventions: `usebpp` and the ld... flags choose the image's depth (ldauto: the
// file's own; ldalpha: 32 bits for files with alpha), lddither dithers to 15 and 16 bits, an
// open image of the picture's size (and frame count) is reused at its own depth, and the stream
// is closed before returning. Palette files keep their palette in images of 8 bits or fewer;
// direct-colour files load into such images only when they hold no more colours than the
// palette (listed in order of first appearance), else errfalsebpp. At 32 bits alpha goes to
// the fourth byte (imalpha set when the file has transparency); opaque pixels have 255 there.
//
// Errors: errfalseformat (not a picture this build reads, or a damaged one), errfalseend (the
// file ends before the picture does), errtoolarge (sides above 65535, or a block the image
// record cannot describe), errnomem / erralloc, errfalsebpp (depth the picture cannot be
// given), errfileerror (stream in error on entry or failing while read), errlocked. On an
// error an image the loader opened is closed again; a reused image keeps what was decoded.
#pragma once

#include <cstdint>
#include <string>

#include "pelrin/platform/stream32.h"

namespace pelrin {

struct timage; // pelrin/core/images.h

enum class picture_format { unknown, png, jpeg, gif, bmp, tga, pnm, webp, pcx };

// The format's short name ("PNG", "JPEG", ...; "unknown").
const char* picture_format_name(picture_format f);
// True when this build reads the format (a library missing at build time leaves it out).
bool picture_format_readable(picture_format f);
// The format of a file that starts with these bytes (at least the first 128 where the file has
// them); TGA, which has no signature, is recognised by a plausible header.
picture_format sniff_picture(const uint8_t* bytes, uint32_t count);

uint16_t loadimage(TStream32& stream, timage& image, int32_t usebpp, int32_t flags);
uint16_t loadimage(const std::string& path, timage& image, int32_t usebpp, int32_t flags);
// What the last successful loadimage found in its file (format unknown before any): the depth
// the file holds its pixels in (1 ... 8 for palette and grey files, 24, 32 with alpha) and its
// frame count.
struct picture_facts {
    picture_format format = picture_format::unknown;
    uint16_t depth = 0;
    uint16_t frames = 0;
};
picture_facts last_loaded_picture();
picture_format last_loaded_format();

// Frames: an animation's frames are the image's frames (setsubimage), each composed as a viewer
// shows it; its display time in milliseconds is the frame's `time` field.
uint16_t frame_delay_ms(const timage& image, uint16_t frame);

// Writes the current frame of `image` as the format the extension of `path` names (case does
// not matter): .png (loadpng's writer, zlib level 6), .jpg / .jpeg (`quality` 1..100; images of
// 8 bits or fewer through their palette, greyscale ones as grey JPEGs), .bmp (8 bits or fewer
// with their palette, deeper ones as 24-bit rows), .pcx (images of 8 bits with their 256-colour
// palette). The file is replaced only by a complete one. Errors: errfalseformat (an extension
// with no writer, or a depth that format does not take), errrangeerror (quality), errnotopen,
// errnopal, errfileerror, errnodiskmem, errwriteerror, errnomem.
constexpr int32_t jpeg_default_quality = 90;
uint16_t saveimage(const std::string& path, const timage& image, int32_t quality = jpeg_default_quality);

} // namespace pelrin
