// loadpng: the order of work, the chunk table and the header, palette and transparency chunks.
#include "pelrin/image/pnglib.h"

#include <cstring>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/png/png_filters.h"
#include "pelrin/image/png/png_state.h"

namespace pelrin::pnglib {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

constexpr int ihdr_entry = 1, plte_entry = 2, idat_entry = 3, trns_entry = 9;

uint16_t Process_IHDR() {
    // A second header would change the geometry under the buffers already sized for the first.
    if (chunks[ihdr_entry].haveit) return errfalseformat;
    if (png.head.length != 13) return errfalseformat;
    uint8_t raw[13];
    png.hdr = pnghead{};
    if (const uint16_t code = readcheck(raw, 13)) return code;
    png.hdr.sizex = be32(raw);
    png.hdr.sizey = be32(raw + 4);
    png.hdr.bitspersample = raw[8];
    png.hdr.colortype = raw[9];
    png.hdr.cm = raw[10];
    png.hdr.filter = raw[11];
    png.hdr.il = raw[12];
    if (const uint16_t code = SkipChunk()) return code;
    if (png.hdr.sizex == 0 || png.hdr.sizey == 0) return errfalseformat;
    // The image record holds 16-bit sizes.
    if (png.hdr.sizex > 65535 || png.hdr.sizey > 65535) return errtoolarge;
    // Only deflate, the five adaptive filters and Adam7 are defined; anything else decodes wrong.
    if (png.hdr.cm != 0 || png.hdr.filter != 0 || png.hdr.il > 1) return errfalseformat;
    png.linesize = uint32_t(GetLineSize(png.hdr.sizex, png.hdr.colortype, png.hdr.bitspersample));
    return errnoerror;
}

// Palette indices and grey levels of 1, 2, 4 or 8 bits; colour with or without alpha of 8 bits.
// (16-bit samples are legal PNG but are refused as unsupported.)
bool bppvalid(uint8_t colortype, uint8_t bits) {
    switch (colortype) {
    case 0:
        return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    case 3:
        return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    case 2:
    case 4:
    case 6:
        return bits == 8;
    default:
        return false;
    }
}

int32_t getbpp(uint8_t colortype, uint8_t bits) {
    switch (colortype) {
    case 2:
        return 3 * bits;
    case 4:
        return 2 * bits;
    case 6:
        return 4 * bits;
    default:
        return bits;
    }
}

uint16_t Process_PLTE() {
    const int32_t len = png.head.length;
    // A palette of more than 256 entries, or a partial entry, is a damaged chunk.
    if (len > 768 || len % 3 != 0) return errfalseformat;
    // Only palette images use it; for the others it is a suggestion to be ignored, and a palette
    // met after the image data can change nothing.
    if (png.hdr.colortype != 3 || chunks[plte_entry].haveit || chunks[idat_entry].haveit) return SkipChunk();
    if (const uint16_t code = SkipChunk()) return code; // checks the CRC first
    bufferskipback(uint32_t(len) + 4);
    uint8_t* triples = gfxbufptr32 + scratch_plte;
    uint8_t crc[4];
    if (!bufferedread(triples, uint16_t(len)) || !bufferedread(crc, 4)) return CheckIO();
    if (const uint16_t code = CheckIO()) return code;
    // Entries the file does not list stay black.
    std::memset(ptr48(cnvpal, png.palcap * 4), 0, png.palcap * 4);
    uint32_t n = uint32_t(len) / 3;
    png.palcount = n;
    if (n > png.palcap) n = png.palcap;
    if (n != 0) pal_24to32(gfxbufptr + scratch_plte, cnvpal, n);
    palette_to_image_depth(png.palcap);
    return errnoerror;
}

void set_transparent(uint32_t col) {
    png.PNGImage->transcol = col;
    png.PNGImage->flags |= imsprite;
}

uint16_t Process_tRNS() {
    const int32_t len = png.head.length;
    timage& im = *png.PNGImage;
    // Once the pixels are decoded a transparency chunk comes too late; a second one is ignored.
    if (chunks[trns_entry].haveit || chunks[idat_entry].haveit || len > 256) return SkipChunk();
    uint8_t data[256];
    if (len > 0)
        if (const uint16_t code = readcheck(data, uint16_t(len))) return code;
    const uint32_t d = png.hdr.bitspersample;
    switch (png.hdr.colortype) {
    case 0:
        if (len == 2) {
            // The grey level is an index of the grey palette.
            const uint8_t index = uint8_t(be16(data) & ((1u << d) - 1));
            if (png.copysame) {
                set_transparent(index);
            } else {
                const uint8_t src = d < 8 ? uint8_t(index << (8 - d)) : index;
                set_transparent(convert_pixel(&src, 1, int32_t(d)));
            }
        }
        break;
    case 2:
        if (len == 6) {
            const uint8_t rgb[3] = {data[1], data[3], data[5]};
            set_transparent(convert_pixel(rgb, 3, 24));
        }
        break;
    case 3: {
        // More alphas than palette entries make the chunk invalid.
        if (len == 0 || uint32_t(len) > png.palcount) break;
        if (im.bpp == 32) {
            uint8_t* pal = ptr48(cnvpal, png.palcap * 4);
            for (uint32_t i = 0; i < png.palcap; ++i) pal[4 * i + 3] = i < uint32_t(len) ? data[i] : 255;
            im.flags |= imalpha;
            break;
        }
        for (int32_t i = 0; i < len; ++i) {
            if (data[i] != 0) continue;
            if (png.copysame) {
                set_transparent(uint32_t(i));
            } else {
                const uint8_t src = d < 8 ? uint8_t(i << (8 - d)) : uint8_t(i);
                set_transparent(convert_pixel(&src, 1, int32_t(d)));
            }
            break;
        }
        break;
    }
    default:
        break; // colour types with alpha have no transparency chunk
    }
    return SkipChunk();
}

uint16_t Process_IEND() { return SkipChunk(); }
uint16_t Process_MEND() { return SkipChunk(); }
// An MNG header inside a PNG stream is not ours to read.
uint16_t Process_MHDR() { return SkipChunk(); }

uint16_t skipchunk_proc() { return SkipChunk(); }

void release(TSelector& sel) {
    if (sel != 0) FreeMem32(sel);
}

void release_all() {
    release(png.readsel);
    release(png.windowsel);
    release(png.rowsel[0]);
    release(png.rowsel[1]);
    release(png.expandsel);
    release(png.passsel);
    release(png.gathersel);
    release(png.wholesel);
}

bool take(TSelector& sel, uint32_t size, uint8_t** host = nullptr) {
    GetMem32(sel, int32_t(size));
    if (sel == 0) return false;
    if (host) *host = ptr48(ptr48_of(sel, 0), size);
    return true;
}

void resetvars(TStream32& stream, timage& image) {
    png = png_state{};
    png.PNGStream = &stream;
    png.PNGImage = &image;
    for (chunk_entry& c : chunks) c.haveit = false;
    ResetReadBuffer();
}

// The image could not be opened. Lack of memory (or a block too large to describe) is reported
// as such, not as an unsupported depth: opening a record of the depth the loader would have
// chosen tells which it was.
uint16_t why_not_opened(int32_t usebpp, int32_t flags) {
    const int32_t depth = (flags & ldauto)                              ? png.bpp
                          : ((flags & ldalpha) && (flags & ldhasalpha)) ? 32
                                                                        : usebpp;
    if (depth <= 0 || depth > 32) return errfalsebpp;
    timage probe{};
    const uint16_t code =
        openimage(probe, uint16_t(png.hdr.sizex), uint16_t(png.hdr.sizey), uint16_t(depth), 1, impalette);
    closeimage(probe);
    return code == errnomem || code == erralloc || code == errtoolarge ? code : errfalsebpp;
}

uint16_t load(int32_t usebpp, int32_t flags) {
    timage& image = *png.PNGImage;
    if (!take(png.readsel, readbuffsize, &png.readbuff)) return errnomem;

    uint8_t sig[8];
    if (!bufferedread(sig, 8)) return CheckIO();
    if (std::memcmp(sig, idpng, 8) != 0) return errfalseformat;

    if (const uint16_t code = ReadChunkHead()) return code;
    if (!chunk_is("IHDR")) return errfalseformat;
    if (const uint16_t code = Process_IHDR()) return code;
    chunks[ihdr_entry].haveit = true;

    const uint8_t ct = png.hdr.colortype, bits = png.hdr.bitspersample;
    if (!bppvalid(ct, bits)) return errfalseformat;

    // Row buffers hold a whole filtered row and a little slack: converters may read the byte
    // after a run.
    const uint32_t rowsize = png.linesize + 16;
    if (!take(png.windowsel, 32768, &png.window) || !take(png.rowsel[0], rowsize, &png.rowbuf[0]) ||
        !take(png.rowsel[1], rowsize, &png.rowbuf[1]))
        return errnomem;
    std::memset(png.rowbuf[0], 0, rowsize);
    std::memset(png.rowbuf[1], 0, rowsize);

    png.bpp = getbpp(ct, bits);
    png.bypp = getbypp(ct, bits);
    if (ct == 4 || ct == 6) flags |= ldhasalpha;

    // The caller's image is reused when it has this size; otherwise the loader opens one.
    const bool reused = image_opened(image) && uint32_t(image.sizex) == png.hdr.sizex &&
                        uint32_t(image.sizey) == png.hdr.sizey;
    trowproc cnv = prepareimage_cnv(image, int32_t(png.hdr.sizex), int32_t(png.hdr.sizey), png.bpp, usebpp, 0,
                                    flags, cnvimgmd + cnvswap);
    if (!image_opened(image)) return why_not_opened(usebpp, flags);
    // An image a memory surface holds cannot be closed to make room for this one.
    if (cnv == nullptr && (image.flags & imlocked) &&
        (uint32_t(image.sizex) != png.hdr.sizex || uint32_t(image.sizey) != png.hdr.sizey))
        return errlocked;
    if (cnv == nullptr || uint32_t(image.sizex) != png.hdr.sizex || uint32_t(image.sizey) != png.hdr.sizey)
        return errfalsebpp;
    // A reused image describes this picture now: transparency, alpha and grey levels are set
    // below from the file, never left over from the last one.
    image.flags &= ~(imsprite | imalpha | imgreyscale);
    image.transcol = 0;

    // The palette the converters read: the image's own for palette images, else the scratch
    // buffer (also for 1- and 4-bit sources in deeper images, which have no palette to hold it).
    if (image.bpp <= 8 && (image.flags & impalette) != 0) {
        cnvpal = ptr48_of(image.data, uint32_t(image.palstart));
        png.palcap = 1u << image.bpp;
    } else {
        cnvpal = gfxbufptr;
        png.palcap = 256;
    }

    png.copysame = image.bpp <= 8 && image.bpp == png.bpp;
    png.srcbits = uint32_t(png.bpp);
    if (ct == 4 || ct == 6) {
        // Alpha files go through 32-bit blue, green, red, alpha pixels (the red/blue exchange
        // done here), so grey + alpha gives the grey level in every depth and the alpha is kept
        // at 32 bits.
        png.prepass = ct == 4 ? prepass_greyalpha : prepass_rgba;
        png.srcbits = 32;
        cnv = getcnvproc(32, image.bpp, (flags & lddither) + cnvimgmd);
        if (cnv == nullptr) return errfalsebpp;
        if (!take(png.expandsel, png.hdr.sizex * 4 + 16)) return errnomem;
    }
    png.cnv = cnv;
    png.dither = (flags & lddither) != 0 && png.srcbits > 8;
    if (png.hdr.il == 1 && !take(png.passsel, png.hdr.sizex * 4 + 16)) return errnomem;

    if (ct == 0 || ct == 4) {
        image.flags |= imgreyscale;
        setgreypal();
    }
    if ((ct == 4 || ct == 6) && image.bpp == 32) image.flags |= imalpha;

    for (;;) {
        if (!png.headpending)
            if (const uint16_t code = ReadChunkHead()) return code;
        png.headpending = false;
        if (chunk_is("IEND")) {
            if (!chunks[idat_entry].haveit) return errempty;
            return Process_IEND();
        }
        // A palette image's pixels mean nothing without their palette: it must come before the
        // data and hold at least one entry.
        if (ct == 3 && !chunks[plte_entry].haveit &&
            (chunk_is("IDAT") || (chunk_is("PLTE") && png.head.length == 0))) {
            if (!reused) closeimage(image); // opened for this file, and nothing was decoded
            return errfalseformat;
        }
        const int idx = FindChunk(png.head.name);
        const uint16_t code = idx > 0 ? chunks[idx - 1].process() : SkipChunk();
        if (idx > 0) chunks[idx - 1].haveit = true;
        if (code != 0) return code;
    }
}

} // namespace

