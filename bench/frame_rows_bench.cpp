// Whole-frame operations at 640x480 and 1920x1080 beside pixman and SDL2 on the same pictures, with
// their memory traffic (bytes read + written) beside memcpy's on a frame of the same size and depth:
//   memcpy_frame_<bpp>  the reference copies of the traffic column;
//   copy_32             a 32-bit image drawn onto a 32-bit surface (pixman SRC, SDL2 blit);
//   blend_32            the cross-blend of two images into a third (pixman OVER through a mask);
//   brightness_32       the brightness of an image into another (pixman SRC through a mask);
//   fade_32             the fade of an image in place (beside memcpy of the same bytes: no peer
//                       subtracts a colour);
//   zoom_32             the zoom into the centre (an eighth of each side cut off) beside pixman's
//                       nearest sampling through the same magnification;
//   rotate_32           rotation by 30 degrees beside pixman's nearest rotation;
//   half_16             a 16-bit image drawn at half its size, nearest sampling, onto a 16-bit
//                       surface (pixman nearest SRC, SDL2 scaled blit).
// The other memory-bound rows (add, subtract, alpha, colour key, conversion) carry the traffic
// counter in their own files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef PELRIN_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

#include "bench/frame_sizes.h"
#include "bench/traffic.h"
#include "pelrin/all.h"

namespace {

using namespace pelrin;

using bench::cat;
using bench::count_traffic;
using bench::frame_bytes;
using bench::frame_size;
using bench::sizes;

// A frame-sized image with seeded pixels (32-bit ones without alpha).
struct picture {
    timage img{};
    uint32_t seed;
    picture(int w, int h, uint16_t bpp, uint32_t seed_) : seed(seed_) {
        openimage(img, uint16_t(w), uint16_t(h), bpp, 1, 0);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = rng() & (bpp == 16 ? 0xFFFFu : 0xFFFFFFu);
                std::memcpy(pixels() + size_t(y) * size_t(img.bpl) + size_t(x) * size_t(img.pixel), &v,
                            size_t(img.pixel));
            }
    }
    ~picture() { closeimage(img); }
    picture(const picture&) = delete;
    picture& operator=(const picture&) = delete;
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
    size_t bytes() const { return size_t(img.bpl) * size_t(img.sizey); }
};

// Pictures are made once per size, depth and seed and kept for the program's life.
picture& pic(const frame_size& f, uint16_t bpp, uint32_t seed) {
    static std::vector<std::unique_ptr<picture>> all;
    for (auto& p : all)
        if (p->img.sizex == f.w && p->img.sizey == f.h && p->img.bpp == bpp && p->seed == seed)
            return *p;
    all.push_back(std::make_unique<picture>(f.w, f.h, bpp, seed));
    return *all.back();
}

// A memory surface over a picture of its own.
struct target {
    picture& p;
    tplmem surface;
    target(const frame_size& f, uint16_t bpp) : p(pic(f, bpp, 99)) { surface.init(p.img); }
    ~target() { surface.close(); }
};

constexpr uint32_t first_seed = 1, second_seed = 2, out_seed = 3;

// --- the reference copies ----------------------------------------------------------------------------
void memcpy_frame(benchmark::State& st, frame_size f, uint16_t bpp) {
    picture& s = pic(f, bpp, first_seed);
    picture& d = pic(f, bpp, out_seed);
    for (auto _ : st) {
        std::memcpy(d.pixels(), s.pixels(), s.bytes());
        benchmark::ClobberMemory();
    }
    count_traffic(st, 2 * frame_bytes(f.w, f.h, bpp), bpp);
}

// --- Pelrin ------------------------------------------------------------------------------------------
void pelrin_copy(benchmark::State& st, frame_size f) {
    target t(f, 32);
    picture& s = pic(f, 32, first_seed);
    for (auto _ : st) {
        t.surface.draw(0, 0, s.img, 0);
        benchmark::ClobberMemory();
    }
    count_traffic(st, 2 * frame_bytes(f.w, f.h, 32), 32);
}

void pelrin_blend(benchmark::State& st, frame_size f) {
    picture& a = pic(f, 32, first_seed);
    picture& b = pic(f, 32, second_seed);
    picture& d = pic(f, 32, out_seed);
    for (auto _ : st) {
        blend(a.img, b.img, d.img, 100);
        benchmark::ClobberMemory();
    }
    count_traffic(st, 3 * frame_bytes(f.w, f.h, 32), 32);
}

