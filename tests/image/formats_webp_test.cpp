// WebP files (written by libwebp) load at every depth as libwebp decodes them; animations as
// frames with their display times.
#if defined(PELRIN_TEST_HAVE_LIBWEBP) && defined(PELRIN_TEST_HAVE_LIBWEBPMUX) &&                             \
    defined(PELRIN_TEST_HAVE_LIBWEBPDEMUX)
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "image/formats_testkit.h"

namespace {

using namespace fmtkit;

// Decodes with libwebp into BGRA, the byte order rgba_picture holds, so the result compares
// directly with the loader's pixels. The buffer belongs to libwebp, so it is copied before
// WebPFree.
rgba_picture webp_reference(const bytes& file) {
    int w = 0, h = 0;
    uint8_t* p = WebPDecodeBGRA(file.data(), file.size(), &w, &h);
    EXPECT_NE(p, nullptr);
    rgba_picture out{uint32_t(w), uint32_t(h), bytes(p, p + size_t(w) * h * 4)};
    WebPFree(p);
    return out;
}

TEST(WebpFiles, StillPicturesLoadAtEveryDepthAsLibwebpDecodesThem) {
    const rgba_picture pic = drawn(35, 19), alpha = drawn(35, 19, 0, true), few = drawn(35, 19, 30);
    const struct {
        const char* name;
        const rgba_picture& from;
        bool lossless, alpha, fits;
    } cases[] = {
        {"lossy", pic, false, false, false},
        {"lossy with alpha", alpha, false, true, false},
        {"lossless with alpha", alpha, true, true, false},
        {"lossless, 30 colours", few, true, false, true},
    };
    for (const auto& c : cases) {
        uint8_t* out = nullptr;
        const int stride = int(c.from.w * 4);
        // The lossy encoders run at quality 80 and change the pixels, so the expected picture is
        // libwebp's decoding of the finished file and not the drawn one.
        const size_t n =
            c.lossless
                ? WebPEncodeLosslessBGRA(c.from.bgra.data(), int(c.from.w), int(c.from.h), stride, &out)
            : c.alpha
                ? WebPEncodeBGRA(c.from.bgra.data(), int(c.from.w), int(c.from.h), stride, 80, &out)
                : WebPEncodeBGR(
                      bytes([&] {
                          // WebPEncodeBGR takes three bytes a pixel, so the fourth is dropped and
                          // the stride is 35 * 3 = 105. The temporary vector lives until the whole
                          // statement ends, which keeps its data pointer valid during the call.
                          bytes b;
                          for (size_t i = 0; i < c.from.bgra.size(); i += 4)
                              b.insert(b.end(), {c.from.bgra[i], c.from.bgra[i + 1], c.from.bgra[i + 2]});
                          return b;
                      }())
                          .data(),
                      int(c.from.w), int(c.from.h), int(c.from.w * 3), 80, &out);
        ASSERT_GT(n, 0u) << c.name;
        const bytes file(out, out + n);
        WebPFree(out);
        depth_expectation e;
        e.alpha = c.alpha;
        e.fits_palette = c.fits;
        expect_all_depths(file, webp_reference(file), e, c.name);
        timage im{};
        // The first half of a file must be refused as a whole: the load gives errfalseformat and
        // no partly filled image stays open.
        EXPECT_EQ(load(bytes(file.begin(), file.begin() + long(file.size() / 2)), im, 32), errfalseformat)
            << c.name;
        EXPECT_FALSE(image_opened(im));
    }
}

TEST(WebpFiles, AnimationsLoadAsFramesWithTheirTimes) {
    WebPAnimEncoderOptions opt;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&opt));
    WebPAnimEncoder* enc = WebPAnimEncoderNew(24, 16, &opt);
    // The encoder takes the time at which a frame starts, and the fourth stamp is the end of the
    // last one. The frames therefore last 120, 80 and 250 ms.
    const int stamps[] = {0, 120, 200, 450};
    for (int f = 0; f < 3; ++f) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.width = 24, pic.height = 16, pic.use_argb = 1;
        WebPPictureAlloc(&pic);
        // i * 97 reaches 383 * 97 = 37151, below the step of 40000, so a pixel differs from frame
        // to frame. The largest sum, 117151, stays under 24 bits and leaves the alpha at 255.
        for (int i = 0; i < 24 * 16; ++i) pic.argb[i] = 0xFF000000u | uint32_t(i * 97 + f * 40000);
        WebPConfig cfg;
        WebPConfigInit(&cfg);
        cfg.lossless = 1;
        ASSERT_TRUE(WebPAnimEncoderAdd(enc, &pic, stamps[f], &cfg));
        WebPPictureFree(&pic);
    }
    // A null picture ends the animation; its stamp gives the last frame its length.
    WebPAnimEncoderAdd(enc, nullptr, stamps[3], nullptr);
    WebPData data;
    WebPDataInit(&data);
    ASSERT_TRUE(WebPAnimEncoderAssemble(enc, &data));
    WebPAnimEncoderDelete(enc);
    const bytes file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);

    WebPAnimDecoderOptions dopt;
    WebPAnimDecoderOptionsInit(&dopt);
    dopt.color_mode = MODE_BGRA;
    // The decoder reads through this pointer without a copy, so `file` must outlive it.
    const WebPData wd{file.data(), file.size()};
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &dopt);
    timage im{};
    ASSERT_EQ(load(file, im, 32), errnoerror);
    ASSERT_EQ(int(im.numofimages), 3);
    for (uint16_t f = 0; f < 3; ++f) {
        uint8_t* pix = nullptr;
        int stamp = 0;
        // The decoder returns the whole composed canvas in a buffer of its own that the next call
        // reuses, hence the copy into the expected picture.
        ASSERT_TRUE(WebPAnimDecoderGetNext(dec, &pix, &stamp));
        ASSERT_EQ(setsubimage(im, f), errnoerror);
        expect_same(pixels32(im), rgba_picture{24, 16, bytes(pix, pix + 24 * 16 * 4)}, true,
                    "frame " + std::to_string(f));
        EXPECT_EQ(frame_delay_ms(im, f), stamps[f + 1] - stamps[f]) << f;
    }
    WebPAnimDecoderDelete(dec);
    closeimage(im);
}

} // namespace
#else
#include <gtest/gtest.h>

// Without it this build cannot make or check such files; the reason is shown.
TEST(WebpFiles, NeedTheWebpLibraries) { GTEST_SKIP() << "skipped: this build has no WebP library (libwebp with its mux and demux parts)"; }
#endif
