// Row delivery of the PNG reader: decoded rows and interlace pass rows into the image, through
// the converter prepareimage_cnv chose; the grey palette; single pixels for transparent colours.
#include <cstring>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/image/png/png_filters.h"
#include "pelrin/image/png/png_state.h"

namespace pelrin::pnglib {

namespace {

uint8_t* image_row(uint32_t y) {
    const timage& im = *png.PNGImage;
    return ptr48(ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl)), uint32_t(im.bpl));
}

TSelOfs32 image_pos(uint32_t x, uint32_t y) {
    const timage& im = *png.PNGImage;
    return ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl) + x * uint32_t(im.pixel));
}

const uint8_t* data_host(uint32_t offset) { return png.rowbuf[png.datarow] + 1 + offset; }
TSelOfs32 data_pos(uint32_t offset) { return ptr48_of(png.rowsel[png.datarow], 1 + offset); }

// (grey, alpha) pairs become blue = green = red = grey with the alpha in the fourth byte;
// (red, green, blue, alpha) become (blue, green, red, alpha).
TSelOfs32 prepare_alpha(const uint8_t* src, uint32_t width) {
    // expandsel is filled from its start on each call, so the caller has to convert the result
    // before the next call overwrites it.
    uint8_t* d = ptr48(ptr48_of(png.expandsel, 0), width * 4);
    if (png.prepass == prepass_greyalpha) {
        for (uint32_t k = 0; k < width; ++k, src += 2, d += 4) {
            d[0] = d[1] = d[2] = src[0];
            d[3] = src[1];
        }
    } else {
        for (uint32_t k = 0; k < width; ++k, src += 4, d += 4) {
            d[0] = src[2];
            d[1] = src[1];
            d[2] = src[0];
            d[3] = src[3];
        }
    }
    return ptr48_of(png.expandsel, 0);
}

// Packed indices, most significant bits first.
inline uint32_t get_index(const uint8_t* row, uint32_t k, uint32_t bits) {
    if (bits == 8) return row[k];
    // Two indices share a byte, the even one in the high half: k = 5 reads the low half of byte 2.
    if (bits == 4) return (row[k >> 1] >> ((k & 1) ? 0 : 4)) & 0x0F;
    return (row[k >> 3] >> (7 - (k & 7))) & 1;
}

inline void set_index(uint8_t* row, uint32_t x, uint32_t bits, uint32_t v) {
    if (bits == 8) {
        row[x] = uint8_t(v);
    } else if (bits == 4) {
        const uint32_t shift = (x & 1) ? 0 : 4;
        // The old bits are cleared first so the neighbour in the same byte keeps its value; v must
        // fit its field, as results of get_index at the same depth do.
        row[x >> 1] = uint8_t((row[x >> 1] & ~(0x0F << shift)) | (v << shift));
    } else {
        const uint32_t shift = 7 - (x & 7);
        row[x >> 3] = uint8_t((row[x >> 3] & ~(1u << shift)) | (v << shift));
    }
}

// The converter's count is in pixels for packed sources and in bytes from 8 bits up: 100 pixels
// give 100 at 4 bits and 300 at 24.
uint32_t source_count(uint32_t width) { return png.srcbits < 8 ? width : width * (png.srcbits / 8); }

// Pixels between the steps are left alone, since they belong to other passes. For pass 1 with P =
// 3 the first goes to byte 4 * 3 = 12 and the next ones follow 8 * 3 = 24 bytes apart.
template <uint32_t P>
void scatter(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t startcol, uint32_t step) {
    dst += startcol * P;
    for (uint32_t k = 0; k < count; ++k, dst += step * P, src += P) std::memcpy(dst, src, P);
}

} // namespace

void showline(uint16_t x, uint16_t y, uint16_t width, uint32_t offset) {
    // Set before png.cnv runs, because a dithering converter goes by the pixel position.
    cnvxpos = x;
    cnvypos = y;
    const uint8_t* src = data_host(offset);
    if (png.copysame) {
        uint8_t* dst = image_row(y);
        const uint32_t bits = png.srcbits;
        if (bits == 8) {
            std::memcpy(dst + x, src, width);
        } else if (x == 0) {
            // At column 0 source and image share their byte boundaries, so packed bytes are copied
            // whole, rounded up: 10 indices of 1 bit take 17 / 8 = 2 bytes.
            std::memcpy(dst, src, (uint32_t(width) * bits + 7) / 8);
        } else {
            for (uint32_t k = 0; k < width; ++k) set_index(dst, x + k, bits, get_index(src, k, bits));
        }
        return;
    }
    if (png.prepass != prepass_none) {
        png.cnv(prepare_alpha(src, width), image_pos(x, y), uint32_t(width) * 4);
        return;
    }
    png.cnv(data_pos(offset), image_pos(x, y), source_count(width));
}

