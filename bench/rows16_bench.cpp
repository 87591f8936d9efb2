// The blend rows beside pixman on the same pictures and formats, at 640x480 and 1920x1080: a
// per-pixel alpha image (a8r8g8b8) drawn onto 16-bit 565 and onto 32-bit surfaces, saturating add
// of an image of the surface's depth at 16 and 32 bits, and on 16-bit images the subtract draw,
// the fade and the brightness. Pelrin runs the forms an application gets by default (the ones
// chosen at start-up); `_386` runs force the plain forms. Operations pixman has no counterpart
// for (saturating subtract, fade) stand beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/traffic.h"
#include "pelrin/all.h"

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace pelrin;

// An image with seeded pixels; alpha pictures get alpha spread over 0..255.
struct picture {
    timage img{};
    uint32_t seed;
    picture(int w, int h, uint16_t bpp, int32_t flags, uint32_t seed_) : seed(seed_) {
        openimage(img, uint16_t(w), uint16_t(h), bpp, 1, flags);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = pixels() + size_t(y) * size_t(img.bpl);
            for (int x = 0; x < w; ++x) {
                uint32_t v = rng();
                if (bpp == 32 && !(flags & imalpha)) v &= 0xFFFFFF;
                std::memcpy(row + size_t(x) * size_t(img.pixel), &v, size_t(img.pixel));
            }
        }
    }
    ~picture() { closeimage(img); }
    picture(const picture&) = delete;
    picture& operator=(const picture&) = delete;
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
    size_t bytes() const { return size_t(img.bpl) * size_t(img.sizey); }
};

struct size_case {
    int w, h;
    std::string name;
};
const size_case sizes[] = {{640, 480, "640x480"}, {1920, 1080, "1920x1080"}};

// Pictures are made once per size and kind and kept for the program's life.
picture& pic(int w, int h, uint16_t bpp, int32_t flags, uint32_t seed) {
    static std::vector<std::unique_ptr<picture>> all;
    for (auto& p : all)
        if (p->img.sizex == w && p->img.sizey == h && p->img.bpp == bpp && p->img.flags == flags &&
            p->seed == seed)
            return *p;
    all.push_back(std::make_unique<picture>(w, h, bpp, flags, seed));
    return *all.back();
}

// A memory surface over its own picture.
struct target {
    picture& p;
    tplmem surface;
    target(int w, int h, uint16_t bpp) : p(pic(w, h, bpp, 0, 99)) { surface.init(p.img); }
    ~target() { surface.close(); }
};
target& the_target(int w, int h, uint16_t bpp) {
    static std::vector<std::unique_ptr<target>> all;
    for (auto& t : all)
        if (t->p.img.sizex == w && t->p.img.sizey == h && t->p.img.bpp == bpp) return *t;
    all.push_back(std::make_unique<target>(w, h, bpp));
    return *all.back();
}

void bytes(benchmark::State& state, int w, int h, int bpp) {
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * (bpp / 8));
}

// The memory traffic of an operation reading and writing `per_pixel` bytes for each pixel of a
// w x h frame of depth `bpp`.
void traffic(benchmark::State& state, int w, int h, int bpp, int per_pixel) {
    bench::count_traffic(state, double(w) * h * per_pixel, bpp);
}

// Runs the body with both image units switched to `flags`, then back to the start-up choice.
template <class F> void with_variant(benchmark::State& state, int32_t flags, F body) {
    const int32_t saved = cpuext;
    pl_fx::switchcpuext(flags);
    pl_image::switchcpuext(flags);
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    pl_fx::switchcpuext(saved);
    pl_image::switchcpuext(saved);
}

// --- Pelrin -----------------------------------------------------------------------------------------
// `src` drawn onto a surface of depth `bpp` (same size).
// Traffic per pixel (of the default forms): the source's bytes read, the destination's read and
// written.
void pelrin_draw(benchmark::State& state, size_case sz, picture* src, uint16_t bpp, int32_t flags,
                 int32_t cpu) {
    target& t = the_target(sz.w, sz.h, bpp);
    with_variant(state, cpu, [&] { t.surface.draw(0, 0, src->img, flags); });
    bytes(state, sz.w, sz.h, bpp);
    if (cpu == cpuext) traffic(state, sz.w, sz.h, bpp, src->img.pixel + 2 * (bpp / 8));
}
void pelrin_fade16(benchmark::State& state, size_case sz, int32_t cpu) {
    picture& p = pic(sz.w, sz.h, 16, 0, 5);
    with_variant(state, cpu, [&] { fadeout_image(p.img, 8); });
    bytes(state, sz.w, sz.h, 16);
    if (cpu == cpuext) traffic(state, sz.w, sz.h, 16, 4);
}
void pelrin_bright16(benchmark::State& state, size_case sz, int32_t cpu) {
    picture& s = pic(sz.w, sz.h, 16, 0, 6);
    picture& d = pic(sz.w, sz.h, 16, 0, 7);
    with_variant(state, cpu, [&] { brightness_image(s.img, d.img, 200); });
    bytes(state, sz.w, sz.h, 16);
    if (cpu == cpuext) traffic(state, sz.w, sz.h, 16, 4);
}

