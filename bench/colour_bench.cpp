// 32-bit to 16-bit frame conversion: the colour unit's converters beside pixman's and SDL2's,
// on the same 640x480 and 1920x1080 frames (random pixels; the whole frame in one call, and one
// converter call per row as image drawing does). The converter is the one an application gets
// from getcnvproc without switching anything; the plain and vector forms are also shown alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#ifdef PELRIN_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

#include "bench/traffic.h"
#include "pelrin/all.h"
#include "pelrin/colour/converter_forms.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/platform/cpu_levels.h"

namespace {

using namespace pelrin;

struct frame {
    int W, H;
    TSelector src = 0, dst = 0;
    frame(int w, int h) : W(w), H(h) {
        GetMem32(src, W * H * 4);
        GetMem32(dst, W * H * 2);
        std::mt19937 gen(1);
        uint8_t* p = selbase(src);
        for (int i = 0; i < W * H * 4; ++i) p[i] = uint8_t(gen());
    }
};

// One frame of each size for the whole run (the peers convert the same pixels).
frame& the_frame(int w) {
    static frame* small = new frame(640, 480);
    static frame* large = new frame(1920, 1080);
    return w == 640 ? *small : *large;
}

// The converter an application gets (getcnvproc at registration); its runs carry the traffic.
pcnvproc app_form = nullptr;

// The frame's rows follow each other without a gap, so one call converts it all.
void convert_frame(benchmark::State& state, pcnvproc* cnv, int w) {
    frame& f = the_frame(w);
    const int W = f.W, H = f.H;
    for (auto _ : state) {
        (*cnv)(ptr48_of(f.src), ptr48_of(f.dst), W * H * 4);
        benchmark::DoNotOptimize(selbase(f.dst));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    if (cnv == &app_form) bench::count_traffic(state, 6.0 * W * H, 32); // 4 bytes read, 2 written a pixel
}

// One call per row, as image drawing converts (and as dithering needs, for its row phase).
void convert_rows(benchmark::State& state, pcnvproc* cnv, int w) {
    frame& f = the_frame(w);
    const int W = f.W, H = f.H;
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            cnvypos = y;
            cnvxpos = 0;
            (*cnv)(ptr48_of(f.src, uint32_t(y * W * 4)), ptr48_of(f.dst, uint32_t(y * W * 2)), W * 4);
        }
        benchmark::DoNotOptimize(selbase(f.dst));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    if (cnv == &app_form) bench::count_traffic(state, 6.0 * W * H, 32); // 4 bytes read, 2 written a pixel
}

#ifdef PELRIN_BENCH_HAVE_PIXMAN
void convert_pixman(benchmark::State& state, int w) {
    frame& f = the_frame(w);
    const int W = f.W, H = f.H;
    pixman_image_t* s =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, reinterpret_cast<uint32_t*>(selbase(f.src)), W * 4);
    pixman_image_t* d =
        pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(selbase(f.dst)), W * 2);
    for (auto _ : state) {
        pixman_image_composite(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * W * H);
}
#endif

#ifdef PELRIN_BENCH_HAVE_SDL2
void convert_sdl2_pixels(benchmark::State& state, int w) {
    frame& f = the_frame(w);
    const int W = f.W, H = f.H;
    for (auto _ : state) {
        SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_ARGB8888, selbase(f.src), W * 4, SDL_PIXELFORMAT_RGB565,
                          selbase(f.dst), W * 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void convert_sdl2_blit(benchmark::State& state, int w) {
    frame& f = the_frame(w);
    const int W = f.W, H = f.H;
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(selbase(f.src), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* d =
        SDL_CreateRGBSurfaceWithFormatFrom(selbase(f.dst), W, H, 16, W * 2, SDL_PIXELFORMAT_RGB565);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_BlitSurface(s, nullptr, d, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    state.SetItemsProcessed(state.iterations() * W * H);
}
#endif

// The converters as an application reaches them (getcnvproc at the time of the call), and each
// form on its own.
constinit pcnvproc plain_form = conv_32to16_386;
// The vector form of the build's processor (SSE2 on x86-64, SIMD on WebAssembly).
constinit pcnvproc vector_form = vector_level == cpu_level::simd128 ? conv_32to16_simd128 : conv_32to16_mmx;
constinit pcnvproc dither_form = dith4x4_32to16;

int register_all() {
    app_form = getcnvproc(32, 16, 0);
    struct op {
        const char* name;
        pcnvproc* cnv;
        bool rows;
    };
    const op ops[] = {{"conv_32to16", &app_form, false},
                      {"conv_32to16_rows", &app_form, true},
                      {"conv_32to16_386", &plain_form, false},
                      {"conv_32to16_mmx", &vector_form, false},
                      {"dith4x4_32to16_rows", &dither_form, true}};
    for (int w : {640, 1920}) {
        const std::string size = w == 640 ? "/640x480/" : "/1920x1080/";
        for (const auto& o : ops) {
            const std::string base = o.name + size;
            benchmark::RegisterBenchmark((base + "pelrin").c_str(), o.rows ? convert_rows : convert_frame,
                                         o.cnv, w);
#ifdef PELRIN_BENCH_HAVE_PIXMAN
            benchmark::RegisterBenchmark((base + "pixman").c_str(), convert_pixman, w);
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
            benchmark::RegisterBenchmark((base + "sdl2_convertpixels").c_str(), convert_sdl2_pixels, w);
            benchmark::RegisterBenchmark((base + "sdl2_blitsurface").c_str(), convert_sdl2_blit, w);
#endif
        }
    }
    return 0;
}

const int registered = register_all();

} // namespace
