// GIF files (written by giflib): frames composed as a viewer shows them, delays, palettes and the
// transparent colour; damaged files.
#ifdef PELRIN_TEST_HAVE_LIBGIF
#include <gif_lib.h>

#include "image/formats_testkit.h"
#include "pelrin/image/formats/formats.h"

namespace {

using namespace fmtkit;

// One frame to be written. The pixels must hold w * h indices, because write_gif takes row y from
// offset y * w and hands w of them to giflib.
struct gif_frame {
    int left, top, w, h;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    int delay_cs = 0;
    bool interlace = false;
    std::vector<GifColorType> local; // empty: the global palette
    bytes pixels;                    // w x h indices
};

// A whole file to be written. With an empty global palette no global colour table goes out, so the
// frames then need palettes of their own.
struct gif_spec {
    int w, h, background = 0;
    std::vector<GifColorType> global;
    std::vector<gif_frame> frames;
    int control_bytes = 4; // the graphic control blocks' length (4 is right)
};

// The output callback for giflib. UserData is the buffer given to EGifOpen, and returning n
// reports that the whole block was taken; a smaller count would count as a write error.
int to_vector(GifFileType* gif, const GifByteType* b, int n) {
    auto* out = static_cast<bytes*>(gif->UserData);
    out->insert(out->end(), b, b + n);
    return n;
}

// Colour tables in a GIF hold a power of two entries, and GifMakeMapObject refuses other counts,
// so the list is filled up with black: 5 colours become 8, and an empty list becomes 2. The caller
// frees the map.
ColorMapObject* map_of(const std::vector<GifColorType>& c) {
    int n = 2;
    while (n < int(c.size())) n *= 2;
    std::vector<GifColorType> padded(c);
    padded.resize(size_t(n), GifColorType{0, 0, 0});
    return GifMakeMapObject(n, padded.data());
}

// Encodes the frames in the order the format demands: screen, then for each frame its control
// block, descriptor and rows. The buffer is complete after EGifCloseFile, which adds the trailer,
// so it is returned after that call.
bytes write_gif(const gif_spec& s) {
    bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, to_vector, &err);
    // The version goes out with the screen descriptor, so it must be chosen before that. Graphic
    // control blocks belong to GIF89a.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = s.global.empty() ? nullptr : map_of(s.global);
    EGifPutScreenDesc(gif, s.w, s.h, 8, s.background, global);
    for (const gif_frame& f : s.frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delay_cs, f.transparent};
        // The control block packs into 4 bytes. The fifth stays zero and gives a control_bytes of
        // 5 something valid to read.
        GifByteType ext[5] = {};
        EGifGCBToExtension(&gcb, ext);
        // A graphic control block applies to the image that follows it, so it is written ahead of
        // the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, s.control_bytes, ext);
        ColorMapObject* local = f.local.empty() ? nullptr : map_of(f.local);
        EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlace, local);
        // Interlaced frames take their rows in the four passes' order.
        std::vector<int> order;
        // The encoder writes lines in the order it is given them and does not interlace by itself.
        // For 15 rows the passes are 0, 8, then 4, 12, then 2, 6, 10, 14, then the odd rows.
        if (f.interlace) {
            for (int p = 0, start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; p < 4; ++p)
                for (int y = start[p]; y < f.h; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.h; ++y) order.push_back(y);
        }
        for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(&f.pixels[size_t(y) * f.w]), f.w);
        // EGifPutImageDesc made its own copy of the map, so this one can go as soon as the rows
        // are written.
        if (local) GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &err);
    if (global) GifFreeMapObject(global);
    return out;
}

