// Decoding picture files of each format into 32-bit pixels: loadimage beside the format's library
// called directly (TurboJPEG, giflib, libwebp, stb_image) and beside SDL2_image loading the same
// file and converting it to XRGB8888. Every side gets the file in memory and makes its own
// output block each time, as an application loading a picture does. Decoder objects that a
// side keeps from load to load are kept on both: loadimage keeps one JPEG decoder per thread,
// so the TurboJPEG run makes its handle once, outside the timed loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pelrin/all.h"
#include "pelrin/core/images.h"
#include "pelrin/image/formats/formats.h"

#if PELRIN_BENCH_HAVE_LIBTURBOJPEG
#include <turbojpeg.h>
#endif
#if PELRIN_BENCH_HAVE_LIBGIF
#include <gif_lib.h>
#endif
#if PELRIN_BENCH_HAVE_LIBWEBP
#include <webp/decode.h>
#include <webp/encode.h>
#endif
#if PELRIN_BENCH_HAVE_STB
#include <stb/stb_image.h>
#endif
#if PELRIN_BENCH_HAVE_SDL2_IMAGE
#include <SDL_image.h>
#endif

using namespace pelrin;

namespace {

using bytes = std::vector<uint8_t>;
// W and H are unsigned, so the products built from them below are unsigned too. The TGA header
// stores each as two bytes, which holds for sizes up to 65535.
constexpr uint32_t W = 1024, H = 768;
const std::string size_name = "1024x768";

// A photo-like picture as blue, green, red, 255.
const bytes& photo() {
    // Filled on the first call and returned as it is afterwards. The fixed seed 7 makes the noise
    // repeat from run to run, so the encoded files stay comparable.
    static bytes px;
    if (!px.empty()) return px;
    std::mt19937 rng(7);
    px.resize(size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            uint8_t* p = &px[(size_t(y) * W + x) * 4];
            const double fx = x / double(W), fy = y / double(H);
            // The waves stay within 28..228 for blue, 38..218 for green and 48..208 for red. With
            // the noise of -3..3 added, the clamp below has nothing to cut unless an amplitude is
            // raised.
            const double c[3] = {128 + 100 * std::sin(6.0 * fx + 2.0 * fy),
                                 128 + 90 * std::cos(4.0 * fy - 3.0 * fx),
                                 128 + 80 * std::sin(9.0 * fx * fy + 1.0)};
            for (int k = 0; k < 3; ++k) {
                const int v = int(c[k]) + int(rng() % 7) - 3;
                p[k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            p[3] = 255;
        }
    return px;
}

// The photo as an image of `bpp` bits (8: a 3-3-2 palette).
timage photo_image(int32_t bpp) {
    // The caller owns the image and must pass it to closeimage. `bpp` has to be 8 or 24, because
    // every depth other than 8 is written below as three bytes a pixel.
    timage im{};
    openimage(im, W, H, uint16_t(bpp), 1, impalette);
    const bytes& px = photo();
    if (bpp == 8) {
        // 256 entries of four bytes, stored blue, green, red, 0. Index 185 is 101 110 01 in
        // binary: red 5 * 255 / 7 = 182, green 6 * 255 / 7 = 218, blue 1 * 85 = 85.
        uint8_t* pal = ptr48(ptr48_of(im.data, uint32_t(im.palstart)), 1024);
        for (uint32_t i = 0; i < 256; ++i)
            pal[4 * i + 2] = uint8_t((i >> 5) * 255 / 7), pal[4 * i + 1] = uint8_t((i >> 2 & 7) * 255 / 7),
                        pal[4 * i] = uint8_t((i & 3) * 85), pal[4 * i + 3] = 0;
    }
    // Rows are stepped by the image's own bpl rather than by W times the pixel size, so padding at
    // the end of a row would do no harm.
    for (uint32_t y = 0; y < H; ++y) {
        uint8_t* row =
            ptr48(ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl)), uint32_t(im.bpl));
        for (uint32_t x = 0; x < W; ++x) {
            // For 8 bits the top three bits of red and green and the top two of blue form the
            // index. Red 200, green 100, blue 50 give 6 << 5 | 3 << 2 | 0 = 204, whose palette
            // colour is 218, 109, 0.
            const uint8_t* p = &px[(size_t(y) * W + x) * 4];
            if (bpp == 8)
                row[x] = uint8_t((p[2] >> 5) << 5 | (p[1] >> 5) << 2 | p[0] >> 6);
            else
                std::memcpy(row + x * 3, p, 3);
        }
    }
    return im;
}

// Encodes with Pelrin's own saveimage and reads the file back, so each side decodes identical
// bytes. If the file can't be opened, the result is an empty vector.
bytes saved(const std::string& ext, int32_t bpp) {
    timage im = photo_image(bpp);
    const std::string path = "/tmp/pelrin_bench_picture." + ext;
    saveimage(path, im, 90);
    closeimage(im);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    bytes out;
    if (f) {
        // An int, not a byte: EOF has to stay distinct from a data byte of 255.
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
        std::fclose(f);
    }
    std::remove(path.c_str());
    return out;
}

// An uncompressed 24-bit TGA of the photo, bottom row first.
bytes make_tga() {
    bytes t(18, 0);
    // Type 2 is uncompressed true colour. The sizes are low byte first: 1024 becomes 0, 4 and 768
    // becomes 0, 3. Byte 17 stays 0, which puts the origin at the bottom left and is why the rows
    // below run upwards.
    t[2] = 2, t[12] = W & 255, t[13] = W >> 8, t[14] = H & 255, t[15] = H >> 8, t[16] = 24;
    const bytes& px = photo();
    // The test comes before the decrement, so the unsigned y takes the values 767 down to 0 and
    // the loop ends without using a wrapped value.
    for (uint32_t y = H; y-- > 0;)
        for (uint32_t x = 0; x < W; ++x)
            t.insert(t.end(), &px[(size_t(y) * W + x) * 4], &px[(size_t(y) * W + x) * 4] + 3);
    return t;
}

#if PELRIN_BENCH_HAVE_LIBGIF
// giflib's write callback: UserData is the vector given to EGifOpen, and returning n reports that
// everything was taken.
int gif_out(GifFileType* g, const GifByteType* b, int n) {
    static_cast<bytes*>(g->UserData)->insert(static_cast<bytes*>(g->UserData)->end(), b, b + n);
    return n;
}
bytes make_gif() {
    timage im = photo_image(8);
    bytes out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gif_out, &err);
    GifColorType cols[256];
    const uint8_t* pal = ptr48(ptr48_of(im.data, uint32_t(im.palstart)), 1024);
    // The palette is stored blue first and giflib's colour is red first, hence the reversed
    // indices.
    for (int i = 0; i < 256; ++i) cols[i] = GifColorType{pal[4 * i + 2], pal[4 * i + 1], pal[4 * i]};
    ColorMapObject* map = GifMakeMapObject(256, cols);
    // The colour map goes in as the global one; the image descriptor that follows has no map of
    // its own (nullptr) and isn't interlaced, so the lines are put in plain top-to-bottom order.
    EGifPutScreenDesc(g, W, H, 8, 0, map);
    EGifPutImageDesc(g, 0, 0, W, H, false, nullptr);
    for (uint32_t y = 0; y < H; ++y)
        EGifPutLine(g, ptr48(ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl)), W), W);
    // Closing writes the end of the file through gif_out, so `out` is complete only after this
    // call.
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    closeimage(im);
    return out;
}
#endif

