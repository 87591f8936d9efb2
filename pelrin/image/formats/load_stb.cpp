// TGA (colour-mapped, true-colour and grey, plain and run-length) and binary PNM (PGM P5, PPM P6;
// 8-bit samples) through stb_image. stb takes a short file for a complete one (the missing
// pixels zero), so the sizes the header promises are checked here first.
#include <cstdlib>
#include <cstring>

#include <stb_image.h>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/formats.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint16_t tga_complete(const uint8_t* d, uint32_t size) {
    if (size < 18) return errfalseend;
    const uint32_t idlen = d[0], maplen = d[1] ? le16(d + 5) : 0, mapbytes = (d[7] + 7) / 8;
    const uint64_t pixels = uint64_t(le16(d + 12)) * le16(d + 14), bytes = (d[16] + 7) / 8;
    uint64_t at = 18 + idlen + uint64_t(maplen) * mapbytes;
    if (at > size) return errfalseend;
    if (d[2] < 8) return at + pixels * bytes <= size ? errnoerror : errfalseend;
    // Run-length packets: a header byte, then one pixel (a run) or count pixels (raw).
    for (uint64_t n = 0; n < pixels;) {
        if (at >= size) return errfalseend;
        const uint8_t p = d[at++];
        const uint32_t count = (p & 0x7F) + 1u;
        at += (p & 0x80) ? bytes : bytes * count;
        n += count;
    }
    return at <= size ? errnoerror : errfalseend;
}

// Reads the next number of a PNM header (blanks and # comments before it).
bool pnm_number(const uint8_t* d, uint32_t size, uint32_t& at, uint32_t& v) {
    for (;;) {
        while (at < size && (d[at] == ' ' || d[at] == '\t' || d[at] == '\r' || d[at] == '\n')) ++at;
        if (at < size && d[at] == '#') {
            while (at < size && d[at] != '\n' && d[at] != '\r') ++at;
            continue;
        }
        break;
    }
    if (at >= size || d[at] < '0' || d[at] > '9') return false;
    uint64_t n = 0;
    while (at < size && d[at] >= '0' && d[at] <= '9') {
        n = n * 10 + (d[at++] - '0');
        if (n > 0xFFFFFFu) return false;
    }
    v = uint32_t(n);
    return true;
}

uint16_t pnm_complete(const uint8_t* d, uint32_t size) {
    if (size < 3 || (d[1] != '5' && d[1] != '6')) return errfalseformat; // only the binary grey and colour forms
    uint32_t at = 2, w = 0, h = 0, maxval = 0;
    if (!pnm_number(d, size, at, w) || !pnm_number(d, size, at, h) || !pnm_number(d, size, at, maxval))
        return at >= size ? errfalseend : errfalseformat;
    // 16-bit samples (maxval above 255) are refused: stb's reading of them was not found exact.
    if (w == 0 || h == 0 || maxval == 0 || maxval > 255) return errfalseformat;
    const uint64_t bytes = uint64_t(w) * h * (d[1] == '6' ? 3 : 1);
    return uint64_t(at) + 1 + bytes <= size ? errnoerror : errfalseend;
}

void swap_none(uint8_t* out, const uint8_t* s, uint32_t n) { std::memcpy(out, s, n); }

void swap_rgb(uint8_t* out, const uint8_t* s, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k, out += 3, s += 3) {
        const uint8_t r = s[0], g = s[1], b = s[2];
        out[0] = b, out[1] = g, out[2] = r;
    }
}

void swap_rgba(uint8_t* out, const uint8_t* s, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t v;
        std::memcpy(&v, s + 4 * k, 4);
        v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        std::memcpy(out + 4 * k, &v, 4);
    }
}

} // namespace

uint16_t load_stb(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    const picture_format f = sniff_picture(data, size);
    uint16_t complete = errfalseformat;
    if (f == picture_format::tga) {
        complete = tga_complete(data, size);
    } else if (f == picture_format::pnm) {
        complete = pnm_complete(data, size);
    }
    if (complete != errnoerror) return complete;
    if (size > 0x7FFFFFFF) return errtoolarge;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) return errfalseformat;
    if (h < 0) h = -h; // a top-down BMP
    if (w <= 0 || h <= 0) return errfalseformat;

    picture_desc d;
    d.width = uint32_t(w);
    d.height = uint32_t(h);
    d.greyscale = d.indexed = comp == 1;
    d.alpha = comp == 2 || comp == 4;
    d.filebpp = comp == 1 ? 8 : d.alpha ? 32 : 24;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, d, usebpp, flags)) return code;
    if (const uint16_t code = sink.frame(0)) return code;
    const int want = comp == 1 ? 1 : int(sink.direct_bytes());
    if (comp == 1) {
        trgb pal[256];
        for (uint32_t i = 0; i < 256; ++i) pal[i].b = pal[i].g = pal[i].r = uint8_t(i), pal[i].d = 255;
        sink.palette(pal, 256);
    }
    int x = 0, y = 0, n = 0;
    stbi_uc* pix = stbi_load_from_memory(data, int(size), &x, &y, &n, want);
    if (pix == nullptr) return errfalseformat;
    struct releaser {
        stbi_uc* p;
        ~releaser() { stbi_image_free(p); }
    } release_it{pix};
    if (x != w || y != h) return errfalseformat;
    const size_t stride = size_t(w) * want;
    for (uint32_t r = 0; r < d.height; ++r) {
        uint8_t* out = sink.row(r);
        const uint8_t* s = pix + r * stride;
        // stb gives red first; the image wants blue first.
        if (want == 1) swap_none(out, s, d.width);
        else if (want == 3) swap_rgb(out, s, d.width);
        else swap_rgba(out, s, d.width);
        if (const uint16_t code = sink.commit(r)) return code;
    }
    return sink.finish();
}

} // namespace pelrin::formats
