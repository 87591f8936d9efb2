// The colour unit: pixel encodings of 15, 16, 24 and 32 bits, palettes, and the converters that
// turn runs of pixels of one depth into another (with red/blue exchange and ordered dithering).
#pragma once

#include <cstdint>

#include "pelrin/colour/channels.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

// --- colour records --------------------------------------------------------------------------------

#pragma pack(push, 1)
// One palette entry / unpacked colour: blue, green, red, spare; also readable as one 32-bit value
// (`l`) or as bytes (`col`).
struct trgb {
    union {
        struct {
            uint8_t b, g, r, d;
        };
        uint32_t l;
        uint8_t col[4];
    };
};
#pragma pack(pop)
static_assert(sizeof(trgb) == 4);

using tcol32 = uint32_t;

struct thsv {
    uint8_t h, s, v;
};
struct thls {
    uint8_t h, l, s;
};
struct tcmy {
    uint8_t c, m, y;
};
struct tcmyk {
    uint8_t c, m, y, k;
};
struct tyuv {
    uint8_t y, u, v;
};

// --- packing ----------------------------------------------------------------------------------------

uint32_t rgb_15(uint8_t r, uint8_t g, uint8_t b);
uint32_t rgb_16(uint8_t r, uint8_t g, uint8_t b);
uint32_t rgb_2432(uint8_t r, uint8_t g, uint8_t b);
// Unpack into b, g, r; `d` is not written.
void dergb_15(uint32_t col, trgb& rgb);
void dergb_16(uint32_t col, trgb& rgb);
void dergb_2432(uint32_t col, trgb& rgb);

// --- converters -------------------------------------------------------------------------------------

// (source, destination, count): count is SOURCE BYTES for sources of 8 bits and more, PIXELS for
// sources of 1 and 4 bits. Bytes that do not fill a whole source pixel are ignored.
using tcnvproc = void (*)(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
using pcnvproc = tcnvproc;

// The converter between two depths under cnvswap / cnvdither, or nullptr.
pcnvproc getcnvproc(int32_t frombpp, int32_t tobpp, int32_t flags);

// Palette sources: each pixel indexes cnvpal. To 15/16 bits the palette holds packed values in
// 4-byte slots (pal_32to16 / pal_32to15) and the low 16 bits are stored; to 24 bits bytes 0-2 of
// the entry; to 32 bits all four bytes.
void conv_1to1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_1to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_4to1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_4to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_8to1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_8to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_8to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);

// Direct colour. Destinations of 32 bits keep byte 3 of each pixel, except from 24 bits, where
// byte 3 is the source byte that follows the pixel. The _swap forms write red in the low field.
void conv_15to16(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_15to16_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_15to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_15to24_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_15to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_15to32_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_16to15(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_16to15_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_16to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_16to24_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_16to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_16to32_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_24to15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_24to15_386_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_24to16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_24to16_386_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_24to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_24to32_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_386_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_386_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to15_mmx_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to16_mmx_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void conv_32to24_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// Exchange bytes 0 and 2 of each pixel (byte 3 of 32-bit pixels stays).
void swap_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void swap_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);

// 4x4 ordered dithering; pixel i of the run sits at x = cnvxpos + i, y = cnvypos.
void dith4x4_24to15(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_24to15_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_24to16(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_24to16_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_32to15(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_32to15_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_32to16(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void dith4x4_32to16_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);

// Switchable converters: conv_24to15/16 stay at the _386 forms; the 32-bit ones move to the
// _mmx forms (same pixels) with pl_col::switchcpuext(cpummx).
extern constinit pcnvproc conv_24to15;
extern constinit pcnvproc conv_24to16;
extern constinit pcnvproc conv_32to15;
extern constinit pcnvproc conv_32to15_swap;
extern constinit pcnvproc conv_32to16;
extern constinit pcnvproc conv_32to16_swap;

// --- palette converters (count = entries) --------------------------------------------------------

// 3-byte red, green, blue entries -> trgb entries; byte 3 of each destination entry is kept.
void pal_24to32(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// trgb entries -> packed 16/15-bit values in the low two bytes of 4-byte slots.
void pal_32to16(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void pal_32to15(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// trgb entries -> 3-byte blue, green, red / red, green, blue entries.
void pal_32to24(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void pal_32to24_swap(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
// The grey palette of pixels of `bits` bits (1, 2, 4, 8): entry i = i shl (8 - bits), for 1 bit
// black and white; blue = green = red, byte 3 zero. Writes `count` trgb entries.
void pal_grey(TSelOfs32 dst, uint32_t bits, uint32_t count);

// --- conversion state ----------------------------------------------------------------------------

extern constinit TSelOfs32 cnvpal; // palette of the palette-source converters; gfxbufptr at start
extern constinit int32_t cnvxpos;  // absolute x of the run's first pixel (dithering)
extern constinit int32_t cnvypos;  // its row
extern constinit int32_t cnvdrwmd; // flags image drawing adds to its own
extern constinit int32_t cnvimgmd; // flags used when image files are decoded
extern constinit int32_t cnvvidmd; // flags for video output; for applications

namespace pl_col {
// Points the switchable converters at the _mmx forms with cpummx, at the _386 forms otherwise.
void switchcpuext(int32_t flags);
} // namespace pl_col

// Unit start: cnvpal = gfxbufptr, registers the switch and applies it with the current cpuext.
void start_pl_col();

} // namespace pelrin
