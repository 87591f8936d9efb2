// JPEG files (written by TurboJPEG) load at every depth exactly as TurboJPEG decodes them.
#ifdef PELRIN_TEST_HAVE_LIBTURBOJPEG
#include <turbojpeg.h>

#include "image/formats_testkit.h"

namespace {

using namespace fmtkit;

struct jpeg_case {
    const char* name;
    int subsamp;
    int flags;
    bool cmyk;
};

bytes compress(const rgba_picture& p, const jpeg_case& c) {
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bytes src = p.bgra;
    int pf = TJPF_BGRX;
    if (c.cmyk) {
        // Inks from the colours, in the inverted form Adobe's writers use: c' = r, ...; k' = 200.
        for (size_t i = 0; i < size_t(p.w) * p.h; ++i) {
            const uint8_t* q = &p.bgra[i * 4];
            src[i * 4] = q[2], src[i * 4 + 1] = q[1], src[i * 4 + 2] = q[0],
                    src[i * 4 + 3] = uint8_t(150 + (i % 100));
        }
        pf = TJPF_CMYK;
    }
    EXPECT_EQ(tjCompress2(h, src.data(), int(p.w), 0, int(p.h), pf, &out, &size, c.subsamp, 85, c.flags), 0)
        << tjGetErrorStr2(h);
    bytes file(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return file;
}

// TurboJPEG's own decode, as b, g, r, 255; CMYK files through its CMYK output and the
// conversion of inverted inks (r = c' k' / 255, rounded).
rgba_picture reference(const bytes& file, bool cmyk) {
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, ss = 0, cs = 0;
    EXPECT_EQ(tjDecompressHeader3(h, file.data(), file.size(), &w, &hh, &ss, &cs), 0);
    rgba_picture p{uint32_t(w), uint32_t(hh), bytes(size_t(w) * hh * 4)};
    EXPECT_EQ(
        tjDecompress2(h, file.data(), file.size(), p.bgra.data(), w, 0, hh, cmyk ? TJPF_CMYK : TJPF_BGRX, 0),
        0)
        << tjGetErrorStr2(h);
    for (size_t i = 0; i < size_t(w) * hh; ++i) {
        uint8_t* q = &p.bgra[i * 4];
        if (cmyk) {
            const uint32_t c = q[0], m = q[1], y = q[2], k = q[3];
            q[0] = uint8_t((y * k + 127) / 255), q[1] = uint8_t((m * k + 127) / 255),
            q[2] = uint8_t((c * k + 127) / 255);
        }
        q[3] = 255;
    }
    tjDestroy(h);
    return p;
}

TEST(JpegFiles, LoadAtEveryDepthAsTurboJpegDecodesThem) {
    const jpeg_case cases[] = {
        {"baseline 4:2:0", TJSAMP_420, 0, false},
        {"baseline 4:4:4", TJSAMP_444, 0, false},
        {"progressive 4:2:2", TJSAMP_422, TJFLAG_PROGRESSIVE, false},
        {"greyscale", TJSAMP_GRAY, 0, false},
        {"CMYK", TJSAMP_444, 0, true},
    };
    // An odd size, so that partial blocks and chroma edges are decoded too.
    const rgba_picture pic = drawn(37, 23);
    for (const jpeg_case& c : cases) {
        const bytes file = compress(pic, c);
        depth_expectation e;
        e.indexed = e.fits_palette = c.subsamp == TJSAMP_GRAY;
        expect_all_depths(file, reference(file, c.cmyk), e, c.name);
        timage im{};
        ASSERT_EQ(load(file, im, 0, ldauto), errnoerror);
        EXPECT_EQ(int(im.bpp), c.subsamp == TJSAMP_GRAY ? 8 : 24) << c.name;
        EXPECT_EQ(last_loaded_format(), picture_format::jpeg);
        closeimage(im);
    }
}

// The file with an EXIF block naming `orientation` after its start marker (little- or big-endian).
bytes with_orientation(const bytes& jpeg, uint16_t orientation, bool little) {
    const auto u16 = [&](uint16_t v) { return little ? bytes{uint8_t(v), uint8_t(v >> 8)} : bytes{uint8_t(v >> 8), uint8_t(v)}; };
    const auto u32 = [&](uint32_t v) {
        bytes a = u16(uint16_t(little ? v : v >> 16)), b = u16(uint16_t(little ? v >> 16 : v));
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    bytes tiff = little ? bytes{'I', 'I'} : bytes{'M', 'M'};
    for (const bytes& part : {u16(42), u32(8), u16(2), u16(0x010F), u16(2), u32(4), u32(0x61626364), u16(0x0112),
                              u16(3), u32(1), u16(orientation), u16(0), u32(0)})
        tiff.insert(tiff.end(), part.begin(), part.end());
    bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    app1[2] = uint8_t((app1.size() - 2) >> 8), app1[3] = uint8_t(app1.size() - 2);
    bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The upright picture from the stored one, by the orientation's definition: where the stored
// picture's first row and first column end up.
rgba_picture upright(const rgba_picture& s, int o) {
    const bool turned = o >= 5;
    rgba_picture u{turned ? s.h : s.w, turned ? s.w : s.h, bytes(s.bgra.size())};
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            // (x, y) stored goes to (ux, uy) shown.
            uint32_t ux = x, uy = y;
            switch (o) {
            case 2: ux = s.w - 1 - x; break;
            case 3: ux = s.w - 1 - x, uy = s.h - 1 - y; break;
            case 4: uy = s.h - 1 - y; break;
            case 5: ux = y, uy = x; break;
            case 6: ux = s.h - 1 - y, uy = x; break; // a quarter turn clockwise
            case 7: ux = s.h - 1 - y, uy = s.w - 1 - x; break;
            case 8: ux = y, uy = s.w - 1 - x; break; // a quarter turn anticlockwise
            default: break;
            }
            std::memcpy(&u.bgra[(size_t(uy) * u.w + ux) * 4], s.at(x, y), 4);
        }
    return u;
}

TEST(JpegFiles, TheExifOrientationIsApplied) {
    const rgba_picture pic = drawn(21, 13);
    for (const bool grey : {false, true}) {
        const bytes plain = compress(pic, {"", grey ? TJSAMP_GRAY : TJSAMP_444, 0, false});
        const rgba_picture stored = reference(plain, false);
        for (uint16_t o = 1; o <= 8; ++o) {
            const bytes file = with_orientation(plain, o, o % 2 == 0);
            depth_expectation e;
            e.indexed = e.fits_palette = grey;
            expect_all_depths(file, upright(stored, o), e, "orientation " + std::to_string(o) + (grey ? " grey" : ""));
        }
    }
    // An orientation outside 1 ... 8, or a block cut short, leaves the picture as stored.
    const bytes plain = compress(pic, {"", TJSAMP_444, 0, false});
    bytes cut = with_orientation(plain, 6, true);
    cut[5] = 20; // the block's length: it ends inside the directory
    for (const bytes& file : {with_orientation(plain, 9, true), cut}) {
        timage im{};
        ASSERT_EQ(load(file, im, 32), errnoerror);
        EXPECT_EQ(im.sizex, 21);
        closeimage(im);
    }
}

TEST(JpegFiles, DamagedFilesFailAndLeaveTheImageAsItWas) {
    const bytes good = compress(drawn(40, 30), {"", TJSAMP_420, 0, false});
    bytes huge = good; // the frame header's sides made 60000 x 60000
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    bytes zero_side = good;
    for (size_t i = 2; i + 8 < zero_side.size(); ++i)
        if (zero_side[i] == 0xFF && zero_side[i + 1] == 0xC0) {
            zero_side[i + 5] = 0, zero_side[i + 6] = 0;
            break;
        }
    const struct {
        const char* name;
        bytes file;
        uint16_t code;
    } cases[] = {
        {"cut in the scan", bytes(good.begin(), good.begin() + long(good.size() / 2)), errfalseend},
        {"cut in the headers", bytes(good.begin(), good.begin() + 100), errfalseend},
        {"60000 x 60000", huge, errtoolarge},
        {"60000 x 60000 in 200 bytes", bytes(huge.begin(), huge.begin() + 200), errfalseend},
        {"a side of zero", zero_side, errfalseformat},
    };
    for (const auto& c : cases) {
        timage im{};
        ASSERT_EQ(openimage(im, 40, 30, 16, 1, 0), errnoerror);
        const TSelector before = im.data;
        FillChar32(ptr48_of(im.data, 0), uint32_t(im.size), 0x5A);
        EXPECT_EQ(load(c.file, im, 32), c.code) << c.name;
        EXPECT_TRUE(image_opened(im) && im.data == before && im.bpp == 16) << c.name;
        EXPECT_EQ(row_of(im, 29)[79], 0x5A) << c.name;
        closeimage(im);
        timage none{};
        EXPECT_EQ(load(c.file, none, 32), c.code) << c.name;
        EXPECT_FALSE(image_opened(none)) << c.name;
        // The decoder, kept from load to load, is whole again for the next file.
        ASSERT_EQ(load(good, none, 32), errnoerror) << "after " << c.name;
        expect_same(pixels32(none), reference(good, false), false, std::string("after ") + c.name);
        closeimage(none);
    }
}

} // namespace
#else
#include <gtest/gtest.h>

// Without it this build cannot make or check such files; the reason is shown.
TEST(JpegFiles, NeedTheJpegLibraries) { GTEST_SKIP() << "skipped: this build has no JPEG library (libjpeg-turbo and its TurboJPEG reference decoder)"; }
#endif