void deliver_row() {
    const uint32_t y = png.cury;
    const int pass = png.currentpass;
    // Pass 6 starts at column 0 with a step of 1, so its rows are whole image rows and need no
    // spreading.
    if (png.hdr.il != 1 || pass == 6) {
        showline(0, uint16_t(y), uint16_t(png.hdr.sizex), 0);
        return;
    }
    // An image 10 pixels wide gives (10 + 4 - 1 - 2) / 4 = 2 pixels in pass 3, at columns 2 and 6.
    const uint32_t pw = passwidth(png.hdr.sizex, pass);
    const uint32_t sc = adam7_startcol[pass], step = adam7_incrmcol[pass];
    if (png.copysame) {
        uint8_t* dst = image_row(y);
        const uint8_t* src = data_host(0);
        for (uint32_t k = 0; k < pw; ++k)
            set_index(dst, sc + k * step, png.srcbits, get_index(src, k, png.srcbits));
        return;
    }
    if (png.dither) {
        // The dither pattern depends on each pixel's column: one pixel at a time.
        for (uint32_t k = 0; k < pw; ++k) showline(uint16_t(sc + k * step), uint16_t(y), 1, k * png.bypp);
        return;
    }
    // Convert the pass row once, then spread its pixels over the image row.
    cnvxpos = int32_t(sc);
    // One start position serves the whole row, because converters that depend on the column have
    // taken the branch above.
    cnvypos = int32_t(y);
    const TSelOfs32 tmp = ptr48_of(png.passsel, 0);
    if (png.prepass != prepass_none)
        png.cnv(prepare_alpha(data_host(0), pw), tmp, pw * 4);
    else
        png.cnv(data_pos(0), tmp, source_count(pw));
    const uint32_t pix = uint32_t(png.PNGImage->pixel);
    const uint8_t* t = ptr48(tmp, pw * pix);
    uint8_t* dst = image_row(y);
    switch (pix) {
    case 2:
        scatter<2>(dst, t, pw, sc, step);
        break;
    case 3:
        scatter<3>(dst, t, pw, sc, step);
        break;
    case 4:
        scatter<4>(dst, t, pw, sc, step);
        break;
    default:
        scatter<1>(dst, t, pw, sc, step);
        break;
    }
}

void palette_to_image_depth(uint32_t count) {
    const uint16_t bpp = png.PNGImage->bpp;
    if ((bpp != 15 && bpp != 16) || count == 0) return;
    const TSelOfs32 tmp = gfxbufptr + scratch_paltemp;
    // The converted entries go back to cnvpal, so the 32-bit ones are moved aside first to keep
    // source and result apart.
    Move32(cnvpal, tmp, count * 4);
    if (bpp == 16)
        pal_32to16(tmp, cnvpal, count);
    else
        pal_32to15(tmp, cnvpal, count);
}

void setgreypal() {
    const uint32_t d = png.hdr.bitspersample;
    uint32_t n = 1u << d;
    // A depth of 16 would ask for 65536 greys, so the count is held to what cnvpal can hold.
    if (n > png.palcap) n = png.palcap;
    if (n == 0) return;
    pal_grey(cnvpal, d, n);
    palette_to_image_depth(n);
}

uint32_t convert_pixel(const uint8_t* src, uint32_t nbytes, int32_t srcbpp) {
    const timage& im = *png.PNGImage;
    const tcnvproc conv = getcnvproc(srcbpp, im.bpp, cnvimgmd + cnvswap);
    if (conv == nullptr) return 0;
    uint8_t* s = gfxbufptr32 + scratch_pixel;
    // Clears the 16 input and 16 output bytes, so bytes of the result that the converter does not
    // write read as 0; nbytes must not exceed 16.
    std::memset(s, 0, 32);
    std::memcpy(s, src, nbytes);
    cnvxpos = 0;
    cnvypos = 0;
    conv(gfxbufptr + scratch_pixel, gfxbufptr + (scratch_pixel + 16), srcbpp < 8 ? 1 : nbytes);
    uint32_t v;
    std::memcpy(&v, s + 16, 4);
    switch (im.bpp) {
    case 15:
    case 16:
        return v & 0xFFFF;
    case 24:
    case 32:
        return v & 0xFFFFFF; // a fourth byte would make no pixel match
    default:
        return v & 0xFF;
    }
}

} // namespace pelrin::pnglib
