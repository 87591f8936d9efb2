// Test support for the PNG reader: files written with libpng, reference decodes by libpng, files
// built chunk by chunk (for damaged ones), and the expected pixels of a decoded image, computed
// from the file's samples by the stated arithmetic.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

namespace pngkit {

using bytes = std::vector<uint8_t>;

struct rgbcol {
    uint8_t r, g, b;
};

// A picture as the file holds it: one byte per sample, `channels` samples per pixel, rows top to
// bottom (palette and grey samples are indices/levels of `depth` bits).
struct picture {
    uint32_t w = 0, h = 0;
    int ct = 0, depth = 8;
    bool interlace = false;
    bytes samples;
    std::vector<rgbcol> palette;
    bool has_trns = false;
    bytes trns_alpha;                            // palette images
    uint16_t trns_grey = 0;                      // grey images
    uint16_t trns_r = 0, trns_g = 0, trns_b = 0; // RGB images
    int channels() const { return ct == 2 ? 3 : ct == 4 ? 2 : ct == 6 ? 4 : 1; }
    uint8_t at(uint32_t x, uint32_t y, int c) const { return samples[(size_t(y) * w + x) * channels() + c]; }
};

// --- writing with libpng --------------------------------------------------------------------------

struct write_options {
    int filter = -1;       // PNG_FILTER_NONE, ... or -1 for libpng's choice
    size_t idat_bytes = 0; // compression buffer size; small values give many IDAT chunks
    int level = 6;
};

inline void vec_write(png_structp p, png_bytep data, png_size_t n) {
    auto* out = static_cast<bytes*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + n);
}
inline void no_flush(png_structp) {}

inline bytes write_png(const picture& pic, const write_options& opt = {}) {
    bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return {};
    }
    png_set_write_fn(p, &out, vec_write, no_flush);
    png_set_check_for_invalid_index(p, 0); // indices past the palette are part of what is tested
    if (opt.idat_bytes) png_set_compression_buffer_size(p, opt.idat_bytes);
    png_set_compression_level(p, opt.level);
    png_set_IHDR(p, info, pic.w, pic.h, pic.depth, pic.ct,
                 pic.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (opt.filter >= 0) png_set_filter(p, PNG_FILTER_TYPE_BASE, opt.filter);
    std::vector<png_color> pal;
    for (auto c : pic.palette) pal.push_back(png_color{c.r, c.g, c.b});
    if (pic.ct == 3 && !pal.empty()) png_set_PLTE(p, info, pal.data(), int(pal.size()));
    if (pic.has_trns) {
        png_color_16 tc{};
        tc.gray = pic.trns_grey;
        tc.red = pic.trns_r;
        tc.green = pic.trns_g;
        tc.blue = pic.trns_b;
        if (pic.ct == 3)
            png_set_tRNS(p, info, pic.trns_alpha.data(), int(pic.trns_alpha.size()), nullptr);
        else
            png_set_tRNS(p, info, nullptr, 0, &tc);
    }
    png_write_info(p, info);
    if (pic.depth < 8) png_set_packing(p);
    const int passes = png_set_interlace_handling(p);
    const size_t rowbytes = size_t(pic.w) * pic.channels();
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < pic.h; ++y) {
            bytes row(pic.samples.begin() + y * rowbytes, pic.samples.begin() + (y + 1) * rowbytes);
            png_write_row(p, row.data());
        }
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

// --- decoding with libpng -------------------------------------------------------------------------

struct vec_reader {
    const bytes* data;
    size_t pos;
};
inline void vec_read(png_structp p, png_bytep out, png_size_t n) {
    auto* r = static_cast<vec_reader*>(png_get_io_ptr(p));
    if (r->pos + n > r->data->size()) png_error(p, "end of data");
    std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
}
inline void quiet_warning(png_structp, png_const_charp) {}

