// Colour-keyed and alpha images at 640x480 and 1920x1080 beside SDL2 and pixman on the same
// pictures and surfaces of the same formats:
//   draw_key_<bpp>       one frame-sized image with scattered key pixels: Pelrin's prepared keyed
//                        image beside SDL2's run-length colour key (SDL_RLEACCEL);
//   draw_key_disc_<bpp>  the same with a frame-sized disc on a key-coloured ground;
//   draw_sprite_<bpp>    the same image drawn as a sprite (every pixel tested) beside SDL2's colour
//                        key without run-length encoding;
//   sprites300_<bpp>     300 separate 32x32 keyed sprites (a disc each) at seeded positions;
//   draw_alpha_clear_32  a 32-bit alpha image whose pixels are 52% wholly clear (outside a disc)
//                        beside pixman's OVER and SDL2's blend;
//   draw_add_32          the saturating add of a frame-sized image at 1920x1080 (image_bench.cpp
//                        has it at 640x480) beside pixman's ADD and SDL2's additive blend.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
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
using bench::frame_size;
using bench::sizes;

// Times colour-keyed, alpha and additive image draws, giving each library the same pixels in the
// same memory layout. A run builds a target and a picture, does its one-off setup before the timed
// loop, then repeats the draw and reports pixels per second. The SDL2 and pixman runs wrap the
// memory of the Pelrin images instead of copying it, so those wrappers have to be released before
// the target and picture go out of scope. Registration happens during static initialisation, so
// the runs are known before main starts.
uint32_t key_of(uint16_t bpp) { return bpp == 16 ? 0xF81F : 0x00FF00FF; }

// An opened image; `kind` says what its pixels are.
enum class kind { scattered_key, disc_key, disc_alpha, plain };
// Owns its image from openimage to closeimage. The pixels follow from size, depth, kind and seed
// alone, and the runs here pass seed 5, so the contenders of one benchmark draw identical
// pictures.
struct picture {
    timage img{};
    picture(int w, int h, uint16_t bpp, kind k, uint32_t seed) {
        openimage(img, uint16_t(w), uint16_t(h), bpp, 1,
                  k == kind::disc_alpha ? imalpha
                  : k == kind::plain    ? 0
                                        : imsprite);
        img.transcol = key_of(bpp);
        std::mt19937 rng(seed);
        // With an even side the centre lies between two pixels, which keeps the disc symmetric:
        // for w = 32 it is 15.5, so columns 0 and 31 are equally far away. A 32x32 sprite gets r2
        // = 0.48 * 1024 / pi, about 156.5, a radius near 12.5.
        const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
        // A disc covering 48% of the rectangle: r^2 = 0.48 w h / pi.
        const double r2 = 0.48 * w * h / 3.14159265358979;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v = rng() & (bpp == 16 ? 0xFFFFu : 0xFFFFFFu);
                const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2;
                if (k == kind::scattered_key && rng() % 4 == 0) v = img.transcol;
                if (k == kind::disc_key && !inside) v = img.transcol;
                if (v != img.transcol && v == key_of(bpp)) v ^= 1; // only the chosen pixels are keys
                // Outside the disc alpha stays 0 while the random colour bits remain. Inside,
                // about three pixels in four are opaque and the rest take a random alpha from 0 to
                // 255, so a draw meets clear, opaque and mixed pixels.
                if (k == kind::disc_alpha) v |= inside ? (rng() % 4 ? 0xFFu : rng() & 0xFFu) << 24 : 0;
                // Copies the low img.pixel bytes of v, which on a little-endian machine are the
                // whole pixel: at 16 bits 0xF81F is stored as 1F F8.
                std::memcpy(pixels() + y * img.bpl + x * img.pixel, &v, size_t(img.pixel));
            }
    }
    ~picture() { closeimage(img); }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
};

// A memory surface of one frame size and depth.
struct target {
    timage img{};
    tplmem surface;
    target(int w, int h, uint16_t bpp) {
        openimage(img, uint16_t(w), uint16_t(h), bpp, 1, 0);
        // Gives the runs one starting content and touches the memory before timing, so first-use
        // page faults stay out of the loop. The size includes what lies before the pixels, hence
        // imagestart is taken off.
        std::memset(pixels(), 0x40, size_t(img.size - img.imagestart));
        surface.init(img);
    }
    ~target() {
        // The surface was set up on the image's memory, so it is closed while that memory still
        // exists.
        surface.close();
        closeimage(img);
    }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
};

