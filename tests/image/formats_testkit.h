// Test support for the picture readers: pictures drawn here, files made from them by ImageMagick
// or by the formats' own libraries, loads through memory streams, and the check that a file
// loads at every depth as the library's conversion of its 32-bit result.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/image/formats/formats.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

namespace fmtkit {

using bytes = std::vector<uint8_t>;
using namespace pelrin;

// Pixels as blue, green, red, alpha, rows top to bottom.
struct rgba_picture {
    uint32_t w = 0, h = 0;
    bytes bgra;
    const uint8_t* at(uint32_t x, uint32_t y) const { return &bgra[(size_t(y) * w + x) * 4]; }
};

// A picture with smooth gradients, hard edges and a few flat areas; `colours` > 0 keeps it to
// that many colours (so that palette formats hold it exactly).
inline rgba_picture drawn(uint32_t w, uint32_t h, uint32_t colours = 0, bool alpha = false) {
    rgba_picture p{w, h, bytes(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* q = &p.bgra[(size_t(y) * w + x) * 4];
            uint32_t r = x * 255 / (w > 1 ? w - 1 : 1), g = y * 255 / (h > 1 ? h - 1 : 1),
                     b = (x * 7 + y * 13) & 255;
            if (x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2) r = 250, g = 240, b = 10;
            if (colours) {
                const uint32_t k = (x / 3 + y / 2 * 5) % colours;
                r = (k * 67) & 255, g = (k * 151) & 255, b = (k * 29 + 40) & 255;
            }
            q[0] = uint8_t(b), q[1] = uint8_t(g), q[2] = uint8_t(r);
            q[3] = alpha ? uint8_t((x * 255) / (w > 1 ? w - 1 : 1)) : 255;
        }
    return p;
}

// A black and white picture (of the drawn one's two colours).
inline rgba_picture black_and_white(uint32_t w, uint32_t h) {
    rgba_picture p = drawn(w, h, 2);
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        const uint8_t v = p.bgra[i] > 100 ? 255 : 0;
        p.bgra[i] = p.bgra[i + 1] = p.bgra[i + 2] = v;
    }
    return p;
}

inline std::string temp_path(const std::string& name) {
    return std::string(PELRIN_TEST_BINARY_DIR) + "/formats_" + name;
}

inline bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The picture as a PAM file (with alpha) or a PPM file, for ImageMagick to read.
inline std::string write_netpbm(const rgba_picture& p, const std::string& name, bool alpha) {
    std::string head = alpha ? "P7\nWIDTH " + std::to_string(p.w) + "\nHEIGHT " + std::to_string(p.h) +
                                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                             : "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
    bytes out(head.begin(), head.end());
    for (size_t i = 0; i < size_t(p.w) * p.h; ++i) {
        const uint8_t* q = &p.bgra[i * 4];
        out.insert(out.end(), {q[2], q[1], q[0]});
        if (alpha) out.push_back(q[3]);
    }
    const std::string path = temp_path(name);
    write_file(path, out);
    return path;
}

// Runs ImageMagick's convert on the picture; the file it wrote (empty when it failed).
inline bytes magick(const rgba_picture& p, bool alpha, const std::string& args, const std::string& out) {
    const std::string in = write_netpbm(p, out + (alpha ? ".pam" : ".ppm"), alpha);
    const std::string target = temp_path(out);
    const std::string prefix = out.find(':') == std::string::npos ? "" : out.substr(0, out.find(':') + 1);
    const std::string file = prefix.empty() ? target : temp_path(out.substr(prefix.size()));
    std::remove(file.c_str());
    const std::string cmd = "convert '" + in + "' " + args + " '" + prefix + file + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_file(file);
}

inline bool have_magick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

inline uint16_t load(const bytes& file, timage& image, int32_t bpp, int32_t flags = 0) {
    TSelector sel = 0;
    GetMem32(sel, int32_t(file.size() + 1));
    if (!file.empty()) std::memcpy(selbase(sel), file.data(), file.size());
    TMemStream32 s;
    s.Init(ptr48_of(sel, 0), int32_t(file.size()));
    const uint16_t code = loadimage(s, image, bpp, flags);
    FreeMem32(sel);
    return code;
}

inline const uint8_t* row_of(const timage& im, uint32_t y) {
    return ptr48(ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl)), uint32_t(im.bpl));
}

// The 32-bit image's current frame as b, g, r, a.
inline rgba_picture pixels32(const timage& im) {
    rgba_picture p{uint32_t(im.sizex), uint32_t(im.sizey), bytes(size_t(im.sizex) * im.sizey * 4)};
    for (uint32_t y = 0; y < p.h; ++y)
        std::memcpy(&p.bgra[size_t(y) * p.w * 4], row_of(im, y), size_t(p.w) * 4);
    return p;
}