// libpng's own view of the file: samples unpacked to one byte each, no other transformation.
// False when libpng refuses the file.
inline bool read_png(const bytes& file, picture& pic) {
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_warning);
    png_infop info = png_create_info_struct(p);
    vec_reader r{&file, 0};
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return false;
    }
    png_set_read_fn(p, &r, vec_read);
    png_read_info(p, info);
    pic = picture{};
    pic.w = png_get_image_width(p, info);
    pic.h = png_get_image_height(p, info);
    pic.ct = png_get_color_type(p, info);
    pic.depth = png_get_bit_depth(p, info);
    pic.interlace = png_get_interlace_type(p, info) != PNG_INTERLACE_NONE;
    if (pic.depth < 8) png_set_packing(p);
    png_set_interlace_handling(p);
    png_colorp pal = nullptr;
    int npal = 0;
    if (png_get_PLTE(p, info, &pal, &npal) && pic.ct == 3)
        for (int i = 0; i < npal; ++i) pic.palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
    png_bytep ta = nullptr;
    int nt = 0;
    png_color_16p tc = nullptr;
    if (png_get_tRNS(p, info, &ta, &nt, &tc)) {
        pic.has_trns = true;
        if (pic.ct == 3 && ta) pic.trns_alpha.assign(ta, ta + nt);
        if (tc) {
            pic.trns_grey = tc->gray;
            pic.trns_r = tc->red;
            pic.trns_g = tc->green;
            pic.trns_b = tc->blue;
        }
    }
    png_read_update_info(p, info);
    const size_t rowbytes = png_get_rowbytes(p, info);
    pic.samples.assign(rowbytes * pic.h, 0);
    std::vector<png_bytep> rows(pic.h);
    for (uint32_t y = 0; y < pic.h; ++y) rows[y] = pic.samples.data() + y * rowbytes;
    png_read_image(p, rows.data());
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    return rowbytes == size_t(pic.w) * pic.channels() * (pic.depth == 16 ? 2 : 1);
}

// --- files built chunk by chunk ---------------------------------------------------------------------

inline void put32(bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

inline bytes chunk(const char* name, const bytes& data) {
    bytes c;
    put32(c, uint32_t(data.size()));
    c.insert(c.end(), name, name + 4);
    c.insert(c.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), 4));
    if (!data.empty()) crc = uint32_t(crc32(crc, data.data(), uInt(data.size()))); // a null buffer resets it
    put32(c, crc);
    return c;
}

inline bytes ihdr(uint32_t w, uint32_t h, int depth, int ct, int il = 0, int cm = 0, int filter = 0) {
    bytes d;
    put32(d, w);
    put32(d, h);
    d.push_back(uint8_t(depth));
    d.push_back(uint8_t(ct));
    d.push_back(uint8_t(cm));
    d.push_back(uint8_t(filter));
    d.push_back(uint8_t(il));
    return d;
}

inline bytes zlib_of(const bytes& raw, int level = 6) {
    uLongf n = compressBound(uLong(raw.size()));
    bytes out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), level);
    out.resize(n);
    return out;
}

inline bytes signature() { return bytes(pelrin::idpng, pelrin::idpng + 8); }

inline bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct chunk_pos {
    size_t start, end; // the whole chunk: length, name, data, CRC
    std::string name;
};
inline std::vector<chunk_pos> chunks_of(const bytes& file) {
    std::vector<chunk_pos> out;
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const uint32_t len = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                             uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        out.push_back({pos, pos + 12 + len, std::string(reinterpret_cast<const char*>(&file[pos + 4]), 4)});
        pos += 12 + len;
    }
    return out;
}
// Recomputes the CRC of the chunk at `c` after its data were changed.
inline void fix_crc(bytes& file, const chunk_pos& c) {
    const uint32_t crc = uint32_t(crc32(0, &file[c.start + 4], uInt(c.end - c.start - 8)));
    for (int i = 0; i < 4; ++i) file[c.end - 4 + i] = uint8_t(crc >> (24 - 8 * i));
}

// --- loading through a memory stream ---------------------------------------------------------------

inline uint16_t load(const bytes& file, pelrin::timage& img, int32_t usebpp, int32_t flags = 0) {
    using namespace pelrin;
    TSelector sel = 0;
    GetMem32(sel, int32_t(file.size() + 1));
    if (!file.empty()) std::memcpy(selbase(sel), file.data(), file.size());
    TMemStream32 s;
    s.Init(ptr48_of(sel, 0), int32_t(file.size()));
    const uint16_t code = loadpng(s, img, usebpp, flags);
    FreeMem32(sel);
    return code;
}