// `op` is both the first part of the benchmark's name and the key by which registration picks the
// peers, so renaming one means changing the comparisons there.
struct picture_file {
    const char* op;
    bytes data;
    const char* sdl_type; // SDL2_image's name for files without a signature
};

const std::vector<picture_file>& files() {
    // The registered benchmarks keep pointers to these elements, so the vector must not grow or
    // change once it has been returned.
    static std::vector<picture_file> all;
    if (!all.empty()) return all;
    all.push_back({"load_jpeg", saved("jpg", 24), nullptr});
#if PELRIN_BENCH_HAVE_LIBGIF
    all.push_back({"load_gif", make_gif(), nullptr});
#endif
    all.push_back({"load_bmp", saved("bmp", 24), nullptr});
    all.push_back({"load_tga", make_tga(), "TGA"});
    all.push_back({"load_pcx", saved("pcx", 8), nullptr});
#if PELRIN_BENCH_HAVE_LIBWEBP
    {
        // The encoder allocates the output itself; the bytes are copied into the vector before
        // WebPFree releases it.
        uint8_t* out = nullptr;
        const size_t n = WebPEncodeBGRA(photo().data(), W, H, W * 4, 80, &out);
        all.push_back({"load_webp", bytes(out, out + n), nullptr});
        WebPFree(out);
    }
#endif
    return all;
}

