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
    }
}

} // namespace
#endif