// --- the expected pixels ------------------------------------------------------------------------------

inline uint8_t grey_level(int depth, uint32_t v) {
    return depth == 1 ? uint8_t(v ? 255 : 0) : uint8_t(v << (8 - depth));
}

// Whether the palette tRNS is one the reader takes (at most as many alphas as palette entries).
inline bool palette_alpha_valid(const picture& pic) {
    return pic.ct == 3 && pic.has_trns && !pic.trns_alpha.empty() &&
           pic.trns_alpha.size() <= pic.palette.size();
}

struct bgra {
    uint8_t b, g, r, a;
    bool a_defined; // false: the fourth byte is not determined (RGB sources)
};

// The colour a 32-bit image gets for pixel (x, y).
inline bgra expected32(const picture& pic, uint32_t x, uint32_t y) {
    switch (pic.ct) {
    case 0: {
        const uint8_t l = grey_level(pic.depth, pic.at(x, y, 0));
        return {l, l, l, 0, true};
    }
    case 2:
        return {pic.at(x, y, 2), pic.at(x, y, 1), pic.at(x, y, 0), 0, false};
    case 3: {
        const uint32_t i = pic.at(x, y, 0);
        rgbcol c = i < pic.palette.size() ? pic.palette[i] : rgbcol{0, 0, 0};
        uint8_t a = 0;
        if (palette_alpha_valid(pic)) a = i < pic.trns_alpha.size() ? pic.trns_alpha[i] : 255;
        return {c.b, c.g, c.r, a, true};
    }
    case 4:
        return {pic.at(x, y, 0), pic.at(x, y, 0), pic.at(x, y, 0), pic.at(x, y, 1), true};
    default:
        return {pic.at(x, y, 2), pic.at(x, y, 1), pic.at(x, y, 0), pic.at(x, y, 3), true};
    }
}

inline uint32_t pack16(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | (b >> 3);
}
inline uint32_t pack15(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | (b >> 3);
}

// The pixel value an image of depth `bpp` holds at (x, y), as read from the image.
inline uint32_t image_pixel(const pelrin::timage& img, uint32_t x, uint32_t y) {
    using namespace pelrin;
    const uint8_t* row =
        ptr48(ptr48_of(img.data, uint32_t(img.imagestart) + y * uint32_t(img.bpl)), uint32_t(img.bpl));
    switch (img.bpp) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8:
        return row[x];
    case 15:
    case 16:
        return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24:
        return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    }
}

// Source depth the reader hands on (bits per pixel of the file's pixels).
inline int source_bpp(const picture& pic) { return pic.depth * pic.channels(); }

// Depths into which the reader can decode a file of this kind (the converters that exist).
inline bool decodable_to(const picture& pic, int bpp) {
    const int src = source_bpp(pic);
    if (pic.depth == 2 || pic.depth == 16) return false;
    if (bpp == src && src <= 8) return true;
    if (src == 1 || src == 4) return bpp == 15 || bpp == 16 || bpp == 32;
    return bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Compares every pixel of `img` with the model; returns a description of the first difference.
inline std::string compare(const picture& pic, const pelrin::timage& img) {
    using namespace pelrin;
    if (uint32_t(img.sizex) != pic.w || uint32_t(img.sizey) != pic.h) return "size differs";
    const bool alpha_out = img.bpp == 32 && (pic.ct == 4 || pic.ct == 6 || palette_alpha_valid(pic));
    if (((img.flags & imalpha) != 0) != alpha_out) return "imalpha flag differs";
    const trgb* pal = nullptr;
    if (img.bpp <= 8) {
        if (!(img.flags & impalette)) return "palette missing";
        pal = reinterpret_cast<const trgb*>(ptr48(ptr48_of(img.data, uint32_t(img.palstart)), 4u << img.bpp));
    }
    for (uint32_t y = 0; y < pic.h; ++y)
        for (uint32_t x = 0; x < pic.w; ++x) {
            const bgra e = expected32(pic, x, y);
            const uint32_t got = image_pixel(img, x, y);
            uint32_t want = 0, mask = 0xFFFFFFFF;
            switch (img.bpp) {
            case 1:
            case 4:
            case 8: {
                want = pic.at(x, y, 0);
                const trgb& c = pal[got & ((1u << img.bpp) - 1)];
                if (c.b != e.b || c.g != e.g || c.r != e.r || c.d != 0)
                    return "palette entry of pixel " + std::to_string(x) + "," + std::to_string(y) +
                           " differs";
                break;
            }
            case 15:
                want = pack15(e.r, e.g, e.b);
                break;
            case 16:
                want = pack16(e.r, e.g, e.b);
                break;
            case 24:
                want = uint32_t(e.b) | uint32_t(e.g) << 8 | uint32_t(e.r) << 16;
                break;
            default:
                want = uint32_t(e.b) | uint32_t(e.g) << 8 | uint32_t(e.r) << 16 | uint32_t(e.a) << 24;
                if (!e.a_defined) mask = 0x00FFFFFF;
            }
            if ((got & mask) != (want & mask)) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "pixel %u,%u: got %08X want %08X (bpp %u)", x, y, got, want,
                              img.bpp);
                return buf;
            }
        }
    return "";
}

