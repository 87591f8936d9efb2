// BMP: 1, 4 and 8-bit palette rows (also as 8-bit and 4-bit runs), 16 and 32-bit pixels with or
// without channel masks, 24-bit rows; bottom-up and top-down; the Windows headers of 40 bytes and
// more and the OS/2 one of 12. Palette files keep their palette. Pixels a run's move or early line
// end skips are index 0. Channels of fewer than 8 bits are widened by repeating their bits. The
// fourth byte of 32-bit pixels without masks is alpha, unless it is 0 everywhere (as many writers
// leave it): then the picture is opaque, as it is with masks that give no alpha.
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
            for (uint32_t k = 0; k < count; ++k)
                put(four ? uint8_t(k & 1 ? value & 0x0F : value >> 4) : value);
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
            for (uint32_t k = 0; k < value; ++k)
                put(four ? uint8_t(k & 1 ? d[at + k / 2] & 0x0F : d[at + k / 2] >> 4) : d[at + k]);
            at += (bytes + 1) & ~1u;
        }
    }
    return errnoerror;
}

struct bmp_layout {
    uint32_t info, off, compression, bpp, colours, palat, entry;
    int32_t w, h;
    bool top_down;
    uint32_t mask[4]; // red, green, blue, alpha (direct colour)
};

uint16_t parse(const uint8_t* d, uint32_t size, bmp_layout& b) {
    if (size < 26) return errfalseend;
    b.info = le32(d + 14), b.off = le32(d + 10);
    if (b.info < 12 || uint64_t(14) + b.info > size) return errfalseend;
    b.compression = 0;
    if (b.info == 12) {
        b.w = int32_t(le16(d + 18)), b.h = int32_t(le16(d + 20)), b.bpp = le16(d + 24), b.entry = 3;
    } else {
        if (b.info < 40) return errfalseformat;
        b.w = int32_t(le32(d + 18)), b.h = int32_t(le32(d + 22)), b.bpp = le16(d + 28), b.entry = 4;
        b.compression = le32(d + 30);
    }
    b.top_down = b.h < 0;
    if (b.h == INT32_MIN) return errfalseformat;
    if (b.top_down) b.h = -b.h;
    if (b.w <= 0 || b.h == 0) return errfalseformat;
    const bool rle = b.compression == 1 || b.compression == 2;
    // Runs exist only for bottom-up pictures of 8-bit (compression 1) and 4-bit (2) indices.
    if ((b.compression == 1 && b.bpp != 8) || (b.compression == 2 && b.bpp != 4) || (rle && b.top_down))
        return errfalseformat;
    if (b.compression != 0 && !rle && b.compression != 3 && b.compression != 6) return errfalseformat;
    switch (b.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return errfalseformat;
    }
    b.palat = 14 + b.info;
    b.colours = 0;
    if (b.bpp <= 8) {
        b.colours = b.info >= 40 && size >= 50 ? le32(d + 46) : 0;
        if (b.colours == 0 || b.colours > (1u << b.bpp)) b.colours = 1u << b.bpp;
        // A palette running into the pixels is cut where they start.
        const uint64_t room = b.off > b.palat ? b.off - b.palat : 0;
        if (uint64_t(b.colours) * b.entry > room) b.colours = uint32_t(room / b.entry);
        return errnoerror;
    }
    // Masks: in the header from 52 bytes on, else right after a 40-byte header.
    if (b.compression == 3 || b.compression == 6) {
        const uint32_t at = 54, n = b.compression == 6 || b.info >= 56 ? 4 : 3;
        if (uint64_t(at) + 4 * n > size) return errfalseend;
        for (uint32_t i = 0; i < 4; ++i) b.mask[i] = i < n ? le32(d + at + 4 * i) : 0;
        if (b.bpp != 16 && b.bpp != 32) return errfalseformat;
    } else if (b.bpp == 16) {
        b.mask[0] = 0x7C00, b.mask[1] = 0x03E0, b.mask[2] = 0x001F, b.mask[3] = 0;
    } else if (b.bpp == 32) {
        b.mask[0] = 0xFF0000, b.mask[1] = 0xFF00, b.mask[2] = 0xFF, b.mask[3] = 0xFF000000u;
    }
    return errnoerror;
}

