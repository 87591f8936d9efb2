// Fuzzes the PNG reader over a memory stream, in two ways.
// - An input that starts like a PNG file is read as it stands. Its last byte picks the depth asked
//   for and whether the chunk CRCs are put right first, so that mutations get past the CRC checks.
// - Any other input describes a PNG that is built here with a valid structure, so that mutated
//   pixel data reaches the decompressor, the filters and the row converters: the first 9 bytes
//   choose the header fields (now and then a giant size), optional palette and transparency
//   chunks (a filler may put the palette across the reader's first buffer refill; the
//   transparency may follow the image data), the compression level, how the data is split
//   into IDAT chunks and whether the compressed stream is cut short; the rest is the filtered scanline data,
//   repeated as far as the image needs, compressed with zlib and wrapped in chunks with correct CRCs. Images
//   of up to 1 MiB of scanlines make files and decompressed data far larger than the reader's 65,528-byte
//   buffer.
// The memory budget keeps huge headers cheap.
// With PELRIN_PNG_OUTCOMES set, every input run prints one line: a hash of the input, the
// reader's result and a hash of the image it left (size, depth, flags, transparent colour,
// palette and pixels), so that two builds of the reader can be compared over a corpus
// (`fuzz_loadpng FILES... | sort`).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/start/startup.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

using namespace pelrin;

namespace {

constexpr int32_t depths[][2] = {{32, 0}, {0, ldauto}, {16, lddither}, {24, 0}, {15, 0}, {8, ldalpha}};
constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void put32be(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void chunk(std::vector<uint8_t>& png, const char* name, const uint8_t* data, size_t len) {
    put32be(png, uint32_t(len));
    const size_t start = png.size();
    png.insert(png.end(), name, name + 4);
    if (len) png.insert(png.end(), data, data + len);
    put32be(png, uint32_t(crc32(0, png.data() + start, uInt(len + 4))));
}

// Bytes per row (without the filter byte) of a pass `w` pixels wide.
size_t row_bytes(uint32_t w, uint32_t bits_per_pixel) { return (size_t(w) * bits_per_pixel + 7) / 8; }

// Lengths of the filtered rows (filter byte included) of the whole image, pass by pass when
// interlaced.
std::vector<size_t> row_lengths(uint32_t w, uint32_t h, uint32_t bpp, bool interlaced) {
    if (!interlaced) return std::vector<size_t>(h, 1 + row_bytes(w, bpp));
    static constexpr uint32_t x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr uint32_t y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<size_t> rows;
    for (int p = 0; p < 7; ++p) {
        const uint32_t pw = w > x0[p] ? (w - x0[p] + dx[p] - 1) / dx[p] : 0;
        const uint32_t ph = h > y0[p] ? (h - y0[p] + dy[p] - 1) / dy[p] : 0;
        if (pw) rows.insert(rows.end(), ph, 1 + row_bytes(pw, bpp));
    }
    return rows;
}

size_t total(const std::vector<size_t>& rows) {
    size_t n = 0;
    for (size_t r : rows) n += r;
    return n;
}

std::vector<uint8_t> build_png(const uint8_t* data, size_t size, int& pick) {
    uint8_t head[9] = {};
    std::memcpy(head, data, std::min<size_t>(size, 9));
    const uint8_t* material = size > 9 ? data + 9 : nullptr;
    const size_t mlen = size > 9 ? size - 9 : 0;

    pick = head[0] % 6;
    const bool interlaced = head[0] & 0x08;
    static constexpr uint8_t types[] = {0, 2, 3, 4, 6}, bits[] = {1, 2, 4, 8, 16};
    const uint8_t colortype = types[(head[1] & 0x07) % 5];
    // An unknown chunk before the palette, long enough that the palette's data reaches across the
    // end of the reader's first 65,528-byte buffer.
    const bool filler = head[1] & 0x08;
    const uint8_t depth = bits[(head[1] >> 4) % 5];
    static constexpr uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
    const uint32_t bpp = channels[colortype] * depth;
    const uint32_t w = 1 + (uint32_t(head[2]) << 8 | head[3]) % 1024;
    uint32_t h = 1 + (uint32_t(head[4]) << 8 | head[5]) % 512;
    std::vector<size_t> rows = row_lengths(w, h, bpp, interlaced);
    while (h > 1 && total(rows) > (1u << 20)) rows = row_lengths(w, h /= 2, bpp, interlaced);

    std::vector<uint8_t> raw(total(rows));
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = mlen ? material[i % mlen] : uint8_t(i);
    // Filter bytes stay valid unless the input asks for them as they come.
    if (!(head[0] & 0x40)) {
        size_t at = 0;
        for (size_t r : rows) raw[at] %= 5, at += r;
    }

    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), head[6] % 10) != Z_OK) zlen = 0;
    z.resize(zlen);
    if (head[0] & 0x80) z.resize(z.size() * head[7] / 256); // cut short

    std::vector<uint8_t> png(signature, signature + 8);
    uint8_t ihdr[13] = {};
    // Now and then a header far larger than the data (and than any image the budget allows).
    const bool giant = head[8] & 0x20;
    const uint32_t hw = giant ? w << 5 : w, hh = giant ? h << 6 : h;
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = uint8_t(hw >> (24 - 8 * i));
        ihdr[4 + i] = uint8_t(hh >> (24 - 8 * i));
    }
    ihdr[8] = depth;
    ihdr[9] = colortype;
    ihdr[12] = interlaced ? 1 : 0;
    chunk(png, "IHDR", ihdr, sizeof ihdr);
    if (filler) {
        // The palette's data starts 8 k bytes before the end of the first buffer.
        const std::vector<uint8_t> pad(65528 - png.size() - 12 - 8 - 8 * (head[7] % 64), 0x20);
        chunk(png, "faKe", pad.data(), pad.size());
    }
    if (colortype == 3 || (head[0] & 0x10)) {
        // 1 to 256 entries, or one byte more than whole entries now and then.
        std::vector<uint8_t> pal(3 * (1 + head[7] % 256) + (head[7] == 255 ? 1 : 0));
        for (size_t i = 0; i < pal.size(); ++i) pal[i] = mlen ? material[(i * 7) % mlen] : uint8_t(i * 40);
        chunk(png, "PLTE", pal.data(), pal.size());
    }
    // Transparency of 1 to 31 bytes or of 300, before the image data or after it.
    const bool late_trns = head[8] & 0x01;
    const auto trns = [&] {
        if (!(head[0] & 0x20)) return;
        std::vector<uint8_t> t((head[8] >> 1 & 0x0F) == 15 ? 300 : 1 + (head[8] >> 1 & 0x0F) + head[7] % 16);
        for (size_t i = 0; i < t.size(); ++i) t[i] = mlen ? material[(i * 3) % mlen] : 0;
        chunk(png, "tRNS", t.data(), t.size());
    };
    if (!late_trns) trns();
    // IDAT chunks of 16 bytes up to 512 KiB.
    const size_t part = size_t(16) << (head[6] >> 4);
    for (size_t at = 0; at < z.size(); at += part)
        chunk(png, "IDAT", z.data() + at, std::min(part, z.size() - at));
    if (z.empty()) chunk(png, "IDAT", nullptr, 0);
    if (late_trns) trns();
    chunk(png, "IEND", nullptr, 0);
    return png;
}

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

