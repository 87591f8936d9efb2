// saveimage: the writer chosen by the file name's extension; the file is written whole or not at
// all, by the rules of every file the library writes (pelrin/platform/whole_file.h).
#include <cstring>
#include <string>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/formats.h"
#include "pelrin/image/formats/writers.h"
#include "pelrin/image/png/png_write.h"
#include "pelrin/image/pnglib.h"

namespace pelrin {

namespace formats {

// Images of up to 8 bits keep their palette indices, widened to one byte each; deeper ones go row
// by row through a converter to 24 bits. Either way the rows are packed, without the padding that
// im.bpl may include.
uint16_t flatten(const timage& im, flat_picture& out) {
    if (!image_opened(im)) return errnotopen;
    if (im.flags & imrle) return errfalseformat;
    if (im.sizex <= 0 || im.sizey <= 0) return errempty;
    out.w = uint32_t(im.sizex);
    out.h = uint32_t(im.sizey);
    const auto row = [&](uint32_t y) {
        return ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl));
    };
    if (im.bpp <= 8) {
        out.indexed = true;
        out.grey = (im.flags & imgreyscale) != 0;
        out.colours = 1u << im.bpp;
        if (im.flags & impalette) {
            std::memcpy(out.palette, ptr48(ptr48_of(im.data, uint32_t(im.palstart)), out.colours * 4),
                        out.colours * 4);
        } else if (out.grey) {
            for (uint32_t i = 0; i < out.colours; ++i) {
                // Without a stored palette the levels are computed: 1 bit gives 0 and 255, 4 bits
                // give steps of 16, so entry 15 becomes 240, and 8 bits give i itself.
                const uint8_t v = uint8_t(im.bpp == 1 ? i * 255 : i << (8 - im.bpp));
                out.palette[i][0] = out.palette[i][1] = out.palette[i][2] = v;
            }
        } else {
            return errnopal;
        }
        out.pixels.resize(size_t(out.w) * out.h);
        const uint32_t per = 8 / im.bpp, mask = (1u << im.bpp) - 1;
        for (uint32_t y = 0; y < out.h; ++y) {
            const uint8_t* s = ptr48(row(y), uint32_t(im.bpl));
            uint8_t* d = &out.pixels[size_t(y) * out.w];
            // The leftmost pixel sits in the high bits: at 4 bits per is 2 and mask is 15, so x =
            // 0 shifts byte 0 by 4 and x = 1 shifts it by 0.
            for (uint32_t x = 0; x < out.w; ++x)
                d[x] = im.bpp == 8 ? s[x] : uint8_t(s[x / per] >> ((per - 1 - x % per) * im.bpp) & mask);
        }
        return errnoerror;
    }
    const pcnvproc cnv = getcnvproc(im.bpp, 24, 0);
    if (cnv == nullptr) return errfalsebpp;
    TSelector sel = 0;
    GetMem32(sel, int32_t(out.w * 3 + 16));
    if (sel == 0) return errnomem;
    out.pixels.resize(size_t(out.w) * out.h * 3);
    for (uint32_t y = 0; y < out.h; ++y) {
        // The count is in source bytes, not pixels: 100 pixels of 2 bytes pass 200. The row lands
        // in the scratch block first, and just its w * 3 pixel bytes are copied on.
        cnv(row(y), ptr48_of(sel, 0), out.w * uint32_t(im.pixel));
        std::memcpy(&out.pixels[size_t(y) * out.w * 3], selbase(sel), size_t(out.w) * 3);
    }
    FreeMem32(sel);
    return errnoerror;
}

} // namespace formats

namespace {

std::string extension_of(const std::string& path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return e;
}

} // namespace

uint16_t saveimage(const std::string& path, const timage& image, int32_t quality) {
    const std::string ext = extension_of(path);
    if (ext == "png") return savepng(path, image);
    const bool jpeg = ext == "jpg" || ext == "jpeg";
    if (!jpeg && ext != "bmp" && ext != "pcx") return errfalseformat;
#ifndef PELRIN_HAVE_JPEG
    if (jpeg) return errfalseformat;
#endif
    if (jpeg && (quality < 1 || quality > 100)) return errrangeerror;
    if (!image_opened(image)) return errnotopen;
    // Tested before flatten, which widens shallower images to byte indices too; encode_pcx checks
    // just the indexed flag and would accept them.
    if (ext == "pcx" && image.bpp != 8) return errfalseformat; // the 256-colour form only
    formats::flat_picture p;
    if (const uint16_t code = formats::flatten(image, p)) return code;
    std::vector<uint8_t> bytes;
    uint16_t code = errfalseformat;
    if (ext == "bmp")
        code = formats::encode_bmp(p, bytes);
    else if (ext == "pcx")
        code = formats::encode_pcx(p, bytes);
#ifdef PELRIN_HAVE_JPEG
    else
        code = formats::encode_jpeg(p, quality, bytes);
#endif
    // So far everything has stayed in memory, so a failed encoder leaves the file at path
    // untouched.
    if (code != errnoerror) return code;
    return pnglib::write_file_bytes(path, bytes.data(), bytes.size());
}

} // namespace pelrin