void bm_pelrin(benchmark::State& st, const picture_file* f) {
    TSelector sel = 0;
    // loadimage's stream reads from a selector block, so the file is copied into one once, before
    // timing starts.
    GetMem32(sel, int32_t(f->data.size()));
    std::memcpy(selbase(sel), f->data.data(), f->data.size());
    for (auto _ : st) {
        // Image and stream are new in each pass, so reading starts at the first byte again.
        // closeimage is inside the loop, which puts the release of the pixels in the measured
        // time, as the frees do for the peers.
        timage im{};
        TMemStream32 s;
        s.Init(ptr48_of(sel, 0), int32_t(f->data.size()));
        if (loadimage(s, im, 32, 0) != errnoerror) st.SkipWithError("loadimage failed");
        benchmark::DoNotOptimize(im.data);
        closeimage(im);
    }
    FreeMem32(sel);
}

#if PELRIN_BENCH_HAVE_LIBTURBOJPEG
void bm_turbojpeg(benchmark::State& st, const picture_file* f) {
    tjhandle h = tjInitDecompress();
    for (auto _ : st) {
        int w = 0, hh = 0, ss = 0, cs = 0;
        tjDecompressHeader3(h, f->data.data(), f->data.size(), &w, &hh, &ss, &cs);
        // The block is sized from the header just read, four bytes a pixel. The pitch of 0 passed
        // next means rows packed without a gap, which matches this size.
        auto* out = static_cast<uint8_t*>(std::malloc(size_t(w) * hh * 4));
        tjDecompress2(h, f->data.data(), f->data.size(), out, w, 0, hh, TJPF_BGRX, 0);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    tjDestroy(h);
}
#endif

#if PELRIN_BENCH_HAVE_LIBGIF
// giflib's decode of the whole file, then its indices through the colour map into 32-bit pixels.
void bm_giflib(benchmark::State& st, const picture_file* f) {
    for (auto _ : st) {
        struct in_t {
            const bytes* b;
            size_t pos;
        } in{&f->data, 0};
        // `in` is declared inside the loop, so its position is back at 0 for each decode.
        int err = 0;
        GifFileType* g = DGifOpen(
            &in,
            [](GifFileType* gg, GifByteType* o, int n) {
                auto* i = static_cast<in_t*>(gg->UserData);
                // Near the end giflib may ask for more than is left; the copy is cut to the
                // remainder and the short count tells it so.
                const size_t k = std::min<size_t>(size_t(n), i->b->size() - i->pos);
                std::memcpy(o, i->b->data() + i->pos, k);
                i->pos += k;
                return int(k);
            },
            &err);
        DGifSlurp(g);
        const SavedImage& si = g->SavedImages[0];
        // The count comes from the screen size but indexes the first image's raster. This holds
        // because make_gif writes one image covering the whole screen, with the global map used
        // below.
        const size_t n = size_t(g->SWidth) * g->SHeight;
        auto* out = static_cast<uint32_t*>(std::malloc(n * 4));
        const GifColorType* c = g->SColorMap->Colors;
        for (size_t i = 0; i < n; ++i) {
            const GifColorType& e = c[si.RasterBits[i]];
            // Red 218, green 109, blue 0 become 0xFFDA6D00.
            out[i] = 0xFF000000u | uint32_t(e.Red) << 16 | uint32_t(e.Green) << 8 | e.Blue;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
        DGifCloseFile(g, &err);
    }
}
#endif

#if PELRIN_BENCH_HAVE_LIBWEBP
void bm_libwebp(benchmark::State& st, const picture_file* f) {
    for (auto _ : st) {
        int w = 0, h = 0;
        uint8_t* out = WebPDecodeBGRA(f->data.data(), f->data.size(), &w, &h);
        benchmark::DoNotOptimize(out);
        WebPFree(out);
    }
}
#endif

#if PELRIN_BENCH_HAVE_STB
void bm_stb(benchmark::State& st, const picture_file* f) {
    for (auto _ : st) {
        int w = 0, h = 0, n = 0;
        // The final 4 asks for four channels whatever the file holds; stb_image delivers them red
        // first, unlike the blue-first output of the other decoders here.
        stbi_uc* out = stbi_load_from_memory(f->data.data(), int(f->data.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(out);
        stbi_image_free(out);
    }
}
#endif

#if PELRIN_BENCH_HAVE_SDL2_IMAGE
void bm_sdl2image(benchmark::State& st, const picture_file* f) {
    for (auto _ : st) {
        SDL_RWops* rw = SDL_RWFromConstMem(f->data.data(), int(f->data.size()));
        // The 1 hands `rw` over to the loader, which closes it on success and on failure, so it
        // isn't closed here.
        SDL_Surface* s = f->sdl_type ? IMG_LoadTyped_RW(rw, 1, f->sdl_type) : IMG_Load_RW(rw, 1);
        if (s == nullptr) {
            st.SkipWithError(IMG_GetError());
            break;
        }
        // The conversion makes a second surface, so both are freed in each pass.
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_XRGB8888, 0);
        benchmark::DoNotOptimize(c);
        SDL_FreeSurface(c);
        SDL_FreeSurface(s);
    }
}
#endif

// Runs during static initialisation, before main starts the benchmarks. size_name is defined
// earlier in the file and is therefore ready when the names are built.
const bool registered = [] {
#if PELRIN_BENCH_HAVE_SDL2_IMAGE
    IMG_Init(IMG_INIT_JPG | IMG_INIT_WEBP);
#endif
    for (const picture_file& f : files()) {
        const std::string base = std::string(f.op) + "/" + size_name + "/";
        const std::string op = f.op;
        benchmark::RegisterBenchmark((base + "pelrin").c_str(), bm_pelrin, &f)->Unit(benchmark::kMillisecond);
#if PELRIN_BENCH_HAVE_LIBTURBOJPEG
        if (op == "load_jpeg")
            benchmark::RegisterBenchmark((base + "turbojpeg").c_str(), bm_turbojpeg, &f)
                ->Unit(benchmark::kMillisecond);
#endif
#if PELRIN_BENCH_HAVE_LIBGIF
        if (op == "load_gif")
            benchmark::RegisterBenchmark((base + "giflib").c_str(), bm_giflib, &f)
                ->Unit(benchmark::kMillisecond);
#endif
#if PELRIN_BENCH_HAVE_LIBWEBP
        if (op == "load_webp")
            benchmark::RegisterBenchmark((base + "libwebp").c_str(), bm_libwebp, &f)
                ->Unit(benchmark::kMillisecond);
#endif
#if PELRIN_BENCH_HAVE_STB
        // stb_image runs for BMP and TGA; PCX has SDL2_image as its single peer.
        if (op == "load_bmp" || op == "load_tga")
            benchmark::RegisterBenchmark((base + "stb").c_str(), bm_stb, &f)->Unit(benchmark::kMillisecond);
#endif
#if PELRIN_BENCH_HAVE_SDL2_IMAGE
        benchmark::RegisterBenchmark((base + "sdl2image").c_str(), bm_sdl2image, &f)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return true;
}();

} // namespace
