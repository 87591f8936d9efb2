// TGA: colour-mapped (8-bit indices into 15, 16, 24 or 32-bit entries), true colour (15, 16, 24,
// 32 bits) and grey (8 bits), stored or run-length coded (runs may continue into the next row);
// rows bottom-up or top-down as the descriptor's origin bit says (the right-to-left bit is not
// followed). 15 and 16-bit colours have no alpha and widen as v * 255 / 31 (the common reading);
// 32-bit pixels keep their fourth byte as alpha. Colour maps of 15, 16 and 24 bits are kept as the
// image's palette; a map with alpha makes the picture direct colour.
#include <cstring>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// A 15/16-bit colour as b, g, r.
void widen16(const uint8_t* p, uint8_t* out) {
    const uint32_t v = le16(p);
    out[0] = uint8_t((v & 31) * 255 / 31);
    out[1] = uint8_t((v >> 5 & 31) * 255 / 31);
    out[2] = uint8_t((v >> 10 & 31) * 255 / 31);
}

// Hands out the stored pixels one at a time, through the run-length packets where there are any.
struct pixel_reader {
    const uint8_t* d;
    uint64_t size, at;
    uint32_t bytes;
    bool coded;
    uint32_t left = 0;   // pixels of the current packet still to come
    bool repeat = false; // the packet repeats one pixel
    const uint8_t* run = nullptr;

    // The next pixel's bytes, or nullptr when the file ends first.
    const uint8_t* next() {
        if (!coded) {
            if (at + bytes > size) return nullptr;
            const uint8_t* p = d + at;
            at += bytes;
            return p;
        }
        if (left == 0) {
            if (at >= size) return nullptr;
            const uint8_t h = d[at++];
            left = (h & 0x7Fu) + 1;
            repeat = h & 0x80;
            if (repeat) {
                if (at + bytes > size) return nullptr;
                run = d + at;
                at += bytes;
            }
        }
        --left;
        if (repeat) return run;
        if (at + bytes > size) return nullptr;
        const uint8_t* p = d + at;
        at += bytes;
        return p;
    }
    // A whole stored row at once, when the file holds it as it stands.
    const uint8_t* row(uint32_t n) {
        if (coded || at + uint64_t(n) * bytes > size) return nullptr;
        const uint8_t* p = d + at;
        at += uint64_t(n) * bytes;
        return p;
    }
};

} // namespace

uint16_t load_tga(const uint8_t* d, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    if (size < 18) return errfalseend;
    const uint32_t idlen = d[0], maptype = d[1], type = d[2], mapfirst = le16(d + 3), maplen = le16(d + 5);
    const uint32_t mapbits = d[7], w = le16(d + 12), h = le16(d + 14), bits = d[16], descriptor = d[17];
    const bool mapped = type == 1 || type == 9, grey = type == 3 || type == 11,
               truecolour = type == 2 || type == 10;
    if (!mapped && !grey && !truecolour) return errfalseformat;
    if (maptype > 1 || (mapped && (maptype != 1 || bits != 8)) || (grey && bits != 8)) return errfalseformat;
    if (truecolour && bits != 15 && bits != 16 && bits != 24 && bits != 32) return errfalseformat;
    if (maptype == 1 && mapbits != 15 && mapbits != 16 && mapbits != 24 && mapbits != 32)
        return errfalseformat;
    if (w == 0 || h == 0) return errfalseformat;
    const uint32_t mapbytes = maptype == 1 ? (mapbits + 7) / 8 : 0;
    const uint64_t mapat = 18 + uint64_t(idlen), dataat = mapat + uint64_t(maplen) * mapbytes;
    if (dataat > size) return errfalseend;

    // The colour map as b, g, r, a entries (indices outside it are black).
    trgb pal[256] = {};
    bool map_alpha = false;
    if (mapped) {
        for (uint32_t i = 0; i < 256; ++i) {
            pal[i].d = 255;
            if (i < mapfirst || i - mapfirst >= maplen) continue;
            const uint8_t* e = d + mapat + uint64_t(i - mapfirst) * mapbytes;
            if (mapbytes == 2) {
                widen16(e, pal[i].col);
            } else {
                pal[i].b = e[0], pal[i].g = e[1], pal[i].r = e[2];
                if (mapbytes == 4) pal[i].d = e[3], map_alpha = true;
            }
        }
    } else if (grey) {
        for (uint32_t i = 0; i < 256; ++i) pal[i].b = pal[i].g = pal[i].r = uint8_t(i), pal[i].d = 255;
    }

    picture_desc desc;
    desc.width = w;
    desc.height = h;
    desc.indexed = (mapped && !map_alpha) || grey;
    desc.greyscale = grey;
    desc.alpha = bits == 32 || map_alpha;
    desc.filebpp = desc.indexed ? 8 : desc.alpha ? 32 : 24;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, desc, usebpp, flags)) return code;
    if (const uint16_t code = sink.frame(0)) return code;
    if (desc.indexed) sink.palette(pal, 256);

    const uint32_t stored = (bits + 7) / 8, out_bytes = desc.indexed ? 1 : sink.direct_bytes();
    pixel_reader in{d, size, dataat, stored, type >= 9};
    const bool top_down = descriptor & 0x20;
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t y = top_down ? r : h - 1 - r;
        uint8_t* out = sink.row(y);
        // Rows stored as the image wants them are copied whole.
        const bool whole = !mapped && bits >= 24 && (stored == out_bytes || (stored == 3 && out_bytes == 4));
        if (const uint8_t* s = whole ? in.row(w) : nullptr) {
            if (stored == out_bytes)
                std::memcpy(out, s, size_t(w) * stored);
            else
                expand_bgr(out, s, w);
        } else {
            for (uint32_t x = 0; x < w; ++x, out += out_bytes) {
                const uint8_t* p = in.next();
                if (p == nullptr) return errfalseend;
                if (desc.indexed) {
                    *out = p[0];
                    continue;
                }
                if (mapped) {
                    std::memcpy(out, pal[p[0]].col, out_bytes);
                    continue;
                }
                if (stored == 2) {
                    widen16(p, out);
                } else {
                    out[0] = p[0], out[1] = p[1], out[2] = p[2];
                }
                if (out_bytes == 4) out[3] = stored == 4 ? p[3] : 255;
            }
        }
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return sink.finish();
}

} // namespace pelrin::formats