constexpr uint64_t fnv_start = 0xCBF29CE484222325ull;

// What a load left in the image record: the fields that describe the picture and every pixel
// row (without the row padding, which holds whatever the block held).
uint64_t image_hash(const timage& img) {
    if (!image_opened(img)) return 0;
    uint64_t h = fnv_start;
    const int32_t fields[] = {img.sizex, img.sizey, img.bpp, img.flags, int32_t(img.transcol)};
    h = fnv(h, fields, sizeof fields);
    const uint8_t* base = selbase(img.data);
    if (img.bpp <= 8 && (img.flags & impalette)) h = fnv(h, base + img.palstart, size_t(4) << img.bpp);
    const size_t rowbytes = (size_t(img.sizex) * img.bpp + 7) / 8;
    for (int32_t y = 0; y < img.sizey; ++y)
        h = fnv(h, base + img.imagestart + size_t(y) * uint32_t(img.bpl), rowbytes);
    return h;
}

const bool report_outcomes = std::getenv("PELRIN_PNG_OUTCOMES") != nullptr;
uint64_t input_hash = 0;

void load(const uint8_t* bytes, size_t size, int pick) {
    TSelector sel = 0;
    GetMem32(sel, int32_t(size + 1));
    if (sel == 0) return;
    if (size) std::memcpy(selbase(sel), bytes, size);
    TMemStream32 s;
    s.Init(ptr48_of(sel, 0), int32_t(size));
    timage img{};
    const uint16_t code = loadpng(s, img, depths[pick][0], depths[pick][1]);
    if (report_outcomes)
        std::printf("%016llx %u %016llx\n", (unsigned long long)input_hash, unsigned(code),
                    (unsigned long long)image_hash(img));
    closeimage(img);
    FreeMem32(sel);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_library();
    set_memory_budget(96u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (8u << 20)) return 0;
    if (report_outcomes) input_hash = fnv(fnv_start, data, size);
    if (size == 0 || data[0] != 0x89) {
        int pick = 0;
        const std::vector<uint8_t> png = build_png(data, size, pick);
        load(png.data(), png.size(), pick);
        return 0;
    }
    std::vector<uint8_t> file(data, data + size);
    if (data[size - 1] & 0x80) {
        for (size_t pos = 8; pos + 12 <= size;) {
            const uint32_t len = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                                 uint32_t(file[pos + 2]) << 8 | file[pos + 3];
            if (len > size - pos - 12) break;
            const uint32_t crc = uint32_t(crc32(0, file.data() + pos + 4, uInt(len + 4)));
            for (int i = 0; i < 4; ++i) file[pos + 8 + len + i] = uint8_t(crc >> (24 - 8 * i));
            pos += 12 + len;
        }
    }
    load(file.data(), file.size(), data[size - 1] % 6);
    return 0;
}
