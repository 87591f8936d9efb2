// BMP and PCX writers. BMP: images of 8 bits or fewer as 8-bit palette rows, deeper ones as
// 24-bit rows, bottom row first as readers expect. PCX: 8-bit images as run-length rows with
// the 256-colour palette at the end.
#include <cstring>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/writers.h"

namespace pelrin::formats {

namespace {

void put16(std::vector<uint8_t>& o, uint32_t v) { o.insert(o.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& o, uint32_t v) { put16(o, v & 0xFFFF), put16(o, v >> 16); }

} // namespace

uint16_t encode_bmp(const flat_picture& p, std::vector<uint8_t>& o) {
    const uint32_t bits = p.indexed ? 8 : 24, row = (p.w * bits / 8 + 3) & ~3u;
    const uint32_t colours = p.indexed ? 256 : 0, off = 54 + colours * 4;
    const uint64_t size = uint64_t(off) + uint64_t(row) * p.h;
    if (size > 0x7FFFFFFF) return errtoolarge;
    o.reserve(size_t(size));
    o.insert(o.end(), {'B', 'M'});
    put32(o, uint32_t(size)), put32(o, 0), put32(o, off);
    put32(o, 40), put32(o, p.w), put32(o, p.h), put16(o, 1), put16(o, bits), put32(o, 0);
    put32(o, uint32_t(row) * p.h), put32(o, 2835), put32(o, 2835), put32(o, colours), put32(o, 0);
    for (uint32_t i = 0; i < colours; ++i)
        o.insert(o.end(), {p.palette[i][0], p.palette[i][1], p.palette[i][2], 0});
    const uint32_t used = p.w * bits / 8;
    for (uint32_t y = p.h; y-- > 0;) {
        const uint8_t* s = &p.pixels[size_t(y) * used];
        o.insert(o.end(), s, s + used);
        o.insert(o.end(), row - used, 0);
    }
    return errnoerror;
}

uint16_t encode_pcx(const flat_picture& p, std::vector<uint8_t>& o) {
    if (!p.indexed || p.w > 65535 || p.h > 65535) return errfalseformat;
    const uint32_t bpl = (p.w + 1) & ~1u; // rows of an even length
    o.assign(128, 0);
    o[0] = 0x0A, o[1] = 5, o[2] = 1, o[3] = 8;
    o[8] = uint8_t(p.w - 1), o[9] = uint8_t((p.w - 1) >> 8);
    o[10] = uint8_t(p.h - 1), o[11] = uint8_t((p.h - 1) >> 8);
    o[12] = o[14] = 72; // dots per inch
    o[65] = 1, o[66] = uint8_t(bpl), o[67] = uint8_t(bpl >> 8), o[68] = p.grey ? 2 : 1;
    std::vector<uint8_t> line(bpl, 0);
    for (uint32_t y = 0; y < p.h; ++y) {
        std::memcpy(line.data(), &p.pixels[size_t(y) * p.w], p.w);
        // Runs of up to 63 equal bytes; a single byte of 192 or more needs a run of one.
        for (uint32_t x = 0; x < bpl;) {
            uint32_t n = 1;
            while (x + n < bpl && n < 63 && line[x + n] == line[x]) ++n;
            if (n > 1 || line[x] >= 0xC0) o.push_back(uint8_t(0xC0 | n));
            o.push_back(line[x]);
            x += n;
        }
    }
    o.push_back(0x0C);
    for (uint32_t i = 0; i < 256; ++i) o.insert(o.end(), {p.palette[i][2], p.palette[i][1], p.palette[i][0]});
    return errnoerror;
}

} // namespace pelrin::formats