// What a keyed draw shows: one frame-sized image with scattered key pixels or with a disc, or
// 300 small discs.
enum class scene { scattered, disc, many };
// Sprites are 32x32 whatever the frame. 300 of them make 300 * 1024 = 307,200 pixels, exactly one
// 640x480 image, so at that size the scenes count equal work.
int scene_w(scene c, const frame_size& f) { return c == scene::many ? 32 : f.w; }
int scene_h(scene c, const frame_size& f) { return c == scene::many ? 32 : f.h; }
kind scene_kind(scene c) { return c == scene::scattered ? kind::scattered_key : kind::disc_key; }

// 300 seeded positions of a 32x32 sprite inside the frame.
std::vector<std::pair<int, int>> positions(const frame_size& f) {
    std::mt19937 rng(uint32_t(f.w));
    std::vector<std::pair<int, int>> p;
    // The remainder keeps a sprite whole: at w = 640, x runs from 0 to 607 and the last column is
    // at most 638, so no clipping is measured. Both frame sides must exceed 32, or the divisor
    // would be zero.
    for (int i = 0; i < 300; ++i)
        p.emplace_back(int(rng() % uint32_t(f.w - 32)), int(rng() % uint32_t(f.h - 32)));
    return p;
}

// Called after the loop, when the iteration count is final. Key and clear pixels count like
// visible ones, so the rate is for whole pictures.
void pixels_done(benchmark::State& st, int64_t px) { st.SetItemsProcessed(int64_t(st.iterations()) * px); }

// --- Pelrin -----------------------------------------------------------------------------------------

void pelrin_keyed(benchmark::State& st, frame_size f, uint16_t bpp, scene c) {
    target t(f.w, f.h, bpp);
    picture pic(scene_w(c, f), scene_h(c, f), bpp, scene_kind(c), 5);
    tkeyedimage k;
    // Prepared once outside the timed loop, so the figure covers drawing alone. A failure marks
    // the run as skipped and leaves before the loop starts.
    if (!prepare_keyed(k, pic.img)) {
        st.SkipWithError("prepare_keyed");
        return;
    }
    const auto pos = c == scene::many ? positions(f) : std::vector<std::pair<int, int>>{{0, 0}};
    for (auto _ : st) {
        for (auto [x, y] : pos) draw_keyed(t.surface, x, y, k);
        benchmark::ClobberMemory();
    }
    pixels_done(st, int64_t(pos.size()) * pic.img.sizex * pic.img.sizey);
}

void pelrin_draw(benchmark::State& st, frame_size f, uint16_t bpp, kind kd) {
    target t(f.w, f.h, bpp);
    picture pic(f.w, f.h, bpp, kd, 5);
    const int32_t flags = kd == kind::plain ? dradd : 0;
    for (auto _ : st) {
        t.surface.draw(0, 0, pic.img, flags);
        benchmark::ClobberMemory();
    }
    pixels_done(st, int64_t(f.w) * f.h);
    // The keyed and the additive draw read the source and the destination and write the
    // destination; the draw over mostly clear alpha skips most of it and is not counted so.
    if (kd != kind::disc_alpha) bench::count_traffic(st, 3 * bench::frame_bytes(f.w, f.h, bpp), bpp);
}

// --- SDL2 -------------------------------------------------------------------------------------------
#ifdef PELRIN_BENCH_HAVE_SDL2
SDL_Surface* sdl_of(timage& img, uint8_t* px, bool alpha) {
    const Uint32 format = img.bpp == 16 ? SDL_PIXELFORMAT_RGB565
                          : alpha       ? SDL_PIXELFORMAT_ARGB8888
                                        : SDL_PIXELFORMAT_RGB888;
    return SDL_CreateRGBSurfaceWithFormatFrom(px, img.sizex, img.sizey, img.bpp, img.bpl, format);
}

