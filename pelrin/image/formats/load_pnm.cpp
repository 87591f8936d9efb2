// PNM: bitmaps (P1 text, P4 binary; 1 is black), grey maps (P2, P5) and pixel maps (P3, P6), with
// samples of up to 16 bits (two bytes, high first, when the maximum is above 255), scaled to 8
// bits as v * 255 / maximum, rounded. Bitmaps and grey maps keep a palette (two entries, or
// grey levels).
#include <cstring>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

struct text_reader {
    const uint8_t* d;
    uint32_t size, at;

    bool blank(uint8_t c) const {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    void skip() {
        for (;;) {
            while (at < size && blank(d[at])) ++at;
            if (at < size && d[at] == '#') {
                while (at < size && d[at] != '\n' && d[at] != '\r') ++at;
                continue;
            }
            return;
        }
    }
    // The next decimal number; -1 at the end of the file, -2 for anything else.
    int64_t number(bool one_digit = false) {
        skip();
        if (at >= size) return -1;
        if (d[at] < '0' || d[at] > '9') return -2;
        int64_t n = 0;
        while (at < size && d[at] >= '0' && d[at] <= '9') {
            n = n * 10 + (d[at++] - '0');
            if (n > 0xFFFFFF) return -2;
            if (one_digit) break; // bitmap samples may stand without blanks between them
        }
        return n;
    }
};

} // namespace

uint16_t load_pnm(const uint8_t* d, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    if (size < 3) return errfalseend;
    if (d[0] != 'P' || d[1] < '1' || d[1] > '6') return errfalseformat;
    const int kind = d[1] - '0';
    const bool bitmap = kind == 1 || kind == 4, colour = kind == 3 || kind == 6, text = kind <= 3;
    text_reader in{d, size, 2};
    const int64_t w = in.number(), h = in.number(), maxval = bitmap ? 1 : in.number();
    if (w == -1 || h == -1 || maxval == -1) return errfalseend;
    if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535) return errfalseformat;
    // One blank ends the header of the binary forms.
    if (!text) {
        if (in.at >= size) return errfalseend;
        if (!in.blank(d[in.at])) return errfalseformat;
        ++in.at;
    }
    const uint32_t channels = colour ? 3 : 1, wide = maxval > 255 ? 2 : 1;
    if (w > 65535 || h > 65535) return errtoolarge;
    const uint64_t rowbytes = kind == 4 ? (uint64_t(w) + 7) / 8 : uint64_t(w) * channels * wide;
    if (!text && uint64_t(in.at) + rowbytes * uint64_t(h) > size) return errfalseend;

    picture_desc desc;
    desc.width = uint32_t(w);
    desc.height = uint32_t(h);
    desc.indexed = !colour;
    desc.greyscale = !colour && !bitmap;
    desc.filebpp = bitmap ? 1 : colour ? 24 : 8;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, desc, usebpp, flags)) return code;
    if (const uint16_t code = sink.frame(0)) return code;
    trgb pal[256] = {};
    for (uint32_t i = 0; i < 256; ++i) pal[i].b = pal[i].g = pal[i].r = uint8_t(i), pal[i].d = 255;
    if (bitmap) {
        pal[0].b = pal[0].g = pal[0].r = 255; // 0 is white, 1 black
        pal[1].b = pal[1].g = pal[1].r = 0;
    }
    if (desc.indexed) sink.palette(pal, 256);

    // Samples scaled to 8 bits through a table (the maximum's own 255 when it is 255).
    const uint32_t mv = uint32_t(maxval);
    const auto scale = [mv](uint32_t v) -> uint8_t {
        if (v > mv) v = mv;
        return uint8_t((v * 255 + mv / 2) / mv);
    };
    const uint32_t bytes = colour ? sink.direct_bytes() : 1;
    for (uint32_t y = 0; y < desc.height; ++y) {
        uint8_t* out = sink.row(y);
        if (!text) {
            const uint8_t* s = d + in.at + y * rowbytes;
            if (kind == 4) {
                for (uint32_t x = 0; x < desc.width; ++x) out[x] = uint8_t(s[x / 8] >> (7 - x % 8) & 1);
            } else if (!colour && wide == 1 && mv == 255) {
                std::memcpy(out, s, desc.width);
            } else {
                for (uint32_t x = 0; x < desc.width; ++x, out += bytes) {
                    uint8_t v[3];
                    for (uint32_t c = 0; c < channels; ++c, s += wide)
                        v[c] = scale(wide == 2 ? uint32_t(s[0]) << 8 | s[1] : s[0]);
                    if (colour) {
                        out[0] = v[2], out[1] = v[1], out[2] = v[0];
                        if (bytes == 4) out[3] = 255;
                    } else {
                        out[0] = v[0];
                    }
                }
            }
        } else {
            for (uint32_t x = 0; x < desc.width; ++x, out += bytes) {
                uint8_t v[3];
                for (uint32_t c = 0; c < channels; ++c) {
                    const int64_t n = in.number(bitmap);
                    if (n == -1) return errfalseend;
                    if (n < 0 || (bitmap && n > 1)) return errfalseformat;
                    v[c] = bitmap ? uint8_t(n) : scale(uint32_t(n));
                }
                if (colour) {
                    out[0] = v[2], out[1] = v[1], out[2] = v[0];
                    if (bytes == 4) out[3] = 255;
                } else {
                    out[0] = v[0];
                }
            }
        }
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return sink.finish();
}

} // namespace pelrin::formats
