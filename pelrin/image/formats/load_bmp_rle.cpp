// Run-length BMP files (8-bit and 4-bit runs), which stb_image does not read. Pixels a delta or
// an early line end skips are index 0. The palette is kept in images of 8 bits or fewer.
#include <cstring>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// Decodes the runs into `out` (w x h indices, bottom row first as the file stores them).
uint16_t decode_runs(const uint8_t* d, uint32_t size, uint32_t at, bool four, uint32_t w, uint32_t h,
                     uint8_t* out) {
    uint32_t x = 0, y = 0;
    const auto put = [&](uint8_t v) {
        if (x < w && y < h) out[size_t(y) * w + x] = v;
        ++x;
    };
    while (y < h) {
        if (at + 2 > size) return errfalseend;
        const uint8_t count = d[at], value = d[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t k = 0; k < count; ++k) put(four ? uint8_t(k & 1 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            return errnoerror;
        } else if (value == 2) { // move right and up
            if (at + 2 > size) return errfalseend;
            x += d[at];
            y += d[at + 1];
            at += 2;
        } else { // `value` pixels as they stand, padded to an even number of bytes
            const uint32_t bytes = four ? (value + 1u) / 2 : value;
            if (at + bytes > size) return errfalseend;
            for (uint32_t k = 0; k < value; ++k) put(four ? uint8_t(k & 1 ? d[at + k / 2] & 0x0F : d[at + k / 2] >> 4) : d[at + k]);
            at += (bytes + 1) & ~1u;
        }
    }
    return errnoerror;
}

} // namespace

uint16_t load_bmp_rle(const uint8_t* d, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    if (size < 54) return errfalseend;
    const uint32_t info = le32(d + 14), off = le32(d + 10), compression = le32(d + 30);
    const int32_t w = int32_t(le32(d + 18)), h = int32_t(le32(d + 22));
    const uint32_t bpp = le16(d + 28);
    // Runs exist only for bottom-up pictures of 8-bit (compression 1) and 4-bit (2) indices.
    if (w <= 0 || h <= 0 || info < 40 || (compression == 1 && bpp != 8) || (compression == 2 && bpp != 4))
        return errfalseformat;
    if (uint64_t(14) + info > size || off > size) return errfalseend;
    uint32_t colours = size >= 50 ? le32(d + 46) : 0;
    const uint32_t most = 1u << bpp;
    if (colours == 0 || colours > most) colours = most;
    const uint64_t palat = 14 + uint64_t(info);
    if (palat + uint64_t(colours) * 4 > off) colours = uint32_t((off > palat ? off - palat : 0) / 4);

    picture_desc desc;
    desc.width = uint32_t(w);
    desc.height = uint32_t(h);
    desc.indexed = true;
    desc.filebpp = bpp;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, desc, usebpp, flags)) return code;
    work_block pix;
    if (!pix.take(uint64_t(w) * uint64_t(h))) return errnomem;
    std::memset(pix.p, 0, size_t(w) * size_t(h));
    if (const uint16_t code = decode_runs(d, size, off, bpp == 4, uint32_t(w), uint32_t(h), pix.p)) return code;

    if (const uint16_t code = sink.frame(0)) return code;
    trgb pal[256] = {};
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* e = d + palat + 4 * i;
        pal[i].b = e[0], pal[i].g = e[1], pal[i].r = e[2], pal[i].d = 255;
    }
    sink.palette(pal, 256);
    for (uint32_t y = 0; y < uint32_t(h); ++y) {
        std::memcpy(sink.row(y), pix.p + size_t(uint32_t(h) - 1 - y) * uint32_t(w), size_t(w));
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return sink.finish();
}

} // namespace pelrin::formats