// The frames as a viewer shows them, from giflib's own decode of the file: the canvas starts
// as the background (transparent with the first transparent frame's colour, else the screen's
// background colour), frames are drawn without their transparent pixels, then disposed.
std::vector<rgba_picture> composed(const bytes& file) {
    struct in_t {
        const bytes* b;
        size_t pos;
    } in{&file, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(
        &in,
        [](GifFileType* g, GifByteType* out, int n) {
            // Near the end of the file the count is clamped to what is left. A short count tells
            // giflib that the data ran out and keeps the copy inside the buffer.
            auto* i = static_cast<in_t*>(g->UserData);
            const int k = int(std::min<size_t>(size_t(n), i->b->size() - i->pos));
            std::memcpy(out, i->b->data() + i->pos, size_t(k));
            i->pos += size_t(k);
            return k;
        },
        &err);
    // DGifSlurp reads all frames at once and puts interlaced rows back in order, so RasterBits
    // below is indexed plainly from top to bottom.
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    const uint32_t w = uint32_t(gif->SWidth), h = uint32_t(gif->SHeight);
    uint8_t bg[4] = {0, 0, 0, 255};
    bool found = false;
    // The search stops at the first frame with a transparent index. In animation() that is frame 1
    // with index 5, so the canvas starts as blue 190, green 199, red 185 with alpha 0.
    for (int i = 0; i < gif->ImageCount && !found; ++i) {
        GraphicsControlBlock g;
        if (DGifSavedExtensionToGCB(gif, i, &g) == GIF_OK && g.TransparentColor >= 0) {
            // A frame's own palette goes before the global one, here as in the drawing below; the
            // same index may mean another colour in each.
            const ColorMapObject* m = gif->SavedImages[i].ImageDesc.ColorMap
                                          ? gif->SavedImages[i].ImageDesc.ColorMap
                                          : gif->SColorMap;
            const GifColorType c = m->Colors[g.TransparentColor];
            bg[0] = c.Blue, bg[1] = c.Green, bg[2] = c.Red, bg[3] = 0;
            found = true;
        }
    }
    // Without a transparent frame the background stays opaque, since bg[3] is still 255. This path
    // reads the global palette, so the file must have one.
    if (!found) {
        const GifColorType c = gif->SColorMap->Colors[gif->SBackGroundColor];
        bg[0] = c.Blue, bg[1] = c.Green, bg[2] = c.Red;
    }
    rgba_picture canvas{w, h, bytes(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h; ++i) std::memcpy(&canvas.bgra[i * 4], bg, 4);
    std::vector<rgba_picture> frames;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& si = gif->SavedImages[i];
        // These values stand for a frame without a control block: nothing is transparent and the
        // frame stays on the canvas.
        GraphicsControlBlock g{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &g);
        const ColorMapObject* m = si.ImageDesc.ColorMap ? si.ImageDesc.ColorMap : gif->SColorMap;
        // Taken before the frame is drawn, because DISPOSE_PREVIOUS has to bring back exactly this
        // state.
        const rgba_picture before = canvas;
        const GifImageDesc& d = si.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int cx = d.Left + x, cy = d.Top + y, idx = si.RasterBits[size_t(y) * d.Width + x];
                // Clipping is needed at the right and bottom edges alone, as a GIF stores offsets
                // unsigned. A frame at left 10 with width 25 on a canvas of 30 keeps columns 10 to
                // 29 and loses five.
                if (cx >= int(w) || cy >= int(h) || idx == g.TransparentColor) continue;
                uint8_t* q = &canvas.bgra[(size_t(cy) * w + size_t(cx)) * 4];
                q[0] = m->Colors[idx].Blue, q[1] = m->Colors[idx].Green, q[2] = m->Colors[idx].Red,
                q[3] = 255;
            }
        // The picture is kept before disposal, which changes what the next frame is drawn over and
        // not what this one shows.
        frames.push_back(canvas);
        // The frame's whole rectangle is cleared, including places where its transparent pixels
        // let the older picture through.
        if (g.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top; y < d.Top + d.Height && y < int(h); ++y)
                for (int x = d.Left; x < d.Left + d.Width && x < int(w); ++x)
                    std::memcpy(&canvas.bgra[(size_t(y) * w + size_t(x)) * 4], bg, 4);
        } else if (g.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    DGifCloseFile(gif, &err);
    return frames;
}

// The sums wrap at 256. As 37 is odd, the red values differ for up to 256 entries, so two indices
// never share a colour. Entry 1 with seed 0 is red 37, green 91, blue 242.
std::vector<GifColorType> colours(int n, int seed) {
    std::vector<GifColorType> c;
    for (int i = 0; i < n; ++i)
        c.push_back(GifColorType{uint8_t(i * 37 + seed), uint8_t(i * 91 + seed * 3), uint8_t(255 - i * 13)});
    return c;
}

// Indices run from 0 to 15. The i / w term shifts the pattern from row to row, so rows differ even
// at a width of 16; at width 30 and seed 0, pixel 1 is 7 and pixel 30 is 3.
gif_frame frame(int left, int top, int w, int h, int disposal, int transparent, int delay, int seed) {
    gif_frame f{left, top, w, h, disposal, transparent, delay, false, {}, {}};
    for (int i = 0; i < w * h; ++i) f.pixels.push_back(uint8_t((i * 7 + seed + i / w) % 16));
    return f;
}

// Frames of every disposal over a canvas, some reaching past its edge; frame 3 with its own palette.
gif_spec animation(bool local_palette) {
    gif_spec s{30, 20, 2, colours(16, 0), {}};
    // This frame covers the whole canvas. The background therefore first shows where frame 1 is
    // disposed, in columns 4 to 15 and rows 3 to 11, and frame 2 partly overlaps that hole.
    s.frames.push_back(frame(0, 0, 30, 20, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 10, 0));
    s.frames.push_back(frame(4, 3, 12, 9, DISPOSE_BACKGROUND, 5, 25, 1));
    s.frames.push_back(frame(10, 8, 25, 15, DISPOSE_PREVIOUS, 3, 0, 2));
    s.frames.push_back(frame(2, 12, 9, 7, DISPOSE_DO_NOT, 5, 100, 3));
    s.frames[2].interlace = true;
    if (local_palette) s.frames[3].local = colours(16, 50);
    return s;
}

// At 32 bits the frames are compared with the expected pictures. At other depths they are compared
// with the file's own 32-bit load, converted, so a caller must also run 32 for the result to be
// tied to giflib's decode.
void expect_frames(const bytes& file, const std::vector<rgba_picture>& want, int32_t bpp,
                   const std::string& what) {
    timage im{};
    ASSERT_EQ(load(file, im, bpp), errnoerror) << what;
    ASSERT_EQ(size_t(im.numofimages), want.size()) << what;
    timage im32{};
    if (bpp != 32) {
        ASSERT_EQ(load(file, im32, 32), errnoerror);
    }
    for (uint16_t f = 0; f < want.size(); ++f) {
        if (want.size() > 1) { // a still image has no frames to pick
            ASSERT_EQ(setsubimage(im, f), errnoerror);
        }
        const std::string w = what + " frame " + std::to_string(f);
        if (bpp == 32) {
            expect_same(pixels32(im), want[f], true, w);
        } else {
            // Both images must stand on the same frame before their rows are compared.
            if (want.size() > 1) setsubimage(im32, f);
            EXPECT_TRUE(rows_of(im) == converted(im32, bpp, 0)) << w << " at " << bpp << " bits";
        }
    }
    closeimage(im32);
    closeimage(im);
}

TEST(GifFiles, AnimationFramesAreComposedAsAViewerShowsThem) {
    const bytes file = write_gif(animation(true));
    const std::vector<rgba_picture> want = composed(file);
    ASSERT_EQ(want.size(), 4u);
    for (const int32_t bpp : {32, 24, 16, 15}) expect_frames(file, want, bpp, "animation");

    timage im{};
    ASSERT_EQ(load(file, im, 32), errnoerror);
    EXPECT_TRUE(im.flags & imalpha);
    // The file counts delays in hundredths of a second and the loader reports milliseconds, so 25
    // becomes 250.
    const uint16_t delays[] = {100, 250, 0, 1000};
    for (uint16_t f = 0; f < 4; ++f) EXPECT_EQ(frame_delay_ms(im, f), delays[f]) << f;
    closeimage(im);
    // At 8 bits the last frame's own palette cannot be shown beside the pixels it leaves.
    EXPECT_EQ(load(file, im, 8), errfalsebpp);
    // The image was closed before the refused load and must still be closed after it.
    EXPECT_FALSE(image_opened(im));
}

TEST(GifFiles, AtEightBitsFramesKeepIndicesPaletteAndTransparentIndex) {
    const bytes file = write_gif(animation(false));
    const std::vector<rgba_picture> want = composed(file);
    timage im{};
    ASSERT_EQ(load(file, im, 8), errnoerror);
    ASSERT_EQ(int(im.numofimages), 4);
    for (uint16_t f = 0; f < 4; ++f) {
        ASSERT_EQ(setsubimage(im, f), errnoerror);
        EXPECT_TRUE(im.flags & imsprite);
        // Frame 1 names index 5 and frame 2 names 3, yet one index serves the whole image.
        EXPECT_EQ(uint32_t(im.transcol), 5u) << "the first transparent index";
        const uint8_t* pal = ptr48(ptr48_of(im.data, uint32_t(im.palstart)), 1024);
        for (uint32_t y = 0; y < want[f].h; ++y)
            for (uint32_t x = 0; x < want[f].w; ++x) {
                const uint8_t i = row_of(im, y)[x];
                const uint8_t* w = want[f].at(x, y);
                // A transparent pixel is checked by index, an opaque one by its palette colour,
                // stored as blue, green, red in four-byte entries.
                if (w[3] == 0) {
                    ASSERT_EQ(i, 5) << f << ": " << x << "," << y;
                } else {
                    ASSERT_TRUE(pal[4 * i] == w[0] && pal[4 * i + 1] == w[1] && pal[4 * i + 2] == w[2])
                        << f << ": " << x << "," << y;
                }
            }
    }
    closeimage(im);
    ASSERT_EQ(load(file, im, 0, ldauto), errnoerror);
    EXPECT_EQ(int(im.bpp), 8);
    closeimage(im);
}

TEST(GifFiles, StillPicturesLoadAtEveryDepth) {
    gif_spec s{
        33, 17, 0, colours(16, 9), {frame(0, 0, 33, 17, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, 0, 4)}};
    s.frames[0].interlace = true;
    const bytes file = write_gif(s);
    depth_expectation e;
    e.indexed = false; // composed colours
    e.fits_palette = true;
    expect_all_depths(file, composed(file)[0], e, "still GIF");
}

// A still picture shows its one frame whatever disposal it names: whole and opaque, or smaller
// than the screen and with a transparent colour, so that the background shows around it.
TEST(GifFiles, StillPicturesShowTheirFrameWhateverTheDisposal) {
    // The expected picture is taken before disposal, so it is the same for all four modes. The
    // smaller frame covers columns 3 to 11 and rows 2 to 8.
    for (const int disposal : {DISPOSAL_UNSPECIFIED, DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS})
        for (const bool whole : {true, false}) {
            gif_spec s{20, 12, 1, colours(16, 3), {}};
            s.frames.push_back(whole ? frame(0, 0, 20, 12, disposal, NO_TRANSPARENT_COLOR, 0, 5)
                                     : frame(3, 2, 9, 7, disposal, 4, 0, 5));
            const bytes file = write_gif(s);
            const std::string what = "disposal " + std::to_string(disposal) + (whole ? " whole" : " part");
            const std::vector<rgba_picture> want = composed(file);
            for (const int32_t bpp : {32, 24, 16}) expect_frames(file, want, bpp, what);
            timage im{};
            // At 8 bits the file's own indices must come through, the transparent index 4
            // included.
            ASSERT_EQ(load(file, im, 8), errnoerror) << what;
            const gif_frame& f = s.frames[0];
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x)
                    ASSERT_EQ(row_of(im, uint32_t(f.top + y))[f.left + x], f.pixels[size_t(y * f.w + x)])
                        << what << ": " << x << "," << y;
            closeimage(im);
        }
}

