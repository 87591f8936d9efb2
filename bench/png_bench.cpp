// PNG decoding at both frame sizes, for RGB, RGB + alpha, palette, grey and grey + alpha files (and
// the RGB file into a 16-bit image): Pelrin's loadpng beside libpng, libspng and stb_image on the
// same files, plus the raw inflate of the same image data with zlib and with ISA-L (lower
// bounds, not peers);
// and PNG writing: savepng beside libpng at the same level and filter.
#include <benchmark/benchmark.h>
#include <png.h>
#if PELRIN_BENCH_HAVE_SPNG
#include <spng.h>
#endif
#if PELRIN_BENCH_HAVE_STB
#include <stb/stb_image.h>
#endif
#if PELRIN_BENCH_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame_sizes.h"
#include "pelrin/all.h"
#include "pelrin/core/images.h"
#include "pelrin/image/pnglib.h"

using namespace pelrin;

namespace {

// Times PNG decoding and writing entirely in memory, on one synthetic picture kept in an RGB and
// an RGBA form. photo makes the pixels, file has libpng encode them once, and the decoders then
// read those same bytes; the writers start from photo directly. Pictures, files and source images
// are ready before a timed loop starts, while each library's own per-picture setup is inside it.
// Throughput is counted as four bytes per pixel throughout, even for RGB, so the rates can be
// compared with each other.
constexpr uint32_t W = 1920, H = 1080;

// libpng's write callback. It appends because libpng hands over a file in many pieces; the vector
// is the pointer given to png_set_write_fn.
void to_vec(png_structp p, png_bytep d, png_size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
    v->insert(v->end(), d, d + n);
}

// A photo-like picture: smooth shapes with fine noise, R, G, B (and A) per pixel.
std::vector<uint8_t> photo_of(uint32_t w, uint32_t h, bool alpha) {
    const int ch = alpha ? 4 : 3;
    std::mt19937 rng(42);
    std::vector<uint8_t> px(size_t(w) * h * ch);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * ch];
            const double fx = x / double(w), fy = y / double(h);
            const double base[4] = {128 + 100 * std::sin(6.0 * fx + 2.0 * fy),
                                    128 + 90 * std::cos(4.0 * fy - 3.0 * fx),
                                    128 + 80 * std::sin(9.0 * fx * fy + 1.0), 200 + 55 * std::sin(3.0 * fx)};
            for (int c = 0; c < ch; ++c) {
                const int v = int(base[c]) + int(rng() % 9) - 4;
                p[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return px;
}

// The 1920 x 1080 photo the writing benchmarks use.
const std::vector<uint8_t>& photo(bool alpha) {
    static const std::vector<uint8_t> rgb = photo_of(W, H, false), rgba = photo_of(W, H, true);
    return alpha ? rgba : rgb;
}

// The kinds of file the decoding benchmarks read. `rgb16` is the RGB file loaded into a 16-bit
// image (the peers give their 32-bit pixels of it).
enum class kind { rgb, rgba, palette, grey, greyalpha, rgb16 };

struct kind_info {
    kind k;
    const char* name;
    int colortype; // as written
    int channels;  // bytes per pixel as written
    int32_t depth; // the image depth Pelrin loads into
};

constexpr kind_info kinds[] = {
    {kind::rgb, "png_rgb", PNG_COLOR_TYPE_RGB, 3, 32},
    {kind::rgba, "png_rgba", PNG_COLOR_TYPE_RGBA, 4, 32},
    {kind::palette, "png_palette", PNG_COLOR_TYPE_PALETTE, 1, 32},
    {kind::grey, "png_grey", PNG_COLOR_TYPE_GRAY, 1, 32},
    {kind::greyalpha, "png_greyalpha", PNG_COLOR_TYPE_GRAY_ALPHA, 2, 32},
    {kind::rgb16, "png_rgb_into16", PNG_COLOR_TYPE_RGB, 3, 16},
};

// The photo in the layout of a kind: palette indices of a 3-3-2 colour cube, grey levels from the
// luminance, the alpha kept beside them.
std::vector<uint8_t> pixels_of(const kind_info& ki, uint32_t w, uint32_t h) {
    const bool alpha = ki.k == kind::rgba || ki.k == kind::greyalpha;
    const std::vector<uint8_t> src = photo_of(w, h, alpha);
    if (ki.k == kind::rgb || ki.k == kind::rgba || ki.k == kind::rgb16) return src;
    const int sch = alpha ? 4 : 3;
    std::vector<uint8_t> out(size_t(w) * h * ki.channels);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t* p = &src[i * sch];
        if (ki.k == kind::palette) {
            out[i] = uint8_t((p[0] & 0xE0) | (p[1] >> 5) << 2 | p[2] >> 6);
        } else {
            out[i * ki.channels] = uint8_t((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
            if (alpha) out[i * ki.channels + 1] = p[3];
        }
    }
    return out;
}

// The picture of a kind written by libpng with its defaults.
std::vector<uint8_t> make_png(const kind_info& ki, uint32_t w, uint32_t h) {
    const std::vector<uint8_t> px = pixels_of(ki, w, h);
    std::vector<uint8_t> out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &out, to_vec, nullptr);
    png_set_IHDR(p, info, w, h, 8, ki.colortype, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (ki.k == kind::palette) {
        png_color pal[256];
        for (int i = 0; i < 256; ++i)
            pal[i] = png_color{uint8_t((i & 0xE0) | 0x10), uint8_t((i << 3 & 0xE0) | 0x10),
                               uint8_t(i << 6 | 0x20)};
        png_set_PLTE(p, info, pal, 256);
    }
    png_write_info(p, info);
    for (uint32_t y = 0; y < h; ++y) png_write_row(p, &px[size_t(y) * w * ki.channels]);
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

struct decode_case {
    const kind_info* ki;
    uint32_t w, h;
    std::vector<uint8_t> made; // written on first use, so that filtered runs start at once
    const std::vector<uint8_t>& file() {
        if (made.empty()) made = make_png(*ki, w, h);
        return made;
    }
};

void bm_pelrin(benchmark::State& st, decode_case* c) {
    const auto& f = c->file();
    TSelector sel = 0;
    GetMem32(sel, int32_t(f.size()));
    std::memcpy(selbase(sel), f.data(), f.size());
    timage img{};
    for (auto _ : st) {
        TMemStream32 s;
        s.Init(ptr48_of(sel, 0), int32_t(f.size()));
        if (loadpng(s, img, c->ki->depth, 0) != 0) st.SkipWithError("loadpng failed");
        benchmark::DoNotOptimize(img.data);
    }
    closeimage(img);
    FreeMem32(sel);
    st.SetBytesProcessed(int64_t(st.iterations()) * c->w * c->h * 4);
}

// The source for from_vec. pos carries the progress from one callback to the next, so each decode
// needs a reader that starts at 0.
struct reader {
    const std::vector<uint8_t>* f;
    size_t pos;
};
void from_vec(png_structp p, png_bytep d, png_size_t n) {
    auto* r = static_cast<reader*>(png_get_io_ptr(p));
    std::memcpy(d, r->f->data() + r->pos, n);
    r->pos += n;
}

// 32-bit blue, green, red (alpha or filler) pixels, as Pelrin's 32-bit images hold them.
void bm_libpng(benchmark::State& st, decode_case* c) {
    const auto& f = c->file();
    std::vector<uint8_t> out(size_t(c->w) * c->h * 4);
    std::vector<png_bytep> rows(c->h);
    for (uint32_t y = 0; y < c->h; ++y) rows[y] = &out[size_t(y) * c->w * 4];
    const kind k = c->ki->k;
    const bool alpha = k == kind::rgba || k == kind::greyalpha;
    for (auto _ : st) {
        png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        reader r{&f, 0};
        png_set_read_fn(p, &r, from_vec);
        png_read_info(p, info);
        if (k == kind::palette) png_set_palette_to_rgb(p);
        if (k == kind::grey || k == kind::greyalpha) png_set_gray_to_rgb(p);
        png_set_bgr(p);
        if (!alpha) png_set_filler(p, 0, PNG_FILLER_AFTER);
        png_read_update_info(p, info);
        png_read_image(p, rows.data());
        png_read_end(p, nullptr);
        png_destroy_read_struct(&p, &info, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * c->w * c->h * 4);
}

#if PELRIN_BENCH_HAVE_SPNG
void bm_spng(benchmark::State& st, decode_case* c) {
    const auto& f = c->file();
    std::vector<uint8_t> out(size_t(c->w) * c->h * 4);
    for (auto _ : st) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
        spng_set_png_buffer(ctx, f.data(), f.size());
        if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0) != 0)
            st.SkipWithError("spng failed");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * c->w * c->h * 4);
}

#endif

#if PELRIN_BENCH_HAVE_STB
void bm_stb(benchmark::State& st, decode_case* c) {
    const auto& f = c->file();
    for (auto _ : st) {
        int w, h, n;
        unsigned char* px = stbi_load_from_memory(f.data(), int(f.size()), &w, &h, &n, 4);
        if (!px) st.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * c->w * c->h * 4);
}

#endif

// The zlib stream of the IDAT chunks.
std::vector<uint8_t> idat_stream(const std::vector<uint8_t>& f) {
    std::vector<uint8_t> z;
    for (size_t pos = 8; pos + 12 <= f.size();) {
        const uint32_t len =
            uint32_t(f[pos]) << 24 | uint32_t(f[pos + 1]) << 16 | uint32_t(f[pos + 2]) << 8 | f[pos + 3];
        if (std::memcmp(&f[pos + 4], "IDAT", 4) == 0) z.insert(z.end(), &f[pos + 8], &f[pos + 8 + len]);
        pos += 12 + len;
    }
    return z;
}

// The image data inflated on their own into one buffer, with zlib and with ISA-L (lower
// bounds, left out of the peer table).
void bm_inflate_only(benchmark::State& st, decode_case* c) {
    const std::vector<uint8_t> z = idat_stream(c->file());
    std::vector<uint8_t> out(size_t(c->w * c->ki->channels + 1) * c->h);
    for (auto _ : st) {
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK) st.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * c->w * c->h * 4);
}

#if PELRIN_BENCH_HAVE_ISAL
void bm_inflate_isal(benchmark::State& st, decode_case* c) {
    const std::vector<uint8_t> z = idat_stream(c->file());
    std::vector<uint8_t> out(size_t(c->w * c->ki->channels + 1) * c->h);
    const auto inf = std::make_unique<inflate_state>();
    for (auto _ : st) {
        isal_inflate_init(inf.get());
        inf->crc_flag = ISAL_ZLIB;
        inf->next_in = const_cast<uint8_t*>(z.data());
        inf->avail_in = uint32_t(z.size());
        inf->next_out = out.data();
        inf->avail_out = uint32_t(out.size());
        if (isal_inflate(inf.get()) != ISAL_DECOMP_OK || inf->block_state != ISAL_BLOCK_FINISH)
            st.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * c->w * c->h * 4);
}
#endif

// Every kind at every frame size, named bm_<implementation>/<kind>_<WxH>.
const bool decoding_registered = [] {
    static std::vector<decode_case> cases;
    cases.reserve(std::size(kinds) * std::size(bench::sizes));
    for (const kind_info& ki : kinds)
        for (const bench::frame_size fs : bench::sizes)
            cases.push_back(decode_case{&ki, uint32_t(fs.w), uint32_t(fs.h), {}});
    for (decode_case& c : cases) {
        const std::string op =
            bench::cat({"/", c.ki->name, "_", std::to_string(c.w), "x", std::to_string(c.h)});
        const auto reg = [&](const char* who, void (*fn)(benchmark::State&, decode_case*)) {
            benchmark::RegisterBenchmark(bench::cat({who, op}).c_str(), fn, &c)
                ->Unit(benchmark::kMillisecond);
        };
        reg("bm_pelrin", bm_pelrin);
        reg("bm_libpng", bm_libpng);
#if PELRIN_BENCH_HAVE_SPNG
        reg("bm_spng", bm_spng);
#endif
#if PELRIN_BENCH_HAVE_STB
        reg("bm_stb", bm_stb);
#endif
        reg("bm_inflate_only", bm_inflate_only);
#if PELRIN_BENCH_HAVE_ISAL
        reg("bm_inflate_isal", bm_inflate_isal);
#endif
    }
    return true;
}();

// --- writing: the same picture from a 32-bit image (Pelrin) and from R, G, B (A) rows (libpng) ----

// savepng's filter for colour rows, given to libpng as well so that both do the same work.
constexpr int colour_filter = PNG_FILTER_SUB;

void bm_save_pelrin(benchmark::State& st, bool alpha, int level) {
    const std::vector<uint8_t>& px = photo(alpha);
    const int ch = alpha ? 4 : 3;
    timage img{};
    openimage(img, W, H, 32, 1, alpha ? imalpha : 0);
    for (uint32_t y = 0; y < H; ++y) {
        uint8_t* d = selbase(img.data) + img.imagestart + size_t(y) * uint32_t(img.bpl);
        const uint8_t* s = &px[size_t(y) * W * ch];
        // Turns photo's red-first bytes into blue-first pixels: R, G, B of 10, 20, 30 is stored as
        // 30, 20, 10, 0.
        for (uint32_t x = 0; x < W; ++x, d += 4, s += ch)
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = alpha ? s[3] : 0;
    }
    TMemStream32 out;
    out.Init(Pointer48{}, int32_t(W * H * 5));
    for (auto _ : st) {
        // Rewinds so that each file overwrites the last. Otherwise the files would pile up and
        // Position, read after the loop and before Done, would not be the size of one file.
        out.Seek(0);
        if (savepng(out, img, level) != 0) st.SkipWithError("savepng failed");
    }
    st.counters["file_bytes"] = double(out.Position);
    out.Done();
    closeimage(img);
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}

void bm_save_libpng(benchmark::State& st, bool alpha, int level, int filters) {
    const std::vector<uint8_t>& px = photo(alpha);
    const int ch = alpha ? 4 : 3;
    std::vector<uint8_t> out;
    out.reserve(size_t(W) * H * 5);
    for (auto _ : st) {
        // Keeps the reserved capacity, so the vector needs no new allocation while a file stays
        // within five bytes per pixel.
        out.clear();
        png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        png_set_write_fn(p, &out, to_vec, nullptr);
        png_set_IHDR(p, info, W, H, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(p, level);
        png_set_filter(p, PNG_FILTER_TYPE_BASE, filters);
        png_write_info(p, info);
        for (uint32_t y = 0; y < H; ++y) png_write_row(p, &px[size_t(y) * W * ch]);
        png_write_end(p, info);
        png_destroy_write_struct(&p, &info);
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["file_bytes"] = double(out.size());
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}

// Level 6 is savepng's default, level 1 the frame capture's.
const bool writing_registered = [] {
    struct run {
        const char* size;
        bool alpha;
        int level;
    };
    for (const run r : {run{"1920x1080_rgb", false, 6}, run{"1920x1080_rgba", true, 6},
                        run{"1920x1080_rgb_level1", false, 1}}) {
        const std::string op = std::string("savepng/") + r.size;
        benchmark::RegisterBenchmark((op + "/pelrin").c_str(), bm_save_pelrin, r.alpha, r.level)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "/libpng").c_str(), bm_save_libpng, r.alpha, r.level,
                                     colour_filter)
            ->Unit(benchmark::kMillisecond);
        // libpng choosing among all filters row by row (its default): not compared, for the file sizes.
        benchmark::RegisterBenchmark((op + "/libpng_allfilters").c_str(), bm_save_libpng, r.alpha, r.level,
                                     int(PNG_ALL_FILTERS))
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