// One channel's value widened to 8 bits by repeating its bits (channels of more than 8 bits keep
// their top 8).
struct channel {
    uint32_t mask = 0, shift = 0, bits = 0;
    explicit channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        while (!(m & 1)) m >>= 1, ++shift;
        while (m & 1) m >>= 1, ++bits;
    }
    uint8_t operator()(uint32_t v) const {
        if (bits == 0) return 0;
        v = (v & mask) >> shift;
        uint32_t n = bits;
        if (n > 8) v >>= n - 8, n = 8;
        uint32_t out = 0;
        for (int32_t pos = 8; pos > 0;) {
            pos -= int32_t(n);
            out |= pos >= 0 ? v << pos : v >> -pos;
        }
        return uint8_t(out);
    }
};

} // namespace

uint16_t load_bmp(const uint8_t* d, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    bmp_layout b{};
    if (const uint16_t code = parse(d, size, b)) return code;
    const uint32_t w = uint32_t(b.w), h = uint32_t(b.h);
    const bool rle = b.compression == 1 || b.compression == 2;
    const uint64_t stride = (uint64_t(w) * b.bpp + 31) / 32 * 4;
    if (b.off > size) return errfalseend;
    if (!rle && uint64_t(b.off) + stride * h > size) return errfalseend;

    picture_desc desc;
    desc.width = w;
    desc.height = h;
    desc.indexed = b.bpp <= 8;
    const channel red(b.mask[0]), green(b.mask[1]), blue(b.mask[2]), alpha(b.mask[3]);
    if (!desc.indexed && alpha.bits) {
        // Alpha that is 0 in every pixel is a writer's unused byte: the picture is opaque.
        bool any = false;
        for (uint32_t y = 0; y < h && !any; ++y) {
            const uint8_t* r = d + b.off + y * stride;
            for (uint32_t x = 0; x < w && !any; ++x)
                any = ((b.bpp == 32 ? le32(r + 4 * x) : le16(r + 2 * x)) & b.mask[3]) != 0;
        }
        desc.alpha = any;
    }
    desc.filebpp = desc.indexed ? b.bpp : desc.alpha ? 32 : 24;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, desc, usebpp, flags)) return code;
    if (const uint16_t code = sink.frame(0)) return code;

    if (desc.indexed) {
        trgb pal[256] = {};
        for (uint32_t i = 0; i < b.colours; ++i) {
            const uint8_t* e = d + b.palat + b.entry * i;
            pal[i].b = e[0], pal[i].g = e[1], pal[i].r = e[2], pal[i].d = 255;
        }
        sink.palette(pal, 256);
    }
    work_block runs;
    if (rle) {
        if (!runs.take(uint64_t(w) * h)) return errnomem;
        std::memset(runs.p, 0, size_t(w) * h);
        if (const uint16_t code = decode_runs(d, size, b.off, b.bpp == 4, w, h, runs.p)) return code;
    }
    const uint32_t bytes = desc.indexed ? 1 : sink.direct_bytes();
    const bool plain32 = b.bpp == 32 && b.mask[0] == 0xFF0000 && b.mask[1] == 0xFF00 && b.mask[2] == 0xFF;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t fy = b.top_down ? y : h - 1 - y; // the row as the file stores it
        uint8_t* out = sink.row(y);
        if (rle) {
            std::memcpy(out, runs.p + size_t(fy) * w, w);
        } else {
            const uint8_t* s = d + b.off + fy * stride;
            if (b.bpp == 8) {
                std::memcpy(out, s, w);
            } else if (b.bpp < 8) {
                const uint32_t per = 8 / b.bpp, m = (1u << b.bpp) - 1;
                for (uint32_t x = 0; x < w; ++x)
                    out[x] = uint8_t(s[x / per] >> ((per - 1 - x % per) * b.bpp) & m);
            } else if (b.bpp == 24) {
                if (bytes == 3) {
                    std::memcpy(out, s, size_t(w) * 3);
                } else {
                    expand_bgr(out, s, w);
                }
            } else if (plain32 && bytes == 4) {
                std::memcpy(out, s, size_t(w) * 4);
                if (!desc.alpha)
                    for (uint32_t x = 0; x < w; ++x) out[4 * x + 3] = 255;
            } else {
                for (uint32_t x = 0; x < w; ++x, out += bytes) {
                    const uint32_t v = b.bpp == 32 ? le32(s + 4 * x) : le16(s + 2 * x);
                    out[0] = blue(v), out[1] = green(v), out[2] = red(v);
                    if (bytes == 4) out[3] = desc.alpha ? alpha(v) : 255;
                }
            }
        }
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return sink.finish();
}

} // namespace pelrin::formats