TEST(GifFiles, DamagedFilesFail) {
    const bytes good = write_gif(animation(false));
    // The single 2 x 2 frame is tiny and the file is whole, so the refusal has to come from the
    // canvas size: 3.6 billion pixels, or 14.4 billion bytes at 32 bits.
    bytes giant = write_gif(gif_spec{60000, 60000, 0, colours(4, 0), {frame(0, 0, 2, 2, 0, -1, 0, 0)}});
    const struct {
        const char* name;
        bytes file;
        uint16_t code;
    } cases[] = {
        {"cut in the first frame", bytes(good.begin(), good.begin() + 60), errfalseend},
        {"cut in the screen header", bytes(good.begin(), good.begin() + 10), errfalseend},
        {"a 60000 x 60000 canvas", giant, errtoolarge},
    };
    for (const auto& c : cases) {
        timage im{};
        EXPECT_EQ(load(c.file, im, 32), c.code) << c.name;
        EXPECT_FALSE(image_opened(im)) << c.name;
    }
    // A control block of the wrong length is passed over: the frame shows with no delay.
    gif_spec odd = animation(false);
    // Frame 1 is the one checked below because its delay of 25 would show as 250 if the block were
    // read.
    odd.control_bytes = 5;
    timage shown{};
    ASSERT_EQ(load(write_gif(odd), shown, 32), errnoerror);
    EXPECT_EQ(frame_delay_ms(shown, 1), 0);
    closeimage(shown);
    // A file that ends after a whole frame, without its trailer, is taken as viewers take it.
    timage im{};
    // Dropping the last byte removes just the trailer that EGifCloseFile wrote.
    EXPECT_EQ(load(bytes(good.begin(), good.end() - 1), im, 32), errnoerror);
    EXPECT_EQ(int(im.numofimages), 4);
    closeimage(im);
}

} // namespace
#else
#include <gtest/gtest.h>

// Without it this build cannot make or check such files; the reason is shown.
TEST(GifFiles, NeedTheGifLibrary) { GTEST_SKIP() << "skipped: this build has no GIF library (giflib)"; }
#endif
