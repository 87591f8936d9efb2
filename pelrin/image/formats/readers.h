// The picture readers behind loadimage, one per format (each in load_<format>.cpp). Each reads
// a whole file held in memory and hands its rows to a picture_sink.
#pragma once

#include <cstdint>

namespace pelrin {
struct timage;
}

namespace pelrin::formats {

using reader_proc = uint16_t (*)(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp,
                                 int32_t flags);

uint16_t load_jpeg(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);
uint16_t load_gif(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);
uint16_t load_webp(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);
uint16_t load_bmp(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);
uint16_t load_tga(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);
uint16_t load_pnm(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);
uint16_t load_pcx(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags);

} // namespace pelrin::formats