void pelrin_brightness(benchmark::State& st, frame_size f) {
    picture& s = pic(f, 32, first_seed);
    picture& d = pic(f, 32, out_seed);
    for (auto _ : st) {
        brightness_image(s.img, d.img, 200);
        benchmark::ClobberMemory();
    }
    count_traffic(st, 2 * frame_bytes(f.w, f.h, 32), 32);
}

void pelrin_fade(benchmark::State& st, frame_size f) {
    picture& p = pic(f, 32, out_seed);
    for (auto _ : st) {
        fadeout_image(p.img, 8);
        benchmark::ClobberMemory();
    }
    count_traffic(st, 2 * frame_bytes(f.w, f.h, 32), 32);
}

void memcpy_of(benchmark::State& st, frame_size f) {
    picture& s = pic(f, 32, first_seed);
    picture& d = pic(f, 32, out_seed);
    for (auto _ : st) {
        std::memcpy(d.pixels(), s.pixels(), s.bytes());
        benchmark::ClobberMemory();
    }
}

// An eighth of each side is cut off and the middle stretched over the whole frame.
int zoom_border(int side) { return side / 8; }

void pelrin_zoom(benchmark::State& st, frame_size f) {
    picture& s = pic(f, 32, first_seed);
    picture& d = pic(f, 32, out_seed);
    for (auto _ : st) {
        scaleup_image(s.img, d.img, uint16_t(zoom_border(f.w)), uint16_t(zoom_border(f.h)));
        benchmark::ClobberMemory();
    }
}

void pelrin_rotate(benchmark::State& st, frame_size f) {
    picture& s = pic(f, 32, first_seed);
    picture& d = pic(f, 32, out_seed);
    for (auto _ : st) {
        rotate_image(s.img, d.img, 30.0, 0);
        benchmark::ClobberMemory();
    }
}

void pelrin_half16(benchmark::State& st, frame_size f) {
    target t(f, 16);
    picture& s = pic(f, 16, first_seed);
    for (auto _ : st) {
        t.surface.proc_scale(0, 0, f.w / 2, f.h / 2, s.img, 0, t.surface.mode);
        benchmark::ClobberMemory();
    }
}

#ifdef PELRIN_BENCH_HAVE_PIXMAN
// --- pixman ------------------------------------------------------------------------------------------
pixman_image_t* pixman_of(picture& p) {
    return pixman_image_create_bits(p.img.bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, p.img.sizex, p.img.sizey,
                                    reinterpret_cast<uint32_t*>(p.pixels()), p.img.bpl);
}