// The transparent colour the reader should report, in the image's depth; false when none.
inline bool expected_transcol(const picture& pic, int bpp, uint32_t& col) {
    if (!pic.has_trns) return false;
    auto in_depth = [&](uint8_t r, uint8_t g, uint8_t b) -> uint32_t {
        switch (bpp) {
        case 15:
            return pack15(r, g, b);
        case 16:
            return pack16(r, g, b);
        default:
            return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16;
        }
    };
    switch (pic.ct) {
    case 0: {
        const uint32_t i = pic.trns_grey & ((1u << pic.depth) - 1);
        const uint8_t l = grey_level(pic.depth, i);
        col = bpp <= 8 ? i : in_depth(l, l, l);
        return true;
    }
    case 2:
        col = in_depth(uint8_t(pic.trns_r), uint8_t(pic.trns_g), uint8_t(pic.trns_b));
        return true;
    case 3:
        if (!palette_alpha_valid(pic) || bpp == 32) return false;
        for (size_t i = 0; i < pic.trns_alpha.size(); ++i)
            if (pic.trns_alpha[i] == 0) {
                const rgbcol c = pic.palette[i];
                col = bpp <= 8 ? uint32_t(i) : in_depth(c.r, c.g, c.b);
                return true;
            }
        return false;
    default:
        return false;
    }
}

// Writes the bytes to a file; false when it cannot be written whole.
inline bool write_file(const std::string& path, const bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && whole;
}

// Decodes the file at 32 bits, at the depth ldauto picks and at 15, 16 and 24 bits. Where the
// picture converts to the depth, the image has the depth, every pixel, the key colour and the
// grey flag the picture gives; elsewhere the depth is refused. Answers the number decoded.
inline int check_every_depth(const picture& pic, const bytes& file) {
    int decoded = 0;
    for (int target : {32, 0, 15, 16, 24}) {
        const int depth = target == 0 ? source_bpp(pic) : target;
        SCOPED_TRACE("depth " + std::to_string(depth) + (target == 0 ? " (ldauto)" : ""));
        pelrin::timage img{};
        const uint16_t code = load(file, img, target, target == 0 ? pelrin::ldauto : 0);
        [&] {
            if (!decodable_to(pic, depth)) {
                EXPECT_EQ(code, pelrin::errfalsebpp);
                return;
            }
            ASSERT_EQ(code, pelrin::errnoerror);
            ASSERT_EQ(int(img.bpp), depth);
            EXPECT_EQ(compare(pic, img), "");
            uint32_t tc = 0;
            if (expected_transcol(pic, depth, tc)) {
                EXPECT_TRUE(img.flags & pelrin::imsprite);
                EXPECT_EQ(uint32_t(img.transcol), tc);
            } else {
                EXPECT_FALSE(img.flags & pelrin::imsprite);
            }
            EXPECT_EQ((img.flags & pelrin::imgreyscale) != 0, pic.ct == 0 || pic.ct == 4);
            ++decoded;
        }();
        pelrin::closeimage(img);
    }
    return decoded;
}

} // namespace pngkit