// Compares colours (and alpha when `alpha`); reports the first difference.
inline void expect_same(const rgba_picture& got, const rgba_picture& want, bool alpha,
                        const std::string& what) {
    ASSERT_EQ(got.w, want.w) << what;
    ASSERT_EQ(got.h, want.h) << what;
    for (uint32_t y = 0; y < got.h; ++y)
        for (uint32_t x = 0; x < got.w; ++x) {
            const uint8_t *a = got.at(x, y), *b = want.at(x, y);
            const bool same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && (!alpha || a[3] == b[3]);
            ASSERT_TRUE(same) << what << ": pixel " << x << "," << y << " is " << int(a[2]) << ","
                              << int(a[1]) << "," << int(a[0]) << "," << int(a[3]) << ", expected "
                              << int(b[2]) << "," << int(b[1]) << "," << int(b[0]) << "," << int(b[3]);
        }
}

// The current frame of `image32` converted by the library's converter to `bpp` (rows as the
// image at that depth holds them).
inline bytes converted(const timage& image32, int32_t bpp, int32_t flags) {
    timage out{};
    EXPECT_EQ(openimage(out, uint16_t(image32.sizex), uint16_t(image32.sizey), uint16_t(bpp), 1, 0),
              errnoerror);
    const pcnvproc cnv = getcnvproc(32, bpp, (flags & lddither) + cnvimgmd);
    bytes rows;
    const uint32_t rowbytes = uint32_t(image32.sizex) * uint32_t(out.pixel);
    for (uint32_t y = 0; y < uint32_t(image32.sizey); ++y) {
        cnvxpos = 0;
        cnvypos = int32_t(y);
        cnv(ptr48_of(image32.data, uint32_t(image32.imagestart) + y * uint32_t(image32.bpl)),
            ptr48_of(out.data, uint32_t(out.imagestart) + y * uint32_t(out.bpl)),
            uint32_t(image32.sizex) * 4);
        const uint8_t* r = row_of(out, y);
        rows.insert(rows.end(), r, r + rowbytes);
    }
    closeimage(out);
    return rows;
}

inline bytes rows_of(const timage& im) {
    bytes rows;
    const uint32_t rowbytes = uint32_t(im.sizex) * uint32_t(im.pixel);
    for (uint32_t y = 0; y < uint32_t(im.sizey); ++y) {
        const uint8_t* r = row_of(im, y);
        rows.insert(rows.end(), r, r + rowbytes);
    }
    return rows;
}

struct depth_expectation {
    bool alpha = false;        // compare the fourth byte at 32 bits
    bool indexed = false;      // the file's pixels are palette indices (no dithering from them)
    bool fits_palette = false; // it loads at 8 bits
};

// Loads `file` at 32 bits and checks it against `want`, then at 24, 16 and 15 bits (plain and
// dithered) against the library's conversion of the 32-bit result, and at 8 bits through its
// palette (or the refusal of a picture with too many colours).
inline void expect_all_depths(const bytes& file, const rgba_picture& want, depth_expectation e,
                              const std::string& what) {
    timage im32{};
    ASSERT_EQ(load(file, im32, 32), errnoerror) << what;
    ASSERT_EQ(int(im32.bpp), 32) << what;
    expect_same(pixels32(im32), want, e.alpha, what + " at 32 bits");
    for (const int32_t bpp : {24, 16, 15}) {
        for (const int32_t flags : {0, lddither}) {
            timage im{};
            ASSERT_EQ(load(file, im, bpp, flags), errnoerror) << what << " at " << bpp;
            ASSERT_EQ(int(im.bpp), bpp);
            const bytes expect = converted(im32, bpp, e.indexed ? 0 : flags);
            EXPECT_TRUE(rows_of(im) == expect) << what << " at " << bpp << " bits, flags " << flags;
            closeimage(im);
        }
    }
    timage im8{};
    const uint16_t code = load(file, im8, 8);
    if (e.fits_palette) {
        ASSERT_EQ(code, errnoerror) << what << " at 8 bits";
        const uint8_t* pal = ptr48(ptr48_of(im8.data, uint32_t(im8.palstart)), 1024);
        const rgba_picture p32 = pixels32(im32);
        bool same = true;
        for (uint32_t y = 0; y < want.h && same; ++y)
            for (uint32_t x = 0; x < want.w && same; ++x) {
                const uint8_t* c = pal + 4 * row_of(im8, y)[x];
                const uint8_t* w = p32.at(x, y);
                same = c[0] == w[0] && c[1] == w[1] && c[2] == w[2];
            }
        EXPECT_TRUE(same) << what << " at 8 bits: the palette colours differ from the 32-bit pixels";
    } else {
        EXPECT_EQ(code, errfalsebpp) << what << " at 8 bits";
        EXPECT_FALSE(image_opened(im8));
    }
    closeimage(im8);
    closeimage(im32);
}

} // namespace fmtkit