// `src` through a solid mask of `alpha` onto the output picture with `op`.
void pixman_masked(benchmark::State& st, frame_size f, pixman_op_t op, uint32_t seed, uint16_t alpha) {
    pixman_image_t* s = pixman_of(pic(f, 32, seed));
    pixman_image_t* d = pixman_of(pic(f, 32, out_seed));
    const pixman_color_t c = {0, 0, 0, uint16_t(alpha * 257)};
    pixman_image_t* m = pixman_image_create_solid_fill(&c);
    for (auto _ : st) {
        pixman_image_composite32(op, s, m, d, 0, 0, 0, 0, 0, 0, f.w, f.h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(m);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
void pixman_blend(benchmark::State& st, frame_size f) { pixman_masked(st, f, PIXMAN_OP_OVER, second_seed, 155); }
void pixman_brightness(benchmark::State& st, frame_size f) {
    pixman_masked(st, f, PIXMAN_OP_SRC, first_seed, 200);
}

void pixman_copy(benchmark::State& st, frame_size f) {
    target t(f, 32);
    pixman_image_t* s = pixman_of(pic(f, 32, first_seed));
    pixman_image_t* d = pixman_of(t.p);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, f.w, f.h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// `src` sampled (nearest) through `tr` into the first w x h pixels of `dst`.
void pixman_sampled(benchmark::State& st, picture& src, picture& dst, const pixman_transform_t& tr, int w, int h) {
    pixman_image_t* s = pixman_of(src);
    pixman_image_t* d = pixman_of(dst);
    pixman_image_set_transform(s, &tr);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void pixman_zoom(benchmark::State& st, frame_size f) {
    const int bx = zoom_border(f.w), by = zoom_border(f.h);
    pixman_transform_t tr;
    pixman_transform_init_scale(&tr, pixman_double_to_fixed(double(f.w - 2 * bx) / f.w),
                                pixman_double_to_fixed(double(f.h - 2 * by) / f.h));
    pixman_transform_translate(&tr, nullptr, pixman_int_to_fixed(bx), pixman_int_to_fixed(by));
    pixman_sampled(st, pic(f, 32, first_seed), pic(f, 32, out_seed), tr, f.w, f.h);
}

void pixman_rotate(benchmark::State& st, frame_size f) {
    pixman_transform_t tr;
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    pixman_transform_init_translate(&tr, pixman_int_to_fixed(f.w / 2), pixman_int_to_fixed(f.h / 2));
    pixman_transform_rotate(&tr, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
    pixman_transform_translate(&tr, nullptr, pixman_int_to_fixed(-f.w / 2), pixman_int_to_fixed(-f.h / 2));
    pixman_sampled(st, pic(f, 32, first_seed), pic(f, 32, out_seed), tr, f.w, f.h);
}

void pixman_half16(benchmark::State& st, frame_size f) {
    target t(f, 16);
    pixman_transform_t tr;
    pixman_transform_init_scale(&tr, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
    pixman_sampled(st, pic(f, 16, first_seed), t.p, tr, f.w / 2, f.h / 2);
}
#endif

#ifdef PELRIN_BENCH_HAVE_SDL2
// --- SDL2 --------------------------------------------------------------------------------------------
SDL_Surface* sdl_of(picture& p) {
    return SDL_CreateRGBSurfaceWithFormatFrom(p.pixels(), p.img.sizex, p.img.sizey, p.img.bpp, p.img.bpl,
                                              p.img.bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
}

void sdl_copy(benchmark::State& st, frame_size f) {
    target t(f, 32);
    SDL_Surface* s = sdl_of(pic(f, 32, first_seed));
    SDL_Surface* d = sdl_of(t.p);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (auto _ : st) {
        SDL_BlitSurface(s, nullptr, d, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
}

void sdl_half16(benchmark::State& st, frame_size f) {
    target t(f, 16);
    SDL_Surface* s = sdl_of(pic(f, 16, first_seed));
    SDL_Surface* d = sdl_of(t.p);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_Rect r{0, 0, f.w / 2, f.h / 2};
    for (auto _ : st) {
        SDL_BlitScaled(s, nullptr, d, &r);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
}
#endif

int register_all() {
    using benchmark::RegisterBenchmark;
    for (const frame_size& f : sizes) {
        const std::string sz = cat({"/", f.name(), "/"});
        for (uint16_t bpp : {uint16_t(16), uint16_t(32)})
            RegisterBenchmark(cat({"memcpy_frame_", std::to_string(bpp), sz, "memcpy"}).c_str(), memcpy_frame, f,
                              bpp);
        RegisterBenchmark(cat({"copy_32", sz, "pelrin"}).c_str(), pelrin_copy, f);
        RegisterBenchmark(cat({"blend_32", sz, "pelrin"}).c_str(), pelrin_blend, f);
        RegisterBenchmark(cat({"brightness_32", sz, "pelrin"}).c_str(), pelrin_brightness, f);
        RegisterBenchmark(cat({"fade_32", sz, "pelrin"}).c_str(), pelrin_fade, f);
        RegisterBenchmark(cat({"fade_32", sz, "memcpy"}).c_str(), memcpy_of, f);
        RegisterBenchmark(cat({"zoom_32", sz, "pelrin"}).c_str(), pelrin_zoom, f);
        RegisterBenchmark(cat({"rotate_32", sz, "pelrin"}).c_str(), pelrin_rotate, f);
        RegisterBenchmark(cat({"half_16", sz, "pelrin"}).c_str(), pelrin_half16, f);
#ifdef PELRIN_BENCH_HAVE_PIXMAN
        RegisterBenchmark(cat({"copy_32", sz, "pixman"}).c_str(), pixman_copy, f);
        RegisterBenchmark(cat({"blend_32", sz, "pixman"}).c_str(), pixman_blend, f);
        RegisterBenchmark(cat({"brightness_32", sz, "pixman"}).c_str(), pixman_brightness, f);
        RegisterBenchmark(cat({"zoom_32", sz, "pixman"}).c_str(), pixman_zoom, f);
        RegisterBenchmark(cat({"rotate_32", sz, "pixman"}).c_str(), pixman_rotate, f);
        RegisterBenchmark(cat({"half_16", sz, "pixman"}).c_str(), pixman_half16, f);
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
        RegisterBenchmark(cat({"copy_32", sz, "sdl2"}).c_str(), sdl_copy, f);
        RegisterBenchmark(cat({"half_16", sz, "sdl2"}).c_str(), sdl_half16, f);
#endif
    }
    return 0;
}

const int registered = register_all();

} // namespace