void sdl_keyed(benchmark::State& st, frame_size f, uint16_t bpp, scene c, bool rle) {
    target t(f.w, f.h, bpp);
    picture pic(scene_w(c, f), scene_h(c, f), bpp, scene_kind(c), 5);
    SDL_Surface* s = sdl_of(pic.img, pic.pixels(), false);
    SDL_Surface* d = sdl_of(t.img, t.pixels(), false);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(s, SDL_TRUE, pic.img.transcol);
    // With rle set, SDL encodes the surface at the first blit rather than here, so one encoding
    // falls inside the timed loop.
    SDL_SetSurfaceRLE(s, rle ? 1 : 0);
    const auto pos = c == scene::many ? positions(f) : std::vector<std::pair<int, int>>{{0, 0}};
    for (auto _ : st) {
        for (auto [x, y] : pos) {
            // SDL writes the clipped rectangle back into r, so each blit gets a fresh one. It
            // ignores the width and height of a destination.
            SDL_Rect r{x, y, 0, 0};
            SDL_BlitSurface(s, nullptr, d, &r);
        }
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    pixels_done(st, int64_t(pos.size()) * pic.img.sizex * pic.img.sizey);
}

void sdl_blend(benchmark::State& st, frame_size f, kind kd) {
    target t(f.w, f.h, 32);
    picture pic(f.w, f.h, 32, kd, 5);
    SDL_Surface* s = sdl_of(pic.img, pic.pixels(), kd == kind::disc_alpha);
    SDL_Surface* d = sdl_of(t.img, t.pixels(), false);
    SDL_SetSurfaceBlendMode(s, kd == kind::disc_alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD);
    for (auto _ : st) {
        SDL_BlitSurface(s, nullptr, d, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    pixels_done(st, int64_t(f.w) * f.h);
}
#endif

// --- pixman -----------------------------------------------------------------------------------------
#ifdef PELRIN_BENCH_HAVE_PIXMAN
void pixman_blend(benchmark::State& st, frame_size f, kind kd) {
    target t(f.w, f.h, 32);
    picture pic(f.w, f.h, 32, kd, 5);
    const bool alpha = kd == kind::disc_alpha;
    // pixman also works on the caller's pixels and takes the stride in bytes here. An x8 format
    // makes it ignore the top byte, so the plain picture counts as opaque.
    pixman_image_t* s = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, f.w, f.h,
                                                 reinterpret_cast<uint32_t*>(pic.pixels()), pic.img.bpl);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, f.w, f.h,
                                                 reinterpret_cast<uint32_t*>(t.pixels()), t.img.bpl);
    for (auto _ : st) {
        pixman_image_composite32(alpha ? PIXMAN_OP_OVER : PIXMAN_OP_ADD, s, nullptr, d, 0, 0, 0, 0, 0, 0, f.w,
                                 f.h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    pixels_done(st, int64_t(f.w) * f.h);
}
#endif

int register_all() {
    for (const frame_size& f : sizes) {
        const std::string sz = cat({"/", f.name(), "/"});
        for (uint16_t bpp : {uint16_t(32), uint16_t(16)}) {
            const std::string b = std::to_string(bpp);
            const std::pair<const char*, scene> keyed[] = {{"draw_key_", scene::scattered},
                                                           {"draw_key_disc_", scene::disc},
                                                           {"sprites300_", scene::many}};
            for (const auto& [name, c] : keyed) {
                benchmark::RegisterBenchmark(cat({name, b, sz, "pelrin"}).c_str(), pelrin_keyed, f, bpp, c);
#ifdef PELRIN_BENCH_HAVE_SDL2
                benchmark::RegisterBenchmark(cat({name, b, sz, "sdl2_rle"}).c_str(), sdl_keyed, f, bpp, c,
                                             true);
#endif
            }
            benchmark::RegisterBenchmark(cat({"draw_sprite_", b, sz, "pelrin"}).c_str(), pelrin_draw, f, bpp,
                                         kind::scattered_key);
#ifdef PELRIN_BENCH_HAVE_SDL2
            // The same picture as the pelrin_draw run above, because scene_kind turns scattered
            // into scattered_key.
            benchmark::RegisterBenchmark(cat({"draw_sprite_", b, sz, "sdl2"}).c_str(), sdl_keyed, f, bpp,
                                         scene::scattered, false);
#endif
        }
        benchmark::RegisterBenchmark(cat({"draw_alpha_clear_32", sz, "pelrin"}).c_str(), pelrin_draw, f,
                                     uint16_t(32), kind::disc_alpha);
#ifdef PELRIN_BENCH_HAVE_PIXMAN
        benchmark::RegisterBenchmark(cat({"draw_alpha_clear_32", sz, "pixman"}).c_str(), pixman_blend, f,
                                     kind::disc_alpha);
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
        benchmark::RegisterBenchmark(cat({"draw_alpha_clear_32", sz, "sdl2"}).c_str(), sdl_blend, f,
                                     kind::disc_alpha);
#endif
    }
    // Takes the second entry of sizes, which has to stay the 1920x1080 one: reordering that list
    // would time another frame here.
    const frame_size large = sizes[1];
    const std::string add = cat({"draw_add_32/", large.name(), "/"});
    benchmark::RegisterBenchmark((add + "pelrin").c_str(), pelrin_draw, large, uint16_t(32), kind::plain);
#ifdef PELRIN_BENCH_HAVE_PIXMAN
    benchmark::RegisterBenchmark((add + "pixman").c_str(), pixman_blend, large, kind::plain);
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
    benchmark::RegisterBenchmark((add + "sdl2").c_str(), sdl_blend, large, kind::plain);
#endif
    return 0;
}

const int registered = register_all();

} // namespace