constinit chunk_entry chunks[16] = {
    {{'M', 'H', 'D', 'R'}, Process_MHDR, false},   {{'I', 'H', 'D', 'R'}, Process_IHDR, false},
    {{'P', 'L', 'T', 'E'}, Process_PLTE, false},   {{'I', 'D', 'A', 'T'}, Process_IDAT, false},
    {{'I', 'E', 'N', 'D'}, Process_IEND, false},   {{'M', 'E', 'N', 'D'}, Process_MEND, false},
    {{'g', 'A', 'M', 'A'}, skipchunk_proc, false}, {{'s', 'B', 'I', 'T'}, skipchunk_proc, false},
    {{'c', 'H', 'R', 'M'}, skipchunk_proc, false}, {{'t', 'R', 'N', 'S'}, Process_tRNS, false},
    {{'b', 'K', 'G', 'D'}, skipchunk_proc, false}, {{'h', 'I', 'S', 'T'}, skipchunk_proc, false},
    {{'t', 'E', 'X', 't'}, skipchunk_proc, false}, {{'z', 'T', 'X', 't'}, skipchunk_proc, false},
    {{'p', 'H', 'Y', 's'}, skipchunk_proc, false}, {{'t', 'I', 'M', 'E'}, skipchunk_proc, false},
};

} // namespace pelrin::pnglib

namespace pelrin {

uint16_t loadpng(TStream32& stream, timage& image, int32_t usebpp, int32_t flags) {
    if (stream.Status != stOk) return errfileerror;
    pnglib::resetvars(stream, image);
    const uint16_t code = pnglib::load(usebpp, flags);
    pnglib::release_all();
    // The palette pointer served this load only.
    cnvpal = gfxbufptr;
    pnglib::png.PNGStream = nullptr;
    pnglib::png.readbuff = nullptr;
    stream.Done();
    return code;
}

uint16_t loadpng(const std::string& path, timage& image, int32_t usebpp, int32_t flags) {
    TFileStream32 file;
    if (!file.Init(path, stOpenRead)) {
        file.Done();
        return errfilenotfound; // as loadimage's path form says it
    }
    return loadpng(file, image, usebpp, flags);
}

} // namespace pelrin
