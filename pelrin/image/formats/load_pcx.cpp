// PCX: 1-bit (one to four planes), 2-bit and 4-bit packed, 8-bit (with the 256-colour palette
// at the end of the file, or grey levels without it), 24-bit (three planes) and 32-bit (four
// planes, the fourth alpha). Rows are run-length coded (or stored); a run may continue into
// the next plane or row, as some writers do.
#include <cstring>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Hands out the decoded bytes of the picture one row at a time.
struct run_reader {
    const uint8_t* d;
    uint32_t size, at;
    bool coded;
    uint32_t left = 0; // bytes of the current run still to come
    uint8_t value = 0;

    // False when the file ends before `n` bytes.
    bool fill(uint8_t* out, uint32_t n) {
        if (!coded) {
            if (size - at < n) return false;
            std::memcpy(out, d + at, n);
            at += n;
            return true;
        }
        for (uint32_t k = 0; k < n;) {
            if (left == 0) {
                if (at >= size) return false;
                const uint8_t b = d[at++];
                if ((b & 0xC0) == 0xC0) {
                    if (at >= size) return false;
                    left = b & 0x3Fu;
                    value = d[at++];
                    continue;
                }
                out[k++] = b;
                continue;
            }
            const uint32_t take = left < n - k ? left : n - k;
            std::memset(out + k, value, take);
            k += take;
            left -= take;
        }
        return true;
    }
};

} // namespace

uint16_t load_pcx(const uint8_t* d, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    if (size < 128) return errfalseend;
    if (d[0] != 0x0A || d[2] > 1) return errfalseformat;
    const uint32_t bits = d[3], planes = d[65], bpl = le16(d + 66);
    const uint32_t xmin = le16(d + 4), ymin = le16(d + 6), xmax = le16(d + 8), ymax = le16(d + 10);
    if (xmax < xmin || ymax < ymin) return errfalseformat;
    const uint32_t w = xmax - xmin + 1, h = ymax - ymin + 1;
    const bool indexed = (bits == 1 && planes >= 1 && planes <= 4) ||
                         ((bits == 2 || bits == 4) && planes == 1) || (bits == 8 && planes == 1);
    const bool direct = bits == 8 && (planes == 3 || planes == 4);
    if (!indexed && !direct) return errfalseformat;
    // Each plane's row holds the whole width (rounded up to bytes).
    if (bpl == 0 || bpl < (uint64_t(w) * bits + 7) / 8) return errfalseformat;

    picture_desc desc;
    desc.width = w;
    desc.height = h;
    desc.indexed = indexed;
    desc.filebpp = indexed ? bits * planes : planes * 8;
    desc.alpha = planes == 4 && direct;
    trgb pal[256] = {};
    if (indexed) {
        const uint32_t colours = 1u << (bits * planes);
        if (bits == 8) {
            // The 256-colour palette follows a 12 at the very end; without it, grey levels.
            if (size >= 128 + 769 && d[size - 769] == 0x0C) {
                for (uint32_t i = 0; i < 256; ++i) {
                    const uint8_t* e = d + size - 768 + 3 * i;
                    pal[i].r = e[0], pal[i].g = e[1], pal[i].b = e[2];
                }
            } else {
                desc.greyscale = true;
                for (uint32_t i = 0; i < 256; ++i) pal[i].r = pal[i].g = pal[i].b = uint8_t(i);
            }
        } else if (colours == 2) {
            pal[1].r = pal[1].g = pal[1].b = 255; // black and white
        } else {
            for (uint32_t i = 0; i < colours; ++i) {
                const uint8_t* e = d + 16 + 3 * i;
                pal[i].r = e[0], pal[i].g = e[1], pal[i].b = e[2];
            }
        }
        for (trgb& e : pal) e.d = 255;
    }
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, desc, usebpp, flags)) return code;
    if (const uint16_t code = sink.frame(0)) return code;
    if (indexed) sink.palette(pal, 256);
    // The 256-colour palette is not picture data: runs stop in front of it.
    const uint32_t end =
        bits == 8 && planes == 1 && size >= 128 + 769 && d[size - 769] == 0x0C ? size - 769 : size;
    run_reader in{d, end, 128, d[2] == 1};
    work_block line;
    if (!line.take(uint64_t(bpl) * planes)) return errnomem;
    const uint32_t bytes = direct ? sink.direct_bytes() : 1;
    for (uint32_t y = 0; y < h; ++y) {
        if (!in.fill(line.p, bpl * planes)) return errfalseend;
        uint8_t* out = sink.row(y);
        const uint8_t* s = line.p;
        if (direct) {
            for (uint32_t x = 0; x < w; ++x, out += bytes) {
                out[0] = s[2 * bpl + x], out[1] = s[bpl + x], out[2] = s[x];
                if (bytes == 4) out[3] = planes == 4 ? s[3 * bpl + x] : 255;
            }
        } else if (bits == 8) {
            std::memcpy(out, s, w);
        } else if (planes == 1) {
            const uint32_t per = 8 / bits, mask = (1u << bits) - 1;
            for (uint32_t x = 0; x < w; ++x)
                out[x] = uint8_t(s[x / per] >> ((per - 1 - x % per) * bits) & mask);
        } else {
            // Bit planes: plane p gives bit p of each index.
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t v = 0;
                for (uint32_t p = 0; p < planes; ++p)
                    v |= uint8_t((s[p * bpl + x / 8] >> (7 - x % 8) & 1) << p);
                out[x] = v;
            }
        }
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return sink.finish();
}

} // namespace pelrin::formats