void memcpy_of(benchmark::State& state, size_case sz, uint16_t bpp) {
    picture& s = pic(sz.w, sz.h, bpp, 0, 6);
    picture& d = pic(sz.w, sz.h, bpp, 0, 7);
    for (auto _ : state) {
        std::memcpy(d.pixels(), s.pixels(), s.bytes());
        benchmark::ClobberMemory();
    }
    bytes(state, sz.w, sz.h, bpp);
}

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
// --- pixman -----------------------------------------------------------------------------------------
pixman_image_t* pixman_of(picture& p, pixman_format_code_t f) {
    return pixman_image_create_bits(f, p.img.sizex, p.img.sizey, reinterpret_cast<uint32_t*>(p.pixels()),
                                    p.img.bpl);
}
// `src` in format `sf` composited with `op` (through a solid mask of `mask_alpha` when below 256)
// onto the same target Pelrin draws on.
void pixman_comp(benchmark::State& state, size_case sz, picture* src, pixman_format_code_t sf, uint16_t bpp,
                 pixman_op_t op, int mask_alpha) {
    target& t = the_target(sz.w, sz.h, bpp);
    pixman_image_t* s = pixman_of(*src, sf);
    pixman_image_t* d = pixman_of(t.p, bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8);
    pixman_image_t* m = nullptr;
    if (mask_alpha < 256) {
        const pixman_color_t c = {0, 0, 0, uint16_t(mask_alpha * 257)};
        m = pixman_image_create_solid_fill(&c);
    }
    for (auto _ : state) {
        pixman_image_composite32(op, s, m, d, 0, 0, 0, 0, 0, 0, sz.w, sz.h);
        benchmark::ClobberMemory();
    }
    if (m) pixman_image_unref(m);
    pixman_image_unref(s);
    pixman_image_unref(d);
    bytes(state, sz.w, sz.h, bpp);
}
#endif

const bool registered = [] {
    using benchmark::RegisterBenchmark;
    for (const size_case& sz : sizes) {
        const std::string n = "/" + sz.name + "/";
        picture* alpha = &pic(sz.w, sz.h, 32, imalpha, 1);
        picture* p16 = &pic(sz.w, sz.h, 16, 0, 2);
        picture* p32 = &pic(sz.w, sz.h, 32, 0, 3);
        struct draw_case {
            const char* op;
            picture* src;
            uint16_t bpp;
            int32_t flags;
        };
        const draw_case draws[] = {{"rows_alpha_16", alpha, 16, 0},
                                   {"rows_add_16", p16, 16, dradd},
                                   {"rows_sub_16", p16, 16, drsub},
                                   {"rows_alpha_32", alpha, 32, 0},
                                   {"rows_add_32", p32, 32, dradd}};
        for (const draw_case& c : draws) {
            RegisterBenchmark((c.op + n + "pelrin").c_str(), pelrin_draw, sz, c.src, c.bpp, c.flags, cpuext);
            RegisterBenchmark((c.op + std::string("_386") + n + "pelrin").c_str(), pelrin_draw, sz, c.src,
                              c.bpp, c.flags, 0);
        }
        RegisterBenchmark(("rows_fade_16" + n + "pelrin").c_str(), pelrin_fade16, sz, cpuext);
        RegisterBenchmark(("rows_fade_16_386" + n + "pelrin").c_str(), pelrin_fade16, sz, 0);
        RegisterBenchmark(("rows_bright_16" + n + "pelrin").c_str(), pelrin_bright16, sz, cpuext);
        RegisterBenchmark(("rows_bright_16_386" + n + "pelrin").c_str(), pelrin_bright16, sz, 0);
        for (const char* op : {"rows_sub_16", "rows_sub_16_386", "rows_fade_16", "rows_fade_16_386"})
            RegisterBenchmark((op + n + "memcpy").c_str(), memcpy_of, sz, uint16_t(16));
#if defined(PELRIN_BENCH_HAVE_PIXMAN)
        struct peer_case {
            const char* op;
            picture* src;
            pixman_format_code_t sf;
            uint16_t bpp;
            pixman_op_t pop;
            int mask;
        };
        const peer_case peers[] = {{"rows_alpha_16", alpha, PIXMAN_a8r8g8b8, 16, PIXMAN_OP_OVER, 256},
                                   {"rows_add_16", p16, PIXMAN_r5g6b5, 16, PIXMAN_OP_ADD, 256},
                                   {"rows_alpha_32", alpha, PIXMAN_a8r8g8b8, 32, PIXMAN_OP_OVER, 256},
                                   {"rows_add_32", p32, PIXMAN_x8r8g8b8, 32, PIXMAN_OP_ADD, 256},
                                   {"rows_bright_16", p16, PIXMAN_r5g6b5, 16, PIXMAN_OP_SRC, 200}};
        for (const peer_case& c : peers)
            for (const char* suffix : {"", "_386"})
                RegisterBenchmark((c.op + std::string(suffix) + n + "pixman").c_str(), pixman_comp, sz, c.src,
                                  c.sf, c.bpp, c.pop, c.mask);
#endif
    }
    return true;
}();

} // namespace
